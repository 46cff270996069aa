// The grid drawn on one canvas at the device's pixel ratio. Only what is in view is painted:
// rows and columns are found by position on their axes, so a sheet of a million rows costs no
// more to draw than a small one. Frozen rows and columns are painted as fixed panes.
import { MAX_COLS, MAX_ROWS } from './model.js';
import { columnName } from './refs.js';

const HEADER_H = 20;
const GRID = '#e1e3e6';
const HEAD_BG = '#f3f4f6';
const HEAD_FG = '#5f6368';
const SEL = '#1a73e8';
const PT = 96 / 72;
// Characters whose glyphs keep inside the em box in the fonts cells use: printable ASCII and
// Hangul syllables.
const PLAIN = /^[\x20-\x7e\uac00-\ud7a3]*$/;

const DASH = {
  dashed: [3, 2], dotted: [1, 1], hair: [1, 1], mediumDashed: [6, 3], dashDot: [4, 2, 1, 2],
  mediumDashDot: [6, 2, 2, 2], dashDotDot: [4, 2, 1, 2, 1, 2], mediumDashDotDot: [6, 2, 2, 2, 2, 2], slantDashDot: [6, 2, 2, 2],
};
const WIDTH = { thin: 1, hair: 1, dotted: 1, dashed: 1, dashDot: 1, dashDotDot: 1, medium: 2, mediumDashed: 2,
  mediumDashDot: 2, mediumDashDotDot: 2, slantDashDot: 2, thick: 3, double: 3 };

export function fontCss(font, zoom = 1) {
  const size = (font.size || 11) * PT * zoom;
  const fam = /[가-힣]/.test(font.name) ? `"${font.name}", "Noto Sans CJK KR", sans-serif` : `"${font.name}", "Noto Sans CJK KR", Calibri, Carlito, sans-serif`;
  return `${font.i ? 'italic ' : ''}${font.b ? 'bold ' : ''}${size.toFixed(2)}px ${fam}`;
}

export class Grid {
  constructor(canvas, view) {
    this.canvas = canvas;
    this.view = view; // {sheet, book, sel:{r,c,r2,c2}, active:{r,c}, scroll:{x,y}, zoom}
    this.ctx = canvas.getContext('2d', { alpha: false });
    this.width = 0;
    this.height = 0;
    this.frames = 0;
    this.widths = new Map(); // font -> character -> width
  }

  get headerW() {
    const { sheet } = this.view;
    const lastRow = sheet ? Math.min(MAX_ROWS, sheet.rows.at(this.view.scroll.y + this.height) + 1) : 1;
    return Math.max(36, 10 + String(lastRow).length * 8) * this.zoom;
  }
  get headerH() { return HEADER_H * this.zoom; }
  get zoom() { return this.view.zoom || 1; }

  resize(w, h) {
    const dpr = window.devicePixelRatio || 1;
    this.width = w;
    this.height = h;
    this.dpr = dpr;
    this.canvas.width = Math.max(1, Math.round(w * dpr));
    this.canvas.height = Math.max(1, Math.round(h * dpr));
    this.canvas.style.width = `${w}px`;
    this.canvas.style.height = `${h}px`;
  }

  // Screen geometry of the frozen panes: the sizes of the frozen block in screen pixels.
  frozen() {
    const { sheet } = this.view;
    const z = this.zoom;
    return { fx: sheet.cols.pos(sheet.freeze.cols) * z, fy: sheet.rows.pos(sheet.freeze.rows) * z };
  }

  // Screen x of a column's left edge (and y of a row's top), honouring the panes.
  colX(c) {
    const { sheet, scroll } = this.view;
    const z = this.zoom;
    const { fx } = this.frozen();
    if (c < sheet.freeze.cols) return this.headerW + sheet.cols.pos(c) * z;
    return this.headerW + fx + (sheet.cols.pos(c) - sheet.cols.pos(sheet.freeze.cols)) * z - scroll.x;
  }
  rowY(r) {
    const { sheet, scroll } = this.view;
    const z = this.zoom;
    const { fy } = this.frozen();
    if (r < sheet.freeze.rows) return this.headerH + sheet.rows.pos(r) * z;
    return this.headerH + fy + (sheet.rows.pos(r) - sheet.rows.pos(sheet.freeze.rows)) * z - scroll.y;
  }

