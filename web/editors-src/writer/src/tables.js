// Table editing: rows and columns inserted or deleted, cells merged. A table is Word's grid:
// each row's cells cover grid columns (`span`), and a vertically merged cell is continued by a
// hidden cell in each row below (`vm`). Edits rebuild the table around the very paragraph nodes
// it held, so that untouched cell text goes back to the file as it came; a cell whose span or
// merge changed is marked (`tcx`) for the engine to write its properties anew, a changed grid
// likewise (`gridx`).
import { TextSelection } from 'prosemirror-state';

// The table around the selection's start (and its end): positions, row and cell indexes.
export function context(state) {
  const find = ($pos) => {
    for (let d = $pos.depth; d > 0; d--) {
      if ($pos.node(d).type.name === 'table_cell' && $pos.node(d - 2).type.name === 'table') {
        return { table: $pos.node(d - 2), tablePos: $pos.before(d - 2), row: $pos.index(d - 2), cell: $pos.index(d - 1), depth: d - 2 };
      }
    }
    return null;
  };
  const a = find(state.selection.$from);
  if (!a) return null;
  const b = find(state.selection.$to);
  return { ...a, end: b && b.tablePos === a.tablePos ? b : a };
}

// Rows as lists of {node, col, span}.
export function grid(table) {
  const rows = [];
  table.forEach((row) => {
    let col = 0;
    const cells = [];
    row.forEach((cell) => { const span = cell.attrs.span || 1; cells.push({ node: cell, col, span }); col += span; });
    rows.push({ node: row, cells });
  });
  return rows;
}

export const cellAt = (row, col) => row.cells.findIndex((c) => col >= c.col && col < c.col + c.span);

export function emptyCell(schema, attrs = {}) {
  return schema.nodes.table_cell.create({ k: -1, w: 0, tcx: true, ...attrs, rows: 1 }, schema.nodes.paragraph.create());
}

// Builds the table back from edited rows, the vertical spans counted again.
export function rebuild(schema, table, rows, gridCols, gridChanged) {
  const total = (c) => gridCols.slice(c.col, c.col + c.span).reduce((a, b) => a + b, 0);
  const built = rows.filter((r) => r.cells.length).map((r, ri, all) => {
    let col = 0;
    const cells = r.cells.map((c) => {
      c.col = col;
      col += c.span;
      return c;
    });
    return { ...r, cells, all };
  });
  const nodes = built.map((r, ri) => schema.nodes.table_row.create(r.node ? r.node.attrs : { k: -1 }, r.cells.map((c) => {
    let span = 1;
    if (c.vm === 'restart' || (c.vm === undefined && c.node.attrs.vm === 'restart')) {
      for (let n = ri + 1; n < built.length; n++) {
        const i = cellAt(built[n], c.col);
        const below = i >= 0 ? built[n].cells[i] : null;
        const vm = below ? (below.vm ?? below.node.attrs.vm) : '';
        if (!below || below.col !== c.col || vm !== 'continue') break;
        span++;
      }
    }
    const attrs = { ...c.node.attrs, span: c.span, rows: span };
    if (c.vm !== undefined) attrs.vm = c.vm;
    const width = Math.round(total(c));
    if (c.changed || attrs.span !== c.node.attrs.span || attrs.vm !== c.node.attrs.vm || (gridChanged && width !== c.node.attrs.w)) {
      attrs.tcx = true;
      attrs.w = width;
    }
    return schema.nodes.table_cell.create(attrs, c.content || c.node.content);
  })));
  return schema.nodes.table.create({ ...table.attrs, grid: gridCols, gridx: table.attrs.gridx || gridChanged }, nodes);
}

// Replaces the table and puts the caret at the start of the given cell.
export function commit(state, dispatch, ctx, table, row, cell) {
  if (!dispatch) return true;
  const tr = state.tr.replaceWith(ctx.tablePos, ctx.tablePos + ctx.table.nodeSize, table);
  let pos = ctx.tablePos + 1;
  const r = Math.min(row, table.childCount - 1);
  for (let i = 0; i < r; i++) pos += table.child(i).nodeSize;
  const rowNode = table.child(r);
  pos += 1;
  const c = Math.min(cell, rowNode.childCount - 1);
  for (let i = 0; i < c; i++) pos += rowNode.child(i).nodeSize;
  dispatch(tr.setSelection(TextSelection.near(tr.doc.resolve(pos + 2))).scrollIntoView());
  return true;
}

