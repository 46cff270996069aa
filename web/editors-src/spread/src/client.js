// The page's side of the engines' workers: requests by id, buffers transferred, a crashed worker
// replaced by a fresh one on the next request.
export class WorkerClient {
  constructor(workerUrl, module) {
    this.workerUrl = workerUrl;
    this.module = module;
    this.worker = null;
    this.pending = new Map();
    this.nextId = 1;
    this.starting = null;
  }

  start() {
    if (!this.starting) {
      this.worker = new Worker(this.workerUrl);
      this.worker.onmessage = (ev) => this.reply(ev.data || {});
      this.worker.onerror = (ev) => this.fail(new Error(ev.message || '표 엔진을 시작하지 못했습니다'));
      this.starting = this.send('init', { module: this.module }).catch((e) => { this.reset(); throw e; });
    }
    return this.starting;
  }

  reset() {
    if (this.worker) this.worker.terminate();
    this.worker = null;
    this.starting = null;
  }

  fail(err) {
    const waiting = [...this.pending.values()];
    this.pending.clear();
    this.reset();
    waiting.forEach((p) => p.reject(err));
  }

  reply(msg) {
    if (msg.fatal) { this.fail(new Error(`표 엔진이 멈췄습니다: ${msg.fatal}`)); return; }
    const p = this.pending.get(msg.id);
    if (!p) return;
    this.pending.delete(msg.id);
    if (msg.error) p.reject(new Error(msg.error)); else p.resolve(msg);
  }

  send(op, payload = {}, transfer = []) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker.postMessage({ id, op, ...payload }, transfer);
    });
  }

  async request(op, payload, transfer) {
    await this.start();
    return this.send(op, payload, transfer);
  }

  dispose() { this.fail(new Error('편집기를 닫았습니다')); }
}

// The file-format engine (engines/sheet).
export class EngineClient extends WorkerClient {
  // The model of a workbook package (bytes are copied: the editor keeps the original). With
  // headRows, each sheet lists only the cells above that row; `rest` hands over the others.
  async open(bytes, { headRows = -1 } = {}) {
    const copy = bytes.slice();
    const r = await this.request('open', { bytes: copy.buffer, headRows }, [copy.buffer]);
    return { model: JSON.parse(r.model), report: JSON.parse(r.report || '{}'), media: r.media || {} };
  }

  // The cells the last open with headRows left out: [{sheet, cells: JSON text}] in parts.
  async rest(perPart) {
    return (await this.request('rest', { perPart })).parts;
  }

  // options: {fullCalc, format, dropVba, newStyles}
  async save(original, edits, options = {}) {
    const copy = original.slice();
    const r = await this.request('save', { original: copy.buffer, edits, options }, [copy.buffer]);
    return new Uint8Array(r.bytes);
  }
}

// The formula engine: loads the workbook's cells, answers recalculated formula values.
export class CalcClient extends WorkerClient {
  load(sheets, names, tables, date1904 = false) { return this.request('load', { sheets, names, tables, date1904 }); }
  set(cells) { return this.request('setMany', { cells }); }
}
