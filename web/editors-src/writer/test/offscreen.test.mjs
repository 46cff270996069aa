// The browser lays out only the blocks near the view while typing; the pages must still be the
// ones a fresh layout of the same text gives, wherever the edit was and after scrolling through.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite, exported, settle } from './support.mjs';
import { bigDocx } from '../bench/bench.mjs';

const w = writerSite();

// Every page break (the block it falls in, how much of that block's text comes before it, the
// gap's height) and where each block is drawn, scrolled through from top to bottom first so
// that skipped blocks are drawn and laid out again on the way.
async function pagesOf(page) {
  await page.evaluate(async () => {
    const scroll = document.querySelector('.w-scroll');
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    for (let y = 0; y < scroll.scrollHeight; y += scroll.clientHeight) { scroll.scrollTop = y; await frame(); }
    scroll.scrollTop = 0;
    await frame();
  });
  await settle(page);
  return page.evaluate(() => {
    const body = document.querySelector('.w-body');
    const canvas = document.querySelector('.w-canvas').getBoundingClientRect();
    const blocks = [...body.children].filter((el) => !el.classList.contains('w-gap'));
    const breaks = [...body.querySelectorAll('.w-gap')].map((gap) => {
      const block = gap.parentNode === body ? gap.nextElementSibling : blocks.find((b) => b.contains(gap));
      const before = document.createRange();
      before.setStart(block, 0);
      before.setEndBefore(gap);
      return [blocks.indexOf(block), before.toString().length, Math.round(gap.getBoundingClientRect().height)];
    });
    return {
      pages: document.querySelectorAll('.w-pages > .w-page:not(.w-measure)').length,
      breaks,
      tops: blocks.map((b) => Math.round(b.getBoundingClientRect().top - canvas.top)),
    };
  });
}

// The caret into the first paragraph of at least `min` characters below the top of page `n`.
const caretOnPage = (page, n, min = 200) => page.evaluate(([want, len]) => {
  const top = document.querySelectorAll('.w-pages > .w-page:not(.w-measure)')[want - 1].getBoundingClientRect().top;
  const para = [...document.querySelectorAll('.w-body > p')].find((p) => p.getBoundingClientRect().top > top + 50 && p.textContent.length >= len);
  para.scrollIntoView({ block: 'center' });
  const node = document.createTreeWalker(para, NodeFilter.SHOW_TEXT).nextNode();
  const r = document.createRange();
  r.setStart(node, 12);
  document.querySelector('.w-body').focus();
  getSelection().removeAllRanges();
  getSelection().addRange(r);
}, [n, min]);

test('typing, Enter and Backspace on a late page keep the pages a fresh layout of the text gives', async () => {
  const { page, problems } = await w.mount(bigDocx(420), 'long.docx');
  const opened = await pagesOf(page);
  assert.ok(opened.pages >= 45, `${opened.pages} pages`);
  // Typing that keeps the line count, typing that adds lines, a paragraph split and joined,
  // a new empty paragraph: on a late page, each followed by a pause for its layout.
  await caretOnPage(page, 40);
  await page.keyboard.type('가나다 ');
  await page.waitForTimeout(300);
  await page.keyboard.type('한 줄을 넘길 만큼 긴 글을 이어서 칩니다. The words go on until the paragraph needs another line. ');
  await page.waitForTimeout(300);
  for (const key of ['Enter', 'KeyX', 'Enter', 'Backspace', 'Enter', 'Enter']) {
    await page.keyboard.press(key);
    await page.waitForTimeout(150);
  }
  await caretOnPage(page, 44, 100);
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Home');
  await page.keyboard.press('Backspace');
  await page.waitForTimeout(300);
  const edited = await pagesOf(page);
  const saved = await exported(page);

  const fresh = await w.mount(saved, 'long.docx');
  const again = await pagesOf(fresh.page);
  assert.equal(edited.pages, again.pages);
  assert.deepEqual(edited.breaks, again.breaks);
  assert.deepEqual(edited.tops, again.tops);
  assert.notDeepEqual(edited.breaks, opened.breaks, 'the edits moved the page breaks');
  assert.deepEqual([...problems, ...fresh.problems], []);
});
