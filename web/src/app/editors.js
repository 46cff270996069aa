// Tabs and editors: one tab per open document, each mounted in its own editor and kept alive while
// hidden, so switching tabs or going home never loses editing state. Files are routed by format
// (old Word files are converted first), an untouched new-document tab is reused for the next
// file, and a changed tab asks before it closes. Saving is a download, which the bridge turns
// into writing the file.
import { mount as mountEditor, preload as preloadEditor, configure as configureLoader } from '../kit/embed.js';
import { EXT, FORMATS_TEXT } from './formats.js';
import { t, fmt, fmtText, toast, choose, download } from './ui.js';
import { EDITORS_BASE, LEGACY, convertLegacy, convertedName, legacyKind } from './legacy.js';
import * as prefs from './prefs.js';

configureLoader({ baseUrl: EDITORS_BASE });

const engine = (id, product, rail, name, kind, newName) => Object.freeze({ id, product, rail, name, kind, newName });

export const ENGINES = Object.freeze({
  writer: engine('writer', 'writer', 'writer', 'KAVU Writer', '문서', '새 문서.docx'),
  hwp: engine('hwp', 'hwp', 'writer', 'KAVU Writer', '한글 문서', '새 문서.hwpx'),
  jtd: engine('jtd', 'jtd', 'writer', 'KAVU Writer', 'JTD 문서', '새 문서.jtd'),
  md: engine('md', 'md', 'writer', 'KAVU Writer', 'Markdown 문서', '새 문서.md'),
  spread: engine('spread', 'spread', 'spread', 'KAVU Spread', '표 계산', '새 통합 문서.xlsx'),
  slides: engine('slides', 'slides', 'present', 'KAVU Present', '발표', '새 프레젠테이션.pptx'),
  pdf: engine('pdf', 'pdf', 'pdf', 'KAVU PDF', 'PDF', 'PDF'),
});

export const RAIL_ENGINE = Object.freeze({ writer: 'writer', spread: 'spread', present: 'slides', pdf: 'pdf' });
export const RAIL_ORDER = Object.freeze(['writer', 'spread', 'present', 'pdf']);

const HANDOVER = 'kavu-writer-route-file';
export const HANDOVER_WAIT_MS = 120000;

// ---------------------------------------------------------------- formats

export function extensionOf(name) {
  const m = /\.([a-z0-9]+)$/i.exec(String(name || ''));
  return m ? m[1].toLowerCase() : '';
}

// The engine of a file: its extension, else the PDF signature, else none.
export function engineFor(name, head) {
  const ext = extensionOf(name);
  if (ext && EXT[ext]) return EXT[ext];
  if (head && head.length >= 4 && head[0] === 0x25 && head[1] === 0x50 && head[2] === 0x44 && head[3] === 0x46) return 'pdf';
  return null;
}

const WORD_EXTS = new Set(['docx', 'dotx', 'docm', 'dotm', 'doc', 'dot']);
const CFB = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
const ENCRYPTED = (() => {
  const s = 'EncryptedPackage';
  const out = new Uint8Array(s.length * 2);
  for (let i = 0; i < s.length; i++) out[i * 2] = s.charCodeAt(i);
  return out;
})();

function contains(bytes, needle) {
  const first = needle[0];
  const last = bytes.length - needle.length;
  outer: for (let i = bytes.indexOf(first); i >= 0 && i <= last; i = bytes.indexOf(first, i + 1)) {
    for (let j = 1; j < needle.length; j++) if (bytes[i + j] !== needle[j]) continue outer;
    return true;
  }
  return false;
}

// What to do with a Word file, decided by its content: {action: "open" | "convert" | "rename",
// name}; a lock file or an encrypted package throws.
export function wordRule(name, bytes) {
  if (String(name).startsWith('~$')) {
    throw new Error('Word가 문서를 열어 둘 때 만드는 임시 잠금 파일(~$)입니다. 이름에 ~$가 없는 원래 문서를 열어 주세요.');
  }
  if (bytes.length >= 8 && CFB.every((b, i) => bytes[i] === b)) {
    if (contains(bytes, ENCRYPTED)) throw new Error('암호로 보호된 문서입니다. Word에서 암호를 해제하고 저장한 뒤 열어 주세요.');
    return { action: 'convert', name };
  }
  const ext = extensionOf(name);
  if (bytes.length >= 2 && bytes[0] === 0x50 && bytes[1] === 0x4b && (ext === 'doc' || ext === 'dot')) {
    return { action: 'rename', name: String(name).replace(/\.(doc|dot)$/i, '.docx') };
  }
  return { action: 'open', name };
}

