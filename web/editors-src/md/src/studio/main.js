// The Markdown studio: the page inside the editor's frame. A CodeMirror source editor with the
// live view beside it (or instead of it), a title row with the view switch, formatting, export,
// print and save, and a status row. The entry module drives it through the object it hands over
// on the frame element; without one (the page opened on its own) it still edits and downloads.

import { EditorState, Compartment, ChangeSet } from '@codemirror/state';
import {
  EditorView, keymap, drawSelection, dropCursor, highlightActiveLine, rectangularSelection,
  crosshairCursor, highlightSpecialChars,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab, undo, redo } from '@codemirror/commands';
import { syntaxHighlighting, HighlightStyle, indentOnInput, bracketMatching } from '@codemirror/language';
import { tags } from '@lezer/highlight';
import { sourceMarkdown } from './source-language.js';
import { timerBlink } from './blink.js';
import { openBytes, saveBytes, emptySource, ENCODINGS, EncodeError } from '../textcodec.js';
import { wrap, link, linePrefix, insertBlock, tableBlock, DIAGRAM, FORMULA, RULE } from './commands.js';
import { translator, loadCatalog } from './i18n.js';
import { dropdown, overflowFit } from './menus.js';
import { icon as svgIcon } from '../../../../lib/editor-kit/icon.js';
import './studio.css';
import { takeDroppedFiles } from '../../../../lib/editor-kit/file-drop.js';

const VIEWS = ['source', 'split', 'preview'];
// CodeMirror's own texts (the find and replace panel, go to line, screen-reader notes), by the
// studio's Korean text that the catalogs translate.
const PHRASES = {
  Find: '찾기', Replace: '바꾸기', next: '다음', previous: '이전', all: '모두', 'match case': '대소문자 구분',
  regexp: '정규식', 'by word': '단어 단위', replace: '바꾸기', 'replace all': '모두 바꾸기', close: '닫기',
  'current match': '현재 찾은 곳', 'on line': '줄', 'Go to line': '줄로 이동', go: '이동',
  'replaced $ matches': '$곳을 바꿨습니다', 'replaced match on line $': '$번째 줄에서 바꿨습니다',
  'Selection deleted': '고른 부분을 지웠습니다', 'Control character': '제어 문자',
};
const MATH_CSS = new URL(document.querySelector('meta[name="kavu-md-math-css"]')?.content || 'about:blank', location.href).href;

const highlight = HighlightStyle.define([
  { tag: tags.heading1, class: 'tok-h1' },
  { tag: tags.heading2, class: 'tok-h2' },
  { tag: [tags.heading3, tags.heading4, tags.heading5, tags.heading6], class: 'tok-h' },
  { tag: tags.strong, class: 'tok-strong' },
  { tag: tags.emphasis, class: 'tok-em' },
  { tag: tags.strikethrough, class: 'tok-strike' },
  { tag: [tags.link, tags.url], class: 'tok-link' },
  { tag: tags.monospace, class: 'tok-code' },
  { tag: tags.quote, class: 'tok-quote' },
  { tag: [tags.processingInstruction, tags.meta, tags.contentSeparator], class: 'tok-mark' },
  { tag: [tags.list], class: 'tok-list' },
  { tag: [tags.comment], class: 'tok-comment' },
  { tag: [tags.keyword, tags.tagName], class: 'tok-kw' },
  { tag: [tags.string, tags.attributeValue, tags.regexp], class: 'tok-str' },
  { tag: [tags.number, tags.bool, tags.atom, tags.null], class: 'tok-num' },
  { tag: [tags.typeName, tags.className, tags.namespace], class: 'tok-type' },
  { tag: [tags.definition(tags.variableName), tags.function(tags.variableName), tags.propertyName], class: 'tok-def' },
]);

function el(tag, attrs = {}, children = []) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'text') e.textContent = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c);
  return e;
}

