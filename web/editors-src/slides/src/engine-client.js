// The page's side of the engine worker: requests by id, transferred buffers, and a crashed
// worker replaced by a new one on the next request.

export function engineClient(workerUrl, wasmModule) {
  let worker = null;
  let ready = null;
  let id = 0;
  const waiting = new Map();

  function fail(message) {
    for (const [, w] of waiting) w.reject(new Error(message));
    waiting.clear();
  }

  function start() {
    ready = (async () => {
      const url = await workerUrl;
      const w = new Worker(url);
      worker = w;
      w.onmessage = (e) => {
        const m = e.data || {};
        if (m.fatal !== undefined) {
          fail(`프레젠테이션 엔진이 멈췄습니다: ${m.fatal}`);
          w.terminate();
          if (worker === w) { worker = null; ready = null; }
          return;
        }
        const f = waiting.get(m.id);
        if (!f) return;
        waiting.delete(m.id);
        if (m.error !== undefined && m.bytes === undefined && m.model === undefined) f.reject(Object.assign(new Error(m.error), { report: m.report }));
        else f.resolve(m);
      };
      w.onerror = (e) => { fail(`프레젠테이션 엔진을 시작하지 못했습니다: ${e.message || ''}`); };
      // The page compiled the module once; a worker started again only instantiates it.
      const compiled = await wasmModule;
      await send(compiled instanceof WebAssembly.Module ? { op: 'init', module: compiled } : { op: 'init', wasm: compiled });
    })();
    ready.catch(() => { ready = null; worker = null; });
    return ready;
  }

  function send(msg, transfer = []) {
    return new Promise((resolve, reject) => {
      const mine = ++id;
      waiting.set(mine, { resolve, reject });
      worker.postMessage({ ...msg, id: mine }, transfer);
    });
  }

  async function request(msg, transfer) {
    await (ready || start());
    return send(msg, transfer);
  }

  return {
    start: () => ready || start(),
    request,
    dispose() {
      if (worker) worker.terminate();
      worker = null;
      fail('편집기가 닫혔습니다.');
    },
  };
}