// ---------------------------------------------------------------- state

const state = {
  tabs: [],
  recent: [],
  active: null,
  lastWriter: 'writer',
  mode: 'light',
  locale: 'ko',
};
let counter = 0;
let gate = null;
let popOut = null;
const changeListeners = new Set();
const openListeners = new Set();
const themeListeners = new Set();
const warmed = new Map();

export function configure({ mode, locale } = {}) {
  if (mode) state.mode = mode;
  if (locale) state.locale = locale;
}

const byKey = (key) => state.tabs.find((x) => x.key === key) || null;
const activeTab = () => (state.active ? byKey(state.active) : null);

export function tabName(tab) {
  return tab.documentName || tab.title || t(ENGINES[tab.id].newName, 'file-name');
}

export function snapshot() {
  const active = activeTab();
  const rails = {};
  for (const r of RAIL_ORDER) rails[r] = { open: 0, dirty: 0 };
  for (const x of state.tabs) {
    const r = rails[ENGINES[x.id].rail];
    r.open += 1;
    if (x.dirty) r.dirty += 1;
  }
  return {
    active: active ? active.id : null,
    activeKey: active ? active.key : null,
    rail: active ? ENGINES[active.id].rail : 'home',
    rails,
    title: active ? tabName(active) : '',
    dirty: active ? !!active.dirty : false,
    tabs: state.tabs.map((x) => ({
      key: x.key, id: x.id, rail: ENGINES[x.id].rail, name: tabName(x), dirty: !!x.dirty,
      loading: !x.handle, failed: !!x.failed, pristine: !!x.pristine, doc: x.doc || 0,
    })),
  };
}

function notify() {
  const snap = snapshot();
  for (const fn of [...changeListeners]) {
    try { fn(snap); } catch (e) { console.error(e); }
  }
}

export function onChange(fn) {
  changeListeners.add(fn);
  return () => changeListeners.delete(fn);
}

export function onOpen(fn) {
  openListeners.add(fn);
  return () => openListeners.delete(fn);
}

export function onThemeRequest(fn) {
  themeListeners.add(fn);
  return () => themeListeners.delete(fn);
}

function reportOpen(tab, kind) {
  for (const fn of [...openListeners]) {
    try { fn({ id: tab.id, kind, key: tab.key }); } catch (e) { console.error(e); }
  }
}

export const tabCount = () => state.tabs.length;
export const lastTabKey = () => (state.tabs.length ? state.tabs[state.tabs.length - 1].key : null);
export const railEngine = (rail) => (rail === 'writer' ? state.lastWriter : RAIL_ENGINE[rail] || null);
export const anyDirty = () => state.tabs.some((x) => x.dirty);
export const activeKey = () => state.active;
export const tabsOf = (rail) => state.tabs.filter((x) => ENGINES[x.id].rail === rail).map((x) => x.key);
export const recentKeys = () => [...state.recent];

// The engine's current tab: the shown one when it is of that engine, else the most recently shown.
function currentOf(id) {
  const a = activeTab();
  if (a && a.id === id) return a;
  for (const key of state.recent) {
    const x = byKey(key);
    if (x && x.id === id) return x;
  }
  return state.tabs.find((x) => x.id === id) || null;
}

export const handleOf = (id) => currentOf(id)?.handle || null;
export const hostOf = (id) => currentOf(id)?.host || null;
export const readingOf = (id) => !!currentOf(id)?.reading;
export const handleOfKey = (key) => byKey(key)?.handle || null;

export function activeInfo() {
  const a = activeTab();
  if (!a) return null;
  return { key: a.key, id: a.id, rail: ENGINES[a.id].rail, name: tabName(a), dirty: !!a.dirty, handle: a.handle, host: a.host, reading: !!a.reading };
}

export function setGate(fn) { gate = typeof fn === 'function' ? fn : null; }
export function setPopOut(fn) { popOut = typeof fn === 'function' ? fn : null; notify(); }
export const popOutFn = () => popOut;

