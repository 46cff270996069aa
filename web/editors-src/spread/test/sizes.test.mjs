// Column widths and row heights from the headers, in Chromium through the real site: borders
// dragged with the mouse (several selected columns at once), double-clicked to fit the content as
// drawn, hidden and shown from the header's menu; each one undo step, and all of it in the saved
// xlsx (other parts byte-equal) and in an ODS export.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { useSite } from '../../../test/support/site.mjs';
import { editorPage } from './support/page.mjs';
import { NS, rels, zip } from './support/package.mjs';
import { gridMouse } from './support/grid.mjs';
import { unzip } from './support/zip.mjs';

const site = useSite();
let page;
let problems;
let ed;
let mouse;

before(async () => {
  ({ page, problems } = await site.koreanPage({ viewport: { width: 1100, height: 700 } }));
  ed = editorPage(site, page, { fresh: () => { problems.length = 0; } });
  mouse = gridMouse(page);
});


// A1 holds a long text, B2 a number in a wide format, C3 wrapped text in a 22 pt font; column E
// is stored 15 characters wide (style 0, an outline level the editor does not know).
function workbook() {
  const styles = `<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="#,##0.00 &quot;원&quot;"/></numFmts>
<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><sz val="22"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders>
<cellXfs count="3"><xf numFmtId="0" fontId="0"/><xf numFmtId="164" fontId="0" applyNumberFormat="1"/><xf numFmtId="0" fontId="1" applyFont="1"><alignment wrapText="1"/></xf></cellXfs></styleSheet>`;
  const sheet = `<worksheet ${NS}><sheetFormatPr defaultRowHeight="15"/><cols><col min="5" max="5" width="15" customWidth="1" outlineLevel="1"/></cols><sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>A fairly long heading that overflows</t></is></c></row>
<row r="2"><c r="B2" s="1"><v>1234567.5</v></c></row>
<row r="3"><c r="C3" s="2" t="inlineStr"><is><t>several words wrapped onto lines of their own</t></is></c></row>
<row r="4"><c r="A4"><v>4</v></c></row></sheetData></worksheet>`;
  return zip({
    '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>',
    '_rels/.rels': rels([['rId1', 'officeDocument', 'xl/workbook.xml']]),
    'xl/workbook.xml': `<workbook ${NS}><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>`,
    'xl/_rels/workbook.xml.rels': rels([['rId1', 'worksheet', 'worksheets/sheet1.xml'], ['rId2', 'styles', 'styles.xml']]),
    'xl/worksheets/sheet1.xml': sheet,
    'xl/styles.xml': styles,
  });
}

// At 100 %: row headers 36 px wide, column headers 20 px high, default columns 64 px, rows 20 px.
const HW = 36;
const HH = 20;
const colsOf = (xml) => [...xml.matchAll(/<col [^>]*\/>/g)].map((m) => m[0]);
const rowTag = (xml, r) => (new RegExp(`<row r="${r}"[^>]*>`).exec(xml) || [''])[0];
const attr = (tag, name) => (new RegExp(` ${name}="([^"]*)"`).exec(tag) || [])[1];


test('column borders dragged and double-clicked, rows fitted, columns hidden and shown: saved, undone, kept', async () => {
  const bytes = workbook();
  await ed.mount(bytes, '크기.xlsx');
  await mouse.at();
  // B's right border (36 + 128) dragged 40 px right: B is 104 px.
  await mouse.drag(HW + 128, HH / 2, HW + 168, HH / 2);
  assert.equal(await page.evaluate(() => window.editor.execute('select', { ref: 'C1' })), true);
  let saved = await ed.save();
  let xml = saved.parts.get('xl/worksheets/sheet1.xml').toString();
  let cols = colsOf(xml);
  assert.equal(cols[0], '<col min="2" max="2" width="14.85546875" customWidth="1"/>', cols.join(''));
  // The column the editor did not touch keeps its attributes.
  assert.ok(cols.includes('<col min="5" max="5" width="15" customWidth="1" outlineLevel="1"/>'), cols.join(''));
  assert.ok(saved.parts.get('xl/styles.xml').equals(unzip(bytes).get('xl/styles.xml')));

  // Three columns selected by their headers (C, then Shift+E) and E's border dragged: all three.
  await mouse.click(HW + 64 + 104 + 32, HH / 2);
  await page.keyboard.down('Shift');
  await mouse.click(HW + 64 + 104 + 128 + 50, HH / 2);
  await page.keyboard.up('Shift');
  const eRight = HW + 64 + 104 + 128 + 105;
  await mouse.drag(eRight, HH / 2, eRight - 25, HH / 2);
  saved = await ed.save();
  xml = saved.parts.get('xl/worksheets/sheet1.xml').toString();
  cols = colsOf(xml);
  // 80 px each: 11.4296875 characters, C and D in one new element, E's own element changed.
  assert.deepEqual(cols.slice(1), ['<col min="3" max="4" width="11.4296875" customWidth="1"/>', '<col min="5" max="5" width="11.4296875" customWidth="1" outlineLevel="1"/>']);

  // One undo step takes all three back; the saved file has E at 15 again.
  await page.evaluate(() => window.editor.undo());
  saved = await ed.save();
  cols = colsOf(saved.parts.get('xl/worksheets/sheet1.xml').toString());
  assert.ok(cols.includes('<col min="5" max="5" width="15" customWidth="1" outlineLevel="1"/>'), cols.join(''));
  assert.ok(!cols.some((c) => attr(c, 'min') === '3' && attr(c, 'customWidth')), cols.join(''));

  // A's border double-clicked: A fits its long heading, wider than the default.
  await mouse.dblclick(HW + 64, HH / 2);
  saved = await ed.save();
  cols = colsOf(saved.parts.get('xl/worksheets/sheet1.xml').toString());
  const a = cols.find((c) => attr(c, 'min') === '1');
  assert.ok(a && Number(attr(a, 'width')) * 7 > 180, cols.join(''));
  assert.equal(attr(a, 'customWidth'), '1');

  // A column deleted and the deletion undone comes back at its width in the file too.
  await ed.exec('delete-cols', { ref: 'B1' });
  await page.evaluate(() => window.editor.undo());
  saved = await ed.save();
  cols = colsOf(saved.parts.get('xl/worksheets/sheet1.xml').toString());
  assert.ok(cols.includes('<col min="2" max="2" width="14.85546875" customWidth="1"/>'), cols.join(''));
  assert.deepEqual(problems, []);
});

