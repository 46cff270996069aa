// The Word-processing editor: a ribbon, the paginated view and the engine in its worker.
import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { history, undo, redo } from 'prosemirror-history';
import { keymap } from 'prosemirror-keymap';
import { baseKeymap, splitBlock, chainCommands, exitCode } from 'prosemirror-commands';
import { makeSchema, Styles } from './schema.js';
import { toDoc, toEdits, toBlocks, docText, renderBlocks } from './model.js';
import { layoutPlugin, measure, applyLayout, clearLayout, laidBlocks, sectionWidths, noteMeasurer, canvasHeight, drawPages, pageGeometry, changedParagraph, PAGE_GAP } from './layout.js';
import { listPlugin } from './lists.js';
import { paraBoxPlugin } from './parabox.js';
import { layoutTabs } from './tabs.js';
import { placeFloats } from './floats.js';
import { pictureStore, insertPictures, resizeHandles } from './pictures.js';
import { pageSetup } from './pagesetup.js';
import { twip } from './units.js';
import { workerClient } from './worker-client.js';
import { buildRibbon } from './ribbon.js';
import { findPlugin, findBar } from './find.js';
import * as cmd from './commands.js';
import { inTable } from './tables.js';
import { reviewPlugin, reviewCommand, drawMargin, authorColors } from './review.js';
import { splitCell, askSplit } from './split.js';
import { askForm } from './dialogs.js';

export const FORMATS = ['docx', 'txt', 'html', 'htm', 'md', 'json-md'];
const WORD_NAME = /\.(docx|dotx|docm|dotm)$/i;
// Formats the engine converts into a new Word document on opening.
const CONVERTED = /\.(txt|html?|rtf|odt|ott|hml)$/i;

