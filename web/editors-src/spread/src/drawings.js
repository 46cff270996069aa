// Pictures and charts of a sheet's drawing, painted over the cells of each pane at their anchors.
// Offsets arrive in EMU (914400 to the inch, 9525 to a pixel at 96 dpi); a cell offset never
// reaches past its cell, as in the program that wrote it.
import { drawChart } from './charts.js';

const EMU_PX = 9525;
const HANDLE = 8;
const HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

const TYPES = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', jpe: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', dib: 'image/bmp', svg: 'image/svg+xml', webp: 'image/webp', ico: 'image/x-icon' };

// The object's rectangle in sheet pixels at zoom 1: {x, y, w, h}.
export function objectRect(sheet, a) {
  const at = (axis, i, off) => axis.pos(i) + Math.min(off / EMU_PX, axis.sizeOf(i));
  if (a.kind === 'absolute') return { x: a.pos[0] / EMU_PX, y: a.pos[1] / EMU_PX, w: a.ext[0] / EMU_PX, h: a.ext[1] / EMU_PX };
  const x = at(sheet.cols, a.from[0], a.from[1]);
  const y = at(sheet.rows, a.from[2], a.from[3]);
  if (a.kind === 'one') return { x, y, w: a.ext[0] / EMU_PX, h: a.ext[1] / EMU_PX };
  return { x, y, w: Math.max(0, at(sheet.cols, a.to[0], a.to[1]) - x), h: Math.max(0, at(sheet.rows, a.to[2], a.to[3]) - y) };
}

// Decoded pictures of one open workbook, by part name; a picture the browser cannot draw (EMF,
// WMF, TIFF …) or fails to decode stays a placeholder box.
export class Pictures {
  constructor(media, onLoad) {
    this.media = media || {};
    this.onLoad = onLoad;
    this.images = new Map();
    this.urls = [];
  }

  get(part) {
    let e = this.images.get(part);
    if (e) return e;
    const type = TYPES[(/\.([a-z0-9]+)$/i.exec(part) || [])[1]?.toLowerCase()];
    const bytes = this.media[part];
    e = { state: type && bytes ? 'loading' : 'none', img: null };
    this.images.set(part, e);
    if (e.state === 'loading') {
      const img = new Image();
      const url = URL.createObjectURL(new Blob([bytes], { type }));
      this.urls.push(url);
      img.src = url;
      img.decode().then(() => { e.state = 'ready'; e.img = img; }, () => { e.state = 'none'; }).then(() => this.onLoad());
    }
    return e;
  }

  dispose() { this.urls.forEach((u) => URL.revokeObjectURL(u)); this.urls = []; this.images.clear(); }
}

function placeholder(ctx, x, y, w, h, label, z) {
  ctx.fillStyle = '#f8f9fa';
  ctx.fillRect(x, y, w, h);
  ctx.strokeStyle = '#9aa0a6';
  ctx.lineWidth = 1;
  ctx.setLineDash([4, 3]);
  ctx.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
  ctx.setLineDash([]);
  ctx.beginPath();
  ctx.moveTo(x, y); ctx.lineTo(x + w, y + h);
  ctx.moveTo(x + w, y); ctx.lineTo(x, y + h);
  ctx.strokeStyle = '#dadce0';
  ctx.stroke();
  if (label && w > 30 && h > 16) {
    ctx.fillStyle = '#5f6368';
    ctx.font = `${(11 * z).toFixed(1)}px system-ui, sans-serif`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(label, x + w / 2, y + h / 2, w - 8);
  }
}

// Paints the sheet's objects in one pane of the grid (its clip is already set).
// view: {sheet, book, pictures, chartData(sheet, chart)}; p: the pane with its origin; the
// selected object gets its frame and handles.
export function paintObjects(ctx, p, sheet, z, pictures, chartData, selected = null) {
  for (const o of sheet.objects || []) {
    const r = objectRect(sheet, o.anchor);
    const x = p.ox + r.x * z;
    const y = p.oy + r.y * z;
    const w = r.w * z;
    const h = r.h * z;
    if (w < 1 || h < 1 || x > p.x + p.w || y > p.y + p.h || x + w < p.x || y + h < p.y) continue;
    ctx.save();
    if (o.kind === 'picture') {
      const pic = pictures ? pictures.get(o.media) : { state: 'none' };
      if (pic.state === 'ready' && o.crop) drawCropped(ctx, pic.img, o.crop, x, y, w, h);
      else if (pic.state === 'ready') ctx.drawImage(pic.img, x, y, w, h);
      else if (pic.state === 'none') placeholder(ctx, x, y, w, h, o.descr || o.name || o.media.split('/').pop(), z);
    } else if (o.kind === 'chart') {
      ctx.beginPath();
      ctx.rect(x, y, w, h);
      ctx.clip();
      drawChart(ctx, o.chart, { x, y, w, h }, chartData(sheet, o.chart), z);
    }
    ctx.restore();
    if (o === selected) paintSelected(ctx, x, y, w, h);
  }
}

