// The grid drawn after scrolling is the grid drawn afresh at the same place: nothing a frame
// leaves behind (text drawn without a clip of its own, measured widths kept per font) shows in
// the next one.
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
  ({ page, problems } = await site.koreanPage({ viewport: { width: 1000, height: 600 } }));
  editor = editorPage(site, page, { fresh: () => { problems.length = 0; } });
});

// Numbers, text with descenders and brackets, Hangul, text overflowing into empty neighbours,
// a number too wide for its column, and bold and italic cells.
const STYLES = '<fonts count="3"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font><font><i/><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="3"><xf/><xf fontId="1" applyFont="1"/><xf fontId="2" applyFont="1"/></cellXfs>';
function book() {
  const text = (ref, t, s = 0) => `<c r="${ref}" t="inlineStr"${s ? ` s="${s}"` : ''}><is><t>${t}</t></is></c>`;
  const rows = [];
  for (let r = 1; r <= 400; r++) {
    rows.push(`<row r="${r}"><c r="A${r}"><v>${r * 1.25}</v></c>${text(`B${r}`, r % 3 ? `jug(${r})|gy_` : `한글 ${r}`, r % 5 === 0 ? 1 : r % 7 === 0 ? 2 : 0)}`
      + `${r % 4 === 0 ? text(`C${r}`, `a long text running over its neighbours ${r}`) : ''}<c r="F${r}"><v>${r % 6 === 0 ? 123456789012345 : r}</v></c></row>`);
  }
  return Buffer.from(workbookPackage({ sheetName: 'S', sheetData: `<sheetData>${rows.join('')}</sheetData>`, styles: STYLES }));
}

const capture = () => page.evaluate(() => window.editor.call('doc.capture'));
const scrollTo = (y) => page.evaluate((top) => new Promise((resolve) => {
  document.querySelector('.sp-scroll').scrollTop = top;
  requestAnimationFrame(() => requestAnimationFrame(resolve));
}), y);

test('a grid scrolled away and back, or paged down to a place, is drawn as a fresh grid there', async () => {
  await editor.mount(book(), 'scroll.xlsx');
  await scrollTo(0);
  const top = await capture();
  const page3 = 3 * 500;
  for (let y = 250; y <= page3; y += 250) await scrollTo(y);
  const paged = await capture();
  await scrollTo(0);
  assert.equal(await capture(), top);
  await editor.mount(book(), 'scroll.xlsx');
  await scrollTo(page3);
  assert.equal(await capture(), paged);
  assert.deepEqual(problems, []);
});
