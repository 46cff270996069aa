// Pictures, charts and printing of the spreadsheet editor in Chromium through the real site:
// what is drawn where the drawing part anchors it, charts that follow their cells, and the print
// preview's pages from the sheet's page set-up.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { useSite } from '../../../test/support/site.mjs';
import { unzip } from './support/zip.mjs';
import { editorPage } from './support/page.mjs';
import { NS, REL, png, rels, zip } from './support/package.mjs';
import { printCount, setPrintField } from './support/grid.mjs';

const site = useSite();
let page;
let problems;

before(async () => {
  ({ page, problems } = await site.koreanPage({ viewport: { width: 1100, height: 700 } }));
});

const XDR = 'xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"';
const cellPoint = (tag, [c, r]) => `<xdr:${tag}><xdr:col>${c}</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>${r}</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:${tag}>`;
const picture = (id, rid) => `<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="${id}" name="Picture ${id}"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip xmlns:r="${REL}" r:embed="${rid}"/></xdr:blipFill><xdr:spPr/></xdr:pic>`;
const chartFrame = (id, rid) => `<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="${id}" name="Chart ${id}"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:r="${REL}" r:id="${rid}"/></a:graphicData></a:graphic></xdr:graphicFrame>`;
const columnChart = (ref, rgb, cache) => `<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:autoTitleDeleted val="1"/><c:plotArea><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/>
<c:ser><c:idx val="0"/><c:order val="0"/><c:spPr><a:solidFill><a:srgbClr val="${rgb}"/></a:solidFill></c:spPr><c:val><c:numRef><c:f>${ref}</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val="${cache.length}"/>${cache.map((v, i) => `<c:pt idx="${i}"><c:v>${v}</c:v></c:pt>`).join('')}</c:numCache></c:numRef></c:val></c:ser>
<c:axId val="1"/><c:axId val="2"/></c:barChart><c:catAx><c:axId val="1"/><c:axPos val="b"/><c:crossAx val="2"/></c:catAx><c:valAx><c:axId val="2"/><c:axPos val="l"/><c:majorGridlines/><c:numFmt formatCode="#,##0" sourceLinked="0"/><c:crossAx val="1"/></c:valAx></c:plotArea><c:plotVisOnly val="1"/></c:chart></c:chartSpace>`;

// Two sheets: the first with a frozen header row, a red PNG over B6:D10, an EMF at B13 and a blue
// column chart over F2:L17 reading B2:B4; the second a green chart whose cells are in no sheet.
function drawnWorkbook() {
  const rows = [['품목', '수량'], ['가', 10], ['나', 20], ['다', 30]].map((row, r) => `<row r="${r + 1}">${row.map((v, c) => {
    const ref = `${'AB'[c]}${r + 1}`;
    return typeof v === 'number' ? `<c r="${ref}"><v>${v}</v></c>` : `<c r="${ref}" t="inlineStr"><is><t>${v}</t></is></c>`;
  }).join('')}</row>`).join('');
  return zip({
    '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Default Extension="emf" ContentType="image/x-emf"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/><Override PartName="/xl/drawings/drawing2.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/><Override PartName="/xl/charts/chart1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawingml.chart+xml"/><Override PartName="/xl/charts/chart2.xml" ContentType="application/vnd.openxmlformats-officedocument.drawingml.chart+xml"/></Types>',
    '_rels/.rels': rels([['rId1', 'officeDocument', 'xl/workbook.xml']]),
    'xl/workbook.xml': `<workbook ${NS}><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/><sheet name="캐시" sheetId="2" r:id="rId2"/></sheets></workbook>`,
    'xl/_rels/workbook.xml.rels': rels([['rId1', 'worksheet', 'worksheets/sheet1.xml'], ['rId2', 'worksheet', 'worksheets/sheet2.xml']]),
    'xl/worksheets/sheet1.xml': `<worksheet ${NS}><sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews><sheetData>${rows}</sheetData><drawing r:id="rId1"/></worksheet>`,
    'xl/worksheets/_rels/sheet1.xml.rels': rels([['rId1', 'drawing', '../drawings/drawing1.xml']]),
    'xl/worksheets/sheet2.xml': `<worksheet ${NS}><sheetData/><drawing r:id="rId1"/></worksheet>`,
    'xl/worksheets/_rels/sheet2.xml.rels': rels([['rId1', 'drawing', '../drawings/drawing2.xml']]),
    'xl/drawings/drawing1.xml': `<xdr:wsDr ${XDR}><xdr:twoCellAnchor>${cellPoint('from', [1, 5])}${cellPoint('to', [3, 9])}${picture(2, 'rId1')}<xdr:clientData/></xdr:twoCellAnchor>`
      + `<xdr:oneCellAnchor>${cellPoint('from', [1, 12])}<xdr:ext cx="1219200" cy="381000"/>${picture(3, 'rId2')}<xdr:clientData/></xdr:oneCellAnchor>`
      + `<xdr:twoCellAnchor>${cellPoint('from', [5, 1])}${cellPoint('to', [11, 16])}${chartFrame(4, 'rId3')}<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>`,
    'xl/drawings/_rels/drawing1.xml.rels': rels([['rId1', 'image', '../media/image1.png'], ['rId2', 'image', '../media/image2.emf'], ['rId3', 'chart', '../charts/chart1.xml']]),
    'xl/drawings/drawing2.xml': `<xdr:wsDr ${XDR}><xdr:twoCellAnchor>${cellPoint('from', [1, 1])}${cellPoint('to', [7, 15])}${chartFrame(2, 'rId1')}<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>`,
    'xl/drawings/_rels/drawing2.xml.rels': rels([['rId1', 'chart', '../charts/chart2.xml']]),
    'xl/media/image1.png': png(8, 8, [255, 0, 0]),
    'xl/media/image2.emf': Buffer.from([1, 0, 0, 0, 0x6c, 0, 0, 0]),
    'xl/charts/chart1.xml': columnChart('Sheet1!$B$2:$B$4', '0000FF', [10, 20, 30]),
    'xl/charts/chart2.xml': columnChart("'없는 시트'!$B$2:$B$4", '00B050', [5, 15, 25]),
  });
}

