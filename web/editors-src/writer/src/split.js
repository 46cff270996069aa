// Splitting a table cell into rows × columns, the inverse of merging. Columns: a cell over
// enough grid columns shares them out; otherwise its columns give way to as many equal ones and
// the cells of the other rows above them widen over the new columns. Rows: a vertically merged
// cell is broken into merges of equal height (Word's rule: the rows must divide its height);
// a single row gains rows below it, over which the row's other cells are merged down.
import { context, grid, cellAt, emptyCell, rebuild, commit, editable } from './tables.js';
import { askForm } from './dialogs.js';
import { closeHistory } from 'prosemirror-history';

const recount = (rows) => {
  for (const r of rows) {
    let col = 0;
    for (const c of r.cells) { c.col = col; col += c.span; }
  }
};

export function splitCell(nRows, nCols) {
  return (state, dispatch) => {
    const ctx = context(state);
    const R = Math.floor(Number(nRows) || 1), C = Math.floor(Number(nCols) || 1);
    if (!ctx || R < 1 || C < 1 || R > 63 || C > 63 || (R === 1 && C === 1)) return false;
    const schema = state.schema;
    const rows = editable(grid(ctx.table));
    const gridCols = [...ctx.table.attrs.grid];
    const r0 = ctx.row;
    const target = rows[r0].cells[ctx.cell];
    if (!target) return false;
    const c0 = target.col, s = target.span;
    // The rows the cell covers (its vertical merge).
    let m = 1;
    if (target.node.attrs.vm === 'restart') {
      while (r0 + m < rows.length) {
        const i = cellAt(rows[r0 + m], c0);
        const below = i >= 0 ? rows[r0 + m].cells[i] : null;
        if (!below || below.col !== c0 || below.span !== s || below.node.attrs.vm !== 'continue') break;
        m++;
      }
    }
    if (R > 1 && m > 1 && m % R) return false;
    let width = s;
    let gridChanged = false;
    if (C > 1) {
      let spans;
      if (s >= C) {
        spans = Array.from({ length: C }, (_, i) => Math.floor(s / C) + (i < s % C ? 1 : 0));
      } else {
        // No other row may have a cell edge inside the cell's columns.
        for (let r = 0; r < rows.length; r++) {
          if (r >= r0 && r < r0 + m) continue;
          for (const c of rows[r].cells) {
            const end = c.col + c.span;
            if ((c.col > c0 && c.col < c0 + s) || (end > c0 && end < c0 + s)) return false;
          }
        }
        const total = gridCols.slice(c0, c0 + s).reduce((a, b) => a + b, 0) || 1000 * s;
        gridCols.splice(c0, s, ...Array.from({ length: C }, (_, i) => Math.round((total * (i + 1)) / C) - Math.round((total * i) / C)));
        gridChanged = true;
        for (let r = 0; r < rows.length; r++) {
          if (r >= r0 && r < r0 + m) continue;
          for (const c of rows[r].cells) {
            if (c.col <= c0 && c.col + c.span >= c0 + s) { c.span += C - s; c.changed = true; }
          }
        }
        spans = Array(C).fill(1);
        width = C;
      }
      for (let r = r0; r < r0 + m; r++) {
        const i = rows[r].cells.findIndex((c) => c.col === c0);
        const old = rows[r].cells[i];
        const vm = old.node.attrs.vm || '';
        rows[r].cells.splice(i, 1, ...spans.map((span, j) => (j === 0
          ? { ...old, span, changed: true }
          : { node: emptyCell(schema, { vm, shd: old.node.attrs.shd }), col: 0, span, changed: true })));
      }
      recount(rows);
    }
    const inCell = (c) => c.col >= c0 && c.col < c0 + width;
    if (R > 1) {
      if (m > 1) {
        const g = m / R;
        for (let r = r0; r < r0 + m; r++) {
          const k = (r - r0) % g;
          for (const c of rows[r].cells) {
            if (!inCell(c)) continue;
            c.vm = g === 1 ? '' : k === 0 ? 'restart' : 'continue';
            c.changed = true;
          }
        }
      } else {
        const added = [];
        for (let n = 1; n < R; n++) {
          added.push({
            node: null,
            cells: rows[r0].cells.map((c) => ({
              node: emptyCell(schema, { shd: c.node.attrs.shd, vm: inCell(c) ? '' : 'continue' }),
              col: c.col, span: c.span, changed: true, vm: inCell(c) ? '' : 'continue',
            })),
          });
        }
        for (const c of rows[r0].cells) {
          if (!inCell(c) && (c.vm ?? c.node.attrs.vm ?? '') === '') { c.vm = 'restart'; c.changed = true; }
        }
        rows.splice(r0 + 1, 0, ...added);
      }
    }
    const table = rebuild(schema, ctx.table, rows, gridCols, gridChanged);
    // Each split is an undo step of its own, however quickly the next edit follows.
    return commit(state, dispatch && ((tr) => dispatch(closeHistory(tr))), ctx, table, r0, rows[r0].cells.findIndex((c) => c.col === c0));
  };
}

// The rows × columns to split into, asked in a small modal dialog (null when cancelled).
export const askSplit = (host, t) => askForm(host, t, '셀 분할', [
  { name: 'cols', label: '열 개수', type: 'number', value: 2 },
  { name: 'rows', label: '행 개수', type: 'number', value: 1 },
]).then((v) => v && { rows: Number(v.rows), cols: Number(v.cols) });