export const editable = (rows) => rows.map((r) => ({ node: r.node, cells: r.cells.map((c) => ({ ...c })) }));

export function addRow(after) {
  return (state, dispatch) => {
    const ctx = context(state);
    if (!ctx) return false;
    const rows = editable(grid(ctx.table));
    const at = after ? ctx.end.row : ctx.row;
    const base = rows[at];
    const neighbour = rows[after ? at + 1 : at - 1];
    // A new row inside a vertical merge continues it.
    const cells = base.cells.map((c) => {
      const vm = c.node.attrs.vm;
      let continues = false;
      if (vm === 'restart' || vm === 'continue') {
        if (after) {
          const i = neighbour ? cellAt(neighbour, c.col) : -1;
          continues = i >= 0 && neighbour.cells[i].node.attrs.vm === 'continue';
        } else continues = vm === 'continue';
      }
      return { node: emptyCell(state.schema, { span: c.span, vm: continues ? 'continue' : '', shd: c.node.attrs.shd }), col: c.col, span: c.span, changed: true };
    });
    const row = { node: null, cells };
    rows.splice(after ? at + 1 : at, 0, row);
    const table = rebuild(state.schema, ctx.table, rows, [...ctx.table.attrs.grid], false);
    // The caret stays in the cell it was in.
    return commit(state, dispatch, ctx, table, after ? ctx.row : ctx.row + 1, ctx.cell);
  };
}

export function deleteRow(state, dispatch) {
  const ctx = context(state);
  if (!ctx) return false;
  const rows = editable(grid(ctx.table));
  const first = ctx.row, last = ctx.end.row;
  if (first === 0 && last === rows.length - 1) return deleteTable(state, dispatch);
  // A merge that started in a deleted row starts again in the first row kept.
  const above = rows[first - 1], below = rows[last + 1];
  if (below) {
    for (const c of below.cells) {
      if (c.node.attrs.vm !== 'continue') continue;
      const i = above ? cellAt(above, c.col) : -1;
      const goesOn = i >= 0 && above.cells[i].col === c.col && ['restart', 'continue'].includes(above.cells[i].node.attrs.vm);
      if (!goesOn) c.vm = 'restart';
    }
  }
  rows.splice(first, last - first + 1);
  const table = rebuild(state.schema, ctx.table, rows, [...ctx.table.attrs.grid], false);
  return commit(state, dispatch, ctx, table, Math.min(first, rows.length - 1), 0);
}

export function addColumn(after) {
  return (state, dispatch) => {
    const ctx = context(state);
    if (!ctx) return false;
    const rows = editable(grid(ctx.table));
    const here = rows[ctx.row].cells[ctx.cell];
    const at = after ? here.col + here.span : here.col; // grid line the column goes in at
    const gridCols = [...ctx.table.attrs.grid];
    const width = gridCols[Math.min(after ? at - 1 : at, gridCols.length - 1)] || 1000;
    // The table keeps its width: every column gives up its share.
    const sum = gridCols.reduce((a, b) => a + b, 0) || 1;
    const scaled = gridCols.map((w) => Math.round((w * sum) / (sum + width)));
    scaled.splice(at, 0, Math.round((width * sum) / (sum + width)));
    for (const r of rows) {
      const i = r.cells.findIndex((c) => c.col >= at);
      const inside = r.cells.findIndex((c) => c.col < at && at < c.col + c.span);
      if (inside >= 0) { r.cells[inside].span += 1; r.cells[inside].changed = true; continue; }
      const cell = { node: emptyCell(state.schema), col: at, span: 1, changed: true };
      if (i < 0) r.cells.push(cell);
      else r.cells.splice(i, 0, cell);
    }
    for (const r of rows) for (const c of r.cells) c.changed = true;
    const table = rebuild(state.schema, ctx.table, rows, scaled, true);
    const newRow = grid(table)[ctx.row];
    return commit(state, dispatch, ctx, table, ctx.row, Math.max(0, cellAt(newRow, after ? here.col : here.col + 1)));
  };
}

