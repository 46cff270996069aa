// Headers and footers added to a document that has none, page numbers inserted from the ribbon,
// and a cell split into rows × columns: each shown, and each reaching the saved docx with the
// parts it does not touch as they were.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite, exported, select } from './support.mjs';
import { docx, para, parts, partText } from './fixture.mjs';

const w = writerSite();
const SETTINGS = '<?xml version="1.0" encoding="UTF-8"?><w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:zoom w:percent="100"/><w:defaultTabStop w:val="720"/><w:compat/></w:settings>';
const rel = '<Relationship Id="rSet" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>';

async function fill(page, command, type) {
  await page.click(`.w-ribbon button[data-command="${command}"]`);
  await page.waitForSelector('dialog.w-dialog[open]');
  await page.selectOption('dialog.w-dialog select', type);
  await page.click('dialog.w-dialog button[value="ok"]');
  await page.waitForSelector('.w-hf-edit .w-hf-body');
}

test('a header (first page) and a footer (even pages) are added with page numbers, and saved as parts of their own', async () => {
  const file = docx(Array.from({ length: 70 }, (_, i) => para(`본문 ${i}`)).join(''), { rels: [rel], extra: { 'word/settings.xml': SETTINGS } });
  const { page, problems } = await w.mount(file, 'plain.docx');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.w-page .w-hdr, .w-page .w-ftr').length), 0);
  await fill(page, 'header-add', 'first');
  await page.keyboard.insertText('표지 ');
  await page.click('.w-ribbon button[data-command="insert-page-number"]');
  await page.keyboard.press('Escape');
  await fill(page, 'footer-add', 'even');
  await page.keyboard.insertText('쪽 ');
  await page.click('.w-ribbon button[data-command="insert-page-number"]');
  await page.keyboard.press('Escape');
  await page.waitForTimeout(300);
  const drawn = await page.evaluate(() => [...document.querySelectorAll('.w-page')].map((p) => [
    (p.querySelector('.w-hdr') || {}).textContent || '', (p.querySelector('.w-ftr') || {}).textContent || ''].join('|')));
  assert.ok(drawn.length >= 2);
  assert.equal(drawn[0], '표지 1|', 'the first page has the header, its number live');
  assert.equal(drawn[1], '|쪽 2', 'page 2 (even) has the footer');
  if (drawn.length > 2) assert.equal(drawn[2], '|', 'page 3 has neither');

  const bytes = await exported(page);
  const saved = parts(bytes), original = parts(file);
  const header = partText(bytes, 'word/header1.xml'), footer = partText(bytes, 'word/footer1.xml');
  assert.match(header, /^<\?xml[^>]*\?>\s*<w:hdr [^>]*><w:p><w:r><w:t xml:space="preserve">표지 <\/w:t><\/w:r><w:fldSimple w:instr=" PAGE "><w:r><w:t[^>]*>1<\/w:t><\/w:r><\/w:fldSimple><\/w:p><\/w:hdr>$/);
  assert.match(footer, /<w:ftr [^>]*>.*쪽 .*<w:fldSimple w:instr=" PAGE ">/);
  const rels = partText(bytes, 'word/_rels/document.xml.rels');
  const id = (kind) => new RegExp(`Id="([^"]+)" Type="[^"]+/${kind}" Target="${kind}1.xml"`).exec(rels)[1];
  const xml = partText(bytes, 'word/document.xml');
  assert.match(xml, new RegExp(`<w:sectPr><w:footerReference w:type="even" r:id="${id('footer')}"/><w:headerReference w:type="first" r:id="${id('header')}"/><w:pgSz [^>]*/><w:pgMar [^>]*/><w:titlePg/></w:sectPr>`));
  assert.equal(xml.replace(/<w:sectPr>.*<\/w:sectPr>/, ''), partText(file, 'word/document.xml').replace(/<w:sectPr>.*<\/w:sectPr>/, ''), 'the body is as it was');
  assert.match(partText(bytes, '[Content_Types].xml'), /<Override PartName="\/word\/header1.xml" ContentType="application\/vnd.openxmlformats-officedocument.wordprocessingml.header\+xml"\/><Override PartName="\/word\/footer1.xml"/);
  assert.equal(partText(bytes, 'word/settings.xml'), SETTINGS.replace('<w:compat/>', '<w:evenAndOddHeaders/><w:compat/>'));
  const changed = ['word/document.xml', 'word/_rels/document.xml.rels', '[Content_Types].xml', 'word/settings.xml'];
  for (const name of Object.keys(original)) if (!changed.includes(name)) assert.deepEqual(Buffer.from(saved[name]), Buffer.from(original[name]), name);
  assert.deepEqual(problems, []);
  await page.close();
});

