// Start module of the application pages: the views (home and tabbed editor) with their history
// entries and titles, the tab bar, menus, file choosing and dropping, the task finder, keys, and
// the tab interface the bridge uses. Each start-up step is isolated so that one failing
// refinement is logged and the rest still start.
import theme from './theme.js';
import { t, fmt, toast, hydrate, mark } from './ui.js';
import { acceptFor, ACCEPT } from './formats.js';
import { ROUTES, routeFor } from './routes.js';
import * as prefs from './prefs.js';
import * as ed from './editors.js';
import { initTaskFinder } from './task-search.js';
import { initSiteHead } from './site-head.js';
import { initHome } from './home.js';
import { initMobile } from './mobile.js';
import { initMobileMenus } from './mobile-menus.js';
import { initPinch } from './pinch.js';
import { initRibbonEdges } from './ribbon-edges.js';
import { initRibbonLabels } from './ribbon-labels.js';
import { initRibbonLaunch } from './ribbon-launch.js';
import { initShortPc } from './short-pc.js';
import { initNotes } from './note.js';
import { isWebKit, watchSlides } from './webkit-slides.js';
import { installPdfPanelRule } from './pdf-panel.js';

const RAILS = ['writer', 'spread', 'present', 'pdf'];
const $ = (id) => document.getElementById(id);
const root = document.documentElement;
const reducedMotion = () => window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;

let view = 'home';
let finder = null;

function step(name, fn) {
  try {
    return fn();
  } catch (e) {
    console.error(`[kavu-suite] ${name}:`, e);
    return undefined;
  }
}

// ---------------------------------------------------------------- views and history

function pathFor(rail) {
  return (rail === 'home' ? '/' : `/${rail}`) + location.search;
}

function setView(rail) {
  view = rail;
  const home = $('view-home');
  const editors = $('view-editors');
  const onHome = rail === 'home';
  if (home) {
    home.classList.toggle('is-off', !onHome);
    home.inert = !onHome;
  }
  if (editors) {
    editors.classList.toggle('is-off', onHome);
    editors.inert = onHome;
  }
  root.classList.toggle('in-editor', !onHome);
  paintTitle();
}

function currentRailOfPath() {
  const r = routeFor(location.pathname);
  return r.key === 'home' ? 'home' : r.key;
}

function go(rail, { push = true } = {}) {
  if (rail !== 'home' && !RAILS.includes(rail)) rail = 'home';
  if (push && currentRailOfPath() !== rail) history.pushState({ rail }, '', pathFor(rail));
  setView(rail);
  if (rail === 'home') {
    ed.activate(null);
    const content = $('content');
    if (content) {
      if (!content.hasAttribute('tabindex')) content.tabIndex = -1;
      content.focus({ preventScroll: true });
    }
    return;
  }
  const snap = ed.snapshot();
  const own = ed.recentKeys().filter((k) => snap.tabs.some((x) => x.key === k && x.rail === rail));
  const first = snap.tabs.find((x) => x.rail === rail);
  const key = own[0] || (first && first.key);
  if (key) ed.activate(key);
  else startNew(ed.railEngine(rail));
}

function onTabsChange(snap) {
  if (snap.activeKey) {
    if (view !== snap.rail) {
      const fromHome = view === 'home';
      if (currentRailOfPath() !== snap.rail) {
        if (fromHome) history.pushState({ rail: snap.rail }, '', pathFor(snap.rail));
        else history.replaceState({ rail: snap.rail }, '', pathFor(snap.rail));
      }
      setView(snap.rail);
    }
  } else if (view !== 'home') {
    if (currentRailOfPath() !== 'home') history.pushState({ rail: 'home' }, '', pathFor('home'));
    setView('home');
  }
  paintTitle(snap);
  paintTabs(snap);
}

function paintTitle(snap = ed.snapshot()) {
  let title;
  if (view === 'home' || !snap.activeKey) {
    title = t(ROUTES[view === 'home' ? 'home' : view].title, 'web-meta');
  } else {
    title = snap.title || t(ROUTES[snap.rail].title, 'web-meta');
    if (snap.dirty) title += ' ●';
  }
  if (document.title !== title) document.title = title;
}

// ---------------------------------------------------------------- new documents

async function startNew(target) {
  try {
    const key = await ed.newDocument(target);
    return key;
  } catch (err) {
    toast(fmt('새 문서를 만들지 못했습니다.<small>{{0}}</small>', (err && err.message) || String(err)), { error: true });
    return false;
  }
}

