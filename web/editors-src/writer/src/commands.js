// Editing commands by name (the ribbon, shortcuts and `execute`). Formatting changes the flat
// property keys of the runs or paragraphs in the selection; the engine writes only the property
// elements whose keys changed.
import { TextSelection } from 'prosemirror-state';
import * as tables from './tables.js';

function runAttrsAt(state) {
  const { $from } = state.selection;
  const marks = state.storedMarks || $from.marks();
  const m = marks.find((x) => x.type.name === 'run');
  return m ? m.attrs : { r: {}, rk: -1 };
}

// The run properties in force at the selection: paragraph style, character style, direct.
export function runPropsAt(state, styles) {
  const $from = state.selection.$from;
  const para = $from.parent.type.name === 'paragraph' ? $from.parent : null;
  const base = para ? styles.resolve(para.attrs.p).r : {};
  return { ...base, ...styles.run(runAttrsAt(state).r) };
}

export function paraPropsAt(state, styles) {
  const para = state.selection.$from.parent;
  return para.type.name === 'paragraph' ? { ...styles.resolve(para.attrs.p).p, own: para.attrs.p } : {};
}

// Sets (or clears, with undefined) one run property over the selection.
export function setRun(key, value) {
  return (state, dispatch) => {
    const type = state.schema.marks.run;
    const { from, to, empty } = state.selection;
    const change = (attrs) => {
      const r = { ...(attrs.r || {}) };
      if (value === undefined) delete r[key];
      else r[key] = value;
      return type.create({ r, rk: attrs.rk ?? -1 });
    };
    if (empty) {
      if (dispatch) dispatch(state.tr.setStoredMarks([change(runAttrsAt(state))]));
      return true;
    }
    const tr = state.tr;
    state.doc.nodesBetween(from, to, (node, pos) => {
      if (!node.isInline) return true;
      const start = Math.max(pos, from), end = Math.min(pos + node.nodeSize, to);
      if (node.isText) {
        const m = node.marks.find((x) => x.type === type);
        tr.addMark(start, end, change(m ? m.attrs : { r: {}, rk: -1 }));
      } else if (node.attrs && 'r' in node.attrs) {
        const next = change({ r: node.attrs.r || {}, rk: node.attrs.rk });
        tr.setNodeMarkup(pos, null, { ...node.attrs, r: next.attrs.r });
      }
      return false;
    });
    if (dispatch) dispatch(tr.scrollIntoView());
    return true;
  };
}

export function toggle(key) {
  return (state, dispatch, view) => {
    const styles = view && view.__writerStyles;
    const current = styles ? runPropsAt(state, styles)[key] : runAttrsAt(state).r[key];
    return setRun(key, !current)(state, dispatch);
  };
}

export const toggleUnderline = (state, dispatch, view) => {
  const styles = view && view.__writerStyles;
  const u = styles ? runPropsAt(state, styles).u : runAttrsAt(state).r.u;
  return setRun('u', u && u !== 'none' ? 'none' : 'single')(state, dispatch);
};

// Sets paragraph properties (an object of keys; undefined removes a key) on every paragraph
// the selection touches.
export function setPara(props) {
  return (state, dispatch) => {
    const tr = state.tr;
    const { from, to } = state.selection;
    state.doc.nodesBetween(from, to, (node, pos) => {
      if (node.type.name !== 'paragraph') return true;
      const p = { ...(node.attrs.p || {}) };
      for (const [k, v] of Object.entries(props)) {
        if (v === undefined) delete p[k];
        else p[k] = v;
      }
      tr.setNodeMarkup(pos, null, { ...node.attrs, p });
      return false;
    });
    if (dispatch) dispatch(tr);
    return true;
  };
}

// A list of the document's own numbering whose first level is bulleted (or numbered).
export function findList(numbering, bullet) {
  for (const [id, n] of Object.entries(numbering || {})) {
    const lv = n.lv && n.lv[0];
    if (lv && (lv.fmt === 'bullet') === bullet && lv.fmt !== 'none') return Number(id);
  }
  return null;
}

export function toggleList(bullet, env) {
  return (state, dispatch) => {
    const id = findList(env.styles.numbering, bullet);
    if (id === null) return false;
    const para = state.selection.$from.parent;
    const on = para.type.name === 'paragraph' && env.styles.resolve(para.attrs.p).p.numId === id;
    return setPara(on ? { numId: 0, ilvl: undefined } : { numId: id, ilvl: 0 })(state, dispatch);
  };
}

