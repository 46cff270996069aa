// The spreadsheet editor in Chromium through the real site: the editor contract, opening,
// drawing, typing, keyboard movement, the clipboard, undo and saving back into the package.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { useSite } from '../../../test/support/site.mjs';
import { unzip } from './support/zip.mjs';
import { editorPage } from './support/page.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const EDITORS = '/v/a4a9fbe748/editors/';
// The shared corpus sits beside the checkout (or beside the folder of worktrees).
const CORPUS = process.env.KAVU_CORPUS_DIR || ['../../../../../shared/corpus', '../../../../../../shared/corpus']
  .map((p) => path.resolve(HERE, p)).find((p) => fs.existsSync(p)) || '';

const site = useSite({ overlays: { '/test-kit/': path.join(HERE, '..', '..', '..', 'test', 'conformance') } });
let page;
let problems;

before(async () => {
  ({ page, problems } = await site.koreanPage({ viewport: { width: 1100, height: 700 } }));
});

async function sample() {
  const manifest = await (await fetch(`${site.origin}${EDITORS}spread/manifest.json`)).json();
  const r = await fetch(`${site.origin}${EDITORS}spread/${manifest.assets['sample.xlsx']}`);
  return Buffer.from(await r.arrayBuffer());
}

// Mounts the editor in a plain page with a file; saves are caught by onDownload and kept as
// Base64 in window.saved.
const mount = (bytes, name) => editorPage(site, page, { fresh: () => { problems.length = 0; } }).mount(bytes, name);

const read = () => page.evaluate(() => window.editor.read());
const get = (ref) => page.evaluate((r) => window.editor.call('sheet.get', { ref: r }), ref);
const key = (k) => page.keyboard.press(k);

async function lastSave() {
  await page.waitForFunction(() => window.saved.length > 0);
  const s = await page.evaluate(() => window.saved.pop());
  return { ...s, bytes: Buffer.from(s.b64, 'base64') };
}

test('spread keeps the editor contract', async () => {
  await page.goto(`${site.origin}/licenses`);
  await page.evaluate(() => localStorage.clear());
  const manifestUrl = `${site.origin}${EDITORS}spread/manifest.json`;
  const manifest = await (await fetch(manifestUrl)).json();
  const bytes = await sample();
  const results = await page.evaluate(async (args) => (await import('/test-kit/contract.js')).run(args),
    { product: 'spread', baseUrl: EDITORS, sample: bytes.toString('base64'), sampleName: 'sample.xlsx' });
  const failed = results.filter((r) => !r.ok).map((r) => `${r.name}: ${r.detail}`);
  assert.deepEqual(failed, []);
  assert.ok(manifest.assets['sheet.wasm'] && manifest.assets['worker.js'] && manifest.assets['legacy/core.wasm'], JSON.stringify(manifest.assets));
});

test('a workbook opens with its values shown through their number formats, frozen row and tabs', async () => {
  await mount(await sample(), '예시.xlsx');
  const doc = await read();
  assert.equal(doc.sheets[0].name, '예시');
  assert.deepEqual(doc.sheets[0].rows, [['품목', '날짜', '금액'], ['사과', '2024-01-01', '12,000'], ['배', '2024-01-02', '8,500'], ['합계', '', '20,500']]);
  assert.deepEqual(await get('C4'), { ref: 'C4', value: 20500, formula: '=SUM(C2:C3)', text: '20,500' });
  const tabs = await page.$$eval('.sp-tab', (t) => t.map((x) => x.textContent));
  assert.deepEqual(tabs, ['예시']);
  // The canvas is drawn at the device pixel ratio, and the header fill of row 1 is painted: the
  // fill is the most common colour along a line through row 1 (its text covers a few pixels).
  const px = await page.evaluate(() => {
    const c = document.querySelector('.sp-canvas');
    const ctx = c.getContext('2d');
    const r = window.devicePixelRatio;
    const d = ctx.getImageData(Math.round(50 * r), Math.round(30 * r), Math.round(150 * r), 1).data;
    const counts = new Map();
    for (let i = 0; i < d.length; i += 4) {
      const k = [d[i], d[i + 1], d[i + 2]].join();
      counts.set(k, (counts.get(k) || 0) + 1);
    }
    const fill = [...counts].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number);
    return { w: c.width, css: c.getBoundingClientRect().width, ratio: r, fill };
  });
  assert.equal(px.w, Math.round(px.css * px.ratio));
  assert.deepEqual(px.fill, [0xdd, 0xeb, 0xf7]);
  assert.deepEqual(problems, []);
});

