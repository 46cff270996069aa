// The site's editor contract for this engine: entry exports, the editor's scope (settings under
// the given storage prefix, theme and language seeded), the handle with all its members and
// events, saving by a download of a blob, and the first file. The engine itself only answers
// what it really does (see `create` below); every other operation fails naming itself.
//
// The shared editor toolkit of the front end offers the same `defineEditor(def)` with the same
// `ctx` and engine object; this module is meant to be replaced by it.

export const MIME = {
  md: 'text/markdown', html: 'text/html', txt: 'text/plain',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
};
export const SAVE_TITLE = '저장 (Ctrl+S)';
const DOC_TOOLS = ['doc.info', 'doc.read', 'doc.selection', 'doc.fonts', 'doc.ensureFont'];
const LOCK_EVENTS = ['keydown', 'keypress', 'beforeinput', 'input', 'paste', 'cut', 'drop', 'pointerdown',
  'mousedown', 'touchstart', 'contextmenu', 'dblclick'];
const LANGS = ['en', 'ja', 'zh-CN'];

const unsupported = (op) => new Error(`이 제품은 ${op}() 를 지원하지 않습니다.`);

export function toolError(name) {
  const e = new Error(`알 수 없는 도구: ${name}`);
  e.code = -32601;
  return e;
}

/** The editor's language for a locale text: "ko" (the source language), "en", "ja" or "zh-CN". */
export function editorLang(code) {
  const c = String(code || 'ko').toLowerCase().replace('_', '-');
  if (c === 'zh' || c.startsWith('zh-cn') || c.startsWith('zh-hans')) return 'zh-CN';
  const p = c.split('-')[0];
  return p === 'en' || p === 'ja' ? p : 'ko';
}

/** Storage under a key prefix: the page's local storage, or memory. */
export function makeStorage(kind, prefix) {
  let backing = null;
  if (kind === 'local') { try { backing = window.localStorage; } catch { backing = null; } }
  if (!backing) {
    const m = new Map();
    return {
      getItem: (k) => (m.has(String(k)) ? m.get(String(k)) : null),
      setItem: (k, v) => { m.set(String(k), String(v)); },
      removeItem: (k) => { m.delete(String(k)); },
      persistent: false,
    };
  }
  return {
    getItem: (k) => backing.getItem(prefix + k),
    setItem: (k, v) => backing.setItem(prefix + k, String(v)),
    removeItem: (k) => backing.removeItem(prefix + k),
    persistent: true,
  };
}

export function cleanTheme(v) {
  const o = v && typeof v === 'object' ? v : {};
  return {
    skin: o.skin === 'soft' ? 'soft' : 'simple',
    mode: ['light', 'dark', 'system'].includes(o.mode) ? o.mode : 'light',
    ...(o.accent ? { accent: String(o.accent) } : {}),
  };
}

const catalogs = new Map();
/** The shared editor catalog of a language ({catalog, patterns}), or null. */
export function loadCatalog(entryUrl, lang) {
  if (!LANGS.includes(lang)) return Promise.resolve(null);
  const url = new URL(`../i18n/${lang}.json`, entryUrl).href;
  if (!catalogs.has(url)) {
    const p = fetch(url, { credentials: 'same-origin' }).then((r) => (r.ok ? r.json() : null)).catch(() => null);
    p.then((v) => { if (!v) catalogs.delete(url); });
    catalogs.set(url, p);
  }
  return catalogs.get(url);
}

const files = new Map();
/** A file of the editor's folder, fetched once per page; a failed fetch is forgotten. */
export function fetchFile(url) {
  let p = files.get(url);
  if (!p) {
    const fail = (status) => new Error(`편집기 파일을 받지 못했습니다 (${status}): ${url}`);
    p = fetch(url, { credentials: 'same-origin' })
      .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(fail(r.status))), () => Promise.reject(fail(0)));
    p.catch(() => { if (files.get(url) === p) files.delete(url); });
    files.set(url, p);
  }
  return p.then((b) => b.slice(0));
}

