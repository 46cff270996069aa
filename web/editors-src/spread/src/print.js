// Printing: the sheet cut into pages by its page set-up (paper, orientation, margins, scaling or
// fitting to pages, print area, repeated title rows and columns, gridlines, headings), shown in a
// preview and printed as one picture per page through the web view's own printing.
import { Grid, fontCss } from './grid.js';
import { objectRect } from './drawings.js';
import { parseCell, columnName } from './refs.js';
import { printPages } from '../../../lib/editor-kit/print-pages.js';

const DPI = 96;
// Paper sizes by SpreadsheetML's paperSize code, in inches.
export const PAPERS = [
  { code: 9, name: 'A4', w: 8.27, h: 11.69 },
  { code: 8, name: 'A3', w: 11.69, h: 16.54 },
  { code: 11, name: 'A5', w: 5.83, h: 8.27 },
  { code: 13, name: 'B5 (JIS)', w: 7.17, h: 10.12 },
  { code: 1, name: 'Letter', w: 8.5, h: 11 },
  { code: 5, name: 'Legal', w: 8.5, h: 14 },
];
export const MARGINS = {
  normal: [0.7, 0.7, 0.75, 0.75, 0.3, 0.3],
  wide: [1, 1, 1, 1, 0.5, 0.5],
  narrow: [0.25, 0.25, 0.75, 0.75, 0.3, 0.3],
};
const HEAD_W = 36;
const HEAD_H = 20;

export const defaultSetup = () => ({ orientation: '', order: '', paper: 0, scale: 100, fit: false, fitWidth: 1, fitHeight: 1, margins: [...MARGINS.normal], gridLines: false, headings: false, hCentered: false, vCentered: false });

// A Korean user's printer takes A4 unless the file says otherwise.
export function paperOf(setup) {
  const p = PAPERS.find((x) => x.code === setup.paper) || PAPERS[0];
  const land = setup.orientation === 'landscape';
  return { w: (land ? p.h : p.w) * DPI, h: (land ? p.w : p.h) * DPI };
}

const quoteSheet = (name) => (/^[A-Za-z_\u0080-\uffff][\w.\u0080-\uffff]*$/.test(name) && !/^[A-Za-z]{1,3}\d+$/.test(name) ? name : `'${name.replace(/'/g, "''")}'`);

// "A1:D20" (or "$A$1:$D$20") → {r1, c1, r2, c2}; null when it is no range.
export function parseArea(text) {
  const parts = String(text || '').replace(/^.*!/, '').split(':');
  if (parts.length > 2 || (parts.length === 2 && !parts[1])) return null;
  const a = parseCell(parts[0].replace(/\$/g, ''));
  const b = parts[1] ? parseCell(parts[1].replace(/\$/g, '')) : a;
  if (!a || !b) return null;
  return { r1: Math.min(a.r, b.r), c1: Math.min(a.c, b.c), r2: Math.max(a.r, b.r), c2: Math.max(a.c, b.c) };
}

// "1:2" or "$1:$2" → {r1, r2}; "A:B" → {c1, c2}; null otherwise.
export function parseSpan(text, axis) {
  const m = String(text || '').replace(/^.*!/, '').replace(/\$/g, '').trim().split(':');
  if (axis === 'rows') {
    const a = Number(m[0]); const b = Number(m[1] ?? m[0]);
    return Number.isInteger(a) && Number.isInteger(b) && a >= 1 && b >= 1 ? { r1: Math.min(a, b) - 1, r2: Math.max(a, b) - 1 } : null;
  }
  const a = parseCell(`${m[0]}1`); const b = parseCell(`${m[1] ?? m[0]}1`);
  return a && b && /^[A-Za-z]+$/.test(m[0]) && /^[A-Za-z]*$/.test(m[1] ?? '') ? { c1: Math.min(a.c, b.c), c2: Math.max(a.c, b.c) } : null;
}

// The sheet's print area and titles as the defined names hold them.
export function printNames(book, index) {
  const local = (n) => book.names.find((x) => x.name === n && x.sheet === index);
  const area = local('_xlnm.Print_Area');
  const titles = local('_xlnm.Print_Titles');
  const out = { area: '', rows: '', cols: '' };
  if (area) out.area = area.value.split(',')[0].replace(/^.*!/, '').replace(/\$/g, '');
  if (titles) {
    for (const part of titles.value.split(',')) {
      const t = part.replace(/^.*!/, '').replace(/\$/g, '');
      if (/^\d+:\d+$/.test(t)) out.rows = t; else if (/^[A-Za-z]+:[A-Za-z]+$/.test(t)) out.cols = t;
    }
  }
  return out;
}

