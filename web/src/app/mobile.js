// The phone layout: a narrow layout in which a document is first read and edited on request.
// Reading hides the editor's own chrome (mobile.css) and shows a top row (back, name, save, more)
// and a find bar with an Edit button; editing shows the ribbon tabs and one tool row until
// "완료". The site turns it on for a touch device whose shorter screen side is at most 600 px,
// by the query parameter "mobile" or by the user's choice for this session; `set` switches it
// from outside (the application does so from its window size) and ends the automatic switching.
//
// Editor chrome is recognised by the toolkit's class names or a data-kavu-part of "title",
// "ribbon", "ribbon-tabs", "ribbon-body", "ruler", "status" or "print-layout".
import * as ed from './editors.js';
import * as prefs from './prefs.js';
import { t, fmt, fmtText, toast } from './ui.js';

const CHOICE_KEY = 'kavu-suite-mobile';
const FLOW_KEY = 'kavu-suite-mobile-flow';
const PHONE_MAX = 600;
const SWIPE_PX = 60;
const root = document.documentElement;

const state = { active: false, auto: true, bar: null, more: null, find: null, off: [] };

function readChoice() {
  let v = null;
  try { v = sessionStorage.getItem(CHOICE_KEY); } catch { v = null; }
  return v === '1' ? true : v === '0' ? false : null;
}

function queryChoice() {
  const v = new URLSearchParams(location.search).get('mobile');
  return v === '1' ? true : v === '0' ? false : null;
}

