// Editing that changes the sheet's structure, through the real site: what hangs off cells
// (tables, pictures and charts, notes, chart series, rule formulas, print titles) follows
// inserted and deleted rows into the saved file, and another reader finds it there.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { useSite } from '../../../test/support/site.mjs';
import { CORPUS, editorPage, libreOfficeReads } from './support/page.mjs';
import { zip } from './support/package.mjs';

const site = useSite();
let page;
let problems;
let ed;

before(async () => {
  ({ page, problems } = await site.koreanPage({ viewport: { width: 1100, height: 700 } }));
  ed = editorPage(site, page);
});

const corpus = (name) => {
  const file = path.join(CORPUS, name);
  return fs.existsSync(file) ? fs.readFileSync(file) : null;
};
const selectRange = async (ref) => {
  await page.fill('.sp-name', ref);
  await page.press('.sp-name', 'Enter');
};
const text = (parts, name) => (parts.get(name) || Buffer.alloc(0)).toString();

test('rows inserted above a table, a chart, shapes and a note move them all in the saved file', async (t) => {
  const original = corpus('xlsx/oxsdk-Complex01.xlsx');
  if (!original) return t.skip('no corpus');
  await ed.mount(original, 'complex.xlsx');
  await selectRange('A3:A4');
  await page.click('[data-cmd="insert-rows"]');
  // The table's header row cannot go without the table; nothing changes. (Once the formulas are
  // recalculated, so that the status line is not redrawn under the message.)
  await page.evaluate(() => window.editor.call('sheet.recalcStats'));
  await selectRange('A19');
  await page.click('[data-cmd="delete-rows"]');
  await page.waitForFunction(() => document.querySelector('.sp-status').textContent.includes('머리글'), null, { timeout: 10000 });
  const { bytes, parts } = await ed.save();
  const table = text(parts, 'xl/tables/table1.xml');
  assert.match(table, /<table [^>]*ref="A19:C21"/);
  assert.match(table, /<autoFilter ref="A19:C21"\/>/);
  assert.match(text(parts, 'xl/drawings/drawing1.xml'), /<xdr:from><xdr:col>6<\/xdr:col><xdr:colOff>571500<\/xdr:colOff><xdr:row>7<\/xdr:row>/);
  assert.match(text(parts, 'xl/comments1.xml'), /<comment ref="V12"/);
  assert.match(text(parts, 'xl/drawings/vmlDrawing1.vml'), /<x:Row>11<\/x:Row>/);
  assert.match(text(parts, 'xl/charts/chart1.xml'), /<c:f>Sheet1!\$A\$1:\$A\$7<\/c:f>/);
  // What the change does not reach stays byte for byte.
  const before = (await import('./support/zip.mjs')).unzip(original);
  for (const name of ['xl/styles.xml', 'xl/drawings/drawing2.xml', 'xl/worksheets/sheet2.xml', 'xl/sharedStrings.xml', 'xl/media/image1.png'].filter((n) => before.has(n))) {
    assert.ok(before.get(name).equals(parts.get(name)), name);
  }
  const lo = libreOfficeReads(bytes);
  if (lo) {
    assert.match(text(lo, 'xl/tables/table1.xml'), /ref="A19:C21"/);
    assert.match([...lo.keys()].filter((n) => /comments/.test(n)).map((n) => text(lo, n)).join(''), /<comment ref="V12"/);
    assert.match([...lo.keys()].filter((n) => /charts\/chart/.test(n)).map((n) => text(lo, n)).join(''), /Sheet1!\$A\$1:\$A\$7/);
  }
  assert.deepEqual(problems, []);
});