// The defined-name texts for the workbook: {area, titles} ("" removes a name).
export function printNameTexts(sheetName, { area, rows, cols }) {
  const q = quoteSheet(sheetName);
  const a = parseArea(area);
  const r = parseSpan(rows, 'rows');
  const c = parseSpan(cols, 'cols');
  const abs = (ref) => ref.replace(/([A-Z]+)(\d+)/g, '$$$1$$$2');
  const titles = [];
  if (r) titles.push(`${q}!$${r.r1 + 1}:$${r.r2 + 1}`);
  if (c) titles.push(`${q}!$${columnName(c.c1)}:$${columnName(c.c2)}`);
  return {
    area: a ? `${q}!${abs(`${columnName(a.c1)}${a.r1 + 1}:${columnName(a.c2)}${a.r2 + 1}`)}` : '',
    titles: titles.join(','),
  };
}

// The range printed when no print area is set: every cell with content and every drawn object.
export function usedRange(sheet) {
  let r2 = -1;
  let c2 = -1;
  for (const [k, cell] of sheet.cells) {
    if (!cell || cell.t === '' || (cell.t === 's' && cell.v === '' && !cell.s)) continue;
    const r = Math.floor(k / 16384);
    const c = k % 16384;
    if (r > r2) r2 = r;
    if (c > c2) c2 = c;
  }
  for (const o of sheet.objects || []) {
    const rect = objectRect(sheet, o.anchor);
    r2 = Math.max(r2, sheet.rows.at(rect.y + rect.h - 1));
    c2 = Math.max(c2, sheet.cols.at(rect.x + rect.w - 1));
  }
  return r2 < 0 ? null : { r1: 0, c1: 0, r2, c2 };
}

const sum = (axis, a, b) => (b < a ? 0 : axis.pos(b + 1) - axis.pos(a));

// Cuts a range into bands that fit `room` pixels (at `scale`), each at least one item; a manual
// break (the first item of a new page) always starts one.
function bands(axis, a, b, room, scale, fixed, breaks = []) {
  const out = [];
  let start = a;
  let used = fixed(a);
  const manual = new Set(breaks);
  for (let i = a; i <= b; i++) {
    const s = axis.sizeOf(i) * scale;
    if (i > start && (used + s > room || manual.has(i))) {
      out.push([start, i - 1]);
      start = i;
      used = fixed(i);
    }
    used += s;
  }
  out.push([start, b]);
  return out;
}

// Pages of a range: {paper, scale, pages: [{r1, r2, c1, c2}]}. `sheet` needs rows and cols
// axes (sizeOf, pos); titles: {rows: {r1, r2} | null, cols: {c1, c2} | null}.
export function paginate(sheet, range, setup, titles = {}) {
  const paper = paperOf(setup);
  const [ml, mr, mt, mb] = setup.margins;
  const roomW = Math.max(DPI / 2, paper.w - (ml + mr) * DPI);
  const roomH = Math.max(DPI / 2, paper.h - (mt + mb) * DPI);
  if (!range) return { paper, scale: 1, pages: [], roomW, roomH };
  const hw = setup.headings ? HEAD_W : 0;
  const hh = setup.headings ? HEAD_H : 0;
  const tr = titles.rows;
  const tc = titles.cols;
  const titleH = (r) => (tr && r > tr.r2 ? sum(sheet.rows, tr.r1, tr.r2) : 0);
  const titleW = (c) => (tc && c > tc.c2 ? sum(sheet.cols, tc.c1, tc.c2) : 0);
  // Manual page breaks count unless the pages are fitted, as spreadsheet programs do.
  const rowBreaks = setup.fit ? [] : setup.rowBreaks || [];
  const colBreaks = setup.fit ? [] : setup.colBreaks || [];
  const cut = (scale) => {
    const colBands = bands(sheet.cols, range.c1, range.c2, roomW, scale, (c) => (hw + titleW(c)) * scale, colBreaks);
    const rowBands = bands(sheet.rows, range.r1, range.r2, roomH, scale, (r) => (hh + titleH(r)) * scale, rowBreaks);
    return { colBands, rowBands };
  };
  let scale = Math.max(0.1, Math.min(4, (setup.scale || 100) / 100));
  let cutAt = cut(scale);
  if (setup.fit) {
    // The largest scale up to 100 % at which the pages fit the asked numbers, down to 10 %.
    const fits = (b) => (!(setup.fitWidth > 0) || b.colBands.length <= setup.fitWidth) && (!(setup.fitHeight > 0) || b.rowBands.length <= setup.fitHeight);
    scale = 1;
    const w = sum(sheet.cols, range.c1, range.c2) + hw;
    const h = sum(sheet.rows, range.r1, range.r2) + hh;
    if (setup.fitWidth > 0) scale = Math.min(scale, (setup.fitWidth * roomW) / w);
    if (setup.fitHeight > 0) scale = Math.min(scale, (setup.fitHeight * roomH) / h);
    scale = Math.max(0.1, scale);
    cutAt = cut(scale);
    while (!fits(cutAt) && scale > 0.1) { scale = Math.max(0.1, scale * 0.97); cutAt = cut(scale); }
  }
  const pages = [];
  const { colBands, rowBands } = cutAt;
  if (setup.order === 'overThenDown') for (const [r1, r2] of rowBands) for (const [c1, c2] of colBands) pages.push({ r1, r2, c1, c2 });
  else for (const [c1, c2] of colBands) for (const [r1, r2] of rowBands) pages.push({ r1, r2, c1, c2 });
  return { paper, scale, pages, roomW, roomH };
}

