// The cells a formula can read, as rectangles on sheets: what the formula engine has to hold
// besides the formulas themselves. Erring wide costs only time; erring narrow gives wrong
// values, so anything this reader cannot pin down answers `null` (the engine then needs every
// cell).
import { MAX_COLS, MAX_ROWS } from './model.js';

// References resolved only while the formula runs.
const DYNAMIC = /(?:^|[^A-Za-z0-9_.])(?:INDIRECT|OFFSET)\s*\(/i;
const SHEET = String.raw`(?:'((?:[^']|'')+)'|([A-Za-z0-9_.\u0080-\uffff]+))`;
// [sheet prefix] then a cell or range, a whole-column or a whole-row range.
const REF = new RegExp(
  String.raw`(${SHEET}(?::${SHEET})?!)?` +
  String.raw`(\$?[A-Za-z]{1,3}\$?\d+(?::\$?[A-Za-z]{1,3}\$?\d+)?|\$?[A-Za-z]{1,3}:\$?[A-Za-z]{1,3}|\$?\d+:\$?\d+)`,
  'g',
);

function column(letters) {
  let c = 0;
  for (const ch of letters.toUpperCase()) c = c * 26 + (ch.charCodeAt(0) - 64);
  return c - 1;
}

// "$B$3" -> {r, c}; "B" -> {c}; "3" -> {r}
function part(text) {
  const m = /^\$?([A-Za-z]{1,3})?\$?(\d+)?$/.exec(text);
  return { c: m[1] ? column(m[1]) : null, r: m[2] ? Number(m[2]) - 1 : null };
}

function rect(text) {
  const [a, b = a] = text.split(':').map(part);
  const r1 = a.r ?? 0;
  const r2 = b.r ?? MAX_ROWS - 1;
  const c1 = a.c ?? 0;
  const c2 = b.c ?? MAX_COLS - 1;
  return { r1: Math.min(r1, r2), r2: Math.max(r1, r2), c1: Math.min(c1, c2), c2: Math.max(c1, c2) };
}

// The formula's text without its string literals (a reference inside quotes reads nothing).
const withoutStrings = (f) => f.replace(/"(?:[^"]|"")*"/g, '""');

