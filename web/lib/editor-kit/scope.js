// An editor's scope: its own storage, theme, language and asset access, so that several editors
// (even of one product) share a page without sharing state.

export const EDITOR_LANGS = ['en', 'ja', 'zh-CN'];

export function editorLang(code) {
  const c = String(code || 'ko').toLowerCase();
  if (c === 'zh' || c.startsWith('zh-cn') || c.startsWith('zh-hans') || c === 'zh_cn') return 'zh-CN';
  const primary = c.split(/[-_]/)[0];
  return primary === 'en' || primary === 'ja' ? primary : 'ko';
}

export function makeStorage(kind, prefix) {
  if (kind === 'local') {
    let backing = null;
    try { backing = window.localStorage; } catch { backing = null; }
    if (backing) {
      const own = () => {
        const keys = [];
        for (let i = 0; i < backing.length; i++) {
          const k = backing.key(i);
          if (k !== null && k.startsWith(prefix)) keys.push(k.slice(prefix.length));
        }
        return keys;
      };
      return {
        getItem: (k) => backing.getItem(prefix + k),
        setItem: (k, v) => backing.setItem(prefix + k, String(v)),
        removeItem: (k) => backing.removeItem(prefix + k),
        key: (i) => own()[i] ?? null,
        get length() { return own().length; },
        clear: () => own().forEach((k) => backing.removeItem(prefix + k)),
        persistent: true,
      };
    }
  }
  const map = new Map();
  return {
    getItem: (k) => (map.has(String(k)) ? map.get(String(k)) : null),
    setItem: (k, v) => { map.set(String(k), String(v)); },
    removeItem: (k) => { map.delete(String(k)); },
    key: (i) => [...map.keys()][i] ?? null,
    get length() { return map.size; },
    clear: () => map.clear(),
    persistent: false,
  };
}

const wasmModules = new Map(); // address -> promise of WebAssembly.Module, shared by the page
const catalogs = new Map();    // address -> promise of {catalog, patterns} or null
const styles = new Set();

export class AssetError extends Error {}

function fetchFailure(status, url) {
  return new AssetError(`편집기 파일을 받지 못했습니다 (${status}): ${url}`);
}

export class Assets {
  constructor(base) {
    this.base = base;
    this.manifestUrl = new URL('manifest.json', base).href;
    this.files = new Map(); // address -> promise of ArrayBuffer
    this.manifestPromise = null;
  }

  manifest() {
    if (!this.manifestPromise) {
      this.manifestPromise = this.raw(this.manifestUrl)
        .then((buf) => JSON.parse(new TextDecoder().decode(buf)))
        .catch((e) => { this.manifestPromise = null; throw e; });
    }
    return this.manifestPromise;
  }

  async url(name) {
    const m = await this.manifest();
    const file = m.assets && Object.prototype.hasOwnProperty.call(m.assets, name) ? m.assets[name] : null;
    if (!file) throw new AssetError(`편집기 파일을 받지 못했습니다 (404): ${name}`);
    return new URL(file, this.manifestUrl).href;
  }

  raw(url) {
    let p = this.files.get(url);
    if (!p) {
      p = fetch(url, { credentials: 'same-origin' }).then(
        (r) => (r.ok ? r.arrayBuffer() : Promise.reject(fetchFailure(r.status, url))),
        () => Promise.reject(fetchFailure(0, url)));
      // A failed fetch is forgotten so that it can be tried again.
      p.catch(() => { if (this.files.get(url) === p) this.files.delete(url); });
      this.files.set(url, p);
    }
    return p;
  }

  // Each caller gets its own copy: engines are free to transfer or detach what they receive.
  async fetch(name) {
    const buf = await this.raw(await this.url(name));
    return buf.slice(0);
  }

