// Tracked changes and comments: shown in the text (insertions underlined and deletions struck in
// their author's colour, formatting changes marked, a bar beside every changed paragraph),
// comments highlighted where they are anchored with their balloons in a pane beside the pages,
// and changes accepted or rejected one at a time, over the selection or all at once. Each
// decision is one undoable step and reaches the saved file: an accepted insertion gives back its
// runs without the w:ins around them, a rejected deletion its text as ordinary runs, and a
// resolved formatting or paragraph-mark change drops its record (see the engine's writer).
import { Plugin, PluginKey, TextSelection } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { closeHistory } from 'prosemirror-history';
import { toInline, renderBlocks } from './model.js';

const INSERTED = new Set(['ins', 'moveTo']);
const DELETED = new Set(['del', 'moveFrom']);
const isChange = (node) => node.type.name === 'keep_inline' && (INSERTED.has(node.attrs.kind) || DELETED.has(node.attrs.kind));
// Authors' colours, given in order of first appearance (Word's review palette, roughly).
const PALETTE = ['#b5082e', '#2b579a', '#107c41', '#8a3ffc', '#c55a11', '#0e7a8a', '#a4262c', '#5c2e91'];

export const reviewKey = new PluginKey('writer-review');

export function authorColors(model) {
  const seen = new Map();
  const add = (au) => { if (au !== undefined && !seen.has(au)) seen.set(au, PALETTE[seen.size % PALETTE.length]); };
  const walk = (list) => {
    for (const b of list || []) {
      if (b.pm) add(b.pm.au || '');
      if (b.fc) add(b.fc.au || '');
      for (const it of b.c || []) {
        if (it.kind && (INSERTED.has(it.kind) || DELETED.has(it.kind))) add(it.au || '');
        if (it.fc) add(it.fc.au || '');
      }
      for (const r of b.rows || []) {
        if (r.rc) add(r.rc.au || '');
        for (const c of r.c || []) walk(c.c);
      }
      if (b.t !== 'p' && b.c) walk(b.c);
    }
  };
  walk(model.body);
  for (const c of model.comments || []) add(c.au || '');
  return (au) => seen.get(au || '') || PALETTE[0];
}

// Every change between from and to, in document order: {kind, from, to, node, mark}.
export function changesIn(doc, from = 0, to = doc.content.size) {
  const out = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === 'table_row' && node.attrs.rc) out.push({ kind: 'row', from: pos, to: pos + node.nodeSize, node, pos });
    if (node.type.name === 'paragraph') {
      if (node.attrs.fc) out.push({ kind: 'pformat', from: pos, to: pos + node.nodeSize, node });
      if (node.attrs.pm) out.push({ kind: 'mark', from: pos + node.nodeSize - 1, to: pos + node.nodeSize, node, pos });
      return true;
    }
    if (isChange(node)) {
      out.push({ kind: INSERTED.has(node.attrs.kind) ? 'ins' : 'del', from: pos, to: pos + 1, node });
    } else if (node.isText) {
      const mark = node.marks.find((m) => m.type.name === 'run' && m.attrs.fc);
      if (mark) {
        const last = out[out.length - 1];
        // Neighbouring text of one formatting change is one change.
        if (last && last.kind === 'format' && last.to === pos && last.mark.eq(mark)) last.to = pos + node.nodeSize;
        else out.push({ kind: 'format', from: pos, to: pos + node.nodeSize, node, mark });
      }
    }
    return true;
  });
  // Paragraph-mark changes sit at their paragraph's end.
  return out.sort((a, b) => a.from - b.from || a.to - b.to);
}