// The selection frame and handles of an object at screen rect (x, y, w, h).
export function paintSelected(ctx, x, y, w, h) {
  ctx.save();
  ctx.strokeStyle = '#1a73e8';
  ctx.lineWidth = 1;
  ctx.setLineDash([]);
  ctx.strokeRect(Math.round(x) + 0.5, Math.round(y) + 0.5, Math.round(w) - 1, Math.round(h) - 1);
  ctx.fillStyle = '#ffffff';
  for (const [hx, hy] of handlePoints(x, y, w, h)) {
    ctx.fillRect(hx - HANDLE / 2, hy - HANDLE / 2, HANDLE, HANDLE);
    ctx.strokeRect(hx - HANDLE / 2 + 0.5, hy - HANDLE / 2 + 0.5, HANDLE - 1, HANDLE - 1);
  }
  ctx.restore();
}

export function handlePoints(x, y, w, h) {
  const xs = { w: x, c: x + w / 2, e: x + w };
  const ys = { n: y, c: y + h / 2, s: y + h };
  return HANDLES.map((k) => [xs[k.includes('w') ? 'w' : k.includes('e') ? 'e' : 'c'], ys[k.includes('n') ? 'n' : k.includes('s') ? 's' : 'c'], k]);
}

// A cropped picture (a:srcRect: thousandths of a percent off each side, negative ones adding
// room) drawn over the object's rectangle.
function drawCropped(ctx, img, [l, t, r, b], x, y, w, h) {
  const iw = img.naturalWidth || img.width;
  const ih = img.naturalHeight || img.height;
  const sx = (l / 100000) * iw;
  const sy = (t / 100000) * ih;
  const sw = iw * (1 - (l + r) / 100000);
  const sh = ih * (1 - (t + b) / 100000);
  if (!(sw > 0 && sh > 0)) return;
  // The part of the source inside the picture, and where it lands.
  const cx0 = Math.max(0, sx);
  const cy0 = Math.max(0, sy);
  const cx1 = Math.min(iw, sx + sw);
  const cy1 = Math.min(ih, sy + sh);
  if (cx1 <= cx0 || cy1 <= cy0) return;
  const kx = w / sw;
  const ky = h / sh;
  ctx.drawImage(img, cx0, cy0, cx1 - cx0, cy1 - cy0, x + (cx0 - sx) * kx, y + (cy0 - sy) * ky, (cx1 - cx0) * kx, (cy1 - cy0) * ky);
}

// "Sheet1!$A$1:$B$2", "'My sheet'!A1:A9", "(Sheet1!$A$1:$A$3)": the sheet and the first area.
export function parseSeriesRef(ref) {
  const m = /^\(?\s*(?:'((?:[^']|'')+)'|([^'!(),]+))!\$?([A-Za-z]{1,3})\$?(\d+)(?::\$?([A-Za-z]{1,3})\$?(\d+))?/.exec(ref || '');
  if (!m) return null;
  const col = (s) => [...s.toUpperCase()].reduce((c, ch) => c * 26 + ch.charCodeAt(0) - 64, 0) - 1;
  const c1 = col(m[3]);
  const r1 = Number(m[4]) - 1;
  const c2 = m[5] ? col(m[5]) : c1;
  const r2 = m[6] ? Number(m[6]) - 1 : r1;
  return { sheet: m[1] !== undefined ? m[1].replace(/''/g, "'") : m[2], r1: Math.min(r1, r2), c1: Math.min(c1, c2), r2: Math.max(r1, r2), c2: Math.max(c1, c2) };
}

// The cells of a series' range in reading order, or null when the workbook does not hold them
// (another workbook, a sheet gone, or a range with nothing in it): the chart's cache stands in.
function rangeCells(book, ref) {
  const a = parseSeriesRef(ref);
  if (!a) return null;
  const sheet = book.sheets.find((s) => s.name === a.sheet);
  if (!sheet || (a.r2 - a.r1 + 1) * (a.c2 - a.c1 + 1) > 100000) return null;
  const out = [];
  let any = false;
  for (let r = a.r1; r <= a.r2; r++) {
    for (let c = a.c1; c <= a.c2; c++) {
      const cell = sheet.get(r, c);
      if (cell && cell.t !== '') any = true;
      out.push(cell || null);
    }
  }
  return any ? out : null;
}

const num = (cell) => (cell && (cell.t === 'n' || cell.t === 'd') ? (cell.t === 'd' ? Date.parse(cell.v) / 86400000 + 25569 : Number(cell.v)) : NaN);

// Each group's series with the values the chart shows now.
export function chartData(book, chart, t = (s) => s) {
  let index = 0;
  const groups = chart.groups.map((g) => ({
    ...g,
    src: g,
    series: g.series.map((s) => {
      const vcells = rangeCells(book, s.valRef);
      const ccells = rangeCells(book, s.catRef);
      const ncell = rangeCells(book, s.nameRef);
      const vals = vcells ? vcells.map(num) : s.val.map((v) => (v === null ? NaN : v));
      const cats = ccells ? ccells.map((c) => (c ? (book.display(c) || { text: '' }).text : '')) : s.cat;
      const xs = ccells ? ccells.map(num) : (s.catNum || s.cat.map(Number));
      const name = ncell && ncell[0] ? (book.display(ncell[0]) || { text: '' }).text : s.name || `${t('계열')}${index + 1}`;
      return { name, vals, cats, xs: g.type === 'scatter' && !s.catRef && !s.cat.length ? vals.map((_, j) => j + 1) : xs, format: s.format, index: index++ };
    }),
  }));
  return { groups };
}
