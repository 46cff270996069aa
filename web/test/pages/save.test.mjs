// One save from the editor to the disk, through the real site and the shipped Markdown and PDF
// editors, with the scripted native stand-in answering the save commands: a document is marked
// saved only when the file is on disk, every save lands on the file of the tab it came from, and
// exports never touch the document's own file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { useSite } from '../support/site.mjs';
import { bridgePage } from '../support/bridge-page.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const E2E = path.join(HERE, '..', '..', '..', 'tests', 'e2e');
const MD = [...fs.readFileSync(path.join(E2E, 'bridge-fixture.md'))];
const PDF = [...fs.readFileSync(path.join(E2E, 'bridge-fixture.pdf'))];

const site = useSite();
const CANCEL = { err: 'Cancelled by the user' };

const imported = (uri, bytes, writable) => ({
  ok: { path: `/tmp/kavu/in/${path.basename(uri)}`, name: path.basename(uri), size: bytes.length, mime: '', writable, ms: 1 },
});

// Opens a file through the bridge as the application does and waits for its editor.
async function openDoc(s, uri, bytes, { writable = true } = {}) {
  await s.reply({ 'plugin:kavu-native|import_uri': imported(uri, bytes, writable), read_temp: { bytes } });
  assert.equal(await s.page.evaluate((u) => KavuApp.openUri(u), uri), true);
  await s.page.waitForFunction(() => {
    const snap = KavuSuiteTabs.snapshot();
    return snap.tabs.length && snap.tabs.every((x) => !x.loading);
  });
  return s.page.evaluate(() => KavuSuiteTabs.snapshot().activeKey);
}

const EDITS = {
  async md(page, key) {
    await page.frameLocator(`#editor-${key} iframe.kavu-md-frame`).locator('.cm-content').click();
    await page.keyboard.press('End');
    await page.keyboard.type(' 추가');
  },
  async pdf(page, key) {
    await page.locator(`#editor-${key} [data-cmd="rotate-right"]`).click();
  },
};

async function edit(s, kind, key) {
  await EDITS[kind](s.page, key);
  await s.page.waitForFunction((k) => KavuSuiteTabs.snapshot().tabs.find((x) => x.key === k).dirty, key);
}

// What the user and the window see of one tab: its dirty mark, the page title and the last
// window state sent to the native side.
async function seen(s, key) {
  await s.page.waitForTimeout(150);
  return s.page.evaluate(async (k) => {
    const states = window.__calls.filter((c) => c.cmd === 'window_state');
    return {
      dirty: KavuSuiteTabs.snapshot().tabs.find((x) => x.key === k).dirty,
      marked: / ●$/.test(document.title),
      windowDirty: states.length ? states.at(-1).args.dirty : null,
    };
  }, key);
}
// Forgets the commands sent so far, except the window states that `seen` reads.
const clear = (s) => s.page.evaluate(() => {
  const kept = window.__calls.filter((c) => c.cmd === 'window_state');
  window.__calls.splice(0, window.__calls.length, ...kept);
});
const saves = async (s) => (await s.commands()).filter((c) => /write_temp|save_as|export_to_uri/.test(c));
const UNSAVED = { dirty: true, marked: true, windowDirty: true };
const SAVED = { dirty: false, marked: false, windowDirty: false };

async function save(s, key, end) {
  const from = await s.page.evaluate(() => KavuApp.marks.length);
  await s.page.locator(`#editor-${key}`).focus();
  const frame = s.page.frameLocator(`#editor-${key} iframe.kavu-md-frame`);
  if (await s.page.locator(`#editor-${key} iframe.kavu-md-frame`).count()) await frame.locator('.md-save').click();
  else await s.page.locator(`#editor-${key} [data-cmd="save"]`).click();
  await s.page.waitForFunction(([n, what]) => KavuApp.marks.slice(n).some((m) => m.what === what), [from, end]);
}