// A header or footer text ("&L…&C…&R…") as its three sections of runs: {text | field, b, i, u,
// s, size, font, color}; fields (P, N, D, T, F, A) are filled in for each page.
export function parseHeaderFooter(text) {
  const out = { l: [], c: [], r: [] };
  let section = 'c';
  const plain = { b: false, i: false, u: false, s: false, size: 0, font: '', color: '' };
  let st = { ...plain };
  let buf = '';
  const flush = () => { if (buf) out[section].push({ ...st, text: buf }); buf = ''; };
  const src = String(text || '');
  for (let k = 0; k < src.length; k++) {
    const ch = src[k];
    if (ch !== '&' || k + 1 >= src.length) { buf += ch; continue; }
    const code = src[++k];
    const upper = code.toUpperCase();
    if (code === '&') { buf += '&'; continue; }
    // Each section starts in the plain font.
    if ('LCR'.includes(upper) && code === upper) { flush(); section = upper.toLowerCase(); st = { ...plain }; continue; }
    if ('PNDTFA'.includes(upper) && code === upper) {
      flush();
      let add = 0;
      const m = upper === 'P' ? /^([+-])(\d+)/.exec(src.slice(k + 1)) : null;
      if (m) { add = Number(m[2]) * (m[1] === '-' ? -1 : 1); k += m[0].length; }
      out[section].push({ ...st, field: upper, add });
      continue;
    }
    if ('BIUSE'.includes(upper)) { flush(); const key = upper === 'E' ? 'u' : upper.toLowerCase(); st[key] = !st[key]; continue; }
    if (code === '"') {
      const end = src.indexOf('"', k + 1);
      if (end < 0) { k = src.length; continue; }
      flush();
      const [font, style = ''] = src.slice(k + 1, end).split(',');
      if (font && font !== '-') st.font = font;
      const lower = style.toLowerCase();
      if (style) { st.b = /bold|굵게|太字/.test(lower); st.i = /italic|기울임|斜体/.test(lower); }
      k = end;
      continue;
    }
    if (/\d/.test(code)) {
      let digits = code;
      while (k + 1 < src.length && /\d/.test(src[k + 1]) && digits.length < 3) digits += src[++k];
      flush();
      st.size = Number(digits);
      continue;
    }
    if (upper === 'K') {
      flush();
      const hex = src.slice(k + 1, k + 7);
      if (/^[0-9A-Fa-f]{6}$/.test(hex)) st.color = `#${hex}`;
      k += 6;
      continue;
    }
    // &G (a picture), &Z (the folder), &X, &Y, &O, &H: nothing to print here.
  }
  flush();
  return out;
}

