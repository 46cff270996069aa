// Changes to the workbook's structure in the page's model: rows and columns inserted or deleted,
// sheets added, renamed, moved or deleted. Each answers what else changed with it (formulas on
// any sheet whose references moved, defined names) so that the editor can mark them for saving.
import { MAX_COLS, MAX_ROWS, Sheet } from './model.js';
import { dropSheetInFormula, renameInFormula, shiftSpan, structuralFormula } from './shift.js';

const key = (r, c) => r * MAX_COLS + c;

// Every formula of the book and every defined name through fn(text, sheetName) -> new text.
// Answers {cells: [[sheet, r, c]], names: [[index, text]]} of those that changed.
export function rewriteFormulas(book, fn) {
  const cells = [];
  for (const sheet of book.sheets) {
    for (const [k, cell] of sheet.cells) {
      if (!cell.f) continue;
      const f = fn(cell.f, sheet.name);
      if (f === cell.f) continue;
      sheet.cells.set(k, { ...cell, f });
      cells.push([sheet, Math.floor(k / MAX_COLS), k % MAX_COLS]);
    }
  }
  const names = [];
  book.names.forEach((n, i) => {
    const own = n.sheet >= 0 && book.sheets[n.sheet] ? book.sheets[n.sheet].name : book.sheets[0].name;
    const value = fn(n.value, own);
    if (value === n.value) return;
    n.value = value;
    names.push([i, value]);
  });
  return { cells, names };
}

// The last used row and column, after cells moved.
export function recountExtent(sheet) {
  sheet.maxRow = 0;
  sheet.maxCol = 0;
  for (const k of sheet.cells.keys()) {
    sheet.maxRow = Math.max(sheet.maxRow, Math.floor(k / MAX_COLS));
    sheet.maxCol = Math.max(sheet.maxCol, k % MAX_COLS);
  }
}

// Sizes or styles kept by index along one axis, moved like the cells.
function shiftIndexMap(map, at, count) {
  const out = new Map();
  for (const [i, v] of map) {
    const span = shiftSpan(i, i, at, count);
    if (span) out.set(span[0], v);
  }
  return out;
}

// Why rows or columns cannot be deleted, or null: a table keeps its header row and one data
// row unless it goes whole (the saved file would otherwise be repaired by dropping the table).
export function shiftProblem(book, sheet, axis, at, count) {
  if (count > 0 || axis !== 'row') return null;
  const s = book.sheets.indexOf(sheet);
  const end = at - count;
  for (const t of book.tables || []) {
    if (t.sheet !== s) continue;
    const [r1, , r2] = t.ref;
    if (r1 >= at && r2 < end) continue;
    if (t.header > 0 && r1 >= at && r1 < end) return '표의 머리글 행만 삭제할 수 없습니다.';
    const first = r1 + t.header;
    const last = r2 - t.totals;
    if (first <= last && first >= at && last < end) return '표에는 데이터 행이 하나 이상 있어야 합니다.';
  }
  return null;
}

// Tables on the changed sheet move, grow and shrink with their cells; a table deleted whole goes.
function shiftTables(book, sheet, axis, at, count) {
  const s = book.sheets.indexOf(sheet);
  const rows = axis === 'row';
  book.tables = (book.tables || []).flatMap((t) => {
    if (t.sheet !== s) return [t];
    const [r1, c1, r2, c2] = t.ref;
    const span = shiftSpan(rows ? r1 : c1, rows ? r2 : c2, at, count);
    if (!span) return [];
    const ref = rows ? [span[0], c1, span[1], c2] : [r1, span[0], r2, span[1]];
    let columns = t.columns;
    if (!rows && columns) {
      if (count < 0) columns = columns.filter((_, i) => c1 + i < at || c1 + i >= at - count);
      else if (at > c1 && at <= c2) {
        const added = [];
        for (let n = 1; added.length < count; n++) if (!columns.includes(`Column${n}`) && !added.includes(`Column${n}`)) added.push(`Column${n}`);
        columns = [...columns.slice(0, at - c1), ...added, ...columns.slice(at - c1)];
      }
    }
    return [{ ...t, ref, columns }];
  });
}

