// Saving in the other workbook formats through the real site: binary workbooks (xlsb) and the
// Korean spreadsheet program's "cell" packages, read back by our editor and by LibreOffice; cells
// inserted with a shift carrying their links, rules and validations.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { useSite } from '../../../test/support/site.mjs';
import { CORPUS, editorPage, libreOfficeReads } from './support/page.mjs';
import { zip } from './support/package.mjs';
import { unzip } from './support/zip.mjs';

const site = useSite();
let page;
let problems;
let ed;

before(async () => {
  ({ page, problems } = await site.koreanPage({ viewport: { width: 1100, height: 700 } }));
  ed = editorPage(site, page);
});

const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const rels = (...list) => `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${list.map(([id, type, target, mode]) => `<Relationship Id="${id}" Type="${REL}/${type}" Target="${target}"${mode ? ` TargetMode="${mode}"` : ''}/>`).join('')}</Relationships>`;
// A workbook written here: two sheets, numbers, text, a cross-sheet formula, a name.
function book(sheet1Extra = '', sheet1Rels = null) {
  const rows = [1, 2, 3, 4].map((v) => `<row r="${v}"><c r="A${v}"><v>${v}</v></c><c r="B${v}" t="inlineStr"><is><t>항목 ${v}</t></is></c></row>`).join('');
  return zip({
    '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>',
    '_rels/.rels': rels(['rId1', 'officeDocument', 'xl/workbook.xml']),
    'xl/workbook.xml': `<workbook ${NS}><sheets><sheet name="자료" sheetId="1" r:id="rId1"/><sheet name="Sum" sheetId="2" r:id="rId2"/></sheets><definedNames><definedName name="Data">'자료'!$A$1:$A$4</definedName></definedNames></workbook>`,
    'xl/_rels/workbook.xml.rels': rels(['rId1', 'worksheet', 'worksheets/sheet1.xml'], ['rId2', 'worksheet', 'worksheets/sheet2.xml']),
    'xl/worksheets/sheet1.xml': `<worksheet ${NS}><sheetData>${rows}</sheetData>${sheet1Extra}</worksheet>`,
    ...(sheet1Rels ? { 'xl/worksheets/_rels/sheet1.xml.rels': sheet1Rels } : {}),
    'xl/worksheets/sheet2.xml': `<worksheet ${NS}><sheetData><row r="1"><c r="A1"><f>SUM('자료'!A1:A4)*2</f><v>20</v></c><c r="B1"><f>SUM(Data)</f><v>10</v></c></row></sheetData></worksheet>`,
  });
}

const exported = (format) => page.evaluate(async (f) => {
  const blob = await window.editor.export(f);
  const b = new Uint8Array(await blob.arrayBuffer());
  let s = '';
  for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode(...b.subarray(i, i + 0x8000));
  return { type: blob.type, b64: btoa(s) };
}, format).then((r) => ({ type: r.type, bytes: Buffer.from(r.b64, 'base64') }));
const read = () => page.evaluate(() => window.editor.read());
const recalc = () => page.evaluate(() => window.editor.call('sheet.recalcStats'));

test('a workbook exported as xlsb reopens with its values and formulas, LibreOffice reads them, and an xlsb saves as xlsb', async () => {
  await ed.mount(book(), 'book.xlsx');
  await ed.set('C1', '=A1+A2*10');
  await recalc();
  const before = await read();
  const { type, bytes } = await exported('xlsb');
  assert.equal(type.toLowerCase(), 'application/vnd.ms-excel.sheet.binary.macroenabled.12');
  const parts = unzip(bytes);
  assert.ok(parts.has('xl/workbook.bin') && parts.has('xl/worksheets/sheet1.bin'));
  await ed.mount(bytes, 'book.xlsb');
  assert.deepEqual((await read()).sheets, before.sheets);
  assert.equal((await ed.get('C1')).formula, '=A1+A2*10');
  await page.evaluate(() => window.editor.execute('sheet:show', { name: 'Sum' }));
  // (The binary form keeps no quotes; a name of letters needs none.)
  assert.deepEqual(await ed.get('A1'), { ref: 'A1', value: 20, formula: '=SUM(자료!A1:A4)*2', text: '20' });
  assert.equal((await ed.get('B1')).formula, '=SUM(Data)');
  // LibreOffice reads the cross-sheet formula and the value.
  const lo = libreOfficeReads(bytes, 'book.xlsb');
  if (lo) assert.match(lo.get('xl/worksheets/sheet2.xml').toString(), /<f[^>]*>SUM\('?자료'?!A1:A4\)\*2<\/f><v>20<\/v>/);
  // Ctrl+S on an xlsb writes an xlsb with the edit.
  await page.evaluate(() => window.editor.execute('sheet:show', { name: '자료' }));
  await ed.set('A1', '5');
  await recalc();
  const saved = await ed.save();
  assert.ok(saved.parts.has('xl/workbook.bin'));
  await ed.mount(saved.bytes, 'book.xlsb');
  assert.equal((await ed.get('A1')).value, 5);
  assert.equal((await ed.get('C1')).value, 25);
  assert.deepEqual(problems, []);
});