export async function buildEditor(ctx) {
  const root = ctx.element;
  const doc = root.ownerDocument;
  const t = (s) => ctx.t(s);
  const worker = workerClient(await ctx.scope.assets.url('worker.js'), ctx.wasm.then((mods) => mods[0]));

  const state = { model: { body: [] }, original: null, pristine: new Set(), opened: null, readOnly: false, zoom: 1, name: '', converted: false, repairNote: '', partEdits: {}, added: {} };
  const media = new Map(); // part name -> blob URL
  const pics = pictureStore();
  const env = {
    styles: new Styles({}),
    t,
    authorColor: authorColors({}),
    hasReview: false,
    mediaUrl: (src) => media.get(src) || '',
    geo: () => pageGeometry((state.model.sections && state.model.sections[0]) || {}),
    section: () => (state.model.sections && state.model.sections[0]) || {},
    renderBlocks: (blocks) => renderBlocks(doc, blocks, env),
    renderKeptBlock: (item) => {
      const el = doc.createElement('div');
      el.className = 'w-kept';
      el.setAttribute('contenteditable', 'false');
      el.appendChild(renderBlocks(doc, (item && item.c) || [], env));
      return el;
    },
  };
  const schema = makeSchema(env);

  root.classList.add('w-root');
  const ribbonHost = doc.createElement('div');
  ribbonHost.className = 'w-ribbon';
  const scroll = doc.createElement('div');
  scroll.className = 'w-scroll';
  const canvas = doc.createElement('div');
  canvas.className = 'w-canvas';
  const pages = doc.createElement('div');
  pages.className = 'w-pages';
  const column = doc.createElement('div');
  column.className = 'w-column';
  const status = doc.createElement('div');
  status.className = 'w-status';
  canvas.append(pages, column);
  scroll.append(canvas);
  const findHost = doc.createElement('div');
  findHost.className = 'w-find-host';
  root.append(ribbonHost, findHost, scroll, status);

  let geo = pageGeometry({});
  let pageCount = 1;
  const plugins = () => [
    history(),
    keymap({ 'Mod-f': () => find.show(false), 'Mod-h': () => find.show(true) }),
    keymap({ 'Mod-z': undo, 'Mod-y': redo, 'Mod-Shift-z': redo, 'Mod-b': cmd.toggle('b'), 'Mod-i': cmd.toggle('i'), 'Mod-u': cmd.toggleUnderline,
      'Shift-Enter': chainCommands(exitCode, cmd.insertBreak), Enter: splitBlock, Tab: cmd.insertTab }),
    keymap(baseKeymap),
    layoutPlugin(),
    listPlugin(env),
    paraBoxPlugin(env),
    findPlugin(),
    reviewPlugin(env),
  ];

  // Typing that keeps its paragraph as tall as it was leaves every page as it was: the breaks,
  // mapped through the edit, still hold, and the long layout pass is not needed.
  let laidOut = null; // the last pass's block heights
  const samePages = (tr) => {
    if (!laidOut || layoutQueued || view.composing) return false;
    const i = changedParagraph(tr);
    if (i < 0 || !(laidOut.heights[i] >= 0)) return false;
    let at = 0;
    for (let k = 0; k < i; k++) at += tr.doc.child(k).nodeSize;
    const dom = view.nodeDOM(at);
    if (!dom || dom.nodeType !== 1 || dom.querySelector('.w-gap, .w-tab, .w-float, .w-note, sup')) return false;
    const scale = view.dom.offsetWidth ? view.dom.getBoundingClientRect().width / view.dom.offsetWidth : 1;
    return Math.abs(dom.getBoundingClientRect().height / (scale || 1) - laidOut.heights[i]) < 0.5;
  };
  let statusTimer = 0;
  const statusSoon = () => {
    clearTimeout(statusTimer);
    statusTimer = setTimeout(updateStatus, 400);
  };
  let layoutQueued = false;
  let lastColumn = new Map();
  let notes = null;
  let pagesDrawn = '';
  // Blocks away from the view are skipped by the browser (the column's `w-cv`); each stands in
  // with the size it had when last drawn. A pass must therefore lay out every block whose
  // content changed since it was last drawn (`touched`), and every paragraph a page gap sat in
  // (its drawn size held the gap). A full pass (a new document, another text width, fonts come
  // in) lays out everything.
  const touched = new Set();
  const touch = (node) => {
    let el = node;
    while (el && el.parentNode !== view.dom) el = el.parentNode;
    if (el) touched.add(el);
  };
  const noteTouched = (records) => {
    for (const r of records) {
      for (const n of r.addedNodes || []) touch(n);
      touch(r.target);
    }
  };
  let fullNext = true;
  let lineCache = new WeakMap(); // paragraphs' lines, kept while the text width is
  const relayout = (full = false) => {
    if (full) fullNext = true;
    if (layoutQueued) return;
    layoutQueued = true;
    requestAnimationFrame(() => {
      layoutQueued = false;
      if (!view.dom.isConnected) return;
      // The input method's text is never redrawn under it; the layout follows its end.
      if (view.composing) return;
      if (!notes) notes = noteMeasurer(pages, state.model, env);
      noteTouched(mutations.takeRecords());
      const edited = new Set(touched);
      const full = fullNext;
      fullNext = false;
      if (full) view.dom.classList.remove('w-cv');
      if (full) lineCache = new WeakMap();
      // (A paragraph moved whole to the next page had its lines looked at too.)
      for (const el of view.dom.querySelectorAll('.w-gap, .w-float-zone')) touch(el.parentNode === view.dom && !el.classList.contains('w-float-zone') ? el.nextElementSibling : el);
      const scale = view.dom.offsetWidth ? view.dom.getBoundingClientRect().width / view.dom.offsetWidth : 1;
      let widths, result;
      // Blocks of unequal columns take the width of the column they fell in; when one moves to
      // a column of another width the pass runs once more.
      const skipping = view.dom.classList.contains('w-cv');
      let guesses = skipping ? 3 : 0;
      for (let pass = 0; pass < 3; pass++) {
        widths = sectionWidths(view.state.doc, state.model, lastColumn).concat(skipping ? laidBlocks(view, touched) : []);
        clearLayout(view, widths);
        layoutTabs(view.dom, twip(state.model.defTab || 720), scale || 1);
        result = measure(view, state.model, env, notes, guesses > 0 ? touched : null, lineCache, edited);
        // Skipped paragraphs that page boundaries fell in are laid out, and the pass runs again.
        if (result.unlaid.length) {
          for (const el of result.unlaid) touched.add(el);
          guesses--;
          pass--;
          continue;
        }
        const moved = [...result.columnOf].some(([node, c]) => (lastColumn.get(node) || 0) !== c);
        lastColumn = result.columnOf;
        // Objects placed from their page move once the pages are known.
        const floated = placeFloats(view.dom, result.pages, result.top0, result.scale);
        if (!floated && (!moved || !(state.model.sections || []).some((s) => s.colList))) break;
      }
      applyLayout(view, result, widths);
      touched.clear();
      // The layout's own changes are not edits.
      mutations.takeRecords();
      const drawn = JSON.stringify(result.pages.map((p) => [p.sect, p.blank ? 1 : 0, p.geo.h, p.notes.map((n) => n.id), (p.sets || []).map((c) => [c.off, c.bottom, c.sep].map(String).join())]));
      if (drawn !== pagesDrawn || !pages.querySelector('.w-page:not(.w-measure)')) {
        pagesDrawn = drawn;
        drawPages(pages, result.pages, state.model, env);
        layoutTabs(pages, twip(state.model.defTab || 720), scale || 1);
      }
      pageCount = result.pages.length;
      const height = canvasHeight(result.pages);
      const last = result.pages[result.pages.length - 1].geo;
      canvas.style.height = `${height.toFixed(0)}px`;
      canvas.style.width = `${Math.max(...result.pages.map((p) => p.geo.w)).toFixed(2)}px`;
      // The text area reaches the last page's bottom margin, so a click anywhere on the paper
      // places the caret.
      view.dom.style.minHeight = `${(height - PAGE_GAP - geo.mt - last.mb).toFixed(0)}px`;
      drawMargin(view, canvas, state.model, env);
      laidOut = { heights: result.heights };
      // Skipping starts once this frame has drawn (and so remembered the size of) every block.
      if (!skipping) requestAnimationFrame(() => { if (!layoutQueued && !fullNext) view.dom.classList.add('w-cv'); });
      clearTimeout(statusTimer);
      updateStatus();
      handles.place();
    });
  };

  const view = new EditorView(column, {
    state: EditorState.create({ schema, doc: schema.nodes.doc.create(null, [schema.nodes.paragraph.create()]), plugins: plugins() }),
    editable: () => !state.readOnly,
    dispatchTransaction(tr) {
      const next = view.state.apply(tr);
      view.updateState(next);
      if (tr.docChanged) {
        ctx.setDirty(true);
        ctx.emit('change', { reason: 'edit' });
      }
      if (tr.docChanged || tr.selectionSet) ribbon.refresh(view.state);
      if (tr.docChanged && !samePages(tr)) relayout();
      else if (tr.docChanged) statusSoon();
      if (tr.docChanged || tr.selectionSet) handles.place();
    },
    // Pictures pasted or dragged in from other programs become inline pictures.
    handlePaste(v, event) {
      const files = [...((event.clipboardData && event.clipboardData.files) || [])].filter((f) => /^image\//.test(f.type));
      if (!files.length || state.readOnly) return false;
      addPictures(files).catch((e) => ctx.emit('error', e));
      return true;
    },
    handleDrop(v, event) {
      const files = [...((event.dataTransfer && event.dataTransfer.files) || [])];
      if (!files.length || state.readOnly) return false;
      event.preventDefault();
      const at = v.posAtCoords({ left: event.clientX, top: event.clientY });
      addPictures(files, at ? at.pos : null).catch((e) => ctx.emit('error', e));
      return true;
    },
  });
  const addPictures = (files, pos = null) => insertPictures(view, files, { store: pics, media, geo: () => geo, t, pos });
  const handles = resizeHandles({ view: () => view, host: canvas, readOnly: () => state.readOnly });
  Object.defineProperty(view, '__writerStyles', { get: () => env.styles });
  view.dom.setAttribute('data-kavu-doc', '');
  view.dom.classList.add('w-body');
  view.dom.addEventListener('compositionend', () => relayout());
  const mutations = new MutationObserver(noteTouched);
  mutations.observe(view.dom, { subtree: true, childList: true, characterData: true, attributes: true });
  // Text measured with a fallback font changes size when the font arrives.
  if (doc.fonts) doc.fonts.addEventListener('loadingdone', () => relayout(true));
  const find = findBar({ ctx, host: findHost, view: () => view, readOnly: () => state.readOnly });
  find.relabel();
  const ribbon = buildRibbon({ ctx, host: ribbonHost, view: () => view, env, run: (name, arg) => execute(name, arg) });

  function applyGeometry() {
    // The first page's geometry places the column; other sections' pages follow from it.
    const sect = (state.model.sections && state.model.sections[0]) || {};
    geo = pageGeometry(sect);
    canvas.style.width = `${geo.w.toFixed(2)}px`;
    column.style.cssText = `width:${geo.w.toFixed(2)}px;padding:${geo.mt.toFixed(2)}px ${geo.mr.toFixed(2)}px 0 ${geo.ml.toFixed(2)}px`;
    canvas.style.zoom = String(state.zoom);
  }

  // Words and characters per top-level block, kept while the block is unchanged: a long document
  // is counted again in the time of the blocks an edit touched.
  const counted = new WeakMap();
  function updateStatus() {
    let words = 0, chars = 0;
    view.state.doc.forEach((node) => {
      let c = counted.get(node);
      if (!c) {
        const text = docText({ forEach: (f) => f(node) });
        c = [(text.match(/\S+/g) || []).length, text.replace(/\s/g, '').length];
        counted.set(node, c);
      }
      words += c[0];
      chars += c[1];
    });
    status.textContent = `${state.repairNote ? `${state.repairNote} · ` : ''}${ctx.t.format ? ctx.t.format('{{0}}쪽', [pageCount]) : `${pageCount}쪽`} · ${ctx.t.format ? ctx.t.format('단어 {{0}}개', [words]) : `단어 ${words}개`} · ${ctx.t.format ? ctx.t.format('글자 {{0}}자', [chars]) : `글자 ${chars}자`}`;
  }

  async function load(bytes) {
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    const copy = data.slice();
    const opened = await worker.call('open', { bytes: copy.buffer }, [copy.buffer]);
    const model = JSON.parse(opened.model);
    for (const url of media.values()) URL.revokeObjectURL(url);
    media.clear();
    for (const [path, b] of Object.entries(opened.media || {})) {
      const ext = (/\.([a-z0-9]+)$/i.exec(path) || [0, 'png'])[1].toLowerCase();
      const type = { jpg: 'image/jpeg', jpeg: 'image/jpeg', png: 'image/png', gif: 'image/gif', bmp: 'image/bmp', svg: 'image/svg+xml', webp: 'image/webp' }[ext] || 'application/octet-stream';
      media.set(path, URL.createObjectURL(new Blob([b], { type })));
    }
    if (hf) { hf.hfView.destroy(); hf.box.remove(); hf = null; }
    state.model = model;
    state.original = data;
    state.partEdits = {};
    state.page = null;
    pics.added.clear();
    state.added = {};
    if (notes) notes.dispose();
    notes = null;
    pagesDrawn = '';
    env.styles = new Styles(model);
    env.authorColor = authorColors(model);
    env.hasReview = (model.comments || []).length > 0 || /"(pm|fc|rc)":|"kind":"(ins|del|moveTo|moveFrom)"/.test(opened.model);
    canvas.style.marginLeft = '';
    const { doc: pmDoc, pristine } = toDoc(schema, model);
    state.pristine = pristine;
    state.opened = pmDoc;
    // Drawn anew: a paragraph of the last document with the same attributes would keep its old
    // styles' drawing otherwise (the view reuses the element of a node that looks the same).
    view.updateState(EditorState.create({ schema, doc: schema.nodes.doc.create(null, [schema.nodes.paragraph.create({ k: -2 })]) }));
    view.updateState(EditorState.create({ schema, doc: pmDoc, plugins: plugins() }));
    applyGeometry();
    pages.textContent = '';
    pageCount = 0;
    ribbon.setStyles(model.styles);
    ribbon.refresh(view.state);
    relayout(true);
    return JSON.parse(opened.report || '{}');
  }

  // Headers and footers are edited in place: a double click on one opens it in an editor of its
  // own over the page; leaving it (Escape, or a click elsewhere) draws it on every page it
  // belongs to and keeps its edits for the save.
  let hf = null;
  function closeHeaderFooter() {
    if (!hf) return;
    const { path, hfView, opened, pristine, box } = hf;
    hf = null;
    if (hfView.state.doc !== opened) {
      if (state.added[path]) state.added[path].body = toEdits(hfView.state.doc, pristine).body;
      else state.partEdits[path] = toEdits(hfView.state.doc, pristine);
      state.model.parts[path] = toBlocks(hfView.state.doc);
      ctx.setDirty(true);
      ctx.emit('change', { reason: 'edit' });
    }
    hfView.destroy();
    box.remove();
    pagesDrawn = '';
    relayout();
    view.focus();
  }
  function openHeaderFooter(el) {
    const path = el.dataset.part;
    if (!path || state.readOnly || !state.model.parts || !state.model.parts[path]) return false;
    closeHeaderFooter();
    const box = doc.createElement('div');
    box.className = `w-hf-edit ${el.classList.contains('w-hdr') ? 'w-hf-hdr' : 'w-hf-ftr'}`;
    const er = el.getBoundingClientRect(), cr = canvas.getBoundingClientRect();
    const scale = cr.width / canvas.offsetWidth || 1;
    box.style.cssText = `top:${((er.top - cr.top) / scale).toFixed(2)}px;left:${((er.left - cr.left) / scale).toFixed(2)}px;width:${(er.width / scale).toFixed(2)}px;min-height:${Math.max(20, er.height / scale).toFixed(2)}px`;
    box.dataset.part = path;
    canvas.appendChild(box);
    const { doc: hfDoc, pristine } = toDoc(schema, { body: state.model.parts[path] });
    const hfView = new EditorView(box, {
      state: EditorState.create({ schema, doc: hfDoc, plugins: [history(), keymap({ 'Mod-z': undo, 'Mod-y': redo, 'Mod-Shift-z': redo, 'Mod-b': cmd.toggle('b'), 'Mod-i': cmd.toggle('i'), 'Mod-u': cmd.toggleUnderline, Escape: () => { closeHeaderFooter(); return true; } }), keymap(baseKeymap)] }),
      editable: () => !state.readOnly,
    });
    Object.defineProperty(hfView, '__writerStyles', { get: () => env.styles });
    hfView.dom.classList.add('w-body', 'w-hf-body');
    hf = { path, hfView, opened: hfDoc, pristine, box };
    hfView.focus();
    return true;
  }
  // A header or footer for the caret's section: opened for editing where the section has one of
  // that kind, else added (the engine makes its part when saving) and opened.
  async function addHeaderFooter(kind, type) {
    if (state.readOnly) return false;
    closeHeaderFooter();
    const sections = state.model.sections || [];
    let sect = sections.length - 1;
    const here = view.state.selection.$from.index(0);
    for (let i = here; i < view.state.doc.childCount; i++) {
      const at = view.state.doc.child(i).attrs.sect;
      if (at !== null && at !== undefined) { sect = at; break; }
    }
    const s = sections[sect];
    if (!s) return false;
    s[kind] = s[kind] || {};
    state.model.parts = state.model.parts || {};
    let key = s[kind][type];
    if (!key || !state.model.parts[key]) {
      key = `new:${kind}:${sect}:${type}`;
      s[kind][type] = key;
      state.model.parts[key] = [{ t: 'p', c: [] }];
      state.added[key] = { kind, type, sect, body: [] };
      if (type === 'first') s.titlePg = true;
      if (type === 'even') state.model.evenOdd = true;
      ctx.setDirty(true);
      ctx.emit('change', { reason: 'edit' });
    }
    pagesDrawn = '';
    relayout();
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const el = [...pages.querySelectorAll(`.w-${kind}`)].find((e) => e.dataset.part === key);
    return el ? openHeaderFooter(el) : false;
  }
  canvas.addEventListener('dblclick', (e) => {
    // The header or footer under the pointer, though the text column lies over the page.
    for (const el of pages.querySelectorAll('.w-hdr, .w-ftr')) {
      const r = el.getBoundingClientRect();
      const pad = 8;
      if (e.clientX >= r.left - pad && e.clientX <= r.right + pad && e.clientY >= r.top - pad && e.clientY <= r.bottom + pad) {
        if (openHeaderFooter(el)) e.preventDefault();
        return;
      }
    }
  });
  canvas.addEventListener('mousedown', (e) => { if (hf && !hf.box.contains(e.target)) closeHeaderFooter(); }, true);

  async function exportDocx() {
    closeHeaderFooter();
    const edits = view.state.doc === state.opened ? {} : toEdits(view.state.doc, state.pristine);
    if (state.page) edits.page = state.page;
    const added = pics.media(view.state.doc);
    if (Object.keys(added).length) edits.media = added;
    const hdrftr = Object.values(state.added);
    if (hdrftr.length) edits.added = hdrftr;
    if (Object.keys(state.partEdits).length) edits.parts = Object.fromEntries(Object.entries(state.partEdits).map(([k, v]) => [k, v]));
    const original = state.original.slice();
    const bytes = await worker.call('save', { original: original.buffer, edits: JSON.stringify(edits) }, [original.buffer]);
    return new Blob([bytes], { type: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' });
  }

  function exportHtml() {
    const body = view.dom.cloneNode(true);
    body.querySelectorAll('.w-gap, .w-list-label').forEach((n) => n.remove());
    body.removeAttribute('contenteditable');
    const title = (state.name || 'document').replace(/\.[^.]*$/, '');
    const esc = (s) => s.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));
    return `<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>${esc(title)}</title><style>table{border-collapse:collapse}.w-borders td{border:1px solid #000}p{margin:0}</style></head><body>${body.innerHTML}</body></html>\n`;
  }

  function exportMarkdown() {
    const lines = [];
    view.state.doc.forEach((node) => {
      if (node.type.name === 'paragraph') {
        const { p } = env.styles.resolve(node.attrs.p);
        const text = node.textContent;
        if (p.ol !== undefined && p.ol < 6 && text.trim()) lines.push(`${'#'.repeat(p.ol + 1)} ${text}`);
        else if (p.numId) lines.push(`${'  '.repeat(p.ilvl || 0)}- ${text}`);
        else lines.push(text);
        lines.push('');
      } else if (node.type.name === 'table') {
        const rows = [];
        node.forEach((row) => { const cells = []; row.forEach((c) => cells.push(c.textContent.replace(/\|/g, '\\|'))); rows.push(`| ${cells.join(' | ')} |`); });
        if (rows.length) rows.splice(1, 0, `|${' --- |'.repeat((rows[0].match(/ \| /g) || []).length + 1)}`);
        lines.push(...rows, '');
      } else {
        lines.push(docText(node.type.schema.nodes.doc.create(null, [node])), '');
      }
    });
    return lines.join('\n').replace(/\n{3,}/g, '\n\n').trim() + '\n';
  }

  async function execute(name, arg) {
    const c = cmd.byName(name, arg, env) || reviewCommand(name) || (name === 'table-split' && arg ? splitCell(arg.rows, arg.cols) : null);
    if (c) {
      if (state.readOnly) return false;
      const done = c(view.state, view.dispatch, view);
      view.focus();
      return done;
    }
    switch (name) {
      case 'undo': return undo(view.state, view.dispatch);
      case 'redo': return redo(view.state, view.dispatch);
      case 'save': return state.converted ? saveConverted() : ctx.save({});
      case 'save-as': return ctx.save({ saveAs: true });
      case 'print': case 'print-document': return print();
      case 'table-split': {
        if (state.readOnly || !inTable(view.state)) return false;
        const size = await askSplit(root, t);
        return size ? execute('table-split', size) : false;
      }
      case 'header-add': case 'footer-add': {
        const type = (arg && arg.type) || ((await askForm(root, t, name === 'header-add' ? '머리글 추가' : '바닥글 추가', [
          { name: 'type', label: '넣을 쪽', value: 'default', options: [['default', '모든 쪽'], ['first', '첫 쪽'], ['even', '짝수 쪽']] },
        ])) || {}).type;
        return type ? addHeaderFooter(name === 'header-add' ? 'hdr' : 'ftr', type) : false;
      }
      case 'insert-page-number': {
        // Into the header or footer being edited, else the text.
        const v = hf ? hf.hfView : view;
        if (state.readOnly) return false;
        const code = arg && arg.code === 'NUMPAGES' ? ' NUMPAGES ' : ' PAGE ';
        const r = (v.state.storedMarks || v.state.selection.$from.marks()).find((m) => m.type.name === 'run');
        v.dispatch(v.state.tr.replaceSelectionWith(schema.nodes.keep_inline.create({ kind: 'fldSimple', code, s: '1', r: r ? r.attrs.r : null }), true));
        v.focus();
        return true;
      }
      case 'find': return find.show(false);
      case 'replace': return find.show(true);
      case 'zoom': state.zoom = Math.min(4, Math.max(0.25, Number(arg) || 1)); applyGeometry(); return state.zoom;
      case 'zoom-in': return execute('zoom', state.zoom * 1.1);
      case 'insert-picture':
        if (state.readOnly) return false;
        if (arg && arg.length) return addPictures([...arg]);
        return choosePictures();
      case 'page-setup': {
        if (state.readOnly) return false;
        const page = pageSetup(state.model, arg || {});
        if (!page) return false;
        state.page = { ...(state.page || {}), ...page };
        if (notes) notes.dispose();
        notes = null;
        pagesDrawn = '';
        applyGeometry();
        ctx.setDirty(true);
        ctx.emit('change', { reason: 'edit' });
        relayout(true);
        ribbon.refresh(view.state);
        return true;
      }
      case 'zoom-out': return execute('zoom', state.zoom / 1.1);
      case 'insert:text':
        if (state.readOnly) return false;
        view.dispatch(view.state.tr.insertText(String(arg ?? '')));
        return true;
      default: throw new Error(`알 수 없는 명령: ${name}`);
    }
  }

  // The file chooser for pictures (the ribbon's 그림 button).
  function choosePictures() {
    const input = doc.createElement('input');
    input.type = 'file';
    input.accept = 'image/png,image/jpeg,image/gif,image/bmp';
    input.multiple = true;
    input.style.display = 'none';
    root.appendChild(input);
    return new Promise((resolve) => {
      input.addEventListener('change', () => {
        const files = [...(input.files || [])];
        input.remove();
        resolve(files.length ? addPictures(files).catch((e) => { ctx.emit('error', e); return 0; }) : 0);
      });
      input.addEventListener('cancel', () => { input.remove(); resolve(0); });
      input.click();
    });
  }

  function markSaveAs() {
    const win = doc.defaultView || window;
    win.__kavuSaveIntent = 'save-as';
    win.__kavuSaveIntentAt = Date.now();
  }

  // Saving a converted document always goes through Save As (Ctrl+S and the Save button alike).
  function saveConverted() {
    return ctx.save({ saveAs: true, name: state.name }).then((outcome) => {
      if (outcome && outcome.ok) state.converted = false;
      return outcome;
    }, (e) => { if (!(e && e.name === 'AbortError')) ctx.emit('error', e); });
  }
  root.addEventListener('keydown', (e) => {
    if (!state.converted || !(e.ctrlKey || e.metaKey) || e.altKey || (e.key !== 's' && e.key !== 'S')) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    saveConverted();
  }, true);
  ribbonHost.addEventListener('click', (e) => {
    if (!state.converted || !e.target.closest || !e.target.closest('.kavu-save')) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    saveConverted();
  }, true);

  function print() {
    const win = doc.defaultView || window;
    root.classList.add('w-printing');
    const done = () => { root.classList.remove('w-printing'); win.removeEventListener('afterprint', done); };
    win.addEventListener('afterprint', done);
    win.print();
    setTimeout(done, 1000);
    return true;
  }

  // Another text width re-wraps every block; other size changes follow edits, which lay out.
  let columnWidth = -1;
  const ro = new ResizeObserver(() => {
    if (column.offsetWidth === columnWidth) return;
    columnWidth = column.offsetWidth;
    relayout(true);
  });
  ro.observe(column);
  scroll.addEventListener('wheel', (e) => {
    if (!e.ctrlKey) return;
    e.preventDefault();
    execute(e.deltaY < 0 ? 'zoom-in' : 'zoom-out');
  }, { passive: false });

  return {
    async start() {
      await worker.ready;
      const blank = await worker.call('blank', {});
      await load(blank);
    },
    async open(bytes, name) {
      const conv = name ? CONVERTED.exec(name) : null;
      if (name && !WORD_NAME.test(name) && !conv && /\.[^.]+$/.test(name)) {
        throw new Error(`열 수 없는 파일입니다: ${name}`);
      }
      const label = name || 'document.docx';
      let repaired = null;
      try {
        let data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
        if (conv) {
          const copy = data.slice();
          data = await worker.call('convert', { bytes: copy.buffer, format: conv[1].toLowerCase() }, [copy.buffer]);
        }
        try {
          await load(data);
        } catch (e) {
          // A damaged Word archive (it has entries, yet does not open) is rebuilt from what
          // remains; one that cannot be is refused with the reason.
          if (conv || !(data[0] === 0x50 && data[1] === 0x4b && data[2] === 3 && data[3] === 4)) throw e;
          const copy = data.slice();
          try {
            repaired = await worker.call('repair', { bytes: copy.buffer }, [copy.buffer]);
          } catch (why) {
            throw new Error(`손상된 Word 문서를 복구하지 못했습니다: ${label} (${why.message})`, { cause: e });
          }
          await load(repaired.bytes);
        }
      } catch (e) {
        if (e.message.startsWith('손상된')) throw e;
        throw new Error(`열 수 없는 파일입니다: ${label}`, { cause: e });
      }
      // A converted document is a new Word document beside its source: it is named like it
      // with .docx, and its first save asks where to put it, so the source is never written over.
      // A repaired one is saved the same way: the damaged file stays as it was until the user
      // chooses to replace it.
      state.converted = !!conv || !!repaired;
      state.repairNote = repaired ? (ctx.t.format ? ctx.t.format('손상된 문서를 복구했습니다 (살리지 못한 부분 {{0}}개)', [repaired.lost.length]) : `손상된 문서를 복구했습니다 (살리지 못한 부분 ${repaired.lost.length}개)`) : '';
      if (repaired) ctx.emit('change', { reason: 'repair', notes: repaired.notes, lost: repaired.lost });
      state.name = conv ? name.replace(CONVERTED, '.docx') : name || '';
      ctx.setTitle(state.name, state.name);
      // The toolkit records the opened file's own name once this returns; the new name follows.
      if (conv) setTimeout(() => ctx.setTitle(state.name, state.name), 0);
    },
    async newDocument() {
      await load(await worker.call('blank', {}));
      state.converted = false;
      state.repairNote = '';
      state.name = '';
      ctx.setTitle('', '');
      ctx.emit('change', { reason: 'new' });
    },
    async export(format) {
      if (format === 'docx') {
        // A host saving a converted document gets it as a Save As.
        if (state.converted) markSaveAs();
        return exportDocx();
      }
      if (format === 'txt') return new Blob([docText(view.state.doc)], { type: 'text/plain;charset=utf-8' });
      if (format === 'html' || format === 'htm') return new Blob([exportHtml()], { type: 'text/html;charset=utf-8' });
      if (format === 'md') return new Blob([exportMarkdown()], { type: 'text/markdown;charset=utf-8' });
      if (format === 'json-md') return new Blob([JSON.stringify({ format: 'markdown', name: state.name, markdown: exportMarkdown() })], { type: 'application/json' });
      throw new Error(`이 형식으로 내보낼 수 없습니다: ${format}`);
    },
    read: () => docText(view.state.doc),
    getSelection() {
      const { from, to } = view.state.selection;
      return { from, to, text: view.state.doc.textBetween(from, to, '\n') };
    },
    tools: {
      'doc.find': ({ text } = {}) => cmd.findAll(view.state.doc, String(text || '')).length,
    },
    execute,
    undo: () => undo(view.state, view.dispatch),
    redo: () => redo(view.state, view.dispatch),
    setReadOnly(on) {
      state.readOnly = !!on;
      view.setProps({ editable: () => !state.readOnly });
      root.classList.toggle('w-readonly', state.readOnly);
    },
    setInteractionLock(on) { root.classList.toggle('w-locked', !!on); },
    applyLocale() { ribbon.relabel(); find.relabel(); updateStatus(); },
    focus: () => view.focus(),
    print,
    untitledName: () => '새 문서.docx',
    saveFormat: () => 'docx',
    async capture() {
      return { pages: pageCount, text: docText(view.state.doc).slice(0, 2000) };
    },
    reveal({ text } = {}) {
      const hits = cmd.findAll(view.state.doc, String(text || ''));
      if (!hits.length) return false;
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, hits[0].from, hits[0].to)).scrollIntoView());
      return true;
    },
    layoutInfo: () => ({ pages: pageCount }),
    dispose() {
      ro.disconnect();
      view.destroy();
      worker.terminate();
      for (const url of media.values()) URL.revokeObjectURL(url);
    },
  };
}