function writerChoice() {
  const dlg = $('writer-create');
  if (!dlg) return;
  const done = () => {
    dlg.removeEventListener('close', done);
    const v = dlg.returnValue;
    dlg.returnValue = '';
    if (['hwp', 'writer', 'md', 'jtd'].includes(v)) startNew(v);
  };
  dlg.returnValue = '';
  dlg.addEventListener('close', done);
  closeMenus();
  if (typeof dlg.showModal === 'function') dlg.showModal(); else dlg.setAttribute('open', '');
}

// The Writer editor's own "new document" entries go to the site's format choice instead.
function takeWriterNew(e) {
  const entry = e.target.closest && e.target.closest('[data-kavu-new], .kavu-writer [data-action="new"], .kavu-writer [data-command="new-document"]');
  if (!entry || !entry.closest('.editor-host[data-app="writer"]')) return false;
  e.preventDefault();
  e.stopPropagation();
  const screen = entry.closest('.file-screen, [data-file-screen]');
  if (screen) screen.hidden = true;
  writerChoice();
  return true;
}

// ---------------------------------------------------------------- choosing and opening files

function pick(key) {
  const input = $('file-input');
  if (!input) return;
  input.accept = key ? acceptFor(key) : ACCEPT;
  input.value = '';
  input.click();
}

export async function openFiles(files) {
  const list = [...(files || [])];
  if (!list.length) return false;
  let key = false;
  try {
    key = await ed.openFile(list[0]);
  } catch (err) {
    toast(fmt('파일을 열지 못했습니다.<small>{{0}}</small>', (err && err.message) || String(err)), { error: true });
    return false;
  }
  if (list.length > 1) {
    toast(fmt('한 번에 한 파일씩 엽니다.<small>{{0}}을(를) 열었습니다. 나머지 {{1}}개는 하나씩 끌어 놓아 주세요.</small>', list[0].name, list.length - 1));
  }
  return key;
}

// ---------------------------------------------------------------- tab bar

let painted = '';
let dragging = null;

function stripSuite(name) {
  return String(name).replace(/\s+[-–—|]\s+KAVU\s+\S+$/, '');
}

function paintTabs(snap = ed.snapshot()) {
  const list = $('tabs');
  if (!list) return;
  const sig = JSON.stringify([snap.activeKey, snap.tabs.map((x) => [x.key, x.name, x.dirty, x.loading, x.failed]),
    window.KavuI18n ? window.KavuI18n.locale : '', !!ed.popOutFn()]);
  if (sig === painted || dragging) return;
  painted = sig;
  list.textContent = '';
  for (const x of snap.tabs) {
    const active = x.key === snap.activeKey;
    const el = document.createElement('div');
    el.className = 'tab';
    el.classList.toggle('is-dirty', x.dirty);
    el.classList.toggle('is-loading', x.loading && !x.failed);
    el.classList.toggle('has-pop', !!ed.popOutFn());
    el.classList.toggle('is-active', active);
    el.dataset.key = x.key;
    el.dataset.app = x.rail;
    el.setAttribute('role', 'tab');
    el.setAttribute('aria-selected', String(active));
    el.setAttribute('aria-controls', `editor-${x.key}`);
    el.tabIndex = active ? 0 : -1;
    el.innerHTML = `<span class="tab-mark">${mark(x.id, { size: 24 })}</span><span class="tab-name"></span>` +
      '<span class="tab-dot" role="img"></span>';
    el.querySelector('.tab-name').textContent = stripSuite(x.name);
    el.querySelector('.tab-dot').setAttribute('aria-label', t('저장 안 함'));
    if (ed.popOutFn()) {
      const pop = document.createElement('button');
      pop.type = 'button';
      pop.className = 'tab-pop';
      pop.tabIndex = -1;
      pop.setAttribute('aria-label', t('새 창으로 열기'));
      pop.title = t('새 창으로 열기');
      // Drawn, not a character: no font the system is sure to have holds a "new window" sign.
      pop.innerHTML = '<svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"><path d="M9 2.5h4.5V7M13.5 2.5 8 8"/><path d="M12 10v3.5H2.5V4H6"/></svg>';
      el.appendChild(pop);
    }
    const close = document.createElement('button');
    close.type = 'button';
    close.className = 'tab-close';
    close.tabIndex = -1;
    close.setAttribute('aria-label', t('탭 닫기'));
    close.title = t('탭 닫기');
    close.textContent = '×';
    el.appendChild(close);
    list.appendChild(el);
  }
  fitTabs();
  scheduleColour(snap.activeKey);
}

