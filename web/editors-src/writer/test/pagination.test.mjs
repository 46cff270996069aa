// Pages as Word breaks them: paragraphs split by line (widow and orphan control, lines kept
// together), tables split by row with their header rows repeated, footnotes at the foot of the
// page that cites them, and sections with their own page size and orientation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite } from './support.mjs';
import { docx, para } from './fixture.mjs';

const w = writerSite();
const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const words = (n, tag) => Array.from({ length: n }, (_, i) => `${tag}${i}`).join(' ');
const row = (cells, hdr = false) => `<w:tr>${hdr ? '<w:trPr><w:tblHeader/></w:trPr>' : ''}${cells.map((c) => `<w:tc><w:p><w:r><w:t>${c}</w:t></w:r></w:p></w:tc>`).join('')}</w:tr>`;
const table = (rows) => `<w:tbl><w:tblPr><w:tblBorders><w:top w:val="single"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w="4000"/><w:gridCol w:w="4000"/></w:tblGrid>${rows.join('')}</w:tbl>`;
const portrait = '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720"/></w:sectPr>';
// A section break's properties describe the section it ends; the body's own, the last section.
const landscape = '<w:sectPr><w:type w:val="nextPage"/><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/><w:pgMar w:top="1000" w:right="1000" w:bottom="1000" w:left="1000" w:header="500" w:footer="500"/></w:sectPr>';
const footnotes = `<?xml version="1.0" encoding="UTF-8"?><w:footnotes xmlns:w="${W}"><w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote><w:footnote w:id="1"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> 각주 본문입니다</w:t></w:r></w:p></w:footnote></w:footnotes>`;

const body = [
  // Filler that ends close to the page foot, then a long paragraph that must break by line.
  ...Array.from({ length: 30 }, (_, i) => para(`채움 문단 ${i}`)),
  para(words(400, 'long')),
  // A short paragraph that would leave one line alone moves whole (orphan control).
  ...Array.from({ length: 8 }, (_, i) => para(`더 채움 ${i}`)),
  `<w:p><w:pPr><w:keepLines/></w:pPr><w:r><w:t>${words(60, 'kept')}</w:t></w:r></w:p>`,
  table([row(['머리 A', '머리 B'], true), ...Array.from({ length: 70 }, (_, i) => row([`행 ${i}`, `값 ${i}`]))]),
  `<w:p><w:r><w:t xml:space="preserve">각주가 있는 문단</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>`,
  `<w:p><w:pPr>${portrait}</w:pPr><w:r><w:t>세로 구역의 끝</w:t></w:r></w:p>`,
  para('가로 구역의 문단'),
].join('');
const file = docx(body, {
  rels: ['<Relationship Id="rF" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml"/>'],
  extra: { 'word/footnotes.xml': footnotes },
  sect: landscape,
});

test('text breaks across pages by line and by row, and every line stays inside a page', async () => {
  const { page, problems } = await w.mount(file, 'pages.docx');
  const view = await page.evaluate(() => {
    const canvas = document.querySelector('.w-canvas').getBoundingClientRect();
    const pages = [...document.querySelectorAll('.w-pages > .w-page:not(.w-measure)')].map((p) => {
      const r = p.getBoundingClientRect();
      return { top: r.top - canvas.top, bottom: r.bottom - canvas.top, w: r.width, h: r.height, el: p };
    });
    // The text area of a page: 1 inch margins on the first section, 1000 twips on the second.
    const pageOf = (y) => pages.findIndex((p) => y >= p.top && y <= p.bottom);
    const margin = (p) => (p.w > p.h ? 1000 / 15 : 96);
    const outside = [];
    // The boxes of the text itself (not of the gaps between pages).
    const lines = (el) => {
      const out = [];
      const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let n = walk.nextNode(); n; n = walk.nextNode()) {
        if (n.parentElement.closest('.w-gap')) continue;
        const range = document.createRange();
        range.selectNodeContents(n);
        for (const r of range.getClientRects()) if (r.height > 0) out.push({ top: r.top - canvas.top, bottom: r.bottom - canvas.top });
      }
      return out;
    };
    for (const p of document.querySelectorAll('.w-body > p, .w-body td')) {
      if (p.closest('.w-gap')) continue;
      for (const l of lines(p)) {
        const i = pageOf(l.top);
        // Glyphs may reach a little past their line box.
        if (i < 0 || l.top < pages[i].top + margin(pages[i]) - 4 || l.bottom > pages[i].bottom - margin(pages[i]) + 4) {
          outside.push(p.textContent.slice(0, 20));
          break;
        }
      }
    }
    const paraPages = (start) => {
      const p = [...document.querySelectorAll('.w-body > p')].find((e) => e.textContent.startsWith(start));
      return [...new Set(lines(p).map((l) => pageOf(l.top)))].map((i) => [i, lines(p).filter((l) => pageOf(l.top) === i).length]);
    };
    const note = [...document.querySelectorAll('.w-body sup.w-note')][0].getBoundingClientRect();
    return {
      outside: [...new Set(outside)],
      long: paraPages('long0'),
      kept: paraPages('kept0').map(([i]) => i),
      copies: [...document.querySelectorAll('.w-hdr-copy')].map((t) => t.textContent),
      notePage: pageOf(note.top - canvas.top),
      noteText: pages.map((p) => p.el.querySelector('.w-fnotes')?.textContent || ''),
      sizes: pages.map((p) => [Math.round(p.w), Math.round(p.h)]),
      lastPage: pageOf(lines([...document.querySelectorAll('.w-body > p')].pop())[0].top),
      gapInTable: [...document.querySelectorAll('.w-body tr.w-gap')].length,
    };
  });
  assert.deepEqual(view.outside, [], 'lines drawn outside the text area of their page');
  assert.equal(view.long.length, 2, `the long paragraph runs over two pages: ${JSON.stringify(view.long)}`);
  assert.ok(view.long.every(([, n]) => n >= 2), `no widow or orphan: ${JSON.stringify(view.long)}`);
  assert.equal(view.kept.length, 1, 'lines kept together stay on one page');
  assert.ok(view.gapInTable >= 1, 'the table breaks between rows');
  assert.ok(view.copies.length >= 1 && view.copies.every((t) => t === '머리 A머리 B'), `header rows repeated: ${view.copies}`);
  assert.match(view.noteText[view.notePage], /1 각주 본문입니다/, 'the footnote sits on the page that cites it');
  assert.equal(view.noteText.filter(Boolean).length, 1);
  assert.deepEqual(view.sizes[view.lastPage], [1123, 794], 'the landscape section has its own page size');
  assert.deepEqual(view.sizes[0], [794, 1123]);
  assert.ok(view.lastPage === view.sizes.length - 1);
  assert.deepEqual(problems, []);
  await page.close();
});