for (const kind of ['md', 'pdf']) {
  test(`${kind}: a cancelled or failed save leaves the document unsaved and the close request still asks`, async () => {
    const s = await bridgePage(site, { replies: { write_temp: { ok: '/tmp/kavu/out/t' } } });
    // The PDF is read-only: its saves always go to the save panel.
    const uri = kind === 'md' ? '/home/u/문서/메모.md' : '/home/u/받은 파일/bridge-fixture.pdf';
    const key = await openDoc(s, uri, kind === 'md' ? MD : PDF, { writable: kind === 'md' });
    await edit(s, kind, key);
    assert.deepEqual(await seen(s, key), UNSAVED);

    // Cancelled panel, then a full disk: nothing changes, the failure is told.
    await s.reply({ 'plugin:kavu-native|export_to_uri': { err: 'disk full' }, 'plugin:kavu-native|save_as': CANCEL });
    await save(s, key, 'save:cancel');
    assert.deepEqual(await seen(s, key), UNSAVED);
    await s.reply({ 'plugin:kavu-native|save_as': { err: 'disk full' } });
    await save(s, key, 'save:error');
    assert.deepEqual(await seen(s, key), UNSAVED);
    assert.deepEqual(await s.toast(), ['저장하지 못했습니다: disk full', true]);
    assert.equal(await s.page.evaluate(() => KavuApp.current.uri), uri);

    // The close request asks; "저장" with the panel cancelled keeps the window and the changes,
    // and the next request asks again.
    await s.reply({ 'plugin:kavu-native|save_as': CANCEL });
    for (const answer of ['save', 'cancel']) {
      await s.page.evaluate(() => window.__fire('kavu://close-request'));
      await s.page.locator(`#kavu-app-ask button[value=${answer}]`).click();
      await s.page.waitForFunction(() => !document.getElementById('kavu-app-ask'));
      await s.page.waitForTimeout(300);
      assert.deepEqual(await seen(s, key), UNSAVED, answer);
    }
    assert.equal((await s.calls('close_window')).length, 0);

    // On disk at last: saved, and the next close request closes at once.
    await s.reply({ 'plugin:kavu-native|export_to_uri': { ok: null }, 'plugin:kavu-native|save_as': { ok: { uri: '/home/u/사본.pdf', name: '사본.pdf' } } });
    await save(s, key, kind === 'md' ? 'save:in-place' : 'save:as');
    await s.page.waitForFunction((k) => !KavuSuiteTabs.snapshot().tabs.find((x) => x.key === k).dirty, key);
    await s.page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'window_state').at(-1).args.dirty === false);
    assert.deepEqual(await seen(s, key), SAVED);
    await s.page.evaluate(() => window.__fire('kavu://close-request'));
    await s.page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'close_window'));
    assert.deepEqual(s.problems, []);
    await s.context.close();
  });
}

test('"저장하고 닫기" closes a tab only after its save, and two files of one name each keep their own file', async () => {
  const s = await bridgePage(site, { replies: { write_temp: { ok: '/tmp/kavu/out/t' } } });
  const first = await openDoc(s, '/home/u/a/메모.md', MD);
  await edit(s, 'md', first);
  const second = await openDoc(s, '/home/u/b/메모.md', MD);
  await edit(s, 'md', second);
  const closeFirst = async (reply) => {
    await s.reply(reply);
    await clear(s);
    const closing = s.page.evaluate((k) => KavuSuiteTabs.close(k), first);
    await s.page.locator('dialog button', { hasText: '저장하고 닫기' }).click();
    return closing;
  };

  // The background tab's save: cancelled keeps it and its changes.
  assert.equal(await closeFirst({ 'plugin:kavu-native|export_to_uri': { err: 'read-only' }, 'plugin:kavu-native|save_as': CANCEL }), false);
  assert.deepEqual(await s.page.evaluate(() => KavuSuiteTabs.snapshot().tabs.map((x) => [x.key, x.dirty])), [[first, true], [second, true]]);
  assert.equal((await s.calls('export_to_uri'))[0].args.payload.uri, '/home/u/a/메모.md');

  // Saved: the file of that tab, not the visible one of the same name; then it closes.
  assert.equal(await closeFirst({ 'plugin:kavu-native|export_to_uri': { ok: null } }), true);
  assert.deepEqual((await s.calls('export_to_uri')).map((c) => c.args.payload.uri), ['/home/u/a/메모.md']);
  assert.deepEqual(await s.page.evaluate(() => KavuSuiteTabs.snapshot().tabs.map((x) => [x.key, x.dirty])), [[second, true]]);
  await clear(s);
  await save(s, second, 'save:in-place');
  assert.deepEqual((await s.calls('export_to_uri')).map((c) => c.args.payload.uri), ['/home/u/b/메모.md']);
  assert.deepEqual(s.problems, []);
  await s.context.close();
});

