// The JTD studio: the page inside the editor's frame. The document is shown as A4 pages of
// editable paragraphs; a title row carries formatting, undo and redo, find, print, export and
// save. The engine (WebAssembly, in a worker) reads the file and writes jtd and docx; the entry
// module drives the studio through the object it leaves on the frame element.

import { engineClient } from './engine.js';
import { fetchCatalog, lookup } from './i18n.js';
import { render, collect, editStream, plainText, toHtml, toMarkdown, keepLabel, ALIGNS } from './model.js';
import { paginate } from './pages.js';
import { createFind } from './find.js';
import { createHistory, editKind } from './history.js';
import './studio.css';
import { takeDroppedFiles } from '../../../../lib/editor-kit/file-drop.js';
import { GLYPHS, icon as svgIcon } from '../../../../lib/editor-kit/icon.js';

const meta = (name) => new URL(document.querySelector(`meta[name="${name}"]`)?.content || 'about:blank', location.href).href;
const SIZES = [8, 9, 10, 10.5, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48];

function el(tag, attrs = {}, children = []) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'text') e.textContent = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  e.append(...children);
  return e;
}

const ICONS = {
  ...GLYPHS,
  undo: 'M9 14L4 9l5-5M4 9h10a6 6 0 0 1 0 12h-3',
  redo: 'M15 14l5-5-5-5M20 9H10a6 6 0 0 0 0 12h3',
};
const icon = (name) => svgIcon(ICONS[name]);

const abort = () => new DOMException('cancelled', 'AbortError');