test('typing, the formula bar, keyboard movement, undo and redo', async () => {
  await mount(await sample(), '예시.xlsx');
  await page.click('.sp-scroll', { position: { x: 200, y: 120 } }); // somewhere in the body
  await page.fill('.sp-name', 'E2');
  await page.press('.sp-name', 'Enter');
  await page.keyboard.type('2024-03-15');
  await key('Enter');
  await page.keyboard.type('한글 값');
  await key('Tab');
  await page.keyboard.type('=C2*2');
  await key('Enter');
  assert.equal((await get('E2')).text, '2024-03-15');
  assert.equal((await get('E3')).text, '한글 값');
  assert.equal((await get('F3')).formula, '=C2*2');
  assert.equal(await page.inputValue('.sp-name'), 'E4');
  assert.equal(await page.evaluate(() => window.editor.isDirty()), true);
  // Ctrl+Up from E4 finds the edge of the data; Ctrl+Left from there the first column.
  await key('Control+ArrowUp');
  assert.equal(await page.inputValue('.sp-name'), 'E3');
  await key('Control+ArrowLeft');
  assert.equal(await page.inputValue('.sp-name'), 'C3');
  assert.equal(await page.inputValue('.sp-formula'), '8500');
  await key('Shift+ArrowDown');
  assert.equal(await page.inputValue('.sp-name'), 'C3:C4');
  assert.match(await page.textContent('.sp-status'), /합계: 29000/);
  // F2 edits in place; Escape leaves the cell as it was.
  await key('F2');
  await page.keyboard.type('99');
  await key('Escape');
  assert.equal((await get('C3')).value, 8500);
  await key('Control+z');
  assert.equal((await get('F3')).formula, null);
  await key('Control+y');
  assert.equal((await get('F3')).formula, '=C2*2');
  assert.equal(await page.inputValue('.sp-name'), 'F3'); // undo and redo show the cell they change
  await page.fill('.sp-name', 'C3');
  await page.press('.sp-name', 'Enter');
  await key('Delete');
  assert.equal((await get('C3')).text, '');
  await key('Control+z');
  assert.equal((await get('C3')).value, 8500);
  assert.deepEqual(problems, []);
});

test('formulas recalculate when their inputs change, and a save writes the new values', async () => {
  await mount(await sample(), '예시.xlsx');
  assert.deepEqual(await page.evaluate(() => window.editor.call('sheet.recalcStats')), { formulas: 1, equal: 1, misses: [] });
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'C2', value: '1000' }));
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'D4', value: '=C4*2+XLOOKUP("배",A2:A3,C2:C3)' }));
  await page.waitForFunction(async () => (await window.editor.call('sheet.get', { ref: 'D4' })).value === 27500);
  assert.equal((await get('C4')).text, '9,500');
  await page.click('.sp-scroll', { position: { x: 300, y: 300 } });
  await page.keyboard.press('Control+s');
  const saved = await lastSave();
  const parts = unzip(saved.bytes);
  const sheet = parts.get('xl/worksheets/sheet1.xml').toString();
  assert.match(sheet, /<c r="C4" s="3"><f>SUM\(C2:C3\)<\/f><v>9500<\/v><\/c>/);
  assert.match(sheet, /<c r="D4"><f>C4\*2\+XLOOKUP\("배",A2:A3,C2:C3\)<\/f><v>27500<\/v><\/c>/);
  // Every value is up to date, so the file does not ask for a recalculation.
  assert.doesNotMatch(parts.get('xl/workbook.xml').toString(), /fullCalcOnLoad/);
});

test('copy gives tab-separated text and pasting spreads it over the cells', async () => {
  await mount(await sample(), '예시.xlsx');
  await page.fill('.sp-name', 'A1:B2');
  await page.press('.sp-name', 'Enter');
  const copied = await page.evaluate(() => {
    const dt = new DataTransfer();
    document.querySelector('.sp-input').dispatchEvent(new ClipboardEvent('copy', { clipboardData: dt, bubbles: true, cancelable: true }));
    return [dt.getData('text/plain'), dt.getData('text/html')];
  });
  assert.equal(copied[0], '품목\t날짜\r\n사과\t2024-01-01');
  assert.match(copied[1], /<td>사과<\/td>/);
  await page.fill('.sp-name', 'H10');
  await page.press('.sp-name', 'Enter');
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.setData('text/plain', 'a\t"b\tc"\n1,234\t50%\n');
    document.querySelector('.sp-input').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  assert.equal((await get('H10')).text, 'a');
  assert.equal((await get('I10')).text, 'b\tc');
  assert.deepEqual([(await get('H11')).value, (await get('H11')).text], [1234, '1,234']);
  assert.deepEqual([(await get('I11')).value, (await get('I11')).text], [0.5, '50%']);
});