// formula: text without "="; at: the sheet index of its cell; book: {sheets: [{name}], names:
// [{name, value, sheet}], tables: [{sheet, ref}]}. Answers [{s, r1, c1, r2, c2}] or null.
export function precedents(formula, at, book) {
  const out = [];
  const seen = new Set();
  const sheetIndex = (name) => book.sheets.findIndex((x) => x.name.toLowerCase() === name.toLowerCase());
  function read(text, s, depth) {
    const f = withoutStrings(text);
    if (DYNAMIC.test(f) || depth > 8) return false;
    for (const m of f.matchAll(REF)) {
      const before = m.index > 0 ? f[m.index - 1] : '';
      const after = f[m.index + m[0].length] || '';
      // Part of a longer name, a function's name ("LOG10(") or a number ("1.5").
      if (/[A-Za-z0-9_.\\]/.test(before) || /[A-Za-z0-9_(.]/.test(after)) continue;
      if (m[4] !== undefined || m[5] !== undefined) return false; // across several sheets
      let sheet = s;
      if (m[1]) {
        sheet = sheetIndex(m[2] !== undefined ? m[2].replace(/''/g, "'") : m[3]);
        if (sheet < 0) continue; // another workbook's, or none: the engine answers an error
      }
      out.push({ s: sheet, ...rect(m[6]) });
    }
    // Defined names stand for their references; tables for their whole range.
    for (const n of book.names || []) {
      const word = new RegExp(String.raw`(?:^|[^A-Za-z0-9_.\\])${n.name.replace(/[.\\]/g, '\\$&')}(?![A-Za-z0-9_.(\\])`, 'i');
      const key = `${n.name}\u0000${n.sheet}`;
      if (seen.has(key) || !word.test(f)) continue;
      seen.add(key);
      if (!read(n.value, n.sheet >= 0 ? n.sheet : s, depth + 1)) return false;
    }
    if (f.includes('[')) for (const t of book.tables || []) out.push({ s: t.sheet, r1: t.ref[0], c1: t.ref[1], r2: t.ref[2], c2: t.ref[3] });
    return true;
  }
  return read(formula, at, 0) ? out : null;
}

// Past this many cells a rectangle is matched against the sheet's cells instead of enumerated,
// and past this many such rectangles on a sheet the engine gets the whole sheet.
const SMALL = 4096;
const MANY_LARGE = 32;

// What the formula engine holds of the book: the formulas and the cells they read, handed over
// as formulas need them instead of every cell at once.
export class Feed {
  constructor(book) {
    this.book = book;
    this.loaded = book.sheets.map(() => new Set());
    this.whole = book.sheets.map(() => false);
  }

  row(s, k, cell) {
    this.loaded[s].add(k);
    return [Math.floor(k / MAX_COLS), k % MAX_COLS, cell.t, cell.v, cell.f, cell.array ? 1 : 0];
  }

  // The engine's first load: [{name, cells: [[row, col, type, value, formula, array]]}].
  initial() {
    const { book } = this;
    const rects = [];
    let everything = false;
    const sheets = book.sheets.map((sheet, s) => {
      const cells = [];
      for (const [k, cell] of sheet.cells) {
        if (!cell.f) continue;
        cells.push(this.row(s, k, cell));
        const r = everything ? [] : precedents(cell.f, s, book);
        if (r === null) everything = true; else rects.push(...r);
      }
      return { name: sheet.name, cells };
    });
    if (everything) book.sheets.forEach((_, s) => this.wholeSheet(s, sheets[s].cells));
    else for (const [s, ...cell] of this.cover(rects)) sheets[s].cells.push(cell);
    return sheets;
  }

  wholeSheet(s, into) {
    if (this.whole[s]) return;
    this.whole[s] = true;
    for (const [k, cell] of this.book.sheets[s].cells) if (!this.loaded[s].has(k)) into.push(this.row(s, k, cell));
  }

  // Cells of the rectangles the engine does not hold yet: [[sheet, row, col, type, value, formula, array]].
  cover(rects) {
    const out = [];
    const large = this.book.sheets.map(() => []);
    for (const x of rects) {
      if (this.whole[x.s] || !this.book.sheets[x.s]) continue;
      if ((x.r2 - x.r1 + 1) * (x.c2 - x.c1 + 1) > SMALL) { large[x.s].push(x); continue; }
      const sheet = this.book.sheets[x.s];
      for (let r = x.r1; r <= x.r2; r++) {
        for (let c = x.c1; c <= x.c2; c++) {
          const k = r * MAX_COLS + c;
          const cell = sheet.cells.get(k);
          if (cell && !this.loaded[x.s].has(k)) out.push([x.s, ...this.row(x.s, k, cell)]);
        }
      }
    }
    large.forEach((list, s) => {
      if (!list.length) return;
      const into = [];
      if (list.length > MANY_LARGE) this.wholeSheet(s, into);
      else {
        for (const [k, cell] of this.book.sheets[s].cells) {
          if (this.loaded[s].has(k)) continue;
          const r = Math.floor(k / MAX_COLS);
          const c = k % MAX_COLS;
          if (list.some((x) => r >= x.r1 && r <= x.r2 && c >= x.c1 && c <= x.c2)) into.push(this.row(s, k, cell));
        }
      }
      for (const cell of into) out.push([s, ...cell]);
    });
    return out;
  }

  // Before an edit reaches the engine: the cells its formulas read that the engine lacks, and
  // the edited cells counted as held. batch: [[sheet, row, col, type, value, formula]].
  before(batch) {
    const rects = [];
    let everything = false;
    for (const [s, r, c, , , f] of batch) {
      this.loaded[s].add(r * MAX_COLS + c);
      if (!f || everything) continue;
      const p = precedents(f, s, this.book);
      if (p === null) everything = true; else rects.push(...p);
    }
    const out = [];
    if (everything) {
      this.book.sheets.forEach((_, s) => { const into = []; this.wholeSheet(s, into); for (const cell of into) out.push([s, ...cell]); });
    } else out.push(...this.cover(rects));
    return out.map(([s, r, c, t, v, f]) => [s, r, c, t, v, f]);
  }
}