// Which header and footer a page prints: the first page's, an even page's, or the odd ones'.
export function headerFooterTexts(hf, number) {
  if (!hf) return { header: '', footer: '' };
  if (hf.differentFirst && number === 1) return { header: hf.firstHeader || '', footer: hf.firstFooter || '' };
  if (hf.differentOddEven && number % 2 === 0) return { header: hf.evenHeader || '', footer: hf.evenFooter || '' };
  return { header: hf.oddHeader || '', footer: hf.oddFooter || '' };
}

// The text of a field for one page: {number, total, sheet, file, now}.
export function fieldText(run, page) {
  switch (run.field) {
    case 'P': return String(page.number + (run.add || 0));
    case 'N': return String(page.total);
    case 'D': return page.now.toLocaleDateString(page.locale);
    case 'T': return page.now.toLocaleTimeString(page.locale, { hour: 'numeric', minute: '2-digit' });
    case 'F': return page.file || '';
    case 'A': return page.sheet || '';
    default: return run.text || '';
  }
}

// Draws a header (top = true) or footer into the page's margin band at pixel ratio k.
function drawHeaderFooter(ctx, text, top, paper, setup, baseFont, page) {
  if (!text) return;
  const sections = parseHeaderFooter(text);
  const [ml, mr, , , mh, mf] = setup.margins;
  for (const [key, align] of [['l', 'left'], ['c', 'center'], ['r', 'right']]) {
    const runs = sections[key];
    if (!runs.length) continue;
    // Lines of runs, each run with its font measured.
    const lines = [[]];
    for (const run of runs) {
      const parts = (run.field ? fieldText(run, page) : run.text).split('\n');
      parts.forEach((t, n) => { if (n) lines.push([]); if (t) lines[lines.length - 1].push({ run, t }); });
    }
    const sizeOf = (run) => (run.size || baseFont.size || 11) * (DPI / 72);
    const heights = lines.map((l) => Math.max(...l.map((x) => sizeOf(x.run)), sizeOf({})) * 1.2);
    const total = heights.reduce((a, b) => a + b, 0);
    let y = top ? mh * DPI : paper.h - mf * DPI - total;
    lines.forEach((line, n) => {
      const fonts = line.map(({ run }) => fontCss({ name: run.font || baseFont.name || 'Calibri', size: run.size || baseFont.size || 11, b: run.b, i: run.i }, 1));
      const widths = line.map(({ t }, j) => { ctx.font = fonts[j]; return ctx.measureText(t).width; });
      const width = widths.reduce((a, b) => a + b, 0);
      let x = align === 'left' ? ml * DPI : align === 'right' ? paper.w - mr * DPI - width : (paper.w - width) / 2;
      line.forEach(({ run, t }, j) => {
        ctx.font = fonts[j];
        ctx.fillStyle = run.color || '#000000';
        ctx.textBaseline = 'bottom';
        ctx.textAlign = 'left';
        const base = y + heights[n] * 0.9;
        ctx.fillText(t, x, base);
        if (run.u || run.s) ctx.fillRect(x, run.u ? base + 1 : base - sizeOf(run) * 0.35, widths[j], Math.max(1, sizeOf(run) / 14));
        x += widths[j];
      });
      y += heights[n];
    });
  }
}

// Draws a block of cells (with its headers when asked) into a canvas of its own at zoom z and
// pixel ratio k, as the grid draws it but without panes, selection or filter buttons.
function block(sheet, book, rows, cols, z, k, setup, objects) {
  const canvas = document.createElement('canvas');
  const s = Object.create(sheet);
  s.freeze = { rows: 0, cols: 0 };
  s.grid = !!setup.gridLines;
  s.filter = null;
  const view = { sheet: s, book, sel: null, active: { r: rows[0], c: cols[0] }, scroll: { x: sheet.cols.pos(cols[0]) * z, y: sheet.rows.pos(rows[0]) * z }, zoom: z };
  const g = new Grid(canvas, view);
  const w = sum(sheet.cols, cols[0], cols[1]) * z;
  const h = sum(sheet.rows, rows[0], rows[1]) * z;
  g.width = 1;
  g.height = h + 1;
  const hw = g.headerW;
  const hh = g.headerH;
  g.width = hw + w;
  g.height = hh + h;
  g.dpr = k;
  canvas.width = Math.max(1, Math.ceil(g.width * k));
  canvas.height = Math.max(1, Math.ceil(g.height * k));
  if (objects) g.paintObjects = (c, p) => objects(c, p, s, z);
  g.render();
  return { canvas, hw, hh, w, h };
}