const mdStudio = (s, key) => s.page.frameLocator(`#editor-${key} iframe.kavu-md-frame`);
async function exportMd(s, key, format, end) {
  const from = await s.page.evaluate(() => KavuApp.marks.length);
  await mdStudio(s, key).locator('.md-export').click();
  await mdStudio(s, key).locator(`.md-menu [data-format="${format}"]`).click();
  await s.page.waitForFunction(([n, what]) => KavuApp.marks.slice(n).some((m) => m.what === what), [from, end]);
}

test('an export is never a save: it asks where to write, keeps the file record and the saved state', async () => {
  const s = await bridgePage(site, { replies: { write_temp: { ok: '/tmp/kavu/out/t' }, 'plugin:kavu-native|export_to_uri': { ok: null } } });
  const key = await openDoc(s, '/home/u/문서/메모.md', MD);
  await edit(s, 'md', key);
  await save(s, key, 'save:in-place');
  assert.deepEqual(await seen(s, key), SAVED);

  // "Original file as is" has the document's own name, and still goes to the panel.
  await clear(s);
  await s.reply({ 'plugin:kavu-native|save_as': { ok: { uri: '/home/u/내보내기/메모.md', name: '메모.md' } } });
  await exportMd(s, key, 'original', 'save:export');
  assert.deepEqual(await saves(s), ['write_temp', 'plugin:kavu-native|save_as']);
  assert.deepEqual((await s.calls('save_as'))[0].args.payload, { path: '/tmp/kavu/out/t', name: '메모.md', mime: 'text/markdown', dir: '/home/u/문서' });
  assert.deepEqual((await s.calls('write_temp'))[0].args.bytes, MD);

  // Exports of an edited document leave it unsaved, whether written or cancelled.
  await edit(s, 'md', key);
  for (const reply of [CANCEL, { ok: { uri: '/home/u/내보내기/메모.html', name: '메모.html' } }]) {
    await s.reply({ 'plugin:kavu-native|save_as': reply });
    await clear(s);
    await exportMd(s, key, 'html', 'ok' in reply ? 'save:export' : 'save:cancel');
    assert.equal((await s.calls('save_as'))[0].args.payload.name, '메모.html');
    assert.deepEqual(await seen(s, key), UNSAVED);
  }
  assert.deepEqual(await s.page.evaluate(() => [KavuApp.current.uri, KavuSuiteTabs.snapshot().tabs[0].name]), ['/home/u/문서/메모.md', '메모.md']);

  // The next save is in place, over the document's own file.
  await clear(s);
  await save(s, key, 'save:in-place');
  assert.deepEqual((await s.calls('export_to_uri')).map((c) => c.args.payload.uri), ['/home/u/문서/메모.md']);
  assert.equal((await s.calls('recent_put')).length, 0);
  assert.deepEqual(await seen(s, key), SAVED);
  assert.deepEqual(s.problems, []);
  await s.context.close();
});

// The other editors' exports, one each: through the editor's own command, as its button runs it.
// The real documents sit beside the checkout (../shared/corpus), a level further up from a worktree.
const CORPUS = [process.env.KAVU_CORPUS_DIR, '../../../../shared/corpus', '../../../../../shared/corpus']
  .filter(Boolean).map((d) => path.resolve(HERE, d)).find((d) => fs.existsSync(path.join(d, 'hwp')));
