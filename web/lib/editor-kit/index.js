// The shared editor toolkit. Every engine is defined through `defineEditor`, which gives it the
// entry-module exports, the scope, the handle and the save path, so that all editors keep the
// site's contract in the same way. An engine implements only what it really does; every other
// operation fails with a message naming it.

import { createScope, editorLang, loadCatalog, translator, cleanTheme, resolveMode } from './scope.js';

export { editorLang, makeStorage, translator } from './scope.js';

export const MIME = {
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  dotx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.template',
  docm: 'application/vnd.ms-word.document.macroEnabled.12',
  dotm: 'application/vnd.ms-word.template.macroEnabled.12',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  xltx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.template',
  xlsm: 'application/vnd.ms-excel.sheet.macroEnabled.12',
  xltm: 'application/vnd.ms-excel.template.macroEnabled.12',
  xlsb: 'application/vnd.ms-excel.sheet.binary.macroEnabled.12',
  pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
  potx: 'application/vnd.openxmlformats-officedocument.presentationml.template',
  ppsx: 'application/vnd.openxmlformats-officedocument.presentationml.slideshow',
  pptm: 'application/vnd.ms-powerpoint.presentation.macroEnabled.12',
  potm: 'application/vnd.ms-powerpoint.template.macroEnabled.12',
  ppsm: 'application/vnd.ms-powerpoint.slideshow.macroEnabled.12',
  odt: 'application/vnd.oasis.opendocument.text',
  ott: 'application/vnd.oasis.opendocument.text-template',
  ods: 'application/vnd.oasis.opendocument.spreadsheet',
  ots: 'application/vnd.oasis.opendocument.spreadsheet-template',
  odp: 'application/vnd.oasis.opendocument.presentation',
  otp: 'application/vnd.oasis.opendocument.presentation-template',
  pdf: 'application/pdf',
  txt: 'text/plain',
  rtf: 'application/rtf',
  html: 'text/html',
  htm: 'text/html',
  md: 'text/markdown',
  png: 'image/png',
  csv: 'text/csv',
  hwp: 'application/x-hwp',
  hwpx: 'application/hwp+zip',
  'json-md': 'application/json',
};

export const SAVE_TITLE = '저장 (Ctrl+S)';
export const SAVE_AS_TITLE = '다른 이름으로 저장';
// The loading guard's kind of document for each product (the guard's policies).
const LOAD_KINDS = { writer: 'docx', spread: 'xlsx', slides: 'pptx' };
const BUILTIN_TOOLS = ['doc.info', 'doc.read', 'doc.selection', 'doc.fonts', 'doc.ensureFont'];
const BLOCKED_INPUT = ['keydown', 'keypress', 'beforeinput', 'input', 'paste', 'cut', 'drop', 'pointerdown',
  'mousedown', 'touchstart', 'contextmenu', 'dblclick'];

function unsupported(op) {
  return new Error(`이 제품은 ${op}() 를 지원하지 않습니다.`);
}

export function toolError(name) {
  const err = new Error(`알 수 없는 도구: ${name}`);
  err.code = -32601;
  return err;
}

async function toBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (data && typeof data.arrayBuffer === 'function') return new Uint8Array(await data.arrayBuffer());
  if (typeof data === 'string') return new TextEncoder().encode(data);
  throw new TypeError('열 수 있는 파일, Blob, 버퍼 또는 바이트가 아닙니다.');
}

// A host's answer to a download, as {ok, status} with status "saved" (on disk), "downloaded" (a
// browser took it over), "cancelled", "failed" (with `error`), "shared" or "denied".
function outcomeOf(answer) {
  if (answer === undefined || answer === null || answer === true) return { ok: true, status: 'downloaded' };
  if (answer === false) return { ok: false, status: 'cancelled' };
  if (typeof answer === 'object' && typeof answer.status === 'string') return { ...answer, ok: answer.ok === true };
  return { ok: false, status: 'failed', error: answer instanceof Error ? answer : new Error(String(answer)) };
}

const nextFrame = () => new Promise((r) => (typeof requestAnimationFrame === 'function'
  ? requestAnimationFrame(() => r()) : setTimeout(r, 16)));

/**
 * definition: {
 *   product, version, entryUrl (import.meta.url of the entry),
 *   formats: export formats, the first is the default,
 *   wasm: asset names of WebAssembly modules to compile at once,
 *   create(ctx) -> engine (may be async): see README.md beside this file.
 * }
 */
