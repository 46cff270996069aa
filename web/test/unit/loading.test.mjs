// The document-loading guard: the archive check on crafted archives, run exactly as the page runs
// it (the worker function on a message port), and the allowance and ceiling questions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { compileWasm } from '../../../engines/build-wasm.mjs';

const SRC = fileURLToPath(new URL('../../src/kit/document-loading.js', import.meta.url));
const MiB = 1048576;

function loadKit(globals = {}) {
  const sandbox = {
    console, TextDecoder, TextEncoder, DecompressionStream, Uint8Array, Int32Array, ArrayBuffer, Promise,
    setTimeout, clearTimeout, Date, Math, Number, String, Object, Array, Error, TypeError, JSON, RegExp, Blob, URL,
    MessageChannel,
    ...globals,
  };
  sandbox.globalThis = sandbox;
  vm.createContext(sandbox);
  vm.runInContext(fs.readFileSync(SRC, 'utf8'), sandbox);
  return sandbox;
}

// The engines' ZIP module as the served guard finds it beside itself (kit/zip-check.wasm).
let zipModule = null;
const engineGlobals = async () => {
  zipModule ||= compileWasm('kavu_zipcheck_wasm', 'zipcheck/zip-check').then((r) => r.wasm);
  const wasm = await zipModule;
  return {
    WebAssembly,
    document: { currentScript: { src: 'https://app.test/kit/document-loading.js' } },
    fetch: async (url) => (url === 'https://app.test/kit/zip-check.wasm' ? new Response(wasm) : new Response(null, { status: 404 })),
  };
};

// A worker stand-in: the worker function runs on one side of a message channel, as in a Worker.
function workerFactory(log) {
  return (source) => {
    const { port1, port2 } = new MessageChannel();
    const scope = {
      postMessage: (m, transfer) => {
        if (m.type === 'done') log.push(m.engine ? 'engine' : 'stream');
        port2.postMessage(m, transfer);
      },
      set onmessage(fn) { port2.onmessage = fn; },
    };
    const fn = vm.runInNewContext(`(${source.slice(1, source.lastIndexOf(')('))})`, {
      TextDecoder, DecompressionStream, Uint8Array, Int32Array, Promise, Date, Math, Object, Array, Error, String, WebAssembly,
    });
    fn(scope);
    let onmessage = null;
    port1.onmessage = (e) => onmessage && onmessage(e);
    return {
      postMessage: (m) => { log.push(m.type); port1.postMessage(m); },
      set onmessage(f) { onmessage = f; },
      set onerror(f) {},
      terminate: () => { port1.close(); port2.close(); log.push('terminated'); },
    };
  };
}

// ---------------------------------------------------------------- a small ZIP writer for fixtures

const u16 = (n) => [n & 0xff, (n >>> 8) & 0xff];
const u32 = (n) => [n & 0xff, (n >>> 8) & 0xff, (n >>> 16) & 0xff, (n >>> 24) & 0xff];

// entries: {name, data, method (0|8), flags, crc, size, compressedData, localName, localMethod}
function zip(entries, { zip64Offset = false } = {}) {
  const chunks = [];
  const central = [];
  let offset = 0;
  for (const e of entries) {
    const data = Buffer.from(e.data ?? '');
    const method = e.method ?? 8;
    const body = e.compressedData ?? (method === 8 ? zlib.deflateRawSync(data) : data);
    const name = Buffer.from(e.name);
    const localName = Buffer.from(e.localName ?? e.name);
    const crc = e.crc ?? zlib.crc32(data);
    const size = e.size ?? data.length;
    const flags = e.flags ?? 0;
    const local = Buffer.from([...u32(0x04034b50), ...u16(20), ...u16(flags), ...u16(e.localMethod ?? method), 0, 0, 0, 0,
      ...u32(crc), ...u32(body.length), ...u32(size), ...u16(localName.length), ...u16(0)]);
    chunks.push(local, localName, body);
    central.push(Buffer.concat([Buffer.from([...u32(0x02014b50), ...u16(20), ...u16(20), ...u16(flags), ...u16(method), 0, 0, 0, 0,
      ...u32(crc), ...u32(body.length), ...u32(size), ...u16(name.length), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ...u32(offset)]), name]));
    offset += local.length + localName.length + body.length;
  }
  const cd = Buffer.concat(central);
  const end = Buffer.from([...u32(0x06054b50), 0, 0, 0, 0, ...u16(entries.length), ...u16(entries.length),
    ...u32(cd.length), ...u32(zip64Offset ? 0xffffffff : offset), 0, 0]);
  return new Uint8Array(Buffer.concat([...chunks, cd, end]));
}