test('typing in a paragraph split over two pages keeps the layout sound', async () => {
  const { page } = await w.mount(docx([...Array.from({ length: 30 }, (_, i) => para(`채움 ${i}`)), para(words(400, 'long'))].join('')), 'split.docx');
  const before = await page.evaluate(() => document.querySelectorAll('.w-body > p .w-gap').length);
  assert.equal(before, 1, 'one break inside the long paragraph');
  await page.evaluate(() => {
    const p = [...document.querySelectorAll('.w-body > p')].pop();
    const range = document.createRange();
    range.setStart(p.firstChild.firstChild || p.firstChild, 0);
    range.collapse(true);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    document.querySelector('.w-body').focus();
  });
  await page.keyboard.insertText('앞에 넣은 글 '.repeat(20));
  await page.waitForTimeout(300);
  const after = await page.evaluate(() => ({
    gaps: document.querySelectorAll('.w-body > p .w-gap').length,
    text: window.handle.read().split('\n').pop().slice(0, 12),
  }));
  assert.equal(after.gaps, 1);
  assert.equal(after.text, '앞에 넣은 글 앞에 넣');
  await page.close();
});

// Typing that keeps a paragraph's height leaves the pages alone; typing that adds a line to the
// last paragraph of a page moves it on as before.
test('typing at the foot of a page: a paragraph that grows a line is laid out again', async () => {
  const { page } = await w.mount(docx(Array.from({ length: 80 }, (_, i) => para(`한 줄 문단 ${i}`)).join('')), 'foot.docx');
  const lastOnFirst = await page.evaluate(() => {
    const first = document.querySelector('.w-pages .w-page').getBoundingClientRect();
    const paras = [...document.querySelectorAll('.w-body > p')];
    const i = paras.findLastIndex((p) => p.getBoundingClientRect().bottom <= first.bottom);
    const range = document.createRange();
    range.setStart(paras[i].firstChild.firstChild, 3);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    document.querySelector('.w-body').focus();
    return paras[i].textContent;
  });
  // One letter: same height, so no new layout pass, and the page break stays put.
  const gapAt = () => page.evaluate(() => document.querySelector('.w-body .w-gap').getBoundingClientRect().top - document.querySelector('.w-canvas').getBoundingClientRect().top);
  const gap0 = await gapAt();
  await page.keyboard.type('가');
  await page.waitForTimeout(300);
  assert.equal(await gapAt(), gap0);
  // Then words enough for a second line, typed a key at a time.
  await page.keyboard.type(' 덧붙인 말'.repeat(12), { delay: 5 });
  await page.waitForTimeout(400);
  const placed = await page.evaluate((text) => {
    const pages = [...document.querySelectorAll('.w-pages > .w-page:not(.w-measure)')].map((g) => g.getBoundingClientRect());
    const p = [...document.querySelectorAll('.w-body > p')].find((x) => x.textContent.startsWith(text.slice(0, 3)) && x.textContent.includes('덧붙인'));
    const range = document.createRange();
    range.selectNodeContents(p);
    // Glyphs may reach a little past their line box.
    return [...range.getClientRects()].filter((r) => r.width > 0).map((r) => pages.some((g) => r.top >= g.top + 96 - 4 && r.bottom <= g.bottom - 96 + 4));
  }, lastOnFirst);
  assert.ok(placed.length > 1);
  assert.ok(placed.every(Boolean), 'every line of the grown paragraph lies inside a page\'s text area');
  await page.close();
});

test('a line is as tall as its text: a paragraph set smaller than its style takes the smaller height', async () => {
  const small = '<w:p><w:pPr><w:rPr><w:sz w:val="16"/></w:rPr></w:pPr><w:r><w:rPr><w:sz w:val="16"/></w:rPr><w:t>작은 글</w:t></w:r></w:p>';
  const empty = '<w:p><w:pPr><w:rPr><w:sz w:val="16"/></w:rPr></w:pPr></w:p>';
  const { page } = await w.mount(docx([para('보통 글'), small, empty].join('')), 'sizes.docx');
  const heights = await page.evaluate(() => [...document.querySelectorAll('.w-body > p')].map((p) => p.offsetHeight));
  // 8 pt text takes about 12.5 px a line (its 11 pt style would give 17 px), an empty 8 pt
  // line too.
  assert.ok(heights[1] < 14 && heights[1] < heights[0], `${heights}`);
  assert.ok(heights[2] < 14, `${heights}`);
  await page.close();
});