export function defineEditor(def) {
  const { product, version, entryUrl } = def;
  const formats = Object.freeze([...(def.formats || [])]);
  let preloaded = null;

  function warmWasm(scope) {
    return Promise.all((def.wasm || []).map((n) => scope.assets.wasm(n)));
  }

  function preload(options = {}) {
    if (!preloaded) {
      const scope = createScope({ product, entryUrl, options: { ...options, storage: 'memory' } });
      const lang = editorLang(options.locale);
      preloaded = Promise.allSettled([
        scope.assets.css(document),
        warmWasm(scope),
        options.locale ? loadCatalog(entryUrl, lang) : null,
      ]).then(() => undefined);
    }
    return preloaded;
  }

  async function mount(root, options = {}) {
    if (!root || root.nodeType !== 1) throw new TypeError('편집기를 띄울 요소가 없습니다.');
    const opts = { ...options, ui: { ...(options.ui || {}) } };
    if (opts.ui.header === false) opts.ui.chrome = 'headerless';
    const scope = createScope({ product, entryUrl, options: opts });
    if (opts.signal) {
      if (opts.signal.aborted) scope.dispose();
      else opts.signal.addEventListener('abort', () => { if (!handle) scope.dispose(); }, { once: true });
    }
    let handle = null;
    try {
      const wasm = warmWasm(scope);
      wasm.catch(() => {});
      const lang = scope.locale;
      const [, cat] = await Promise.all([
        scope.assets.css(root.ownerDocument || document).catch(() => {}),
        lang === 'ko' ? null : loadCatalog(entryUrl, lang),
      ]);
      if (scope.disposed) throw new Error('편집기를 띄우기 전에 해제되었습니다.');
      handle = await build(root, opts, scope, translator(cat), wasm);
    } catch (e) {
      scope.dispose();
      throw e;
    }
    return handle;
  }

  async function build(root, options, scope, t, wasm) {
    const doc = root.ownerDocument || document;
    const element = doc.createElement('div');
    element.className = `kavu-embed kavu-${product}`;
    element.setAttribute('data-kavu-product', product);
    element.style.visibility = 'hidden';
    root.appendChild(element);
    scope.onDispose(() => element.remove());

    const listeners = new Map();
    const saveButtons = new Set();
    let engine = {}; // the engine's own object, set once create() answers
    const emit = (type, detail) => {
      for (const fn of [...(listeners.get(type) || [])]) {
        try { fn(detail); } catch (e) { console.error(e); }
      }
    };
    const state = {
      name: '',
      title: '',
      dirty: false,
      revision: 0,
      savedRevision: 0,
      theme: cleanTheme(options.theme),
      locale: scope.locale,
      t,
      readOnly: false,
      lock: null,
      permissions: { open: true, download: true, print: true, copy: true },
      disposed: false,
    };

    const applyTheme = () => {
      element.setAttribute('data-skin', state.theme.skin);
      element.setAttribute('data-theme', resolveMode(state.theme.mode));
      if (state.theme.accent) element.style.setProperty('--kavu-accent', state.theme.accent);
    };
    applyTheme();
    if (options.ui && options.ui.chrome) element.setAttribute('data-chrome', options.ui.chrome);

    const ctx = {
      product,
      version,
      scope,
      element,
      options,
      wasm,
      get t() { return state.t; },
      get locale() { return state.locale; },
      get theme() { return { ...state.theme }; },
      emit,
      setDirty(dirty) {
        dirty = !!dirty;
        if (dirty) state.revision++;
        if (dirty === state.dirty) return;
        state.dirty = dirty;
        emit('dirtychange', { dirty });
      },
      changed(reason, extra) {
        state.revision++;
        emit('change', { reason, ...(extra || {}) });
      },
      setTitle(title, name) {
        state.title = String(title || '');
        if (name !== undefined) state.name = String(name);
        emit('titlechange', { title: state.title, name: state.name });
      },
      // The page of a frame editor, loaded from the editor's folder into a same-origin frame.
      // `lang` is passed for a language other than Korean, or always with alwaysLang.
      frame(page, { title = '', alwaysLang = false, params = {} } = {}) {
        const url = new URL(page, entryUrl);
        if (alwaysLang || state.locale !== 'ko') url.searchParams.set('lang', state.locale);
        for (const [k, v] of Object.entries(params)) url.searchParams.set(k, String(v));
        const f = doc.createElement('iframe');
        f.className = 'kavu-frame';
        if (title) f.title = title;
        f.src = url.href;
        element.appendChild(f);
        return f;
      },
      save: (o) => save(o),
      exportFile: (format, o) => exportFile(format, o),
      openFile: (file, name) => openFile(file, name),
      readFile: (file, name, o) => readFile(file, name, o),
      // An engine's own download is always an export (a copy, a page, another format): saving
      // the document goes through `save`, so an engine cannot hand its file over by mistake.
      download: (blob, name) => download(blob, name, { export: true }),
      saveButton: () => saveButton(),
    };

    engine = (await def.create(ctx)) || {};
    if (scope.disposed) throw new Error('편집기를 띄우기 전에 해제되었습니다.');

    function need(op) {
      if (typeof engine[op] !== 'function') throw unsupported(op);
      return engine[op].bind(engine);
    }

    async function exportBlob(format, opts) {
      const fmt = format || formats[0];
      if (!formats.includes(fmt)) throw new Error(`이 형식으로 내보낼 수 없습니다: ${fmt}`);
      const out = await need('export')(fmt, opts || {});
      const data = out && out.blob !== undefined ? out.blob : out;
      const blob = data instanceof Blob ? data : new Blob([await toBytes(data)], { type: MIME[fmt] || 'application/octet-stream' });
      return blob.type ? blob : new Blob([blob], { type: MIME[fmt] || 'application/octet-stream' });
    }

    // Names offered for a document: its own, else its title, else the engine's name for a new
    // document, with the format's extension.
    function nameFor(format) {
      const untitled = typeof engine.untitledName === 'function' ? engine.untitledName() : '';
      const base = (state.name || state.title || untitled || 'document').replace(/\.[^.]*$/, '') || 'document';
      const ext = format === 'json-md' ? 'json' : format === 'original' ? (/\.([^.]+)$/.exec(state.name || '') || [0, 'bin'])[1] : format;
      return `${base}.${ext}`;
    }

    // A download is how an editor hands a document to its host. Inside the application the
    // bridge answers the anchor with a promise that settles only once the file is on disk, the
    // panel was cancelled or the write failed; a plain browser gives no answer, and the download
    // it took over is all that can be known there.
    async function download(blob, name, o = {}) {
      const intent = o.export ? 'export' : (o.saveAs ? 'save-as' : null);
      if (typeof options.onDownload === 'function') {
        return outcomeOf(await options.onDownload(blob, name, { saveAs: intent === 'save-as', intent }));
      }
      const win = doc.defaultView || window;
      const a = doc.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      if (intent) a.dataset.kavuSave = intent;
      if (intent === 'save-as') {
        win.__kavuSaveIntent = 'save-as';
        win.__kavuSaveIntentAt = Date.now();
      }
      a.style.display = 'none';
      // Inside the editor's own element, so that the host can tell which document it came from.
      (element.isConnected ? element : doc.body).appendChild(a);
      a.click();
      const answer = a.kavuSave;
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 60000);
      return outcomeOf(answer && typeof answer.then === 'function' ? await answer : undefined);
    }

    // Marks the document saved for the revision that was written, and only when nothing changed
    // since: edits made while the save panel was open stay unsaved.
    function settleSave(revision, outcome) {
      if (outcome.name && outcome.name !== state.name) rename(outcome.name);
      if (revision !== state.revision) {
        state.savedRevision = revision;
        return;
      }
      handle.acknowledgeSaved();
    }

    function rename(name) {
      // A title that was only the old file name follows the new one.
      if (state.title === state.name) state.title = String(name);
      state.name = String(name);
      if (typeof engine.rename === 'function') engine.rename(state.name);
      emit('titlechange', { title: state.title || state.name, name: state.name });
    }

    function saveFormat() {
      return typeof engine.saveFormat === 'function' ? engine.saveFormat(state.name) : formats[0];
    }

    // One save from the editor to the disk: the document is saved only when the host says so.
    // A save asked for while one is still running (a second Ctrl+S behind the save panel) is
    // that same save.
    let saving = null;
    function save(o = {}) {
      if (!state.permissions.download) return Promise.resolve({ ok: false, status: 'denied' });
      const own = saveFormat();
      if (o.format && o.format !== own) return exportFile(o.format);
      if (saving) return saving;
      saving = (async () => {
        const revision = state.revision;
        const blob = await exportBlob(own);
        const outcome = await download(blob, o.name || state.name || nameFor(own), { saveAs: !!o.saveAs });
        if (outcome.ok) settleSave(revision, outcome);
        return outcome;
      })().finally(() => { saving = null; });
      return saving;
    }

    // An export always asks where to write, never replaces the document's own file and never
    // changes its saved state or name.
    async function exportFile(format, o = {}) {
      if (!state.permissions.download) return { ok: false, status: 'denied' };
      const blob = o.blob || await exportBlob(format);
      return download(blob, o.name || nameFor(format), { export: true });
    }

    function labelSave(btn) {
      const title = state.t(SAVE_TITLE);
      btn.title = title;
      btn.setAttribute('aria-label', title);
    }
    function saveButton() {
      const btn = doc.createElement('button');
      btn.type = 'button';
      btn.className = 'kavu-save';
      btn.setAttribute('data-kavu-action', 'download');
      labelSave(btn);
      btn.textContent = state.t('저장');
      btn.addEventListener('click', () => { save().catch((e) => emit('error', e)); });
      saveButtons.add(btn);
      return btn;
    }

    element.addEventListener('keydown', (e) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 's' || e.key === 'S')) {
        e.preventDefault();
        save({ saveAs: e.shiftKey }).catch((err) => emit('error', err));
      }
    });

    const blocker = (e) => {
      if (!state.lock) return;
      if (state.lock.events && !state.lock.events.includes(e.type)) return;
      // Controls the host keeps usable while locked (a viewer's zoom, page and search) are
      // marked with data-kavu-keep and named in the lock's `keep` list.
      const kept = Array.isArray(state.lock.keep) && e.target && e.target.closest
        ? e.target.closest('[data-kavu-keep]') : null;
      if (kept && element.contains(kept) && state.lock.keep.includes(kept.getAttribute('data-kavu-keep'))) return;
      e.preventDefault();
      e.stopPropagation();
      emit('interactionblocked', { type: e.type });
    };
    BLOCKED_INPUT.forEach((type) => element.addEventListener(type, blocker, true));

    let queue = Promise.resolve();
    let opened = 0;
    // Every document enters through here, whoever chose it: the site (source "host") or the
    // editor's own Open, drop or paste (source "editor"). The page's loading guard checks the size
    // and shows its progress dialog; cancelling it, while reading or while the engine opens,
    // leaves the current document as it was.
    async function open(data, name, { source = 'host' } = {}) {
      const run = async () => {
        const fileName = name || (data && data.name) || `document.${formats[0] || 'bin'}`;
        const session = loadSession(fileName);
        try {
          const bytes = session ? await session.read(data) : await toBytes(data);
          if (session) session.checkpoint(state.t('화면 준비 중…'));
          // The engine hears of a cancellation through the signal and keeps its document (an
          // AbortError); one that finished opening all the same has the new document. Quantities
          // only the engine can measure (laid-out pages) it puts to the guard through `check`.
          await need('open')(bytes, fileName, {
            signal: session ? session.signal : undefined,
            check: session ? (quantity, value) => session.check(quantity, value) : undefined,
          });
        } finally {
          if (session) session.close();
        }
        state.name = fileName;
        state.savedRevision = ++state.revision;
        opened++;
        ctx.setDirty(false);
        emit('change', { reason: 'open', source, name: fileName, serial: opened });
        emit('titlechange', { title: state.title || fileName, name: fileName });
      };
      const p = queue.then(run, run);
      queue = p.catch(() => {});
      return p;
    }

    function loadSession(fileName, kind = def.loadKind || LOAD_KINDS[product] || product) {
      const guard = (doc.defaultView || window).KavuDocumentLoading;
      if (!guard || !guard.policies || !guard.policies[kind]) return null;
      return new guard.LoadSession(kind, fileName, {});
    }

    // Bytes of a file the editor takes in beside its document (a PDF to merge, a picture),
    // read through the loading guard as a document would be.
    async function readFile(file, name, { kind } = {}) {
      const session = loadSession(name || (file && file.name) || '', kind);
      if (!session) return toBytes(file);
      try {
        const bytes = await session.read(file);
        session.checkpoint();
        return bytes;
      } finally {
        session.close();
      }
    }

    // A file the user chose inside the editor (its Open, a drop, a paste): another product's file
    // goes to the host, which opens it in a tab of its own, and so does one of this product
    // while the open document has unsaved changes, which a replacement would lose. Otherwise it
    // replaces the document here.
    async function openFile(file, name) {
      const fileName = name || (file && file.name) || '';
      const opening = (doc.defaultView || window).KavuOfficeOpening;
      if (opening && (state.dirty || opening.productFor(fileName, null) !== product)) {
        // Known by content too (a PDF without its extension); a file no editor knows is left to
        // this engine, which says why it cannot open it.
        const bytes = await toBytes(file);
        const routed = await opening.routeInput(bytes, fileName, state.dirty ? null : product, { emit });
        if (routed.routed) return { routed: true, product: routed.product };
      }
      await open(file, fileName, { source: 'editor' });
      return { routed: false, product };
    }

    const tools = () => {
      const own = engine.tools ? Object.keys(engine.tools) : [];
      const extra = [];
      if (typeof engine.capture === 'function') extra.push('doc.capture');
      if (typeof engine.reveal === 'function') extra.push('doc.reveal');
      return [...BUILTIN_TOOLS, ...extra, ...own];
    };

    async function call(name, args = {}) {
      switch (name) {
        case 'doc.info': return handle.info();
        case 'doc.read': return handle.read(args);
        case 'doc.selection': return handle.getSelection(args);
        case 'doc.fonts': return handle.fonts(args);
        case 'doc.ensureFont': return handle.ensureFont(args);
        case 'doc.capture': if (typeof engine.capture === 'function') return engine.capture(args); break;
        case 'doc.reveal': if (typeof engine.reveal === 'function') return engine.reveal(args); break;
        default:
          if (engine.tools && Object.prototype.hasOwnProperty.call(engine.tools, name)) {
            const r = await engine.tools[name](args);
            ctx.changed('tool', { tool: name });
            return r;
          }
      }
      throw toolError(name);
    }

    let localeRequest = 0;
    const handle = {
      product,
      version,
      variant: 'editor',
      element,
      ready: null,
      open,
      newDocument: async (o) => {
        await need('newDocument')(o);
        state.name = '';
        state.savedRevision = ++state.revision;
        ctx.setDirty(false);
        emit('change', { reason: 'new' });
      },
      export: exportBlob,
      get formats() { return [...formats]; },
      isDirty: () => state.dirty,
      // `format` is what a save writes (the document's own format), which the site's saves use.
      info: () => ({ product, version, name: state.name, saved: !state.dirty, revision: state.revision, format: saveFormat() }),
      read: (o) => need('read')(o),
      getSelection: (o) => need('getSelection')(o),
      tools,
      call,
      execute: async (command, args) => {
        if (typeof engine.execute !== 'function') throw new Error('이 제품은 execute() 를 지원하지 않습니다.');
        const r = await engine.execute(command, args);
        ctx.changed('command', { command });
        return r;
      },
      undo: () => need('undo')(),
      redo: () => need('redo')(),
      setReadOnly: (on, o = {}) => {
        state.readOnly = !!on;
        element.toggleAttribute('data-readonly', state.readOnly);
        if (state.readOnly && o.chrome === 'viewer') element.setAttribute('data-readonly-chrome', 'viewer');
        else element.removeAttribute('data-readonly-chrome');
        if (typeof engine.setReadOnly === 'function') return engine.setReadOnly(state.readOnly, o);
        return undefined;
      },
      setInteractionLock: (on, o = {}) => {
        if (state.disposed) return;
        state.lock = on ? { events: Array.isArray(o.events) ? o.events : null, ...o } : null;
        element.toggleAttribute('data-interaction-lock', !!on);
        if (typeof engine.setInteractionLock === 'function') engine.setInteractionLock(!!on, o);
      },
      setHeader: (o) => {
        const show = o === true || (o && o.visible !== false && o !== false);
        if (show) element.removeAttribute('data-chrome'); else element.setAttribute('data-chrome', 'headerless');
        if (typeof engine.setHeader === 'function') engine.setHeader(o);
      },
      setPermissions: (p = {}) => {
        for (const k of Object.keys(state.permissions)) if (k in p) state.permissions[k] = !!p[k];
        for (const k of Object.keys(state.permissions)) {
          element.querySelectorAll(`[data-kavu-action="${k}"]`).forEach((b) => { b.hidden = !state.permissions[k]; });
        }
        if (typeof engine.setPermissions === 'function') engine.setPermissions({ ...state.permissions });
      },
      setWatermark: (w) => {
        let mark = element.querySelector(':scope > .kavu-watermark');
        const text = w && typeof w === 'object' ? w.text : w;
        if (!text) { if (mark) mark.remove(); return; }
        if (!mark) {
          mark = doc.createElement('div');
          mark.className = 'kavu-watermark';
          mark.setAttribute('aria-hidden', 'true');
          mark.style.cssText = 'position:absolute;inset:0;pointer-events:none;display:flex;align-items:center;'
            + 'justify-content:center;opacity:.12;font-size:48px;transform:rotate(-24deg)';
          element.appendChild(mark);
        }
        mark.textContent = String(text);
      },
      setTheme: (theme) => {
        state.theme = cleanTheme({ ...state.theme, ...(theme || {}) });
        try { scope.storage.setItem('kavu-office-theme', JSON.stringify({ skin: state.theme.skin, mode: state.theme.mode })); } catch { /* full */ }
        applyTheme();
        if (typeof engine.applyTheme === 'function') engine.applyTheme({ ...state.theme });
      },
      getTheme: () => ({ ...state.theme }),
      setLocale: async (code) => {
        const mine = ++localeRequest;
        const lang = editorLang(code);
        const cat = lang === 'ko' ? null : await loadCatalog(entryUrl, lang);
        if (mine !== localeRequest || state.disposed) return state.locale;
        state.locale = lang;
        state.t = translator(cat);
        try { scope.storage.setItem('kavu-office-locale', lang); } catch { /* full */ }
        saveButtons.forEach((b) => { labelSave(b); b.textContent = state.t('저장'); });
        if (typeof engine.applyLocale === 'function') await engine.applyLocale(lang, state.t);
        return lang;
      },
      get locale() { return state.locale; },
      focus: () => (typeof engine.focus === 'function' ? engine.focus() : element.focus()),
      print: () => {
        if (!state.permissions.print) return undefined;
        return typeof engine.print === 'function' ? engine.print() : (doc.defaultView || window).print();
      },
      exportWithReport: async (format, o) => {
        if (typeof engine.exportWithReport === 'function') {
          const fmt = format || formats[0];
          const r = (await engine.exportWithReport(fmt, o || {})) || {};
          const blob = r.blob instanceof Blob ? r.blob : new Blob([await toBytes(r.blob)], { type: MIME[fmt] || '' });
          return { blob, report: r.report || [] };
        }
        return { blob: await exportBlob(format, o), report: [] };
      },
      automationInfo: () => ({ product, version, variant: 'editor', formats: [...formats], tools: tools() }),
      // With a revision, only that revision was written: later edits keep the document unsaved.
      acknowledgeSaved: (o = {}) => {
        if (o && o.name && o.name !== state.name) rename(o.name);
        if (o && Number.isInteger(o.revision) && o.revision !== state.revision) {
          state.savedRevision = o.revision;
          return;
        }
        state.savedRevision = state.revision;
        // An engine that keeps its own notion of the saved text hears of it too.
        if (typeof engine.acknowledgeSaved === 'function') engine.acknowledgeSaved();
        ctx.setDirty(false);
      },
      imageSources: (o) => need('imageSources')(o),
      renderImages: (o) => need('renderImages')(o),
      fontState: (o) => need('fontState')(o),
      importFont: (o) => need('importFont')(o),
      fonts: (o = {}) => {
        const limit = Math.min(100, Math.max(1, Math.floor(Number(o.limit) || 40)));
        const offset = Math.max(0, Math.floor(Number(o.offset) || 0));
        return need('fonts')({ ...o, offset, limit });
      },
      ensureFont: (o) => need('ensureFont')(o),
      on: (type, fn) => {
        if (!listeners.has(type)) listeners.set(type, new Set());
        listeners.get(type).add(fn);
        return () => handle.off(type, fn);
      },
      off: (type, fn) => { const s = listeners.get(type); if (s) s.delete(fn); },
      dispose: () => {
        if (state.disposed) return;
        state.disposed = true;
        state.lock = null;
        emit('dispose', { product });
        try { if (typeof engine.dispose === 'function') engine.dispose(); } catch (e) { console.error(e); }
        scope.dispose();
        listeners.clear();
      },
    };

    handle.ready = (async () => {
      await null; // let the caller subscribe before the first event
      if (typeof engine.start === 'function') await engine.start();
      if (options.file && options.file.data) {
        try {
          await open(options.file.data, options.file.name, { source: 'host' });
        } catch (e) {
          emit('error', e);
          throw e;
        }
      }
      if (options.view && typeof engine.applyView === 'function') await engine.applyView(options.view);
      emit('ready', { product, version });
      return { product, version };
    })();
    handle.ready.catch(() => {}).finally(() => nextFrame().then(() => { element.style.visibility = ''; }));
    return handle;
  }

  return { product, version, variant: 'editor', preload, mount };
}
