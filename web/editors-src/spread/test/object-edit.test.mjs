// Pictures and charts picked, moved, resized and deleted with the mouse and keys, in Chromium
// through the real site: each change one undo step, the anchors rewritten in the saved drawing
// part as their kind asks, every other part byte for byte; cropped pictures drawn cropped.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { useSite } from '../../../test/support/site.mjs';
import { editorPage } from './support/page.mjs';
import { NS, REL, png, pngOf, rels, zip } from './support/package.mjs';
import { gridMouse } from './support/grid.mjs';
import { unzip } from './support/zip.mjs';

const site = useSite();
let page;
let problems;
let ed;
let mouse;

before(async () => {
  ({ page, problems } = await site.koreanPage({ viewport: { width: 1100, height: 700 } }));
  ed = editorPage(site, page, { fresh: () => { problems.length = 0; } });
  mouse = gridMouse(page);
});

const XDR = 'xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"';
const cellPoint = (tag, [c, r]) => `<xdr:${tag}><xdr:col>${c}</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>${r}</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:${tag}>`;
const picture = (id, rid, crop = '') => `<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="${id}" name="Picture ${id}"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip xmlns:r="${REL}" r:embed="${rid}"/>${crop}<a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr/></xdr:pic>`;

// A red picture over B6:D10 (two-cell), a green one at B13 128 × 40 px (one-cell), and the
// right half of a red|blue picture (cropped 50 % from the left) over F2:G4.
function workbook() {
  const drawing = `<xdr:wsDr ${XDR}>`
    + `<xdr:twoCellAnchor editAs="oneCell">${cellPoint('from', [1, 5])}${cellPoint('to', [3, 9])}${picture(2, 'rId1')}<xdr:clientData/></xdr:twoCellAnchor>`
    + `<xdr:oneCellAnchor>${cellPoint('from', [1, 12])}<xdr:ext cx="1219200" cy="381000"/>${picture(3, 'rId2')}<xdr:clientData/></xdr:oneCellAnchor>`
    + `<xdr:twoCellAnchor>${cellPoint('from', [5, 1])}${cellPoint('to', [7, 4])}${picture(4, 'rId3', '<a:srcRect l="50000"/>')}<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>`;
  return zip({
    '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/></Types>',
    '_rels/.rels': rels([['rId1', 'officeDocument', 'xl/workbook.xml']]),
    'xl/workbook.xml': `<workbook ${NS}><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>`,
    'xl/_rels/workbook.xml.rels': rels([['rId1', 'worksheet', 'worksheets/sheet1.xml']]),
    'xl/worksheets/sheet1.xml': `<worksheet ${NS}><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData><drawing r:id="rId1"/></worksheet>`,
    'xl/worksheets/_rels/sheet1.xml.rels': rels([['rId1', 'drawing', '../drawings/drawing1.xml']]),
    'xl/drawings/drawing1.xml': drawing,
    'xl/drawings/_rels/drawing1.xml.rels': rels([['rId1', 'image', '../media/image1.png'], ['rId2', 'image', '../media/image2.png'], ['rId3', 'image', '../media/image3.png']]),
    'xl/media/image1.png': png(8, 8, [255, 0, 0]),
    'xl/media/image2.png': png(8, 8, [0, 176, 80]),
    'xl/media/image3.png': pngOf(16, 8, (x) => (x < 8 ? [255, 0, 0] : [0, 0, 255])),
  });
}

// At 100 %: cell (r, c) starts at (36 + 64c, 20 + 20r).
const cellX = (c) => 36 + 64 * c;
const cellY = (r) => 20 + 20 * r;

async function colours(x, y, w, h) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate(([x0, y0, w0, h0]) => {
    const c = document.querySelector('.sp-canvas');
    const k = window.devicePixelRatio;
    const d = c.getContext('2d').getImageData(Math.round(x0 * k), Math.round(y0 * k), Math.round(w0 * k), Math.round(h0 * k)).data;
    const n = { red: 0, blue: 0, green: 0, other: 0 };
    for (let i = 0; i < d.length; i += 4) {
      const [r, g, b] = [d[i], d[i + 1], d[i + 2]];
      if (r > 240 && g < 15 && b < 15) n.red++;
      else if (r < 15 && g < 15 && b > 240) n.blue++;
      else if (r < 15 && g > 160 && g < 190 && b > 70 && b < 100) n.green++;
      else n.other++;
    }
    return n;
  }, [x, y, w, h]);
}