async function loadStyle(doc, href) {
  if (doc.querySelector(`link[rel="stylesheet"][href="${href}"]`)) return;
  await new Promise((resolve, reject) => {
    const link = doc.createElement('link');
    link.rel = 'stylesheet';
    link.href = href;
    link.onload = resolve;
    link.onerror = () => { link.remove(); reject(new Error(`편집기 파일을 받지 못했습니다 (0): ${href}`)); };
    doc.head.appendChild(link);
  });
}

async function toBytes(data) {
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (data instanceof ArrayBuffer || Object.prototype.toString.call(data) === '[object ArrayBuffer]') return new Uint8Array(data);
  if (data && typeof data.arrayBuffer === 'function') return new Uint8Array(await data.arrayBuffer());
  if (typeof data === 'string') return new TextEncoder().encode(data);
  throw new TypeError('열 수 있는 파일, Blob, 버퍼 또는 바이트가 아닙니다.');
}

const nextFrame = () => new Promise((r) => requestAnimationFrame(() => r()));

/**
 * def: {product, version, entryUrl, formats (default first), create(ctx) -> engine}.
 * ctx: element, options, locale, theme, storage, entryUrl, t (catalog lookup), emit, setDirty,
 * changed, setTitle, save, download. The engine may answer: start, open(bytes, name),
 * newDocument, export(format) -> bytes or Blob, read, getSelection, tools, execute, undo, redo,
 * setReadOnly, setInteractionLock, applyTheme, applyLocale, applyView, setPermissions, focus,
 * print, dispose.
 */