test('saving patches only the edited sheet: every other part stays byte for byte', async () => {
  const original = await sample();
  await mount(original, '예시.xlsx');
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'B3', value: '2025-12-31' }));
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'A7', value: '새 행' }));
  await page.click('.sp-scroll', { position: { x: 300, y: 300 } });
  await page.keyboard.press('Control+s');
  const saved = await lastSave();
  assert.equal(saved.name, '예시.xlsx');
  assert.equal(saved.type, 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet');
  assert.equal(await page.evaluate(() => window.editor.isDirty()), false);
  const before = unzip(original);
  const after = unzip(saved.bytes);
  assert.deepEqual([...after.keys()].sort(), [...before.keys()].sort());
  for (const [name, data] of before) {
    if (name === 'xl/worksheets/sheet1.xml' || name === 'xl/styles.xml') continue;
    assert.ok(data.equals(after.get(name)), name);
  }
  // The typed date took a date format; the reopened file shows both edits.
  await mount(saved.bytes, '예시.xlsx');
  assert.equal((await get('B3')).text, '2025-12-31');
  assert.equal((await get('A7')).text, '새 행');
  assert.equal((await get('C4')).formula, '=SUM(C2:C3)');
});

test('a macro-enabled workbook keeps its VBA project byte for byte through an edit and a save', async (t) => {
  const file = path.join(CORPUS, 'xlsm', 'calamine-vba.xlsm');
  if (!fs.existsSync(file)) return t.skip('no corpus');
  const original = fs.readFileSync(file);
  await mount(original, 'vba.xlsm');
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'A1', value: 'changed' }));
  await page.click('.sp-scroll', { position: { x: 300, y: 300 } });
  await page.keyboard.press('Control+s');
  const saved = await lastSave();
  assert.equal(saved.type.toLowerCase(), 'application/vnd.ms-excel.sheet.macroenabled.12');
  const before = unzip(original);
  const after = unzip(saved.bytes);
  assert.ok(before.get('xl/vbaProject.bin').equals(after.get('xl/vbaProject.bin')));
  assert.deepEqual([...after.keys()].sort(), [...before.keys()].sort());
});

test('separated text opens in its encoding, with quoted line breaks, numbers and leading zeros', async (t) => {
  const dir = path.join(CORPUS, 'csv');
  if (!fs.existsSync(dir)) return t.skip('no corpus');
  const cases = [
    ['finance-miraeasset_records_euckr.csv', 'A1', '거래일자'],
    ['phpss-premiere.utf16lebom.csv', 'A1', 'première'],
    ['phpss-premiere.win1252.csv', 'C1', 'troisième'],
    ['phpss-line_break_in_enclosure.csv', 'B2', 'This is a test\nwith line breaks\nthat breaks the\ndelimiters'],
  ];
  for (const [name, ref, want] of cases) {
    await mount(fs.readFileSync(path.join(dir, name)), name);
    assert.equal((await get(ref)).text, want, name);
  }
  await mount(Buffer.from('\ufeffcode,amount,when\n007,"1,234",2024-03-15\n'), 'list.csv');
  assert.deepEqual(await Promise.all(['A2', 'B2', 'C2'].map(async (r) => (await get(r)).text)), ['007', '1,234', '2024-03-15']);
  assert.equal((await get('B2')).value, 1234);
  // Saved as what it is: separated text.
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'A3', value: 'x' }));
  await page.click('.sp-scroll', { position: { x: 300, y: 300 } });
  await page.keyboard.press('Control+s');
  const saved = await lastSave();
  assert.equal(saved.name, 'list.csv');
  assert.equal(saved.bytes.toString('utf8'), '\ufeffcode,amount,when\r\n007,"1,234",2024-03-15\r\nx,,\r\n');
});