function touchPhone() {
  const touch = (navigator.maxTouchPoints || 0) > 0 || (window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
  const short = Math.min(screen.width || 0, screen.height || 0);
  return !!touch && short > 0 && short <= PHONE_MAX;
}

function wanted() {
  const choice = readChoice();
  if (choice !== null) return choice;
  const query = queryChoice();
  return query !== null ? query : touchPhone();
}

export function flow() {
  let v = null;
  try { v = localStorage.getItem(FLOW_KEY); } catch { v = null; }
  return v === 'paper' ? 'paper' : 'flow';
}

function setFlow(v) {
  try { localStorage.setItem(FLOW_KEY, v); } catch { /* private mode: applies for this page */ }
  paint();
}

// ---------------------------------------------------------------- switching

function apply(on, by) {
  on = !!on;
  if (on === state.active && by !== 'start') return false;
  state.active = on;
  if (on) build();
  else teardown();
  paint();
  if (by !== 'start' || on) document.dispatchEvent(new CustomEvent('kavu-mobile-change', { detail: { active: on, by } }));
  setTimeout(() => window.dispatchEvent(new Event('resize')), 30);
  return true;
}

// The user's own choice, kept for the page session; the application never overrides it.
export function choose(on) {
  try { sessionStorage.setItem(CHOICE_KEY, on ? '1' : '0'); } catch { /* private mode */ }
  return apply(on, 'user');
}

export function set(on) {
  state.auto = false;
  return apply(on, 'api');
}

// ---------------------------------------------------------------- the rows

function button(m, label, text = label) {
  const b = document.createElement('button');
  b.type = 'button';
  b.dataset.m = m;
  b.setAttribute('aria-label', label);
  b.textContent = text;
  if (text !== label) b.className = 'm-ib';
  return b;
}

function build() {
  if (state.bar) return;
  const bar = document.createElement('div');
  bar.id = 'm-bar';
  bar.className = 'm-bar';
  bar.setAttribute('role', 'toolbar');
  bar.setAttribute('aria-label', t('문서'));
  const name = document.createElement('span');
  name.className = 'm-name';
  bar.append(button('back', t('홈으로'), '‹'), name, button('done', t('완료'), t('완료')),
    button('save', t('저장'), t('저장')), button('more', t('더 보기'), '⋯'));
  bar.querySelector('[data-m=more]').setAttribute('aria-haspopup', 'menu');

  const more = document.createElement('div');
  more.id = 'm-more';
  more.className = 'menu m-more';
  more.setAttribute('role', 'menu');
  more.hidden = true;
  for (const [m, label] of [['print', '인쇄'], ['theme', '화면 밝기'], ['flow', '읽기 흐름'], ['desktop', 'PC 화면으로 보기']]) {
    const b = button(m, t(label), t(label));
    b.setAttribute('role', 'menuitem');
    more.appendChild(b);
  }

  const find = document.createElement('form');
  find.id = 'm-find';
  find.className = 'm-find';
  find.setAttribute('role', 'search');
  const input = document.createElement('input');
  input.type = 'search';
  input.placeholder = t('문서에서 찾기');
  input.setAttribute('aria-label', t('문서에서 찾기'));
  find.append(input, button('edit', t('편집'), t('편집')));

  const view = document.getElementById('view-editors') || document.body;
  view.prepend(bar);
  view.append(find);
  document.body.appendChild(more);
  state.bar = bar;
  state.more = more;
  state.find = find;

  bar.addEventListener('click', onBarClick);
  more.addEventListener('click', onMoreClick);
  find.addEventListener('submit', (e) => {
    e.preventDefault();
    findText(input.value);
  });
  find.querySelector('[data-m=edit]').addEventListener('click', () => setReading(false));
  const closeMore = (e) => {
    if (!more.hidden && !more.contains(e.target) && !bar.querySelector('[data-m=more]').contains(e.target)) more.hidden = true;
  };
  document.addEventListener('pointerdown', closeMore, true);
  state.off.push(() => document.removeEventListener('pointerdown', closeMore, true));
}

function teardown() {
  state.bar?.remove();
  state.more?.remove();
  state.find?.remove();
  state.bar = state.more = state.find = null;
  state.off.splice(0).forEach((fn) => fn());
  // The desktop layout has no Edit button: every document leaves reading.
  for (const x of ed.snapshot().tabs) ed.setReadingOfKey(x.key, false).catch((e) => console.error(e));
}

function paint() {
  const info = ed.activeInfo();
  root.classList.toggle('m-on', state.active);
  root.classList.toggle('m-reading', state.active && !!info && info.reading);
  root.classList.toggle('m-land', state.active && window.innerWidth > window.innerHeight);
  root.classList.toggle('m-paper', state.active && flow() === 'paper');
  // The application colours the phone header by product.
  const snap = ed.snapshot();
  if (state.active && snap.activeKey) root.dataset.mApp = snap.rail;
  else delete root.dataset.mApp;
  if (!state.bar) return;
  state.bar.querySelector('.m-name').textContent = info ? info.name : '';
  const f = state.more.querySelector('[data-m=flow]');
  f.textContent = fmtText('읽기 흐름: {{0}}', t(flow() === 'paper' ? '쪽 보기' : '이어 보기'));
}

// ---------------------------------------------------------------- actions

function onBarClick(e) {
  const b = e.target.closest('button[data-m]');
  if (!b) return;
  switch (b.dataset.m) {
    case 'back': ed.activate(null); break;
    case 'done': setReading(true); break;
    case 'save': save(); break;
    case 'more': state.more.hidden = !state.more.hidden; placeMore(b); break;
    default:
  }
}

function placeMore(b) {
  if (state.more.hidden) return;
  const r = b.getBoundingClientRect();
  state.more.style.top = `${r.bottom + 4}px`;
  state.more.style.right = `${Math.max(8, window.innerWidth - r.right)}px`;
  state.more.style.left = 'auto';
}

function onMoreClick(e) {
  const b = e.target.closest('button[data-m]');
  if (!b) return;
  state.more.hidden = true;
  const info = ed.activeInfo();
  switch (b.dataset.m) {
    case 'print': if (!info || !ed.printDocument(info.id)) toast(t('인쇄할 문서가 없습니다.'), { error: true }); break;
    case 'theme': document.querySelector('[data-theme-toggle]')?.click(); break;
    case 'flow': setFlow(flow() === 'paper' ? 'flow' : 'paper'); break;
    case 'desktop': choose(false); break;
    default:
  }
}

async function save() {
  try {
    await ed.downloadDocument(ed.activeKey());
  } catch (err) {
    toast(fmt('저장하지 못했습니다: {{0}}', (err && err.message) || String(err)), { error: true });
  }
}

async function setReading(on) {
  const key = ed.activeKey();
  if (!key) return;
  try {
    await ed.setReadingOfKey(key, on);
  } catch (err) {
    toast(fmt('{{0}}', (err && err.message) || String(err)), { error: true });
  }
  paint();
}

// Find uses each editor's own search: the PDF editor's named search, else its find command.
async function findText(query) {
  const info = ed.activeInfo();
  if (!query || !info || !info.handle) return;
  try {
    if (info.id === 'pdf') await info.handle.call('pdf.search', { query });
    else await info.handle.execute('find', { query });
  } catch (err) {
    toast(fmt('이 문서에서는 찾을 수 없습니다.<small>{{0}}</small>', (err && err.message) || String(err)), { error: true });
  }
}

// A file opened in the phone layout is first read (unless the user opens straight into
// editing); a new empty document starts in editing.
function onOpen({ kind, key }) {
  if (!state.active || kind !== 'file' || prefs.get('openMode') === 'edit') return;
  // A reused tab is ready already; a new one once its editor is up.
  let stop = null;
  const check = (snap) => {
    const tab = snap.tabs.find((x) => x.key === key);
    if (tab && !tab.failed && tab.loading) return false;
    if (tab && !tab.failed) {
      setTimeout(() => { if (state.active) ed.setReadingOfKey(key, true).then(paint, (e) => console.error(e)); }, 0);
    }
    return true;
  };
  if (check(ed.snapshot())) return;
  stop = ed.onChange((snap) => { if (check(snap)) stop(); });
}

// Presentations show one slide at a time; a sideways swipe while reading moves between them.
function initSwipe() {
  const stage = document.getElementById('stage');
  if (!stage) return;
  let start = null;
  stage.addEventListener('touchstart', (e) => {
    start = e.touches.length === 1 ? { x: e.touches[0].clientX, y: e.touches[0].clientY } : null;
  }, { passive: true });
  stage.addEventListener('touchend', (e) => {
    const from = start;
    start = null;
    const info = ed.activeInfo();
    if (!from || !state.active || !info || info.id !== 'slides' || !info.reading || !info.handle) return;
    const touch = e.changedTouches[0];
    const dx = touch.clientX - from.x;
    if (Math.abs(dx) < SWIPE_PX || Math.abs(dx) < Math.abs(touch.clientY - from.y)) return;
    Promise.resolve().then(() => info.handle.execute(dx < 0 ? 'next' : 'prev')).catch((err) => console.error(err));
  }, { passive: true });
}

// ---------------------------------------------------------------- start

export function initMobile() {
  ed.onChange(() => paint());
  ed.onOpen(onOpen);
  document.addEventListener('kavu-reading-change', () => paint());
  window.addEventListener('resize', () => {
    if (state.auto && readChoice() === null && queryChoice() === null) apply(touchPhone(), 'auto');
    paint();
  });
  initSwipe();
  apply(wanted(), 'start');
}

window.KavuSuiteMobile = Object.freeze({
  get active() { return state.active; },
  get choice() { return readChoice(); },
  set,
});

export default window.KavuSuiteMobile;
