// Sorting a block of rows by one column, as spreadsheet programs do: numbers before text before
// logical values before errors, blanks last in either direction, ties keeping their order.
// Whole rows of the block move with their formats; formulas read as if copied to their new row.
import { copyFormula } from './shift.js';

const RANK = { n: 0, d: 0, s: 1, b: 2, e: 3 };
const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: false });

function compare(a, b) {
  const ra = RANK[a.t];
  const rb = RANK[b.t];
  if (ra !== rb) return ra - rb;
  if (a.t === 'n') return Number(a.v) - Number(b.v);
  if (a.t === 'd') return String(a.v) < String(b.v) ? -1 : String(a.v) > String(b.v) ? 1 : 0;
  if (a.t === 'b') return Number(!!a.v) - Number(!!b.v);
  return collator.compare(String(a.v ?? ''), String(b.v ?? ''));
}

const filled = (cell) => !!cell && cell.t !== '' && cell.v !== null && cell.v !== '';

// The block of filled cells around (r, c) bounded by empty rows and columns (the current region).
export function currentRegion(sheet, r, c) {
  let r1 = r; let r2 = r; let c1 = c; let c2 = c;
  const any = (ra, rb, ca, cb) => {
    for (let i = Math.max(0, ra); i <= rb; i++) for (let j = Math.max(0, ca); j <= cb; j++) if (filled(sheet.get(i, j))) return true;
    return false;
  };
  for (let grew = true; grew;) {
    grew = false;
    if (r1 > 0 && any(r1 - 1, r1 - 1, c1 - 1, c2 + 1)) { r1--; grew = true; }
    if (r2 < sheet.maxRow && any(r2 + 1, r2 + 1, c1 - 1, c2 + 1)) { r2++; grew = true; }
    if (c1 > 0 && any(r1 - 1, r2 + 1, c1 - 1, c1 - 1)) { c1--; grew = true; }
    if (c2 < sheet.maxCol && any(r1 - 1, r2 + 1, c2 + 1, c2 + 1)) { c2++; grew = true; }
  }
  return { r1, r2, c1, c2 };
}

// A first row of text above a key column holding something else reads as a header.
export function looksLikeHeader(sheet, { r1, r2, c1, c2 }, key) {
  if (r2 <= r1) return false;
  const first = [];
  for (let c = c1; c <= c2; c++) if (filled(sheet.get(r1, c))) first.push(sheet.get(r1, c));
  if (!first.length || first.some((x) => x.t !== 's' || x.f)) return false;
  for (let r = r1 + 1; r <= r2; r++) {
    const x = sheet.get(r, key);
    if (filled(x) && x.t !== 's') return true;
  }
  return false;
}

// The changes [{r, c, after}] that sort rows r1..r2 (after a header row when `header`) of
// columns c1..c2 by column `key`.
export function sortChanges(sheet, { r1, r2, c1, c2 }, key, { descending = false, header = false } = {}) {
  const first = header ? r1 + 1 : r1;
  const rows = [];
  for (let r = first; r <= r2; r++) rows.push(r);
  const order = rows.map((r, i) => ({ r, i, cell: sheet.get(r, key) })).sort((a, b) => {
    const fa = filled(a.cell);
    const fb = filled(b.cell);
    if (!fa || !fb) return fa === fb ? a.i - b.i : fa ? -1 : 1;
    const d = compare(a.cell, b.cell);
    return (descending ? -d : d) || a.i - b.i;
  });
  const changes = [];
  order.forEach(({ r: from }, i) => {
    const to = first + i;
    if (from === to) return;
    for (let c = c1; c <= c2; c++) {
      const cell = sheet.get(from, c);
      const now = sheet.get(to, c);
      if (!cell && !now) continue;
      changes.push({ r: to, c, after: cell ? { ...cell, f: cell.f ? copyFormula(cell.f, to - from, 0) : cell.f } : null });
    }
  });
  return changes;
}