test('read-only: typing, pasting and deleting change nothing', async () => {
  await mount(await sample(), '예시.xlsx');
  await page.evaluate(() => window.editor.setReadOnly(true));
  await page.click('.sp-scroll', { position: { x: 120, y: 60 } });
  await page.keyboard.type('zz');
  await key('Enter');
  await key('Delete');
  assert.equal(await page.evaluate(() => window.editor.isDirty()), false);
  assert.deepEqual((await read()).sheets[0].rows[1], ['사과', '2024-01-01', '12,000']);
});

test('a file that is not a workbook is refused with a clear message and the editor shows it', async () => {
  await mount(null, null);
  const err = await page.evaluate(async () => {
    try { await window.editor.open(new Blob(['a,b\n1,2']), 'x.xlsx'); return null; } catch (e) { return e.message; }
  });
  assert.match(err, /표 문서\(xlsx\)가 아닙니다/);
  assert.match(await page.textContent('.sp-message'), /표 문서를 열지 못했습니다/);
  // An old binary workbook handed over unconverted (the older "cell" form is a compound file).
  const cfb = await page.evaluate(async () => {
    const head = new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0, 0, 0, 0]);
    try { await window.editor.open(new Blob([head]), 'old.cell'); return null; } catch (e) { return e.message; }
  });
  assert.match(cfb, /이전 이진 형식의 표 문서\(xls·cell\)입니다/);
});

// A small scoreboard: a header row, names, scores and a formula per row.
async function scores() {
  const { workbookPackage } = await import('../src/blank.js');
  const row = (r, name, score) => `<row r="${r}"><c r="A${r}" t="inlineStr"><is><t>${name}</t></is></c><c r="B${r}"><v>${score}</v></c><c r="C${r}"><f>B${r}*2</f><v>${score * 2}</v></c></row>`;
  const head = '<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c><c r="B1" t="inlineStr"><is><t>Score</t></is></c><c r="C1" t="inlineStr"><is><t>Double</t></is></c></row>';
  const data = `<sheetData>${head}${row(2, 'bo', 10)}${row(3, 'al', 30)}${row(4, 'cy', 20)}<row r="6"><c r="A6"><f>SUM(B2:B4)</f><v>60</v></c></row></sheetData>`;
  return Buffer.from(workbookPackage({ sheetName: 'Scores', sheetData: data }));
}

const column = async (letter, rows) => Promise.all(rows.map(async (r) => (await get(`${letter}${r}`)).text));
async function saveNow() {
  await page.click('.sp-scroll', { position: { x: 500, y: 400 } });
  await page.keyboard.press('Control+s');
  return lastSave();
}

