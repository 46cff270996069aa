// The workbook in the page: cells by position, styles, and each sheet's rows and columns as
// axes of sizes. Built from the engine's model; edits are recorded per cell so that saving
// can hand the engine exactly the cells that changed.
import { codeFor, formatValue, isDateFormat } from './numfmt.js';

export const MAX_ROWS = 1048576;
export const MAX_COLS = 16384;
const key = (r, c) => r * MAX_COLS + c;

// Sizes along one direction: a default size and a sparse list of exceptions, with positions
// found by binary search over the exceptions' running differences.
export class Axis {
  constructor(count, size) {
    this.count = count;
    this.size0 = size;
    this.custom = new Map();
    this.dirty = true;
  }
  set(i, px) {
    if (px === this.size0) this.custom.delete(i); else this.custom.set(i, px);
    this.dirty = true;
  }
  sizeOf(i) {
    const v = this.custom.get(i);
    return v === undefined ? this.size0 : v;
  }
  index() {
    if (!this.dirty) return;
    this.keys = [...this.custom.keys()].sort((a, b) => a - b);
    this.acc = new Float64Array(this.keys.length + 1); // sum of (size - default) before keys[i]
    let s = 0;
    for (let i = 0; i < this.keys.length; i++) {
      this.acc[i] = s;
      s += this.custom.get(this.keys[i]) - this.size0;
    }
    this.acc[this.keys.length] = s;
    this.dirty = false;
  }
  // Position of the start of item i.
  pos(i) {
    this.index();
    let lo = 0;
    let hi = this.keys.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.keys[mid] < i) lo = mid + 1; else hi = mid;
    }
    return i * this.size0 + this.acc[lo];
  }
  total() { return this.pos(this.count); }
  // The item at position px.
  at(px) {
    if (px <= 0) return 0;
    let lo = 0;
    let hi = this.count - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.pos(mid) <= px) lo = mid; else hi = mid - 1;
    }
    return lo;
  }
}

const colPx = (w) => Math.round(w * 7);
const rowPx = (pt) => Math.round(pt * 96 / 72);

export class Sheet {
  constructor(src, book) {
    this.book = book;
    this.name = src.name;
    this.state = src.state || 'visible';
    this.kind = src.kind || 'worksheet';
    this.tab = src.tab || '';
    this.grid = src.grid !== false;
    this.freeze = { rows: (src.freeze && src.freeze[0]) || 0, cols: (src.freeze && src.freeze[1]) || 0 };
    const dcw = src.dcw > 0 ? colPx(src.dcw) : Math.ceil(((src.bcw || 8) * 7 + 5) / 8) * 8;
    this.cols = new Axis(MAX_COLS, dcw);
    this.rows = new Axis(MAX_ROWS, rowPx(src.drh || 15));
    this.colStyle = new Map();
    this.rowStyle = new Map();
    for (const [min, max, width, hidden, style] of src.cols || []) {
      for (let c = min; c <= max && c < MAX_COLS; c++) {
        if (hidden) this.cols.set(c, 0); else if (width > 0) this.cols.set(c, colPx(width));
        if (style) this.colStyle.set(c, style);
        if (max - min > 2000 && c - min > 2000 && !hidden && !(width > 0)) break;
      }
    }
    for (const [r, ht, hidden, style] of src.rows || []) {
      if (hidden) this.rows.set(r, 0); else if (ht > 0) this.rows.set(r, rowPx(ht));
      if (style >= 0) this.rowStyle.set(r, style);
    }
    this.merges = (src.merges || []).map(([r1, c1, r2, c2]) => ({ r1, c1, r2, c2 }));
    // An auto filter read from the file keeps its range; its criteria stay the file's own.
    this.filter = src.filter ? { r1: src.filter[0], c1: src.filter[1], r2: src.filter[2], c2: src.filter[3], cols: null } : null;
    this.mergeAt = new Map();
    for (const m of this.merges) {
      for (let r = m.r1; r <= m.r2 && r - m.r1 < 5000; r++) for (let c = m.c1; c <= m.c2 && c - m.c1 < 500; c++) this.mergeAt.set(key(r, c), m);
    }
    this.cells = new Map();
    this.maxRow = 0;
    this.maxCol = 0;
    this.waiting = 0;
    this.add(src.cells || []);
    // A sheet read in two steps knows its extent (and its scroll range) before it has its cells.
    if (src.extent) {
      this.maxRow = Math.max(this.maxRow, src.extent[0]);
      this.maxCol = Math.max(this.maxCol, src.extent[1]);
    }
    this.waiting = src.rest || 0; // cells the engine has not handed over yet
  }
  // Cells as the engine lists them: [row, col, style, type, value, formula?, array?]. A cell
  // already there stays.
  add(list) {
    const { cells } = this;
    for (const a of list) {
      const [r, c, s, t, v, f] = a;
      const k = key(r, c);
      if (cells.has(k)) continue;
      const cell = { s, t, v, f: f === undefined ? null : f };
      if (a.length > 6) cell.array = a[6];
      cells.set(k, cell);
      if (r > this.maxRow) this.maxRow = r;
      if (c > this.maxCol) this.maxCol = c;
    }
    this.waiting = Math.max(0, this.waiting - list.length);
  }
  get(r, c) { return this.cells.get(key(r, c)); }
  set(r, c, cell) {
    if (cell) this.cells.set(key(r, c), cell); else this.cells.delete(key(r, c));
    if (cell) { this.maxRow = Math.max(this.maxRow, r); this.maxCol = Math.max(this.maxCol, c); }
  }
  styleOf(r, c) {
    const cell = this.get(r, c);
    if (cell) return cell.s || 0;
    if (this.rowStyle.has(r)) return this.rowStyle.get(r);
    return this.colStyle.get(c) || 0;
  }
}