const docxParts = (extra = []) => [
  { name: '[Content_Types].xml', data: '<?xml version="1.0"?><Types/>' },
  { name: 'word/document.xml', data: '<w:document><w:body><w:p><w:r/></w:p><w:tbl/><w:p/></w:body></w:document>' },
  ...extra,
];

// opts.engine: the served guard with the engines' ZIP module beside it.
async function check(bytes, kind = 'xlsx', opts = {}) {
  const log = [];
  const kit = loadKit({ __kavuZipWorkerFactory: workerFactory(log), ...(opts.engine ? await engineGlobals() : {}) });
  const session = new kit.KavuDocumentLoading.LoadSession(kind, 'test', { headless: true, confirm: opts.confirm });
  try {
    const r = await session.prepareZip(bytes, opts);
    return { ok: true, r, log };
  } catch (e) {
    return { ok: false, error: e.message, name: e.name, log };
  }
}

test('a sound archive is unpacked, counted and its worker terminated', async () => {
  const bytes = zip([
    { name: 'xl/workbook.xml', data: '<workbook><sheets><sheet name="a"/><sheet name="b"/></sheets></workbook>' },
    { name: 'xl/worksheets/sheet1.xml', data: '<worksheet><sheetData><row><c r="A1"/><c r="B1"><v>1</v></c></row><!-- <c/> --></sheetData></worksheet>' },
    { name: 'xl/media/a.png', data: 'PNG', method: 0 },
  ]);
  const { ok, r, log } = await check(bytes, 'xlsx');
  assert.ok(ok, r && r.error);
  assert.deepEqual(Object.keys(r.parts).sort(), ['xl/media/a.png', 'xl/workbook.xml', 'xl/worksheets/sheet1.xml']);
  assert.equal(new TextDecoder().decode(r.parts['xl/media/a.png']), 'PNG');
  assert.equal(r.counts.cells, 2);
  assert.equal(r.records.length, 3);
  assert.equal(log.at(-1), 'terminated');

  const docx = await check(zip(docxParts()), 'docx');
  assert.equal(docx.r.counts.blocks, 3);
  assert.deepEqual(Object.keys(docx.r.parts), []);
  const kept = await check(zip(docxParts()), 'docx', { retainParts: ['word/document.xml'] });
  assert.deepEqual(Object.keys(kept.r.parts), ['word/document.xml']);
  const deck = await check(zip([{ name: 'ppt/presentation.xml', data: '<p:presentation><p:sldIdLst><p:sldId id="256"/><p:sldId id="257"/></p:sldIdLst></p:presentation>' }]), 'pptx');
  assert.equal(deck.r.counts.slides, 2);
});

