// The studio's side of the engine worker: requests by id, answers as promises, one queue so
// that edits reach the document in the order they were typed.

// `listen` says where the worker's events go.
export function startEngine(workerUrl, onEvent = () => {}) {
  const worker = new Worker(workerUrl, { type: 'module' });
  const waiting = new Map();
  let next = 1;
  let chain = Promise.resolve();
  let failure = null;
  worker.onmessage = (e) => {
    const { id, result, error, event } = e.data || {};
    if (event) { onEvent(event, e.data); return; }
    const w = waiting.get(id);
    if (!w) return;
    waiting.delete(id);
    if (error !== undefined) w.reject(new Error(error));
    else w.resolve(result);
  };
  worker.onerror = (e) => {
    failure = new Error(`한글 문서 엔진을 시작하지 못했습니다: ${e.message || 'worker error'}`);
    for (const w of waiting.values()) w.reject(failure);
    waiting.clear();
  };
  const send = (op, args, transfer = []) => new Promise((resolve, reject) => {
    if (failure) { reject(failure); return; }
    const id = next++;
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, op, args }, transfer);
  });
  return {
    /** Where the worker's events go from now on. */
    listen(fn) { onEvent = fn; },
    /** A request answered as soon as the worker gets to it. */
    call: send,
    /** A request that waits for every queued one before it (edits, and what must see them). */
    queue(op, args, transfer) {
      const p = chain.then(() => send(op, args, transfer));
      chain = p.catch(() => {});
      return p;
    },
    terminate() {
      worker.terminate();
      failure = new Error('편집기가 닫혔습니다.');
      for (const w of waiting.values()) w.reject(failure);
      waiting.clear();
    },
  };
}

/** What draws the pages for a renderer setting ("auto", "canvas2d", "canvaskit"). */
export function drawingFor(setting) {
  // "auto" takes the browser's canvas: on the same pages it drew several times faster than
  // CanvasKit's software surface, and it reaches the system's fonts.
  return setting === 'canvaskit' ? 'canvaskit' : 'canvas2d';
}

/**
 * Starts the worker and its engine for the studio page at `studioUrl`: `files` names the worker's
 * script, the engine's module and CanvasKit's beside it. Answers {engine, booted}, `booted`
 * settling with {renderer} once the engine can open documents.
 */
export function bootEngine(studioUrl, files, { fontsSystem = false, renderer = 'auto' } = {}) {
  const at = (f) => new URL(f, studioUrl).href;
  const engine = startEngine(at(files.worker));
  const booted = engine.call('init', {
    wasm: at(files.wasm), fonts: fontsSystem ? null : at('fonts/'), system: !!fontsSystem,
    draw: drawingFor(renderer), canvaskit: at(files.canvaskit),
  });
  return { engine, booted };
}