// Applies the decision on a list of changes in one transaction, last first so that earlier
// positions stay where they were.
function decide(tr, list, accept) {
  const schema = tr.doc.type.schema;
  for (const ch of [...list].reverse()) {
    switch (ch.kind) {
      case 'ins':
      case 'del': {
        const keep = (ch.kind === 'ins') === accept;
        if (keep) tr.replaceWith(ch.from, ch.to, toInline(schema, ch.node.attrs.c || []));
        else tr.delete(ch.from, ch.to);
        break;
      }
      case 'format': {
        const m = ch.mark.attrs;
        tr.addMark(ch.from, ch.to, schema.marks.run.create({ ...m, r: accept ? m.r : (m.fc.old || {}), fc: null, fx: true }));
        break;
      }
      case 'pformat': {
        const at = ch.from;
        const p = tr.doc.nodeAt(at);
        tr.setNodeMarkup(at, null, { ...p.attrs, p: accept ? p.attrs.p : (p.attrs.fc.old || {}), fc: null, fx: true });
        break;
      }
      case 'mark': {
        const at = ch.pos;
        const a = tr.doc.nodeAt(at).attrs;
        tr.setNodeMarkup(at, null, { ...a, pm: null, mx: true });
        // An inserted mark rejected, or a deleted one accepted: the paragraph runs on into the
        // next one (when there is a next paragraph beside it).
        const joins = (a.pm.t === 'ins') !== accept;
        const end = at + tr.doc.nodeAt(at).nodeSize;
        const $end = tr.doc.resolve(end);
        if (joins && $end.nodeAfter && $end.nodeAfter.type.name === 'paragraph' && $end.parent === tr.doc.resolve(at).parent) tr.join(end);
        break;
      }
      case 'row': {
        const at = ch.pos;
        const row = tr.doc.nodeAt(at);
        if ((row.attrs.rc.t === 'ins') === accept) {
          tr.setNodeMarkup(at, null, { ...row.attrs, rc: null, rx: true });
        } else {
          // The row goes; a table left without rows goes with it.
          const $row = tr.doc.resolve(at);
          const table = $row.parent;
          if (table.childCount > 1) tr.delete(at, at + row.nodeSize);
          else tr.replaceWith($row.before(), $row.after(), schema.nodes.paragraph.create());
        }
        break;
      }
      default:
    }
  }
  return tr;
}

// The change at the caret, else the next one after it.
function changeAt(state) {
  const all = changesIn(state.doc);
  const { from } = state.selection;
  return all.find((c) => c.kind !== 'pformat' && c.kind !== 'mark' && c.kind !== 'row' && c.from <= from && from <= c.to)
    || all.find((c) => c.kind === 'mark' && c.pos < from && from <= c.to)
    || all.find((c) => (c.kind === 'pformat' || c.kind === 'row') && c.from < from && from < c.to)
    || all.find((c) => c.from >= from) || null;
}

function select(tr, ch) {
  const size = tr.doc.content.size;
  // A paragraph's own change selects its start; a paragraph mark's, the paragraph's end.
  const inside = ch.kind === 'pformat' || ch.kind === 'row';
  const from = Math.min(inside ? ch.from + 1 : ch.from, size);
  const to = Math.min(inside ? ch.from + 1 : ch.kind === 'mark' ? ch.from : ch.to, size);
  return tr.setSelection(TextSelection.between(tr.doc.resolve(from), tr.doc.resolve(to)));
}

// accept / reject: the selection's changes, or with an empty selection the change at the caret
// (the caret then moves on to the next one); `all` decides every change of the document.
export function review(accept, scope = 'one') {
  return (state, dispatch) => {
    let list;
    const { from, to, empty } = state.selection;
    if (scope === 'all') list = changesIn(state.doc);
    else if (!empty) list = changesIn(state.doc, from, to).filter((c) => c.kind !== 'mark' || (c.from >= from && c.from < to));
    else list = [changeAt(state)].filter(Boolean);
    if (!list.length) return false;
    if (dispatch) {
      const tr = decide(state.tr, list, accept);
      // Changes held inside a decided one (a deletion inside an insertion) come out with its
      // content: over a range, they are decided too.
      for (let round = 0; (scope === 'all' || !empty) && round < 16; round++) {
        const a = scope === 'all' ? 0 : tr.mapping.map(from, -1), b = scope === 'all' ? tr.doc.content.size : tr.mapping.map(to, 1);
        const rest = changesIn(tr.doc, a, b).filter((c) => c.kind !== 'mark' || (c.from >= a && c.from < b));
        if (!rest.length) break;
        decide(tr, rest, accept);
      }
      if (scope === 'one' && empty) {
        const next = changesIn(tr.doc).find((c) => c.from >= tr.mapping.map(list[0].from));
        if (next) select(tr, next);
      }
      // Each decision is an undo step of its own.
      dispatch(closeHistory(tr).scrollIntoView());
    }
    return true;
  };
}

export function moveToChange(forward) {
  return (state, dispatch) => {
    const all = changesIn(state.doc);
    const { from, to } = state.selection;
    const ch = forward ? all.find((c) => c.from > from || (c.from === from && c.to > to)) : [...all].reverse().find((c) => c.to < to || c.from < from);
    if (!ch) return false;
    if (dispatch) dispatch(select(state.tr, ch).scrollIntoView());
    return true;
  };
}