function fitTabs() {
  const list = $('tabs');
  if (!list) return;
  list.classList.remove('is-dense');
  if (list.scrollWidth > list.clientWidth + 1) list.classList.add('is-dense');
  const active = list.querySelector('.tab.is-active');
  if (active && typeof active.scrollIntoView === 'function') active.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

function showTip(tabEl) {
  const tip = $('tab-tip');
  const list = $('tabs');
  if (!tip || !list) return;
  const nameEl = tabEl.querySelector('.tab-name');
  const cut = nameEl && nameEl.scrollWidth > nameEl.clientWidth + 1;
  if (!list.classList.contains('is-dense') && !cut) { tip.hidden = true; return; }
  const x = ed.snapshot().tabs.find((s) => s.key === tabEl.dataset.key);
  if (!x) return;
  tip.textContent = stripSuite(x.name) + (x.dirty ? ' · ' + t('저장 안 함') : '');
  tip.hidden = false;
  const r = tabEl.getBoundingClientRect();
  const w = tip.offsetWidth;
  const left = Math.max(8, Math.min(window.innerWidth - 8 - w, r.left + r.width / 2 - w / 2));
  tip.style.left = `${left}px`;
  tip.style.top = `${r.bottom + 6}px`;
}

function hideTip() {
  const tip = $('tab-tip');
  if (tip) tip.hidden = true;
}

function focusTab(el) {
  if (!el) return;
  $('tabs').querySelectorAll('.tab').forEach((x) => { x.tabIndex = x === el ? 0 : -1; });
  el.focus();
}

function initTabBar() {
  const list = $('tabs');
  if (!list) return;
  list.addEventListener('click', (e) => {
    const tabEl = e.target.closest('.tab');
    if (!tabEl) return;
    const key = tabEl.dataset.key;
    if (e.target.closest('.tab-close')) { ed.closeTab(key); return; }
    if (e.target.closest('.tab-pop')) { const fn = ed.popOutFn(); if (fn) fn(key); return; }
    ed.activate(key);
  });
  list.addEventListener('auxclick', (e) => {
    const tabEl = e.target.closest('.tab');
    if (tabEl && e.button === 1) { e.preventDefault(); ed.closeTab(tabEl.dataset.key); }
  });
  list.addEventListener('mousedown', (e) => { if (e.button === 1) e.preventDefault(); });
  list.addEventListener('keydown', (e) => {
    const tabEl = e.target.closest('.tab');
    if (!tabEl) return;
    const tabs = [...list.querySelectorAll('.tab')];
    const i = tabs.indexOf(tabEl);
    const key = tabEl.dataset.key;
    if (e.ctrlKey && e.shiftKey && (e.key === 'ArrowLeft' || e.key === 'ArrowRight')) {
      e.preventDefault();
      const to = Math.max(0, Math.min(tabs.length - 1, i + (e.key === 'ArrowLeft' ? -1 : 1)));
      ed.moveTab(key, to);
      focusTab($('tabs').querySelector(`.tab[data-key="${key}"]`));
      return;
    }
    switch (e.key) {
      case 'ArrowLeft': e.preventDefault(); focusTab(tabs[(i - 1 + tabs.length) % tabs.length]); break;
      case 'ArrowRight': e.preventDefault(); focusTab(tabs[(i + 1) % tabs.length]); break;
      case 'Home': e.preventDefault(); focusTab(tabs[0]); break;
      case 'End': e.preventDefault(); focusTab(tabs[tabs.length - 1]); break;
      case 'Delete': e.preventDefault(); ed.closeTab(key); break;
      case 'Enter':
      case ' ': e.preventDefault(); ed.activate(key); break;
      default:
    }
  });
  list.addEventListener('pointerover', (e) => {
    const tabEl = e.target.closest('.tab');
    if (tabEl) showTip(tabEl);
  });
  list.addEventListener('pointerleave', hideTip);

  // Drag to reorder: live while moving (passing another tab's middle swaps), committed on release.
  list.addEventListener('pointerdown', (e) => {
    const tabEl = e.target.closest('.tab');
    if (!tabEl || e.button !== 0 || e.target.closest('button')) return;
    const start = e.clientX;
    let moved = false;
    const onMove = (ev) => {
      if (!moved && Math.abs(ev.clientX - start) < 6) return;
      if (!moved) {
        moved = true;
        dragging = tabEl.dataset.key;
        tabEl.classList.add('is-dragging');
        hideTip();
      }
      for (const other of list.querySelectorAll('.tab')) {
        if (other === tabEl) continue;
        const r = other.getBoundingClientRect();
        const mid = r.left + r.width / 2;
        const before = tabEl.compareDocumentPosition(other) & Node.DOCUMENT_POSITION_PRECEDING;
        if (before && ev.clientX < mid) list.insertBefore(tabEl, other);
        else if (!before && ev.clientX > mid) list.insertBefore(tabEl, other.nextSibling);
      }
    };
    const onUp = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onUp);
      if (!moved) return;
      tabEl.classList.remove('is-dragging');
      const key = dragging;
      dragging = null;
      const index = [...list.querySelectorAll('.tab')].indexOf(tabEl);
      painted = '';
      ed.moveTab(key, index);
      // The click that ends a drag must not also activate.
      list.addEventListener('click', (c) => { c.stopPropagation(); }, { capture: true, once: true });
      setTimeout(() => { painted = ''; paintTabs(); }, 0);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onUp);
  });
  window.addEventListener('resize', () => fitTabs());
}

