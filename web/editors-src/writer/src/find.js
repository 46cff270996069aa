// Find and replace (Ctrl+F, Ctrl+H): a bar above the pages, every match marked in the text, the
// current one selected. A replacement keeps the formatting of the text it replaces; "replace
// all" is one undo step.
import { Plugin, PluginKey, TextSelection } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { findAll } from './commands.js';

const key = new PluginKey('writer-find');

export function findPlugin() {
  return new Plugin({
    key,
    state: {
      init: () => ({ query: '', matchCase: false, deco: DecorationSet.empty }),
      apply(tr, value, _old, state) {
        const next = tr.getMeta(key);
        const q = next ? { ...value, ...next } : value;
        if (!next && !tr.docChanged) return value;
        const hits = q.query ? findAll(state.doc, q.query, q.matchCase) : [];
        return { ...q, deco: DecorationSet.create(state.doc, hits.map((h) => Decoration.inline(h.from, h.to, { class: 'w-hit' }))) };
      },
    },
    props: { decorations: (state) => key.getState(state).deco },
  });
}

// Replaces [from, to) with text carrying the formatting of what it replaces.
function replaceRange(tr, from, to, text) {
  const $from = tr.doc.resolve(from);
  const marks = $from.marksAcross(tr.doc.resolve(to)) || $from.marks();
  if (text) tr.replaceWith(from, to, tr.doc.type.schema.text(text, marks));
  else tr.delete(from, to);
  return tr;
}

export function findBar({ ctx, host, view, readOnly }) {
  const doc = host.ownerDocument;
  const bar = doc.createElement('div');
  bar.className = 'w-find';
  bar.hidden = true;
  const labelled = [];
  const input = (label) => {
    const el = doc.createElement('input');
    el.type = 'search';
    el.className = 'w-find-input';
    labelled.push([el, label, 'placeholder']);
    return el;
  };
  const button = (label, cls, onClick) => {
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = `w-btn w-find-btn ${cls}`;
    labelled.push([b, label, 'text']);
    b.addEventListener('mousedown', (e) => e.preventDefault());
    b.addEventListener('click', onClick);
    return b;
  };
  const what = input('찾을 내용');
  const withText = input('바꿀 내용');
  withText.classList.add('w-replace-input');
  const caseBox = doc.createElement('label');
  caseBox.className = 'w-find-case';
  const caseInput = doc.createElement('input');
  caseInput.type = 'checkbox';
  const caseText = doc.createElement('span');
  labelled.push([caseText, '대/소문자 구분', 'text']);
  caseBox.append(caseInput, caseText);
  const count = doc.createElement('span');
  count.className = 'w-find-count';
  count.setAttribute('aria-live', 'polite');
  const prev = button('이전 찾기', 'w-find-prev', () => go(-1));
  const next = button('다음 찾기', 'w-find-next', () => go(1));
  const one = button('바꾸기', 'w-replace-one', () => replaceOne());
  const all = button('모두 바꾸기', 'w-replace-all', () => replaceAll());
  const close = button('닫기', 'w-find-close', () => hide());
  const replaceRow = [withText, one, all];
  bar.append(what, caseBox, prev, next, count, ...replaceRow, close);
  host.appendChild(bar);

  const hits = () => findAll(view().state.doc, what.value, caseInput.checked);
  const setQuery = () => {
    const v = view();
    v.dispatch(v.state.tr.setMeta(key, { query: what.value, matchCase: caseInput.checked }).setMeta('addToHistory', false));
    showCount();
  };
  const showCount = () => {
    const list = hits();
    const { from, to } = view().state.selection;
    const at = list.findIndex((h) => h.from === from && h.to === to);
    count.textContent = !what.value ? '' : list.length ? `${at >= 0 ? at + 1 : 0} / ${list.length}` : ctx.t('일치하는 항목이 없습니다.');
  };
  const select = (h) => {
    const v = view();
    v.dispatch(v.state.tr.setSelection(TextSelection.create(v.state.doc, h.from, h.to)).scrollIntoView());
  };
  // The next (or previous) match after the selection, wrapping around the document.
  function go(dir) {
    const list = hits();
    if (!list.length) { showCount(); return false; }
    const { from, to } = view().state.selection;
    let h;
    if (dir > 0) h = list.find((x) => x.from >= to && !(x.from === from && x.to === to)) || list[0];
    else h = [...list].reverse().find((x) => x.to <= from) || list[list.length - 1];
    select(h);
    showCount();
    return true;
  }
  function replaceOne() {
    if (readOnly()) return false;
    const v = view();
    const { from, to } = v.state.selection;
    const list = hits();
    const current = list.find((h) => h.from === from && h.to === to);
    if (!current) return go(1);
    const tr = replaceRange(v.state.tr, from, to, withText.value);
    const after = tr.mapping.map(to);
    tr.setSelection(TextSelection.create(tr.doc, after));
    v.dispatch(tr.scrollIntoView());
    go(1);
    return true;
  }
  function replaceAll() {
    if (readOnly()) return 0;
    const v = view();
    const list = hits();
    if (!list.length) { showCount(); return 0; }
    const tr = v.state.tr;
    for (const h of [...list].reverse()) replaceRange(tr, h.from, h.to, withText.value);
    v.dispatch(tr.scrollIntoView());
    showCount();
    return list.length;
  }
  function show(replace) {
    bar.hidden = false;
    for (const el of replaceRow) el.hidden = !replace || readOnly();
    const { from, to } = view().state.selection;
    const picked = view().state.doc.textBetween(from, to, ' ');
    if (picked && !picked.includes('\n') && picked.length < 200) what.value = picked;
    what.focus();
    what.select();
    setQuery();
    return true;
  }
  function hide() {
    bar.hidden = true;
    const v = view();
    v.dispatch(v.state.tr.setMeta(key, { query: '' }).setMeta('addToHistory', false));
    v.focus();
  }
  what.addEventListener('input', () => { setQuery(); });
  caseInput.addEventListener('change', () => setQuery());
  what.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); go(e.shiftKey ? -1 : 1); }
  });
  withText.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); replaceOne(); }
  });
  // Anywhere in the bar: Escape closes it, Ctrl+F and Ctrl+H switch between find and replace.
  bar.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') { e.preventDefault(); hide(); return; }
    if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 'f' || e.key === 'h')) {
      e.preventDefault();
      show(e.key === 'h');
    }
  });
  return {
    show,
    hide,
    // For commands and tools: find or replace without the bar.
    find(text, matchCase = false) { what.value = text; caseInput.checked = !!matchCase; setQuery(); return go(1); },
    replaceAll(text, by, matchCase = false) { what.value = text; withText.value = by; caseInput.checked = !!matchCase; setQuery(); return replaceAll(); },
    relabel() {
      for (const [el, text, how] of labelled) {
        if (how === 'text') el.textContent = ctx.t(text);
        else { el.setAttribute(how, ctx.t(text)); el.setAttribute('aria-label', ctx.t(text)); }
      }
    },
  };
}
