// The converter through its worker: the protocol's texts, conversions with their reports, the
// recovery bundle, and the transferred result buffers. With KAVU_WEBROOT set, the files come
// from the served tree exactly as the site finds them (the spreadsheet manifest's entries);
// otherwise the module is built (or taken from the kept WebAssembly build).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startWorker } from './worker-host.mjs';
import { compileWasm, workerBundle } from '../../build-wasm.mjs';

const CORPUS = process.env.KAVU_CORPUS_DIR || '/work/shared/corpus';

async function converterFiles() {
  const root = process.env.KAVU_WEBROOT;
  if (root) {
    const editors = path.join(root, 'v', 'a4a9fbe748', 'editors');
    const manifest = JSON.parse(fs.readFileSync(path.join(editors, 'spread', 'manifest.json'), 'utf8'));
    const at = (name) => path.join(editors, 'spread', manifest.assets[name]);
    return { wasm: fs.readFileSync(at('legacy/core.wasm')), source: fs.readFileSync(at('legacy/worker.bundle.js'), 'utf8') };
  }
  const { wasm, runtime } = await compileWasm('kavu_legacy_wasm', 'legacy/core');
  return { wasm, source: workerBundle(runtime) };
}

let files;
let w;
before(async () => {
  files = await converterFiles();
  w = startWorker(files.source);
});
after(() => w && w.stop());

test('requests before init fail; init once; unknown operations are named', async () => {
  assert.deepEqual(await w.request({ op: 'convert', bytes: new Uint8Array(1) }), { id: 1, error: 'WASM is not ready' });
  assert.equal((await w.request({ op: 'nope' })).error, 'WASM is not ready');
  const wasm = new Uint8Array(files.wasm);
  assert.deepEqual(await w.request({ op: 'init', wasm }, [wasm.buffer]), { id: 3, ready: true });
  assert.equal((await w.request({ op: 'init', wasm: new Uint8Array(files.wasm) })).error, 'WASM already initialized');
  assert.equal((await w.request({ op: 'nope' })).error, 'Unknown operation');
  assert.deepEqual(w.fatals, []);
});

test('a compiled module that is not the engine\'s fails init with a reason; a good one starts after', async () => {
  // (module (import "env" "kavu_missing" (func))): nothing in the runtime's imports answers it.
  const foreign = new WebAssembly.Module(Uint8Array.from([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x04, 0x01, 0x60, 0x00, 0x00,
    0x02, 0x14, 0x01, 0x03, ...Buffer.from('env'), 0x0c, ...Buffer.from('kavu_missing'), 0x00, 0x00,
  ]));
  const fresh = startWorker(files.source);
  try {
    const r = await fresh.request({ op: 'init', module: foreign });
    assert.match(r.error, /LinkError|import/i);
    assert.deepEqual(await fresh.request({ op: 'init', module: await WebAssembly.compile(files.wasm) }), { id: 2, ready: true });
    assert.deepEqual(fresh.fatals, []);
  } finally {
    await fresh.stop();
  }
});

test('input that is no old Office file is refused with a reason and a report', async () => {
  const cases = [
    [new TextEncoder().encode('hello'), /not a Word, Excel or PowerPoint 97-2003 file/],
    [new Uint8Array([0x50, 0x4b, 3, 4, 0, 0]), /already an Office Open XML file/],
    [Uint8Array.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, ...new Array(600).fill(0)]), /damaged/],
  ];
  for (const [bytes, why] of cases) {
    const r = await w.request({ op: 'convert', bytes, options: { mode: 'best-effort', filename: 'x.xls' } });
    assert.equal(r.bytes, null);
    assert.match(r.error, why);
    assert.deepEqual(r.report.issues, []);
    assert.equal(r.report.mode, 'best-effort');
  }
});

test('the recovery bundle holds the original, the output and the report', async () => {
  const original = new Uint8Array([1, 2, 3]);
  const output = new Uint8Array([4, 5]);
  const r = await w.request({ op: 'bundle', original, output, report: { issues: [{ code: 'x' }] } }, [original.buffer]);
  assert.equal(original.byteLength, 0, 'the original was transferred');
  assert.ok(r.bytes instanceof Uint8Array);
  const text = Buffer.from(r.bytes).toString('latin1');
  for (const name of ['original.bin', 'converted.bin', 'report.json', '{"issues":[{"code":"x"}]}']) assert.ok(text.includes(name), name);
  assert.equal(text.slice(0, 2), 'PK');
});

test('a workbook converts in best-effort mode; strict mode refuses to drop its charts', { skip: !fs.existsSync(path.join(CORPUS, 'xls')) }, async () => {
  const original = fs.readFileSync(path.join(CORPUS, 'xls', 'tika-testEXCEL-charts.xls'));
  const bytes = new Uint8Array(original);
  const r = await w.request({ op: 'convert', bytes, options: { mode: 'best-effort', filename: 'charts.xls' } }, [bytes.buffer]);
  assert.equal(r.error, undefined);
  assert.ok(r.bytes instanceof Uint8Array && r.bytes.length > 1000);
  assert.equal(Buffer.from(r.bytes.subarray(0, 2)).toString(), 'PK');
  assert.ok(Buffer.from(r.bytes).includes('xl/workbook.xml'));
  assert.equal(r.report.format, 'xls');
  assert.deepEqual(r.report.issues.map((i) => i.code), ['xls.chart', 'xls.chart']);
  assert.match(r.report.issues[0].message, /not converted/);

  const strict = await w.request({ op: 'convert', bytes: new Uint8Array(original), options: {} });
  assert.equal(strict.bytes, null);
  assert.match(strict.error, /^Strict conversion stopped: Chart sheet "charttabyodawg" is not converted/);
  assert.equal(strict.report.mode, 'strict');
  assert.deepEqual(w.fatals, []);
});

// zlib is compiled into the module, so the served licences page names it with its licence text.
test('the licences page of the served tree carries the notice of the zlib compiled in', { skip: !process.env.KAVU_WEBROOT && 'no served tree' }, () => {
  const root = process.env.KAVU_WEBROOT;
  const page = fs.readFileSync(path.join(root, 'licenses.html'), 'utf8');
  const link = /<a href="\/notices\/(zlib@[^"]+\.txt)">zlib ([^<]+)<\/a> <small>Zlib<\/small>/.exec(page);
  assert.ok(link, 'zlib is listed');
  const notice = fs.readFileSync(path.join(root, 'notices', link[1]), 'utf8');
  assert.match(notice, new RegExp(`^zlib ${link[2].replace(/\./g, '\\.')}\nLicense: Zlib\n`));
  assert.match(notice, /Jean-loup Gailly and Mark Adler/);
  assert.match(notice, /This software is provided 'as-is', without any express or implied/);
});