const ICONS = {
  bold: 'M7 5h6a3.5 3.5 0 0 1 0 7H7zM7 12h7a3.5 3.5 0 0 1 0 7H7z',
  italic: 'M10 5h8M6 19h8M15 5l-6 14',
  strike: 'M5 12h14M16 7a4 4 0 0 0-4-2c-2.5 0-4 1.3-4 3s1.5 2.5 4 3M8 17a4 4 0 0 0 4 2c2.5 0 4-1.3 4-3',
  code: 'M9 8l-4 4 4 4M15 8l4 4-4 4',
  link: 'M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1',
  heading: 'M6 5v14M18 5v14M6 12h12',
  bullet: 'M9 6h11M9 12h11M9 18h11M4.5 6h.01M4.5 12h.01M4.5 18h.01',
  ordered: 'M10 6h10M10 12h10M10 18h10M4 6h1v4M4 10h2M4 14h2l-2 3h2',
  task: 'M4 5h5v5H4zM5 7.5l1.2 1.2L8.5 6M12 7h8M4 14h5v5H4zM12 16h8',
  quote: 'M6 17l2-5H5V7h5v5l-2 5M15 17l2-5h-3V7h5v5l-2 5',
  table: 'M4 5h16v14H4zM4 10h16M4 15h16M10 5v14',
  formula: 'M18 5H7l5 7-5 7h11',
  diagram: 'M4 4h6v5H4zM14 15h6v5h-6zM7 9v4h10v2',
  find: 'M11 18a7 7 0 1 1 0-14 7 7 0 0 1 0 14zM16 16l4 4',
  print: 'M7 9V4h10v5M7 17H5a1 1 0 0 1-1-1v-6a1 1 0 0 1 1-1h14a1 1 0 0 1 1 1v6a1 1 0 0 1-1 1h-2M7 14h10v6H7z',
  save: 'M5 4h11l3 3v13H5zM8 4v5h7V4M8 20v-6h8v6',
  export: 'M12 4v11M8 8l4-4 4 4M5 14v6h14v-6',
  more: 'M5 12h.01M12 12h.01M19 12h.01',
};
const icon = (name) => svgIcon(ICONS[name]);

// What the studio needs of its host when the page runs on its own.
function standaloneHost() {
  return {
    locale: new URLSearchParams(location.search).get('lang') || 'ko',
    theme: { mode: 'light' },
    catalog: null,
    storage: null,
    dirty() {}, changed() {}, title() {}, error(e) { console.error(e); }, blocked() {},
    async save({ saveAs } = {}, studio) {
      const bytes = await studio.export('md');
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([bytes], { type: 'text/markdown' }));
      a.download = studio.name || 'document.md';
      if (saveAs) { window.__kavuSaveIntent = 'save-as'; window.__kavuSaveIntentAt = Date.now(); }
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 60000);
    },
  };
}

// The site's loading guard, beside the studio. Only the page opened on its own reads files through
// it (in a frame the editor's host reads them), so it is fetched only there, and only once.
let guardLoading = null;
function loadingGuard() {
  const name = document.querySelector('meta[name="kavu-md-loading-js"]')?.content;
  guardLoading ||= !name ? Promise.resolve() : new Promise((resolve) => {
    const script = document.createElement('script');
    script.src = new URL(name, location.href).href;
    script.onload = script.onerror = () => resolve();
    document.head.append(script);
  });
  return guardLoading;
}

// A file dropped on the page opened on its own: read through the page's loading guard (its size
// question, progress dialog and cancellation), as the site reads every document.
async function openStandalone(file, studio) {
  await loadingGuard();
  const guard = window.KavuDocumentLoading;
  const session = guard ? new guard.LoadSession('md', file.name, {}) : null;
  try {
    const bytes = session ? await session.read(file) : new Uint8Array(await file.arrayBuffer());
    if (session) session.checkpoint();
    await studio.open(bytes, file.name, { signal: session ? session.signal : undefined });
    return true;
  } catch (e) {
    if (e.name !== 'AbortError') console.error(e);
    return false;
  } finally {
    if (session) session.close();
  }
}