// Tab colour: what the editor shows at the top left of the stage becomes the tab's background.
let colourTimers = [];

function scheduleColour(key) {
  colourTimers.forEach(clearTimeout);
  colourTimers = key ? [60, 400, 1500].map((ms) => setTimeout(() => sampleColour(key), ms)) : [];
}

function parseColour(s) {
  const m = /rgba?\(\s*([\d.]+)[,\s]+([\d.]+)[,\s]+([\d.]+)(?:\s*[,/]\s*([\d.]+%?))?\s*\)/.exec(s || '');
  if (!m) return null;
  let a = m[4] === undefined ? 1 : parseFloat(m[4]);
  if (m[4] && m[4].endsWith('%')) a /= 100;
  return { r: +m[1], g: +m[2], b: +m[3], a };
}

export function sampleColour(key) {
  const st = $('stage');
  const tabEl = $('tabs')?.querySelector(`.tab[data-key="${key}"]`);
  if (!st || !tabEl || ed.activeKey() !== key) return null;
  const box = st.getBoundingClientRect();
  const x = box.left + Math.min(240, box.width / 3);
  const y = box.top + 2;
  let doc = document;
  let px = x;
  let py = y;
  for (let depth = 0; depth < 4; depth++) {
    const stack = doc.elementsFromPoint(px, py);
    let found = null;
    for (const el of stack) {
      if (doc === document && !st.contains(el)) continue;
      if (el.tagName === 'IFRAME') {
        try {
          const inner = el.contentDocument;
          if (inner) {
            const r = el.getBoundingClientRect();
            doc = inner;
            px -= r.left;
            py -= r.top;
            found = 'frame';
            break;
          }
        } catch { /* another origin */ }
      }
      const c = parseColour(getComputedStyle(el).backgroundColor);
      if (c && c.a > 0.9) { found = c; break; }
    }
    if (found === 'frame') continue;
    if (found) {
      const lum = (0.2126 * found.r + 0.7152 * found.g + 0.0722 * found.b) / 255;
      tabEl.style.background = `rgb(${found.r}, ${found.g}, ${found.b})`;
      tabEl.style.color = lum <= 0.6 ? '#fff' : '';
      tabEl.classList.add('has-colour');
      return found;
    }
    break;
  }
  return null;
}

// ---------------------------------------------------------------- menus

let openMenu = null;

function closeMenus() {
  if (!openMenu) return;
  openMenu.menu.hidden = true;
  openMenu.button.setAttribute('aria-expanded', 'false');
  openMenu = null;
}

function toggleMenu(button, menu) {
  if (openMenu && openMenu.menu === menu) { closeMenus(); return; }
  closeMenus();
  menu.hidden = false;
  const r = button.getBoundingClientRect();
  menu.style.top = `${r.bottom + 4}px`;
  const left = Math.min(window.innerWidth - menu.offsetWidth - 8, r.left);
  menu.style.left = `${Math.max(8, left)}px`;
  button.setAttribute('aria-expanded', 'true');
  openMenu = { button, menu };
  paintMenus();
  menu.querySelector('button')?.focus();
}

