// Find and replace (Ctrl+F, Ctrl+H) and table editing through the real editor, each reaching the
// saved docx with every untouched part and paragraph as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite, exported, select } from './support.mjs';
import { docx, para, parts, partText } from './fixture.mjs';

const w = writerSite();

// The caret at the start of a table cell (by row and visible cell).
async function selectCell(page, row, col) {
  await page.evaluate(([r, c]) => {
    const tr = [...document.querySelectorAll('.w-body table.w-tbl > tbody > tr:not(.w-gap)')][r];
    const td = [...tr.children].filter((t) => t.style.display !== 'none')[c];
    const range = document.createRange();
    range.setStart(td.querySelector('p'), 0);
    document.querySelector('.w-body').focus();
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  }, [row, col]);
  await page.waitForTimeout(150);
}

const untouched = para('손대지 않는 문단', '<w:jc w:val="center"/>', '<w:color w:val="123456"/>');
const text = docx([
  '<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">사과 바나나 사과</w:t></w:r></w:p>',
  untouched,
  para('APPLE apple Apple'),
].join(''));

test('find and replace: Ctrl+F finds, Ctrl+H replaces one or all with the formatting kept, one undo step', async () => {
  const { page, problems } = await w.mount(text, 'find.docx');
  await select(page, '사과 바나나', 0);
  await page.keyboard.press('Control+f');
  await page.keyboard.type('apple');
  const found = await page.evaluate(() => ({
    bar: !document.querySelector('.w-find').hidden,
    replaceShown: !document.querySelector('.w-replace-input').hidden,
    marks: document.querySelectorAll('.w-body .w-hit').length,
    count: document.querySelector('.w-find-count').textContent,
  }));
  assert.deepEqual(found, { bar: true, replaceShown: false, marks: 3, count: '0 / 3' });
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.querySelector('.w-find-count').textContent), '1 / 3');
  await page.click('.w-find-case');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.w-body .w-hit').length), 1, 'match case');
  await page.keyboard.press('Escape');

  await page.keyboard.press('Control+h');
  await page.fill('.w-find-input:not(.w-replace-input)', '사과');
  await page.fill('.w-replace-input', '배');
  await page.click('.w-replace-all');
  assert.equal(await page.evaluate(() => window.handle.read().split('\n')[0]), '배 바나나 배');
  // Replace one: the current match only.
  await page.fill('.w-find-input:not(.w-replace-input)', 'Apple');
  await page.fill('.w-replace-input', 'Pear');
  await page.click('.w-find-next');
  await page.click('.w-replace-one');
  assert.equal(await page.evaluate(() => window.handle.read().split('\n')[2]), 'APPLE apple Pear');

  const bytes = await exported(page);
  const xml = partText(bytes, 'word/document.xml');
  assert.match(xml, /<w:r><w:rPr><w:b\/><\/w:rPr><w:t xml:space="preserve">배 바나나 배<\/w:t><\/w:r>/, 'the replaced text keeps its bold run');
  assert.ok(xml.includes(untouched), 'an untouched paragraph is written as it was');
  const saved = parts(bytes), original = parts(text);
  for (const name of Object.keys(original)) if (name !== 'word/document.xml') assert.deepEqual(Buffer.from(saved[name]), Buffer.from(original[name]), name);

  // Replace all was one step: two undos take back "Pear" and then both "배".
  await page.evaluate(() => { window.handle.undo(); window.handle.undo(); });
  assert.deepEqual(await page.evaluate(() => window.handle.read().split('\n')), ['사과 바나나 사과', '손대지 않는 문단', 'APPLE apple Apple']);
  assert.deepEqual(problems, []);
  await page.close();
});

const cell = (t, pr = '') => `<w:tc>${pr ? `<w:tcPr>${pr}</w:tcPr>` : ''}<w:p><w:r><w:t>${t}</w:t></w:r></w:p></w:tc>`;
const tableDoc = docx([
  untouched,
  '<w:tbl><w:tblPr><w:tblBorders><w:top w:val="single"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>',
  `<w:tr>${cell('가1', '<w:tcW w:w="3000" w:type="dxa"/><w:shd w:val="clear" w:fill="FFCC00"/>')}${cell('나1', '<w:tcW w:w="3000" w:type="dxa"/>')}</w:tr>`,
  `<w:tr>${cell('가2', '<w:tcW w:w="3000" w:type="dxa"/>')}${cell('나2', '<w:tcW w:w="3000" w:type="dxa"/>')}</w:tr>`,
  '</w:tbl>',
  para('표 뒤'),
].join(''));

const grid = (page) => page.evaluate(() => [...document.querySelectorAll('.w-body table.w-tbl > tbody > tr:not(.w-gap)')].map((tr) =>
  [...tr.children].filter((td) => td.style.display !== 'none').map((td) => `${td.textContent}${td.colSpan > 1 ? `*${td.colSpan}` : ''}${td.rowSpan > 1 ? `^${td.rowSpan}` : ''}`)));

test('table editing: rows and columns inserted and deleted, cells merged, and the file follows', async () => {
  const { page, problems } = await w.mount(tableDoc, 'table.docx');
  const buttons = await page.evaluate(() => [...document.querySelectorAll('button[data-command^="table-"]')].every((b) => b.disabled));
  assert.equal(buttons, true, 'table commands wait for a caret in a table');
  await select(page, '나2', 1);
  await page.click('button[data-command="table-row-below"]');
  await page.click('button[data-command="table-col-right"]');
  assert.deepEqual(await grid(page), [['가1', '나1', ''], ['가2', '나2', ''], ['', '', '']]);
  await select(page, '가1', 0, '나1', 1);
  await page.click('button[data-command="table-merge"]');
  assert.deepEqual(await grid(page), [['가1나1*2', ''], ['가2', '나2', ''], ['', '', '']]);
  // A column before the first: every row gets a cell of its own before the merged one.
  await select(page, '가2', 0);
  await page.click('button[data-command="table-col-left"]');
  assert.deepEqual(await grid(page), [['', '가1나1*2', ''], ['', '가2', '나2', ''], ['', '', '', '']]);
  await selectCell(page, 2, 0);
  await page.click('button[data-command="table-row-delete"]');
  await selectCell(page, 1, 0);
  await page.click('button[data-command="table-col-delete"]');
  const before = await grid(page);
  assert.deepEqual(before, [['가1나1*2', ''], ['가2', '나2', '']]);

  const bytes = await exported(page);
  const xml = partText(bytes, 'word/document.xml');
  assert.ok(xml.includes(untouched), 'the paragraph before the table is written as it was');
  assert.match(xml, /<w:shd w:val="clear" w:fill="FFCC00"\/>/, 'a merged cell keeps its other properties');
  assert.match(xml, /<w:gridSpan w:val="2"\/>/);
  assert.equal((xml.match(/<w:gridCol /g) || []).length, 3);
  const saved = parts(bytes), original = parts(tableDoc);
  for (const name of Object.keys(original)) if (name !== 'word/document.xml') assert.deepEqual(Buffer.from(saved[name]), Buffer.from(original[name]), name);
  // The saved file opens with the same table.
  await page.evaluate(async (b64) => { await window.handle.open(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]), 'again.docx'); }, bytes.toString('base64'));
  await page.waitForTimeout(300);
  assert.deepEqual(await grid(page), before);
  assert.deepEqual(problems, []);
  await page.close();
});
