/* KAVU legacy converter client: drives the converter module (old DOC, XLS and PPT files to their
   Office Open XML forms) in a worker. Jobs run one at a time behind a bounded queue; a time-out
   or a crash resets the worker, and a reset starts a new generation whose worker never sees a
   reply meant for the old one. */
(function (global) {
  'use strict';

  var MiB = 1048576;
  var MAX_INPUT = 64 * MiB;
  var MAX_BUNDLE_OUTPUT = 160 * MiB;
  var MAX_TIMER = 2147483647;
  var DEFAULTS = { timeoutMs: 60000, maxQueuedBytes: 256 * MiB, maxQueuedJobs: 32 };

  function t(text) {
    var k = global.KavuI18n;
    return k && typeof k.t === 'function' ? k.t(text) : text;
  }

  function positive(name, value, max) {
    if (!Number.isSafeInteger(value) || value <= 0 || (max && value > max)) {
      throw new RangeError(name + ' must be a positive safe integer' + (max ? ' of at most ' + max : ''));
    }
    return value;
  }

  function abortError(message) {
    var e = new Error(message || t('사용자가 작업을 중단했습니다.'));
    e.name = 'AbortError';
    return e;
  }

  function KavuLegacyClient(options) {
    if (!(this instanceof KavuLegacyClient)) throw new TypeError('KavuLegacyClient must be called with new');
    var o = options || {};
    if (typeof o.workerSource !== 'string' || !o.workerSource) throw new TypeError('workerSource must be a non-empty string');
    if (!(o.wasmBytes instanceof Uint8Array) && !(o.wasmBytes instanceof ArrayBuffer)) throw new TypeError('wasmBytes must be a Uint8Array');
    this.timeoutMs = positive('timeoutMs', o.timeoutMs === undefined ? DEFAULTS.timeoutMs : o.timeoutMs, MAX_TIMER);
    this.maxQueuedBytes = positive('maxQueuedBytes', o.maxQueuedBytes === undefined ? DEFAULTS.maxQueuedBytes : o.maxQueuedBytes);
    this.maxQueuedJobs = positive('maxQueuedJobs', o.maxQueuedJobs === undefined ? DEFAULTS.maxQueuedJobs : o.maxQueuedJobs);
    this.workerSource = o.workerSource;
    this.wasmBytes = new Uint8Array(o.wasmBytes).slice(); // the caller may change or transfer its own
    this.worker = null;
    this.pending = new Map();
    this.counter = 0;
    this.generation = 0;
    this.chain = Promise.resolve();
    this.readyPromise = null;
    this.budget = { bytes: 0, jobs: 0 };
  }

  KavuLegacyClient.prototype.init = function () {
    if (this.readyPromise) return this.readyPromise;
    var self = this;
    var generation = this.generation;
    this.readyPromise = (async function () {
      var url = URL.createObjectURL(new Blob([self.workerSource], { type: 'text/javascript' }));
      var worker;
      try {
        worker = new Worker(url);
      } finally {
        URL.revokeObjectURL(url);
      }
      self.worker = worker;
      worker.onmessage = function (e) { self.receive(generation, e.data || {}); };
      worker.onerror = function (e) {
        if (e && typeof e.preventDefault === 'function') e.preventDefault();
        self.receive(generation, { fatal: (e && e.message) || 'worker error' });
      };
      var wasm = self.wasmBytes.slice();
      await self.request(generation, { op: 'init', wasm: wasm }, [wasm.buffer]);
      return true;
    })();
    this.readyPromise.catch(function (err) {
      if (self.generation === generation) self.reset(err);
    });
    return this.readyPromise;
  };

  KavuLegacyClient.prototype.request = function (generation, message, transfer) {
    var self = this;
    if (generation !== this.generation || !this.worker) return Promise.reject(abortError());
    var id = ++this.counter;
    return new Promise(function (resolve, reject) {
      var timer = setTimeout(function () {
        self.reset(new Error(t('처리 시간을 초과했습니다. 작업이 중단되었습니다.')));
      }, self.timeoutMs);
      self.pending.set(id, { resolve: resolve, reject: reject, timer: timer });
      message.id = id;
      try {
        self.worker.postMessage(message, transfer || []);
      } catch (err) {
        clearTimeout(timer);
        self.pending.delete(id);
        reject(err);
      }
    });
  };

  KavuLegacyClient.prototype.receive = function (generation, data) {
    if (generation !== this.generation) return; // a reply for a worker that is gone
    if (data.fatal !== undefined) {
      this.reset(new Error(typeof data.fatal === 'string' ? data.fatal : 'converter crashed'));
      return;
    }
    var entry = this.pending.get(data.id);
    if (!entry) return;
    this.pending.delete(data.id);
    clearTimeout(entry.timer);
    if (data.error && !data.bytes) entry.reject(new Error(String(data.error)));
    else entry.resolve(data);
  };

  // Admits a job while the queue has room, then runs it after every earlier one.
  KavuLegacyClient.prototype.enqueue = function (bytes, run) {
    var size = bytes;
    if (this.budget.jobs + 1 > this.maxQueuedJobs || this.budget.bytes + size > this.maxQueuedBytes) {
      return Promise.reject(new Error(t('대기 작업의 개수 또는 메모리 한도를 초과했습니다.')));
    }
    var self = this;
    var generation = this.generation;
    var budget = this.budget;
    budget.jobs += 1;
    budget.bytes += size;
    var release = function () {
      budget.jobs -= 1;
      budget.bytes -= size;
    };
    var job = this.chain.then(function () {
      if (generation !== self.generation) throw abortError();
      return self.init().then(function () { return run(self.generation); });
    });
    this.chain = job.then(release, release);
    return job;
  };

  KavuLegacyClient.prototype.convert = function (bytes, options) {
    if (!(bytes instanceof Uint8Array)) return Promise.reject(new TypeError('input must be Uint8Array'));
    if (bytes.length > MAX_INPUT) return Promise.reject(new Error(t('파일은 64 MiB 이하여야 합니다.')));
    var o = options || {};
    var opts = { mode: o.mode || 'strict', filename: o.filename || 'input' };
    var copy = bytes.slice();
    var self = this;
    return this.enqueue(copy.length, function (generation) {
      return self.request(generation, { op: 'convert', bytes: copy, options: opts }, [copy.buffer]);
    }).then(function (r) { return { bytes: r.bytes || null, report: r.report || null, error: r.error }; });
  };

  KavuLegacyClient.prototype.recoveryBundle = function (original, output, report) {
    if (!(original instanceof Uint8Array) || !(output instanceof Uint8Array)) return Promise.reject(new TypeError('input must be Uint8Array'));
    if (original.length > MAX_INPUT || output.length > MAX_BUNDLE_OUTPUT) return Promise.reject(new Error(t('복구 파일 크기 한도를 초과했습니다.')));
    var a = original.slice();
    var b = output.slice();
    var self = this;
    return this.enqueue(a.length + b.length, function (generation) {
      return self.request(generation, { op: 'bundle', original: a, output: b, report: report || null }, [a.buffer, b.buffer]);
    }).then(function (r) { return r.bytes; });
  };

  KavuLegacyClient.prototype.reset = function (error) {
    this.generation += 1;
    if (this.worker) {
      try { this.worker.terminate(); } catch (e) { /* already gone */ }
    }
    this.worker = null;
    this.readyPromise = null;
    this.chain = Promise.resolve();
    this.budget = { bytes: 0, jobs: 0 };
    var pending = this.pending;
    this.pending = new Map();
    var reason = error || abortError();
    pending.forEach(function (entry) {
      clearTimeout(entry.timer);
      entry.reject(reason);
    });
  };

  KavuLegacyClient.defaults = Object.freeze(Object.assign({}, DEFAULTS));
  global.KavuLegacyClient = KavuLegacyClient;
})(typeof window !== 'undefined' ? window : globalThis);
