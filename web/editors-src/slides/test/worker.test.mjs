// The presentation engine's worker as the site serves it (the manifest's worker and module), run
// the way a browser runs a classic worker: the shared request protocol, one presentation opened,
// its pictures and its save.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { builtTree } from '../../../test/support/built.mjs';
import { startWorker } from '../../../../engines/legacy/test/worker-host.mjs';

let files;
let w;
before(async () => {
  const dir = path.join(await builtTree(), 'v', 'a4a9fbe748', 'editors', 'slides');
  const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'manifest.json'), 'utf8'));
  const at = (name) => path.join(dir, manifest.assets[name]);
  files = { wasm: fs.readFileSync(at('slides.wasm')), worker: fs.readFileSync(at('worker.js'), 'utf8'), demo: fs.readFileSync(at('demo.pptx')) };
  w = startWorker(files.worker);
});
after(() => w && w.stop());

test('requests before init fail; init once, from bytes or a compiled module; unknown operations are named', async () => {
  assert.deepEqual(await w.request({ op: 'open', bytes: new Uint8Array(1) }), { id: 1, error: 'WASM is not ready' });
  const module = await WebAssembly.compile(files.wasm);
  assert.deepEqual(await w.request({ op: 'init', module }), { id: 2, ok: true, ready: true });
  assert.equal((await w.request({ op: 'init', wasm: new Uint8Array(files.wasm) })).error, 'WASM already initialized');
  assert.equal((await w.request({ op: 'nope' })).error, 'Unknown operation');
  assert.equal((await w.request({ op: 'open', bytes: 'text' })).error, 'bytes must be bytes');
  assert.deepEqual(w.fatals, []);

  // A second worker starts from the module's bytes.
  const other = startWorker(files.worker);
  try {
    assert.equal((await other.request({ op: 'init', wasm: new Uint8Array(files.wasm) })).ready, true);
    assert.equal((await other.request({ op: 'init', module })).error, 'WASM already initialized');
  } finally {
    other.stop();
  }
});

test('a presentation opens, answers its parts and saves; bad input is refused with the reason', async () => {
  const bytes = new Uint8Array(files.demo);
  const opened = await w.request({ op: 'open', bytes }, [bytes.buffer]);
  assert.equal(bytes.byteLength, 0, 'the file was transferred');
  const model = JSON.parse(opened.model);
  assert.equal(model.slides.length, 3);
  const part = await w.request({ op: 'part', name: 'ppt/presentation.xml' });
  assert.match(Buffer.from(part.bytes).toString(), /sldIdLst/);
  assert.deepEqual(await w.request({ op: 'part', name: 'no/such.xml' }), { id: part.id + 1, ok: true, bytes: null });
  const saved = await w.request({ op: 'save', edits: {} });
  assert.equal(Buffer.from(saved.bytes.subarray(0, 2)).toString(), 'PK');
  const bad = await w.request({ op: 'save', edits: { shapes: [{ slide: model.slides[0].part, id: 9999, xfrm: [0, 0, 1, 1] }] } });
  assert.equal(bad.error, 'The edits name a shape the slide does not have.');
  assert.ok(bad.report, 'the report goes with a failed save');
  assert.match((await w.request({ op: 'open', bytes: new TextEncoder().encode('hello') })).error, /./);
  assert.deepEqual(w.fatals, []);
});