// ---------------------------------------------------------------- hosts

function stage() {
  return document.getElementById('stage');
}

function loadingMarkup(tab) {
  const brand = window.KavuBrand;
  const suite = brand ? brand.suiteMark({ size: 44 }) : '';
  return `<div class="ed-loading-mark" data-rail="${ENGINES[tab.id].rail}">${suite}</div>` +
    '<p class="ed-loading-text"></p><div class="ed-loading-bar"><i></i></div><p class="ed-loading-note"></p>';
}

function showLoading(tab) {
  const box = tab.loading;
  box.hidden = false;
  box.classList.remove('is-failed');
  box.innerHTML = loadingMarkup(tab);
  box.querySelector('.ed-loading-text').textContent = fmtText('{{0}} 여는 중…', t(ENGINES[tab.id].name));
  box.querySelector('.ed-loading-note').textContent = t('파일은 이 브라우저 안에서만 처리합니다');
  clearTimeout(tab.markTimer);
  tab.markTimer = setTimeout(() => {
    const m = box.querySelector('.ed-loading-mark');
    const brand = window.KavuBrand;
    if (m && brand && !box.classList.contains('is-failed')) m.innerHTML = brand.mark(ENGINES[tab.id].rail, { size: 44 });
  }, 1000);
}

function showFailure(tab, error) {
  const box = tab.loading;
  clearTimeout(tab.markTimer);
  box.hidden = false;
  box.classList.add('is-failed');
  const name = t(ENGINES[tab.id].name);
  box.innerHTML = '<div class="ed-fail" role="alert"><h2></h2><p class="ed-fail-error"></p><p class="ed-fail-hint"></p>' +
    '<div class="ed-fail-actions"><button type="button" class="is-primary"></button><button type="button" data-reload></button></div></div>';
  box.querySelector('h2').textContent = fmtText('{{0}}를 불러오지 못했습니다', name);
  box.querySelector('.ed-fail-error').textContent = (error && error.message) || String(error || '');
  box.querySelector('.ed-fail-hint').textContent = t('사이트가 새 버전으로 바뀌었을 수 있습니다. 고친 내용을 저장한 뒤 새로 고침해 주세요.');
  const retryBtn = box.querySelector('.is-primary');
  retryBtn.dataset.retry = tab.key;
  retryBtn.textContent = t('다시 시도');
  box.querySelector('[data-reload]').textContent = t('새로 고침');
}

function createTab(id, { file = null, pristine = false, documentName = '' } = {}) {
  counter += 1;
  const key = `t${counter}`;
  const e = ENGINES[id];
  const host = document.createElement('section');
  host.className = 'editor-host';
  host.id = `editor-${key}`;
  host.dataset.editor = id;
  host.dataset.app = e.rail;
  host.dataset.docTab = key;
  host.setAttribute('role', 'tabpanel');
  host.inert = true;
  const mountEl = document.createElement('div');
  mountEl.className = 'editor-mount';
  const loading = document.createElement('div');
  loading.className = 'ed-loading';
  host.append(mountEl, loading);
  const tab = {
    key, id, host, mount: mountEl, loading, handle: null, mounting: null, file,
    dirty: false, title: '', documentName, reading: false, pristine, failed: false, closed: false,
    queue: Promise.resolve(), themeWatch: null, markTimer: 0,
  };
  host.addEventListener('kavu-immersive', (ev) => {
    const on = ev.detail && typeof ev.detail.on === 'boolean' ? ev.detail.on : !host.hasAttribute('data-suite-immersive');
    host.toggleAttribute('data-suite-immersive', on);
    paintRoot();
    setTimeout(() => window.dispatchEvent(new Event('resize')), 30);
  });
  state.tabs.push(tab);
  stage()?.appendChild(host);
  showLoading(tab);
  return tab;
}

function paintRoot() {
  const a = activeTab();
  const root = document.documentElement.classList;
  root.toggle('ed-active', !!a);
  root.toggle('ed-slides', !!a && a.id === 'slides');
  root.toggle('ed-immersive', !!a && a.host.hasAttribute('data-suite-immersive'));
}

function focusSoon(tab) {
  requestAnimationFrame(() => {
    if (tab.closed || state.active !== tab.key || tab.reading || !tab.handle) return;
    try { tab.handle.focus(); } catch { /* an editor without focus support */ }
  });
}

