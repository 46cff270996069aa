// Just enough of a page to run the kit's start-up scripts under node:vm.
import fs from 'node:fs';
import vm from 'node:vm';

class Attrs {
  constructor(init = {}) { this.attrs = new Map(Object.entries(init)); }
  getAttribute(n) { return this.attrs.has(n) ? this.attrs.get(n) : null; }
  setAttribute(n, v) { this.attrs.set(n, String(v)); }
  removeAttribute(n) { this.attrs.delete(n); }
  hasAttribute(n) { return this.attrs.has(n); }
}

export function fakePage({ url = 'https://app.test/', stored = {}, languages = ['ko-KR'], dark = false, rootAttrs = {}, fetchImpl } = {}) {
  const store = new Map(Object.entries(stored));
  const events = [];
  const listeners = {};
  const timers = [];
  const root = new Attrs({ 'data-i18n-languages': 'ko en ja', ...rootAttrs });
  const meta = new Attrs({ name: 'color-scheme', content: 'light dark' });
  const fetched = [];
  const mediaListeners = [];
  const media = { matches: dark, addEventListener: (t, fn) => mediaListeners.push(fn) };
  const document = {
    documentElement: root,
    head: { appendChild() {} },
    readyState: 'complete',
    currentScript: { src: 'https://app.test/v/72f2c8a142/app/lang-boot.js' },
    querySelector: (s) => (s.includes('color-scheme') ? meta : null),
    createElement: () => ({ textContent: '' }),
    dispatchEvent: (e) => events.push(e),
    addEventListener() {},
  };
  const window = {
    document,
    addEventListener: (t, fn) => { (listeners[t] ||= []).push(fn); },
    matchMedia: () => media,
    frames: [],
  };
  const context = {
    window,
    document,
    location: new URL(url),
    navigator: { languages, language: languages[0] },
    localStorage: {
      getItem: (k) => (store.has(k) ? store.get(k) : null),
      setItem: (k, v) => store.set(k, String(v)),
      removeItem: (k) => store.delete(k),
    },
    fetch: fetchImpl || ((u) => { fetched.push(String(u)); return Promise.resolve({ ok: false, json: () => null }); }),
    setTimeout: (fn, ms) => { timers.push({ fn, ms }); return timers.length; },
    CustomEvent: class { constructor(type, o) { this.type = type; this.detail = o && o.detail; } },
    URL,
    URLSearchParams,
    Promise,
    JSON,
    console,
  };
  window.window = window;
  Object.assign(window, context);
  vm.createContext(context);
  return {
    context, window, root, meta, store, events, timers, fetched, listeners,
    setDark(on) { media.matches = on; mediaListeners.forEach((fn) => fn()); },
    run(file) { vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file }); },
  };
}