export class Book {
  constructor(json) {
    this.date1904 = !!json.date1904;
    this.flavour = json.flavour || 'xlsx';
    this.macros = !!json.macros;
    this.styles = json.styles;
    this.names = json.names || [];
    this.tables = json.tables || [];
    this.sheets = json.sheets.map((s) => new Sheet(s, this));
    this.active = Math.min(json.active || 0, this.sheets.length - 1);
    // What each cell shows, kept while the cell object lives: edits replace cells, never change them.
    this.shown = new WeakMap();
    // While the engine still hands over cells, `loaded` settles once they are all in.
    this.loading = this.sheets.some((s) => s.waiting > 0);
    this.loaded = new Promise((resolve, reject) => { this.settle = { resolve, reject }; });
    this.loaded.catch(() => {});
    if (!this.loading) this.settle.resolve();
  }
  xf(i) { return this.styles.xfs[i] || this.styles.xfs[0] || {}; }
  font(i) { return this.styles.fonts[this.xf(i).font] || this.styles.fonts[0] || { name: 'Calibri', size: 11 }; }
  fill(i) { return this.styles.fills[this.xf(i).fill]; }
  border(i) { return this.styles.borders[this.xf(i).border]; }
  code(i) { return codeFor(this.xf(i).nf, this.styles.numFmts); }
  // What the grid shows for a cell: text, colour and the default alignment of its kind.
  display(cell) {
    if (!cell || cell.t === '') return null;
    let d = this.shown.get(cell);
    if (!d) {
      d = this.format(cell);
      this.shown.set(cell, d);
    }
    return d;
  }
  format(cell) {
    let value = cell.v;
    if (cell.t === 'e') return { text: String(value), color: null, align: 'center' };
    if (cell.t === 'b') return { text: value ? 'TRUE' : 'FALSE', color: null, align: 'center' };
    if (cell.t === 'd') {
      const t = Date.parse(value);
      value = Number.isFinite(t) ? (t - Date.UTC(1899, 11, 30)) / 86400000 : 0;
    }
    if (cell.t === 's') {
      const r = formatValue(String(value ?? ''), this.code(cell.s), { date1904: this.date1904 });
      return { ...r, align: 'left' };
    }
    const r = formatValue(Number(value), this.code(cell.s), { date1904: this.date1904 });
    return { ...r, align: 'right' };
  }
  isDate(style) { return isDateFormat(this.code(style)); }
}