// Each case: what, archive, text, and whether it is hostile. Hostile archives are refused for
// every kind; a Word document that is merely broken is passed on for repair with the reason.
test('every refusal of the archive check, with its text; Word is repaired only when merely broken', async () => {
  const good = { name: 'a.xml', data: '<a/>' };
  const bomb = Buffer.alloc(4 * MiB, 0x41);
  const cases = [
    ['truncated', new Uint8Array(10), 'ZIP 파일이 잘렸습니다.', false],
    ['no end record', new Uint8Array(64), 'ZIP 중앙 디렉터리를 찾지 못했습니다. 암호화 또는 손상된 문서인지 확인해 주세요.', false],
    ['ZIP64 offset', zip([good], { zip64Offset: true }), 'ZIP64 또는 분할·손상된 ZIP은 지원하지 않습니다.', false],
    ['a ".." part', zip([{ name: 'xl/../evil.xml', data: '<a/>' }]), '안전하지 않거나 중복된 ZIP 경로입니다.', true],
    ['a repeated name', zip([good, good]), '안전하지 않거나 중복된 ZIP 경로입니다.', true],
    ['a leading slash', zip([{ name: '/etc/x.xml', data: '<a/>' }]), '안전하지 않거나 중복된 ZIP 경로입니다.', true],
    ['a backslash', zip([{ name: 'a\\b.xml', data: '<a/>' }]), '안전하지 않거나 중복된 ZIP 경로입니다.', true],
    ['an encrypted entry', zip([{ ...good, flags: 1 }]), '암호화 또는 미지원 ZIP 압축 방식입니다.', true],
    ['method 12', zip([{ ...good, method: 12, compressedData: Buffer.from('xx') }]), '암호화 또는 미지원 ZIP 압축 방식입니다.', true],
    ['local header disagrees', zip([{ ...good, localName: 'b.xml' }]), 'ZIP 데이터 범위 또는 헤더 불일치', false],
    ['stored with a wrong size', zip([{ name: 'a.bin', data: 'abcd', method: 0, size: 9 }]), 'ZIP 항목 크기가 일치하지 않습니다.', false],
    ['a bad CRC', zip([{ ...good, crc: 1234 }]), 'ZIP CRC32 검사 실패: a.xml', false],
    ['a deflate bomb', zip([{ name: 'bomb.xml', data: bomb, size: 1000 }]), '압축 해제 크기가 선언값을 초과했습니다.', true],
    ['a bomb in a media part', zip([{ name: 'media/b.bin', data: bomb, size: 4096 }]), '압축 해제 크기가 선언값을 초과했습니다.', true],
    ['inflates short', zip([{ name: 'short.xml', data: '<a/>', size: 100 }]), '압축 해제 크기가 일치하지 않습니다.', false],
    ['a DTD', zip([{ name: 'x.xml', data: '<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e "boom">]><x>&e;</x>' }]), 'DTD/ENTITY가 포함된 XML은 열지 않습니다.', true],
    ['an ENTITY in UTF-16', zip([{ name: 'y.xml', data: Buffer.from('\ufeff<!ENTITY e "x"><y/>', 'utf16le') }]), 'DTD/ENTITY가 포함된 XML은 열지 않습니다.', true],
    ['a DTD in a part not named .xml', zip([{ name: 'word/document.dat', data: '<?xml version="1.0"?><!DOCTYPE d [<!ENTITY e "x">]><d/>' }]), 'DTD/ENTITY가 포함된 XML은 열지 않습니다.', true],
    ['a bare DOCTYPE under another name', zip([{ name: 'customXml/item1', data: '\n <!DOCTYPE d SYSTEM "file:///etc/passwd"><d/>' }]), 'DTD/ENTITY가 포함된 XML은 열지 않습니다.', true],
  ];
  // Both inflaters: the browser's stream and the engines' module.
  for (const engine of [false, true]) {
    for (const [what, bytes, text, hostile] of cases) {
      const r = await check(bytes, 'xlsx', { engine });
      assert.equal(r.ok, false, what);
      assert.equal(r.error, text, what);
      const word = await check(bytes, 'docx', { engine });
      if (hostile) assert.deepEqual([word.ok, word.error], [false, text], `${what} (docx)`);
      else assert.deepEqual([word.ok, word.r && word.r.damaged, word.r && Object.keys(word.r.parts).length], [true, text, 0], `${what} (docx, engine ${engine})`);
    }
    const sound = await check(zip([{ name: 'a.xml', data: '<a/>' }, { name: 'b.bin', data: 'stored', method: 0 }]), 'pptx', { engine });
    assert.deepEqual([Object.keys(sound.r.parts), sound.log.includes(engine ? 'engine' : 'stream')], [['a.xml', 'b.bin'], true], `engine ${engine}`);
  }
  // A DTD inside a comment or CDATA is text, not a declaration; an HTML part is not XML.
  const quiet = await check(zip([{ name: 'z.xml', data: '<z><!-- <!DOCTYPE no> --><![CDATA[<!ENTITY no>]]></z>' },
    { name: 'word/afchunk.htm', data: '<!DOCTYPE html><p>chunk</p>' }]), 'xlsx');
  assert.equal(quiet.ok, true);
});

