// The editor loader: finds an editor's entry module in the editor layer, imports it once and
// mounts it. The site never talks to an editor's internals; it only holds the handle `mount` gives.

export const PRODUCTS = Object.freeze(['writer', 'spread', 'slides', 'pdf', 'hwp', 'jtd', 'md']);
export const VARIANTS = Object.freeze(['editor', 'viewer']);

const FRAME_PRODUCTS = new Set(['hwp', 'md', 'jtd']);

const EXTENSIONS = {
  writer: ['doc', 'docx', 'dot', 'dotx', 'docm', 'dotm', 'rtf', 'odt', 'ott', 'txt', 'html', 'htm', 'hml'],
  spread: ['cell', 'xlsx', 'xls', 'xlt', 'xlsm', 'xltx', 'xltm', 'xlsb', 'csv', 'tsv', 'ods', 'ots'],
  slides: ['show', 'pptx', 'ppt', 'pot', 'pps', 'potx', 'potm', 'pptm', 'ppsx', 'ppsm', 'odp', 'otp', 'thmx'],
  pdf: ['pdf'],
  hwp: ['hwp', 'hwpx'],
  jtd: ['jtd', 'jtt', 'jtdc', 'jttc'],
  md: ['md', 'markdown', 'mdown', 'mkd', 'mkdn', 'mdwn', 'mdtxt', 'mdtext', 'mdx'],
};
const PRODUCT_OF_EXT = new Map(Object.entries(EXTENSIONS).flatMap(([p, exts]) => exts.map((e) => [e, p])));

const settings = { baseUrl: new URL('../../a4a9fbe748/editors/', import.meta.url).href, version: '' };
const modules = new Map(); // entry address -> promise of the module
const failures = new Map(); // entry address -> failed imports so far

export function configure(options = {}) {
  if (options.baseUrl !== undefined && options.baseUrl !== null) settings.baseUrl = String(options.baseUrl);
  if (options.version !== undefined) settings.version = options.version ? String(options.version) : '';
  return { ...settings };
}

function withSlash(base) {
  return base.endsWith('/') ? base : base + '/';
}

function entryUrl(product, variant, baseUrl) {
  const base = withSlash(baseUrl || settings.baseUrl);
  const path = variant === 'viewer'
    ? `${product}-viewer/${product}.viewer.js`
    : `${product}/${product}.embed.js`;
  const url = base + path;
  return settings.version ? withParam(url, 'v', settings.version) : url;
}

function withParam(url, name, value) {
  const u = new URL(url, typeof document !== 'undefined' ? document.baseURI : undefined);
  u.searchParams.set(name, value);
  return u.href;
}

export function loadProduct(product, options = {}) {
  const variant = options.variant || 'editor';
  if (!PRODUCTS.includes(product)) {
    return Promise.reject(new Error(`알 수 없는 제품: ${product} (${PRODUCTS.join(', ')})`));
  }
  if (!VARIANTS.includes(variant)) {
    return Promise.reject(new Error(`알 수 없는 종류: ${variant} (${VARIANTS.join(', ')})`));
  }
  if (product === 'jtd' && variant === 'viewer') {
    return Promise.reject(new Error(
      'JTD는 편집기를 읽기 전용으로 전환해 사용해 주세요. 별도 경량 뷰어는 제공하지 않습니다.'));
  }
  const url = entryUrl(product, variant, options.baseUrl);
  let loading = modules.get(url);
  if (!loading) {
    // Some engines keep a failed module in their module map for the page's lifetime; a retry
    // therefore asks under a fresh query so that it really fetches again.
    const tries = failures.get(url) || 0;
    const target = tries ? withParam(url, 'kavu-retry', String(tries)) : url;
    loading = import(target).catch((cause) => {
      // Forget the failure: the next call imports again (the network or the file may be back).
      modules.delete(url);
      failures.set(url, tries + 1);
      const why = cause && cause.message ? cause.message : String(cause);
      const err = new Error(variant === 'viewer'
        ? `KAVU ${product} 뷰어를 불러오지 못했습니다: ${url}\n${why}`
        : `KAVU ${product} 편집기를 불러오지 못했습니다: ${url}\n${why}`);
      err.cause = cause;
      throw err;
    });
    modules.set(url, loading);
  }
  return loading;
}