  async wasm(name) {
    const url = await this.url(name);
    let p = wasmModules.get(url);
    if (!p) {
      p = (async () => {
        if (WebAssembly.compileStreaming) {
          try {
            const r = await fetch(url, { credentials: 'same-origin' });
            if (!r.ok) throw fetchFailure(r.status, url);
            return await WebAssembly.compileStreaming(r);
          } catch (e) {
            if (e instanceof AssetError) throw e;
            // A server without the wasm media type: compile from the bytes instead.
          }
        }
        return WebAssembly.compile(await this.raw(url));
      })();
      p.catch(() => { if (wasmModules.get(url) === p) wasmModules.delete(url); });
      wasmModules.set(url, p);
    }
    return p;
  }

  async css(doc) {
    const m = await this.manifest();
    if (!m.css) return;
    const href = new URL(m.css, this.manifestUrl).href;
    const key = href + '|' + (doc.URL || '');
    if (styles.has(key) || doc.querySelector(`link[rel="stylesheet"][href="${href}"]`)) return;
    styles.add(key);
    await new Promise((resolve, reject) => {
      const link = doc.createElement('link');
      link.rel = 'stylesheet';
      link.href = href;
      link.onload = resolve;
      link.onerror = () => { styles.delete(key); link.remove(); reject(fetchFailure(0, href)); };
      doc.head.appendChild(link);
    });
  }
}

export function loadCatalog(entryUrl, lang) {
  if (!EDITOR_LANGS.includes(lang)) return Promise.resolve(null);
  const url = new URL(`../i18n/${lang}.json`, entryUrl).href;
  let p = catalogs.get(url);
  if (!p) {
    p = fetch(url, { credentials: 'same-origin' })
      .then((r) => (r.ok ? r.json() : null))
      .catch(() => null);
    p.then((v) => { if (!v) catalogs.delete(url); });
    catalogs.set(url, p);
  }
  return p;
}

export function translator(data) {
  const catalog = (data && data.catalog) || {};
  const patterns = (data && data.patterns) || {};
  const fill = (s, values) => String(s).replace(/\{\{(\d+)\}\}/g, (m, n) => {
    const v = values ? values[Number(n)] : undefined;
    return v === undefined || v === null ? '' : String(v);
  });
  const t = (text) => (Object.prototype.hasOwnProperty.call(catalog, text) ? catalog[text] : text);
  t.format = (source, values) =>
    fill(Object.prototype.hasOwnProperty.call(patterns, source) ? patterns[source] : t(source), values);
  return t;
}

export function cleanTheme(v) {
  const o = v && typeof v === 'object' ? v : {};
  return {
    skin: o.skin === 'soft' ? 'soft' : 'simple',
    mode: ['light', 'dark', 'system'].includes(o.mode) ? o.mode : 'light',
    ...(o.accent ? { accent: String(o.accent) } : {}),
  };
}

export function resolveMode(mode) {
  if (mode !== 'system') return mode;
  return window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}

export function createScope({ product, entryUrl, options }) {
  const prefix = options.storagePrefix ? String(options.storagePrefix) : `kavu-embed:${product}:`;
  const storage = makeStorage(options.storage === 'local' ? 'local' : 'memory', prefix);
  const theme = cleanTheme(options.theme);
  const locale = editorLang(options.locale);
  try {
    storage.setItem('kavu-office-theme', JSON.stringify({ skin: theme.skin, mode: theme.mode }));
    storage.setItem('kavu-office-locale', locale);
  } catch { /* a full or refused storage leaves the defaults */ }
  const base = options.assetsBase ? new URL(options.assetsBase, document.baseURI).href : new URL('./', entryUrl).href;
  const disposers = [];
  const globals = new Proxy(window, {
    get(target, key) {
      if (key === 'localStorage') return storage;
      const v = Reflect.get(target, key);
      return typeof v === 'function' && !/^[A-Z]/.test(String(key)) ? v.bind(target) : v;
    },
  });
  return {
    product,
    entryUrl,
    prefix,
    storage,
    globals,
    theme,
    locale,
    assets: new Assets(base),
    disposed: false,
    onDispose(fn) { disposers.push(fn); },
    dispose() {
      if (this.disposed) return;
      this.disposed = true;
      while (disposers.length) {
        try { disposers.pop()(); } catch (e) { console.error(e); }
      }
    },
  };
}
