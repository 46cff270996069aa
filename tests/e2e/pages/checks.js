// The checks the end-to-end test runs in a window of the real backend. Each
// check gives {name, ok, detail}; the list goes back through the "report"
// command and the test binary decides.
import { answer } from "./lib.js";

const kavu = window.__KAVU__;
const list = document.getElementById("results");

function show(result) {
  const item = document.createElement("li");
  item.className = result.ok ? "ok" : "bad";
  item.textContent = result.name + (result.ok ? "" : ": " + result.detail);
  list.append(item);
}

// JSON objects come back with their members sorted, so compare without order.
function canonical(value) {
  if (Array.isArray(value)) return value.map(canonical);
  if (value && typeof value === "object") {
    const out = {};
    for (const key of Object.keys(value).sort()) out[key] = canonical(value[key]);
    return out;
  }
  return value;
}

function same(a, b) {
  return JSON.stringify(canonical(a)) === JSON.stringify(canonical(b));
}

function bytesEqual(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

function pattern(size) {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 1) bytes[i] = (i * 7 + (i >> 8)) & 0xff;
  return bytes;
}

function withTimeout(promise, ms, what) {
  return Promise.race([
    promise,
    new Promise((_, reject) => setTimeout(() => reject(new Error(what + " timed out")), ms)),
  ]);
}

function rejection(promise) {
  return promise.then(
    (value) => ({ rejected: false, value }),
    (error) => ({ rejected: true, error }),
  );
}