function start(host) {
  let t = translator(host.locale, host.catalog);
  const store = host.storage;
  const pref = (k, d) => { try { return (store && store.getItem(`md.${k}`)) || d; } catch { return d; } };
  const setPref = (k, v) => { try { if (store) store.setItem(`md.${k}`, v); } catch { /* full */ } };

  let source = emptySource();   // the bytes the next save starts from
  let opened = source.bytes;    // the bytes as opened, for the "original" export
  let changes = ChangeSet.empty(0); // edits since `source`
  let savedDoc = null;
  let name = '';
  let dirty = false;
  let view = VIEWS.includes(pref('view', 'split')) ? pref('view', 'split') : 'split';
  let reading = false;
  let lock = null;
  const readOnly = new Compartment();
  const phrases = new Compartment();
  const phraseTable = () => EditorState.phrases.of(Object.fromEntries(Object.entries(PHRASES).map(([k, v]) => [k, t(v)])));

  // Markup.
  const app = el('div', { class: 'md-app', 'data-view': view });
  const titlebar = el('header', { id: 'titlebar', role: 'toolbar' });
  const fileName = el('span', { class: 'md-file' });
  const dot = el('span', { class: 'md-dot', 'aria-hidden': 'true' });
  const nameBox = el('div', { class: 'md-name' }, [fileName, dot]);
  const labelled = [];
  const button = (key, label, action, opts = {}) => {
    const b = el('button', { type: 'button', class: `md-btn md-${key}`, 'data-cmd': key, onclick: action, ...(opts.attrs || {}) },
      opts.icon === false ? [] : [icon(opts.icon || key)]);
    if (opts.text) b.append(el('span', { class: 'md-label' }));
    labelled.push({ b, label, text: opts.text, shortcut: opts.shortcut });
    return b;
  };
  const run = (cmd) => () => { if (!reading && cmd(editor)) editor.focus(); };
  // The placeholders of a new table are written in the interface language.
  const insertTable = (v) => insertBlock(tableBlock(t('제목'), t('내용')))(v);
  const fmt = el('div', { class: 'md-group md-format', role: 'group' }, [
    button('bold', '굵게', run(wrap('**')), { shortcut: 'Ctrl+B' }),
    button('italic', '기울임', run(wrap('*')), { shortcut: 'Ctrl+I' }),
    button('strike', '취소선', run(wrap('~~'))),
    button('code', '코드', run(wrap('`')), { shortcut: 'Ctrl+E' }),
    button('link', '링크', run(link), { shortcut: 'Ctrl+K' }),
    button('heading', '제목', run(linePrefix('## '))),
    button('bullet', '글머리 목록', run(linePrefix('- '))),
    button('ordered', '번호 목록', run(linePrefix('1. '))),
    button('task', '할 일 목록', run(linePrefix('- [ ] '))),
    button('quote', '인용', run(linePrefix('> '))),
    button('table', '표', run((v) => insertTable(v))),
    button('formula', '수식', run(insertBlock(FORMULA))),
    button('diagram', '도표', run(insertBlock(DIAGRAM))),
  ]);
  const viewButtons = VIEWS.map((v) => {
    const label = { source: '원문', split: '나란히', preview: '미리보기' }[v];
    const b = el('button', { type: 'button', class: 'md-seg', 'data-view': v, role: 'tab', onclick: () => setView(v) }, [el('span', { class: 'md-label' })]);
    labelled.push({ b, label, text: true, shortcut: `Ctrl+Alt+${VIEWS.indexOf(v) + 1}` });
    return b;
  });
  const views = el('div', { class: 'md-group md-views', role: 'tablist' }, viewButtons);
  const menu = el('div', { class: 'md-menu md-export-menu', role: 'menu', hidden: '' });
  const EXPORTS = [['md', 'Markdown 원문 (.md)'], ['html', '웹 페이지 (.html)'], ['docx', 'Word 문서 (.docx)'],
    ['pptx', '프레젠테이션 (.pptx)'], ['txt', '텍스트 (.txt)'], ['original', '원본 파일 그대로']];
  const menuItems = EXPORTS.map(([f, label]) => {
    const b = el('button', { type: 'button', role: 'menuitem', 'data-format': f, onclick: () => host.exportAs(f).catch(host.error) });
    labelled.push({ b, label, text: true, icon: false });
    return b;
  });
  menu.append(...menuItems);
  const exportBtn = button('export', '내보내기', () => exportMenu.toggle(), { text: true, attrs: { 'data-kavu-action': 'download' } });
  const exportMenu = dropdown(exportBtn, menu, () => menuItems);
  const exportBox = el('div', { class: 'md-export-box' }, [exportBtn, menu]);
  const saveBtn = button('save', '저장', () => host.save({}), { text: true, shortcut: 'Ctrl+S', attrs: { 'data-kavu-action': 'download' } });
  const findBtn = button('find', '찾기', () => { setView(view === 'preview' ? 'split' : view); withExtras((m) => m.openSearchPanel(editor)); }, { shortcut: 'Ctrl+F' });
  const printBtn = button('print', '인쇄', () => print(), { shortcut: 'Ctrl+P', attrs: { 'data-kavu-action': 'print' } });
  const actions = el('div', { class: 'md-group md-actions' }, [findBtn, printBtn, exportBox, saveBtn]);
  // A narrow window: the buttons that do not fit go into one "more" menu, the last ones first.
  const moreMenu = el('div', { class: 'md-menu md-more-menu', role: 'menu', hidden: '' });
  const moreBtn = button('more', '더 보기', () => more.toggle(), { attrs: { hidden: '' } });
  const more = dropdown(moreBtn, moreMenu, () => [...moreMenu.children]);
  const fitRow = overflowFit({
    row: titlebar, fold: [...fmt.children].reverse().concat(printBtn, findBtn), more: moreBtn, menu: moreMenu,
    label: (b) => t(labelled.find((x) => x.b === b).label),
  });
  const moreBox = el('div', { class: 'md-export-box' }, [moreBtn, moreMenu]);
  titlebar.append(nameBox, fmt, moreBox, el('div', { class: 'md-spacer' }), views, actions);

  const sourcePane = el('section', { class: 'md-source' });
  const previewPane = el('section', { class: 'md-preview', tabindex: '0' });
  const article = el('article', { class: 'markdown-body', 'data-i18n-ignore': '' });
  previewPane.append(article);
  const body = el('main', { class: 'md-body' }, [sourcePane, el('div', { class: 'md-divider', 'aria-hidden': 'true' }), previewPane]);
  const posText = el('span', { class: 'md-pos' });
  const countText = el('span', { class: 'md-count' });
  // The encoding in the status row is also the way to read the file in another one.
  const encText = el('span', { class: 'md-label' });
  const encBtn = el('button', { type: 'button', class: 'md-enc', onclick: () => encMenu.toggle() }, [encText]);
  const encList = el('div', { class: 'md-menu md-enc-menu', role: 'menu', hidden: '' });
  const encHead = el('div', { class: 'md-menu-head' });
  const encItems = Object.entries(ENCODINGS).map(([enc, label]) => el('button', {
    type: 'button', role: 'menuitemradio', 'data-encoding': enc, text: label, onclick: () => reopenAs(enc),
  }));
  encList.append(encHead, ...encItems);
  const encMenu = dropdown(encBtn, encList, () => encItems);
  const status = el('footer', { class: 'md-status' }, [posText, countText, el('span', { class: 'md-spacer' }), encBtn, encList]);
  const watermark = el('div', { class: 'md-watermark', 'aria-hidden': 'true', hidden: '' });
  // Warnings about the file itself (not text, not writable in its encoding), above the document.
  const bannerText = el('span');
  const banner = el('div', { class: 'md-banner', role: 'alert', hidden: '' }, [bannerText,
    el('button', { type: 'button', class: 'md-banner-close', text: '×', onclick: () => { banner.hidden = true; } })]);
  app.append(titlebar, banner, body, status, watermark);
  document.body.append(app);


  // The row is fitted again after new labels; at the start its resize observer fits it before the
  // first paint without a layout of its own.
  function relabel({ fit = true } = {}) {
    document.documentElement.lang = host.locale;
    for (const { b, label, text, shortcut } of labelled) {
      const tl = t(label);
      const title = label === '저장' ? t('저장 (Ctrl+S)') : (shortcut ? `${tl} (${shortcut})` : tl);
      b.title = title;
      b.setAttribute('aria-label', title);
      if (text) b.querySelector('.md-label') ? (b.querySelector('.md-label').textContent = tl) : (b.textContent = tl);
    }
    fmt.setAttribute('aria-label', t('서식'));
    views.setAttribute('aria-label', t('보기 방식'));
    dot.title = t('저장 안 함');
    showName();
    showStatus();
    if (fit) fitRow();
  }

  // The live view (Markdown, the sanitiser, formulas and diagrams when a document has them) is
  // loaded once the source has painted, or at once when something needs it: the source shows
  // first.
  let preview = null;
  let previewLoading = null;
  function previewReady() {
    if (!previewLoading) {
      previewLoading = import('./preview.js').then((m) => {
        preview = m.createPreview({ article, scroller: previewPane, t: (s) => t(s), onError: (e) => host.error(e), onTask: tickTask });
        preview.setTheme(document.documentElement.dataset.theme);
        preview.setTasksLive(!reading);
        return preview;
      });
      previewLoading.catch((e) => host.error(e));
    }
    return previewLoading;
  }
  // Beside the source, the view starts after the source has painted (two frames: the first
  // paint and the one after it), so that a long document shows its source at once. A document
  // loaded meanwhile puts off what was waiting for the one before it (the empty editor of the
  // start): that work would otherwise land between the new document's first paint and the next.
  // `idle` waits for the page to be idle as well, so that the frame after the first paint is
  // drawn first (the view does not: it would show the document before longer).
  const paintTurns = new Map();
  const whenIdle = (fn) => (typeof requestIdleCallback === 'function' ? requestIdleCallback(fn, { timeout: 300 }) : setTimeout(fn, 0));
  const afterSourcePaint = (kind, fn, { idle = false } = {}) => {
    const turn = (paintTurns.get(kind) || 0) + 1;
    paintTurns.set(kind, turn);
    const run = () => { if (paintTurns.get(kind) === turn) fn(); };
    requestAnimationFrame(() => requestAnimationFrame(() => (idle ? whenIdle(run) : setTimeout(run, 0))));
  };
  let renderTimer = 0;
  let lines = 1;
  let unshown = null; // edits the view has not shown yet; null: show the document anew
  function showPreview() {
    clearTimeout(renderTimer);
    renderTimer = 0;
    const changes = unshown;
    unshown = ChangeSet.empty(editor.state.doc.length);
    return previewReady().then((p) => p.update(editor.state.doc, changes));
  }
  function schedulePreview() {
    if (view === 'source') return;
    clearTimeout(renderTimer);
    renderTimer = setTimeout(showPreview, lines > 1500 ? 150 : 30);
  }

  const keys = [
    { key: 'Mod-s', run: () => { host.save({}); return true; }, preventDefault: true },
    { key: 'Mod-Shift-s', run: () => { host.save({ saveAs: true }); return true; }, preventDefault: true },
    { key: 'Mod-b', run: wrap('**') },
    { key: 'Mod-i', run: wrap('*') },
    { key: 'Mod-e', run: wrap('`') },
    { key: 'Mod-k', run: link },
    { key: 'Mod-Shift-x', run: wrap('~~') },
    // Find works from the start: the panel's module may still be on its way.
    { key: 'Mod-f', run: (v) => { withExtras((m) => m.openSearchPanel(v)); return true; }, preventDefault: true },
  ];
  const baseKeys = [...historyKeymap, ...defaultKeymap, indentWithTab];
  let syncFromEditor = 0;
  // The source paints with the Markdown grammar alone. The full Markdown support (code blocks in
  // their own languages, embedded HTML, folding, its keys), find and replace and the other editing
  // aids are a module of their own that joins after the source's first paint: loading and
  // compiling them must not hold that paint back.
  const codeLanguages = new Compartment();
  const extras = new Compartment();
  let extrasModule = null;
  let extrasLoading = null;
  function loadExtras() {
    if (!extrasLoading) {
      extrasLoading = import('./source-extras.js').then((m) => (extrasModule = m));
      extrasLoading.catch(() => { extrasLoading = null; });
    }
    return extrasLoading;
  }
  // Runs `fn` on the module: at once when it is there (the answer is fn's), else once it is.
  const withExtras = (fn) => (extrasModule ? fn(extrasModule) : loadExtras().then(fn, (e) => host.error(e)));
  let disposed = false;
  const editor = new EditorView({
    parent: sourcePane,
    state: EditorState.create({ doc: '', extensions: extensions() }),
  });
  addCodeLanguages();
  function addCodeLanguages() {
    afterSourcePaint('languages', () => withExtras((m) => {
      if (disposed) return;
      editor.dispatch({ effects: [codeLanguages.reconfigure(m.fullMarkdown()), extras.reconfigure(m.editingExtras())] });
    }), { idle: true });
  }
  function extensions() {
    return [
      highlightSpecialChars(), history(), drawSelection(), timerBlink(), dropCursor(), EditorState.allowMultipleSelections.of(true),
      indentOnInput(), bracketMatching(), rectangularSelection(), crosshairCursor(), highlightActiveLine(),
      codeLanguages.of(sourceMarkdown),
      syntaxHighlighting(highlight),
      EditorView.lineWrapping,
      EditorView.theme({ '.cm-line': { padding: '0 22px' }, '.cm-content': { padding: '18px 0 40vh' } }),
      keymap.of(keys),
      extras.of(extrasModule ? extrasModule.editingExtras() : []),
      keymap.of(baseKeys),
      readOnly.of(EditorState.readOnly.of(reading)),
      phrases.of(phraseTable()),
      EditorView.contentAttributes.of({ 'aria-label': 'Markdown', spellcheck: 'false', autocorrect: 'off', autocapitalize: 'off' }),
      EditorView.updateListener.of((u) => {
        if (u.docChanged) {
          changes = changes.compose(u.changes);
          if (unshown) unshown = unshown.compose(u.changes);
          lines = u.state.doc.lines;
          const now = !(savedDoc && u.state.doc.length === savedDoc.length && u.state.doc.eq(savedDoc));
          setDirty(now);
          host.changed('input');
          schedulePreview();
        }
        if (u.docChanged || u.selectionSet) showStatus();
      }),
      EditorView.domEventHandlers({
        scroll: () => {
          // Only the user's own scrolling of the source moves the view. The editor also scrolls by
          // itself when it follows the view and then measures its lines, late on a busy machine:
          // sending that back would pull the view away from where the user put it.
          if (view !== 'split' || Date.now() < syncFromPreview || !sourceActive()) return;
          syncFromEditor = Date.now() + 120;
          const top = editor.lineBlockAtHeight(editor.scrollDOM.scrollTop - editor.documentTop + editor.scrollDOM.getBoundingClientRect().top);
          if (preview) {
            preview.scrollToLine(editor.state.doc.lineAt(top.from).number - 1);
            previewSetTo = previewPane.scrollTop;
          }
        },
      }),
    ];
  }
  let syncFromPreview = 0;
  let previewSetTo = NaN; // the position the sync itself gave the view
  previewPane.addEventListener('scroll', () => {
    if (view !== 'split' || !preview || Date.now() < syncFromEditor || Math.abs(previewPane.scrollTop - previewSetTo) < 4) return;
    syncFromPreview = Date.now() + 120;
    const line = Math.min(preview.topLine() + 1, editor.state.doc.lines);
    editor.scrollDOM.scrollTop = editor.lineBlockAt(editor.state.doc.line(line).from).top;
  }, { passive: true });
  let sourceInput = 0;
  let sourcePressed = false;
  const sourceActive = () => sourcePressed || Date.now() - sourceInput < 1000;
  for (const type of ['wheel', 'keydown', 'touchstart', 'pointerdown']) {
    editor.dom.addEventListener(type, () => { sourceInput = Date.now(); if (type === 'pointerdown') sourcePressed = true; }, { capture: true, passive: true });
  }
  window.addEventListener('pointerup', () => {
    if (sourcePressed) sourceInput = Date.now();
    sourcePressed = false;
  }, true);

  // A task box ticked in the view: "[ ]" and "[x]" swap on its source line (0-based `line`).
  function tickTask(line) {
    if (reading || lock || line >= editor.state.doc.lines) return;
    const l = editor.state.doc.line(line + 1);
    const m = /^(\s*(?:>\s*)*(?:[-*+]|\d+[.)])\s+\[)([ xX])\]/.exec(l.text);
    if (!m) return;
    const at = l.from + m[1].length;
    editor.dispatch({ changes: { from: at, to: at + 1, insert: m[2] === ' ' ? 'x' : ' ' }, userEvent: 'input.task' });
  }

  // Reads the file's bytes (as last opened or saved) in another encoding. Unsaved edits would be
  // lost, so it waits for a save.
  function reopenAs(enc) {
    encMenu.close();
    if (dirty || enc === source.encoding) return;
    source = openBytes(source.bytes, { encoding: enc });
    load(source.text);
    warnAbout(source);
  }
  function warn(text) {
    bannerText.textContent = text;
    banner.hidden = !text;
  }
  function warnAbout(src) {
    warn(src.binary ? t('이 파일은 텍스트 문서가 아닌 것 같습니다. 고치지 않은 부분은 저장해도 바이트 그대로 남습니다.') : '');
  }

  function setDirty(d) {
    if (d === dirty) return;
    dirty = d;
    showStatus();
    app.classList.toggle('is-dirty', dirty);
    host.dirty(dirty);
  }
  function showName() {
    fileName.textContent = name || t('새 문서.md');
  }
  let statusTimer = 0;
  function showStatus() {
    if (statusTimer) return;
    statusTimer = requestAnimationFrame(() => {
      statusTimer = 0;
      const { state } = editor;
      const head = state.selection.main.head;
      const line = state.doc.lineAt(head);
      posText.textContent = `${t('줄')} ${line.number}, ${t('칸')} ${head - line.from + 1}`;
      const sel = state.selection.main;
      if (state.doc.length < 400000 || !sel.empty) {
        const text = sel.empty ? state.doc.toString() : state.sliceDoc(sel.from, sel.to);
        const words = (text.match(/[^\s#*_`>\-|[\]()]+/g) || []).length;
        countText.textContent = `${words.toLocaleString()} ${t('단어')} · ${text.length.toLocaleString()} ${t('글자')}`;
      } else countText.textContent = `${state.doc.lines.toLocaleString()} ${t('줄')}`;
      const eol = { '\r\n': 'CRLF', '\n': 'LF', '\r': 'CR' }[source.eol];
      const enc = source.encoding === 'utf-8' && !source.valid ? `UTF-8 (${t('UTF-8 아님')})` : ENCODINGS[source.encoding];
      encText.textContent = `${enc}${source.bom ? ' BOM' : ''} · ${eol}${reading ? ` · ${t('읽기 전용')}` : ''}`;
      encBtn.title = t('다른 인코딩으로 다시 열기');
      encHead.textContent = dirty ? t('저장한 뒤에 다른 인코딩으로 다시 열 수 있습니다') : t('다른 인코딩으로 다시 열기');
      for (const b of encItems) {
        b.setAttribute('aria-checked', String(b.dataset.encoding === source.encoding));
        b.disabled = dirty;
      }
    });
  }

  function setView(v, { remember = true, starting = false } = {}) {
    if (!VIEWS.includes(v)) return;
    const line = view === 'preview' && preview ? preview.topLine() : editor.state.doc.lineAt(editor.lineBlockAtHeight(editor.scrollDOM.scrollTop).from).number - 1;
    view = v;
    app.dataset.view = v;
    viewButtons.forEach((b) => b.setAttribute('aria-selected', String(b.dataset.view === v)));
    if (remember && !reading) setPref('view', v);
    if (v === 'split' && starting) afterSourcePaint('view', showPreview);
    else if (v !== 'source') {
      showPreview().then(() => preview.scrollToLine(line));
      previewReady().then((p) => requestAnimationFrame(() => p.scrollToLine(line)));
    }
    if (v !== 'preview') requestAnimationFrame(() => editor.requestMeasure());
  }

  function load(text) {
    editor.setState(EditorState.create({ doc: text, extensions: extensions() }));
    addCodeLanguages();
    changes = ChangeSet.empty(text.length);
    savedDoc = editor.state.doc;
    lines = editor.state.doc.lines;
    setDirty(false);
    unshown = null;
    if (view === 'split') afterSourcePaint('view', showPreview);
    else if (view === 'preview') setTimeout(showPreview, 0);
    showStatus();
  }

  function kept() {
    const spans = [];
    changes.iterGaps((fromA, fromB, length) => spans.push([fromA, fromA + length, fromB]));
    return spans;
  }

  async function print() {
    if (view === 'source') { app.dataset.print = 'preview'; }
    await showPreview();
    await preview.complete();
    window.print();
    delete app.dataset.print;
  }

  // The block model of the exports (formulas read only when the document has some).
  async function blocksOf(text) {
    const [render, { toBlocks }] = await Promise.all([import('../render.js'), import('../exports/blocks.js')]);
    await render.prepare(text);
    return toBlocks(render.parse(text));
  }

  async function mathCss() {
    const r = await fetch(MATH_CSS, { credentials: 'same-origin' });
    if (!r.ok) throw new Error(`편집기 파일을 받지 못했습니다 (${r.status}): ${MATH_CSS}`);
    return r.text();
  }

  const COMMANDS = {
    bold: wrap('**'), italic: wrap('*'), strike: wrap('~~'), code: wrap('`'), link,
    heading1: linePrefix('# '), heading2: linePrefix('## '), heading3: linePrefix('### '),
    bullet: linePrefix('- '), ordered: linePrefix('1. '), task: linePrefix('- [ ] '), quote: linePrefix('> '),
    table: (v) => insertTable(v), formula: insertBlock(FORMULA), diagram: insertBlock(DIAGRAM), rule: insertBlock(RULE),
    undo, redo, find: (v) => withExtras((m) => m.openSearchPanel(v)),
  };

  const studio = {
    get name() { return name; },
    // A cancellation that came while the text was decoded (the page was busy with it) is heard
    // before the document is replaced.
    async open(bytes, fileNameIn, { signal } = {}) {
      const next = openBytes(bytes);
      if (signal) {
        await new Promise((r) => setTimeout(r, 0));
        if (signal.aborted) throw signal.reason || Object.assign(new Error('문서 열기를 취소했습니다.'), { name: 'AbortError' });
      }
      source = next;
      opened = source.bytes;
      warnAbout(source);
      name = fileNameIn || '';
      load(source.text);
      showName();
    },
    newDocument() {
      warn('');
      source = emptySource();
      opened = source.bytes;
      name = '';
      load('');
      showName();
    },
    async export(format) {
      const text = editor.state.doc.toString();
      switch (format) {
        case 'md':
          try {
            return saveBytes(source, text, kept());
          } catch (e) {
            if (!(e instanceof EncodeError)) throw e;
            // Nothing is written: the file stays in its encoding, which cannot hold this character.
            const msg = `${t('파일의 인코딩으로 저장할 수 없는 글자가 있습니다')} (${ENCODINGS[e.encoding]}): ${e.char}`;
            warn(msg);
            throw new Error(msg);
          }
        case 'original': return opened.slice();
        case 'txt': {
          const { blocksText } = await import('../exports/blocks.js');
          return new TextEncoder().encode(blocksText(await blocksOf(text)) + '\n');
        }
        case 'html': {
          const bodyHtml = await (await previewReady()).html(text);
          const css = /class="katex/.test(bodyHtml) ? await mathCss() : '';
          const title = (name || t('새 문서.md')).replace(/\.[^.]*$/, '');
          const { toHtml } = await import('../exports/html.js');
          return new TextEncoder().encode(toHtml({ body: bodyHtml, title, lang: host.locale, mathCss: css }));
        }
        case 'docx':
        case 'pptx': {
          const blocks = await blocksOf(text);
          // Display formulas are pictures on slides only: Word gets equations of its own.
          const assets = await (await import('./pictures.js')).exportPictures(blocks, (code) => previewReady().then((p) => p.diagramSvg(code)),
            { mathCss: format === 'pptx' ? mathCss : null });
          if (format === 'docx') return (await import('../exports/docx.js')).toDocx(null, { title: name, assets, blocks });
          return (await import('../exports/pptx.js')).toPptx(null, { title: name, assets, blocks });
        }
        default: throw new Error(`이 형식으로 내보낼 수 없습니다: ${format}`);
      }
    },
    /** The document now lives under another file name. */
    rename(fileNameIn) {
      name = fileNameIn || '';
      showName();
    },
    /** The document is saved as `bytes`: later saves start from them. */
    saved(bytes) {
      const text = editor.state.doc.toString();
      source = { ...source, bytes: bytes || saveBytes(source, text, kept()), text };
      changes = ChangeSet.empty(text.length);
      savedDoc = editor.state.doc;
      setDirty(false);
    },
    read() {
      const { doc } = editor.state;
      return { text: doc.toString(), name, lines: doc.lines, view, reading };
    },
    getSelection() {
      const { state } = editor;
      const r = state.selection.main;
      const line = state.doc.lineAt(r.head);
      return { from: r.from, to: r.to, text: state.sliceDoc(r.from, r.to), line: line.number, column: r.head - line.from + 1 };
    },
    execute(command) {
      const [kind, arg] = String(command).split(':');
      if (kind === 'view' && VIEWS.includes(arg)) { setView(arg); return true; }
      if (command === 'print') return print();
      if (command === 'save') return host.save({});
      const cmd = COMMANDS[command];
      if (!cmd) throw new Error(`${t('알 수 없는 명령')}: ${command}`);
      if (reading) return false;
      const r = cmd(editor);
      editor.focus();
      return r;
    },
    undo: () => undo(editor),
    redo: () => redo(editor),
    setReadOnly(on) {
      reading = on;
      app.classList.toggle('is-reading', on);
      if (preview) preview.setTasksLive(!on);
      editor.dispatch({ effects: readOnly.reconfigure(EditorState.readOnly.of(on)) });
      // Reading shows the rendered document alone; leaving it returns to the live view.
      if (on) setView('preview', { remember: false });
      else setView(pref('view', 'split') === 'source' ? 'source' : 'split', { remember: false });
      showStatus();
    },
    setInteractionLock(on, o) { lock = on ? (o || {}) : null; app.classList.toggle('is-locked', !!on); },
    applyTheme(theme) {
      const mode = theme.mode === 'system' ? (matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light') : theme.mode;
      document.documentElement.dataset.theme = mode === 'dark' ? 'dark' : 'light';
      if (theme.accent) document.documentElement.style.setProperty('--accent', theme.accent);
      if (preview) preview.setTheme(mode === 'dark' ? 'dark' : 'light');
    },
    applyLocale(lang, catalog) {
      host.locale = lang;
      t = translator(lang, catalog);
      relabel();
      // An open find panel keeps the texts it was built with: it is built anew in the new language.
      const m = extrasModule;
      const open = m && m.searchPanelOpen(editor.state);
      if (open) m.closeSearchPanel(editor);
      editor.dispatch({ effects: phrases.reconfigure(phraseTable()) });
      if (open) m.openSearchPanel(editor);
    },
    applyView(v) { if (VIEWS.includes(v)) setView(v); },
    setHeader(show) { app.classList.toggle('is-headerless', !show); },
    setPermissions(p) {
      document.querySelectorAll('[data-kavu-action]').forEach((b) => { b.hidden = p[b.dataset.kavuAction] === false; });
      fitRow();
      copyDenied = p.copy === false;
    },
    setWatermark(text) { watermark.hidden = !text; watermark.textContent = text || ''; },
    focus() { if (view === 'preview') previewPane.focus(); else editor.focus(); },
    print,
    dispose() { disposed = true; if (preview) preview.dispose(); editor.destroy(); },
    editor,
  };

  // Keys the editor does not see (focus in the view or the title row) and the view switch. A key
  // the editor's own key map already ran reaches here with its default prevented: saving again
  // would write the file twice and open a second save panel.
  document.addEventListener('keydown', (e) => {
    if (e.defaultPrevented) return;
    const mod = e.ctrlKey || e.metaKey;
    if (mod && !e.altKey && (e.key === 's' || e.key === 'S')) { e.preventDefault(); host.save({ saveAs: e.shiftKey }); }
    else if (mod && e.altKey && /^Digit[123]$/.test(e.code)) { e.preventDefault(); setView(VIEWS[Number(e.code.slice(5)) - 1]); }
    else if (mod && !e.altKey && !e.shiftKey && (e.key === 'p' || e.key === 'P')) { e.preventDefault(); print(); }
  });
  takeDroppedFiles(window, (file) => { if (!lock && !reading && host.openFile) host.openFile(file); });
  // Copying out of a document the host does not allow to be copied.
  let copyDenied = false;
  for (const type of ['copy', 'cut', 'dragstart']) {
    document.addEventListener(type, (e) => { if (copyDenied) { e.preventDefault(); e.stopPropagation(); } }, true);
  }
  // The interaction lock stops the user's input here; named operations still run.
  for (const type of ['keydown', 'keypress', 'beforeinput', 'input', 'paste', 'cut', 'drop', 'pointerdown', 'mousedown', 'touchstart', 'contextmenu', 'dblclick']) {
    window.addEventListener(type, (e) => {
      if (!lock || (lock.events && !lock.events.includes(e.type))) return;
      e.preventDefault();
      e.stopPropagation();
      host.blocked(e.type);
    }, true);
  }

  studio.applyTheme(host.theme || { mode: 'light' });
  relabel({ fit: false });
  setView(view, { remember: false, starting: true });
  return studio;
}

const frame = window.frameElement;
const hostLink = frame && frame.__kavuMdHost;
if (hostLink) hostLink.attach((host) => start(host));
else {
  const host = standaloneHost();
  host.catalog = await loadCatalog(host.locale);
  const studio = start(host);
  host.exportAs = async (f) => {
    const bytes = await studio.export(f);
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes]));
    a.download = `${(studio.name || 'document').replace(/\.[^.]*$/, '')}.${f === 'original' ? 'md' : f}`;
    a.click();
  };
  const save = host.save;
  host.save = (o) => save(o, studio);
  host.openFile = (file) => openStandalone(file, studio);
  loadingGuard();
  window.kavuMdStudio = studio;
}
