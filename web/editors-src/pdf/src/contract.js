// The site-facing side of an editor: mount options, the editor's scope, asset
// fetching, events and the handle. Kept free of PDF knowledge so that the
// suite's shared editor toolkit can take its place function by function.

export const TOOL_NOT_FOUND = -32601;

// Events with "dirtychange" sent only when the state really changes.
export function createEvents() {
  const listeners = new Map();
  let dirty = false;
  const api = {
    on(type, fn) {
      if (!listeners.has(type)) listeners.set(type, new Set());
      listeners.get(type).add(fn);
      return () => api.off(type, fn);
    },
    off(type, fn) {
      listeners.get(type)?.delete(fn);
    },
    emit(type, detail) {
      if (type === "dirtychange") {
        if (!!detail.dirty === dirty) return;
        dirty = !!detail.dirty;
      }
      for (const fn of [...(listeners.get(type) || [])]) {
        try {
          fn(detail);
        } catch (e) {
          console.error(e);
        }
      }
    },
    clear() {
      listeners.clear();
    },
  };
  return api;
}

// Settings storage of one editor: the page's local storage under the given
// prefix, or memory only. Seeded with the theme and the language.
export function createScope(options = {}) {
  const prefix = options.storagePrefix || "";
  const memory = new Map();
  let local = null;
  if (options.storage === "local") {
    try {
      local = globalThis.localStorage || null;
    } catch {
      local = null;
    }
  }
  const storage = {
    getItem: (k) => (local ? local.getItem(prefix + k) : memory.has(k) ? memory.get(k) : null),
    setItem: (k, v) => (local ? local.setItem(prefix + k, String(v)) : memory.set(k, String(v))),
    removeItem: (k) => (local ? local.removeItem(prefix + k) : memory.delete(k)),
  };
  const theme = { skin: options.theme?.skin || "simple", mode: options.theme?.mode || "light" };
  storage.setItem("kavu-office-theme", JSON.stringify(theme));
  storage.setItem("kavu-office-locale", options.locale || "ko");
  return { storage, disposed: false, cleanups: [] };
}

// Entry options as the editor reads them: header false means the headerless chrome.
export function normaliseOptions(options = {}) {
  const ui = { ...(options.ui || {}) };
  if (ui.header === false) ui.chrome = "headerless";
  return { ...options, ui };
}

// Fetches assets named in the manifest once per address and hands out copies;
// a failure is forgotten so that a later call tries again.
const assetCache = new Map();
export function assetUrl(name, { manifest, entryUrl, assetsBase }) {
  const file = manifest.assets[name];
  if (!file) throw new Error("편집기 파일을 찾을 수 없습니다: " + name);
  return new URL(file, assetsBase ? new URL(assetsBase.replace(/\/?$/, "/"), entryUrl) : entryUrl).href;
}
export function fetchAsset(url, fetchImpl = globalThis.fetch) {
  if (!assetCache.has(url)) {
    const p = fetchImpl(url).then(async (res) => {
      if (!res.ok) throw new Error("편집기 파일을 받지 못했습니다 (" + res.status + "): " + url);
      return new Uint8Array(await res.arrayBuffer());
    });
    p.catch(() => assetCache.delete(url));
    assetCache.set(url, p);
  }
  return assetCache.get(url).then((bytes) => bytes.slice());
}
export function forgetAsset(url) {
  assetCache.delete(url);
}

// Language catalogs {catalog, patterns}, fetched once per language; a missing
// catalog leaves the Korean source texts.
const catalogs = new Map();
export function loadCatalog(locale, entryUrl, fetchImpl = globalThis.fetch) {
  if (!locale || locale === "ko") return Promise.resolve(null);
  if (!["en", "ja", "zh-CN"].includes(locale)) return Promise.resolve(null);
  if (!catalogs.has(locale)) {
    const url = new URL("../i18n/" + locale + ".json", entryUrl).href;
    const p = fetchImpl(url)
      .then((r) => (r.ok ? r.json() : null))
      .catch(() => null);
    catalogs.set(locale, p);
  }
  return catalogs.get(locale);
}
export function translator(catalog) {
  return (text) => (catalog && catalog.catalog && catalog.catalog[text]) || text;
}

// Named document operations: the common ones first, then the editor's own.
export function createTools(common, own) {
  const table = { ...own, ...common };
  const call = async (name, args) => {
    const fn = table[name];
    if (!fn) throw Object.assign(new Error("알 수 없는 도구: " + name), { code: TOOL_NOT_FOUND });
    return fn(args || {});
  };
  return { call, tools: () => Object.keys(table).sort() };
}

function unsupported(op) {
  return () => {
    throw new Error("이 편집기는 " + op + "() 를 지원하지 않습니다.");
  };
}

// The editor handle. `impl` supplies what the editor can do; everything the
// contract names exists on the handle, unsupported operations fail by name.
export function createHandle({ product, version, element, formats, events, impl }) {
  let disposed = false;
  let interactionLocked = false;
  const names = [
    "open", "newDocument", "export", "isDirty", "info", "read", "getSelection", "undo", "redo",
    "setReadOnly", "setHeader", "setPermissions", "setWatermark", "setTheme", "getTheme", "setLocale",
    "focus", "print", "exportWithReport", "automationInfo", "acknowledgeSaved", "imageSources",
    "renderImages", "fontState", "importFont", "fonts", "ensureFont",
  ];
  const handle = {
    product,
    version,
    variant: "editor",
    element,
    ready: impl.ready,
    formats: () => [...formats],
    on: events.on,
    off: events.off,
    tools: impl.tools,
    call: impl.call,
    execute:
      impl.execute ||
      (() => {
        throw new Error("이 제품은 execute() 를 지원하지 않습니다.");
      }),
    setInteractionLock(on, options) {
      if (disposed) return false;
      interactionLocked = !!on;
      impl.setInteractionLock?.(interactionLocked, options || {});
      return true;
    },
    get interactionLocked() {
      return interactionLocked;
    },
    locale: () => impl.locale?.(),
    dispose() {
      if (disposed) return;
      disposed = true;
      try {
        impl.dispose?.();
      } finally {
        events.emit("dispose", { product });
        events.clear();
      }
    },
    get disposed() {
      return disposed;
    },
  };
  for (const n of names) handle[n] = impl[n] || unsupported(n);
  return handle;
}

// Mount sequence shared by the editors drawn in the page.
export async function mountEditor(root, rawOptions, { preload, build }) {
  const options = normaliseOptions(rawOptions);
  const scope = createScope(options);
  root.classList.add("kavu-embed");
  root.style.visibility = "hidden";
  let handle = null;
  try {
    await preload(options);
    if (scope.disposed || !root.isConnected) throw new Error("편집기를 띄우기 전에 해제되었습니다.");
    handle = await build(root, options, scope);
  } catch (e) {
    scope.disposed = true;
    root.style.visibility = "";
    throw e;
  }
  const show = () => requestAnimationFrame(() => (root.style.visibility = ""));
  handle.ready.then(show, show);
  return handle;
}