function paintMenus() {
  const mode = theme.get().mode;
  document.querySelectorAll('#rail-menu [data-mode]').forEach((b) => b.setAttribute('aria-checked', String(b.dataset.mode === mode)));
  const locale = window.KavuI18n ? window.KavuI18n.locale : root.lang || 'ko';
  document.querySelectorAll('#rail-menu [data-lang]').forEach((b) => b.setAttribute('aria-checked', String(b.dataset.lang === locale)));
  const fold = prefs.get('ribbonFold');
  const openMode = prefs.get('openMode');
  const f = document.querySelector('#rail-menu [data-pref="ribbonFold"]');
  if (f) { f.setAttribute('aria-checked', String(fold)); f.querySelector('[data-pref-value]').textContent = t(fold ? '켬' : '끔'); }
  const o = document.querySelector('#rail-menu [data-pref="openMode"]');
  if (o) { o.setAttribute('aria-checked', String(openMode === 'edit')); o.querySelector('[data-pref-value]').textContent = t(openMode === 'edit' ? '바로 편집' : '보기 먼저'); }
}

function initMenus() {
  const add = $('tab-add');
  const gear = $('tab-gear');
  const addMenu = $('add-menu');
  const railMenu = $('rail-menu');
  if (add && addMenu) add.addEventListener('click', () => toggleMenu(add, addMenu));
  if (gear && railMenu) gear.addEventListener('click', () => toggleMenu(gear, railMenu));
  document.addEventListener('pointerdown', (e) => {
    if (!openMenu) return;
    if (openMenu.menu.contains(e.target) || openMenu.button.contains(e.target)) return;
    closeMenus();
  }, true);
  window.addEventListener('blur', closeMenus);
  window.addEventListener('resize', closeMenus);
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || !openMenu) return;
    const b = openMenu.button;
    closeMenus();
    b.focus();
  });
  for (const menu of [addMenu, railMenu]) {
    if (!menu) continue;
    menu.addEventListener('keydown', (e) => {
      const items = [...menu.querySelectorAll('button')].filter((b) => b.offsetParent !== null);
      const i = items.indexOf(document.activeElement);
      let to = -1;
      if (e.key === 'ArrowDown') to = (i + 1) % items.length;
      else if (e.key === 'ArrowUp') to = (i - 1 + items.length) % items.length;
      else if (e.key === 'Home') to = 0;
      else if (e.key === 'End') to = items.length - 1;
      else if (e.key === 'Escape') { e.preventDefault(); const b = openMenu && openMenu.button; closeMenus(); b?.focus(); return; }
      if (to >= 0) { e.preventDefault(); items[to].focus(); }
    });
  }
  if (railMenu) {
    railMenu.addEventListener('click', (e) => {
      const b = e.target.closest('button');
      if (!b) return;
      if (b.dataset.mode) theme.set({ skin: 'simple', mode: b.dataset.mode });
      else if (b.dataset.lang && window.KavuI18n) window.KavuI18n.setLocale(b.dataset.lang).catch((err) => console.error(err));
      else if (b.dataset.pref === 'ribbonFold') prefs.set('ribbonFold', !prefs.get('ribbonFold'));
      else if (b.dataset.pref === 'openMode') prefs.set('openMode', prefs.get('openMode') === 'edit' ? 'read' : 'edit');
      paintMenus();
    });
  }
  if (addMenu) addMenu.addEventListener('click', (e) => { if (e.target.closest('button')) closeMenus(); });
}

// ---------------------------------------------------------------- page-wide clicks

function scrollToTarget(sel) {
  const target = sel && document.querySelector(sel.startsWith('#') ? sel : `#${sel}`);
  if (target) target.scrollIntoView({ behavior: reducedMotion() ? 'auto' : 'smooth', block: 'start' });
}

