// Headers and footers edited in place: a double click opens the page's header, the edit shows
// on every page it belongs to, and only its part changes in the saved file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite, exported } from './support.mjs';
import { docx, para, parts, partText } from './fixture.mjs';

const w = writerSite();
const file = docx(Array.from({ length: 90 }, (_, i) => para(`본문 ${i}`)).join(''), { header: true });

test('a double click edits the header; every page shows it and only the header part is saved anew', async () => {
  const { page, problems } = await w.mount(file, 'header.docx');
  const box = await page.evaluate(() => {
    const r = document.querySelectorAll('.w-page .w-hdr')[0].getBoundingClientRect();
    return { x: r.left + 10, y: r.top + r.height / 2 };
  });
  await page.mouse.dblclick(box.x, box.y);
  await page.waitForSelector('.w-hf-edit .w-hf-body');
  await page.evaluate(() => {
    const p = document.querySelector('.w-hf-body p');
    const range = document.createRange();
    range.setStart(p.querySelector('span') ? p.querySelector('span').firstChild : p, 0);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  });
  await page.waitForTimeout(100);
  await page.keyboard.insertText('새 ');
  await page.keyboard.press('Escape');
  await page.waitForTimeout(300);
  const headers = await page.evaluate(() => [...document.querySelectorAll('.w-page .w-hdr')].map((h) => h.textContent));
  assert.ok(headers.length >= 2);
  assert.deepEqual(headers, headers.map((_, i) => `새 머리말 ${i + 1}`), 'the edit on every page, page numbers live');
  assert.equal(await page.evaluate(() => window.handle.isDirty()), true);

  const bytes = await exported(page);
  const header = partText(bytes, 'word/header1.xml');
  assert.match(header, /<w:t xml:space="preserve">새 머리말 <\/w:t>/);
  assert.match(header, /<w:instrText xml:space="preserve"> PAGE <\/w:instrText>/, 'the page field is kept');
  const saved = parts(bytes), original = parts(file);
  for (const name of Object.keys(original)) if (name !== 'word/header1.xml') assert.deepEqual(Buffer.from(saved[name]), Buffer.from(original[name]), name);
  assert.deepEqual(problems, []);
  await page.close();
});