export const insertBreak = (state, dispatch) => {
  const br = state.schema.nodes.hard_break.create({ k: -1, rk: runAttrsAt(state).rk, r: runAttrsAt(state).r });
  if (dispatch) dispatch(state.tr.replaceSelectionWith(br).scrollIntoView());
  return true;
};

// The Tab key types a tab character (the layout widens it to the next stop).
export const insertTab = (state, dispatch) => {
  if (state.selection.$from.parent.type.name !== 'paragraph') return false;
  const tab = state.schema.nodes.tab.create({ k: -1, rk: runAttrsAt(state).rk, r: runAttrsAt(state).r });
  if (dispatch) dispatch(state.tr.replaceSelectionWith(tab).scrollIntoView());
  return true;
};

export const insertPageBreak = (state, dispatch) => {
  const pb = state.schema.nodes.page_break.create({ k: -1 });
  if (dispatch) dispatch(state.tr.replaceSelectionWith(pb).scrollIntoView());
  return true;
};

export function insertTable(rows = 2, cols = 2) {
  return (state, dispatch, view) => {
    const s = state.schema;
    const width = 9026 / cols; // an A4 text column in twips
    const cells = () => Array.from({ length: cols }, () => s.nodes.table_cell.create({ k: -1, w: Math.round(width) }, s.nodes.paragraph.create()));
    const table = s.nodes.table.create({ k: -1, grid: Array(cols).fill(Math.round(width)), borders: true },
      Array.from({ length: rows }, () => s.nodes.table_row.create({ k: -1 }, cells())));
    if (dispatch) {
      const tr = state.tr.replaceSelectionWith(table);
      const inside = tr.doc.resolve(Math.min(tr.doc.content.size, tr.mapping.map(state.selection.from) - table.nodeSize + 4));
      dispatch(tr.setSelection(TextSelection.near(inside)).scrollIntoView());
    }
    return !!view || true;
  };
}

export function setStyle(id) {
  return setPara({ ps: id || undefined });
}

// Every place a text occurs (within one paragraph and never across a picture, break or kept
// element), for find, replace and doc.reveal.
export function findAll(doc, text, matchCase = true) {
  const hits = [];
  if (!text) return hits;
  // Folded one unit at a time so that offsets stay those of the text.
  const fold = (t) => (matchCase ? t : [...t].map((c) => { const l = c.toLowerCase(); return l.length === c.length ? l : c; }).join(''));
  const needle = fold(text);
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    let s = '';
    const map = [];
    node.forEach((c, off) => {
      if (c.isText) for (let i = 0; i < c.text.length; i++) { map.push(pos + 1 + off + i); s += c.text[i]; }
      else { map.push(pos + 1 + off); s += '\uFFFC'; }
    });
    s = fold(s);
    let at = s.indexOf(needle);
    while (at >= 0) {
      hits.push({ from: map[at], to: map[at + needle.length - 1] + 1 });
      at = s.indexOf(needle, at + needle.length);
    }
    return false;
  });
  return hits;
}

export function byName(name, arg, env) {
  switch (name) {
    case 'bold': return toggle('b');
    case 'italic': return toggle('i');
    case 'underline': return toggleUnderline;
    case 'strike': return toggle('s');
    case 'font-size': return setRun('sz', Math.round(Number(arg) * 2));
    case 'font': return (state, dispatch) => setRun('fa', String(arg))(state, (tr) => dispatch && dispatch(tr)) && true;
    case 'color': return setRun('color', String(arg || '').replace('#', '') || undefined);
    case 'highlight': return setRun('hl', arg || undefined);
    case 'align-left': return setPara({ jc: 'left' });
    case 'align-center': return setPara({ jc: 'center' });
    case 'align-right': return setPara({ jc: 'right' });
    case 'align-justify': return setPara({ jc: 'both' });
    case 'style': return setStyle(arg);
    case 'bullets': return toggleList(true, env);
    case 'numbering': return toggleList(false, env);
    case 'line-break': return insertBreak;
    case 'page-break': return insertPageBreak;
    case 'insert-table': return insertTable(arg && arg.rows, arg && arg.cols);
    case 'table-row-above': return tables.addRow(false);
    case 'table-row-below': return tables.addRow(true);
    case 'table-row-delete': return tables.deleteRow;
    case 'table-col-left': return tables.addColumn(false);
    case 'table-col-right': return tables.addColumn(true);
    case 'table-col-delete': return tables.deleteColumn;
    case 'table-merge': return tables.mergeCells;
    case 'table-delete': return tables.deleteTable;
    default: return null;
  }
}