function initClicks() {
  document.addEventListener('click', (e) => {
    if (takeWriterNew(e)) return;
    const el = e.target.closest && e.target.closest('[data-go], [data-scroll], [data-writer-create], [data-new], [data-pick], [data-action="pick"], [data-retry], [data-reload]');
    if (!el) return;
    if (el.closest('.kavu-embed') && !el.closest('.ed-loading')) return; // the editors' own controls
    if (el.hasAttribute('data-go')) {
      if (e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
      e.preventDefault();
      closeMenus();
      go(el.dataset.go || 'home');
    } else if (el.hasAttribute('data-scroll')) {
      if (view !== 'home') return;
      e.preventDefault();
      scrollToTarget(el.dataset.scroll || el.getAttribute('href'));
    } else if (el.hasAttribute('data-writer-create')) {
      e.preventDefault();
      writerChoice();
    } else if (el.hasAttribute('data-new')) {
      e.preventDefault();
      closeMenus();
      startNew(el.dataset.new);
    } else if (el.hasAttribute('data-pick')) {
      e.preventDefault();
      pick(el.dataset.pick);
    } else if (el.getAttribute('data-action') === 'pick') {
      e.preventDefault();
      closeMenus();
      pick('');
    } else if (el.hasAttribute('data-retry')) {
      e.preventDefault();
      ed.retry(el.dataset.retry);
    } else if (el.hasAttribute('data-reload')) {
      e.preventDefault();
      location.reload();
    }
  }, true);
  const warmOnce = (e) => {
    const el = e.target.closest && e.target.closest('[data-go], [data-new], [data-writer-create], .task');
    if (!el || el.dataset.warmed) return;
    el.dataset.warmed = '1';
    const target = el.dataset.go || el.dataset.new || el.dataset.rail || (el.hasAttribute('data-writer-create') ? 'writer' : '');
    if (target && target !== 'home') ed.warm(target);
  };
  document.addEventListener('pointerover', warmOnce);
  const input = $('file-input');
  if (input) {
    input.addEventListener('change', () => {
      const f = input.files && input.files[0];
      if (f) openFiles([f]);
    });
  }
}

// ---------------------------------------------------------------- drop overlay

function initDrop() {
  const veil = $('veil');
  if (!veil) return;
  let lastOver = 0;
  let timer = 0;
  const hide = () => {
    veil.hidden = true;
    clearInterval(timer);
    timer = 0;
  };
  const carriesFiles = (e) => e.dataTransfer && [...(e.dataTransfer.types || [])].includes('Files');
  const allImages = (e) => {
    const items = [...((e.dataTransfer && e.dataTransfer.items) || [])];
    return items.length > 0 && items.every((i) => i.kind === 'file' && /^image\//.test(i.type));
  };
  const onDrag = (e) => {
    if (!carriesFiles(e)) return;
    if (view !== 'home' && allImages(e)) return; // the editor takes pictures itself
    lastOver = Date.now();
    if (veil.hidden) {
      veil.hidden = false;
      timer = setInterval(() => { if (Date.now() - lastOver > 600) hide(); }, 200);
    }
    if (view === 'home' || e.target === veil || veil.contains(e.target)) e.preventDefault();
  };
  document.addEventListener('dragenter', onDrag);
  document.addEventListener('dragover', onDrag);
  veil.addEventListener('dragover', (e) => { lastOver = Date.now(); e.preventDefault(); });
  veil.addEventListener('dragleave', (e) => { if (e.target === veil && !veil.contains(e.relatedTarget)) hide(); });
  veil.addEventListener('drop', (e) => {
    e.preventDefault();
    hide();
    openFiles(e.dataTransfer ? e.dataTransfer.files : []);
  });
  window.addEventListener('blur', hide);
  document.addEventListener('drop', (e) => { if (view === 'home' && carriesFiles(e)) e.preventDefault(); });
}

// ---------------------------------------------------------------- keys

function typing(el) {
  if (!el) return false;
  return el.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName);
}

function initKeys() {
  document.addEventListener('keydown', (e) => {
    const mod = e.metaKey || e.ctrlKey;
    const k = e.key.toLowerCase();
    if (mod && !e.altKey && !e.shiftKey && k === 'p' && !e.defaultPrevented && view !== 'home') {
      const info = ed.activeInfo();
      if (info && info.handle) {
        e.preventDefault();
        ed.printDocument(info.id, { shortcut: true });
      }
      return;
    }
    if (view !== 'home') return;
    if ((mod && k === 'k') || (e.key === '/' && !mod && !typing(e.target))) {
      if (finder && !finder.isOpen()) {
        e.preventDefault();
        finder.open();
      }
    } else if (mod && k === 'o') {
      e.preventDefault();
      pick('');
    }
  });
  window.addEventListener('beforeunload', (e) => {
    if (!ed.anyDirty()) return;
    e.preventDefault();
    e.returnValue = '';
  });
}

// ---------------------------------------------------------------- theme, language, immersive

function initThemeAndLanguage() {
  const mode = () => theme.get().mode;
  ed.configure({ mode: mode(), locale: window.KavuI18n ? window.KavuI18n.locale : root.lang || 'ko' });
  document.addEventListener('kavu-theme-change', () => {
    ed.setTheme(mode());
    paintMenus();
    setTimeout(() => scheduleColour(ed.activeKey()), 120);
  });
  ed.onThemeRequest(({ mode: m }) => {
    if (m !== mode()) theme.set({ skin: 'simple', mode: m });
  });
  document.addEventListener('kavu-locale-change', (e) => {
    const locale = (e.detail && e.detail.locale) || 'ko';
    ed.setLocale(locale).catch((err) => toast(fmt('{{0}}', (err && err.message) || String(err)), { error: true }));
    painted = '';
    paintTabs();
    paintTitle();
    paintMenus();
  });
}

// ---------------------------------------------------------------- task finder

function chooseTask(task) {
  if (task.make) {
    if (task.product === 'writer') writerChoice();
    else startNew(task.product);
    return;
  }
  pick(task.product);
  if (task.steps.length > 1) {
    const rest = task.steps.slice(1).map((s) => `<small>${t(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`)}</small>`).join('');
    toast(`<b>${t(task.title).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`)}</b>${rest}`, { ms: 8000 });
  }
}