const checks = {
  async page_global_first() {
    const first = window.__E2E_FIRST__;
    if (first.global !== "object") return "page global was " + first.global;
    if (!first.init) return "the window's init script did not run first";
    if (!Object.isFrozen(kavu)) return "page global is not frozen";
    return true;
  },

  async window_label() {
    const label = kavu.window.getCurrentWindow().label;
    return label === "main" || "label " + JSON.stringify(label);
  },

  async json_call() {
    const args = { a: 1, text: "üñí \u2028 \"quoted\" </script>", list: [1, null, true], nested: { x: -2.5 } };
    const reply = await kavu.core.invoke("echo", args);
    return same(reply, args) || "echo gave " + JSON.stringify(reply);
  },

  async json_reply_from_another_thread() {
    const reply = await kavu.core.invoke("later", { value: "from a worker" });
    return same(reply, { value: "from a worker" }) || JSON.stringify(reply);
  },

  async raw_bytes_call() {
    const bytes = pattern(300000);
    let sum = 0;
    for (const b of bytes) sum += b;
    const name = "한글 파일 #1.hwp";
    const info = await kavu.core.invoke("bytes_info", bytes, {
      headers: { "x-name": encodeURIComponent(name) },
    });
    if (info.length !== bytes.length) return "length " + info.length;
    if (info.sum !== sum) return "sum " + info.sum + " != " + sum;
    if (decodeURIComponent(info.xname) !== name) return "x-name " + info.xname;
    return true;
  },

  async raw_bytes_reply() {
    const sent = pattern(1 << 20);
    const reply = await kavu.core.invoke("echo_bytes", sent.buffer);
    if (!(reply instanceof ArrayBuffer)) return "reply is " + Object.prototype.toString.call(reply);
    if (!bytesEqual(new Uint8Array(reply), sent)) return "bytes differ";
    const empty = await kavu.core.invoke("echo_bytes", new Uint8Array(0));
    return (empty instanceof ArrayBuffer && empty.byteLength === 0) || "empty reply differs";
  },

  async event_received() {
    const payload = { text: "ping \u2028\u2029 </script> ünï", n: 7 };
    const current = kavu.window.getCurrentWindow();
    let globalHeard = null;
    const globalHandler = (message) => {
      globalHeard = message;
    };
    await kavu.event.listen("e2e://ping", globalHandler);
    const heard = new Promise((resolve) => {
      current.listen("e2e://ping", resolve).then((unlisten) => (heard.unlisten = unlisten));
    });
    await kavu.core.invoke("emit_back", { event: "e2e://ping", payload });
    const message = await withTimeout(heard, 5000, "the event");
    kavu.event.unlisten("e2e://ping", globalHandler);
    if (message.event !== "e2e://ping") return "event name " + message.event;
    if (!same(message.payload, payload)) return "payload " + JSON.stringify(message.payload);
    if (!globalHeard || !same(globalHeard.payload, payload)) return "global listener missed it";
    return true;
  },

  async rejected_unknown_command() {
    const outcome = await rejection(kavu.core.invoke("nope", {}));
    if (!outcome.rejected) return "resolved with " + JSON.stringify(outcome.value);
    return outcome.error === "Command nope not found" || "rejected with " + JSON.stringify(outcome.error);
  },

  async updater_refused() {
    if (!kavu.updater) return "no updater member";
    const outcome = await rejection(kavu.updater.check());
    const want = "Command plugin:updater|check not allowed by ACL";
    return (outcome.rejected && outcome.error === want) || JSON.stringify(outcome);
  },

  async app_name_and_version() {
    const version = await kavu.app.getVersion();
    const name = await kavu.app.getName();
    return (version === "1.2.3" && name === "KAVU E2E") || name + " " + version;
  },

  async window_title() {
    const title = "E2E ✓ 제목";
    await kavu.window.getCurrentWindow().setTitle(title);
    const native = await kavu.core.invoke("window_title");
    const maximized = await kavu.window.getCurrentWindow().isMaximized();
    if (typeof maximized !== "boolean") return "isMaximized gave " + JSON.stringify(maximized);
    return native === title || "native title " + JSON.stringify(native);
  },

  async module_script() {
    return answer === 42 || "imported " + answer;
  },

  async module_worker() {
    const worker = new Worker("worker-module.js", { type: "module" });
    const reply = await withTimeout(
      new Promise((resolve, reject) => {
        worker.onmessage = (event) => resolve(event.data);
        worker.onerror = (event) => reject(new Error("worker error " + (event.message || "")));
        worker.postMessage(21);
      }),
      5000,
      "the module worker",
    );
    worker.terminate();
    return same(reply, { answer: 42, doubled: 42 }) || JSON.stringify(reply);
  },

  async blob_worker() {
    const source = "self.onmessage = (e) => self.postMessage(e.data * 6);";
    const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    const worker = new Worker(url);
    const reply = await withTimeout(
      new Promise((resolve, reject) => {
        worker.onmessage = (event) => resolve(event.data);
        worker.onerror = (event) => reject(new Error("worker error " + (event.message || "")));
        worker.postMessage(7);
      }),
      5000,
      "the blob worker",
    );
    worker.terminate();
    URL.revokeObjectURL(url);
    return reply === 42 || "blob worker gave " + reply;
  },

  async wasm_streaming() {
    const response = await fetch("tiny.wasm");
    const type = response.headers.get("content-type");
    const module = await WebAssembly.compileStreaming(Promise.resolve(response));
    const instance = await WebAssembly.instantiate(module);
    const sum = instance.exports.add(2, 3);
    return (sum === 5 && type === "application/wasm") || "add gave " + sum + ", type " + type;
  },

  async indexeddb() {
    const open = () =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open("e2e", 1);
        request.onupgradeneeded = () => request.result.createObjectStore("things");
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
    const db = await open();
    const value = { when: Date.now(), bytes: new Uint8Array([1, 2, 3]) };
    await new Promise((resolve, reject) => {
      const tx = db.transaction("things", "readwrite");
      tx.objectStore("things").put(value, "key");
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    const back = await new Promise((resolve, reject) => {
      const request = db.transaction("things").objectStore("things").get("key");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    db.close();
    if (!back || back.when !== value.when) return "read back " + JSON.stringify(back);
    return bytesEqual(back.bytes, value.bytes) || "stored bytes differ";
  },

  async local_storage() {
    const stamp = String(Math.random());
    localStorage.setItem("kavu-e2e", stamp);
    return localStorage.getItem("kavu-e2e") === stamp || "read back differs";
  },

  async same_origin_frame() {
    const frame = document.getElementById("frame");
    if (!frame.contentDocument || frame.contentDocument.readyState !== "complete")
      await withTimeout(new Promise((resolve) => frame.addEventListener("load", resolve, { once: true })), 5000, "the frame");
    const inner = frame.contentWindow;
    if (inner.document.title !== "same-origin frame") return "frame title " + inner.document.title;
    if (!inner.__KAVU__) return "no page global in the frame";
    if (inner.__E2E_INIT__) return "the init script ran in the frame";
    const label = inner.__KAVU__.window.getCurrentWindow().label;
    if (label !== "main") return "frame label " + label;
    const reply = await inner.__KAVU__.core.invoke("echo", { from: "frame" });
    return same(reply, { from: "frame" }) || "frame echo " + JSON.stringify(reply);
  },

  async outside_page_refused() {
    const answer = new Promise((resolve) => {
      window.addEventListener("message", function heard(event) {
        if (!event.data || !event.data.outside) return;
        window.removeEventListener("message", heard);
        resolve(event.data);
      });
    });
    const frame = document.createElement("iframe");
    frame.setAttribute("sandbox", "allow-scripts");
    frame.src = "outside.html";
    document.body.append(frame);
    const data = await withTimeout(answer, 5000, "the outside frame");
    frame.remove();
    const want = "Command echo not allowed by ACL";
    return data.rejected === want || JSON.stringify(data);
  },
};

async function run() {
  const results = [];
  for (const [name, check] of Object.entries(checks)) {
    let result;
    try {
      const outcome = await withTimeout(check(), 15000, name);
      result = { name, ok: outcome === true, detail: outcome === true ? "" : String(outcome) };
    } catch (error) {
      result = { name, ok: false, detail: "threw " + (error && error.message ? error.message : String(error)) };
    }
    results.push(result);
    show(result);
  }
  // Let the list paint before the screenshot the test may take.
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100)));
  await kavu.core.invoke("report", { results });
}

run();
