// The document-loading guard in Chromium: the archive check in a real disposable worker, and the
// progress dialog with its question.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';
import crypto from 'node:crypto';
import { useSite } from '../support/site.mjs';

const site = useSite();
let page;
let problems;

before(async () => {
  ({ page, problems } = await site.koreanPage());
  await page.goto(site.origin + '/');
  await page.waitForFunction(() => window.KavuDocumentLoading);
});

const u16 = (n) => [n & 0xff, (n >>> 8) & 0xff];
const u32 = (n) => [n & 0xff, (n >>> 8) & 0xff, (n >>> 16) & 0xff, (n >>> 24) & 0xff];

// entries: {name, data, crc, method (0|8, default 8), size (declared), body (the stored bytes)}
function zip(entries) {
  const parts = [];
  const central = [];
  let offset = 0;
  for (const { name, data, crc, method = 8, size, body: given } of entries) {
    const raw = Buffer.from(data);
    const body = given ?? (method === 8 ? zlib.deflateRawSync(raw) : raw);
    const n = Buffer.from(name);
    const sum = crc ?? zlib.crc32(raw);
    const declared = size ?? raw.length;
    const local = Buffer.from([...u32(0x04034b50), ...u16(20), 0, 0, ...u16(method), 0, 0, 0, 0, ...u32(sum), ...u32(body.length), ...u32(declared), ...u16(n.length), 0, 0]);
    parts.push(local, n, body);
    central.push(Buffer.from([...u32(0x02014b50), ...u16(20), ...u16(20), 0, 0, ...u16(method), 0, 0, 0, 0, ...u32(sum), ...u32(body.length), ...u32(declared),
      ...u16(n.length), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ...u32(offset)]), n);
    offset += local.length + n.length + body.length;
  }
  const cd = Buffer.concat(central);
  return [...Buffer.concat([...parts, cd, Buffer.from([...u32(0x06054b50), 0, 0, 0, 0, ...u16(entries.length), ...u16(entries.length), ...u32(cd.length), ...u32(offset), 0, 0])])];
}

const prepare = (bytes, kind, opts = {}) => page.evaluate(async ([b, k, o]) => {
  const DL = window.KavuDocumentLoading;
  const s = new DL.LoadSession(k, 'test.' + k, { headless: true, confirm: o.yes === undefined ? undefined : () => o.yes });
  try {
    const r = await s.prepareZip(new Uint8Array(b));
    return { parts: Object.keys(r.parts), counts: r.counts, damaged: r.damaged || null };
  } catch (e) {
    return { error: e.message, name: e.name };
  } finally {
    s.close();
  }
}, [bytes, kind, opts]);

test('the archive check runs in a worker of its own and refuses what the page must not open', async () => {
  const sheet = '<worksheet><sheetData><row><c r="A1"/><c r="B1"/><c r="C1"/></row></sheetData></worksheet>';
  const ok = await prepare(zip([{ name: 'xl/workbook.xml', data: '<workbook><sheets><sheet/></sheets></workbook>' }, { name: 'xl/worksheets/sheet1.xml', data: sheet }]), 'xlsx');
  assert.deepEqual(ok, { parts: ['xl/workbook.xml', 'xl/worksheets/sheet1.xml'], counts: { cells: 3, blocks: 0, slides: 0 }, damaged: null });
  assert.deepEqual(await prepare(zip([{ name: '../a.xml', data: '<a/>' }]), 'pptx'), { error: '안전하지 않거나 중복된 ZIP 경로입니다.', name: 'Error' });
  assert.deepEqual(await prepare(zip([{ name: 'a.xml', data: '<!DOCTYPE a><a/>' }]), 'xlsx'), { error: 'DTD/ENTITY가 포함된 XML은 열지 않습니다.', name: 'Error' });
  assert.deepEqual(await prepare(zip([{ name: 'word/document.xml', data: '<w:p/>', crc: 1 }]), 'docx'),
    { parts: [], counts: { cells: 0, blocks: 0, slides: 0 }, damaged: 'ZIP CRC32 검사 실패: word/document.xml' });
  const many = '<workbook><sheets>' + '<sheet/>'.repeat(21) + '</sheets></workbook>';
  assert.deepEqual(await prepare(zip([{ name: 'xl/workbook.xml', data: many }]), 'xlsx', { yes: false }), { error: '문서 열기를 취소했습니다.', name: 'AbortError' });
  assert.deepEqual(problems, []);
});