test('sort by a column under its header row, find and replace, an auto filter: each reaches the saved file', async () => {
  await mount(await scores(), 'scores.xlsx');
  await page.evaluate(() => window.editor.execute('select', { ref: 'B3' }));
  await page.click('[data-cmd="sort-desc"]');
  assert.deepEqual(await column('A', [1, 2, 3, 4]), ['Name', 'al', 'cy', 'bo']);
  assert.deepEqual(await column('C', [2, 3, 4]), ['60', '40', '20']);
  assert.equal((await get('C2')).formula, '=B2*2'); // a moved formula reads its own row
  await page.evaluate(() => window.editor.execute('sort', { header: true }));
  assert.deepEqual(await column('A', [2, 3, 4]), ['bo', 'cy', 'al']);
  // Ctrl+H: replace in constants and in formula text, one undo step.
  await page.keyboard.press('Control+h');
  await page.fill('.sp-find input[name="find"]', 'B');
  await page.fill('.sp-find input[name="replace"]', 'b');
  await page.check('.sp-find input[name="case"]');
  await page.click('.sp-find [data-find="all"]');
  assert.match(await page.textContent('.sp-find-result'), /4곳을 바꿨습니다/);
  assert.deepEqual([(await get('C2')).formula, (await get('A6')).formula, (await get('A2')).text], ['=b2*2', '=SUM(b2:b4)', 'bo']);
  await page.click('.sp-find [data-find="close"]');
  await key('Control+z');
  assert.equal((await get('C2')).formula, '=B2*2');
  await page.keyboard.press('Control+f');
  await page.fill('.sp-find input[name="find"]', 'cy');
  await page.press('.sp-find input[name="find"]', 'Enter');
  assert.equal(await page.inputValue('.sp-name'), 'A3');
  await page.press('.sp-find input[name="find"]', 'Escape');
  // The filter keeps rows whose name is "al" or "bo"; its header row gets drop-down buttons.
  await page.evaluate(() => window.editor.execute('select', { ref: 'A1' }));
  await page.click('[data-cmd="filter"]');
  // Column A's drop-down sits at the right end of A1 (row headers 36 px, columns 64 px, rows 20 px).
  await page.click('.sp-scroll', { position: { x: 91, y: 30 } });
  assert.deepEqual(await page.$$eval('.sp-filter-values input', (l) => l.map((x) => [x.value, x.checked])), [['al', true], ['bo', true], ['cy', true]]);
  await page.uncheck('.sp-filter-values input[value="cy"]');
  await page.click('.sp-filter button[type="submit"]');
  assert.deepEqual((await read()).sheets[0].rows.slice(0, 5).map((r) => r[0]), ['Name', 'bo', 'cy', 'al', '']);
  const saved = await saveNow();
  const sheet = unzip(saved.bytes).get('xl/worksheets/sheet1.xml').toString();
  assert.match(sheet, /<autoFilter ref="A1:C4"><filterColumn colId="0"><filters><filter val="al"\/><filter val="bo"\/><\/filters><\/filterColumn><\/autoFilter>/);
  assert.match(sheet, /<row r="3"[^>]* hidden="1"/);
  await mount(saved.bytes, 'scores.xlsx');
  assert.deepEqual(await column('A', [2, 3, 4]), ['bo', 'cy', 'al']);
  assert.deepEqual(await column('C', [2, 3, 4]), ['20', '40', '60']);
  // The filter read back can be switched off: its hidden row shows again and the file loses it.
  await page.evaluate(() => window.editor.execute('filter'));
  const plain = unzip((await saveNow()).bytes).get('xl/worksheets/sheet1.xml').toString();
  assert.doesNotMatch(plain, /autoFilter|hidden=/);
  assert.deepEqual(problems, []);
});

test('rows and columns inserted and deleted move formulas on every sheet; sheets added, renamed, moved, hidden and deleted', async () => {
  await mount(await scores(), 'scores.xlsx');
  // Tabs: "+" adds a sheet, a double-click renames it.
  await page.click('.sp-add-sheet');
  await page.dblclick('.sp-tab:nth-child(2)');
  await page.fill('.sp-tab-name', '요약');
  await page.press('.sp-tab-name', 'Enter');
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'A1', value: '=Scores!A6*2' }));
  await page.waitForFunction(async () => (await window.editor.call('sheet.get', { ref: 'A1' })).value === 120);
  await page.evaluate(() => window.editor.execute('sheet:show', { name: 'Scores' }));
  await page.evaluate(() => window.editor.execute('insert-rows', { ref: 'A3:A4' }));
  assert.equal((await get('A8')).formula, '=SUM(B2:B6)');
  await page.evaluate(() => window.editor.execute('delete-cols', { ref: 'A1' }));
  assert.equal((await get('A8')).formula, null);
  assert.equal((await get('B6')).formula, '=A6*2');
  await page.evaluate(() => window.editor.execute('undo'));
  assert.equal((await get('A8')).formula, '=SUM(B2:B6)');
  await page.evaluate(() => window.editor.execute('delete-rows', { ref: 'A2' }));
  assert.deepEqual(await column('A', [1, 2, 3, 4, 5]), ['Name', '', '', 'al', 'cy']);
  assert.equal((await get('A7')).formula, '=SUM(B2:B5)');
  assert.equal((await get('C4')).formula, '=B4*2');
  // Rename Scores: the other sheet's formula follows; the context menu hides and moves.
  await page.evaluate(() => window.editor.execute('sheet:rename', { name: 'Scores', to: 'Data 1' }));
  await page.evaluate(() => window.editor.execute('sheet:add', { name: 'Spare' }));
  await page.click('.sp-tab:has-text("요약")', { button: 'right' });
  await page.click('.sp-menu button:has-text("왼쪽으로 이동")');
  await page.click('.sp-tab:has-text("Spare")', { button: 'right' });
  await page.click('.sp-menu button:has-text("숨기기")');
  assert.deepEqual(await page.$$eval('.sp-tab', (t) => t.map((x) => x.textContent)), ['요약', 'Data 1']);
  await page.evaluate(() => window.editor.execute('sheet:show', { name: '요약' }));
  assert.equal((await get('A1')).formula, "='Data 1'!A7*2");
  const saved = await saveNow();
  await mount(saved.bytes, 'scores.xlsx');
  const doc = await read();
  assert.deepEqual(doc.sheets.map((s) => s.name), ['요약', 'Data 1', 'Spare']);
  assert.equal((await get('A1')).formula, "='Data 1'!A7*2");
  // bo's row went: the sum and what reads it were recalculated, and the file holds them.
  assert.equal((await get('A1')).value, 100);
  await page.evaluate(() => window.editor.execute('sheet:show', { name: 'Data 1' }));
  assert.deepEqual(await column('A', [4, 5]), ['al', 'cy']);
  assert.equal((await get('A7')).formula, '=SUM(B2:B5)');
  assert.equal((await get('C5')).formula, '=B5*2');
  // Deleting a sheet turns references to it into #REF! and cannot be undone.
  await page.evaluate(() => window.editor.execute('sheet:delete', { name: 'Data 1' }));
  assert.equal((await get('A1')).formula, '=#REF!*2');
  assert.equal(await page.evaluate(() => window.editor.execute('undo')), false);
  const parts = unzip((await saveNow()).bytes);
  assert.match(parts.get('xl/workbook.xml').toString(), /<sheets><sheet name="요약"[^>]*\/><sheet name="Spare"[^>]* state="hidden"\/><\/sheets>/);
  await assert.rejects(page.evaluate(() => window.editor.execute('sheet:hide', { name: '요약' })), /보이는 시트가 하나는/);
  assert.deepEqual(problems, []);
});

