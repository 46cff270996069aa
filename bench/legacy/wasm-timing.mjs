// Times the converter's WebAssembly module (as the worker runs it) on each file given:
// node wasm-timing.mjs <webroot or ""> <runs> file... → one JSON object {file: [ms...]}.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { compileWasm } from '../../engines/build-wasm.mjs';

const [root, runsText, ...files] = process.argv.slice(2);
let wasm;
let runtime;
if (root) {
  const editors = path.join(root, 'v', 'a4a9fbe748', 'editors');
  const manifest = JSON.parse(fs.readFileSync(path.join(editors, 'spread', 'manifest.json'), 'utf8'));
  wasm = fs.readFileSync(path.join(editors, 'spread', manifest.assets['legacy/core.wasm']));
  // The worker bundle starts with the runtime; the protocol after it needs a worker's `self`.
  runtime = fs.readFileSync(path.join(editors, 'spread', manifest.assets['legacy/worker.bundle.js']), 'utf8');
} else {
  ({ wasm, runtime } = await compileWasm('kavu_legacy_wasm', 'legacy/core'));
}
const context = { self: {}, location: { href: 'http://localhost/' }, importScripts() {}, console, WebAssembly, TextDecoder, TextEncoder, performance, setTimeout, clearTimeout };
context.self = context;
context.globalThis = context;
vm.createContext(context);
vm.runInContext(runtime, context);
await context.KavuLegacyModule({ wasmBinary: new Uint8Array(wasm) });
// Typed arrays must come from the module's own realm to pass its checks.
const Bytes = vm.runInContext('Uint8Array', context);
const out = {};
for (const file of files) {
  const bytes = Bytes.from(fs.readFileSync(file));
  const times = [];
  for (let i = 0; i < Number(runsText); i++) {
    const t0 = performance.now();
    const r = context.kavuConvert(bytes, '{"mode":"best-effort"}');
    times.push(performance.now() - t0);
    if (!r.bytes) throw new Error(`${file}: ${r.error}`);
  }
  out[file] = times;
}
console.log(JSON.stringify(out));