// ---------------------------------------------------------------- mounting

function watchTheme(tab) {
  const seen = () => tab.mount.querySelector('[data-theme]')?.getAttribute('data-theme') || null;
  let last = seen();
  const obs = new MutationObserver(() => {
    const now = seen();
    if (!now || now === last) return;
    last = now;
    const want = state.mode === 'system' ? null : state.mode;
    if (now === want || !(now === 'light' || now === 'dark')) return;
    for (const fn of [...themeListeners]) {
      try { fn({ mode: now, key: tab.key }); } catch (e) { console.error(e); }
    }
  });
  obs.observe(tab.mount, { attributes: true, attributeFilter: ['data-theme'], subtree: true });
  return obs;
}

function mountOptions(tab) {
  const opts = {
    theme: { skin: 'simple', mode: state.mode },
    locale: state.locale,
    storage: 'local',
    storagePrefix: `kavu-web.${tab.id}.`,
  };
  if (tab.file) opts.file = { data: tab.file, name: tab.documentName || tab.file.name };
  return opts;
}

export function ensure(tab) {
  if (typeof tab === 'string') tab = byKey(tab);
  if (!tab) return Promise.reject(new Error('no such tab'));
  if (tab.handle) return Promise.resolve(tab.handle);
  if (tab.mounting) return tab.mounting;
  tab.failed = false;
  showLoading(tab);
  let handle = null;
  tab.mounting = (async () => {
    try {
      handle = await mountEditor(ENGINES[tab.id].product, tab.mount, mountOptions(tab));
      if (tab.closed) {
        handle.dispose();
        return null;
      }
      handle.on('titlechange', (d) => {
        if (d && d.title) tab.title = String(d.title);
        if (d && d.name) tab.documentName = String(d.name);
        notify();
      });
      handle.on('dirtychange', (d) => {
        tab.dirty = !!(d && d.dirty);
        if (tab.dirty) tab.pristine = false;
        notify();
      });
      // A document the editor took in by itself (its own Open, a drop, a paste) replaces the one
      // the tab was opened with: `doc` counts those, so the tab's file record can follow.
      handle.on('change', (d) => {
        if (!d || d.reason !== 'open' || d.source !== 'editor') return;
        tab.doc = (tab.doc || 0) + 1;
        tab.pristine = false;
        if (d.name) tab.documentName = String(d.name);
        notify();
      });
      handle.on('error', (err) => { if (!err || err.name !== 'AbortError') console.error('[kavu-suite]', err); });
      handle.on('hostmessage', (msg) => { handleHostMessage(tab, msg); });
      tab.themeWatch = watchTheme(tab);
      await handle.ready;
      if (tab.closed) {
        handle.dispose();
        return null;
      }
      if (tab.id === 'slides' && !prefs.get('ribbonFold')) {
        const folded = tab.mount.querySelector('.is-ribbon-collapsed, .ribbon-collapsed');
        if (folded) {
          folded.classList.remove('is-ribbon-collapsed', 'ribbon-collapsed');
          window.dispatchEvent(new Event('resize'));
        }
      }
      // A language change while the editor came up is applied until it holds still.
      for (let applied = null; applied !== state.locale;) {
        applied = state.locale;
        await handle.setLocale(applied);
      }
      handle.setTheme({ skin: 'simple', mode: state.mode });
      tab.handle = handle;
      tab.file = null;
      clearTimeout(tab.markTimer);
      tab.loading.hidden = true;
      tab.loading.textContent = '';
      notify();
      if (state.active === tab.key && !tab.reading) focusSoon(tab);
      return handle;
    } catch (err) {
      if (handle) {
        try { handle.dispose(); } catch { /* already gone */ }
      }
      tab.themeWatch?.disconnect();
      tab.themeWatch = null;
      tab.handle = null;
      tab.mounting = null;
      tab.dirty = false;
      // The user declined to open the file (a size question, the loading dialog's cancel): the
      // tab that was made for it goes away instead of showing a failure.
      if (err && err.name === 'AbortError' && tab.file && !tab.closed) {
        closeTab(tab.key, { force: true });
        throw err;
      }
      tab.failed = true;
      if (!tab.closed) {
        showFailure(tab, err);
        notify();
      }
      throw err;
    }
  })();
  return tab.mounting;
}