// Ctrl+S on a document whose save the editor refuses: the error it reports.
async function refusedSave() {
  await page.evaluate(() => { window.errors = []; window.editor.on('error', (e) => window.errors.push(String((e && (e.message || (e.error && e.error.message))) || e))); });
  await page.click('.sp-scroll', { position: { x: 500, y: 400 } });
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => window.errors.length > 0);
  return page.evaluate(() => window.errors.join('\n'));
}

test('OpenDocument spreadsheets open with values, merges and formulas, and are saved as OpenDocument with the edits', async (t) => {
  const dir = path.join(CORPUS, 'ods');
  if (!fs.existsSync(dir)) return t.skip('no corpus');
  await mount(fs.readFileSync(path.join(dir, 'odfdo-spanned_cells.ods')), 'spanned.ods');
  assert.equal((await get('B3')).text, 'foo');
  await page.evaluate(() => window.editor.execute('select', { ref: 'C3' }));
  assert.equal(await page.inputValue('.sp-name'), 'B3:C5'); // the merge (two columns, three rows) is selected whole
  await mount(fs.readFileSync(path.join(dir, 'calamine-richtext_issue.ods')), 'rich.ods');
  await page.evaluate(() => window.editor.execute('sheet:show', { name: 'issue6' }));
  assert.deepEqual(await get('A3'), { ref: 'A3', value: 'ab', formula: '=CONCATENATE("a","b")', text: 'ab' });
  assert.equal((await get('A4')).formula, '=A1>A2');
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'B1', value: '7' }));
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'C1', value: '=SUM(A1:B1,B1)' }));
  // An Office package cannot be patched from it: refused, and nothing is written.
  await assert.rejects(page.evaluate(() => window.editor.export('xlsx')), /OpenDocument/);
  assert.equal(await page.evaluate(() => window.saved.length), 0);
  await page.click('.sp-scroll', { position: { x: 500, y: 400 } });
  await page.keyboard.press('Control+s');
  const saved = await lastSave();
  assert.equal(saved.name, 'rich.ods');
  assert.equal(saved.type, 'application/vnd.oasis.opendocument.spreadsheet');
  const parts = unzip(saved.bytes);
  assert.equal(parts.get('mimetype').toString(), 'application/vnd.oasis.opendocument.spreadsheet');
  const content = parts.get('content.xml').toString();
  assert.match(content, /table:formula="of:=SUM\(\[\.A1:\.B1\];\[\.B1\]\)" office:value-type="float" office:value="15"/);
  assert.match(content, /table:formula="of:=CONCATENATE\(&quot;a&quot;;&quot;b&quot;\)"/);
  await mount(saved.bytes, 'rich.ods');
  await page.evaluate(() => window.editor.execute('sheet:show', { name: 'issue6' }));
  assert.equal((await get('B1')).value, 7);
  assert.equal((await get('C1')).formula, '=SUM(A1:B1,B1)');
  assert.equal((await get('A3')).formula, '=CONCATENATE("a","b")');
  const csv = await page.evaluate(async () => new TextDecoder('utf-8', { ignoreBOM: true }).decode(await (await window.editor.export('csv')).arrayBuffer()));
  assert.equal(csv.split('\r\n')[0], '\ufeff1,7,15');
  // A workbook from an Office package is exported as OpenDocument too, a template as ots.
  await mount(await sample(), 'sample.xlsx');
  const before = await read();
  const ots = await page.evaluate(async () => {
    const b = new Uint8Array(await (await window.editor.export('ots')).arrayBuffer());
    let s = '';
    for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode(...b.subarray(i, i + 0x8000));
    return btoa(s);
  });
  const otsBytes = Buffer.from(ots, 'base64');
  assert.equal(unzip(otsBytes).get('mimetype').toString(), 'application/vnd.oasis.opendocument.spreadsheet-template');
  await mount(otsBytes, 'sample.ots');
  assert.deepEqual((await read()).sheets, before.sheets);
});