test('rule formulas and print titles follow inserted rows', async (t) => {
  const original = corpus('xltx/oxsdk-LoanAmortization.xltx');
  if (!original) return t.skip('no corpus');
  await ed.mount(original, 'loan.xltx');
  await ed.exec('insert-rows', { ref: 'A1:A2' });
  const { bytes, parts } = await ed.save();
  const sheet = text(parts, 'xl/worksheets/sheet1.xml');
  assert.match(sheet, /<conditionalFormatting sqref="A20:E499"><cfRule [^>]*><formula>IF\(ROW\(A20\)&gt;Last_Row/);
  const wb = text(parts, 'xl/workbook.xml');
  assert.match(wb, /<definedName name="_xlnm.Print_Titles" localSheetId="0">'Loan Amortization Schedule'!\$16:\$19<\/definedName>/);
  assert.match(wb, /<definedName name="Data">'Loan Amortization Schedule'!\$A\$20:\$J\$499<\/definedName>/);
  const lo = libreOfficeReads(bytes, 'loan.xlsx');
  if (lo) assert.match(text(lo, 'xl/workbook.xml'), /Print_Titles[^>]*>(?:'|&apos;)Loan Amortization Schedule(?:'|&apos;)!\$16:\$19</);
  assert.deepEqual(problems, []);
});

// A small workbook: A1:C4 numbers 1…12 by rows, E1 = SUM(B2:B4), E2 = A3.
async function grid12() {
  const { workbookPackage } = await import('../src/blank.js');
  let data = '<sheetData>';
  for (let r = 1; r <= 4; r++) {
    data += `<row r="${r}">${['A', 'B', 'C'].map((c, i) => `<c r="${c}${r}"><v>${(r - 1) * 3 + i + 1}</v></c>`).join('')}`;
    if (r === 1) data += '<c r="E1"><f>SUM(B2:B4)</f><v>24</v></c>';
    if (r === 2) data += '<c r="E2"><f>A3</f><v>7</v></c>';
    data += '</row>';
  }
  return Buffer.from(workbookPackage({ sheetName: 'Data', sheetData: `${data}</sheetData>` }));
}
const cellXml = (sheet, ref) => (new RegExp(`<c r="${ref}"[^>]*?(?:/>|>.*?</c>)`).exec(sheet) || [''])[0];

test('merging asks before it drops values, reaches the file, and unmerges; undo brings the values back', async () => {
  await ed.mount(await grid12(), 'grid.xlsx');
  const answers = [false, true];
  const asked = [];
  const onDialog = (d) => { asked.push(d.message()); return answers.shift() ? d.accept() : d.dismiss(); };
  page.on('dialog', onDialog);
  try {
    await selectRange('A1:B2');
    await page.click('[data-cmd="merge"]');
    assert.equal(asked.length, 1);
    assert.match(asked[0], /왼쪽 위 셀의 값만/);
    assert.equal((await ed.get('B2')).value, 5); // declined: nothing changed
    await page.click('[data-cmd="merge"]');
    assert.equal((await ed.get('B2')).value, null);
    assert.equal((await ed.get('A1')).value, 1);
    let sheet = text((await ed.save()).parts, 'xl/worksheets/sheet1.xml');
    assert.match(sheet, /<mergeCells count="1"><mergeCell ref="A1:B2"\/><\/mergeCells>/);
    assert.doesNotMatch(cellXml(sheet, 'B2'), /<v>/);
    await ed.exec('undo');
    assert.equal((await ed.get('B2')).value, 5);
    sheet = text((await ed.save()).parts, 'xl/worksheets/sheet1.xml');
    assert.doesNotMatch(sheet, /mergeCell/);
    assert.match(cellXml(sheet, 'B2'), /<v>5<\/v>/);
    // Empty cells merge without a question; unmerging takes the merge away.
    await selectRange('A6:C6');
    await page.click('[data-cmd="merge"]');
    assert.equal(asked.length, 2);
    await selectRange('B6');
    await page.click('[data-cmd="unmerge"]');
    assert.doesNotMatch(text((await ed.save()).parts, 'xl/worksheets/sheet1.xml'), /mergeCell/);
  } finally {
    page.off('dialog', onDialog);
  }
  assert.deepEqual(problems, []);
});

test('cells inserted and deleted inside a block shift their neighbours and the formulas that point at them', async () => {
  await ed.mount(await grid12(), 'grid.xlsx');
  await selectRange('B2:B3');
  await page.click('[data-cmd="insert-cells"]');
  await page.click('.sp-menu [data-shift="down"]');
  assert.equal((await ed.get('B2')).value, null);
  assert.equal((await ed.get('B4')).value, 5);
  assert.equal((await ed.get('B6')).value, 11);
  assert.equal((await ed.get('C2')).value, 6); // outside the block's columns: stays
  assert.equal((await ed.get('E1')).formula, '=SUM(B4:B6)');
  let sheet = text((await ed.save()).parts, 'xl/worksheets/sheet1.xml');
  assert.match(cellXml(sheet, 'B6'), /<v>11<\/v>/);
  assert.doesNotMatch(cellXml(sheet, 'B2'), /<v>/);
  assert.match(cellXml(sheet, 'E1'), /<f>SUM\(B4:B6\)<\/f>/);
  // Deleting A3 shifting left: B3 and C3 move left, E2's reference to A3 is gone.
  await ed.exec('delete-cells', { ref: 'A3', shift: 'left' });
  assert.equal((await ed.get('A3')).value, null); // B3 was empty after the insert
  assert.equal((await ed.get('B3')).value, 9);
  assert.equal((await ed.get('E2')).formula, '=#REF!');
  await ed.exec('undo');
  assert.equal((await ed.get('A3')).value, 7);
  assert.equal((await ed.get('E2')).formula, '=A3');
  await ed.exec('undo');
  sheet = text((await ed.save()).parts, 'xl/worksheets/sheet1.xml');
  assert.match(cellXml(sheet, 'B2'), /<v>5<\/v>/);
  assert.match(cellXml(sheet, 'E1'), /<f>SUM\(B2:B4\)<\/f>/);
  assert.equal(cellXml(sheet, 'B6'), '');
  assert.deepEqual(problems, []);
});

test('the fill handle dragged down counts series, copies numbers and moves formulas; Ctrl+D copies down', async () => {
  const { workbookPackage } = await import('../src/blank.js');
  await ed.mount(Buffer.from(workbookPackage({ sheetName: 'Sheet1', sheetData: '<sheetData/>' })), 'new.xlsx');
  for (const [ref, v] of [['A1', 'Item 1'], ['B1', '월요일'], ['C1', '5'], ['D1', '=C1*2'], ['E1', '1月'], ['F1', '2024-01-31'], ['F2', '2024-02-29']]) await ed.set(ref, v);
  // Selected from D1 back to A1, the active cell is D1, whose corner is the handle's.
  await page.evaluate(() => window.editor.call('sheet.recalcStats'));
  await selectRange('D1:A1');
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const box = await page.$eval('.sp-input', (e) => { const r = e.getBoundingClientRect(); return { x: r.left + r.width, y: r.top + r.height, h: r.height }; });
  await page.mouse.move(box.x - 1, box.y - 1);
  await page.mouse.down();
  await page.mouse.move(box.x - 1, box.y + box.h * 2.5, { steps: 5 });
  await page.mouse.up();
  const values = async (refs) => {
    await page.evaluate(() => window.editor.call('sheet.recalcStats'));
    return Promise.all(refs.map(async (r) => (await ed.get(r)).value));
  };
  assert.deepEqual(await values(['A2', 'A3', 'A4', 'B4', 'C4', 'D4']), ['Item 2', 'Item 3', 'Item 4', '목요일', 5, 10]);
  assert.equal((await ed.get('D4')).formula, '=C4*2');
  // Two dates a month apart step by months, to the month's last day; Japanese month names go on.
  await ed.exec('fill', { from: 'F1:F2', to: 'F1:F4' });
  await ed.exec('fill', { from: 'E1', to: 'E1:E3' });
  assert.deepEqual((await Promise.all(['F3', 'F4', 'E3'].map(ed.get))).map((x) => x.text), ['2024-03-31', '2024-04-30', '3月']);
  await ed.set('G1', 'x');
  await selectRange('G1:G3');
  await page.keyboard.press('Control+d');
  assert.deepEqual(await values(['G2', 'G3']), ['x', 'x']);
  const { bytes } = await ed.save();
  await ed.mount(bytes, 'new.xlsx');
  assert.deepEqual(await values(['A4', 'B4', 'C4', 'D4', 'E3', 'G3']), ['Item 4', '목요일', 5, 10, '3月', 'x']);
  assert.equal((await ed.get('F4')).text, '2024-04-30');
  assert.equal((await ed.get('D4')).formula, '=C4*2');
  assert.deepEqual(problems, []);
});

test('formats from the ribbon reach the style sheet and the cells; undo takes them back', async () => {
  await ed.mount(await grid12(), 'grid.xlsx');
  await selectRange('A1:B2');
  await page.click('[data-fmt="bold"]');
  await page.selectOption('[data-fmt="font-size"]', '14');
  await page.$eval('[data-fmt="fill"]', (e) => { e.value = '#ffcc00'; e.dispatchEvent(new Event('change', { bubbles: true })); });
  await page.click('[data-fmt="center"]');
  await page.click('[data-fmt="wrap"]');
  await page.selectOption('[data-fmt="rotation"]', '90');
  await page.selectOption('[data-fmt="border"]', 'outline');
  await page.selectOption('[data-fmt="number"]', '0%');
  await page.click('[data-fmt="more-decimals"]');
  assert.equal((await ed.get('B2')).text, '500.0%');
  // C3 alone: strike-through in red; then undone.
  await ed.exec('format', { ref: 'C3', strike: true, color: '#ff0000' });
  await ed.exec('undo');
  await ed.exec('undo');
  const { bytes, parts } = await ed.save();
  const styles = text(parts, 'xl/styles.xml');
  const sheet = text(parts, 'xl/worksheets/sheet1.xml');
  const xfs = [...styles.slice(styles.indexOf('<cellXfs')).matchAll(/<xf [^>]*?(?:\/>|>.*?<\/xf>)/g)].map((m) => m[0]);
  const xfOf = (ref) => xfs[Number((/ s="(\d+)"/.exec(cellXml(sheet, ref)) || [0, 0])[1])];
  const fonts = [...styles.matchAll(/<font>.*?<\/font>|<font\/>/g)].map((m) => m[0]);
  const a1 = xfOf('A1');
  assert.match(fonts[Number(/fontId="(\d+)"/.exec(a1)[1])], /<b\/>.*<sz val="14"\/>/);
  assert.match(a1, /<alignment horizontal="center" wrapText="1" textRotation="90"\/>/);
  assert.match(styles, /<numFmt numFmtId="\d+" formatCode="0.0%"\/>/);
  assert.match(styles, /<fgColor rgb="FFFFCC00"\/>/);
  // The outline: A1 has a top and a left edge, B2 a bottom and a right one.
  const borders = [...styles.slice(styles.indexOf('<borders')).matchAll(/<border>.*?<\/border>|<border\/>/g)].map((m) => m[0]);
  assert.match(borders[Number(/borderId="(\d+)"/.exec(a1)[1])], /<left style="thin">.*<top style="thin">/);
  assert.match(borders[Number(/borderId="(\d+)"/.exec(xfOf('B2'))[1])], /<right style="thin">.*<bottom style="thin">/);
  assert.doesNotMatch(fonts[Number(/fontId="(\d+)"/.exec(xfOf('C3') || 'fontId="0"')[1])], /<strike\/>/);
  const lo = libreOfficeReads(bytes);
  if (lo) assert.match(text(lo, 'xl/styles.xml'), /textRotation="90"/);
  assert.deepEqual(problems, []);
});

test('a sheet tab takes a colour from its menu; undo and redo follow it into the file', async () => {
  await ed.mount(await grid12(), 'grid.xlsx');
  await page.click('.sp-tab', { button: 'right' });
  assert.ok(await page.$('.sp-menu button:has-text("탭 색")'));
  await page.keyboard.press('Escape');
  await ed.exec('sheet:tab-color', { name: 'Data', color: '#00b050' });
  assert.equal(await page.$eval('.sp-tab', (b) => b.style.borderBottomColor), 'rgb(0, 176, 80)');
  await ed.exec('undo');
  assert.equal(await page.$eval('.sp-tab', (b) => b.style.borderBottomColor), '');
  await ed.exec('redo');
  const sheet = text((await ed.save()).parts, 'xl/worksheets/sheet1.xml');
  assert.match(sheet, /<sheetPr><tabColor rgb="FF00B050"\/><\/sheetPr>/);
  await assert.rejects(ed.exec('sheet:tab-color', { name: 'Data', color: 'green' }), /색이 올바르지/);
  assert.deepEqual(problems, []);
});

test('formulas read again after rows go: a sum over deleted rows shows and saves its new value', async () => {
  const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
  const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
  const rels = (id, type, target) => `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="${id}" Type="${REL}/${type}" Target="${target}"/></Relationships>`;
  const rows = [1, 2, 3, 4, 5].map((v) => `<row r="${v}"><c r="A${v}"><v>${v}</v></c></row>`).join('');
  const book = zip({
    '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>',
    '_rels/.rels': rels('rId1', 'officeDocument', 'xl/workbook.xml'),
    'xl/workbook.xml': `<workbook ${NS}><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>`,
    'xl/_rels/workbook.xml.rels': rels('rId1', 'worksheet', 'worksheets/sheet1.xml'),
    'xl/worksheets/sheet1.xml': `<worksheet ${NS}><sheetData>${rows}<row r="7"><c r="A7"><f>SUM(A1:A5)</f><v>15</v></c></row></sheetData></worksheet>`,
  });
  await ed.mount(book, 'sum.xlsx');
  await page.evaluate(() => window.editor.call('sheet.recalcStats'));
  await selectRange('A2');
  await page.click('[data-cmd="delete-rows"]');
  await page.evaluate(() => window.editor.call('sheet.recalcStats'));
  assert.equal((await ed.get('A6')).text, '13');
  const { parts } = await ed.save();
  assert.match(text(parts, 'xl/worksheets/sheet1.xml'), /<c r="A6"[^>]*><f>SUM\(A1:A4\)<\/f><v>13<\/v>/);
  assert.deepEqual(problems, []);
});