export function reviewCommand(name) {
  switch (name) {
    case 'review-accept': return review(true);
    case 'review-reject': return review(false);
    case 'review-accept-all': return review(true, 'all');
    case 'review-reject-all': return review(false, 'all');
    case 'review-next': return moveToChange(true);
    case 'review-previous': return moveToChange(false);
    default: return null;
  }
}

export const REVIEW_BUTTONS = [
  { label: '이전 변경 내용', glyph: '◀', command: 'review-previous' },
  { label: '다음 변경 내용', glyph: '▶', command: 'review-next' },
  { label: '변경 내용 적용', glyph: '✓', command: 'review-accept' },
  { label: '변경 내용 거부', glyph: '✗', command: 'review-reject' },
  { label: '모든 변경 내용 적용', glyph: '✓✓', command: 'review-accept-all' },
  { label: '모든 변경 내용 거부', glyph: '✗✗', command: 'review-reject-all' },
];

// Where each comment is anchored: id -> {from, to} (a range, or the reference alone).
export function commentAnchors(doc) {
  const at = new Map();
  doc.descendants((node, pos) => {
    if (node.type.name !== 'keep_inline' || !node.attrs.id) return true;
    const { kind, id } = node.attrs;
    const a = at.get(id) || {};
    if (kind === 'commentRangeStart') a.from = pos;
    else if (kind === 'commentRangeEnd') a.to = pos + 1;
    else if (kind === 'commentReference') a.ref = pos;
    else return false;
    at.set(id, a);
    return false;
  });
  for (const a of at.values()) {
    if (a.from === undefined) a.from = a.ref ?? a.to - 1;
    if (a.to === undefined) a.to = (a.ref ?? a.from) + 1;
  }
  return at;
}

function decorations(doc, env) {
  const color = env.authorColor;
  const decos = [];
  for (const ch of changesIn(doc)) {
    if (ch.kind === 'ins' || ch.kind === 'del') {
      decos.push(Decoration.node(ch.from, ch.to, { style: `color:${color(ch.node.attrs.au)}`, title: changeTitle(env, ch.kind, ch.node.attrs) }));
    } else if (ch.kind === 'row') {
      const { rc } = ch.node.attrs;
      decos.push(Decoration.node(ch.from, ch.to, { class: `w-row-${rc.t}`, style: `--w-rev:${color(rc.au)}`, title: changeTitle(env, rc.t, rc) }));
    } else if (ch.kind === 'format') {
      decos.push(Decoration.inline(ch.from, ch.to, { class: 'w-fmtchange', style: `--w-rev:${color(ch.mark.attrs.fc.au)}`, title: changeTitle(env, 'format', ch.mark.attrs.fc) }));
    } else if (ch.kind === 'mark') {
      const { pm } = ch.node.attrs;
      decos.push(Decoration.widget(ch.from, () => {
        const s = document.createElement('span');
        s.className = `w-pilcrow w-pm-${pm.t}`;
        s.style.color = color(pm.au);
        s.textContent = '¶';
        s.title = changeTitle(env, pm.t, pm);
        return s;
      }, { side: 1, key: `pm-${pm.t}-${pm.au}` }));
    }
  }
  // Each paragraph with a change gets the bar in the margin (drawn by drawMargin).
  doc.descendants((node, pos) => {
    if (node.type.name !== 'paragraph') return true;
    let changed = !!(node.attrs.pm || node.attrs.fc);
    node.forEach((c) => { if (isChange(c) || (c.isText && c.marks.some((m) => m.attrs.fc))) changed = true; });
    if (changed) decos.push(Decoration.node(pos, pos + node.nodeSize, { class: 'w-rev' }));
    return false;
  });
  for (const [id, a] of commentAnchors(doc)) {
    // Between the range's marks (they are atoms of their own).
    if (a.to - 1 > a.from + 1) decos.push(Decoration.inline(a.from + 1, a.to - 1, { class: 'w-cmt', 'data-cmt': id }));
  }
  return DecorationSet.create(doc, decos);
}

function changeTitle(env, kind, a) {
  const what = { ins: '삽입', del: '삭제', format: '서식 변경' }[kind] || kind;
  const t = env.t || ((s) => s);
  return [t(what), a.au, formatDate(a.dt)].filter(Boolean).join(' · ');
}

export function formatDate(dt) {
  if (!dt) return '';
  const m = /^(\d{4}-\d\d-\d\d)T(\d\d:\d\d)/.exec(dt);
  return m ? `${m[1]} ${m[2]}` : dt;
}