export function defineEditor(def) {
  const { product, version, entryUrl } = def;
  const formats = Object.freeze([...def.formats]);
  let preloaded = null;
  let manifest = null;
  const manifestUrl = new URL('manifest.json', entryUrl).href;
  const readManifest = () => {
    if (!manifest) {
      manifest = fetchFile(manifestUrl).then((b) => JSON.parse(new TextDecoder().decode(b)));
      manifest.catch(() => { manifest = null; });
    }
    return manifest;
  };
  const loadCss = async (doc) => {
    const m = await readManifest();
    if (m.css) await loadStyle(doc, new URL(m.css, manifestUrl).href);
  };

  function preload(options = {}) {
    if (!preloaded) {
      preloaded = Promise.allSettled([
        loadCss(document),
        options.locale ? loadCatalog(entryUrl, editorLang(options.locale)) : null,
        def.preload ? def.preload(options) : null,
      ]).then(() => undefined);
    }
    return preloaded;
  }

  async function mount(root, options = {}) {
    if (!root || root.nodeType !== 1) throw new TypeError('편집기를 띄울 요소가 없습니다.');
    const opts = { ...options, ui: { ...(options.ui || {}) } };
    if (opts.ui.header === false) opts.ui.chrome = 'headerless';
    const prefix = opts.storagePrefix ? String(opts.storagePrefix) : `kavu-embed:${product}:`;
    const storage = makeStorage(opts.storage === 'local' ? 'local' : 'memory', prefix);
    const theme = cleanTheme(opts.theme);
    const locale = editorLang(opts.locale);
    try {
      storage.setItem('kavu-office-theme', JSON.stringify({ skin: theme.skin, mode: theme.mode }));
      storage.setItem('kavu-office-locale', locale);
    } catch { /* a full storage keeps the defaults */ }
    const doc = root.ownerDocument;
    const element = doc.createElement('div');
    element.className = `kavu-embed kavu-${product}`;
    element.style.visibility = 'hidden';
    root.appendChild(element);
    try {
      const [, cat] = await Promise.all([loadCss(doc).catch(() => {}), locale === 'ko' ? null : loadCatalog(entryUrl, locale)]);
      if (!element.isConnected) throw new Error('편집기를 띄우기 전에 해제되었습니다.');
      return await build({ root, element, opts, storage, theme, locale, cat });
    } catch (e) {
      element.remove();
      throw e;
    }
  }

  async function build({ element, opts, storage, theme, locale, cat }) {
    const doc = element.ownerDocument;
    const listeners = new Map();
    const state = {
      name: '', title: '', dirty: false, revision: 0, theme, locale, cat, readOnly: false,
      lock: null, permissions: { open: true, download: true, print: true, copy: true }, disposed: false,
    };
    const emit = (type, detail) => {
      for (const fn of [...(listeners.get(type) || [])]) { try { fn(detail); } catch (e) { console.error(e); } }
    };
    const t = (s) => (state.cat && state.cat.catalog && Object.prototype.hasOwnProperty.call(state.cat.catalog, s) ? state.cat.catalog[s] : s);
    const applyThemeAttr = () => element.setAttribute('data-theme', state.theme.mode === 'dark' ? 'dark' : 'light');
    applyThemeAttr();

    let engine = {};
    const ctx = {
      product, version, element, options: opts, storage, entryUrl,
      get locale() { return state.locale; },
      get theme() { return { ...state.theme }; },
      get catalog() { return state.cat; },
      t,
      emit,
      setDirty(dirty) {
        dirty = !!dirty;
        if (dirty) state.revision++;
        if (dirty === state.dirty) return;
        state.dirty = dirty;
        emit('dirtychange', { dirty });
      },
      changed(reason, extra) { state.revision++; emit('change', { reason, ...(extra || {}) }); },
      setTitle(title, name) {
        state.title = String(title || '');
        if (name !== undefined) state.name = String(name);
        emit('titlechange', { title: state.title, name: state.name });
      },
      save: (o) => save(o),
      download: (blob, name, o) => download(blob, name, o),
    };

    engine = (await def.create(ctx)) || {};
    if (!element.isConnected) {
      if (engine.dispose) engine.dispose();
      throw new Error('편집기를 띄우기 전에 해제되었습니다.');
    }
    const need = (op) => {
      if (typeof engine[op] !== 'function') throw unsupported(op);
      return engine[op].bind(engine);
    };

    async function exportBlob(format, o) {
      const fmt = format || formats[0];
      if (!formats.includes(fmt)) throw new Error(`이 형식으로 내보낼 수 없습니다: ${fmt}`);
      const out = await need('export')(fmt, o || {});
      const type = MIME[fmt] || 'application/octet-stream';
      if (out && typeof out.arrayBuffer === 'function' && !ArrayBuffer.isView(out)) {
        return new Blob([await out.arrayBuffer()], { type: out.type || type });
      }
      return new Blob([await toBytes(out)], { type });
    }

    function nameFor(fmt) {
      const base = state.name ? state.name.replace(/\.[^.]*$/, '') : (state.title || 'document');
      return `${base}.${fmt}`;
    }

    async function download(blob, name, o = {}) {
      if (typeof opts.onDownload === 'function') {
        await opts.onDownload(blob, name, { saveAs: !!o.saveAs });
        return;
      }
      const win = doc.defaultView;
      const a = doc.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      if (o.saveAs) {
        a.dataset.kavuSave = 'save-as';
        win.__kavuSaveIntent = 'save-as';
        win.__kavuSaveIntentAt = Date.now();
      }
      a.style.display = 'none';
      doc.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 60000);
    }

    async function save(o = {}) {
      if (!state.permissions.download) return false;
      const fmt = o.format || formats[0];
      const blob = await exportBlob(fmt);
      const name = o.name || (state.name && !o.format ? state.name : nameFor(fmt));
      await download(blob, name, { saveAs: !!o.saveAs });
      return true;
    }

    element.addEventListener('keydown', (e) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 's' || e.key === 'S')) {
        e.preventDefault();
        save({ saveAs: e.shiftKey }).catch((err) => emit('error', err));
      }
    });
    const blocker = (e) => {
      if (!state.lock || (state.lock.events && !state.lock.events.includes(e.type))) return;
      e.preventDefault();
      e.stopPropagation();
      emit('interactionblocked', { type: e.type });
    };
    LOCK_EVENTS.forEach((type) => element.addEventListener(type, blocker, true));

    // One document change at a time.
    let queue = Promise.resolve();
    function open(data, name) {
      const run = async () => {
        const bytes = await toBytes(data);
        const fileName = name || (data && data.name) || `document.${formats[0]}`;
        await need('open')(bytes, fileName);
        state.name = fileName;
        state.revision++;
        ctx.setDirty(false);
        emit('change', { reason: 'open' });
        emit('titlechange', { title: state.title || fileName, name: fileName });
      };
      const p = queue.then(run, run);
      queue = p.catch(() => {});
      return p;
    }

    const tools = () => [...DOC_TOOLS, ...Object.keys(engine.tools || {})];
    async function call(name, args = {}) {
      switch (name) {
        case 'doc.info': return handle.info();
        case 'doc.read': return handle.read(args);
        case 'doc.selection': return handle.getSelection(args);
        case 'doc.fonts': return handle.fonts(args);
        case 'doc.ensureFont': return handle.ensureFont(args);
        default:
          if (engine.tools && Object.prototype.hasOwnProperty.call(engine.tools, name)) {
            const r = await engine.tools[name](args);
            ctx.changed('tool', { tool: name });
            return r;
          }
          throw toolError(name);
      }
    }

    let localeRequest = 0;
    const handle = {
      product, version, variant: 'editor', element, ready: null,
      open,
      newDocument: async (o) => {
        await need('newDocument')(o);
        state.name = '';
        state.revision++;
        ctx.setDirty(false);
        emit('change', { reason: 'new' });
      },
      export: exportBlob,
      get formats() { return [...formats]; },
      isDirty: () => state.dirty,
      info: () => ({ product, version, name: state.name, title: state.title, saved: !state.dirty, dirty: state.dirty, revision: state.revision }),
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
        return need('setReadOnly')(state.readOnly, o);
      },
      setInteractionLock: (on, o = {}) => {
        if (state.disposed) return;
        state.lock = on ? { ...o, events: Array.isArray(o.events) ? o.events : null } : null;
        element.toggleAttribute('data-interaction-lock', !!on);
        if (engine.setInteractionLock) engine.setInteractionLock(!!on, state.lock);
      },
      setHeader: (o) => {
        const show = o === true || (!!o && o.visible !== false);
        if (engine.setHeader) engine.setHeader(show);
      },
      setPermissions: (p = {}) => {
        for (const k of Object.keys(state.permissions)) if (k in p) state.permissions[k] = !!p[k];
        if (engine.setPermissions) engine.setPermissions({ ...state.permissions });
      },
      setWatermark: (w) => { if (engine.setWatermark) engine.setWatermark(w && typeof w === 'object' ? w.text : w); },
      setTheme: (th) => {
        state.theme = cleanTheme({ ...state.theme, ...(th || {}) });
        try { storage.setItem('kavu-office-theme', JSON.stringify({ skin: state.theme.skin, mode: state.theme.mode })); } catch { /* full */ }
        applyThemeAttr();
        if (engine.applyTheme) engine.applyTheme({ ...state.theme });
      },
      getTheme: () => ({ ...state.theme }),
      setLocale: async (code) => {
        const mine = ++localeRequest;
        const lang = editorLang(code);
        const cat = lang === 'ko' ? null : await loadCatalog(entryUrl, lang);
        if (mine !== localeRequest || state.disposed) return state.locale;
        state.locale = lang;
        state.cat = cat;
        try { storage.setItem('kavu-office-locale', lang); } catch { /* full */ }
        if (engine.applyLocale) await engine.applyLocale(lang, cat);
        return lang;
      },
      get locale() { return state.locale; },
      focus: () => (engine.focus ? engine.focus() : element.focus()),
      print: () => {
        if (!state.permissions.print) return undefined;
        return engine.print ? engine.print() : doc.defaultView.print();
      },
      exportWithReport: async (format, o) => ({ blob: await exportBlob(format, o), report: [] }),
      automationInfo: () => ({ product, version, variant: 'editor', formats: [...formats], tools: tools() }),
      acknowledgeSaved: () => {
        if (engine.acknowledgeSaved) engine.acknowledgeSaved();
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
        try { if (engine.dispose) engine.dispose(); } catch (e) { console.error(e); }
        element.remove();
        listeners.clear();
      },
    };

    handle.ready = (async () => {
      await null; // the caller subscribes before the first event
      if (engine.start) await engine.start();
      if (opts.file && opts.file.data) {
        try { await open(opts.file.data, opts.file.name); } catch (e) { emit('error', e); throw e; }
      }
      if (opts.view && engine.applyView) await engine.applyView(opts.view);
      emit('ready', { product, version });
      return { product, version };
    })();
    handle.ready.catch(() => {}).finally(() => nextFrame().then(() => { element.style.visibility = ''; }));
    return handle;
  }

  return { product, version, variant: 'editor', preload, mount };
}