const mount = (bytes, name) => editorPage(site, page, { fresh: () => { problems.length = 0; } }).mount(bytes, name);

// Pixels of the grid's canvas (CSS pixels) counted by colour: {red, blue, green, other, white}.
async function colours(x, y, w, h) {
  // Two frames: a picture decoded after the first paint asks for another.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate(([x0, y0, w0, h0]) => {
    const c = document.querySelector('.sp-canvas');
    const k = window.devicePixelRatio;
    const d = c.getContext('2d').getImageData(Math.round(x0 * k), Math.round(y0 * k), Math.max(1, Math.round(w0 * k)), Math.max(1, Math.round(h0 * k))).data;
    const n = { red: 0, blue: 0, green: 0, white: 0, other: 0 };
    for (let i = 0; i < d.length; i += 4) {
      const [r, g, b] = [d[i], d[i + 1], d[i + 2]];
      if (r > 240 && g < 15 && b < 15) n.red++;
      else if (r < 15 && g < 15 && b > 240) n.blue++;
      else if (r < 15 && g > 160 && g < 190 && b > 70 && b < 100) n.green++;
      else if (r > 250 && g > 250 && b > 250) n.white++;
      else n.other++;
    }
    return n;
  }, [x, y, w, h]);
}

const scrollTo = (top) => page.evaluate((t) => { const s = document.querySelector('.sp-scroll'); s.scrollTop = t; s.dispatchEvent(new Event('scroll')); }, top);

// Default geometry at 100 %: row headers 36 px wide, column headers 20 px high, columns 64 px
// and rows 20 px, so cell (r, c) starts at (36 + 64c, 20 + 20r).
const cellX = (c) => 36 + 64 * c;
const cellY = (r) => 20 + 20 * r;