const anchors = (xml) => [...xml.matchAll(/<xdr:(twoCellAnchor|oneCellAnchor)[\s\S]*?<\/xdr:\1>/g)].map((m) => m[0]);
const point = (a, tag) => {
  const m = new RegExp(`<xdr:${tag}><xdr:col>(\\d+)</xdr:col><xdr:colOff>(\\d+)</xdr:colOff><xdr:row>(\\d+)</xdr:row><xdr:rowOff>(\\d+)</xdr:rowOff></xdr:${tag}>`).exec(a);
  return m ? m.slice(1).map(Number) : null;
};

test('a picture moved and resized with the mouse and another deleted with Delete: saved, undone step by step', async () => {
  const bytes = workbook();
  await ed.mount(bytes, '그림.xlsx');
  await mouse.at();
  // The cropped picture shows only its blue half.
  const cropped = await colours(cellX(5) + 2, cellY(1) + 2, 124, 56);
  assert.ok(cropped.blue > 0.9 * (cropped.blue + cropped.other) && cropped.red === 0, JSON.stringify(cropped));

  // The red picture dragged two columns right and two rows down.
  await mouse.drag(cellX(2) + 10, cellY(7) + 10, cellX(4) + 10, cellY(9) + 10);
  let red = await colours(cellX(3) + 2, cellY(7) + 2, 124, 76);
  assert.ok(red.red > 0.95 * (red.red + red.other), JSON.stringify(red));
  assert.equal((await colours(cellX(1) + 2, cellY(5) + 2, 60, 36)).red, 0);
  // Its lower-right handle (now at the corner of F12) dragged one column and one row further.
  await mouse.drag(cellX(5), cellY(11), cellX(6), cellY(12));
  // The green one-cell picture picked and deleted with Delete.
  await mouse.click(cellX(1) + 20, cellY(12) + 20);
  await page.keyboard.press('Delete');
  assert.equal((await colours(cellX(1) + 2, cellY(12) + 2, 120, 36)).green, 0);

  let saved = await ed.save();
  let xml = saved.parts.get('xl/drawings/drawing1.xml').toString();
  let list = anchors(xml);
  assert.equal(list.length, 2, xml);
  assert.deepEqual([point(list[0], 'from'), point(list[0], 'to')], [[3, 0, 7, 0], [6, 0, 12, 0]]);
  assert.match(list[0], /^<xdr:twoCellAnchor editAs="oneCell">/);
  assert.equal(list[1], anchors(unzip(bytes).get('xl/drawings/drawing1.xml').toString())[2]);
  for (const name of ['xl/worksheets/sheet1.xml', 'xl/drawings/_rels/drawing1.xml.rels', 'xl/media/image1.png', 'xl/media/image2.png']) {
    assert.ok(saved.parts.get(name).equals(unzip(bytes).get(name)), name);
  }

  // Three undo steps: the deletion, the resize, the move; the drawing is as it was.
  for (let i = 0; i < 3; i++) await page.evaluate(() => window.editor.undo());
  assert.ok((await colours(cellX(1) + 2, cellY(12) + 2, 120, 36)).green > 100);
  saved = await ed.save();
  assert.equal(saved.parts.get('xl/drawings/drawing1.xml').toString(), unzip(bytes).get('xl/drawings/drawing1.xml').toString());

  // A one-cell picture keeps its kind: moved by command it gets a new from and extent.
  assert.equal(await ed.exec('object:place', { name: 'Picture 3', x: 64 * 3 + 32, y: 20 * 2, w: 64, h: 30 }), true);
  saved = await ed.save();
  xml = saved.parts.get('xl/drawings/drawing1.xml').toString();
  list = anchors(xml);
  assert.deepEqual(point(list[1], 'from'), [3, 32 * 9525, 2, 0]);
  assert.match(list[1], /<xdr:ext cx="609600" cy="285750"\/>/);
  assert.doesNotMatch(list[1], /<xdr:to>/);
  await assert.rejects(ed.exec('object:place', { name: 'Picture 9', x: 1 }), /개체가 없습니다/);
  assert.deepEqual(problems, []);
});

test('arrow keys nudge the picked picture; Escape lets go; read-only pictures stay put', async () => {
  await ed.mount(workbook(), '밀기.xlsx');
  await mouse.at();
  await mouse.click(cellX(2), cellY(7));
  await page.keyboard.down('Shift');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.up('Shift');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Escape');
  await page.keyboard.press('ArrowDown'); // moves the cell cursor now, not the picture
  const saved = await ed.save();
  const first = anchors(saved.parts.get('xl/drawings/drawing1.xml').toString())[0];
  assert.deepEqual(point(first, 'from'), [1, 10 * 9525, 5, 9525]);
  await page.evaluate(() => window.editor.setReadOnly(true));
  await mouse.drag(cellX(2), cellY(7), cellX(5), cellY(9));
  assert.equal((await colours(cellX(4) + 40, cellY(9), 20, 20)).red, 0);
  assert.deepEqual(problems, []);
});
