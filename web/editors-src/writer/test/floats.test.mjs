// Floating pictures and shapes: text flows round a square-wrapped object and passes over and
// under a top-and-bottom one, a page-relative object sits where its page puts it, one without
// wrapping leaves the text where it was, and a text box shows its text in its shape.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite } from './support.mjs';
import { docx } from './fixture.mjs';

const w = writerSite();
const EMU = 9525; // per CSS pixel
const words = (n, tag) => Array.from({ length: n }, (_, i) => `${tag}${i}`).join(' ');
const anchor = ({ h, v, wrap, behind = 0, cx = 192, cy = 96, graphic = '<a:graphic><a:graphicData><a:blip r:embed="rP"/></a:graphicData></a:graphic>' }) =>
  `<w:r><w:drawing><wp:anchor distT="0" distB="0" distL="0" distR="0" behindDoc="${behind}"><wp:simplePos x="0" y="0"/>${h}${v}<wp:extent cx="${cx * EMU}" cy="${cy * EMU}"/>${wrap}<wp:docPr id="1" name="x"/>${graphic}</wp:anchor></w:drawing></w:r>`;
const pos = (axis, rel, off) => `<wp:position${axis} relativeFrom="${rel}"><wp:posOffset>${off * EMU}</wp:posOffset></wp:position${axis}>`;
const p = (runs, text) => `<w:p>${runs}<w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;
const shape = '<a:graphic><a:graphicData><wps:wsp xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:spPr><a:prstGeom prst="roundRect"/><a:solidFill><a:srgbClr val="DDEEFF"/></a:solidFill></wps:spPr><wps:txbx><w:txbxContent><w:p><w:r><w:t>상자 안의 글</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic>';

// Each case: a paragraph with its object, and what the text lines next to it must do.
const CASES = [
  ['square, left of the column', anchor({ h: pos('H', 'margin', 0), v: pos('V', 'paragraph', 0), wrap: '<wp:wrapSquare wrapText="bothSides"/>' }), 'SQ', 'beside'],
  ['square, right of the column', anchor({ h: pos('H', 'margin', 400), v: pos('V', 'paragraph', 20), wrap: '<wp:wrapSquare wrapText="bothSides"/>' }), 'SR', 'beside'],
  ['top and bottom', anchor({ h: pos('H', 'margin', 100), v: pos('V', 'paragraph', 0), wrap: '<wp:wrapTopAndBottom/>' }), 'TB', 'clear'],
  ['no wrap, behind the text', anchor({ h: pos('H', 'margin', 0), v: pos('V', 'paragraph', 0), wrap: '<wp:wrapNone/>', behind: 1 }), 'BH', 'over'],
  ['text box in a shape, square', anchor({ h: pos('H', 'column', 0), v: pos('V', 'paragraph', 0), wrap: '<wp:wrapSquare wrapText="bothSides"/>', graphic: shape }), 'TX', 'beside'],
];

const file = docx(CASES.map(([, obj, tag]) => p(obj, words(160, tag))).join('')
  + `<w:p><w:r><w:br w:type="page"/></w:r></w:p>${p(anchor({ h: pos('H', 'page', 300), v: pos('V', 'page', 480), wrap: '<wp:wrapSquare wrapText="bothSides"/>' }), words(20, 'PG'))}`);

test('text flows round floating objects as their wrapping says', async () => {
  const { page, problems } = await w.mount(file, 'floats.docx');
  const got = await page.evaluate((tags) => {
    const objs = [...document.querySelectorAll('.w-body .w-float-obj')].map((o) => o.getBoundingClientRect());
    const lines = (tag) => {
      const out = [];
      const walk = document.createTreeWalker(document.querySelector('.w-body'), NodeFilter.SHOW_TEXT);
      for (let n = walk.nextNode(); n; n = walk.nextNode()) {
        if (!n.data.includes(`${tag}0`) || n.parentElement.closest('.w-float')) continue;
        const r = document.createRange();
        r.selectNodeContents(n);
        for (const b of r.getClientRects()) if (b.width > 0) out.push({ left: b.left, right: b.right, top: b.top, bottom: b.bottom });
      }
      return out;
    };
    const first = document.querySelector('.w-pages .w-page').getBoundingClientRect();
    const pages = [...document.querySelectorAll('.w-pages > .w-page:not(.w-measure)')].map((g) => g.getBoundingClientRect().top);
    const box = document.querySelector('.w-txbx');
    return {
      objs, lines: tags.map(lines), left: first.left, pages,
      txbx: box ? { text: box.textContent, fill: box.parentElement.querySelector('rect')?.getAttribute('fill') } : null,
    };
  }, [...CASES.map((c) => c[2]), 'PG']);
  assert.equal(got.objs.length, CASES.length + 1);
  CASES.forEach(([name, , , want], i) => {
    const o = got.objs[i];
    const lines = got.lines[i];
    const beside = lines.filter((l) => l.bottom > o.top + 3 && l.top < o.bottom - 3); // glyph boxes overhang their lines a little
    assert.ok(lines.length > 5, name);
    if (want === 'beside') {
      assert.ok(beside.length >= 2, `${name}: lines run beside the object`);
      for (const l of beside) assert.ok(l.right <= o.left + 1 || l.left >= o.right - 1, `${name}: a line crosses the object (${l.left}..${l.right} against ${o.left}..${o.right})`);
    } else if (want === 'clear') {
      assert.equal(beside.length, 0, `${name}: no line beside the object`);
    } else {
      assert.ok(beside.some((l) => l.left < o.right && l.right > o.left), `${name}: the text runs over the object`);
    }
  });
  // Placed from the margin (96 px) or the column.
  assert.ok(Math.abs(got.objs[0].left - got.left - 96) < 1.5);
  assert.ok(Math.abs(got.objs[1].left - got.left - 96 - 400) < 1.5);
  // The page-relative picture sits 480 px below the top of the page of its paragraph.
  const last = got.objs[CASES.length];
  const pageTop = got.pages.filter((t) => t <= last.top).pop();
  assert.ok(Math.abs(last.top - pageTop - 480) < 2, `page-relative picture at ${last.top - pageTop}`);
  assert.ok(Math.abs(last.left - got.left - 300) < 1.5);
  assert.equal(got.txbx.text, '상자 안의 글');
  assert.equal(got.txbx.fill, '#DDEEFF');
  assert.deepEqual(problems, []);
});