// The served guard inflates with the engines' ZIP module beside it (kit/zip-check.wasm); the
// worker's messages are watched to see that it did, and each entry fault keeps its text.
test('the check inflates and verifies entries with the engines\' ZIP module', async () => {
  await page.evaluate(() => {
    window.__engine = [];
    window.__kavuZipWorkerFactory = (source) => {
      const w = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
      w.addEventListener('message', (e) => { if (e.data.type === 'done') window.__engine.push(e.data.engine); });
      return w;
    };
  });
  try {
    // The slide inflates past the module's first 16 MiB of memory.
    const big = crypto.randomBytes(1048576);
    const slide = '<p:sld>' + '<a:t>x</a:t>'.repeat(1600000) + '</p:sld>';
    const sum = (u) => u.reduce((a, x, i) => (a + x * (i % 251 + 1)) % 1000000007, 0);
    const sound = await page.evaluate(async (b) => {
      const s = new window.KavuDocumentLoading.LoadSession('pptx', 'a.pptx', { headless: true });
      const r = await s.prepareZip(new Uint8Array(b));
      const sum = (u) => u.reduce((a, x, i) => (a + x * (i % 251 + 1)) % 1000000007, 0);
      return Object.fromEntries(Object.entries(r.parts).map(([k, v]) => [k, [v.length, sum(v)]]));
    }, zip([{ name: 'ppt/slides/slide1.xml', data: slide }, { name: 'ppt/media/a.bin', data: big }, { name: 'ppt/media/b.bin', data: big.subarray(0, 1000), method: 0 }]));
    assert.deepEqual(sound, {
      'ppt/slides/slide1.xml': [slide.length, sum(Buffer.from(slide))], 'ppt/media/a.bin': [big.length, sum(big)],
      'ppt/media/b.bin': [1000, sum(big.subarray(0, 1000))] });
    const bomb = Buffer.alloc(4 * 1048576, 0x41);
    const cases = [
      ['a deflate bomb', { name: 'media/bomb.bin', data: bomb, size: 4096 }, '압축 해제 크기가 선언값을 초과했습니다.'],
      ['inflates short', { name: 'a.xml', data: '<a/>', size: 100 }, '압축 해제 크기가 일치하지 않습니다.'],
      ['damaged deflate data', { name: 'a.xml', data: '<a/>', body: Buffer.from([0xff, 0xff, 0xff, 0xff]) }, '압축 해제 크기가 일치하지 않습니다.'],
      ['a bad CRC', { name: 'a.xml', data: '<a/>', crc: 99 }, 'ZIP CRC32 검사 실패: a.xml'],
      ['a stored entry with a bad CRC', { name: 'b.bin', data: 'abcd', method: 0, crc: 99 }, 'ZIP CRC32 검사 실패: b.bin'],
      ['a stored entry with a wrong size', { name: 'b.bin', data: 'abcd', method: 0, size: 9 }, 'ZIP 항목 크기가 일치하지 않습니다.'],
    ];
    for (const [what, entry, text] of cases) assert.deepEqual(await prepare(zip([entry]), 'pptx'), { error: text, name: 'Error' }, what);
    assert.deepEqual(await page.evaluate(() => window.__engine), [true]);
  } finally {
    await page.evaluate(() => { delete window.__kavuZipWorkerFactory; });
  }
  assert.deepEqual(problems, []);
});

test('a page\'s next archive check does not wait for its worker to start', async () => {
  const sheet = zip([{ name: 'xl/workbook.xml', data: '<workbook><sheets><sheet/></sheets></workbook>' }]);
  const made = await page.evaluate(async (b) => {
    const Plain = window.Worker;
    const made = [];
    window.Worker = class extends Plain {
      constructor(...args) { super(...args); made.push('new'); }
    };
    const check = async (k) => {
      const s = new window.KavuDocumentLoading.LoadSession(k, 'a.' + k, { headless: true });
      try {
        const answer = s.prepareZip(new Uint8Array(b));
        made.push(`${k} asked`);
        const r = await answer;
        made.push(`${k} ${Object.keys(r.parts).join()}`);
      } finally { s.close(); }
    };
    try {
      await check('xlsx');
      await check('docx');
      await check('pptx');
    } finally {
      window.Worker = Plain;
    }
    return made;
  }, sheet);
  // The first check may have found a worker ready by an earlier test: what matters is the rest.
  // Each check ends by starting the next one's worker, and no check starts one when asked.
  assert.deepEqual(made.slice(made.indexOf('xlsx asked') + 1),
    ['new', 'xlsx xl/workbook.xml', 'docx asked', 'new', 'docx ', 'pptx asked', 'new', 'pptx xl/workbook.xml']);
  assert.deepEqual(problems, []);
});

test('the progress dialog stays invisible at first, then asks with its button and cancels', async () => {
  await page.clock.install();
  const state = () => page.evaluate(() => {
    const d = document.querySelector('dialog.kavu-document-load');
    return d ? { cls: d.className, open: d.open, label: d.getAttribute('aria-label'), go: d.querySelector('.kdl-go').hidden ? null : d.querySelector('.kdl-go').textContent } : null;
  });
  await page.evaluate(() => {
    const s = new window.KavuDocumentLoading.LoadSession('xlsx', 'big.xlsx', {});
    window.__session = s;
    window.__answer = s.check('file', 31 * 1048576).then(() => 'opened', (e) => e.name);
  });
  // A question shows the dialog's step view at once.
  assert.deepEqual(await state(), { cls: 'kavu-document-load is-wide', open: true, label: '문서 열기', go: '계속 열기' });
  await page.evaluate(() => document.querySelector('.kdl-go').click());
  assert.equal(await page.evaluate(() => window.__answer), 'opened');
  assert.equal(await page.evaluate(() => window.__session.allowance('file')), 120 * 1048576);
  await page.evaluate(() => {
    window.__session.progress('파일 읽기 50%');
    window.__q = window.__session.check('file', 121 * 1048576).then(() => 'opened', (e) => e.name);
  });
  assert.equal((await state()).go, '그래도 열기');
  assert.equal(await page.evaluate(() => document.querySelector('.kdl-pct').textContent), '20%');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.__q), 'AbortError');
  assert.equal(await state(), null);

  await page.evaluate(() => { window.__s2 = new window.KavuDocumentLoading.LoadSession('pdf', 'quick.pdf', { title: '여는 중' }); });
  assert.match((await state()).cls, /is-hidden/);
  await page.clock.runFor(350);
  assert.equal((await state()).cls, 'kavu-document-load');
  await page.clock.runFor(2000);
  assert.equal((await state()).cls, 'kavu-document-load is-wide');
  await page.evaluate(() => window.__s2.close());
  assert.equal(await state(), null);
});