  // The cell under a point of the canvas, or a header: {r, c, header: 'row'|'col'|'corner'|null}.
  hit(x, y) {
    const { sheet, scroll } = this.view;
    const z = this.zoom;
    const { fx, fy } = this.frozen();
    const hw = this.headerW;
    const hh = this.headerH;
    let c;
    let r;
    const gx = x - hw;
    const gy = y - hh;
    if (gx < fx) c = sheet.cols.at(gx / z);
    else c = sheet.cols.at(sheet.cols.pos(sheet.freeze.cols) + (gx - fx + scroll.x) / z);
    if (gy < fy) r = sheet.rows.at(gy / z);
    else r = sheet.rows.at(sheet.rows.pos(sheet.freeze.rows) + (gy - fy + scroll.y) / z);
    const header = x < hw && y < hh ? 'corner' : x < hw ? 'row' : y < hh ? 'col' : null;
    return { r: Math.max(0, Math.min(MAX_ROWS - 1, r)), c: Math.max(0, Math.min(MAX_COLS - 1, c)), header };
  }

  render() {
    const { ctx } = this;
    const { sheet } = this.view;
    this.frames++;
    this.font = null;
    ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, this.width, this.height);
    if (!sheet) return;
    const hw = this.headerW;
    const hh = this.headerH;
    const { fx, fy } = this.frozen();
    const W = this.width;
    const H = this.height;
    const fr = sheet.freeze.rows;
    const fc = sheet.freeze.cols;
    const z = this.zoom;
    const sx = sheet.cols.pos(fc) + this.view.scroll.x / z;
    const sy = sheet.rows.pos(fr) + this.view.scroll.y / z;
    // Four panes: frozen corner, frozen rows, frozen columns, the scrolling body.
    const panes = [
      { x: hw + fx, y: hh + fy, w: W - hw - fx, h: H - hh - fy, c0: sheet.cols.at(sx), r0: sheet.rows.at(sy), ox: hw + fx - sx * z, oy: hh + fy - sy * z },
    ];
    if (fr) panes.push({ x: hw + fx, y: hh, w: W - hw - fx, h: fy, c0: sheet.cols.at(sx), r0: 0, ox: hw + fx - sx * z, oy: hh });
    if (fc) panes.push({ x: hw, y: hh + fy, w: fx, h: H - hh - fy, c0: 0, r0: sheet.rows.at(sy), ox: hw, oy: hh + fy - sy * z });
    if (fr && fc) panes.push({ x: hw, y: hh, w: fx, h: fy, c0: 0, r0: 0, ox: hw, oy: hh });
    for (const p of panes) if (p.w > 0 && p.h > 0) this.paintPane(p);
    this.paintHeaders(panes);
    this.paintFilterButtons();
    if (fr || fc) {
      ctx.strokeStyle = '#9aa0a6';
      ctx.lineWidth = 1;
      ctx.beginPath();
      if (fr) { ctx.moveTo(0, hh + fy + 0.5); ctx.lineTo(W, hh + fy + 0.5); }
      if (fc) { ctx.moveTo(hw + fx + 0.5, 0); ctx.lineTo(hw + fx + 0.5, H); }
      ctx.stroke();
    }
  }

  // The drop-down buttons of an auto filter's header row: {c, x, y, size} on screen.
  filterButtons() {
    const { sheet } = this.view;
    const f = sheet && sheet.filter;
    if (!f || sheet.rows.sizeOf(f.r1) === 0) return [];
    const z = this.zoom;
    const h = sheet.rows.sizeOf(f.r1) * z;
    const size = Math.min(16 * z, h - 2);
    const y = this.rowY(f.r1) + (h - size) / 2;
    if (y + size < this.headerH || y > this.height) return [];
    const out = [];
    for (let c = f.c1; c <= f.c2; c++) {
      const right = this.colX(c) + sheet.cols.sizeOf(c) * z;
      if (sheet.cols.sizeOf(c) === 0 || right < this.headerW || right > this.width + size) continue;
      out.push({ c, x: right - size - 1, y, size });
    }
    return out;
  }

  paintFilterButtons() {
    const { ctx } = this;
    const f = this.view.sheet.filter;
    for (const b of this.filterButtons()) {
      const active = !!(f.cols && f.cols[b.c - f.c1]);
      ctx.fillStyle = '#f1f3f4';
      ctx.strokeStyle = '#9aa0a6';
      ctx.lineWidth = 1;
      ctx.fillRect(b.x, b.y, b.size, b.size);
      ctx.strokeRect(b.x + 0.5, b.y + 0.5, b.size - 1, b.size - 1);
      ctx.fillStyle = active ? '#1a73e8' : '#3c4043';
      const m = b.size / 2;
      ctx.beginPath();
      ctx.moveTo(b.x + m - b.size * 0.25, b.y + b.size * 0.38);
      ctx.lineTo(b.x + m + b.size * 0.25, b.y + b.size * 0.38);
      ctx.lineTo(b.x + m, b.y + b.size * 0.68);
      ctx.closePath();
      ctx.fill();
    }
  }

  // The column of the filter button under a point, or -1.
  filterButtonAt(x, y) {
    const b = this.filterButtons().find((x0) => x >= x0.x && x <= x0.x + x0.size && y >= x0.y && y <= x0.y + x0.size);
    return b ? b.c : -1;
  }

  // Rows and columns of a pane with their screen positions.
  spans(p) {
    const { sheet } = this.view;
    const z = this.zoom;
    const cols = [];
    for (let c = p.c0, x = p.ox + sheet.cols.pos(p.c0) * z; c < MAX_COLS && x < p.x + p.w; c++) {
      const w = sheet.cols.sizeOf(c) * z;
      if (w > 0) cols.push({ i: c, x, w });
      x += w;
    }
    const rows = [];
    for (let r = p.r0, y = p.oy + sheet.rows.pos(p.r0) * z; r < MAX_ROWS && y < p.y + p.h; r++) {
      const h = sheet.rows.sizeOf(r) * z;
      if (h > 0) rows.push({ i: r, y, h });
      y += h;
    }
    return { cols, rows };
  }

  paintPane(p) {
    const { ctx } = this;
    const { sheet, book } = this.view;
    const z = this.zoom;
    const { cols, rows } = this.spans(p);
    ctx.save();
    ctx.beginPath();
    ctx.rect(p.x, p.y, p.w, p.h);
    ctx.clip();
    // Fills.
    for (const row of rows) {
      for (const col of cols) {
        const s = sheet.styleOf(row.i, col.i);
        if (!s) continue;
        const fill = book.fill(s);
        if (fill && fill.pattern && fill.pattern !== 'none' && (fill.fg || fill.bg)) {
          ctx.fillStyle = fill.pattern === 'solid' ? (fill.fg || fill.bg) : (fill.fg || fill.bg);
          ctx.globalAlpha = fill.pattern === 'solid' ? 1 : 0.35;
          ctx.fillRect(col.x, row.y, col.w, row.h);
          ctx.globalAlpha = 1;
        }
      }
    }
    // Grid lines.
    if (sheet.grid) {
      ctx.strokeStyle = GRID;
      ctx.lineWidth = 1;
      ctx.beginPath();
      for (const col of cols) { const x = Math.round(col.x + col.w) - 0.5; ctx.moveTo(x, p.y); ctx.lineTo(x, p.y + p.h); }
      for (const row of rows) { const y = Math.round(row.y + row.h) - 0.5; ctx.moveTo(p.x, y); ctx.lineTo(p.x + p.w, y); }
      ctx.stroke();
    }
    // Merged areas cover the grid lines inside them.
    const merges = sheet.merges.filter((m) => rows.length && cols.length && m.r2 >= rows[0].i && m.r1 <= rows[rows.length - 1].i
      && m.c2 >= cols[0].i && m.c1 <= cols[cols.length - 1].i);
    for (const m of merges) {
      const x = p.ox + sheet.cols.pos(m.c1) * z;
      const y = p.oy + sheet.rows.pos(m.r1) * z;
      const w = (sheet.cols.pos(m.c2 + 1) - sheet.cols.pos(m.c1)) * z;
      const h = (sheet.rows.pos(m.r2 + 1) - sheet.rows.pos(m.r1)) * z;
      const fill = book.fill(sheet.styleOf(m.r1, m.c1));
      ctx.fillStyle = fill && fill.pattern === 'solid' && fill.fg ? fill.fg : '#ffffff';
      ctx.fillRect(x, y, w - 1, h - 1);
      if (sheet.grid) {
        ctx.strokeStyle = GRID;
        ctx.strokeRect(Math.round(x + w) - 0.5, y, 0, h);
      }
    }
    // Text: each row's cells, overflowing into empty neighbours when not wrapped. Text drawn
    // without a clip leaves its alignment set: what is painted after it finds the pane's own.
    const { textAlign, textBaseline } = ctx;
    const firstCol = cols.length ? cols[0].i : 0;
    for (const row of rows) {
      for (let k = Math.max(0, firstCol - 30); cols.length && k <= cols[cols.length - 1].i; k++) {
        const cell = sheet.get(row.i, k);
        if (!cell || cell.t === '' || (cell.v === '' && cell.t === 's')) continue;
        if (sheet.mergeAt.size && sheet.mergeAt.has(row.i * MAX_COLS + k)) continue;
        this.paintText(p, sheet, book, cell, row, k, null);
      }
    }
    for (const m of merges) {
      const cell = sheet.get(m.r1, m.c1);
      if (!cell) continue;
      const rect = {
        x: p.ox + sheet.cols.pos(m.c1) * z, y: p.oy + sheet.rows.pos(m.r1) * z,
        w: (sheet.cols.pos(m.c2 + 1) - sheet.cols.pos(m.c1)) * z, h: (sheet.rows.pos(m.r2 + 1) - sheet.rows.pos(m.r1)) * z,
      };
      this.paintText(p, sheet, book, cell, null, m.c1, rect);
    }
    ctx.textAlign = textAlign;
    ctx.textBaseline = textBaseline;
    // Borders.
    for (const row of rows) {
      for (const col of cols) {
        const s = sheet.styleOf(row.i, col.i);
        if (!s) continue;
        const b = book.border(s);
        if (!b) continue;
        const [l, r, t, bt] = b;
        const x0 = col.x - 0.5;
        const y0 = row.y - 0.5;
        const x1 = col.x + col.w - 0.5;
        const y1 = row.y + row.h - 0.5;
        if (l) this.edge(l, x0, y0, x0, y1);
        if (r) this.edge(r, x1, y0, x1, y1);
        if (t) this.edge(t, x0, y0, x1, y0);
        if (bt) this.edge(bt, x0, y1, x1, y1);
      }
    }
    if (this.paintObjects) this.paintObjects(ctx, p);
    this.paintSelection(p);
    ctx.restore();
    this.font = null; // the restore took back the pane's fonts
  }

  edge([style, color], x0, y0, x1, y1) {
    const { ctx } = this;
    ctx.strokeStyle = color || '#000000';
    ctx.lineWidth = WIDTH[style] || 1;
    ctx.setLineDash(DASH[style] || []);
    ctx.beginPath();
    if (style === 'double') {
      ctx.lineWidth = 1;
      const dx = y0 === y1 ? 0 : 1;
      const dy = y0 === y1 ? 1 : 0;
      ctx.moveTo(x0 - dx, y0 - dy); ctx.lineTo(x1 - dx, y1 - dy);
      ctx.moveTo(x0 + dx, y0 + dy); ctx.lineTo(x1 + dx, y1 + dy);
    } else {
      ctx.moveTo(x0, y0); ctx.lineTo(x1, y1);
    }
    ctx.stroke();
    ctx.setLineDash([]);
  }

  paintText(p, sheet, book, cell, row, c, rect) {
    const { ctx } = this;
    const z = this.zoom;
    const shown = book.display(cell);
    if (!shown || shown.text === '') return;
    const xf = book.xf(cell.s || 0);
    const font = book.font(cell.s || 0);
    let x;
    let w;
    let y;
    let h;
    if (rect) ({ x, y, w, h } = rect);
    else {
      x = p.ox + sheet.cols.pos(c) * z;
      w = sheet.cols.sizeOf(c) * z;
      y = row.y;
      h = row.h;
    }
    if (w <= 0 || h <= 0) return;
    // Setting a font is costly in every browser: only when it changes.
    const css = fontCss(font, z);
    if (css !== this.font) { ctx.font = css; this.font = css; }
    let align = xf.h && xf.h !== 'general' ? xf.h : shown.align;
    if (align === 'centerContinuous' || align === 'distributed') align = 'center';
    if (align === 'fill' || align === 'justify') align = 'left';
    const pad = 3 * z + (xf.indent || 0) * 9 * z;
    let text = shown.text;
    const wrap = xf.wrap && !rect === false ? xf.wrap : xf.wrap;
    let clipX = x;
    let clipW = w;
    // Only text that may not fit is measured exactly: measuring is the dearest part of a frame.
    const room = Math.min(w - 2 * 3 * z, w - pad);
    const surely = !wrap && !rect && this.roughWidth(text, css) * 1.05 + 2 < room;
    const measure = wrap || rect || surely ? 0 : ctx.measureText(text).width;
    // Numbers that do not fit show as "###".
    if (!wrap && shown.align === 'right' && cell.t === 'n' && measure > w - 2 * 3 * z && !rect) {
      text = '#'.repeat(Math.max(1, Math.floor((w - 4) / Math.max(1, ctx.measureText('#').width))));
    } else if (!wrap && !rect && measure > w - pad) {
      // Overflow into empty neighbours, to the right for left-aligned text, both ways when
      // centred, to the left for right-aligned.
      const free = (k) => k >= 0 && k < MAX_COLS && !sheet.get(row.i, k) && !sheet.mergeAt.has(row.i * MAX_COLS + k);
      const need = measure + pad;
      if (align === 'left') {
        let k = c + 1;
        while (clipW < need && free(k)) { clipW += sheet.cols.sizeOf(k) * z; k++; }
      } else if (align === 'right') {
        let k = c - 1;
        while (clipW < need && free(k)) { const kw = sheet.cols.sizeOf(k) * z; clipX -= kw; clipW += kw; k--; }
      } else {
        let l = c - 1;
        let r = c + 1;
        while (clipW < need && (free(l) || free(r))) {
          if (free(l)) { const kw = sheet.cols.sizeOf(l) * z; clipX -= kw; clipW += kw; l--; } else l = -2;
          if (free(r)) { clipW += sheet.cols.sizeOf(r) * z; r++; } else r = MAX_COLS + 1;
        }
      }
    }
    const lines = wrap ? this.wrapLines(text, w - 2 * pad) : [text];
    const size = (font.size || 11) * PT * z;
    const lineH = size * 1.25;
    const blockH = lines.length * lineH;
    const v = xf.v || 'bottom';
    let ty = v === 'top' ? y + 2 * z : v === 'center' ? y + (h - blockH) / 2 : y + h - blockH - 2 * z;
    // Upright text of plain glyphs that clearly fits inside its cell needs no clip: the glyphs
    // stay inside the em box, which stays inside the cell with room to spare.
    const top = ty + (lineH - size) / 2;
    const clip = !surely || !!xf.rot || !!font.i || top - y < 0.1 * size || y + h - top - size < 0.25 * size || !PLAIN.test(text);
    if (clip) {
      ctx.save();
      ctx.beginPath();
      ctx.rect(clipX, y, clipW, h);
      ctx.clip();
    }
    ctx.fillStyle = shown.color || font.color || '#000000';
    ctx.textBaseline = 'top';
    if (xf.rot && !wrap) {
      const deg = xf.rot === 255 ? 90 : xf.rot > 90 ? -(xf.rot - 90) : xf.rot;
      ctx.translate(x + w / 2, y + h / 2);
      ctx.rotate((-deg * Math.PI) / 180);
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText(text, 0, 0);
    } else {
      for (const line of lines) {
        let tx;
        if (align === 'right') { ctx.textAlign = 'right'; tx = rect ? x + w - pad : x + w - pad; } else if (align === 'center') { ctx.textAlign = 'center'; tx = x + w / 2; } else { ctx.textAlign = 'left'; tx = x + pad; }
        ctx.fillText(line, tx, ty + (lineH - (font.size || 11) * PT * z) / 2);
        if (font.u || font.strike) {
          const lw = ctx.measureText(line).width;
          const lx = ctx.textAlign === 'right' ? tx - lw : ctx.textAlign === 'center' ? tx - lw / 2 : tx;
          ctx.fillRect(lx, font.u ? ty + lineH - 3 * z : ty + lineH / 2, lw, Math.max(1, z));
        }
        ty += lineH;
      }
    }
    if (clip) ctx.restore();
  }

  // The width of a text as the sum of its characters' widths in the current font (css), each
  // measured once; kerning makes the true width differ slightly, so it only serves to tell
  // what clearly fits.
  roughWidth(text, css) {
    let widths = this.widths.get(css);
    if (!widths) { widths = new Map(); this.widths.set(css, widths); }
    let sum = 0;
    for (const ch of text) {
      let cw = widths.get(ch);
      if (cw === undefined) { cw = this.ctx.measureText(ch).width; widths.set(ch, cw); }
      sum += cw;
    }
    return sum;
  }

  wrapLines(text, width) {
    const { ctx } = this;
    const out = [];
    for (const para of String(text).split('\n')) {
      let line = '';
      // Break between words, and inside words of scripts written without spaces.
      const parts = para.match(/\S+\s*|\s+/g) || [''];
      for (const part of parts) {
        const tryLine = line + part;
        if (ctx.measureText(tryLine.trimEnd()).width <= width || !line) {
          if (ctx.measureText(tryLine.trimEnd()).width > width && !line) {
            let cur = '';
            for (const ch of part) {
              if (ctx.measureText(cur + ch).width > width && cur) { out.push(cur); cur = ''; }
              cur += ch;
            }
            line = cur;
          } else line = tryLine;
        } else {
          out.push(line.trimEnd());
          line = part;
        }
      }
      out.push(line.trimEnd());
    }
    return out;
  }

  paintSelection(p) {
    const { ctx } = this;
    const { sel, active, sheet, editing } = this.view;
    if (!sel) return;
    const z = this.zoom;
    const r1 = Math.min(sel.r, sel.r2);
    const r2 = Math.max(sel.r, sel.r2);
    const c1 = Math.min(sel.c, sel.c2);
    const c2 = Math.max(sel.c, sel.c2);
    const x = p.ox + sheet.cols.pos(c1) * z;
    const y = p.oy + sheet.rows.pos(r1) * z;
    const w = (sheet.cols.pos(c2 + 1) - sheet.cols.pos(c1)) * z;
    const h = (sheet.rows.pos(r2 + 1) - sheet.rows.pos(r1)) * z;
    if (r1 !== r2 || c1 !== c2) {
      ctx.fillStyle = 'rgba(26,115,232,0.12)';
      ctx.fillRect(x, y, w, h);
      // The active cell stays clear.
      const m = sheet.mergeAt.get(active.r * MAX_COLS + active.c);
      const ar = m || { r1: active.r, c1: active.c, r2: active.r, c2: active.c };
      const ax = p.ox + sheet.cols.pos(ar.c1) * z;
      const ay = p.oy + sheet.rows.pos(ar.r1) * z;
      ctx.save();
      ctx.globalCompositeOperation = 'destination-over';
      ctx.restore();
      ctx.strokeStyle = SEL;
      ctx.lineWidth = 1;
      ctx.strokeRect(ax + 0.5, ay + 0.5, (sheet.cols.pos(ar.c2 + 1) - sheet.cols.pos(ar.c1)) * z - 1, (sheet.rows.pos(ar.r2 + 1) - sheet.rows.pos(ar.r1)) * z - 1);
    }
    if (!editing) {
      ctx.strokeStyle = SEL;
      ctx.lineWidth = 2;
      ctx.strokeRect(x, y, w - 1, h - 1);
      // The fill handle.
      ctx.fillStyle = SEL;
      ctx.fillRect(x + w - 4, y + h - 4, 6, 6);
    }
    // The cells a fill handle drag would fill, outlined while it goes.
    const f = this.view.fill;
    if (f) {
      ctx.save();
      ctx.setLineDash([4, 3]);
      ctx.strokeStyle = SEL;
      ctx.lineWidth = 1;
      ctx.strokeRect(p.ox + sheet.cols.pos(f.c1) * z + 0.5, p.oy + sheet.rows.pos(f.r1) * z + 0.5, (sheet.cols.pos(f.c2 + 1) - sheet.cols.pos(f.c1)) * z - 1, (sheet.rows.pos(f.r2 + 1) - sheet.rows.pos(f.r1)) * z - 1);
      ctx.restore();
    }
  }

  paintHeaders(panes) {
    const { ctx } = this;
    const { sheet, sel } = this.view;
    const hw = this.headerW;
    const hh = this.headerH;
    const z = this.zoom;
    ctx.fillStyle = HEAD_BG;
    ctx.fillRect(0, 0, this.width, hh);
    ctx.fillRect(0, 0, hw, this.height);
    ctx.font = `${(11 * z).toFixed(1)}px system-ui, sans-serif`;
    this.font = null;
    ctx.textBaseline = 'middle';
    ctx.textAlign = 'center';
    const r1 = sel ? Math.min(sel.r, sel.r2) : -1;
    const r2 = sel ? Math.max(sel.r, sel.r2) : -1;
    const c1 = sel ? Math.min(sel.c, sel.c2) : -1;
    const c2 = sel ? Math.max(sel.c, sel.c2) : -1;
    const seenC = new Set();
    const seenR = new Set();
    for (const p of panes) {
      const { cols, rows } = this.spans(p);
      ctx.save();
      ctx.beginPath();
      ctx.rect(p.x, 0, p.w, hh);
      ctx.clip();
      for (const col of cols) {
        if (seenC.has(col.i)) continue;
        seenC.add(col.i);
        if (col.i >= c1 && col.i <= c2) { ctx.fillStyle = '#d3e3fd'; ctx.fillRect(col.x, 0, col.w, hh); }
        ctx.fillStyle = HEAD_FG;
        ctx.fillText(columnName(col.i), col.x + col.w / 2, hh / 2);
        ctx.fillStyle = '#d0d3d8';
        ctx.fillRect(Math.round(col.x + col.w) - 1, 0, 1, hh);
      }
      ctx.restore();
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, p.y, hw, p.h);
      ctx.clip();
      for (const row of rows) {
        if (seenR.has(row.i)) continue;
        seenR.add(row.i);
        if (row.i >= r1 && row.i <= r2) { ctx.fillStyle = '#d3e3fd'; ctx.fillRect(0, row.y, hw, row.h); }
        ctx.fillStyle = HEAD_FG;
        ctx.fillText(String(row.i + 1), hw / 2, row.y + row.h / 2);
        ctx.fillStyle = '#d0d3d8';
        ctx.fillRect(0, Math.round(row.y + row.h) - 1, hw, 1);
      }
      ctx.restore();
    }
    ctx.fillStyle = '#c4c7cc';
    ctx.fillRect(0, hh - 1, this.width, 1);
    ctx.fillRect(hw - 1, 0, 1, this.height);
    void z;
  }
}