export function deleteColumn(state, dispatch) {
  const ctx = context(state);
  if (!ctx) return false;
  const rows = editable(grid(ctx.table));
  const here = rows[ctx.row].cells[ctx.cell];
  const end = rows[ctx.end.row].cells[ctx.end.cell] || here;
  const from = Math.min(here.col, end.col), to = Math.max(here.col + here.span, end.col + end.span);
  const gridCols = [...ctx.table.attrs.grid];
  if (from === 0 && to >= gridCols.length) return deleteTable(state, dispatch);
  for (const r of rows) {
    r.cells = r.cells.flatMap((c) => {
      const lo = Math.max(c.col, from), hi = Math.min(c.col + c.span, to);
      if (hi <= lo) return [c];
      const rest = c.span - (hi - lo);
      if (rest <= 0) return [];
      return [{ ...c, span: rest, changed: true }];
    });
  }
  gridCols.splice(from, to - from);
  for (const r of rows) for (const c of r.cells) c.changed = true;
  const table = rebuild(state.schema, ctx.table, rows, gridCols, true);
  return commit(state, dispatch, ctx, table, ctx.row, Math.max(0, Math.min(ctx.cell, table.child(Math.min(ctx.row, table.childCount - 1)).childCount - 1)));
}

// Merges the cells from the selection's first to its last into one: their text joined in the
// first, which spans the rectangle they cover.
export function mergeCells(state, dispatch) {
  const ctx = context(state);
  if (!ctx) return false;
  const rows = editable(grid(ctx.table));
  const a = rows[ctx.row].cells[ctx.cell], b = rows[ctx.end.row].cells[ctx.end.cell];
  if (!a || !b) return false;
  const r0 = ctx.row, r1 = ctx.end.row;
  const c0 = Math.min(a.col, b.col), c1 = Math.max(a.col + a.span, b.col + b.span);
  if (r0 === r1 && c1 - c0 === a.span) return false; // one cell: nothing to merge
  // Every cell touched must lie inside the rectangle.
  for (let r = r0; r <= r1; r++) {
    for (const c of rows[r].cells) {
      const overlaps = c.col < c1 && c.col + c.span > c0;
      if (overlaps && (c.col < c0 || c.col + c.span > c1)) return false;
    }
  }
  const content = [];
  const isEmpty = (node) => node.childCount === 1 && node.firstChild.type.name === 'paragraph' && node.firstChild.content.size === 0;
  for (let r = r0; r <= r1; r++) {
    for (const c of rows[r].cells) {
      if (c.col < c0 || c.col >= c1 || c.node.attrs.vm === 'continue' && r > r0) continue;
      if (!isEmpty(c.node) || (r === r0 && c.col === c0)) c.node.forEach((n) => content.push(n));
    }
  }
  for (let r = r0; r <= r1; r++) {
    const row = rows[r];
    const first = row.cells.findIndex((c) => c.col >= c0 && c.col < c1);
    const kept = row.cells[first];
    row.cells = row.cells.filter((c, i) => i === first || c.col < c0 || c.col >= c1);
    kept.span = c1 - c0;
    kept.changed = true;
    if (r === r0) {
      kept.content = state.schema.nodes.table_cell.create(null, content.length ? content : [state.schema.nodes.paragraph.create()]).content;
      kept.vm = r1 > r0 ? 'restart' : (kept.node.attrs.vm === 'restart' ? 'restart' : kept.node.attrs.vm || '');
    } else {
      kept.vm = 'continue';
      kept.content = state.schema.nodes.table_cell.create(null, [state.schema.nodes.paragraph.create()]).content;
    }
  }
  const table = rebuild(state.schema, ctx.table, rows, [...ctx.table.attrs.grid], false);
  return commit(state, dispatch, ctx, table, r0, rows[r0].cells.findIndex((c) => c.col === c0));
}

export function deleteTable(state, dispatch) {
  const ctx = context(state);
  if (!ctx) return false;
  if (dispatch) {
    const p = state.schema.nodes.paragraph.create();
    const tr = state.tr.replaceWith(ctx.tablePos, ctx.tablePos + ctx.table.nodeSize, p);
    dispatch(tr.setSelection(TextSelection.near(tr.doc.resolve(ctx.tablePos + 1))).scrollIntoView());
  }
  return true;
}

export const inTable = (state) => !!context(state);