test('pictures are drawn at their anchors, scroll with the body pane under the frozen rows, and stay in the saved file', async () => {
  const bytes = drawnWorkbook();
  await mount(bytes, '그림.xlsx');
  // The PNG fills B6:D10 and nothing outside it.
  const inside = await colours(cellX(1) + 2, cellY(5) + 2, 128 - 4, 80 - 4);
  assert.equal(inside.red, inside.red + inside.other + inside.white + inside.blue, JSON.stringify(inside));
  const left = await colours(cellX(0) + 2, cellY(5) + 2, 60, 80 - 4);
  assert.equal(left.red, 0);
  // The EMF is a placeholder box of its one-cell extent (128 × 40 px), not left blank.
  const emf = await colours(cellX(1) + 4, cellY(12) + 4, 40, 10);
  assert.ok(emf.other > 0 && emf.red === 0, JSON.stringify(emf));
  // Scrolled by five rows the picture moves up five rows, but never over the frozen row 1.
  await scrollTo(100);
  const moved = await colours(cellX(1) + 2, cellY(1) + 2, 124, 56);
  assert.ok(moved.red > 0.95 * (moved.red + moved.other + moved.white), JSON.stringify(moved));
  const frozen = await colours(cellX(1) + 2, cellY(0) + 2, 124, 16);
  assert.equal(frozen.red, 0);
  await scrollTo(0);
  // An edit and a save leave the drawing, its picture and chart parts byte for byte.
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'A6', value: '메모' }));
  await page.mouse.click(cellX(0) + 10, cellY(3) + 10);
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => window.saved.length > 0);
  const saved = unzip(Buffer.from(await page.evaluate(() => window.saved.pop().b64), 'base64'));
  const before = unzip(bytes);
  for (const name of ['xl/drawings/drawing1.xml', 'xl/drawings/_rels/drawing1.xml.rels', 'xl/media/image1.png', 'xl/media/image2.emf', 'xl/charts/chart1.xml', 'xl/worksheets/_rels/sheet1.xml.rels']) {
    assert.ok(saved.get(name) && saved.get(name).equals(before.get(name)), name);
  }
  assert.match(saved.get('xl/worksheets/sheet1.xml').toString(), /<drawing r:id="rId1"\/>/);
  assert.deepEqual(problems, []);
});

test('a chart is drawn from its cells and redrawn when they change; without its cells it shows its cache', async () => {
  await mount(drawnWorkbook(), '차트.xlsx');
  const box = [cellX(5) + 4, cellY(1) + 4, 64 * 6 - 8, 20 * 15 - 8];
  const first = await colours(...box);
  assert.ok(first.blue > 500, JSON.stringify(first));
  // Columns of 10, 20 and 30 on an axis to 30; B2 raised to 30 makes them 30, 20, 30: a third
  // more blue on the same axis.
  await page.evaluate(() => window.editor.call('sheet.set', { ref: 'B2', value: 30 }));
  const raised = await colours(...box);
  assert.ok(raised.blue > first.blue * 1.2 && raised.blue < first.blue * 1.45, `${first.blue} → ${raised.blue}`);
  // Zero everywhere: no column left.
  for (const ref of ['B2', 'B3', 'B4']) await page.evaluate((r) => window.editor.call('sheet.set', { ref: r, value: 0 }), ref);
  assert.equal((await colours(...box)).blue, 0);
  await page.evaluate(() => window.editor.undo());
  assert.ok((await colours(...box)).blue > 0);
  // The second sheet's chart reads a sheet the workbook lacks: its cached values are drawn.
  await page.evaluate(() => window.editor.execute('sheet:show', { name: '캐시' }));
  const cached = await colours(cellX(1) + 4, cellY(1) + 4, 64 * 6 - 8, 20 * 14 - 8);
  assert.ok(cached.green > 500, JSON.stringify(cached));
  assert.deepEqual(problems, []);
});

// One sheet of 100 rows × 3 columns of numbers, and whatever page elements are given.
function tallWorkbook(pageXml = '') {
  const rows = Array.from({ length: 100 }, (_, r) => `<row r="${r + 1}">${[0, 1, 2].map((c) => `<c r="${'ABC'[c]}${r + 1}"><v>${r * 3 + c}</v></c>`).join('')}</row>`).join('');
  return zip({
    '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>',
    '_rels/.rels': rels([['rId1', 'officeDocument', 'xl/workbook.xml']]),
    'xl/workbook.xml': `<workbook ${NS}><sheets><sheet name="긴 표" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/></workbook>`,
    'xl/_rels/workbook.xml.rels': rels([['rId1', 'worksheet', 'worksheets/sheet1.xml']]),
    'xl/worksheets/sheet1.xml': `<worksheet ${NS}><sheetData>${rows}</sheetData>${pageXml}</worksheet>`,
  });
}