// ---------------------------------------------------------------- start

function homeFragment() {
  const frag = location.hash.replace(/^#/, '');
  if (!frag) return;
  history.replaceState(history.state, '', location.pathname + location.search);
  if (frag === 'search') {
    if (finder) finder.open();
  } else if (frag === 'open') {
    const drop = $('drop');
    if (drop) {
      drop.scrollIntoView({ block: 'center' });
      drop.querySelector('.drop-pick')?.focus();
    }
  } else {
    const el = document.getElementById(decodeURIComponent(frag));
    if (el) el.scrollIntoView({ block: 'start' });
  }
}

function start() {
  step('marks', () => hydrate(document));
  step('view', () => {
    const editors = $('view-editors');
    if (editors) {
      editors.classList.add('is-off');
      editors.inert = true;
    }
  });
  step('site head', () => initSiteHead({ home: true }));
  step('home', () => initHome(document));
  step('tab bar', initTabBar);
  step('menus', initMenus);
  step('clicks', initClicks);
  step('drop', initDrop);
  step('keys', initKeys);
  step('theme', initThemeAndLanguage);
  step('task finder', () => {
    finder = initTaskFinder({ translate: (s) => t(s), mark: (p) => mark(p, { size: 28 }), onChoose: chooseTask });
    document.querySelectorAll('[data-action="search"]').forEach((b) => b.addEventListener('click', () => finder && finder.open()));
  });
  step('pdf panel', () => installPdfPanelRule());
  step('webkit slides', () => {
    if (!isWebKit()) return;
    const watched = new WeakSet();
    ed.onOpen(({ id, key }) => {
      const host = id === 'slides' && document.getElementById(`editor-${key}`);
      if (host && !watched.has(host)) {
        watched.add(host);
        watchSlides(host);
      }
    });
  });
  step('phone layout', initMobile);
  step('phone menus', () => initMobileMenus());
  step('pinch', () => initPinch());
  step('ribbon edges', () => initRibbonEdges());
  step('ribbon labels', () => initRibbonLabels());
  step('ribbon launch', () => initRibbonLaunch());
  step('short window', initShortPc);
  step('notes', initNotes);
  ed.onChange(onTabsChange);
  window.KavuSuiteTabs = ed.KavuSuiteTabs;
  window.addEventListener('popstate', () => go(currentRailOfPath(), { push: false }));

  const params = new URLSearchParams(location.search);
  const wanted = params.get('new');
  if (wanted && ed.ENGINES[wanted]) {
    params.delete('new');
    const rail = ed.ENGINES[wanted].rail;
    const q = params.toString();
    history.replaceState({ rail }, '', `/${rail}${q ? `?${q}` : ''}${location.hash}`);
    setView(rail);
    startNew(wanted);
  } else {
    const rail = currentRailOfPath();
    const wantPath = rail === 'home' ? '/' : null;
    if (wantPath && location.pathname !== '/') history.replaceState({ rail }, '', '/' + location.search + location.hash);
    else history.replaceState({ rail }, '', location.href);
    if (rail === 'home') {
      setView('home');
      step('fragment', homeFragment);
    } else {
      go(rail, { push: false });
    }
  }
  paintTitle();
}

start();