// One page drawn on a canvas of the paper's size at pixel ratio k (screen pixels per point);
// `about` ({number, total, sheet, file, now, locale}) fills the header and footer.
export function renderPage(sheet, book, layout, page, setup, titles, k, objects, about = null) {
  const { paper, scale } = layout;
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(paper.w * k);
  canvas.height = Math.round(paper.h * k);
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  const [ml, , mt] = setup.margins;
  const rowParts = [];
  if (titles.rows && page.r1 > titles.rows.r2) rowParts.push([titles.rows.r1, titles.rows.r2]);
  rowParts.push([page.r1, page.r2]);
  const colParts = [];
  if (titles.cols && page.c1 > titles.cols.c2) colParts.push([titles.cols.c1, titles.cols.c2]);
  colParts.push([page.c1, page.c2]);
  const width = colParts.reduce((a, [c1, c2]) => a + sum(sheet.cols, c1, c2) * scale, 0) + (setup.headings ? HEAD_W * scale : 0);
  const height = rowParts.reduce((a, [r1, r2]) => a + sum(sheet.rows, r1, r2) * scale, 0) + (setup.headings ? HEAD_H * scale : 0);
  let x0 = ml * DPI;
  let y0 = mt * DPI;
  if (setup.hCentered) x0 = Math.max(x0, (paper.w - width) / 2);
  if (setup.vCentered) y0 = Math.max(y0, (paper.h - height) / 2);
  let y = y0;
  rowParts.forEach((rows, ri) => {
    let x = x0;
    let rowH = 0;
    colParts.forEach((cols, ci) => {
      const b = block(sheet, book, rows, cols, scale, k, setup, objects);
      // Headers only along the page's top and left edges.
      const sx = setup.headings && ci === 0 ? 0 : b.hw;
      const sy = setup.headings && ri === 0 ? 0 : b.hh;
      const w = b.hw + b.w - sx;
      const h = b.hh + b.h - sy;
      ctx.drawImage(b.canvas, sx * k, sy * k, w * k, h * k, x * k, y * k, w * k, h * k);
      x += w;
      rowH = h;
    });
    y += rowH;
  });
  if (about) {
    const { header, footer } = headerFooterTexts(setup.headerFooter, about.number);
    ctx.save();
    ctx.scale(k, k);
    const base = book.font(0);
    drawHeaderFooter(ctx, header, true, paper, setup, base, about);
    drawHeaderFooter(ctx, footer, false, paper, setup, base, about);
    ctx.restore();
  }
  return canvas;
}


const SETUP_FORM = `
  <form class="sp-print-side">
    <strong data-t="인쇄 미리 보기"></strong>
    <label><span data-t="인쇄 대상"></span><select name="what"><option value="sheet" data-t="활성 시트"></option><option value="book" data-t="전체 통합 문서"></option><option value="selection" data-t="선택 영역"></option></select></label>
    <label><span data-t="방향"></span><select name="orientation"><option value="portrait" data-t="세로"></option><option value="landscape" data-t="가로"></option></select></label>
    <label><span data-t="용지 크기"></span><select name="paper">${PAPERS.map((p) => `<option value="${p.code}">${p.name}</option>`).join('')}</select></label>
    <label><span data-t="여백"></span><select name="margins"><option value="normal" data-t="보통"></option><option value="wide" data-t="넓게"></option><option value="narrow" data-t="좁게"></option><option value="custom" data-t="사용자 지정"></option></select></label>
    <label><span data-t="배율(%)"></span><input name="scale" type="number" min="10" max="400" step="1"></label>
    <label class="sp-check"><input type="checkbox" name="fit"><span data-t="자동 맞춤"></span></label>
    <div class="sp-print-fit"><label><span data-t="너비(페이지)"></span><input name="fitWidth" type="number" min="0" max="999"></label><label><span data-t="높이(페이지)"></span><input name="fitHeight" type="number" min="0" max="999"></label></div>
    <label><span data-t="인쇄 영역"></span><input name="area" placeholder="A1:F20" spellcheck="false" autocomplete="off"></label>
    <label><span data-t="반복할 행"></span><input name="rows" placeholder="1:1" spellcheck="false" autocomplete="off"></label>
    <label><span data-t="반복할 열"></span><input name="cols" placeholder="A:A" spellcheck="false" autocomplete="off"></label>
    <label class="sp-check"><input type="checkbox" name="gridLines"><span data-t="눈금선"></span></label>
    <label class="sp-check"><input type="checkbox" name="headings"><span data-t="행/열 머리글"></span></label>
    <output class="sp-print-count" aria-live="polite"></output>
    <div class="sp-find-buttons"><button type="submit" data-print="go" data-t="인쇄"></button><button type="button" data-print="close" data-t="닫기"></button></div>
  </form>
  <div class="sp-print-pages"></div>`;