function start(host) {
  let t = lookup(host.catalog);
  const engine = engineClient({ workerUrl: meta('kavu-jtd-worker'), wasmUrl: meta('kavu-jtd-engine') });

  let original = new Uint8Array(0); // the bytes as opened: saving builds on their streams
  let model = { paragraphs: [{ align: 0, pageBreak: false, items: [] }], pictures: {} };
  let name = '';
  let dirty = false;
  let savedText = '';
  let reading = false;
  let lock = null;
  let composing = false;
  let copyDenied = false;

  // Markup.
  const app = el('div', { class: 'jtd-app' });
  const titlebar = el('header', { id: 'titlebar', class: 'jtd-titlebar', role: 'toolbar' });
  const fileName = el('span', { class: 'jtd-file' });
  const dot = el('span', { class: 'jtd-dot', 'aria-hidden': 'true' });
  const labelled = [];
  const button = (key, label, action, opts = {}) => {
    const b = el('button', { type: 'button', class: `jtd-btn jtd-${key}`, 'data-cmd': key, ...(opts.attrs || {}) }, [icon(opts.icon || key)]);
    // The document's selection stays where it is while a button is pressed.
    b.addEventListener('mousedown', (e) => e.preventDefault());
    b.addEventListener('click', action);
    if (opts.text) b.append(el('span', { class: 'jtd-label' }));
    labelled.push({ b, label, text: opts.text, shortcut: opts.shortcut });
    return b;
  };
  const edit = (fn) => () => { if (!reading && !lock) { fn(); docEl.focus(); changed(); } };
  const fmt = el('div', { class: 'jtd-group jtd-format', role: 'group' }, [
    button('bold', '굵게', edit(() => command('bold')), { shortcut: 'Ctrl+B' }),
    button('italic', '기울임', edit(() => command('italic')), { shortcut: 'Ctrl+I' }),
    button('underline', '밑줄', edit(() => command('underline')), { shortcut: 'Ctrl+U' }),
    button('strike', '취소선', edit(() => command('strikeThrough'))),
  ]);
  const sizeSel = el('select', { class: 'jtd-size', 'data-cmd': 'size' }, [el('option', { value: '', text: '' }),
    ...SIZES.map((s) => el('option', { value: String(s), text: String(s) }))]);
  sizeSel.addEventListener('change', () => { if (sizeSel.value) edit(() => setSize(Number(sizeSel.value)))(); });
  const alignGroup = el('div', { class: 'jtd-group jtd-align', role: 'group' }, ALIGNS.map((a) =>
    button(a, { left: '왼쪽 정렬', center: '가운데 정렬', right: '오른쪽 정렬', justify: '양쪽 정렬' }[a],
      edit(() => command({ left: 'justifyLeft', center: 'justifyCenter', right: 'justifyRight', justify: 'justifyFull' }[a])))));
  const historyGroup = el('div', { class: 'jtd-group', role: 'group' }, [
    button('undo', '실행 취소', () => studio.undo(), { shortcut: 'Ctrl+Z' }),
    button('redo', '다시 실행', () => studio.redo(), { shortcut: 'Ctrl+Y' }),
  ]);
  // Plain buttons in a group, so that assistive technology presses them like any other.
  const menu = el('div', { class: 'jtd-menu', role: 'group', hidden: '' });
  const EXPORTS = [['jtd', '一太郎 문서 (.jtd)'], ['docx', 'Word 문서 (.docx)'], ['html', '웹 페이지 (.html)'],
    ['md', 'Markdown (.md)'], ['txt', '텍스트 (.txt)'], ['original', '원본 파일 그대로']];
  const menuItems = EXPORTS.map(([f, label]) => {
    const b = el('button', { type: 'button', 'data-format': f, onclick: () => { menu.hidden = true; host.exportAs(f).catch(reportError); } });
    labelled.push({ b, label, text: true, plain: true });
    return b;
  });
  menu.append(...menuItems);
  const exportBtn = button('export', '내보내기', () => { menu.hidden = !menu.hidden; }, { text: true, attrs: { 'data-kavu-action': 'download' } });
  const findBtn = button('find', '찾기', () => find.open(), { shortcut: 'Ctrl+F', attrs: { 'data-kavu-keep': 'search' } });
  const printBtn = button('print', '인쇄', () => studio.print(), { shortcut: 'Ctrl+P', attrs: { 'data-kavu-action': 'print' } });
  const saveBtn = button('save', '저장', () => host.save({}), { text: true, attrs: { 'data-kavu-action': 'download' } });
  titlebar.append(el('div', { class: 'jtd-name' }, [fileName, dot]), fmt, sizeSel, alignGroup, historyGroup,
    el('div', { class: 'jtd-spacer' }), findBtn, printBtn, el('div', { class: 'jtd-export' }, [exportBtn, menu]), saveBtn);

  // The message itself is the live region, so assistive technology reads it alone.
  const bannerText = el('span', { role: 'status' });
  const banner = el('div', { class: 'jtd-banner', hidden: '' }, [bannerText,
    el('button', { type: 'button', class: 'jtd-banner-close', text: '×', onclick: () => { banner.hidden = true; } })]);
  const docEl = el('article', { class: 'jtd-doc', contenteditable: 'true', 'data-kavu-doc': '', spellcheck: 'false', 'data-i18n-ignore': '' });
  const scroller = el('main', { class: 'jtd-scroller' }, [docEl]);
  const pageText = el('span', { class: 'jtd-pages' });
  const countText = el('span', { class: 'jtd-count' });
  const modeText = el('span', { class: 'jtd-mode' });
  const status = el('footer', { class: 'jtd-status' }, [pageText, countText, el('span', { class: 'jtd-spacer' }), modeText]);
  const watermark = el('div', { class: 'jtd-watermark', 'aria-hidden': 'true', hidden: '' });
  const dialog = el('dialog', { class: 'jtd-dialog' });
  app.append(titlebar, banner, scroller, status, watermark, dialog);
  document.body.append(app);
  const find = createFind({ root: docEl, mount: app, t: () => t });

  const steps = createHistory(docEl);
  let grouped = false; // inside an edit made of several commands (a paste): one undo step
  function command(name, value, kind = name) {
    const inside = grouped;
    if (!inside) steps.before(kind);
    grouped = true;
    try {
      document.execCommand('styleWithCSS', false, true);
      return document.execCommand(name, false, value);
    } finally {
      grouped = inside;
      steps.after();
    }
  }
  function group(kind, fn) {
    steps.before(kind);
    grouped = true;
    try { fn(); } finally { grouped = false; steps.after(); }
  }
  // The browser sizes text only in its seven steps: the largest stands in for the size chosen.
  // With nothing selected it becomes the typing style, so text typed afterwards comes in that
  // stand-in too and is given the chosen size as it arrives (in place, so the caret and a
  // composition stay where they are).
  let chosenSize = 0;
  function settleSizes() {
    if (!chosenSize) return;
    for (const e of docEl.querySelectorAll('span[style*="xxx-large"]')) e.style.fontSize = `${chosenSize}pt`;
    for (const e of docEl.querySelectorAll('font[size="7"]')) {
      const span = document.createElement('span');
      span.style.fontSize = `${chosenSize}pt`;
      span.append(...e.childNodes);
      e.replaceWith(span);
    }
  }
  let chosenAt = null; // a caret given a size: the toolbar keeps showing it there
  function setSize(pt) {
    chosenSize = pt;
    group('size', () => command('fontSize', 7));
    settleSizes();
    const sel = document.getSelection();
    chosenAt = sel.isCollapsed ? { node: sel.anchorNode, offset: sel.anchorOffset } : null;
    sizeSel.value = String(pt);
  }
  // The element holding the text just before a point (at a paragraph's end the selection names
  // the paragraph itself).
  function leafAt(node, offset) {
    let leaf = node.nodeType === 1 ? node.childNodes[offset - 1] || node : node;
    while (leaf.lastChild && leaf !== node) leaf = leaf.lastChild;
    return leaf.nodeType === 1 ? leaf : leaf.parentElement;
  }

  // The toolbar shows the formatting where the caret is (or the selection starts).
  const TOGGLES = { bold: 'bold', italic: 'italic', underline: 'underline', strike: 'strikeThrough' };
  function showFormat() {
    const sel = document.getSelection();
    if (!sel || !sel.rangeCount || !docEl.contains(sel.anchorNode)) return;
    for (const [key, cmd] of Object.entries(TOGGLES)) {
      titlebar.querySelector(`.jtd-${key}`).setAttribute('aria-pressed', String(document.queryCommandState(cmd)));
    }
    const at = leafAt(sel.anchorNode, sel.anchorOffset);
    let block = at;
    while (block && block.parentNode !== docEl) block = block.parentNode;
    if (!(sel.isCollapsed && chosenAt && chosenAt.node === sel.anchorNode && chosenAt.offset === sel.anchorOffset)) {
      const pt = Math.round(parseFloat(getComputedStyle(at).fontSize) * 1.5) / 2;
      sizeSel.value = SIZES.includes(pt) ? String(pt) : '';
    }
    const align = block ? getComputedStyle(block).textAlign : 'left';
    const current = { start: 'left', end: 'right' }[align] || align;
    for (const a of ALIGNS) titlebar.querySelector(`.jtd-${a}`).setAttribute('aria-pressed', String(a === current));
  }

  function reportError(e) {
    if (e && e.name === 'AbortError') return;
    host.error(e);
  }

  function relabel() {
    document.documentElement.lang = host.locale;
    for (const { b, label, text, shortcut, plain } of labelled) {
      const tl = t(label);
      const title = label === '저장' ? t('저장 (Ctrl+S)') : (shortcut ? `${tl} (${shortcut})` : tl);
      if (!plain) {
        b.title = title;
        b.setAttribute('aria-label', title);
      }
      if (text) (b.querySelector('.jtd-label') || b).textContent = tl;
    }
    sizeSel.title = t('글자 크기');
    sizeSel.setAttribute('aria-label', t('글자 크기'));
    fmt.setAttribute('aria-label', t('서식'));
    dot.title = t('저장 안 함');
    find.relabel();
    showName();
    showStatus();
  }
  function showName() { fileName.textContent = name || t('새 문서.jtd'); }

  function warn(text) {
    bannerText.textContent = text;
    banner.hidden = !text;
  }
  function warnAbout(m) {
    const unread = m.paragraphs.reduce((n, p) => n + p.items.filter((it) => it.t === 'keep' && !it.text).length, 0);
    const damaged = (m.report && m.report.issues || []).some((i) => i.kind === 'damaged');
    const parts = [];
    if (damaged) parts.push(t('파일 일부가 손상되어 읽은 데까지만 보여 줍니다.'));
    if (unread) parts.push(t('읽지 못한 부분 {{0}}곳은 표시만 하고, 저장할 때 그대로 둡니다.').replace('{{0}}', String(unread)));
    warn(parts.join(' '));
  }

  // Pages: paragraphs that would cross a page's lower margin start on the next page.
  let pages = 1;
  let pageTimer = 0;
  function repaginate() {
    if (pageTimer) return;
    pageTimer = requestAnimationFrame(() => {
      pageTimer = 0;
      if (composing) return;
      pages = paginate(docEl);
      showStatus();
    });
  }

  function setDirty(d) {
    if (d === dirty) return;
    dirty = d;
    app.classList.toggle('is-dirty', dirty);
    host.dirty(dirty);
  }
  let cleanTimer = 0;
  function changed() {
    setDirty(true);
    host.changed('input');
    repaginate();
    // Undoing back to the saved text makes the document clean again.
    clearTimeout(cleanTimer);
    cleanTimer = setTimeout(() => { if (snapshot() === savedText) setDirty(false); }, 400);
  }
  const snapshot = () => JSON.stringify(collect(docEl));
  // The document is dirty exactly when it differs from what was saved.
  function recheck() {
    setDirty(snapshot() !== savedText);
    host.changed('command');
    repaginate();
  }
  function history(which) {
    if (reading) return false;
    docEl.focus();
    const r = which === 'undo' ? steps.undo() : steps.redo();
    if (r) recheck();
    return r;
  }

  function showStatus() {
    pageText.textContent = `${pages.toLocaleString()} ${t('쪽')}`;
    countText.textContent = `${(docEl.textContent || '').length.toLocaleString()} ${t('글자')}`;
    modeText.textContent = reading ? t('읽기 모드') : '';
  }

  function load(m) {
    model = m;
    render(model, docEl, t);
    steps.reset();
    savedText = snapshot();
    setDirty(false);
    warnAbout(model);
    pages = paginate(docEl);
    showStatus();
    scroller.scrollTop = 0;
  }

  // A save as JTD that cannot hold every edit asks first, and offers Word instead.
  function ask(problems) {
    const names = { picture: '붙여 넣은 그림', font: '글꼴', background: '배경색', link: '링크', table: '표', list: '목록', size: '글자 크기' };
    dialog.replaceChildren(
      el('h2', { text: t('JTD로 그대로 저장할 수 없는 편집이 있습니다') }),
      el('p', { text: `${t('JTD 파일에는 다음 편집이 빠집니다')}: ${problems.map((p) => t(names[p] || p)).join(', ')}` }),
      el('p', { text: t('DOCX로도 저장할 수 있습니다') }),
      el('div', { class: 'jtd-dialog-buttons' }, [
        el('button', { type: 'button', class: 'is-primary', value: 'docx', text: t('DOCX로 저장') }),
        el('button', { type: 'button', value: 'jtd', text: t('빼고 JTD로 저장') }),
        el('button', { type: 'button', value: 'cancel', text: t('취소') }),
      ]));
    return new Promise((resolve) => {
      const done = (v) => { dialog.close(); resolve(v); };
      dialog.querySelectorAll('button').forEach((b) => b.addEventListener('click', () => done(b.value)));
      dialog.addEventListener('cancel', (e) => { e.preventDefault(); done('cancel'); }, { once: true });
      dialog.showModal();
      dialog.querySelector('button').focus();
    });
  }

  async function writeJtd(paragraphs) {
    const bytes = await engine.write('jtd', original, editStream(paragraphs));
    // What is handed over as saved must read back as what was meant.
    const back = await engine.read(bytes);
    if (plainText(back.paragraphs) !== plainText(paragraphs)) throw new Error(t('저장할 JTD 파일을 다시 읽어 보니 내용이 달라 저장하지 않았습니다.'));
    return bytes;
  }

  function pictureOf(token) {
    const img = docEl.querySelector(`img[data-token="${token}"]`);
    return img && img.src.startsWith('data:') ? img.src : '';
  }

  const studio = {
    ready: engine.ready(),
    get name() { return name; },
    // `check` is the loading guard's question about a quantity (the pages the engine counted
    // before anything is drawn); declining it, or a cancel, keeps the document shown.
    async open(data, fileNameIn, { signal, check } = {}) {
      const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
      let m;
      try {
        m = await engine.read(bytes);
      } catch (e) {
        throw new Error(`${t('JTD 문서를 열지 못했습니다')}: ${e.message}`);
      }
      if (signal && signal.aborted) throw abort();
      if (check) await check('pages', m.pages);
      if (signal && signal.aborted) throw abort();
      original = bytes.slice();
      name = fileNameIn || '';
      load(m);
      showName();
    },
    newDocument() {
      original = new Uint8Array(0);
      name = '';
      load({ paragraphs: [{ align: 0, pageBreak: false, items: [] }], pictures: {} });
      showName();
    },
    async export(format) {
      const { paragraphs, problems } = collect(docEl);
      switch (format) {
        case 'jtd': {
          if (problems.length) {
            const choice = await ask(problems);
            if (choice === 'docx') {
              host.exportAs('docx').catch(reportError);
              throw abort();
            }
            if (choice !== 'jtd') throw abort();
          }
          return writeJtd(paragraphs);
        }
        case 'docx': return engine.write('docx', original, editStream(paragraphs));
        case 'original': return original.length ? original.slice() : writeJtd(paragraphs);
        case 'txt': return new TextEncoder().encode(`${plainText(paragraphs, t)}\n`);
        case 'html': return new TextEncoder().encode(toHtml(paragraphs, { title: (name || t('새 문서.jtd')).replace(/\.[^.]*$/, ''), lang: host.locale, pictureOf, t }));
        case 'md': return new TextEncoder().encode(toMarkdown(paragraphs, { pictureOf, t }));
        default: throw new Error(`이 형식으로 내보낼 수 없습니다: ${format}`);
      }
    },
    rename(n) { name = n || ''; showName(); },
    saved() {
      savedText = snapshot();
      setDirty(false);
    },
    read() {
      const { paragraphs } = collect(docEl);
      return { name, text: plainText(paragraphs, t), paragraphs: paragraphs.length, pages, reading };
    },
    getSelection() {
      const sel = document.getSelection();
      const inside = sel && sel.rangeCount && docEl.contains(sel.anchorNode);
      return { text: inside ? sel.toString() : '', collapsed: !inside || sel.isCollapsed };
    },
    tools: {
      'jtd.find': ({ text } = {}) => find.search(String(text || '')),
    },
    execute(cmd, args) {
      const c = String(cmd);
      if (c === 'print') return studio.print();
      if (c === 'save') return host.save({});
      if (c === 'find') { find.open(); return true; }
      if (c === 'undo') return studio.undo();
      if (c === 'redo') return studio.redo();
      const simple = { bold: 'bold', italic: 'italic', underline: 'underline', strike: 'strikeThrough' };
      const align = /^align:(left|center|right|justify)$/.exec(c);
      if (!simple[c] && !align && c !== 'insert:text' && !/^size:\d+(\.\d+)?$/.test(c)) throw new Error(`${t('알 수 없는 명령')}: ${c}`);
      if (reading) return false;
      docEl.focus();
      if (c === 'insert:text') {
        const sel = document.getSelection();
        if (!sel.rangeCount || !docEl.contains(sel.anchorNode)) {
          const r = document.createRange();
          r.selectNodeContents(docEl);
          r.collapse(false);
          sel.removeAllRanges();
          sel.addRange(r);
        }
        command('insertText', String(args ?? ''));
      } else if (align) command({ left: 'justifyLeft', center: 'justifyCenter', right: 'justifyRight', justify: 'justifyFull' }[align[1]]);
      else if (simple[c]) command(simple[c]);
      else setSize(Number(c.slice(5)));
      changed();
      return true;
    },
    undo() { return history('undo'); },
    redo() { return history('redo'); },
    setReadOnly(on) {
      reading = !!on;
      docEl.contentEditable = reading ? 'false' : 'true';
      app.classList.toggle('is-reading', reading);
      showStatus();
    },
    setInteractionLock(on, o) { lock = on ? (o || {}) : null; app.classList.toggle('is-locked', !!on); },
    applyTheme(theme) {
      const mode = theme.mode === 'system' ? (matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light') : theme.mode;
      document.documentElement.dataset.theme = mode === 'dark' ? 'dark' : 'light';
      if (theme.accent) document.documentElement.style.setProperty('--accent', theme.accent);
    },
    applyLocale(lang, catalog) {
      host.locale = lang;
      t = lookup(catalog);
      relabel();
      for (const k of docEl.querySelectorAll('.jtd-keep')) k.textContent = keepLabel({ label: k.dataset.label, text: k.dataset.text }, t);
    },
    setHeader(show) { app.classList.toggle('is-headerless', !show); },
    setPermissions(p) {
      document.querySelectorAll('[data-kavu-action]').forEach((b) => { b.hidden = p[b.dataset.kavuAction] === false; });
      copyDenied = p.copy === false;
    },
    setWatermark(text) { watermark.hidden = !text; watermark.textContent = text || ''; },
    focus() { docEl.focus(); },
    print() { window.print(); return true; },
    dispose() { engine.dispose(); },
  };

  // Editing.
  document.execCommand('defaultParagraphSeparator', false, 'p');
  docEl.addEventListener('compositionstart', () => { composing = true; });
  docEl.addEventListener('compositionend', () => { composing = false; settleSizes(); repaginate(); });
  docEl.addEventListener('input', (e) => {
    if (!composing) settleSizes();
    // A page break belongs to the paragraph it starts, not to the one split off behind it.
    if (e.inputType === 'insertParagraph') {
      const sel = document.getSelection();
      let p = sel.anchorNode;
      while (p && p.parentNode !== docEl) p = p.parentNode;
      if (p && p.dataset && p.dataset.pageBreak && p.previousElementSibling && p.previousElementSibling.dataset.pageBreak) delete p.dataset.pageBreak;
    }
    steps.after();
    changed();
  });
  docEl.addEventListener('beforeinput', (e) => {
    const type = e.inputType || '';
    // Undo and redo from the context menu go through the studio's own steps.
    if (/^history(Undo|Redo)$/.test(type)) {
      e.preventDefault();
      if (type === 'historyUndo') studio.undo(); else studio.redo();
      return;
    }
    if (!grouped) steps.before(editKind(type));
  });
  docEl.addEventListener('keydown', (e) => {
    if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey && !reading) {
      e.preventDefault();
      command('insertText', '\t', 'type');
    }
  });
  // Pasted content comes in as text in the formatting at the caret; the JTD form holds that. The
  // first and last lines join the text around the caret through the browser; the lines between
  // become paragraphs in one pass (an edit per line made a long paste take minutes).
  const INLINE = new Set(['SPAN', 'B', 'STRONG', 'I', 'EM', 'U', 'INS', 'S', 'STRIKE', 'DEL', 'FONT']);
  function paragraphOf(like, chain, line) {
    const p = like.cloneNode(false);
    p.removeAttribute('data-page-break');
    p.style.marginTop = '';
    if (!p.getAttribute('style')) p.removeAttribute('style');
    let inner = p;
    for (const el of chain) inner = inner.appendChild(el.cloneNode(false));
    if (line) inner.append(line);
    else p.append(document.createElement('br'));
    return p;
  }
  docEl.addEventListener('paste', (e) => {
    e.preventDefault();
    if (reading) return;
    const sel = document.getSelection();
    if (!sel.rangeCount || !docEl.contains(sel.anchorNode)) return;
    const lines = ((e.clipboardData && e.clipboardData.getData('text/plain')) || '').replace(/\r\n?/g, '\n').split('\n');
    const chain = [];
    for (let el = leafAt(sel.getRangeAt(0).startContainer, sel.getRangeAt(0).startOffset); el && el.parentNode !== docEl && el !== docEl; el = el.parentElement) {
      if (INLINE.has(el.tagName) && !el.classList.contains('jtd-keep')) chain.unshift(el);
    }
    group('paste', () => {
      if (lines[0]) command('insertText', lines[0]);
      if (lines.length === 1) return;
      command('insertParagraph');
      let para = document.getSelection().anchorNode;
      while (para && para.parentNode !== docEl) para = para.parentNode;
      if (para && lines.length > 2) {
        const frag = document.createDocumentFragment();
        for (const line of lines.slice(1, -1)) frag.append(paragraphOf(para, chain, line));
        para.before(frag);
      }
      if (lines[lines.length - 1]) command('insertText', lines[lines.length - 1]);
    });
  });
  docEl.addEventListener('drop', (e) => { if (e.dataTransfer && ![...e.dataTransfer.types].includes('Files')) e.preventDefault(); });

  document.addEventListener('keydown', (e) => {
    if (e.defaultPrevented) return;
    if (e.key === 'Escape' && !menu.hidden) {
      e.preventDefault();
      menu.hidden = true;
      exportBtn.focus();
      return;
    }
    const mod = e.ctrlKey || e.metaKey;
    if (!mod || e.altKey) return;
    const k = e.key.toLowerCase();
    if (k === 's') { e.preventDefault(); host.save({ saveAs: e.shiftKey }); }
    else if (k === 'p' && !e.shiftKey) { e.preventDefault(); studio.print(); }
    else if (k === 'f' && !e.shiftKey) { e.preventDefault(); find.open(); }
    // In the find field, undo and underline keys are the field's own, not the document's.
    else if (e.target.closest && e.target.closest('input, select, textarea')) return;
    else if (k === 'y' || (k === 'z' && e.shiftKey)) { e.preventDefault(); studio.redo(); }
    else if (k === 'z') { e.preventDefault(); studio.undo(); }
    else if (k === 'u' && !reading) { e.preventDefault(); edit(() => command('underline'))(); }
  });
  document.addEventListener('click', (e) => { if (!menu.hidden && !e.target.closest('.jtd-export')) menu.hidden = true; });
  document.addEventListener('selectionchange', showFormat);
  window.addEventListener('resize', repaginate);
  takeDroppedFiles(window, (file) => { if (!lock && !reading && host.openFile) host.openFile(file); });
  for (const type of ['copy', 'cut', 'dragstart']) {
    document.addEventListener(type, (e) => { if (copyDenied) { e.preventDefault(); e.stopPropagation(); } }, true);
  }
  // The interaction lock stops the user's input; named operations still run.
  for (const type of ['keydown', 'keypress', 'beforeinput', 'input', 'paste', 'cut', 'drop', 'pointerdown', 'mousedown', 'touchstart', 'contextmenu', 'dblclick']) {
    window.addEventListener(type, (e) => {
      if (!lock || (lock.events && !lock.events.includes(e.type))) return;
      if (lock.keep && e.target.closest && e.target.closest('[data-kavu-keep]') && lock.keep.includes(e.target.closest('[data-kavu-keep]').dataset.kavuKeep)) return;
      e.preventDefault();
      e.stopPropagation();
      host.blocked(e.type);
    }, true);
  }

  studio.applyTheme(host.theme || { mode: 'light' });
  relabel();
  studio.newDocument();
  return studio;
}

function standaloneHost() {
  return {
    locale: new URLSearchParams(location.search).get('lang') || 'ko',
    theme: { mode: 'light' },
    catalog: null,
    storage: null,
    dirty() {}, changed() {}, error(e) { console.error(e); }, blocked() {},
  };
}

const link = window.frameElement && window.frameElement.__kavuJtdHost;
if (link) link.attach((host) => start(host));
else {
  // The page opened on its own: it still reads, edits and downloads.
  const host = standaloneHost();
  host.catalog = await fetchCatalog(host.locale);
  let studio = null;
  const download = async (f) => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([await studio.export(f)]));
    a.download = `${(studio.name || 'document').replace(/\.[^.]*$/, '')}.${f === 'original' ? 'jtd' : f}`;
    a.click();
  };
  host.save = () => download('jtd').catch(host.error);
  host.exportAs = download;
  studio = start(host);
  window.kavuJtdStudio = studio;
}