// Inserts (count > 0) or deletes (count < 0) rows or columns of `sheet` at `at`. Answers the
// cells removed (for undo) and what else changed.
export function shiftSheet(book, sheet, axis, at, count) {
  const rows = axis === 'row';
  const removed = [];
  const moved = new Map();
  for (const [k, cell] of sheet.cells) {
    const r = Math.floor(k / MAX_COLS);
    const c = k % MAX_COLS;
    const i = rows ? r : c;
    const span = shiftSpan(i, i, at, count);
    if (!span) { removed.push({ r, c, cell }); continue; }
    const nr = rows ? span[0] : r;
    const nc = rows ? c : span[0];
    if (nr < MAX_ROWS && nc < MAX_COLS) moved.set(key(nr, nc), cell);
  }
  sheet.cells = moved;
  const sizes = rows ? sheet.rows : sheet.cols;
  sizes.custom = shiftIndexMap(sizes.custom, at, count);
  sizes.dirty = true;
  if (rows) sheet.rowStyle = shiftIndexMap(sheet.rowStyle, at, count);
  else sheet.colStyle = shiftIndexMap(sheet.colStyle, at, count);
  const k1 = rows ? 'r1' : 'c1';
  const k2 = rows ? 'r2' : 'c2';
  sheet.merges = sheet.merges.flatMap((m) => {
    const span = shiftSpan(m[k1], m[k2], at, count);
    return span ? [{ ...m, [k1]: span[0], [k2]: span[1] }] : [];
  }).filter((m) => m.r2 > m.r1 || m.c2 > m.c1);
  sheet.mergeAt = new Map();
  for (const m of sheet.merges) {
    for (let r = m.r1; r <= m.r2 && r - m.r1 < 5000; r++) for (let c = m.c1; c <= m.c2 && c - m.c1 < 500; c++) sheet.mergeAt.set(key(r, c), m);
  }
  if (sheet.filter) {
    const span = shiftSpan(sheet.filter[k1], sheet.filter[k2], at, count);
    sheet.filter = span ? { ...sheet.filter, [k1]: span[0], [k2]: span[1] } : null;
  }
  recountExtent(sheet);
  shiftTables(book, sheet, axis, at, count);
  const change = { sheet: sheet.name, axis, at, count };
  return { removed, ...rewriteFormulas(book, (f, own) => structuralFormula(f, own, change)) };
}

// Sheet names as spreadsheet programs accept them.
export function sheetNameProblem(book, name, except = null) {
  if (!name || name.length > 31) return '시트 이름은 1자에서 31자까지입니다.';
  if (/[\\/?*:[\]]/.test(name) || /^'|'$/.test(name)) return '시트 이름에 쓸 수 없는 문자가 있습니다.';
  if (book.sheets.some((s) => s !== except && s.name.toLowerCase() === name.toLowerCase())) return '같은 이름의 시트가 이미 있습니다.';
  return null;
}

export function freeSheetName(book) {
  for (let i = book.sheets.length + 1; ; i++) {
    const name = `Sheet${i}`;
    if (!sheetNameProblem(book, name)) return name;
  }
}

export function addSheet(book, at, name) {
  const sheet = new Sheet({ name, cells: [] }, book);
  book.sheets.splice(at, 0, sheet);
  for (const n of book.names) if (n.sheet >= at) n.sheet++;
  return sheet;
}

export function renameSheet(book, sheet, name) {
  const from = sheet.name;
  sheet.name = name;
  return rewriteFormulas(book, (f) => renameInFormula(f, from, name));
}

export function moveSheet(book, from, to) {
  const [sheet] = book.sheets.splice(from, 1);
  book.sheets.splice(to, 0, sheet);
  const map = (i) => (i === from ? to : from < to && i > from && i <= to ? i - 1 : to < from && i >= to && i < from ? i + 1 : i);
  for (const n of book.names) if (n.sheet >= 0) n.sheet = map(n.sheet);
}

// References to the deleted sheet become #REF!; names local to it go (the engine drops them).
export function deleteSheet(book, index) {
  const [sheet] = book.sheets.splice(index, 1);
  book.names = book.names.filter((n) => n.sheet !== index);
  for (const n of book.names) if (n.sheet > index) n.sheet--;
  return { sheet, ...rewriteFormulas(book, (f) => dropSheetInFormula(f, sheet.name)) };
}
