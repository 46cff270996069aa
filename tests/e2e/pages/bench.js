// Measures, in one run: a small command's round trip, a 64 MiB raw-byte
// reply, and fetch() of the same 64 MiB from the page scheme.
const kavu = window.__KAVU__;
const params = new URLSearchParams(location.search);
const calls = Number(params.get("calls") || 2000);
const rounds = Number(params.get("rounds") || 5);
const out = document.getElementById("out");

function log(line) {
  out.textContent += line + "\n";
}

async function meanMs(times, body) {
  const samples = [];
  for (let i = 0; i < times; i += 1) {
    const start = performance.now();
    await body();
    samples.push(performance.now() - start);
  }
  samples.sort((a, b) => a - b);
  return {
    mean: samples.reduce((a, b) => a + b, 0) / samples.length,
    median: samples[samples.length >> 1],
  };
}

async function run() {
  for (let i = 0; i < 100; i += 1) await kavu.core.invoke("noop", {});
  const small = await meanMs(calls, () => kavu.core.invoke("noop", { n: 1 }));
  log("small command: " + (small.mean * 1000).toFixed(1) + " us mean");

  let size = 0;
  const warm = await kavu.core.invoke("big_bytes", {});
  size = warm.byteLength;
  await (await fetch("big.bin")).arrayBuffer();

  const bytes = await meanMs(rounds, async () => {
    const reply = await kavu.core.invoke("big_bytes", {});
    if (reply.byteLength !== size) throw new Error("short reply");
  });
  const fetched = await meanMs(rounds, async () => {
    const body = await (await fetch("big.bin", { cache: "no-store" })).arrayBuffer();
    if (body.byteLength !== size) throw new Error("short fetch");
  });
  log("raw-byte reply: " + bytes.mean.toFixed(1) + " ms; fetch: " + fetched.mean.toFixed(1) + " ms");
  await kavu.core.invoke("bench_report", {
    calls,
    rounds,
    size,
    small_us: small.mean * 1000,
    small_median_us: small.median * 1000,
    bytes_ms: bytes.mean,
    bytes_median_ms: bytes.median,
    fetch_ms: fetched.mean,
    fetch_median_ms: fetched.median,
  });
}

run().catch((error) => kavu.core.invoke("bench_report", { error: String(error && error.message || error) }));