test('the print-preview button shows the pages of the page set-up, whose changes reach the saved file and read back', async () => {
  await mount(tallWorkbook(), '인쇄.xlsx');
  await page.click('button[data-action="print"]');
  await page.waitForSelector('.sp-print .sp-print-page');
  // A4 portrait, normal margins: 48 rows of 20 px to a page.
  assert.equal(await printCount(page), '3쪽');
  assert.equal(await page.$$eval('.sp-print-page', (p) => p.length), 3);
  const steps = [
    ['orientation', 'landscape', '4쪽'],
    ['fit', true, '1쪽'],
    ['fit', false, '4쪽'],
    ['area', 'A1:C40', '2쪽'],
    ['rows', '1:2', '2쪽'],
    ['area', 'A1:B', '2쪽'], // not a range: marked, and the last good layout stays
  ];
  for (const [field, value, count] of steps) {
    await setPrintField(page, field, value);
    assert.equal(await printCount(page), count, `${field} = ${value}`);
  }
  assert.equal(await page.$eval('.sp-print [name="area"]', (f) => f.hasAttribute('aria-invalid')), true);
  await setPrintField(page, 'area', 'A1:C40');
  await setPrintField(page, 'gridLines', true);
  // Printing draws every page into a frame of its own and prints that frame.
  await page.evaluate(() => {
    window.printedPages = null;
    new MutationObserver((list) => {
      for (const m of list) for (const n of m.addedNodes) {
        if (n.tagName === 'IFRAME' && n.title === 'print') n.contentWindow.print = () => { window.printedPages = n.contentDocument.images.length; };
      }
    }).observe(document.body, { childList: true });
  });
  await page.click('.sp-print [data-print="go"]');
  await page.waitForFunction(() => window.printedPages !== null);
  assert.equal(await page.evaluate(() => window.printedPages), 2);
  await page.click('.sp-print [data-print="close"]');
  assert.equal(await page.$('.sp-print'), null);
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => window.saved.length > 0);
  const saved = Buffer.from(await page.evaluate(() => window.saved.pop().b64), 'base64');
  const parts = unzip(saved);
  const sheetXml = parts.get('xl/worksheets/sheet1.xml').toString();
  assert.match(sheetXml, /<printOptions gridLines="1"\/><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"\/><pageSetup paperSize="9" orientation="landscape"\/><\/worksheet>/);
  const wb = parts.get('xl/workbook.xml').toString();
  assert.match(wb, /<definedNames><definedName name="_xlnm.Print_Area" localSheetId="0">'긴 표'!\$A\$1:\$C\$40<\/definedName><definedName name="_xlnm.Print_Titles" localSheetId="0">'긴 표'!\$1:\$2<\/definedName><\/definedNames><calcPr/);
  // Opened again, the preview starts from what was saved.
  await mount(saved, '인쇄.xlsx');
  await page.click('button[data-action="print"]');
  await page.waitForSelector('.sp-print .sp-print-page');
  assert.equal(await printCount(page), '2쪽');
  assert.deepEqual(await page.evaluate(() => { const f = document.querySelector('.sp-print form').elements; return [f.orientation.value, f.area.value, f.rows.value, f.gridLines.checked]; }), ['landscape', 'A1:C40', '1:2', true]);
  assert.deepEqual(problems, []);
});

test('a sheet fitted to one page wide by its file prints so; pictures and charts are on the printed page', async () => {
  await mount(tallWorkbook('<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><pageSetup fitToWidth="1" fitToHeight="0"/>'), '맞춤.xlsx');
  await page.click('button[data-action="print"]');
  await page.waitForSelector('.sp-print .sp-print-page');
  // fitToPage is not set in sheetPr: the fit numbers wait unused, the scale (100 %) applies.
  assert.equal(await printCount(page), '3쪽');
  await setPrintField(page, 'fit', true);
  assert.equal(await printCount(page), '3쪽'); // one page wide is already met; any number tall
  await setPrintField(page, 'fitHeight', '1');
  assert.equal(await printCount(page), '1쪽');
  await mount(drawnWorkbook(), '그림.xlsx');
  await page.click('button[data-action="print"]');
  await page.waitForSelector('.sp-print .sp-print-page');
  const seen = await page.$eval('.sp-print-page', (c) => {
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let red = 0; let blue = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i] > 240 && d[i + 1] < 15 && d[i + 2] < 15) red++;
      if (d[i] < 15 && d[i + 1] < 15 && d[i + 2] > 240) blue++;
    }
    return { red, blue };
  });
  assert.ok(seen.red > 100 && seen.blue > 100, JSON.stringify(seen));
  assert.deepEqual(problems, []);
});