export function retry(key) {
  const tab = byKey(key);
  if (!tab || tab.closed || tab.handle) return Promise.resolve(false);
  return ensure(tab).then(() => true, () => false);
}

// ---------------------------------------------------------------- showing

export function activate(key) {
  const tab = key ? byKey(key) : null;
  if (key && !tab) return false;
  state.active = tab ? tab.key : null;
  if (tab) {
    state.recent = [tab.key, ...state.recent.filter((k) => k !== tab.key)];
    if (ENGINES[tab.id].rail === 'writer') state.lastWriter = tab.id;
  }
  for (const x of state.tabs) {
    const on = x === tab;
    x.host.classList.toggle('is-active', on);
    x.host.inert = !on || !!x.busy;
  }
  paintRoot();
  notify();
  if (tab) focusSoon(tab);
  return true;
}

export const show = activate;

export function markActiveEditor() {
  paintRoot();
}

// ---------------------------------------------------------------- opening

function readHead(file, n = 8) {
  return file.slice(0, n).arrayBuffer().then((b) => new Uint8Array(b));
}

function replaceInto(tab, file, name) {
  const run = async () => {
    const handle = await ensure(tab);
    if (!handle || tab.closed) return;
    const wasReading = tab.reading;
    if (wasReading) await setReadingOf(tab, false);
    tab.busy = true;
    tab.host.inert = true;
    try {
      await handle.open(file, name);
    } catch (err) {
      if (wasReading) await setReadingOf(tab, true);
      throw err;
    } finally {
      tab.busy = false;
      tab.host.inert = state.active !== tab.key;
    }
  };
  const p = tab.queue.then(run, run);
  tab.queue = p.catch(() => {});
  return p;
}

async function prepareWord(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  let rule;
  try {
    rule = wordRule(file.name, bytes);
  } catch (err) {
    toast(fmt('{{0}}을(를) 열 수 없습니다.<small>{{1}}</small>', file.name, t(err.message)), { error: true, ms: 7000 });
    return null;
  }
  if (rule.action === 'open') return file;
  if (rule.action === 'rename') return new File([file], rule.name, { type: file.type, lastModified: file.lastModified });
  return openConverted(file, 'doc');
}

// An old binary Office file opens as its converted copy; the original is never touched.
async function openConverted(file, kind) {
  const texts = LEGACY[kind];
  const target = convertedName(file.name, kind);
  const notice = toast(fmt(texts.busy, file.name), { ms: 120000 });
  try {
    const { file: converted, issues } = await convertLegacy(file, kind);
    notice.close();
    toast(issues ? fmt(texts.doneIssues, target, issues) : fmt(texts.done, target), { ms: 7000 });
    return converted;
  } catch (err) {
    notice.close();
    toast(fmt(texts.failed, t((err && err.message) || String(err))), { error: true });
    return null;
  }
}

export async function openFile(file, { from = null } = {}) {
  const head = await readHead(file);
  const id = engineFor(file.name, head);
  if (!id) {
    toast(fmt('{{0}}은(는) 열 수 없는 형식입니다.<small>{{1}} 파일을 골라 주세요.</small>', file.name, FORMATS_TEXT), { error: true, ms: 6000 });
    return false;
  }
  if (id === 'writer' && WORD_EXTS.has(extensionOf(file.name))) {
    file = await prepareWord(file);
    if (!file) return false;
  }
  const legacy = (id === 'spread' || id === 'slides') && legacyKind(file.name, head);
  if (legacy) {
    file = await openConverted(file, legacy);
    if (!file) return false;
  }
  const reusable = (key) => {
    const x = key ? byKey(key) : null;
    return x && x.id === id && x.pristine && !x.dirty && !x.failed && !x.closed ? x : null;
  };
  const reuse = reusable(from) || reusable(state.active);
  if (reuse) {
    reuse.pristine = false;
    reuse.documentName = file.name;
    activate(reuse.key);
    await replaceInto(reuse, file, file.name);
    reportOpen(reuse, 'file');
    return reuse.key;
  }
  const source = from ? byKey(from) : null;
  const tab = createTab(id, { file, documentName: file.name });
  activate(tab.key);
  const mounting = ensure(tab);
  mounting.catch(() => {});
  if (source && source.pristine && !source.dirty) await closeTab(source.key, { force: true });
  reportOpen(tab, 'file');
  return tab.key;
}