test('a damaged Word archive is passed on for repair; limits still refuse it', async () => {
  const r = await check(zip(docxParts([{ name: 'word/x.xml', data: '<a/>', crc: 7 }])), 'docx');
  assert.equal(r.ok, true);
  assert.equal(r.r.damaged, 'ZIP CRC32 검사 실패: word/x.xml');
  assert.equal(Object.keys(r.r.parts).length, 0);
  const dtd = await check(zip(docxParts([{ name: 'word/y.xml', data: '<!DOCTYPE y><y/>' }])), 'docx');
  assert.equal(dtd.ok, false);
  assert.equal(dtd.error, 'DTD/ENTITY가 포함된 XML은 열지 않습니다.');
});

test('quantities above the allowance ask in the worker; declining cancels the open', async () => {
  const sheets = '<workbook><sheets>' + '<sheet/>'.repeat(21) + '</sheets></workbook>';
  const asked = [];
  const yes = await check(zip([{ name: 'xl/workbook.xml', data: sheets }]), 'xlsx', { confirm: (q) => { asked.push(q); return true; } });
  assert.equal(yes.ok, true);
  assert.equal(asked.length, 1);
  assert.equal(asked[0].quantity, 'sheets');
  assert.match(asked[0].text, /^이 파일에는 시트가 21개 있습니다\. 시트가 20개를 넘으면/);
  const no = await check(zip([{ name: 'xl/workbook.xml', data: sheets }]), 'xlsx', { confirm: () => false });
  assert.equal(no.ok, false);
  assert.equal(no.name, 'AbortError');
  assert.equal(no.error, '문서 열기를 취소했습니다.');
});

test('allowance, ceiling and hard limits, with their texts', async () => {
  const kit = loadKit();
  const DL = kit.KavuDocumentLoading;
  assert.equal(DL.recommendedCeiling('xlsx', 'file'), 120 * MiB);
  assert.equal(DL.recommendedCeiling('xlsx', 'sheets'), 100);
  assert.throws(() => new DL.LoadSession('zip', 'a'), /알 수 없는 문서 형식/);

  const asked = [];
  const s = new DL.LoadSession('xlsx', 'big.xlsx', { headless: true, confirm: (q) => { asked.push(q); return true; } });
  await s.check('file', 29 * MiB);
  assert.equal(asked.length, 0);
  await s.check('file', 31 * MiB);
  assert.equal(asked[0].text, '파일 크기가 기본 허용량(30.0 MiB)을 넘습니다: 31.0 MiB. 파일이 커서 읽는 데 시간이 오래 걸리거나 열리지 않을 수 있습니다. 계속 열까요?');
  assert.equal(asked[0].overCeiling, false);
  assert.equal(s.allowance('file'), 120 * MiB);
  await s.check('file', 100 * MiB); // within what was approved: no second question
  assert.equal(asked.length, 1);
  await s.check('file', 121 * MiB);
  assert.equal(asked[1].overCeiling, true);
  assert.match(asked[1].text, /^파일 크기가 권장 상한\(120\.0 MiB\)을 넘습니다: 121\.0 MiB\. 이 기기에서 매우 느리거나/);
  assert.equal(s.allowance('file'), Infinity);

  const sheets = new DL.LoadSession('xlsx', 'x', { headless: true, confirm: (q) => { asked.push(q); return true; } });
  await sheets.check('sheets', 101);
  assert.match(asked.at(-1).text, /^시트 수가 권장 상한\(100개\)을 넘습니다: 101개\./);

  const refuse = async (kind, q, v) => {
    const x = new DL.LoadSession(kind, 'x', { headless: true, confirm: () => { throw new Error('must not ask'); } });
    return x.check(q, v).then(() => 'opened', (e) => e.message);
  };
  assert.equal(await refuse('docx', 'file', 300 * MiB),
    '파일 크기(300.0 MiB)가 너무 커서 열 수 없습니다. Word 문서 엔진이 파일 하나를 256 MiB까지만 읽을 수 있습니다. 문서를 나누어 저장하거나 Microsoft Word에서 열어 주세요.');
  assert.equal(await refuse('hwpx', 'entry', 300 * MiB),
    '압축 해제한 내부 항목(300.0 MiB)가 너무 커서 열 수 없습니다. 한글 문서 엔진이 내부 XML 항목 하나를 256 MiB까지만 읽을 수 있습니다. 문서를 나누어 저장하거나 한컴오피스에서 열어 주세요.');
  assert.equal(await refuse('docx', 'entries', 40000),
    '내부 항목 수(40,000개)가 너무 커서 열 수 없습니다. Word 문서 엔진이 내부 항목을 32,768개까지만 읽을 수 있습니다. 문서를 나누어 저장하거나 Microsoft Word에서 열어 주세요.');
  assert.equal(await refuse('pdf', 'file', 2049 * MiB),
    '파일 크기(2049.0 MiB)가 브라우저에서 한 번에 다룰 수 있는 크기(2048.0 MiB)를 넘어 열 수 없습니다. 파일을 나누거나 데스크톱 앱에서 열어 주세요.');

  const silent = new DL.LoadSession('xlsx', 'x', { headless: true });
  await assert.rejects(silent.check('file', 31 * MiB), { message: '큰 문서를 열기 위한 사용자 동의가 필요합니다.' });

  const layout = new DL.LoadSession('docx', 'x', { headless: true, confirm: (q) => { asked.push(q); return true; } });
  await layout.check('layoutMs', 45000);
  assert.match(asked.at(-1).text, /^페이지 계산 시간가 기본 허용량\(30초\)을 넘습니다: 45초\./);
});