test('a workbook exported as "cell" has every element prefixed; opened, edited and saved it stays a cell package LibreOffice reads', async () => {
  await ed.mount(book(), 'book.xlsx');
  const { bytes } = await exported('cell');
  let parts = unzip(bytes);
  assert.match(parts.get('[Content_Types].xml').toString(), /PartName="\/xl\/workbook.xml" ContentType="application\/vnd.ms-excel.sheet.macroEnabled.main\+xml"/);
  for (const name of ['xl/workbook.xml', 'xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml']) {
    const x = parts.get(name).toString();
    assert.match(x, /^(<\?xml[^>]*>\s*)?<x:(workbook|worksheet) xmlns:x="http:\/\/schemas.openxmlformats.org\/spreadsheetml\/2006\/main"/, name);
    assert.doesNotMatch(x, /<[a-zA-Z]+[ />]/, name);
  }
  await ed.mount(bytes, 'book.cell');
  await ed.set('D2', '한셀 편집');
  const saved = await ed.save();
  parts = saved.parts;
  const sheet = parts.get('xl/worksheets/sheet1.xml').toString();
  assert.match(sheet, /<x:c r="D2"[^>]*t="(s|inlineStr|str)"/);
  assert.doesNotMatch(sheet, /<[a-zA-Z]+[ />]/);
  assert.match(parts.get('[Content_Types].xml').toString(), /macroEnabled\.main\+xml/);
  await ed.mount(saved.bytes, 'book.cell');
  assert.equal((await ed.get('D2')).text, '한셀 편집');
  const lo = libreOfficeReads(saved.bytes, 'book.cell');
  if (lo) {
    const strings = (lo.get('xl/sharedStrings.xml') || Buffer.alloc(0)).toString();
    assert.match(strings, /한셀 편집/);
    assert.match(lo.get('xl/worksheets/sheet2.xml').toString(), /SUM\(Data\)/);
  }
  assert.deepEqual(problems, []);
});

test('cells inserted and deleted with a shift take their hyperlinks, conditional formats and validations along', async () => {
  const extra = '<conditionalFormatting sqref="A2:A4 C2"><cfRule type="cellIs" operator="greaterThan" priority="1"><formula>2</formula></cfRule></conditionalFormatting>'
    + '<dataValidations count="1"><dataValidation type="whole" sqref="A3"><formula1>0</formula1></dataValidation></dataValidations>'
    + '<hyperlinks><hyperlink ref="A3" r:id="rId1"/></hyperlinks>';
  await ed.mount(book(extra, rels(['rId1', 'hyperlink', 'https://example.invalid/', 'External'])), 'links.xlsx');
  await page.fill('.sp-name', 'A2');
  await page.press('.sp-name', 'Enter');
  await ed.exec('insert-cells', { shift: 'down' });
  assert.equal((await ed.get('A3')).value, 2);
  let sheet = (await ed.save()).parts.get('xl/worksheets/sheet1.xml').toString();
  assert.match(sheet, /<conditionalFormatting sqref="A3:A5 C2">/);
  assert.match(sheet, /<dataValidation [^>]*sqref="A4"/);
  assert.match(sheet, /<hyperlink ref="A4"/);
  // Deleting the moved link's cell with a shift up takes the link and the validation with it.
  await page.fill('.sp-name', 'A4');
  await page.press('.sp-name', 'Enter');
  await ed.exec('delete-cells', { shift: 'up' });
  sheet = (await ed.save()).parts.get('xl/worksheets/sheet1.xml').toString();
  assert.doesNotMatch(sheet, /<hyperlink /);
  assert.doesNotMatch(sheet, /<dataValidation /);
  assert.match(sheet, /<conditionalFormatting sqref="A3:A4 C2">/);
  // Undo brings the cell back, and the rule's range with it.
  await page.keyboard.press('Control+z');
  sheet = (await ed.save()).parts.get('xl/worksheets/sheet1.xml').toString();
  assert.match(sheet, /<conditionalFormatting sqref="A3:A5 C2">/);
  assert.deepEqual(problems, []);
});

test('the corpus binary workbook exported as xlsb keeps its sheets, states and values', async (t) => {
  const file = path.join(CORPUS, 'xlsb', 'calamine-any_sheets.xlsb');
  if (!fs.existsSync(file)) return t.skip('no corpus');
  await ed.mount(fs.readFileSync(file), 'any.xlsb');
  const before = await read();
  const { bytes } = await exported('xlsb');
  await ed.mount(bytes, 'again.xlsb');
  const after = await read();
  assert.deepEqual(after.sheets.map((s) => s.name), before.sheets.map((s) => s.name));
  assert.deepEqual(after.sheets[0].rows, before.sheets[0].rows);
});