async function handleHostMessage(tab, msg) {
  if (!msg || msg.type !== HANDOVER) return;
  const port = msg.port;
  const reply = (v) => { try { port?.postMessage(v); } catch { /* the editor is gone */ } };
  try {
    const name = msg.name || 'document';
    const file = msg.bytes instanceof Blob ? new File([msg.bytes], name) : new File([msg.bytes], name);
    const key = await openFile(file, { from: tab.key });
    if (key) reply({ ok: true });
    else reply({ ok: false, error: t('문서 열기가 취소되었거나 파일을 열 수 없습니다.') });
  } catch (err) {
    reply({ ok: false, error: (err && err.message) || String(err) });
  }
}

// ---------------------------------------------------------------- new documents

export async function newDocument(target) {
  const id = ENGINES[target] ? target : RAIL_ENGINE[target] || null;
  if (!id || !ENGINES[id]) return false;
  const rail = ENGINES[id].rail;
  if (gate) {
    let held = false;
    try { held = await gate({ kind: 'new', target: id, rail }); } catch (e) { console.error(e); }
    if (held === true) return false;
  }
  const tab = createTab(id, { pristine: true });
  activate(tab.key);
  reportOpen(tab, 'new');
  try {
    await ensure(tab);
  } catch {
    return false;
  }
  return tab.closed ? false : tab.key;
}

// ---------------------------------------------------------------- closing

export async function closeTab(key, { force = false } = {}) {
  const tab = byKey(key);
  if (!tab || tab.closed) return false;
  if (!force && tab.dirty && tab.handle) {
    const info = safeInfo(tab.handle);
    const name = (info && info.name) || tabName(tab);
    const answer = await choose({
      title: t('저장하지 않은 변경이 있습니다'),
      body: fmt('{{0}}의 변경 내용을 아직 저장하지 않았습니다. 탭을 닫으면 지금 내용은 사라집니다.', name),
      buttons: [
        { label: t('취소'), value: 'cancel' },
        { label: t('저장하지 않고 닫기'), value: 'discard' },
        { label: t('저장하고 닫기'), value: 'save', primary: true, tone: ENGINES[tab.id].rail },
      ],
    });
    if (answer !== 'discard' && answer !== 'save') return false;
    if (answer === 'save') {
      // The tab closes only once its document is on disk; a cancelled or failed save keeps it.
      let outcome;
      try {
        outcome = await downloadDocument(tab.key);
      } catch (err) {
        toast(fmt('저장하지 못했습니다: {{0}}', (err && err.message) || String(err)), { error: true });
        return false;
      }
      if (!outcome || !outcome.ok) return false;
    }
    if (tab.closed) return false;
  }
  const index = state.tabs.indexOf(tab);
  const wasActive = state.active === tab.key;
  tab.closed = true;
  clearTimeout(tab.markTimer);
  tab.themeWatch?.disconnect();
  if (tab.handle) {
    try { tab.handle.dispose(); } catch (e) { console.error(e); }
  }
  tab.handle = null;
  tab.host.remove();
  state.tabs.splice(index, 1);
  state.recent = state.recent.filter((k) => k !== tab.key);
  if (wasActive) {
    const next = state.tabs[index] || state.tabs[index - 1] || null;
    activate(next ? next.key : null);
  } else {
    notify();
  }
  setTimeout(() => window.dispatchEvent(new Event('resize')), 30);
  return true;
}

function safeInfo(handle) {
  try { return handle.info ? handle.info() : null; } catch { return null; }
}

// ---------------------------------------------------------------- saving, printing, reading

const JTD_EXT = /\.(jtd|jtdc|jtt|jttc)$/i;