test('a session reads a blob with progress, and cancellation rejects what waits on it', async () => {
  const kit = loadKit();
  const seen = [];
  const s = new kit.KavuDocumentLoading.LoadSession('md', 'a.md', { headless: true, onProgress: (x) => seen.push(x) });
  const bytes = await s.read(new Blob(['# hello']));
  assert.equal(new TextDecoder().decode(bytes), '# hello');
  assert.equal(seen.at(-1), '파일 읽기 100%');
  const never = new Promise(() => {});
  const waiting = s.race(never);
  let hooked = false;
  s.onCancel(() => { hooked = true; });
  s.cancel();
  await assert.rejects(waiting, { name: 'AbortError', message: '문서 열기를 취소했습니다.' });
  assert.equal(hooked, true);
  await assert.rejects(s.read(new Blob(['x'])), { name: 'AbortError' });
});

test('cross-product opening: the hand-over to the host, its reply and its time-out', async (t) => {
  const kit = loadKit();
  const O = kit.KavuOfficeOpening;
  assert.equal(O.productFor('a.PPTX'), 'slides');
  assert.equal(O.productFor('scan', new Uint8Array([0x25, 0x50, 0x44, 0x46])), 'pdf');
  assert.equal(O.accept('md'), '.md,.markdown,.mdown,.mkd,.mkdn,.mdwn,.mdtxt,.mdtext,.mdx');
  const own = await O.routeInput(new Uint8Array(1), 'a.docx', 'writer', {});
  assert.equal(own.routed, false);
  await assert.rejects(O.routeInput(new Uint8Array(1), 'a.pdf', 'writer', {}), { message: '문서를 열지 못했습니다.' });

  const answer = (reply) => (type, msg) => {
    assert.equal(type, 'hostmessage');
    assert.equal(msg.type, 'kavu-writer-route-file');
    if (reply) msg.port.postMessage(reply);
  };
  assert.equal((await O.routeInput(new Uint8Array(1), 'a.pdf', 'writer', { emit: answer({ ok: true }) })).routed, true);
  await assert.rejects(O.routeInput(new Uint8Array(1), 'a.pdf', 'writer', { emit: answer({ ok: false }) }), { message: '문서를 열지 못했습니다.' });
  await assert.rejects(O.routeInput(new Uint8Array(1), 'a.pdf', 'writer', { emit: answer({ ok: false, error: 'no' }) }), { message: 'no' });

  t.mock.timers.enable({ apis: ['setTimeout'] });
  const mocked = loadKit({ setTimeout, clearTimeout });
  const waiting = mocked.KavuOfficeOpening.routeInput(new Uint8Array(1), 'a.xlsx', 'writer', { emit: answer(null) });
  t.mock.timers.tick(119999);
  let settled = false;
  waiting.then(() => { settled = true; }, () => { settled = true; });
  await new Promise((r) => setImmediate(r));
  assert.equal(settled, false);
  t.mock.timers.tick(1);
  await assert.rejects(waiting, { message: '문서 열기 응답 시간이 초과되었습니다.' });
});