test('a binary workbook (xlsb) opens with its sheets and values; it is exported as OpenDocument, not patched as xlsx', async (t) => {
  const file = path.join(CORPUS, 'xlsb', 'calamine-any_sheets.xlsb');
  if (!fs.existsSync(file)) return t.skip('no corpus');
  await mount(fs.readFileSync(file), 'any.xlsb');
  const book = await read();
  assert.deepEqual(book.sheets[0].rows.slice(0, 3), [['1', '2'], ['3', '4'], ['5', '6']]);
  assert.equal(book.sheets[0].rows[4][0], 'This workbook contains 4 sheets: Visible, Hidden, VeryHidden and Chart');
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'C1', value: '=A1+B1' }));
  await page.waitForFunction(async () => (await window.editor.call('sheet.get', { ref: 'C1' })).value === 3);
  await assert.rejects(page.evaluate(() => window.editor.export('xlsx')), /xlsb/);
  const ods = await page.evaluate(async () => {
    const b = new Uint8Array(await (await window.editor.export('ods')).arrayBuffer());
    let s = '';
    for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode(...b.subarray(i, i + 0x8000));
    return btoa(s);
  });
  await mount(Buffer.from(ods, 'base64'), 'any.ods');
  assert.deepEqual(await get('C1'), { ref: 'C1', value: 3, formula: '=A1+B1', text: '3' });
  assert.deepEqual((await read()).sheets.map((s) => s.name).slice(0, 3), ['Visible', 'Hidden', 'VeryHidden']);
});

test('separated text is saved back in the encoding and separator it was read in; a character the encoding lacks is refused', async (t) => {
  const file = path.join(CORPUS, 'csv', 'finance-miraeasset_records_euckr.csv');
  if (!fs.existsSync(file)) return t.skip('no corpus');
  const original = fs.readFileSync(file);
  await mount(original, 'records.csv');
  const head = (await get('A1')).text;
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'A1', value: '거래 일자' }));
  const saved = await saveNow();
  const text = new TextDecoder('euc-kr').decode(saved.bytes);
  assert.equal(saved.bytes[0] === 0xef, false); // no byte-order mark was added
  assert.ok(text.startsWith('거래 일자,'), text.slice(0, 40));
  assert.equal(text.split('\r\n')[1], new TextDecoder('euc-kr').decode(original).split(/\r?\n/)[1]);
  assert.notEqual(head, '거래 일자');
  // Semicolons stay semicolons; a Latin-1 file refuses Hangul and writes nothing.
  await mount(Buffer.from('name;price\ncafé;"1,5"\n', 'latin1'), 'prices.csv');
  assert.equal((await get('B2')).text, '1,5');
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'A3', value: 'thé' }));
  assert.deepEqual([...(await saveNow()).bytes], [...Buffer.from('name;price\r\ncafé;1,5\r\nthé;\r\n', 'latin1')]);
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'A3', value: '차' }));
  assert.match(await refusedSave(), /"차" 문자는 이 파일의 인코딩\(windows-1252\)으로 저장할 수 없습니다/);
  assert.equal(await page.evaluate(() => window.saved.length), 0);
});
