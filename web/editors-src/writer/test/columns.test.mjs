// Sections in columns: text flows down one column into the next and then onto the next page, a
// column break starts the next column, unequal columns keep their own widths, and a separator
// line is drawn between columns.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite } from './support.mjs';
import { docx, para } from './fixture.mjs';

const w = writerSite();
const sect = (cols) => `<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720"/>${cols}</w:sectPr>`;
const body = [
  ...Array.from({ length: 30 }, (_, i) => para(`A${i} 첫 단의 문단`)),
  '<w:p><w:r><w:br w:type="column"/><w:t>B0 둘째 단</w:t></w:r></w:p>',
  ...Array.from({ length: 70 }, (_, i) => para(`B${i + 1} 이어지는 문단`)),
].join('');

// Column x (px from the text area's left) and width for each case; 15 twips to the pixel.
const CASES = [
  ['equal columns with a separator', '<w:cols w:num="2" w:space="720" w:sep="1"/>', [[0, 4153 / 15], [4873 / 15, 4153 / 15]], true],
  ['unequal columns', '<w:cols w:num="2" w:space="400" w:equalWidth="0"><w:col w:w="3000" w:space="1026"/><w:col w:w="5000"/></w:cols>', [[0, 200], [4026 / 15, 5000 / 15]], false],
];

for (const [name, cols, want, sep] of CASES) {
  test(`columns: ${name}`, async () => {
    const { page, problems } = await w.mount(docx(body, { sect: sect(cols) }), 'cols.docx');
    const got = await page.evaluate(() => {
      const pages = [...document.querySelectorAll('.w-pages > .w-page:not(.w-measure)')].map((p) => p.getBoundingClientRect());
      const paras = [...document.querySelectorAll('.w-body > p')].map((p) => {
        const r = p.getBoundingClientRect();
        const pg = pages.findIndex((g) => r.top >= g.top - 1 && r.top <= g.bottom);
        return { text: p.textContent.split(' ')[0], page: pg, x: r.left - pages[Math.max(0, pg)].left - 96, y: r.top - pages[Math.max(0, pg)].top, w: r.width, bottom: r.bottom - pages[Math.max(0, pg)].top };
      });
      const seps = [...document.querySelectorAll('.w-col-sep')].map((s) => s.getBoundingClientRect().left - pages[0].left - 96);
      return { pages: pages.length, paras, seps };
    });
    const by = (t) => got.paras.find((p) => p.text === t);
    const colOf = (p) => want.findIndex(([x]) => Math.abs(p.x - x) < 1.5);
    // The first column holds A0 to A29; the column break puts B0 at the top of the second.
    for (let i = 0; i < 30; i++) assert.equal(colOf(by(`A${i}`)), 0, `A${i} in the first column`);
    assert.equal(colOf(by('B0')), 1);
    assert.equal(by('B0').page, 0);
    assert.ok(Math.abs(by('B0').y - 96) < 2, `B0 at the page's text top, not at ${by('B0').y}`);
    // Each paragraph has its column's width and stays inside the page's text area.
    for (const p of got.paras) {
      const c = colOf(p);
      assert.ok(c >= 0, `${p.text} at x ${p.x.toFixed(1)} is in no column`);
      assert.ok(Math.abs(p.w - want[c][1]) < 1.5, `${p.text} is ${p.w.toFixed(1)} wide`);
      assert.ok(p.page >= 0 && p.y >= 95 && p.bottom <= 16838 / 15 - 96 + 1, `${p.text} leaves the text area (${p.y.toFixed(1)}..${p.bottom.toFixed(1)})`);
    }
    // The second column flows on to the next page's first column.
    assert.equal(got.pages, 2);
    assert.equal(by('B70').page, 1);
    assert.equal(colOf(by('B70')), 0);
    if (sep) {
      assert.ok(got.seps.length >= 1);
      assert.ok(Math.abs(got.seps[0] - (4153 / 15 + 360 / 15)) < 1.5, `separator at ${got.seps[0]}`);
    } else assert.equal(got.seps.length, 0);
    assert.deepEqual(problems, []);
  });
}