export async function preload(product, options = {}) {
  const mod = await loadProduct(product, options);
  if (typeof mod.preload === 'function') await mod.preload(options);
  return mod;
}

export async function mount(product, root, options = {}) {
  const mod = await loadProduct(product, options);
  const handle = await mod.mount(root, options);
  if (!(options.ui && options.ui.ribbonPolish === false)) polish(product, root);
  return handle;
}

export function mountViewer(product, root, options = {}) {
  return mount(product, root, { ...options, variant: 'viewer' });
}

export function preloadViewer(product, options = {}) {
  return preload(product, { ...options, variant: 'viewer' });
}

export function productFor(name, bytes) {
  const m = /\.([^./\\]+)$/.exec(String(name || ''));
  if (m) {
    const p = PRODUCT_OF_EXT.get(m[1].toLowerCase());
    if (p) return p;
  }
  if (bytes) {
    const b = bytes instanceof Uint8Array ? bytes : ArrayBuffer.isView(bytes)
      ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength) : new Uint8Array(bytes);
    if (b.length >= 4 && b[0] === 0x25 && b[1] === 0x50 && b[2] === 0x44 && b[3] === 0x46) return 'pdf';
  }
  return null;
}

// Shared ribbon styles. Editors drawn in the page carry the class "kavu-embed"; the frame editors
// get the same rules inside their own documents.
const POLISH_ID = 'kavu-ribbon-polish';

function polishCss(scope) {
  const s = scope ? scope + ' ' : '';
  return `@media screen {
${s}.ribbon-button.is-large, ${s}[data-ribbon-size="large"] {
  display: inline-flex; flex-direction: column; align-items: center; justify-content: flex-start;
  min-width: 52px; white-space: normal;
}
${s}.ribbon-button.is-large .ribbon-label, ${s}[data-ribbon-size="large"] .ribbon-label {
  font-size: 11.5px; line-height: 1.15; max-width: 7em; white-space: normal; overflow-wrap: anywhere;
  text-align: center;
}
${s}.ribbon-group.is-folded > .ribbon-group-button {
  display: inline-flex; flex-direction: column; align-items: center;
}
${s}.ribbon-group.is-folded > .ribbon-group-button::after {
  content: ""; border: 4px solid transparent; border-top-color: currentColor; margin-top: 2px;
}
${s}[aria-pressed="true"].ribbon-button, ${s}.ribbon-button.is-on {
  background: color-mix(in srgb, var(--kavu-product, #004fc0) 12%, transparent);
  box-shadow: inset 0 0 0 1.5px var(--kavu-product, #004fc0);
}
${s}.ribbon-rows .ribbon-button { height: var(--ribbon-row-h, 24px); }
${s}.ribbon-group-panel.is-open { max-width: calc(100vw - 16px); flex-wrap: wrap; }
}
@media screen and (hover: none) {
${s}.ribbon-group-name { display: none; }
}`;
}

function addStyle(doc, scope) {
  if (!doc || !doc.head || doc.getElementById(POLISH_ID)) return;
  const style = doc.createElement('style');
  style.id = POLISH_ID;
  style.media = 'screen';
  style.textContent = polishCss(scope);
  doc.head.appendChild(style);
}

function polishFrame(frame) {
  const run = () => {
    try { addStyle(frame.contentDocument, ''); } catch { /* another origin: leave it */ }
  };
  run();
  frame.addEventListener('load', run);
}

function polish(product, root) {
  if (!FRAME_PRODUCTS.has(product)) {
    addStyle(root.ownerDocument || document, '.kavu-embed');
    return;
  }
  root.querySelectorAll('iframe').forEach(polishFrame);
  const seen = new WeakSet();
  new MutationObserver((list) => {
    for (const m of list) {
      for (const n of m.addedNodes) {
        if (n.nodeType !== 1) continue;
        const frames = n.tagName === 'IFRAME' ? [n] : [...n.querySelectorAll('iframe')];
        for (const f of frames) if (!seen.has(f)) { seen.add(f); polishFrame(f); }
      }
    }
  }).observe(root, { childList: true, subtree: true });
}