const HWP = CORPUS ? [...fs.readFileSync(path.join(CORPUS, 'hwp', 'tika-testHWP_5.0.hwp'))] : null;
const OTHER_EXPORTS = [
  // kind, document, its bytes, export command and argument, the name the export offers, save command
  ['pdf', '/home/u/문서/보고서.pdf', PDF, ['export:txt'], '보고서.txt', 'save'],
  ['hwp', '/home/u/문서/공문.hwp', HWP, ['file:export', 'md'], '공문.md', 'file:save'],
];
const run = (s, key, command, arg) => s.page.evaluate(async ([k, c, a]) => {
  const { handleOfKey } = await import('/v/72f2c8a142/app/editors.js');
  handleOfKey(k).execute(c, a);
}, [key, command, arg]);
const until = (s, from, pattern) => s.page.waitForFunction(([n, p]) => KavuApp.marks.slice(n).some((m) => new RegExp(p).test(m.what)), [from, pattern]);
for (const [kind, uri, bytes, [command, arg], offered, saveCommand] of OTHER_EXPORTS) {
  test(`${kind}: an export never takes over the tab's file; the next save is in place and the window keeps its name`, { skip: !bytes && 'no corpus' }, async () => {
    const s = await bridgePage(site, { replies: { write_temp: { ok: '/tmp/kavu/out/t' }, 'plugin:kavu-native|export_to_uri': { ok: null } } });
    // The HWP editor asks before a save that would lose what its engine cannot keep.
    s.page.on('dialog', (d) => d.accept());
    const key = await openDoc(s, uri, bytes);
    const own = path.basename(uri);
    await s.page.waitForFunction((n) => document.title.startsWith(n), own);
    const title = await s.page.evaluate(() => document.title);
    await clear(s);
    await s.reply({ 'plugin:kavu-native|save_as': { ok: { uri: `/home/u/내보내기/${offered}`, name: offered } } });
    const from = await s.page.evaluate(() => KavuApp.marks.length);
    await run(s, key, command, arg);
    await until(s, from, '^save:(export|as|in-place|error|cancel)$');
    assert.deepEqual(await s.page.evaluate((n) => KavuApp.marks.slice(n).map((m) => m.what).filter((w) => w.startsWith('save:')), from),
      ['save:start', 'save:temp', 'save:export']);
    assert.equal((await s.calls('save_as'))[0].args.payload.name, offered);
    await s.page.waitForTimeout(300);
    assert.deepEqual(await s.page.evaluate(() => [KavuApp.current.uri, KavuSuiteTabs.snapshot().tabs[0].name, document.title]), [uri, own, title]);

    await clear(s);
    const again = await s.page.evaluate(() => KavuApp.marks.length);
    await run(s, key, saveCommand);
    await until(s, again, '^save:(export|as|in-place|error|cancel)$');
    assert.deepEqual((await s.calls('export_to_uri')).map((c) => c.args.payload.uri), [uri]);
    assert.equal((await s.calls('save_as')).length, 0);
    assert.deepEqual(s.problems, []);
    await s.context.close();
  });
}

// "저장하고 닫기" saves through the site, not the editor's button: the file keeps its own format.
test('saving a tab from the site writes the file in its own format: a CSV stays text, a macro workbook keeps its macros', { skip: !CORPUS && 'no corpus' }, async () => {
  const cases = [
    // file opened, what the written file must begin with (a byte-order mark aside), a part the package must name
    ['/home/u/표.csv', Buffer.from('이름,값\r\n가,1\r\n'), '이름,값', null],
    ['/home/u/매크로.xlsm', fs.readFileSync(path.join(CORPUS, 'xlsm', 'calamine-vba.xlsm')), 'PK', 'vbaProject.bin'],
  ];
  for (const [uri, bytes, head, part] of cases) {
    const s = await bridgePage(site, { replies: { write_temp: { ok: '/tmp/kavu/out/t' }, 'plugin:kavu-native|export_to_uri': { ok: null } } });
    const key = await openDoc(s, uri, [...bytes]);
    await clear(s);
    const outcome = await s.page.evaluate(async (k) => (await import('/v/72f2c8a142/app/editors.js')).downloadDocument(k), key);
    assert.equal(outcome.status, 'saved', uri);
    assert.deepEqual((await s.calls('export_to_uri')).map((c) => c.args.payload.uri), [uri]);
    const written = Buffer.from((await s.calls('write_temp'))[0].args.bytes);
    assert.ok(written.toString('latin1').replace(/^\xef\xbb\xbf/, '').startsWith(Buffer.from(head).toString('latin1')), `${uri}: ${written.subarray(0, 12).toString('hex')}`);
    if (part) assert.ok(written.includes(Buffer.from(part)), `${uri} keeps ${part}`);
    await s.context.close();
  }
});