const PREVIEW_PAGES = 40; // pages drawn in the preview; printing draws them all
const PRINT_SCALE = 2; // 192 dpi pictures on paper

// The preview over the editor. opts: {element, t, book, index, objects, readOnly, selection
// ({r1, c1, r2, c2} or null), file, locale, onSetup(setup, names)}; answers {close, print,
// pages(), what(choice)}. The set-up form changes the active sheet's set-up; printing the whole
// workbook prints every visible sheet by its own, the pages numbered through.
export function openPreview(opts) {
  const { element, t, book, index } = opts;
  const sheet = book.sheets[index];
  const box = element.ownerDocument.createElement('div');
  box.className = 'sp-print';
  box.setAttribute('role', 'dialog');
  box.setAttribute('aria-label', t('인쇄 미리 보기'));
  box.innerHTML = SETUP_FORM;
  box.querySelectorAll('[data-t]').forEach((n) => { n.textContent = t(n.getAttribute('data-t')); });
  element.append(box);
  const form = box.querySelector('form');
  const pagesBox = box.querySelector('.sp-print-pages');
  const count = box.querySelector('.sp-print-count');
  const f = form.elements;
  let setup = { ...defaultSetup(), ...(sheet.page || {}) };
  setup.margins = [...(setup.margins || MARGINS.normal)];
  let names = sheet.printRanges ? { ...sheet.printRanges } : printNames(book, index);
  let job = []; // [{sheet, setup, titles, layout, page}] for every page printed
  let what = 'sheet';

  function fill() {
    f.orientation.value = setup.orientation === 'landscape' ? 'landscape' : 'portrait';
    f.paper.value = String((PAPERS.find((p) => p.code === setup.paper) || PAPERS[0]).code);
    const preset = Object.entries(MARGINS).find(([, m]) => m.every((v, i) => Math.abs(v - setup.margins[i]) < 1e-6));
    f.margins.value = preset ? preset[0] : 'custom';
    f.scale.value = String(setup.scale);
    f.fit.checked = !!setup.fit;
    f.fitWidth.value = String(setup.fitWidth);
    f.fitHeight.value = String(setup.fitHeight);
    f.area.value = names.area;
    f.rows.value = names.rows;
    f.cols.value = names.cols;
    f.what.value = what;
    f.what.querySelector('[value="selection"]').disabled = !opts.selection;
    f.gridLines.checked = !!setup.gridLines;
    f.headings.checked = !!setup.headings;
    for (const n of ['orientation', 'paper', 'margins', 'scale', 'fit', 'fitWidth', 'fitHeight', 'area', 'rows', 'cols', 'gridLines', 'headings']) f[n].disabled = !!opts.readOnly;
  }

  // The pages of one sheet by its set-up, print area and titles (the selection instead of the
  // print area when only it prints).
  function sheetPages(s, i) {
    const own = i === index;
    const st = own ? setup : { ...defaultSetup(), ...(s.page || {}) };
    const nm = own ? names : s.printRanges || printNames(book, i);
    const tt = { rows: parseSpan(nm.rows, 'rows'), cols: parseSpan(nm.cols, 'cols') };
    let range = parseArea(nm.area) || usedRange(s);
    if (what === 'selection' && opts.selection) {
      // Whole rows or columns print as far as the sheet is used.
      const sel = opts.selection;
      const used = usedRange(s) || { r2: sel.r1, c2: sel.c1 };
      range = { ...sel, r2: Math.min(sel.r2, Math.max(used.r2, sel.r1)), c2: Math.min(sel.c2, Math.max(used.c2, sel.c1)) };
    }
    // A chart sheet prints its chart on one page, as spreadsheet programs print them.
    const lay = paginate(s, range, s.kind === 'chartsheet' ? { ...st, fit: true, fitWidth: 1, fitHeight: 1 } : st, tt);
    return lay.pages.map((page) => ({ sheet: s, setup: st, titles: tt, layout: lay, page }));
  }

  function draw(entry, n, k) {
    const about = { number: n + 1, total: job.length, sheet: entry.sheet.name, file: opts.file || '', now: new Date(), locale: opts.locale };
    return renderPage(entry.sheet, book, entry.layout, entry.page, entry.setup, entry.titles, k, opts.objects, about);
  }

  function layoutNow() {
    job = what === 'book'
      ? book.sheets.flatMap((s, i) => (s.state === 'visible' ? sheetPages(s, i) : []))
      : sheetPages(sheet, index);
    count.value = job.length ? t.format('{{0}}쪽', [job.length]) : t('인쇄할 내용이 없습니다.');
    pagesBox.textContent = '';
    job.slice(0, PREVIEW_PAGES).forEach((entry, n) => {
      const k = Math.min(1, 480 / entry.layout.paper.w) * (window.devicePixelRatio || 1);
      const c = draw(entry, n, k);
      c.className = 'sp-print-page';
      c.style.width = `${c.width / (window.devicePixelRatio || 1)}px`;
      pagesBox.append(c);
    });
  }

  // The form's values; a wrong range is marked on its field and keeps the last good layout.
  function read() {
    what = f.what.value;
    const next = { ...setup };
    next.orientation = f.orientation.value;
    next.paper = Number(f.paper.value);
    if (f.margins.value !== 'custom') next.margins = [...MARGINS[f.margins.value]];
    next.scale = Math.max(10, Math.min(400, Math.round(Number(f.scale.value) || 100)));
    next.fit = f.fit.checked;
    next.fitWidth = Math.max(0, Math.min(999, Math.round(Number(f.fitWidth.value) || 0)));
    next.fitHeight = Math.max(0, Math.min(999, Math.round(Number(f.fitHeight.value) || 0)));
    next.gridLines = f.gridLines.checked;
    next.headings = f.headings.checked;
    const nextNames = { area: f.area.value.trim().toUpperCase(), rows: f.rows.value.trim(), cols: f.cols.value.trim().toUpperCase() };
    let ok = true;
    for (const [field, valid] of [[f.area, !nextNames.area || parseArea(nextNames.area)], [f.rows, !nextNames.rows || parseSpan(nextNames.rows, 'rows')], [f.cols, !nextNames.cols || parseSpan(nextNames.cols, 'cols')]]) {
      field.setCustomValidity(valid ? '' : t('범위가 올바르지 않습니다.'));
      field.toggleAttribute('aria-invalid', !valid);
      if (!valid) ok = false;
    }
    if (!ok) return;
    const changed = JSON.stringify(next) !== JSON.stringify(setup) || JSON.stringify(nextNames) !== JSON.stringify(names);
    setup = next;
    names = nextNames;
    if (changed && !opts.readOnly) opts.onSetup(setup, names);
    layoutNow();
  }

  async function print() {
    if (!job.length) return false;
    const inch = (px) => `${(px / DPI).toFixed(3)}in`;
    const papers = new Set(job.map((e) => `${e.layout.paper.w}x${e.layout.paper.h}`));
    const first = job[0].layout.paper;
    return printPages(element.ownerDocument, {
      count: job.length,
      picture: (n) => new Promise((r) => draw(job[n], n, PRINT_SCALE).toBlob(r, 'image/png')),
      size: (n) => ({ width: inch(job[n].layout.paper.w), height: inch(job[n].layout.paper.h) }),
      // Sheets on papers of their own print each on its size, the printer's paper otherwise.
      paper: papers.size === 1 ? { width: inch(first.w), height: inch(first.h) } : null,
    });
  }

  function close() {
    box.remove();
    if (opts.onClose) opts.onClose();
  }

  form.addEventListener('change', read);
  form.addEventListener('submit', (e) => { e.preventDefault(); read(); print(); });
  form.querySelector('[data-print="close"]').addEventListener('click', close);
  box.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.preventDefault(); close(); } });
  fill();
  layoutNow();
  // Enter prints, as in the print views of common spreadsheet programs.
  form.querySelector('[data-print="go"]').focus();
  return { close, print, pages: () => job.length, element: box };
}
