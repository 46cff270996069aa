// A workbook larger than its first screen through the real site: the engine hands over the first
// rows, the grid is drawn, and the other cells follow; whatever asks for the whole workbook
// meanwhile waits for them, and nothing of the file is lost on the way to a save.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { useSite } from '../../../test/support/site.mjs';
import { workbookPackage } from '../src/blank.js';
import { editorPage } from './support/page.mjs';

const site = useSite();
let page;
let problems;
let editor;

before(async () => {
  ({ page, problems } = await site.koreanPage({ viewport: { width: 1100, height: 700 } }));
  editor = editorPage(site, page, { fresh: () => { problems.length = 0; } });
});

const ROWS = 12000;
// Rows written bottom half first: the rows above the first screen's cut are not all at the start.
function bigBook() {
  const row = (r) => `<row r="${r}"><c r="A${r}"><v>${r}</v></c><c r="B${r}"><f>A${r}*2</f><v>${r * 2}</v></c>${r === 7 ? '<c r="C7" t="inlineStr"><is><t>일곱</t></is></c>' : ''}</row>`;
  const rows = [];
  for (let r = ROWS / 2 + 1; r <= ROWS; r++) rows.push(row(r));
  for (let r = 1; r <= ROWS / 2; r++) rows.push(row(r));
  return Buffer.from(workbookPackage({ sheetName: 'Big', sheetData: `<sheetData>${rows.join('')}</sheetData>` }));
}

test('a large workbook is drawn from its first rows, every other cell follows, and calls made meanwhile wait for them', async () => {
  await editor.mount(bigBook(), 'big.xlsx');
  // Asked at once: the answers are those of the whole workbook.
  const [late, read] = await page.evaluate(() => Promise.all([
    window.editor.call('sheet.get', { ref: 'B11999' }),
    window.editor.read(),
  ]));
  assert.deepEqual(late, { ref: 'B11999', value: 23998, formula: '=A11999*2', text: '23998' });
  assert.equal(read.sheets[0].rows.length, ROWS);
  assert.deepEqual(read.sheets[0].rows[6], ['7', '14', '일곱']);
  assert.deepEqual(read.sheets[0].rows[ROWS / 2], [String(ROWS / 2 + 1), String(ROWS + 2), '']);
  // The formula engine has every formula, and an edit far down recalculates its neighbour.
  const stats = await page.evaluate(() => window.editor.call('sheet.recalcStats'));
  assert.equal(stats.formulas, ROWS);
  assert.equal(stats.equal, ROWS);
  await editor.set('A11999', '5');
  await page.waitForFunction(async () => (await window.editor.call('sheet.get', { ref: 'B11999' })).value === 10);
  const { parts } = await editor.save();
  const xml = parts.get('xl/worksheets/sheet1.xml').toString();
  assert.equal(xml.match(/<row /g).length, ROWS);
  assert.match(xml, /<c r="A11999"[^>]*><v>5<\/v><\/c>/);
  assert.match(xml, /<c r="B11999"[^>]*><f>A11999\*2<\/f><v>10<\/v><\/c>/);
  assert.deepEqual(problems, []);
});