test('a new document saved as meeting.md is named so in its tab, header and window; exports follow the name', async () => {
  const s = await bridgePage(site, { replies: { write_temp: { ok: '/tmp/kavu/out/t' } } });
  const key = await s.page.evaluate(() => KavuSuiteTabs.newDocument('md'));
  await s.page.waitForFunction(() => KavuSuiteTabs.snapshot().tabs.every((x) => !x.loading));
  await edit(s, 'md', key);
  await s.reply({ 'plugin:kavu-native|save_as': { ok: { uri: '/home/u/회의/meeting.md', name: 'meeting.md' } } });
  await save(s, key, 'save:as');
  assert.equal((await s.calls('save_as'))[0].args.payload.name, '새 문서.md');
  await s.page.waitForFunction(() => /^meeting\.md/.test(document.title));
  await s.page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'window.setTitle' && c.args.title === 'meeting.md'));
  assert.deepEqual(await s.page.evaluate(() => KavuSuiteTabs.snapshot().tabs.map((x) => [x.name, x.dirty])), [['meeting.md', false]]);
  assert.equal(await mdStudio(s, key).locator('.md-file').textContent(), 'meeting.md');

  await clear(s);
  await s.reply({ 'plugin:kavu-native|save_as': CANCEL });
  await exportMd(s, key, 'html', 'save:cancel');
  assert.equal((await s.calls('save_as'))[0].args.payload.name, 'meeting.html');
  await edit(s, 'md', key);
  await s.reply({ 'plugin:kavu-native|export_to_uri': { ok: null } });
  await save(s, key, 'save:in-place');
  assert.equal((await s.calls('export_to_uri'))[0].args.payload.uri, '/home/u/회의/meeting.md');
  assert.deepEqual(s.problems, []);
  await s.context.close();
});

// Drops files onto the PDF editor of a tab, as the user's file manager would.
const dropOn = (s, key, name, text) => s.page.evaluate(([k, n, body]) => {
  const data = new DataTransfer();
  data.items.add(new File([body], n));
  const target = document.querySelector(`#editor-${k} .pdf-app`);
  target.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
  target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
}, [key, name, text]);

