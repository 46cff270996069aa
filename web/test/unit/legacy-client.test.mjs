// The converter client against a fake worker that the test drives: queue limits, time-out and
// reset, generations, and what reaches the worker.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const SRC = fileURLToPath(new URL('../../src/kit/legacy-client.js', import.meta.url));

function loadClient() {
  const workers = [];
  class FakeWorker {
    constructor(url) {
      this.url = url;
      this.sent = [];
      this.terminated = false;
      workers.push(this);
    }
    postMessage(m) { this.sent.push(m); if (this.auto) queueMicrotask(() => this.auto(m)); }
    terminate() { this.terminated = true; }
    reply(data) { this.onmessage({ data }); }
  }
  const sandbox = {
    Worker: FakeWorker, Blob, URL, Uint8Array, ArrayBuffer, Promise, Map, Number, Error, TypeError, RangeError, Object,
    setTimeout: (...a) => setTimeout(...a), clearTimeout: (id) => clearTimeout(id), queueMicrotask,
  };
  sandbox.globalThis = sandbox;
  vm.createContext(sandbox);
  vm.runInContext(fs.readFileSync(SRC, 'utf8'), sandbox);
  return { Client: sandbox.KavuLegacyClient, workers };
}

// A worker that answers init and echoes convert with its input reversed.
const answering = (w) => (m) => {
  if (m.op === 'init') w.reply({ id: m.id, ready: true });
  else if (m.op === 'convert') w.reply({ id: m.id, bytes: m.bytes.slice().reverse(), report: { issues: [1] } });
};

const opts = (o = {}) => ({ workerSource: 'self.onmessage = () => {}', wasmBytes: new Uint8Array([0, 97, 115, 109]), ...o });
const tick = () => new Promise((r) => setImmediate(r));

test('options are checked and the module bytes are copied', () => {
  const { Client } = loadClient();
  const bad = [
    {}, { workerSource: '' }, opts({ wasmBytes: 'x' }), opts({ timeoutMs: 0 }), opts({ timeoutMs: 2147483648 }),
    opts({ maxQueuedJobs: 1.5 }), opts({ maxQueuedBytes: -1 }),
  ];
  for (const o of bad) assert.throws(() => new Client(o), JSON.stringify(o));
  const wasm = new Uint8Array([1, 2, 3]);
  const c = new Client(opts({ wasmBytes: wasm }));
  wasm[0] = 9;
  assert.equal(c.wasmBytes[0], 1);
  assert.equal(c.timeoutMs, 60000);
  assert.equal(c.maxQueuedJobs, 32);
  assert.equal(c.maxQueuedBytes, 256 * 1048576);
});

test('jobs run one at a time on copies; the input is never detached', async () => {
  const { Client, workers } = loadClient();
  const c = new Client(opts());
  const input = new Uint8Array([1, 2, 3]);
  const done = c.convert(input, { mode: 'best-effort', filename: 'a.doc' });
  const second = c.convert(new Uint8Array([4, 5]));
  await tick();
  const w = workers[0];
  assert.equal(w.sent[0].op, 'init');
  w.auto = answering(w);
  w.reply({ id: w.sent[0].id, ready: true });
  const r = await done;
  assert.deepEqual([...r.bytes], [3, 2, 1]);
  assert.deepEqual([...input], [1, 2, 3]);
  const conv = w.sent.find((m) => m.op === 'convert');
  assert.equal(conv.options.mode, 'best-effort');
  assert.equal(conv.options.filename, 'a.doc');
  assert.deepEqual([...(await second).bytes], [5, 4]);
  assert.equal(w.sent.filter((m) => m.op === 'convert')[1].options.mode, 'strict');
  await assert.rejects(c.convert('nope'), { message: 'input must be Uint8Array' });
  await assert.rejects(c.convert(new Uint8Array(64 * 1048576 + 1)), { message: '파일은 64 MiB 이하여야 합니다.' });
  await assert.rejects(c.recoveryBundle(new Uint8Array(1), new Uint8Array(160 * 1048576 + 1)), { message: '복구 파일 크기 한도를 초과했습니다.' });
});

test('the 33rd queued job and a job over the byte budget are refused', async () => {
  const { Client } = loadClient();
  const c = new Client(opts());
  const jobs = [];
  for (let i = 0; i < 32; i++) jobs.push(c.convert(new Uint8Array([i])).catch((e) => e));
  await assert.rejects(c.convert(new Uint8Array([1])), { message: '대기 작업의 개수 또는 메모리 한도를 초과했습니다.' });
  const small = new Client(opts({ maxQueuedBytes: 10 }));
  await assert.rejects(small.convert(new Uint8Array(11)), { message: '대기 작업의 개수 또는 메모리 한도를 초과했습니다.' });
  c.reset();
  const results = await Promise.all(jobs);
  assert.ok(results.every((e) => e.name === 'AbortError' && e.message === '사용자가 작업을 중단했습니다.'));
  assert.equal(c.budget.jobs, 0);
});

test('a time-out resets the worker; the next job starts a fresh one and old replies are ignored', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  try {
    const { Client, workers } = loadClient();
    const c = new Client(opts({ timeoutMs: 1000 }));
    const first = c.convert(new Uint8Array([1])).catch((e) => e);
    await tick();
    const w1 = workers[0];
    w1.reply({ id: w1.sent[0].id, ready: true });
    await tick();
    const job = w1.sent.find((m) => m.op === 'convert');
    assert.ok(job);
    mock.timers.tick(1000);
    const err = await first;
    assert.equal(err.message, '처리 시간을 초과했습니다. 작업이 중단되었습니다.');
    assert.equal(w1.terminated, true);

    const next = c.convert(new Uint8Array([7, 8]));
    await tick();
    const w2 = workers[1];
    assert.ok(w2 && w2 !== w1);
    // The old worker's late answer for an id the new worker also uses must not settle the new job.
    w1.reply({ id: job.id, bytes: new Uint8Array([66]) });
    w2.auto = answering(w2);
    w2.reply({ id: w2.sent[0].id, ready: true });
    assert.deepEqual([...(await next).bytes], [8, 7]);
  } finally {
    mock.timers.reset();
  }
});

test('a crash resets; failures reply with their error', async () => {
  const { Client, workers } = loadClient();
  const c = new Client(opts());
  const job = c.convert(new Uint8Array([1])).catch((e) => e);
  await tick();
  workers[0].reply({ id: workers[0].sent[0].id, ready: true });
  await tick();
  workers[0].reply({ fatal: 'RuntimeError: unreachable' });
  assert.equal((await job).message, 'RuntimeError: unreachable');
  const failed = c.convert(new Uint8Array([1])).catch((e) => e);
  await tick();
  const w = workers[1];
  w.reply({ id: w.sent[0].id, ready: true });
  await tick();
  w.reply({ id: w.sent.find((m) => m.op === 'convert').id, error: 'WASM is not ready' });
  assert.equal((await failed).message, 'WASM is not ready');
});