const cell = (text, tcpr = '') => `<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/>${tcpr}</w:tcPr>${para(text)}</w:tc>`;
const table = `<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid><w:tr>${cell('가')}${cell('나', '<w:shd w:val="clear" w:fill="FFFF00"/>')}</w:tr><w:tr>${cell('다')}${cell('라')}</w:tr></w:tbl>`;

const cells = (page) => page.evaluate(() => [...document.querySelector('.w-column > .w-body table.w-tbl').querySelectorAll(':scope > tbody > tr:not(.w-gap)')].map((tr) => [...tr.children]
  .filter((td) => td.style.display !== 'none').map((td) => `${td.textContent}${td.colSpan > 1 ? `/c${td.colSpan}` : ''}${td.rowSpan > 1 ? `/r${td.rowSpan}` : ''}`)));

test('a cell is split into columns and rows from the ribbon, and the grid and merges are saved', async () => {
  const file = docx(para('앞') + table + para('뒤'));
  const { page, problems } = await w.mount(file, 'split.docx');
  // 가 into three columns: the grid grows and 다 spans the new columns.
  await select(page, '가', 0);
  await page.click('.w-ribbon button[data-command="table-split"]');
  await page.waitForSelector('dialog.w-dialog[open]');
  await page.fill('dialog.w-dialog input[name="cols"]', '3');
  await page.click('dialog.w-dialog button[value="ok"]');
  await page.waitForFunction(() => document.querySelectorAll('.w-body table.w-tbl colgroup col').length === 4);
  assert.deepEqual(await cells(page), [['가', '', '', '나'], ['다/c3', '라']]);
  // 나 into two rows: a row is added below, the row's other cells merged down over it.
  await select(page, '나', 0);
  await page.evaluate(() => window.handle.execute('table-split', { rows: 2, cols: 1 }));
  await page.waitForTimeout(200);
  assert.deepEqual(await cells(page), [['가/r2', '/r2', '/r2', '나'], [''], ['다/c3', '라']]);
  // One undo step per split.
  await page.keyboard.press('Control+z');
  assert.deepEqual(await cells(page), [['가', '', '', '나'], ['다/c3', '라']]);
  await page.keyboard.press('Control+y');

  const xml = partText(await exported(page), 'word/document.xml');
  assert.match(xml, /<w:tblGrid><w:gridCol w:w="1000"\/><w:gridCol w:w="1000"\/><w:gridCol w:w="1000"\/><w:gridCol w:w="3000"\/><\/w:tblGrid>/);
  const rows = xml.match(/<w:tr>.*?<\/w:tr>/g);
  assert.equal(rows.length, 3);
  assert.match(rows[0], /<w:tcW w:w="1000" w:type="dxa"\/><w:vMerge w:val="restart"\/>.*가/);
  assert.match(rows[0], /<w:shd w:val="clear" w:fill="FFFF00"\/>.*나/, 'the split cell keeps its shading');
  assert.equal((rows[1].match(/<w:vMerge\/>/g) || []).length, 3);
  assert.match(rows[2], /<w:tcW w:w="3000" w:type="dxa"\/><w:gridSpan w:val="3"\/>.*다/);
  assert.ok(xml.includes(para('앞')) && xml.includes(para('뒤')), 'the paragraphs around stay as they were');
  assert.deepEqual(problems, []);
  await page.close();
});