test('files dropped on the PDF editor and the Markdown studio: another product opens in its own tab; a PDF replaces an unchanged document and its file record', async () => {
  const s = await bridgePage(site, { replies: { write_temp: { ok: '/tmp/kavu/out/t' } } });
  const pdf = await openDoc(s, '/home/u/a.pdf', PDF);
  const tabs = () => s.page.evaluate(() => KavuSuiteTabs.snapshot().tabs.map((x) => [x.id, x.name]));

  await dropOn(s, pdf, '메모.md', '# 제목\n');
  await s.page.waitForFunction(() => KavuSuiteTabs.snapshot().tabs.length === 2 && KavuSuiteTabs.snapshot().tabs.every((x) => !x.loading));
  assert.deepEqual(await tabs(), [['pdf', 'a.pdf'], ['md', '메모.md']]);
  assert.equal(await s.page.evaluate((k) => KavuApp.docs.get(k).uri, pdf), '/home/u/a.pdf');

  // A PDF dropped on the unchanged document replaces it: the tab no longer belongs to a.pdf.
  await s.page.evaluate((k) => KavuSuiteTabs.activate(k), pdf);
  await dropOn(s, pdf, 'other.pdf', String.fromCharCode(...PDF));
  await s.page.waitForFunction((k) => KavuSuiteTabs.snapshot().tabs.find((x) => x.key === k).name === 'other.pdf', pdf);
  assert.equal(await s.page.evaluate((k) => KavuApp.docs.has(k), pdf), false);
  await s.page.waitForFunction(() => !window.__calls.filter((c) => c.cmd === 'window_state').at(-1).args.paths.includes('/home/u/a.pdf'));
  await clear(s);
  await s.reply({ 'plugin:kavu-native|save_as': CANCEL });
  await edit(s, 'pdf', pdf);
  await save(s, pdf, 'save:cancel');
  assert.deepEqual(await saves(s), ['write_temp', 'plugin:kavu-native|save_as']);
  assert.equal((await s.calls('save_as'))[0].args.payload.name, 'other.pdf');

  // Onto a changed document, a PDF opens beside it instead of replacing the unsaved work.
  await dropOn(s, pdf, 'third.pdf', String.fromCharCode(...PDF));
  await s.page.waitForFunction(() => KavuSuiteTabs.snapshot().tabs.length === 3 && KavuSuiteTabs.snapshot().tabs.every((x) => !x.loading));
  assert.deepEqual(await tabs(), [['pdf', 'other.pdf'], ['md', '메모.md'], ['pdf', 'third.pdf']]);
  assert.equal(await s.page.evaluate((k) => KavuSuiteTabs.snapshot().tabs.find((x) => x.key === k).dirty, pdf), true);

  // Dropped on the Markdown studio, a PDF opens in its own tab; a picture is not taken in as text.
  const md = await s.page.evaluate(() => KavuSuiteTabs.snapshot().tabs.find((x) => x.id === 'md').key);
  await s.page.evaluate((k) => KavuSuiteTabs.activate(k), md);
  const studioDrop = (name, body) => s.page.evaluate(([k, n, b]) => {
    const win = document.querySelector(`#editor-${k} iframe.kavu-md-frame`).contentWindow;
    const data = new win.DataTransfer();
    data.items.add(new win.File([b], n));
    const target = win.document.querySelector('.cm-content');
    target.dispatchEvent(new win.DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
    target.dispatchEvent(new win.DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, [md, name, body]);
  const text = () => mdStudio(s, md).locator('.cm-line').allTextContents();
  const before = await text();
  await studioDrop('그림.png', 'PNG');
  await studioDrop('fourth.pdf', String.fromCharCode(...PDF));
  await s.page.waitForFunction(() => KavuSuiteTabs.snapshot().tabs.length === 4 && KavuSuiteTabs.snapshot().tabs.every((x) => !x.loading));
  assert.deepEqual((await tabs()).at(-1), ['pdf', 'fourth.pdf']);
  assert.deepEqual(await text(), before);
  assert.deepEqual(s.problems, []);
  await s.context.close();
});

// Sparse files: the size is real, the disk holds next to nothing.
function sparse(name, head, size) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-large-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, name);
  fs.writeFileSync(file, head);
  fs.truncateSync(file, size);
  return file;
}

test('a 300 MiB PDF and a 100 MiB Markdown file ask before opening; declining opens nothing', async () => {
  const MiB = 1048576;
  const s = await bridgePage(site);
  for (const [file, kind] of [[sparse('큰 문서.pdf', '%PDF-1.7\n', 300 * MiB), 'PDF'], [sparse('big.md', '# big\n', 100 * MiB), 'Markdown']]) {
    await s.page.setInputFiles('#file-input', file);
    const dialog = s.page.locator('dialog.kavu-document-load');
    await dialog.locator('.kdl-go').waitFor();
    const text = await dialog.innerText();
    assert.match(text, new RegExp(`파일 크기가 기본 허용량\\(${kind === 'PDF' ? '256.0' : '64.0'} MiB\\)을 넘습니다: ${kind === 'PDF' ? '300.0' : '100.0'} MiB`), kind);
    assert.match(text, new RegExp(path.basename(file).replace('.', '\\.')));
    assert.equal(await dialog.locator('.kdl-go').innerText(), '계속 열기');
    await dialog.locator('.kdl-cancel').click();
    await s.page.waitForFunction(() => !document.querySelector('dialog.kavu-document-load') && KavuSuiteTabs.snapshot().tabs.length === 0);
  }
  assert.deepEqual(s.problems, []);
  await s.context.close();
});