export async function downloadDocument(key) {
  const tab = key ? byKey(key) : activeTab();
  if (!tab || !tab.handle) throw new Error(t('문서를 열지 못했습니다.'));
  const info = safeInfo(tab.handle) || {};
  let name = info.name || tab.documentName || tabName(tab);
  // The document's own format (a CSV stays a CSV, a macro workbook keeps its macros), as the
  // editor's own Save writes it; an editor that does not say gets its first format.
  let format = info.format || undefined;
  if (tab.id === 'jtd') {
    format = 'jtd';
    name = JTD_EXT.test(name) ? name.replace(JTD_EXT, '.jtd') : `${name}.jtd`;
  } else if (tab.id === 'hwp' && /\.hwpx$/i.test(name)) {
    format = 'hwpx';
  }
  const blob = await tab.handle.export(format);
  const outcome = await download(blob instanceof Blob ? blob : new Blob([blob]), name, { within: tab.host });
  // Saved is what was exported: edits made meanwhile stay unsaved.
  if (outcome.ok && !tab.closed && tab.handle) {
    tab.handle.acknowledgeSaved({ revision: info.revision, name: outcome.name || undefined });
  }
  return { ...outcome, name: outcome.name || name };
}

export function printDocument(id, { shortcut = false } = {}) {
  const tab = currentOf(id);
  if (!tab || !tab.handle) return false;
  const h = tab.handle;
  switch (id) {
    case 'writer': h.execute(shortcut ? 'print' : 'print-document'); break;
    case 'slides':
    case 'pdf': h.execute('print'); break;
    case 'spread': {
      const btn = tab.host.querySelector('.kavu-embed button[data-action="print"]');
      if (btn) btn.click(); else h.print();
      break;
    }
    case 'hwp': h.execute('file:print'); break;
    default: h.print();
  }
  return true;
}

async function setReadingOf(tab, on) {
  if (!tab || !tab.handle) return false;
  const h = tab.handle;
  if (tab.id === 'hwp' || tab.id === 'pdf') {
    await h.setInteractionLock(on, { chrome: 'viewer', touchNavigation: true, keep: tab.id === 'pdf' ? ['zoom', 'page', 'prev', 'next', 'nav', 'search'] : [] });
  } else {
    try {
      await h.setReadOnly(on, tab.id === 'md' && !on ? { mode: 'live' } : {});
    } catch {
      await h.setInteractionLock(on);
    }
  }
  tab.reading = on;
  document.dispatchEvent(new CustomEvent('kavu-reading-change', { detail: { id: tab.id, reading: on } }));
  return true;
}

export function setReading(id, on) {
  return setReadingOf(currentOf(id), !!on);
}

export function setReadingOfKey(key, on) {
  const tab = byKey(key);
  return tab && tab.reading !== !!on ? setReadingOf(tab, !!on) : Promise.resolve(false);
}

export function moveTab(key, index) {
  const tab = byKey(key);
  if (!tab) return false;
  const from = state.tabs.indexOf(tab);
  state.tabs.splice(from, 1);
  const at = Math.max(0, Math.min(state.tabs.length, Number(index) || 0));
  state.tabs.splice(at, 0, tab);
  const hosts = stage();
  if (hosts) state.tabs.forEach((x) => hosts.appendChild(x.host));
  notify();
  return true;
}

export function warm(target) {
  const id = ENGINES[target] ? target : railEngine(target);
  if (!id || state.tabs.some((x) => x.id === id && x.handle) || warmed.has(id)) return warmed.get(id) || null;
  const p = preloadEditor(ENGINES[id].product).catch(() => { warmed.delete(id); });
  warmed.set(id, p);
  return p;
}

// ---------------------------------------------------------------- theme and language

export function setTheme(mode) {
  state.mode = mode;
  for (const x of state.tabs) {
    if (x.handle) {
      try { x.handle.setTheme({ skin: 'simple', mode }); } catch (e) { console.error(e); }
    }
  }
}

export async function setLocale(locale) {
  state.locale = locale;
  const errors = [];
  for (const x of state.tabs) {
    if (!x.handle) continue;
    try { await x.handle.setLocale(locale); } catch (e) { errors.push(e); }
  }
  notify();
  if (errors.length) throw errors[0];
}

// ---------------------------------------------------------------- tab interface for the bridge

export const KavuSuiteTabs = Object.freeze({
  version: 1,
  snapshot,
  onChange,
  activate: (key) => activate(key ?? null),
  close: (key, opts) => closeTab(key, opts || {}),
  open: (file) => openFile(file).catch((err) => {
    toast(fmt('파일을 열지 못했습니다.<small>{{0}}</small>', (err && err.message) || String(err)), { error: true });
    return false;
  }),
  newDocument: (target) => newDocument(target),
  home: () => activate(null),
  setGate,
  setPopOut,
});