test('fitting follows the text as drawn: number formats, fonts and wrapping', async () => {
  await ed.mount(workbook(), '맞춤.xlsx');
  // Column B fitted to "1,234,567.50 원"; column C has only wrapped text and keeps its width
  // wide enough for its longest line, row 3 grows for its 22 pt wrapped lines.
  assert.equal(await ed.exec('col-fit', { ref: 'B' }), true);
  assert.equal(await ed.exec('row-fit', { ref: '3' }), true);
  assert.equal(await ed.exec('row-fit', { ref: '4' }), false); // already the default height
  // A row taller for its font: 22 pt on three lines or more.
  await ed.exec('row-height', { ref: '1:2', height: 30 });
  await ed.exec('col-hide', { ref: 'D' });
  const saved = await ed.save();
  const xml = saved.parts.get('xl/worksheets/sheet1.xml').toString();
  const cols = colsOf(xml);
  const b = cols.find((c) => attr(c, 'min') === '2');
  const px = Math.round(Number(attr(b, 'width')) * 7);
  const text = await page.evaluate(() => {
    const c = document.createElement('canvas').getContext('2d');
    c.font = '14.67px "Calibri", "Noto Sans CJK KR", Calibri, Carlito, sans-serif';
    return c.measureText('1,234,567.50 원').width;
  });
  assert.ok(px >= text + 6 && px <= text + 12, `${px} for ${text}`);
  assert.ok(cols.some((c) => attr(c, 'min') === '4' && attr(c, 'hidden') === '1' && attr(c, 'width')), cols.join(''));
  const r3 = rowTag(xml, 3);
  assert.ok(Number(attr(r3, 'ht')) > 22 * 1.25 * 2, r3);
  assert.equal(attr(r3, 'customHeight'), undefined, 'a fitted height is left to the reader to fit again');
  for (const r of [1, 2]) {
    assert.equal(attr(rowTag(xml, r), 'ht'), '30');
    assert.equal(attr(rowTag(xml, r), 'customHeight'), '1');
  }
  // Read back: the editor shows what it saved.
  await ed.mount(saved.bytes, '맞춤.xlsx');
  const again = await ed.save();
  assert.equal(again.parts.get('xl/worksheets/sheet1.xml').toString(), xml);
  // OpenDocument export keeps the sizes.
  const ods = unzip(Buffer.from(await page.evaluate(async () => {
    const b = new Uint8Array(await (await window.editor.export('ods')).arrayBuffer());
    let s = '';
    for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode(...b.subarray(i, i + 0x8000));
    return btoa(s);
  }), 'base64'));
  const content = ods.get('content.xml').toString();
  assert.match(content, /table:visibility="collapse"/);
  assert.match(content, /style:row-height="30pt"/);
  assert.deepEqual(problems, []);
});

test('hide and unhide from the header menu; a hidden column comes back at its width', async () => {
  await ed.mount(workbook(), '숨김.xlsx');
  await mouse.at();
  // Column C's header: right click, 숨기기.
  await mouse.click(HW + 128 + 32, HH / 2, { button: 'right' });
  await page.getByRole('menuitem', { name: '숨기기', exact: true }).click();
  // E (15 characters) hidden by command, then B:F unhidden from the menu.
  await ed.exec('col-hide', { ref: 'E' });
  let saved = await ed.save();
  let cols = colsOf(saved.parts.get('xl/worksheets/sheet1.xml').toString());
  assert.ok(cols.includes('<col min="5" max="5" width="15" customWidth="1" outlineLevel="1" hidden="1"/>'), cols.join(''));
  assert.ok(cols.some((c) => attr(c, 'min') === '3' && attr(c, 'hidden') === '1'), cols.join(''));
  await mouse.click(HW + 64 + 32, HH / 2);
  await page.keyboard.down('Shift');
  await mouse.click(HW + 128 + 32, HH / 2); // D's header now sits where C was
  await page.keyboard.up('Shift');
  await mouse.click(HW + 64 + 32, HH / 2, { button: 'right' });
  await page.getByRole('menuitem', { name: '숨기기 취소' }).click();
  saved = await ed.save();
  cols = colsOf(saved.parts.get('xl/worksheets/sheet1.xml').toString());
  assert.ok(cols.includes('<col min="5" max="5" width="15" customWidth="1" outlineLevel="1"/>'), cols.join(''));
  assert.ok(!cols.some((c) => attr(c, 'hidden')), cols.join(''));
  // Undo hides them again.
  await page.evaluate(() => window.editor.undo());
  saved = await ed.save();
  cols = colsOf(saved.parts.get('xl/worksheets/sheet1.xml').toString());
  assert.equal(cols.filter((c) => attr(c, 'hidden') === '1').length, 2, cols.join(''));
  assert.deepEqual(problems, []);
});
