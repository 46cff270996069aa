// Printing in Chromium through the real site: the sheet's headers and footers on every page
// (first, odd and even ones apart), manual page breaks, and printing the active sheet, the whole
// workbook or the selection.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { useSite } from '../../../test/support/site.mjs';
import { editorPage } from './support/page.mjs';
import { NS, rels, zip } from './support/package.mjs';
import { gridMouse, printCount as count, setPrintField } from './support/grid.mjs';

const site = useSite();
let page;
let problems;
let ed;

before(async () => {
  ({ page, problems } = await site.koreanPage({ viewport: { width: 1100, height: 800 } }));
  ed = editorPage(site, page, { fresh: () => { problems.length = 0; } });
});

const rowsOf = (n) => Array.from({ length: n }, (_, r) => `<row r="${r + 1}"><c r="A${r + 1}"><v>${r}</v></c><c r="B${r + 1}"><v>${r * 2}</v></c></row>`).join('');

// Sheet "보고" has 60 rows, a header on odd pages only in the centre, a footer on the right, a
// first page of its own, and breaks before rows 11 and 31; sheet "둘째" 10 rows and no header.
function workbook() {
  const hf = '<headerFooter differentFirst="1"><oddHeader>&amp;C&amp;"Arial,Bold"&amp;20제목 &amp;A</oddHeader><oddFooter>&amp;R&amp;P / &amp;N</oddFooter><firstFooter>&amp;L첫 쪽</firstFooter></headerFooter>';
  const breaks = '<rowBreaks count="2" manualBreakCount="2"><brk id="10" max="16383" man="1"/><brk id="30" max="16383" man="1"/></rowBreaks>';
  return zip({
    '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>',
    '_rels/.rels': rels([['rId1', 'officeDocument', 'xl/workbook.xml']]),
    'xl/workbook.xml': `<workbook ${NS}><sheets><sheet name="보고" sheetId="1" r:id="rId1"/><sheet name="둘째" sheetId="2" r:id="rId2"/></sheets></workbook>`,
    'xl/_rels/workbook.xml.rels': rels([['rId1', 'worksheet', 'worksheets/sheet1.xml'], ['rId2', 'worksheet', 'worksheets/sheet2.xml']]),
    'xl/worksheets/sheet1.xml': `<worksheet ${NS}><sheetData>${rowsOf(60)}</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>${hf}${breaks}</worksheet>`,
    'xl/worksheets/sheet2.xml': `<worksheet ${NS}><sheetData>${rowsOf(10)}</sheetData></worksheet>`,
  });
}


// Dark pixels of each preview page in the header band (the top margin), the footer band's left
// and right thirds: [{header, footerLeft, footerRight}].
const bands = () => page.$$eval('.sp-print-page', (pages) => pages.map((c) => {
  const g = c.getContext('2d');
  const dark = (x, y, w, h) => {
    const d = g.getImageData(Math.round(x), Math.round(y), Math.round(w), Math.round(h)).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] < 300) n++;
    return n;
  };
  const k = c.width / (8.27 * 96); // canvas pixels per CSS pixel at 96 dpi
  const inch = 96 * k;
  return {
    header: dark(0, 0, c.width, 0.72 * inch),
    footerLeft: dark(0, c.height - 0.72 * inch, c.width / 3, 0.72 * inch),
    footerRight: dark((2 * c.width) / 3, c.height - 0.72 * inch, c.width / 3, 0.72 * inch),
  };
}));

test('headers, footers and manual breaks on the preview and in the printout; active sheet, workbook or selection', async () => {
  await ed.mount(workbook(), '보고서.xlsx');
  await page.click('button[data-action="print"]');
  await page.waitForSelector('.sp-print .sp-print-page');
  // Breaks before rows 11 and 31 cut 60 rows into 10, 20 and 30.
  assert.equal(await count(page), '3쪽');
  let seen = await bands();
  // The first page has its own footer (left) and no header; the others the odd ones.
  assert.equal(seen[0].header, 0, JSON.stringify(seen));
  assert.ok(seen[0].footerLeft > 5 && seen[0].footerRight === 0, JSON.stringify(seen));
  for (const p of seen.slice(1)) assert.ok(p.header > 50 && p.footerRight > 10 && p.footerLeft === 0, JSON.stringify(seen));

  // Fitted to one page, the breaks no longer count.
  await setPrintField(page, 'fit', true);
  assert.equal(await count(page), '1쪽');
  await setPrintField(page, 'fit', false);

  // The whole workbook: three pages and the second sheet's one, numbered through.
  await setPrintField(page, 'what', 'book');
  assert.equal(await count(page), '4쪽');
  seen = await bands();
  assert.equal(seen[3].header + seen[3].footerRight, 0, 'the second sheet has no header or footer');

  // Printed: four pictures of A4 in the frame.
  await page.evaluate(() => {
    window.printed = null;
    new MutationObserver((list) => {
      for (const m of list) for (const n of m.addedNodes) {
        if (n.tagName === 'IFRAME' && n.title === 'print') {
          n.contentWindow.print = () => { window.printed = [...n.contentDocument.images].map((i) => [i.style.width, i.style.height]); };
        }
      }
    }).observe(document.body, { childList: true });
  });
  await page.click('.sp-print [data-print="go"]');
  await page.waitForFunction(() => window.printed);
  assert.deepEqual(await page.evaluate(() => window.printed), Array(4).fill(['8.27in', '11.69in']));
  await page.click('.sp-print [data-print="close"]');

  // The selection A1:B5 alone: one page.
  const mouse = gridMouse(page);
  await mouse.at();
  await mouse.drag(36 + 10, 20 + 10, 100 + 10, 100 + 10);
  await page.click('button[data-action="print"]');
  await page.waitForSelector('.sp-print .sp-print-page');
  await setPrintField(page, 'what', 'selection');
  assert.equal(await count(page), '1쪽');
  assert.deepEqual(problems, []);
});