// Decorations are worked out only for documents that have changes or comments: the others
// (most) pay nothing per keystroke.
export function reviewPlugin(env) {
  return new Plugin({
    key: reviewKey,
    state: {
      init: (_, state) => (env.hasReview ? decorations(state.doc, env) : DecorationSet.empty),
      apply: (tr, set) => (!env.hasReview ? DecorationSet.empty : tr.docChanged ? decorations(tr.doc, env) : set),
    },
    props: { decorations: (state) => reviewKey.getState(state) },
  });
}

// Change bars beside changed paragraphs and the comment balloons, placed after each layout.
export function drawMargin(view, canvas, model, env) {
  const doc = canvas.ownerDocument;
  let layer = canvas.querySelector(':scope > .w-review-layer');
  if (!env.hasReview) { if (layer) layer.remove(); return; }
  if (!layer) {
    layer = doc.createElement('div');
    layer.className = 'w-review-layer';
    canvas.appendChild(layer);
  }
  layer.textContent = '';
  const box = canvas.getBoundingClientRect();
  const scale = box.width / (canvas.offsetWidth || 1) || 1;
  const pageOf = (y) => {
    for (const p of canvas.querySelectorAll('.w-page:not(.w-measure)')) {
      const r = p.getBoundingClientRect();
      if (y >= r.top - 1 && y <= r.bottom + 1) return r;
    }
    return null;
  };
  for (const p of view.dom.querySelectorAll('.w-rev')) {
    for (const r of p.getClientRects()) {
      const page = pageOf(r.top + 1);
      const bar = doc.createElement('div');
      bar.className = 'w-change-bar';
      const left = page ? page.left + (p.getBoundingClientRect().left - page.left) / 2 : r.left - 12;
      bar.style.cssText = `top:${((r.top - box.top) / scale).toFixed(1)}px;height:${(r.height / scale).toFixed(1)}px;left:${((left - box.left) / scale).toFixed(1)}px`;
      layer.appendChild(bar);
    }
  }
  const comments = model.comments || [];
  if (!comments.length) return;
  // The page and the balloons beside it are centred together (the page keeps to the left edge
  // when the window is too narrow for both).
  canvas.style.marginLeft = `max(0px, calc((100% - ${(canvas.offsetWidth + 276).toFixed(0)}px) / 2))`;
  const pane = doc.createElement('div');
  pane.className = 'w-comments';
  layer.appendChild(pane);
  const anchors = commentAnchors(view.state.doc);
  const replies = new Map();
  const tops = [];
  for (const c of comments) {
    if (c.parent && comments.some((o) => o.id === c.parent)) {
      if (!replies.has(c.parent)) replies.set(c.parent, []);
      replies.get(c.parent).push(c);
    } else tops.push(c);
  }
  const where = (c) => {
    const a = anchors.get(c.id);
    if (!a) return Infinity;
    try { return (view.coordsAtPos(Math.min(a.from + 1, view.state.doc.content.size)).top - box.top) / scale; } catch { return Infinity; }
  };
  const placed = tops.map((c) => ({ c, y: where(c) })).sort((a, b) => a.y - b.y);
  let bottom = 0;
  for (const { c, y } of placed) {
    const el = doc.createElement('div');
    el.className = `w-balloon${c.done ? ' w-done' : ''}`;
    el.dataset.comment = c.id;
    el.append(comment(doc, c, env));
    for (const r of replies.get(c.id) || []) {
      const reply = comment(doc, r, env);
      reply.classList.add('w-reply');
      el.append(reply);
    }
    el.addEventListener('mousedown', (e) => {
      e.preventDefault();
      const a = anchors.get(c.id);
      if (!a) return;
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, a.from, Math.min(a.to, view.state.doc.content.size))).scrollIntoView());
      view.focus();
    });
    pane.appendChild(el);
    const top = Math.max(Number.isFinite(y) ? y : bottom, bottom);
    el.style.top = `${top.toFixed(1)}px`;
    bottom = top + el.offsetHeight + 6;
  }
}

function comment(doc, c, env) {
  const el = doc.createElement('div');
  el.className = 'w-comment';
  const head = doc.createElement('div');
  head.className = 'w-comment-head';
  const who = doc.createElement('b');
  who.textContent = c.au || (env.t ? env.t('작성자 없음') : '작성자 없음');
  who.style.color = env.authorColor(c.au);
  const when = doc.createElement('span');
  when.textContent = formatDate(c.dt);
  head.append(who, when);
  const body = doc.createElement('div');
  body.className = 'w-comment-body';
  body.appendChild(renderBlocks(doc, c.c, env));
  el.append(head, body);
  return el;
}
