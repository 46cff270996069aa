// Cells merged and unmerged, and cells inserted or deleted inside a block with their neighbours
// shifted (right or down, left or up). The file learns the moved cells as cell edits and the
// sheet's merged ranges as one list; formulas pointing into the shifted cells follow them.
import { MAX_COLS, MAX_ROWS } from './model.js';
import { rangeName } from './refs.js';
import { shiftSpan, structuralFormula } from './shift.js';
import { recountExtent, rewriteFormulas } from './structure.js';

const key = (r, c) => r * MAX_COLS + c;
const overlaps = (a, b) => a.r1 <= b.r2 && b.r1 <= a.r2 && a.c1 <= b.c2 && b.c1 <= a.c2;
const inside = (a, b) => a.r1 >= b.r1 && a.r2 <= b.r2 && a.c1 >= b.c1 && a.c2 <= b.c2;
const filled = (cell) => !!cell && (cell.t !== '' || !!cell.f);

export function indexMerges(sheet) {
  sheet.mergeAt = new Map();
  for (const m of sheet.merges) {
    for (let r = m.r1; r <= m.r2 && r - m.r1 < 5000; r++) for (let c = m.c1; c <= m.c2 && c - m.c1 < 500; c++) sheet.mergeAt.set(key(r, c), m);
  }
}

// The sheet's merged ranges as the engine takes them.
export function mergeList(sheet) {
  return sheet.merges.map((m) => rangeName({ r: m.r1, c: m.c1, r2: m.r2, c2: m.c2 })).join(' ');
}

// The block grown until no merged range sticks out of it.
export function coverMerges(sheet, block) {
  const b = { ...block };
  for (let grown = true; grown;) {
    grown = false;
    for (const m of sheet.merges) {
      if (!overlaps(m, b) || inside(m, b)) continue;
      Object.assign(b, { r1: Math.min(b.r1, m.r1), c1: Math.min(b.c1, m.c1), r2: Math.max(b.r2, m.r2), c2: Math.max(b.c2, m.c2) });
      grown = true;
    }
  }
  return b;
}

// The cells of the block other than its top-left that hold something: merging clears them.
export function valuesLostByMerge(sheet, block) {
  const out = [];
  for (const [k, cell] of sheet.cells) {
    const r = Math.floor(k / MAX_COLS);
    const c = k % MAX_COLS;
    if (r >= block.r1 && r <= block.r2 && c >= block.c1 && c <= block.c2 && (r !== block.r1 || c !== block.c1) && filled(cell)) out.push([r, c]);
  }
  return out;
}

// Merges the block (merged ranges inside it are replaced); answers the cells it cleared.
export function merge(sheet, block) {
  const cleared = valuesLostByMerge(sheet, block);
  for (const [r, c] of cleared) {
    const cell = sheet.get(r, c);
    sheet.cells.set(key(r, c), { s: cell.s || 0, t: '', v: null, f: null });
  }
  sheet.merges = [...sheet.merges.filter((m) => !overlaps(m, block)), { ...block }];
  indexMerges(sheet);
  return cleared;
}

export function unmerge(sheet, block) {
  const before = sheet.merges.length;
  sheet.merges = sheet.merges.filter((m) => !overlaps(m, block));
  indexMerges(sheet);
  return sheet.merges.length !== before;
}

// dir: 'right' or 'down' inserts the block's cells, 'left' or 'up' deletes them.
export function geometry(block, dir) {
  const rows = dir === 'down' || dir === 'up';
  const n = rows ? block.r2 - block.r1 + 1 : block.c2 - block.c1 + 1;
  return {
    axis: rows ? 'row' : 'col',
    at: rows ? block.r1 : block.c1,
    count: dir === 'down' || dir === 'right' ? n : -n,
    band: rows ? [block.c1, block.c2] : [block.r1, block.r2],
  };
}

// The part of the sheet a shift moves: the band from the block to the sheet's end.
function region(block, dir) {
  const rows = dir === 'down' || dir === 'up';
  return rows ? { r1: block.r1, r2: MAX_ROWS - 1, c1: block.c1, c2: block.c2 } : { r1: block.r1, r2: block.r2, c1: block.c1, c2: MAX_COLS - 1 };
}

// Why the cells cannot shift, or null.
export function shiftCellsProblem(book, sheet, block, dir) {
  const area = region(block, dir);
  if (sheet.merges.some((m) => overlaps(m, area) && !inside(m, area))) return '병합된 셀의 일부만 옮길 수 없습니다.';
  const s = book.sheets.indexOf(sheet);
  if ((book.tables || []).some((t) => t.sheet === s && overlaps({ r1: t.ref[0], c1: t.ref[1], r2: t.ref[2], c2: t.ref[3] }, area))) return '표가 있는 곳에서는 셀을 삽입하거나 삭제할 수 없습니다.';
  if (sheet.filter && overlaps(sheet.filter, area)) return '필터 범위에서는 셀을 삽입하거나 삭제할 수 없습니다.';
  const { axis, count } = geometry(block, dir);
  if (count > 0) {
    const limit = (axis === 'row' ? MAX_ROWS : MAX_COLS) - count;
    for (const [k, cell] of sheet.cells) {
      const r = Math.floor(k / MAX_COLS);
      const c = k % MAX_COLS;
      if (filled(cell) && (axis === 'row' ? r >= limit : c >= limit) && r >= area.r1 && r <= area.r2 && c >= area.c1 && c <= area.c2) return '데이터를 시트 끝 밖으로 밀어낼 수 없습니다.';
    }
  }
  return null;
}

// Shifts the cells; answers the cells whose content changed (both where cells left and where
// they arrived) and the formulas and names that moved with them.
export function shiftCells(book, sheet, block, dir) {
  const { axis, at, count, band } = geometry(block, dir);
  const area = region(block, dir);
  const rows = axis === 'row';
  const touched = [];
  const moved = new Map();
  for (const [k, cell] of sheet.cells) {
    const r = Math.floor(k / MAX_COLS);
    const c = k % MAX_COLS;
    if (r < area.r1 || r > area.r2 || c < area.c1 || c > area.c2) { moved.set(k, cell); continue; }
    touched.push([r, c]);
    const span = shiftSpan(rows ? r : c, rows ? r : c, at, count);
    if (!span) continue;
    const nr = rows ? span[0] : r;
    const nc = rows ? c : span[0];
    moved.set(key(nr, nc), cell);
    touched.push([nr, nc]);
  }
  sheet.cells = moved;
  sheet.merges = sheet.merges.flatMap((m) => {
    if (!overlaps(m, area)) return [m];
    const span = shiftSpan(rows ? m.r1 : m.c1, rows ? m.r2 : m.c2, at, count);
    if (!span) return [];
    return [rows ? { ...m, r1: span[0], r2: span[1] } : { ...m, c1: span[0], c2: span[1] }];
  });
  indexMerges(sheet);
  recountExtent(sheet);
  const change = { sheet: sheet.name, axis, at, count, band };
  return { touched, ...rewriteFormulas(book, (f, own) => structuralFormula(f, own, change)) };
}
