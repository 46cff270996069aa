// The HWP studio: the page inside the editor's frame. The document lives in the engine worker,
// which lays it out and paints each page; this page shows the pages it is asked for (those in
// view, at the screen's pixel ratio), keeps the caret and the selection, and turns keys, the
// input method and the ribbon into edits. The entry module drives it through the settings it
// leaves on the frame element; opened on its own, the page still views, edits and downloads.

import { bootEngine, drawingFor } from './engine.js';
import { translator, loadCatalog } from './i18n.js';
import { buildRibbon } from './ribbon.js';
import { comparePos, samePara, orderRange, sameCell, acrossCells } from './positions.js';
import { tsvOf, htmlOf, rowsOfTsv, rowsOfHtml } from './cells.js';
import './studio.css';
import { takeDroppedFiles } from '../../../../lib/editor-kit/file-drop.js';

const META = (n) => document.querySelector(`meta[name="${n}"]`)?.content || '';
const ENGINE_FILES = {
  worker: META('kavu-hwp-worker'), wasm: META('kavu-hwp-wasm'),
  canvaskit: document.querySelector('meta[name="kavu-hwp-canvaskit"]').dataset.file,
};
export { drawingFor };
const GAP = 16;
const ZOOMS = [0.5, 0.67, 0.75, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3];

function el(tag, attrs = {}, children = []) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'text') e.textContent = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else if (v !== false && v != null) e.setAttribute(k, v === true ? '' : v);
  }
  for (const c of children) if (c) e.append(c);
  return e;
}

function standaloneHost() {
  const params = new URLSearchParams(location.search);
  return {
    locale: params.get('lang') || 'ko',
    theme: { mode: 'light' },
    catalog: null,
    storage: null,
    fontsSystem: params.get('fonts') === 'system',
    renderer: params.get('renderer') || 'auto',
    dirty() {}, changed() {}, title() {}, error(e) { console.error(e); }, blocked() {},
    openFile: null,
    async save({ saveAs } = {}, studio) {
      const fmt = /\.hwpx$/i.test(studio.name) ? 'hwpx' : 'hwp';
      const { bytes } = await studio.export(fmt);
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([bytes], { type: fmt === 'hwp' ? 'application/x-hwp' : 'application/hwp+zip' }));
      a.download = studio.name || `document.${fmt}`;
      if (saveAs) { window.__kavuSaveIntent = 'save-as'; window.__kavuSaveIntentAt = Date.now(); }
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 60000);
      studio.saved();
    },
  };
}

export function start(host) {
  let t = translator(host.locale, host.catalog);
  const store = host.storage;
  const pref = (k, d) => { try { return (store && store.getItem(`studio:${k}`)) || d; } catch { return d; } };
  const setPref = (k, v) => { try { if (store) store.setItem(`studio:${k}`, String(v)); } catch { /* full */ } };

  const started = bootEngine(location.href, ENGINE_FILES, { fontsSystem: host.fontsSystem, renderer: host.renderer });
  const { engine } = started;
  // Web fonts that arrive after a page was painted: every page is painted again.
  engine.listen((event, data) => {
    if (event === 'pages') { relaid(data.pages); return; }
    if (event !== 'fonts') return;
    painted.forEach((p) => { p.revision = -1; });
    schedulePaint();
  });
  const booted = started.booted.then((r) => { renderer = r.renderer; return r; });
  let renderer = null; // what the worker draws with, once it has started

  let pages = [];          // {width, height} in page pixels (96 per inch)
  let tops = [];           // each page's top inside the scroller, in CSS pixels
  let zoom = Math.min(3, Math.max(0.25, Number(pref('zoom', '1')) || 1));
  let name = '';
  let dirty = false;
  let revision = 0;        // changes with every edit; pictures and layouts are cached per revision
  let savedRevision = 0;
  let caret = null;        // a position as the engine answers it
  let anchor = null;       // the other end of the selection, or null
  let readOnly = false;
  let lock = null;
  let composing = false;
  let disposed = false;
  let lastExport = null;   // {revision, format, bytes, losses}
  let opened = false;
  const painted = new Map(); // page -> {revision, scale, canvas}
  const layouts = new Map(); // page -> {revision, runs}

  // Markup.
  const app = el('div', { class: 'hwp-app' });
  const ribbon = buildRibbon({ el, t: (s) => t(s), run: (cmd, arg) => execute(cmd, arg) });
  const scroller = el('main', { class: 'hwp-scroller', tabindex: '-1', 'data-kavu-doc': '' });
  const stack = el('div', { class: 'hwp-stack' });
  const caretEl = el('div', { class: 'hwp-caret', hidden: true });
  const input = el('textarea', {
    class: 'hwp-input', 'aria-label': 'HWP 문서', autocapitalize: 'off', autocomplete: 'off', spellcheck: 'false', rows: '1',
  });
  stack.append(caretEl, input);
  scroller.append(stack);
  const pageText = el('span', { class: 'hwp-pageno' });
  const zoomText = el('span', { class: 'hwp-zoomtext' });
  const message = el('span', { class: 'hwp-message', role: 'status' });
  const status = el('footer', { class: 'hwp-status' }, [pageText, message, el('span', { class: 'hwp-spacer' }), zoomText]);
  const errorBox = el('div', { class: 'hwp-error', hidden: true, role: 'alert' });
  const watermark = el('div', { class: 'hwp-watermark', 'aria-hidden': 'true', hidden: true });
  app.append(ribbon.element, scroller, status, errorBox, watermark);
  document.body.append(app);
  relabel();

  function relabel() {
    ribbon.relabel();
    input.setAttribute('aria-label', t('HWP 문서'));
    showZoom();
    showPage();
  }

  // ---- layout and painting -------------------------------------------------------------------

  function layout() {
    tops = [];
    let y = GAP;
    let widest = 0;
    for (const p of pages) {
      tops.push(y);
      y += p.height * zoom + GAP;
      widest = Math.max(widest, p.width * zoom);
    }
    stack.style.height = `${y}px`;
    stack.style.width = `${widest + GAP * 2}px`;
    const have = stack.querySelectorAll('.hwp-page');
    for (let i = have.length; i < pages.length; i++) stack.insertBefore(el('div', { class: 'hwp-page', 'data-page': String(i) }), caretEl);
    for (let i = pages.length; i < have.length; i++) {
      have[i].remove();
      if (painted.delete(i)) engine.queue('release', { page: i }).catch(() => {});
    }
    stack.querySelectorAll('.hwp-page').forEach((d, i) => {
      const p = pages[i];
      d.style.top = `${tops[i]}px`;
      d.style.width = `${p.width * zoom}px`;
      d.style.height = `${p.height * zoom}px`;
      d.style.left = `calc(50% - ${(p.width * zoom) / 2}px)`;
    });
  }

  function pageEl(i) { return stack.querySelector(`.hwp-page[data-page="${i}"]`); }

  function visiblePages() {
    const top = scroller.scrollTop;
    const bottom = top + scroller.clientHeight;
    const out = [];
    for (let i = 0; i < pages.length; i++) {
      const a = tops[i];
      const b = a + pages[i].height * zoom;
      if (b >= top - 200 && a <= bottom + 200) out.push(i);
    }
    return out;
  }

  let paintJob = null;
  let paintAgain = false;
  function schedulePaint() {
    if (paintJob) { paintAgain = true; return paintJob; }
    paintJob = (async () => {
      do {
        paintAgain = false;
        await paintVisible();
      } while (paintAgain && !disposed);
    })().catch((e) => showError(e)).finally(() => { paintJob = null; });
    return paintJob;
  }

  async function paintVisible() {
    const want = visiblePages();
    const scale = zoom * (window.devicePixelRatio || 1);
    // Pages far from the view give their pictures back.
    for (const [i, p] of painted) {
      if (!want.includes(i) && Math.abs(i - (want[0] ?? 0)) > 2) { p.canvas.remove(); painted.delete(i); engine.queue('release', { page: i }).catch(() => {}); }
    }
    for (const i of want) {
      const have = painted.get(i);
      if (have && have.revision === revision && have.scale === scale) continue;
      const rev = revision;
      const holder = pageEl(i);
      if (!holder) continue;
      let canvas = have ? have.canvas : null;
      // The browser's canvas in the worker draws straight into the page's own canvas, once
      // handed over; CanvasKit's pictures, and browsers that cannot hand a canvas over, come
      // back as bitmaps.
      let target = null;
      if (!canvas) {
        canvas = el('canvas', { class: 'hwp-canvas' });
        if (renderer === 'canvas2d' && typeof canvas.transferControlToOffscreen === 'function') {
          try { target = canvas.transferControlToOffscreen(); canvas.dataset.shown = 'worker'; } catch { target = null; }
        }
      }
      const img = await engine.queue('draw', { page: i, scale, target }, target ? [target] : []);
      if (disposed) { img.close?.(); return; }
      if (!canvas.isConnected) holder.prepend(canvas);
      if (!img.shown) {
        canvas.width = img.width;
        canvas.height = img.height;
        canvas.getContext('2d').drawImage(img, 0, 0);
        img.close();
      }
      painted.set(i, { revision: rev, scale, canvas });
      holder.classList.add('is-painted');
      // Paint times for the benchmark's keystroke-to-paint figure, when it asks for them.
      if (window.__kavuHwpPaints) window.__kavuHwpPaints.push(performance.now());
      if (i === want[0]) firstPaint();
    }
    drawSelection();
  }

  let firstPaintDone = null;
  let firstPaintResolve = null;
  function firstPaint() {
    if (firstPaintResolve) { firstPaintResolve(performance.now()); firstPaintResolve = null; }
  }

  scroller.addEventListener('scroll', () => { schedulePaint(); showPage(); }, { passive: true });
  new ResizeObserver(() => { schedulePaint(); }).observe(scroller);
  matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener?.('change', () => schedulePaint());

  function currentPage() {
    const mid = scroller.scrollTop + scroller.clientHeight / 3;
    let k = 0;
    for (let i = 0; i < tops.length; i++) if (tops[i] <= mid) k = i;
    return k;
  }
  function showPage() {
    pageText.textContent = pages.length ? `${t('쪽')} ${currentPage() + 1} / ${pages.length}` : '';
  }
  function showZoom() { zoomText.textContent = `${Math.round(zoom * 100)}%`; ribbon.setZoom(Math.round(zoom * 100)); }

  function setZoom(z, keepPoint) {
    z = Math.min(3, Math.max(0.25, z));
    if (Math.abs(z - zoom) < 1e-3) return;
    const ratio = z / zoom;
    const anchorY = keepPoint ?? scroller.clientHeight / 2;
    const docY = scroller.scrollTop + anchorY;
    zoom = z;
    setPref('zoom', z);
    layout();
    scroller.scrollTop = docY * ratio - anchorY;
    showZoom();
    placeCaret();
    schedulePaint();
  }
  function stepZoom(dir) {
    const i = ZOOMS.findIndex((z) => z >= zoom - 1e-3);
    const k = dir > 0 ? ZOOMS.find((z) => z > zoom + 1e-3) : [...ZOOMS].reverse().find((z) => z < zoom - 1e-3);
    setZoom(k ?? ZOOMS[Math.max(0, i)]);
  }
  function fitWidth() {
    const w = Math.max(...pages.map((p) => p.width), 1);
    setZoom((scroller.clientWidth - GAP * 2 - 8) / w);
  }
  scroller.addEventListener('wheel', (e) => {
    if (!(e.ctrlKey || e.metaKey)) return;
    e.preventDefault();
    const r = scroller.getBoundingClientRect();
    setZoom(zoom * (e.deltaY < 0 ? 1.1 : 1 / 1.1), e.clientY - r.top);
  }, { passive: false });

  // ---- positions, caret and selection --------------------------------------------------------

  function pointToPage(clientX, clientY) {
    const r = stack.getBoundingClientRect();
    const y = clientY - r.top;
    let page = 0;
    for (let i = 0; i < tops.length; i++) if (tops[i] <= y) page = i;
    const holder = pageEl(page);
    const pr = holder.getBoundingClientRect();
    return { page, x: (clientX - pr.left) / zoom, y: (clientY - pr.top) / zoom };
  }

  async function hit(page, x, y) {
    const h = await engine.queue('hitTest', { page, x, y });
    if (!h || h.sectionIndex === undefined) return null;
    delete h.cursorRect;
    return h;
  }

  let caretRect = null;
  let caretRectOf = null;  // the caret position caretRect was measured for
  async function placeCaret(scrollIntoView = false) {
    if (area) { await placeAreaCaret(); return; }
    if (!caret) { caretEl.hidden = true; return; }
    const want = caret;
    const r = await engine.queue('cursorRect', { pos: want }).catch(() => null);
    if (want !== caret || !r || r.pageIndex === undefined) return;
    caretRectOf = want;
    showCaret(r, scrollIntoView);
  }

  function showCaret(r, scrollIntoView) {
    caretRect = r;
    const x = tops.length ? (pageEl(r.pageIndex)?.offsetLeft ?? 0) + r.x * zoom : 0;
    const y = (tops[r.pageIndex] ?? 0) + r.y * zoom;
    const h = Math.max(8, r.height * zoom);
    Object.assign(caretEl.style, { left: `${x}px`, top: `${y}px`, height: `${h}px` });
    caretEl.hidden = readOnly || !!anchor;
    Object.assign(input.style, { left: `${x}px`, top: `${y}px`, height: `${h}px`, fontSize: `${Math.max(10, h * 0.8)}px` });
    caretEl.classList.remove('is-blinking');
    void caretEl.offsetWidth;
    caretEl.classList.add('is-blinking');
    if (scrollIntoView) {
      const top = scroller.scrollTop;
      if (y < top + 8) scroller.scrollTop = y - 40;
      else if (y + h > top + scroller.clientHeight - 8) scroller.scrollTop = y + h - scroller.clientHeight + 40;
    }
  }

  async function pageLayout(i) {
    const have = layouts.get(i);
    if (have && have.revision === revision) return have.runs;
    const rev = revision;
    const l = await engine.queue('textLayout', { page: i });
    const runs = (l && l.runs) || [];
    layouts.set(i, { revision: rev, runs });
    return runs;
  }

  async function drawSelection() {
    stack.querySelectorAll('.hwp-sel').forEach((n) => n.remove());
    if (area) {
      const range = areaRange();
      if (!range) return;
      const open = area;
      const rects = await engine.queue('areaRects', { area: open, from: range[0], to: range[1] }).catch(() => []);
      if (open !== area) return;
      stack.querySelectorAll('.hwp-sel').forEach((n) => n.remove());
      for (const b of rects) {
        pageEl(b.pageIndex)?.append(el('div', {
          class: 'hwp-sel',
          style: `left:${b.x * zoom}px;top:${b.y * zoom}px;width:${b.width * zoom}px;height:${b.height * zoom}px`,
        }));
      }
      return;
    }
    if (!anchor || !caret || comparePos(anchor, caret) === 0) return;
    // Across cells of a table the cells themselves are chosen, whole.
    if (acrossCells(anchor, caret)) {
      const want = caret;
      const boxes = await engine.queue('cellBoxes', { from: anchor, to: caret }).catch(() => []);
      if (want !== caret) return;
      stack.querySelectorAll('.hwp-sel').forEach((n) => n.remove());
      for (const c of boxes || []) {
        pageEl(c.pageIndex)?.append(el('div', {
          class: 'hwp-sel hwp-cell-sel',
          style: `left:${c.x * zoom}px;top:${c.y * zoom}px;width:${c.w * zoom}px;height:${c.h * zoom}px`,
        }));
      }
      return;
    }
    const [a, b] = orderRange(anchor, caret);
    for (const i of visiblePages()) {
      const runs = await pageLayout(i);
      const holder = pageEl(i);
      if (!holder) continue;
      for (const run of runs) {
        if (run.cellPath || a.cellPath || b.cellPath) {
          if (!a.cellPath || !run.cellPath || JSON.stringify(run.cellPath) !== JSON.stringify(a.cellPath)) continue;
        }
        const p = { sectionIndex: run.secIdx, paragraphIndex: run.cellPath ? a.paragraphIndex : run.paraIdx };
        const len = (run.charX || []).length - 1;
        const start = run.charStart;
        const end = start + len;
        const lo = comparePos({ ...p, charOffset: end }, a) <= 0 ? null : Math.max(start, samePara(p, a) ? a.charOffset : start);
        const hi = comparePos({ ...p, charOffset: start }, b) >= 0 ? null : Math.min(end, samePara(p, b) ? b.charOffset : end);
        if (lo === null || hi === null || hi <= lo) continue;
        const x0 = run.x + run.charX[lo - start];
        const x1 = run.x + run.charX[hi - start];
        holder.append(el('div', {
          class: 'hwp-sel',
          style: `left:${x0 * zoom}px;top:${run.y * zoom}px;width:${(x1 - x0) * zoom}px;height:${run.h * zoom}px`,
        }));
      }
    }
  }

  let columnX = null; // the column a run of up and down moves keeps to
  function setCaret(pos, { extend = false, scroll = true } = {}) {
    if (!pos) return;
    joinable = null;
    columnX = null;
    if (extend) { if (!anchor) anchor = caret; } else anchor = null;
    caret = pos;
    if (anchor && comparePos(anchor, caret) === 0) anchor = null;
    placeCaret(scroll);
    drawSelection();
    ribbon.reflect?.(null);
    reflectFormat();
  }

  async function reflectFormat() {
    if (area) {
      const open = area;
      const range = areaRange();
      const at = range ? { ...open, ...range[0] } : { ...open, offset: Math.max(0, open.offset - 1) };
      const p = await engine.queue('areaProps', { area: at }).catch(() => null);
      if (p && open === area) ribbon.reflect(p);
      return;
    }
    if (!caret) return;
    const want = caret;
    const at = anchor ? orderRange(anchor, want)[0] : { ...want, charOffset: Math.max(0, want.charOffset - 1) };
    const p = await engine.queue('charProps', { pos: at }).catch(() => null);
    if (p && want === caret) ribbon.reflect(p);
    if (want.cellPath) return;
    const st = await engine.queue('styleAt', { pos: want }).catch(() => null);
    if (st && want === caret) ribbon.reflectStyle(st.id);
  }

  // ---- headers, footers and footnotes, edited where they stand ------------------------------
  // A double press on a header or footer, or a press on a footnote, opens it (`area`): typing
  // goes there until Escape or a press in the body. The body's caret waits meanwhile.
  // Inside it `areaAnchor` ({para, offset}) is the other end of a selection, or null.
  let area = null;
  let areaAnchor = null;
  let areaColumn = null; // the column a run of up and down moves in an area keeps to

  async function placeAreaCaret() {
    const want = area;
    const r = await engine.queue('areaCursor', { area: want }).catch(() => null);
    if (want !== area || !r || r.pageIndex === undefined) return;
    showCaret(r, true);
    caretEl.hidden = readOnly || !!areaRange();
  }

  const sameArea = (a, b) => !!a && !!b && a.kind === b.kind && a.sectionIndex === b.sectionIndex
    && (a.kind === 'footnote' ? a.paraIdx === b.paraIdx && a.controlIdx === b.controlIdx : a.applyTo === b.applyTo);
  const areaOrder = (a, b) => (a.para - b.para || a.offset - b.offset);
  // The open area's selection in order, or null when nothing is chosen.
  function areaRange() {
    if (!area || !areaAnchor) return null;
    const at = { para: area.para, offset: area.offset };
    const c = areaOrder(areaAnchor, at);
    if (c === 0) return null;
    return c < 0 ? [areaAnchor, at] : [at, areaAnchor];
  }

  function openArea(a, extend = false) {
    if (extend && sameArea(a, area)) areaAnchor ||= { para: area.para, offset: area.offset };
    else areaAnchor = null;
    area = a;
    areaColumn = null;
    anchor = null;
    stack.dataset.area = a.kind;
    drawSelection();
    reflectFormat();
    refreshSelectionCache();
    return placeAreaCaret();
  }

  // The area's caret moved to `to` ({para, offset}); with `extend` the selection grows.
  function setAreaCaret(to, extend, keepColumn = false) {
    if (!area || !to) return Promise.resolve();
    if (extend) areaAnchor ||= { para: area.para, offset: area.offset };
    else areaAnchor = null;
    area = { ...area, para: to.para, offset: to.offset };
    if (!keepColumn) areaColumn = null;
    drawSelection();
    reflectFormat();
    refreshSelectionCache();
    return placeAreaCaret();
  }

  function closeArea() {
    if (!area) return;
    area = null;
    areaAnchor = null;
    delete stack.dataset.area;
    drawSelection();
    placeCaret();
  }

  // One edit inside the open area: "type" (text), "back", "delete", "enter"; a selection goes first.
  async function areaStep(op, text) {
    if (!guard() || !area) return;
    const range = areaRange();
    const args = range ? { area, op, text, from: range[0], to: range[1] } : { area, op, text };
    const r = await engine.queue('areaEdit', args).catch((e) => { if (range) showError(e); return null; });
    if (!r) return; // nothing to remove at an end
    area = { ...area, ...r.result };
    areaAnchor = null;
    drawSelection();
    await applied(r);
    await placeAreaCaret();
  }
  const areaEdit = serial(areaStep);

  // Left and right by a character, up and down by a line (keeping the column), Home and End to
  // the line's ends; Shift extends the selection.
  const areaMove = serial(async (key, extend) => {
    const range = areaRange();
    if (!extend && range && (key === 'ArrowLeft' || key === 'ArrowRight')) { await setAreaCaret(range[key === 'ArrowLeft' ? 0 : 1], false); return; }
    if (key === 'ArrowLeft' || key === 'ArrowRight') {
      const texts = await engine.queue('areaText', { area });
      let { para, offset } = area;
      offset += key === 'ArrowLeft' ? -1 : 1;
      if (offset < 0) { if (para > 0) { para--; offset = texts[para].length; } else offset = 0; }
      if (offset > (texts[para] || '').length) { if (para + 1 < texts.length) { para++; offset = 0; } else offset = (texts[para] || '').length; }
      await setAreaCaret({ para, offset }, extend);
      return;
    }
    const r = await engine.queue('areaCursor', { area });
    if (!r || r.pageIndex === undefined) return;
    const mid = r.y + r.height / 2;
    const spot = {
      ArrowUp: [areaColumn ?? r.x, r.y - r.height / 2],
      ArrowDown: [areaColumn ?? r.x, r.y + r.height * 1.5],
      Home: [0, mid],
      End: [pages[r.pageIndex].width, mid],
    }[key];
    if (!spot) return;
    const to = await engine.queue('areaHit', { area, page: r.pageIndex, x: spot[0], y: spot[1] });
    const vertical = key === 'ArrowUp' || key === 'ArrowDown';
    if (vertical) areaColumn ??= r.x;
    await setAreaCaret(to, extend, vertical);
  });

  // Pointer: press places the caret, drag selects, a double press selects a word.
  // The press is placed before any move of its drag: moves wait for it (`pressed`), so a quick
  // drag, over before the engine answered the press, still selects.
  let dragging = false;
  let pressed = Promise.resolve(false);
  scroller.addEventListener('pointerdown', (e) => {
    joinable = null; // keys after a press go where it puts the caret
    if (e.button !== 0 || !pages.length) return;
    if (!e.target.closest('.hwp-stack')) return;
    e.preventDefault();
    input.focus({ preventScroll: true });
    dragging = true;
    scroller.setPointerCapture?.(e.pointerId);
    const p = pointToPage(e.clientX, e.clientY);
    pressed = (async () => {
      const [spot, pos] = await Promise.all([engine.queue('areaAt', p).catch(() => null), hit(p.page, p.x, p.y)]);
      // Inside an open area a press moves its caret (Shift extends the selection there); on a
      // footnote it opens the note.
      if (spot && (spot.kind === 'footnote' || (area && area.kind === spot.kind))) { await openArea(spot, e.shiftKey); return false; }
      if (area) closeArea();
      if (!pos) return false;
      setCaret(pos, { extend: e.shiftKey, scroll: false });
      return true;
    })().catch((err) => { showError(err); return false; });
  });
  // The last move of a drag, placed: what it chose goes to the clipboard's cache once it is.
  let moved = Promise.resolve();
  scroller.addEventListener('pointermove', (e) => {
    if (!dragging) return;
    const p = pointToPage(e.clientX, e.clientY);
    moved = dragTo(p, pressed).catch(() => {});
  });
  async function dragTo(p, placed) {
    // A drag inside an open header, footer or footnote chooses text there.
    if (area) {
      await placed;
      const open = area;
      const to = await engine.queue('areaHit', { area: open, ...p }).catch(() => null);
      if (to && open === area && (to.para !== area.para || to.offset !== area.offset)) await setAreaCaret(to, true);
      return;
    }
    const pos = await hit(p.page, p.x, p.y);
    if (pos && await placed) setCaret(pos, { extend: true, scroll: false });
  }
  const endDrag = () => { dragging = false; };
  scroller.addEventListener('pointerup', endDrag);
  scroller.addEventListener('pointercancel', endDrag);
  scroller.addEventListener('dblclick', async (e) => {
    const p = pointToPage(e.clientX, e.clientY);
    const spot = p && await engine.queue('areaAt', p).catch(() => null);
    if (spot) { await openArea(spot); return; }
    if (!caret || caret.cellPath) return;
    const len = await engine.queue('paraLength', { section: caret.sectionIndex, para: caret.paragraphIndex });
    const text = await engine.queue('textRange', { from: { ...caret, charOffset: 0 }, to: { ...caret, charOffset: len } });
    let a = caret.charOffset;
    let b = caret.charOffset;
    const word = /[\p{L}\p{N}_]/u;
    while (a > 0 && word.test(text[a - 1])) a--;
    while (b < text.length && word.test(text[b])) b++;
    if (b > a) { anchor = { ...caret, charOffset: a }; caret = { ...caret, charOffset: b }; placeCaret(); drawSelection(); }
  });

  // ---- editing -------------------------------------------------------------------------------

  function markChanged(reason = 'command') {
    revision++;
    settleSoon();
    lastExport = null;
    layouts.clear();
    if (!dirty) { dirty = true; host.dirty(true); ribbon.setName(name, true); }
    host.changed(reason);
  }

  async function applied(r) {
    if (r && r.pages) { pages = r.pages; layout(); }
    lastTyped = null;
    markChanged();
    showPage();
    await schedulePaint();
  }

  // The pages laid out again (after typing changed a paragraph's line count): all are redrawn.
  function relaid(list) {
    if (!list) return;
    pages = list;
    layout();
    painted.forEach((p) => { p.revision = -1; });
    showPage();
    placeCaret();
    schedulePaint();
  }

  // A typed stretch came back drawn: its strips go onto the pages shown, and every page shown is
  // as current as the document (the engine redrew whatever the edit moved).
  function patched(r) {
    for (const p of r.patches) {
      const have = painted.get(p.page);
      if (!p.bitmap) continue; // drawn where the page shows it
      if (have) {
        const g = have.canvas.getContext('2d');
        g.clearRect(p.x, p.y, p.bitmap.width, p.bitmap.height);
        g.drawImage(p.bitmap, p.x, p.y);
      }
      p.bitmap.close();
    }
    markChanged();
    if (!r.redraw) painted.forEach((p) => { p.revision = revision; });
    else schedulePaint();
    if (r.patches.length && window.__kavuHwpPaints) window.__kavuHwpPaints.push(performance.now());
  }

  // Once edits pause, the engine lays out what typing left and readies the next undo step.
  let settleTimer = 0;
  function settleSoon() {
    clearTimeout(settleTimer);
    settleTimer = setTimeout(() => {
      if (disposed || !opened) return;
      // Keys still waiting their turn are no pause.
      if (waitingEdits > 0) { settleSoon(); return; }
      engine.queue('settle').then((r) => { lastTyped = null; if (r && r.pages) relaid(r.pages); }).catch(() => {});
    }, 500);
  }
  let lastTyped = null; // where the last typed text ended, while a typed run goes on

  // Edits and caret moves run one after another, each from where the last one left the caret.
  let serialChain = Promise.resolve();
  let waitingEdits = 0;     // edits asked for and not yet done
  // Keys that arrive while earlier edits wait their turn join the text of the typing request
  // queued last, while it has not begun and nothing was asked for after it: a burst of keys
  // costs the engine one edit and one redraw.
  let joinable = null;      // {text}
  function serial(fn) {
    return (...args) => {
      joinable = null;
      waitingEdits++;
      const p = serialChain.then(() => fn(...args)).finally(() => { waitingEdits--; });
      serialChain = p.catch(() => {});
      return p;
    };
  }

  function guard() {
    if (readOnly || !opened) return false;
    return true;
  }

  async function removeSelection() {
    if (!anchor || !caret || comparePos(anchor, caret) === 0) { anchor = null; return false; }
    const [a, b] = orderRange(anchor, caret);
    if ((a.cellPath || b.cellPath) && (JSON.stringify(a.cellPath) !== JSON.stringify(b.cellPath))) { anchor = null; return false; }
    const r = await engine.queue('deleteRange', { from: a, to: b });
    anchor = null;
    caret = { ...a };
    await applied(r);
    return true;
  }

  // The engine edits a paragraph in place for at most this many characters, with no tab or break.
  const LOCAL_MOST = 8;
  function typeText(text) {
    text = String(text ?? '');
    const plain = (s) => !/[\t\r\n]/.test(s);
    if (joinable && text && plain(text) && plain(joinable.text) && [...joinable.text + text].length <= LOCAL_MOST) {
      joinable.text += text;
      return joinable.done;
    }
    const job = { text };
    job.done = typeJob(job);
    joinable = job;
    return job.done;
  }

  const typeJob = serial(async function typeJob(job) {
    if (joinable === job) joinable = null;
    const { text } = job;
    if (area) { if (text) await areaStep('type', String(text).replace(/\r\n?|\n/g, ' ')); return; }
    if (!guard() || !caret || !text) return;
    await removeSelection();
    const pos = caret;
    // Where the engine will not edit the paragraph in place, the text goes in the long way.
    if (!pos.cellPath && !/[\r\n]/.test(text) && await typeLocal(pos, 0, String(text)).then(() => true, () => false)) return;
    // Line breaks inside pasted or typed text become new paragraphs.
    const lines = String(text).replace(/\r\n?/g, '\n').split('\n');
    let at = pos;
    for (let i = 0; i < lines.length; i++) {
      if (i > 0) {
        const s = await engine.queue('splitParagraph', { pos: at });
        at = nextParaPos(at, s.result);
        await applied(s);
      }
      if (lines[i]) {
        const r = await engine.queue('insertText', { pos: at, text: lines[i] });
        at = { ...at, charOffset: (r.result && r.result.charOffset) ?? at.charOffset + lines[i].length };
        await applied(r);
      }
    }
    caret = at;
    placeCaret(true);
    drawSelection();
  });

  // Text typed or removed inside one paragraph of the body: the engine edits it in place and
  // hands back the redrawn strips.
  async function typeLocal(pos, remove, text) {
    // Keys typed at the caret, and their corrections, are one undo step until typing pauses.
    const group = !!lastTyped && comparePos(lastTyped, caret) === 0;
    const near = caretRectOf === caret ? caretRect : null;
    const r = await engine.queue('localText', { pos, remove, text, group, near });
    patched(r);
    caret = r.caret;
    lastTyped = r.caret;
    anchor = null;
    await placeCaret(true);
  }

  const pasteCells = serial(async (rows) => {
    if (!guard() || !caret?.cellPath) return;
    anchor = null;
    const r = await engine.queue('pasteCells', { pos: caret, rows });
    await applied(r);
    caret = { ...caret, cellPath: caret.cellPath.map((c, i, all) => (i === all.length - 1 ? { ...c, cellParaIndex: 0 } : c)), cellParaIndex: 0, charOffset: 0 };
    placeCaret(true);
    drawSelection();
  });

  // Formatted text keeps its formatting where the engine can take it in (the body); elsewhere,
  // or when it refuses, the plain text goes in.
  const pasteHtml = serial(async (html, text) => {
    if (!guard() || !caret) return;
    if (caret.cellPath || anchor) { typeText(text).catch(showError); return; }
    try {
      const r = await engine.queue('pasteHtml', { pos: caret, html });
      const res = r.result || {};
      if (res.ok === false) throw new Error('refused');
      caret = { ...caret, paragraphIndex: res.paraIdx ?? caret.paragraphIndex, charOffset: res.charOffset ?? caret.charOffset };
      await applied(r);
      placeCaret(true);
    } catch {
      typeText(text).catch(showError);
    }
  });

  function nextParaPos(at, result) {
    if (at.cellPath) {
      const idx = (result && result.cellParaIndex) ?? at.cellPath.at(-1).cellParaIndex + 1;
      const path = at.cellPath.slice(0, -1).concat([{ ...at.cellPath.at(-1), cellParaIndex: idx }]);
      return { ...at, cellParaIndex: idx, cellPath: path, charOffset: 0 };
    }
    return { ...at, paragraphIndex: (result && result.paraIdx) ?? at.paragraphIndex + 1, charOffset: 0 };
  }

  const backspace = serial(async function backspace(forward) {
    if (!guard() || !caret) return;
    if (await removeSelection()) { placeCaret(true); return; }
    const pos = caret;
    if (forward) {
      const len = pos.cellPath ? null : await engine.queue('paraLength', { section: pos.sectionIndex, para: pos.paragraphIndex });
      if (len !== null && pos.charOffset >= len) {
        const count = await engine.queue('paraCount', { section: pos.sectionIndex });
        if (pos.paragraphIndex + 1 >= count) return;
        const r = await engine.queue('mergeBackward', { pos: { ...pos, paragraphIndex: pos.paragraphIndex + 1, charOffset: 0 } });
        await applied(r);
      } else {
        const r = await engine.queue('deleteRange', { from: pos, to: { ...pos, charOffset: pos.charOffset + 1 } });
        await applied(r);
      }
      placeCaret(true);
      return;
    }
    if (pos.charOffset > 0 && !pos.cellPath && await typeLocal({ ...pos, charOffset: pos.charOffset - 1 }, 1, '').then(() => true, () => false)) return;
    if (pos.charOffset > 0) {
      const r = await engine.queue('deleteRange', { from: { ...pos, charOffset: pos.charOffset - 1 }, to: pos });
      caret = { ...pos, charOffset: pos.charOffset - 1 };
      await applied(r);
    } else if (pos.cellPath ? pos.cellPath.at(-1).cellParaIndex > 0 : pos.paragraphIndex > 0) {
      const r = await engine.queue('mergeBackward', { pos });
      const res = r.result || {};
      if (pos.cellPath) {
        const idx = res.cellParaIndex ?? pos.cellPath.at(-1).cellParaIndex - 1;
        caret = { ...pos, cellParaIndex: idx, cellPath: pos.cellPath.slice(0, -1).concat([{ ...pos.cellPath.at(-1), cellParaIndex: idx }]), charOffset: res.charOffset ?? 0 };
      } else {
        caret = { ...pos, paragraphIndex: res.paraIdx ?? pos.paragraphIndex - 1, charOffset: res.charOffset ?? 0 };
      }
      await applied(r);
    }
    placeCaret(true);
  });

  const enter = serial(async function enter() {
    if (!guard() || !caret) return;
    await removeSelection();
    const r = await engine.queue('splitParagraph', { pos: caret });
    caret = nextParaPos(caret, r.result);
    await applied(r);
    placeCaret(true);
  });

  const move = serial(async function move(key, extend) {
    if (!caret) return;
    let pos = caret;
    if (!extend && anchor && (key === 'ArrowLeft' || key === 'ArrowRight')) {
      const [a, b] = orderRange(anchor, caret);
      setCaret(key === 'ArrowLeft' ? a : b);
      return;
    }
    if (key === 'ArrowLeft' || key === 'ArrowRight') {
      const dir = key === 'ArrowLeft' ? -1 : 1;
      if (pos.cellPath) {
        const len = await engine.queue('cellParaLength', { pos });
        pos = { ...pos, charOffset: Math.min(len, Math.max(0, pos.charOffset + dir)) };
      } else {
        const len = await engine.queue('paraLength', { section: pos.sectionIndex, para: pos.paragraphIndex });
        if (dir < 0 && pos.charOffset === 0 && pos.paragraphIndex > 0) {
          const plen = await engine.queue('paraLength', { section: pos.sectionIndex, para: pos.paragraphIndex - 1 });
          pos = { ...pos, paragraphIndex: pos.paragraphIndex - 1, charOffset: plen };
        } else if (dir > 0 && pos.charOffset >= len) {
          const count = await engine.queue('paraCount', { section: pos.sectionIndex });
          if (pos.paragraphIndex + 1 < count) pos = { ...pos, paragraphIndex: pos.paragraphIndex + 1, charOffset: 0 };
        } else {
          pos = { ...pos, charOffset: pos.charOffset + dir };
        }
      }
      setCaret(pos, { extend });
      return;
    }
    if (key === 'ArrowUp' || key === 'ArrowDown') {
      const v = await engine.queue('moveVertical', { pos, delta: key === 'ArrowUp' ? -1 : 1, preferredX: columnX ?? -1 });
      if (!v || v.sectionIndex === undefined) return;
      const keep = v.preferredX;
      const next = { sectionIndex: v.sectionIndex, paragraphIndex: v.paragraphIndex, charOffset: v.charOffset };
      // Down into a table: the caret stands in its cell.
      if (v.parentParaIndex !== undefined && v.cellIndex !== undefined) {
        const c = { controlIndex: v.controlIndex, cellIndex: v.cellIndex, cellParaIndex: v.cellParaIndex };
        Object.assign(next, { parentParaIndex: v.parentParaIndex, ...c, cellPath: v.cellPath || [c] });
      }
      setCaret(next, { extend });
      columnX = keep;
      return;
    }
    const r = caretRect || (await engine.queue('cursorRect', { pos }));
    if (!r) return;
    let page = r.pageIndex;
    let x = r.x;
    let y;
    if (key === 'ArrowUp') y = r.y - 2;
    else if (key === 'ArrowDown') y = r.y + r.height + 2;
    else if (key === 'Home' || key === 'End') {
      y = r.y + r.height / 2;
      // In a cell, the line's ends are the cell's edges, not the page's.
      const box = pos.cellPath ? (await engine.queue('cellBoxes', { from: pos, to: pos }).catch(() => []))?.find((c) => c.pageIndex === page) : null;
      if (key === 'Home') x = box ? box.x + 0.5 : 0;
      else x = box ? box.x + box.w - 0.5 : pages[page].width;
    }
    else if (key === 'PageUp' || key === 'PageDown') {
      const d = (scroller.clientHeight / zoom) * (key === 'PageUp' ? -1 : 1);
      y = r.y + d;
    }
    while (y < 0 && page > 0) { page--; y += pages[page].height; }
    while (y > pages[page].height && page < pages.length - 1) { y -= pages[page].height; page++; }
    const next = await hit(page, x, Math.max(0, Math.min(pages[page].height, y)));
    if (next) setCaret(next, { extend });
  });

  const selectAll = serial(async function selectAll() {
    if (!pages.length) return;
    // In an open header, footer or footnote: all of its text.
    if (area) {
      const texts = await engine.queue('areaText', { area });
      area = { ...area, para: 0, offset: 0 };
      areaAnchor = null;
      await setAreaCaret({ para: texts.length - 1, offset: (texts.at(-1) || '').length }, true);
      return;
    }
    const count = await engine.queue('paraCount', { section: 0 });
    const sections = (await engine.queue('info')).sectionCount || 1;
    const lastSec = sections - 1;
    const lastCount = lastSec === 0 ? count : await engine.queue('paraCount', { section: lastSec });
    const len = await engine.queue('paraLength', { section: lastSec, para: lastCount - 1 });
    anchor = { sectionIndex: 0, paragraphIndex: 0, charOffset: 0 };
    caret = { sectionIndex: lastSec, paragraphIndex: lastCount - 1, charOffset: len };
    placeCaret();
    drawSelection();
  });

  async function selectionText() {
    const range = areaRange();
    if (range) {
      const texts = await engine.queue('areaText', { area });
      const [a, b] = range;
      if (a.para === b.para) return (texts[a.para] || '').slice(a.offset, b.offset);
      return [(texts[a.para] || '').slice(a.offset), ...texts.slice(a.para + 1, b.para), (texts[b.para] || '').slice(0, b.offset)].join('\n');
    }
    if (area) return '';
    if (!anchor || !caret || comparePos(anchor, caret) === 0) return '';
    const [a, b] = orderRange(anchor, caret);
    if (a.cellPath || b.cellPath) {
      if (JSON.stringify(a.cellPath) !== JSON.stringify(b.cellPath)) return '';
      return engine.queue('cellText', { pos: a, count: b.charOffset - a.charOffset });
    }
    return engine.queue('textRange', { from: a, to: b });
  }

  async function selectionHtml() {
    if (area || !anchor || !caret || comparePos(anchor, caret) === 0) return '';
    const [a, b] = orderRange(anchor, caret);
    if (a.cellPath || b.cellPath) return '';
    return engine.queue('selectionHtml', { from: a, to: b }).catch(() => '');
  }

  async function formatChars(props) {
    if (area) {
      if (!guard()) return;
      const range = areaRange();
      if (!range) { flash(t('서식을 바꿀 글자를 먼저 선택하세요.')); return; }
      if (area.kind === 'footnote') { flash(t('각주 안의 글자 서식은 바꿀 수 없습니다.')); return; }
      const r = await engine.queue('areaFormat', { area, from: range[0], to: range[1], props });
      await applied(r);
      await reflectFormat();
      return;
    }
    if (!guard() || !caret) return;
    if (!anchor || comparePos(anchor, caret) === 0) { flash(t('서식을 바꿀 글자를 먼저 선택하세요.')); return; }
    const [a, b] = orderRange(anchor, caret);
    let r;
    if (acrossCells(a, b)) r = await engine.queue('cellsFormat', { from: a, to: b, props });
    else if (!a.cellPath === !b.cellPath && (!a.cellPath || sameCell(a, b))) r = await engine.queue('charFormat', { from: a, to: b, props });
    else { flash(t('표 안과 밖을 함께 꾸밀 수는 없습니다.')); return; }
    await applied(r);
    await reflectFormat();
  }

  const toggleChar = serial(async function toggleChar(key) {
    if (area) {
      const range = areaRange();
      const now = range && area.kind !== 'footnote' ? await engine.queue('areaProps', { area: { ...area, ...range[0] } }).catch(() => ({})) : {};
      await formatChars({ [key]: !(now || {})[key] });
      return;
    }
    if (!caret) return;
    const [a] = anchor ? orderRange(anchor, caret) : [caret];
    const now = await engine.queue('charProps', { pos: a }).catch(() => ({}));
    await formatChars({ [key]: !now[key] });
  });

  async function formatParas(props) {
    if (!guard() || !caret) return;
    const [a, b] = anchor ? orderRange(anchor, caret) : [caret, caret];
    if (a.cellPath || b.cellPath) { flash(t('표 안에서는 아직 서식을 바꿀 수 없습니다.')); return; }
    const r = await engine.queue('paraFormat', { from: a, to: b, props });
    await applied(r);
  }

  const history = serial(async function history(op) {
    if (readOnly || !opened) return;
    const r = await engine.queue(op);
    if (!r) return;
    anchor = null;
    lastTyped = null;
    pages = r.pages;
    layout();
    markChanged(op);
    await schedulePaint();
    if (caret) {
      // The caret stays where it was when that place still exists.
      const ok = await engine.queue('cursorRect', { pos: caret }).catch(() => null);
      if (!ok || ok.pageIndex === undefined) caret = { sectionIndex: 0, paragraphIndex: 0, charOffset: 0 };
      placeCaret(true);
    }
  });

  // ---- tables, pictures, notes, page set-up, headers and footers, styles -----------------------

  // A small form over the pages; answers the values, or null when cancelled.
  function ask(title, fields) {
    return new Promise((resolve) => {
      const dlg = el('dialog', { class: 'hwp-dialog', 'aria-label': t(title) });
      const form = el('form', { method: 'dialog' });
      form.append(el('h2', { text: t(title) }));
      const inputs = {};
      for (const f of fields) {
        let input;
        if (f.options) {
          input = el('select', { name: f.key });
          for (const [v, label] of f.options) input.append(el('option', { value: v, text: t(label), selected: String(v) === String(f.value) }));
        } else {
          input = el('input', { name: f.key, type: f.type || 'text', value: f.value ?? '', min: f.min, max: f.max, step: f.step });
        }
        inputs[f.key] = input;
        form.append(el('label', {}, [el('span', { text: t(f.label) }), input]));
      }
      const ok = el('button', { type: 'submit', value: 'ok', text: t('확인') });
      const cancel = el('button', { type: 'submit', value: 'cancel', text: t('취소'), formnovalidate: true });
      form.append(el('div', { class: 'hwp-dialog-buttons' }, [cancel, ok]));
      dlg.append(form);
      dlg.addEventListener('close', () => {
        const values = {};
        for (const f of fields) values[f.key] = f.type === 'number' ? Number(inputs[f.key].value) : inputs[f.key].value;
        dlg.remove();
        input.focus({ preventScroll: true });
        resolve(dlg.returnValue === 'ok' ? values : null);
      });
      document.body.append(dlg);
      dlg.showModal();
    });
  }

  function needBody() {
    if (!guard() || !caret) return null;
    if (caret.cellPath) { flash(t('표 밖에 커서를 두세요.')); return null; }
    return anchor ? orderRange(anchor, caret)[0] : caret;
  }
  function needCell() {
    if (!guard() || !caret) return null;
    if (!caret.cellPath) { flash(t('표 안에 커서를 두세요.')); return null; }
    return caret;
  }

  const insertTable = serial(async (arg) => {
    const pos = needBody();
    if (!pos) return false;
    const size = arg || await ask('표 만들기', [
      { key: 'rows', label: '줄 수', type: 'number', value: 3, min: 1, max: 256 },
      { key: 'cols', label: '칸 수', type: 'number', value: 3, min: 1, max: 62 },
    ]);
    if (!size) return false;
    const rows = Math.max(1, Math.min(256, Math.round(size.rows)));
    const cols = Math.max(1, Math.min(62, Math.round(size.cols)));
    const r = await engine.queue('insertTable', { pos, rows, cols });
    // The caret goes into the table's first cell, ready for its text.
    const made = r.result || {};
    if (made.paraIdx !== undefined) {
      const c = { controlIndex: made.controlIdx ?? 0, cellIndex: 0, cellParaIndex: 0 };
      caret = { sectionIndex: pos.sectionIndex, paragraphIndex: 0, charOffset: 0, parentParaIndex: made.paraIdx, ...c, cellPath: [c] };
      anchor = null;
    }
    await applied(r);
    placeCaret(true);
    return true;
  });

  const tableEdit = serial(async (op) => {
    const pos = needCell();
    if (!pos) return false;
    const r = await engine.queue('tableEdit', { pos, op });
    // The caret's cell may be gone; it moves to the paragraph that holds the table.
    if (op.endsWith('-delete') || op === 'split') caret = { sectionIndex: pos.sectionIndex, paragraphIndex: pos.parentParaIndex ?? pos.paragraphIndex, charOffset: 0 };
    anchor = null;
    await applied(r);
    placeCaret();
    return true;
  });

  const mergeCells = serial(async () => {
    const pos = needCell();
    if (!pos) return false;
    if (!anchor || !anchor.cellPath) { flash(t('합칠 칸들을 선택하세요.')); return false; }
    const r = await engine.queue('mergeCells', { from: anchor, to: caret });
    caret = { sectionIndex: pos.sectionIndex, paragraphIndex: pos.parentParaIndex ?? pos.paragraphIndex, charOffset: 0 };
    anchor = null;
    await applied(r);
    placeCaret();
    return true;
  });

  function borderProps(kind) {
    const line = kind === 'none' ? { type: 0, width: 0, color: '#000000' } : { type: 1, width: kind === 'thick' ? 3 : 1, color: '#000000' };
    return { borderLeft: line, borderRight: line, borderTop: line, borderBottom: line };
  }

  const cellStyle = serial(async (props) => {
    const pos = needCell();
    if (!pos) return false;
    await applied(await engine.queue('cellStyle', { pos, props }));
    return true;
  });

  const picturePicker = el('input', { type: 'file', class: 'hwp-picture-picker', hidden: true, accept: 'image/png,image/jpeg,image/gif,image/bmp' });
  app.append(picturePicker);
  picturePicker.addEventListener('change', () => {
    const file = picturePicker.files && picturePicker.files[0];
    picturePicker.value = '';
    if (file) insertPicture(file).catch(showError);
  });

  const insertPicture = serial(async (file) => {
    const pos = needBody();
    if (!pos) return false;
    if (!file) { picturePicker.click(); return false; }
    const bytes = new Uint8Array(await file.arrayBuffer());
    let bmp;
    try { bmp = await createImageBitmap(new Blob([bytes])); } catch { throw new Error(t('그림 파일을 읽을 수 없습니다.')); }
    const width = bmp.width;
    const height = bmp.height;
    bmp.close();
    const type = (file.type || '').split('/')[1] || (/\.(\w+)$/.exec(file.name || '') || [])[1] || 'png';
    const ext = type === 'jpeg' ? 'jpg' : type.toLowerCase();
    await applied(await engine.queue('insertPicture', { pos, bytes: bytes.buffer, width, height, ext, name: file.name || '' }, [bytes.buffer]));
    return true;
  });

  const insertFootnote = serial(async (arg) => {
    const pos = needBody();
    if (!pos) return false;
    const v = arg != null ? { text: String(arg) } : await ask('각주', [{ key: 'text', label: '각주 내용' }]);
    if (!v) return false;
    await applied(await engine.queue('insertFootnote', { pos, text: v.text }));
    placeCaret();
    return true;
  });

  const headerFooter = serial(async (header, arg) => {
    if (!guard()) return false;
    const title = header ? '머리말' : '꼬리말';
    const v = arg != null ? { text: String(arg) } : await ask(title, [{ key: 'text', label: `${title} 내용` }]);
    if (!v) return false;
    await applied(await engine.queue('headerFooter', { section: caret?.sectionIndex ?? 0, header, text: v.text }));
    return true;
  });

  // Paper sizes in HWP units (1/7200 inch).
  const PAPERS = { A4: [59528, 84186], A3: [84186, 119055], B5: [51592, 72850], Letter: [61200, 79200], Legal: [61200, 100800] };
  const MM = 7200 / 25.4;
  const pageSetup = serial(async (arg) => {
    if (!guard()) return false;
    const section = caret?.sectionIndex ?? 0;
    let def = arg;
    if (!def) {
      const now = await engine.queue('pageDef', { section });
      const paper = Object.entries(PAPERS).find(([, [w, h]]) => Math.abs(w - now.width) < 60 && Math.abs(h - now.height) < 60)?.[0] || '';
      const mm = (hu) => Math.round((hu / MM) * 10) / 10;
      const v = await ask('편집 용지', [
        { key: 'paper', label: '용지 종류', value: paper, options: [...(paper ? [] : [['', '사용자 정의']]), ...Object.keys(PAPERS).map((k) => [k, k])] },
        { key: 'landscape', label: '용지 방향', value: now.landscape ? '1' : '0', options: [['0', '세로'], ['1', '가로']] },
        { key: 'top', label: '위쪽 (mm)', type: 'number', value: mm(now.marginTop), min: 0, step: 0.1 },
        { key: 'bottom', label: '아래쪽 (mm)', type: 'number', value: mm(now.marginBottom), min: 0, step: 0.1 },
        { key: 'left', label: '왼쪽 (mm)', type: 'number', value: mm(now.marginLeft), min: 0, step: 0.1 },
        { key: 'right', label: '오른쪽 (mm)', type: 'number', value: mm(now.marginRight), min: 0, step: 0.1 },
      ]);
      if (!v) return false;
      def = { landscape: v.landscape === '1', marginTop: Math.round(v.top * MM), marginBottom: Math.round(v.bottom * MM), marginLeft: Math.round(v.left * MM), marginRight: Math.round(v.right * MM) };
      if (PAPERS[v.paper]) [def.width, def.height] = PAPERS[v.paper];
    }
    await applied(await engine.queue('setPageDef', { section, def }));
    placeCaret();
    return true;
  });

  const applyStyle = serial(async (id) => {
    if (!guard() || !caret || !Number.isInteger(id)) return false;
    const [a, b] = anchor ? orderRange(anchor, caret) : [caret, caret];
    if (a.cellPath || b.cellPath) { flash(t('표 안에서는 아직 서식을 바꿀 수 없습니다.')); return false; }
    await applied(await engine.queue('applyStyle', { from: a, to: b, id }));
    placeCaret();
    return true;
  });

  // ---- find ----------------------------------------------------------------------------------

  const findBar = el('form', { class: 'hwp-find', hidden: true, role: 'search' });
  const findInput = el('input', { type: 'search', class: 'hwp-find-q', 'data-kavu-keep': 'search' });
  const replaceInput = el('input', { type: 'text', class: 'hwp-find-r' });
  const findNext = el('button', { type: 'submit', class: 'hwp-find-next', 'data-kavu-keep': 'search' });
  const findPrev = el('button', { type: 'button', class: 'hwp-find-prev', 'data-kavu-keep': 'search', onclick: () => find(false) });
  const replaceAllBtn = el('button', { type: 'button', class: 'hwp-find-all', onclick: () => replaceAll() });
  const findClose = el('button', { type: 'button', class: 'hwp-find-close', 'data-kavu-keep': 'search', onclick: () => { findBar.hidden = true; input.focus(); } });
  findBar.append(findInput, findPrev, findNext, replaceInput, replaceAllBtn, findClose);
  findBar.addEventListener('submit', (e) => { e.preventDefault(); find(true); });
  app.insertBefore(findBar, scroller);
  function labelFind() {
    findInput.placeholder = t('찾을 내용');
    replaceInput.placeholder = t('바꿀 내용');
    findNext.textContent = t('다음 찾기');
    findPrev.textContent = t('이전 찾기');
    replaceAllBtn.textContent = t('모두 바꾸기');
    findClose.textContent = '×';
    findClose.title = t('닫기');
  }
  labelFind();

  async function find(forward) {
    const q = findInput.value;
    if (!q || !opened) return false;
    let from = caret || { sectionIndex: 0, paragraphIndex: 0, charOffset: 0 };
    if (!forward && anchor) [from] = orderRange(anchor, caret);
    if (from.cellPath) from = { sectionIndex: from.sectionIndex, paragraphIndex: from.paragraphIndex, charOffset: 0 };
    const r = await engine.queue('search', { query: q, from, forward });
    if (!r || !r.found) { flash(t('찾는 내용이 없습니다.')); return false; }
    const base = { sectionIndex: r.sec, paragraphIndex: r.para };
    if (r.cellContext) {
      const c = r.cellContext;
      const path = [{ controlIndex: c.ctrlIdx, cellIndex: c.cellIdx, cellParaIndex: c.cellPara }];
      Object.assign(base, { paragraphIndex: c.parentPara, parentParaIndex: c.parentPara, controlIndex: c.ctrlIdx, cellIndex: c.cellIdx, cellParaIndex: c.cellPara, cellPath: path });
    }
    anchor = { ...base, charOffset: r.charOffset };
    caret = { ...base, charOffset: r.charOffset + (r.length ?? q.length) };
    await placeCaret(true);
    drawSelection();
    return true;
  }

  async function replaceAll() {
    const q = findInput.value;
    if (!q || !guard()) return 0;
    const r = await engine.queue('replaceAll', { query: q, text: replaceInput.value });
    const n = (r.result && (r.result.count ?? r.result.replaced)) ?? 0;
    await applied(r);
    flash(`${t('바꾼 개수')}: ${n}`);
    return n;
  }

  function openFind(withReplace) {
    findBar.hidden = false;
    findBar.classList.toggle('with-replace', !!withReplace || !readOnly);
    findInput.focus();
    findInput.select();
  }

  // ---- keys and the input method ------------------------------------------------------------

  input.addEventListener('compositionstart', () => { composing = true; input.classList.add('is-composing'); });
  input.addEventListener('compositionend', (e) => {
    composing = false;
    input.classList.remove('is-composing');
    // Exactly what the input method committed, nothing more.
    const text = e.data || '';
    input.value = '';
    if (text) typeText(text).catch(showError);
  });
  input.addEventListener('input', (e) => {
    if (composing || e.isComposing) return;
    const text = input.value;
    input.value = '';
    if (text) typeText(text).catch(showError);
  });
  input.addEventListener('copy', (e) => { e.preventDefault(); copyTo(e.clipboardData).catch(showError); });
  input.addEventListener('cut', (e) => {
    e.preventDefault();
    if (!guard()) return;
    copyTo(e.clipboardData).then(() => cutSelection()).catch(showError);
  });
  input.addEventListener('paste', (e) => {
    e.preventDefault();
    if (!guard()) return;
    const text = e.clipboardData.getData('text/plain');
    const html = e.clipboardData.getData('text/html');
    // A table (cells copied here or from a spreadsheet) pasted inside a table fills its cells.
    const rows = caret?.cellPath && !area ? (html && rowsOfHtml(html)) || rowsOfTsv(text) : null;
    if (rows) { pasteCells(rows).catch(showError); return; }
    (html ? pasteHtml(html, text) : typeText(text)).catch(showError);
  });

  // What was copied for a cut goes: in an open header, footer or footnote only its selection.
  async function cutSelection() {
    if (area) { if (areaRange()) await areaEdit('delete'); return; }
    await removeSelection();
    placeCaret(true);
  }

  async function copyTo(data) {
    // The clipboard event's data must be filled before the handler returns, so the selection's
    // text is kept ready whenever the selection changes.
    const text = selectionCache.text;
    const html = selectionCache.html;
    if (data) {
      data.setData('text/plain', text);
      if (html) data.setData('text/html', html);
    }
  }
  const selectionCache = { text: '', html: '' };
  let selectionJob = Promise.resolve();
  function refreshSelectionCache() {
    selectionJob = (async () => {
      // Cells chosen across a table go as a table: tab separated text and an HTML table.
      if (!area && anchor && caret && acrossCells(anchor, caret)) {
        const grid = await engine.queue('cellsGrid', { from: anchor, to: caret }).catch(() => null);
        selectionCache.text = grid ? tsvOf(grid) : '';
        selectionCache.html = grid ? htmlOf(grid) : '';
        return;
      }
      selectionCache.text = await selectionText().catch(() => '');
      selectionCache.html = await selectionHtml();
    })();
    return selectionJob;
  }

  document.addEventListener('keydown', (e) => {
    if (lock) return;
    const mod = e.ctrlKey || e.metaKey;
    const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (mod && !e.altKey) {
      const fn = {
        s: () => host.save({ saveAs: e.shiftKey }),
        z: () => history(e.shiftKey ? 'redo' : 'undo'),
        y: () => history('redo'),
        b: () => toggleChar('bold'),
        i: () => toggleChar('italic'),
        u: () => toggleChar('underline'),
        a: () => selectAll().then(refreshSelectionCache),
        f: () => openFind(false),
        h: () => openFind(true),
        p: () => print(),
        o: () => chooseFile(),
        '=': () => stepZoom(1),
        '+': () => stepZoom(1),
        '-': () => stepZoom(-1),
      }[k];
      if (fn) { e.preventDefault(); Promise.resolve(fn()).catch(showError); }
      return;
    }
    if (e.target === findInput || e.target === replaceInput) {
      if (e.key === 'Escape') { findBar.hidden = true; input.focus(); }
      return;
    }
    if (e.target !== input || composing || e.isComposing) return;
    if (area) {
      const act = {
        Escape: () => closeArea(),
        Backspace: () => areaEdit('back'),
        Delete: () => areaEdit('delete'),
        Enter: () => areaEdit('enter'),
        ArrowLeft: () => areaMove('ArrowLeft', e.shiftKey),
        ArrowRight: () => areaMove('ArrowRight', e.shiftKey),
        ArrowUp: () => areaMove('ArrowUp', e.shiftKey),
        ArrowDown: () => areaMove('ArrowDown', e.shiftKey),
        Home: () => areaMove('Home', e.shiftKey),
        End: () => areaMove('End', e.shiftKey),
      }[e.key];
      if (act || e.key.startsWith('Arrow') || e.key === 'Tab') e.preventDefault();
      if (act) Promise.resolve(act()).catch(showError);
      return;
    }
    const nav = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown'];
    if (nav.includes(e.key)) { e.preventDefault(); move(e.key, e.shiftKey).then(refreshSelectionCache).catch(showError); return; }
    if (e.key === 'Backspace' || e.key === 'Delete') { e.preventDefault(); backspace(e.key === 'Delete').catch(showError); return; }
    if (e.key === 'Enter') { e.preventDefault(); enter().catch(showError); return; }
    if (e.key === 'Tab') { e.preventDefault(); typeText('\t').catch(showError); }
  });
  scroller.addEventListener('pointerup', () => { Promise.all([pressed, moved]).then(() => refreshSelectionCache()); });

  // ---- commands -------------------------------------------------------------------------------

  async function execute(cmd, arg) {
    switch (cmd) {
      case 'file:save': return host.save({});
      case 'file:save-as': return host.save({ saveAs: true });
      case 'file:print': return print();
      case 'file:open': return chooseFile();
      case 'file:export': return host.exportAs(arg);
      case 'edit:undo': return history('undo');
      case 'edit:redo': return history('redo');
      case 'edit:select-all': return selectAll();
      case 'edit:find': return openFind(false);
      case 'edit:replace': return openFind(true);
      case 'edit:copy': await refreshSelectionCache(); return navigator.clipboard?.writeText(selectionCache.text);
      case 'edit:cut': await refreshSelectionCache(); await navigator.clipboard?.writeText(selectionCache.text); return cutSelection();
      case 'edit:paste': return typeText(await navigator.clipboard.readText());
      case 'format:bold': return toggleChar('bold');
      case 'format:italic': return toggleChar('italic');
      case 'format:underline': return toggleChar('underline');
      case 'format:strike': return toggleChar('strikethrough');
      case 'format:size': return formatChars({ fontSize: Math.round(Number(arg) * 100) });
      case 'format:color': return formatChars({ textColor: String(arg) });
      case 'format:font': return formatChars({ fontFamily: String(arg) });
      case 'format:align': return formatParas({ alignment: String(arg) });
      case 'view:zoom-in': return stepZoom(1);
      case 'view:zoom-out': return stepZoom(-1);
      case 'view:zoom': return setZoom(Number(arg) / 100);
      case 'view:fit-width': return fitWidth();
      case 'insert:text': return typeText(String(arg ?? ''));
      case 'insert:table': return insertTable(arg);
      case 'insert:picture': return insertPicture(arg);
      case 'insert:footnote': return insertFootnote(arg);
      case 'table:row-above': case 'table:row-below': case 'table:col-left': case 'table:col-right':
      case 'table:row-delete': case 'table:col-delete': case 'table:split':
        return tableEdit(cmd.slice(6));
      case 'table:merge': return mergeCells();
      case 'table:borders': return cellStyle(borderProps(arg ?? 'all'));
      case 'table:shade': return cellStyle({ fillType: 'solid', fillColor: String(arg || '#ffffff') });
      case 'page:setup': return pageSetup(arg);
      case 'page:header': return headerFooter(true, arg);
      case 'page:footer': return headerFooter(false, arg);
      case 'format:style': return applyStyle(Number(arg));
      default: throw new Error(`${t('알 수 없는 명령')}: ${cmd}`);
    }
  }

  // ---- files chosen or dropped inside the studio -----------------------------------------------

  const picker = el('input', { type: 'file', class: 'hwp-picker', hidden: true, 'data-kavu-open': '' });
  app.append(picker);
  picker.addEventListener('change', () => {
    const file = picker.files && picker.files[0];
    picker.value = '';
    if (file) host.openFile(file);
  });
  function chooseFile() {
    if (lock) return false;
    // Any document the suite opens: the host sends another product's file to a tab of its own.
    const opening = window.parent !== window ? window.parent.KavuOfficeOpening : null;
    picker.accept = opening ? opening.accept(null) : '.hwp,.hwpx';
    picker.click();
    return true;
  }
  takeDroppedFiles(window, (file) => { if (!lock && !readOnly) host.openFile(file); });

  // ---- printing ------------------------------------------------------------------------------

  async function pagePng(i, scale) {
    const bmp = await engine.queue('paint', { page: i, scale });
    const c = document.createElement('canvas');
    c.width = bmp.width;
    c.height = bmp.height;
    c.getContext('2d').drawImage(bmp, 0, 0);
    bmp.close?.();
    return new Promise((r) => c.toBlob(r, 'image/png'));
  }

  async function print() {
    if (!opened) return false;
    flash(t('인쇄 미리보기를 준비하고 있습니다…'));
    const urls = [];
    for (let i = 0; i < pages.length; i++) urls.push(URL.createObjectURL(await pagePng(i, 2)));
    const frame = el('iframe', { class: 'hwp-print-frame', title: t('인쇄 미리보기') });
    window.__kavuHwpPrint = { pages: pages.map((p, i) => ({ url: urls[i], width: p.width, height: p.height })), title: name };
    const done = () => { frame.remove(); urls.forEach((u) => URL.revokeObjectURL(u)); };
    frame.addEventListener('load', () => {
      const w = frame.contentWindow;
      w.addEventListener('afterprint', () => setTimeout(done, 100));
    });
    frame.src = 'print.html';
    document.body.append(frame);
    flash('');
    return true;
  }

  // ---- messages ------------------------------------------------------------------------------

  let flashTimer = 0;
  function flash(text) {
    message.textContent = text;
    clearTimeout(flashTimer);
    if (text) flashTimer = setTimeout(() => { message.textContent = ''; }, 4000);
  }
  function showError(e) {
    if (disposed) return;
    host.error(e instanceof Error ? e : new Error(String(e)));
    flash(String((e && e.message) || e));
  }

  // ---- the interaction lock -------------------------------------------------------------------

  const LOCKED = ['keydown', 'keypress', 'beforeinput', 'input', 'paste', 'cut', 'drop', 'pointerdown', 'mousedown', 'touchstart', 'contextmenu', 'dblclick', 'compositionstart'];
  const blocker = (e) => {
    if (!lock) return;
    if (lock.events && !lock.events.includes(e.type)) return;
    const kept = e.target && e.target.closest ? e.target.closest('[data-kavu-keep]') : null;
    if (kept && Array.isArray(lock.keep) && lock.keep.includes(kept.getAttribute('data-kavu-keep'))) return;
    // Scrolling the pages stays possible while reading.
    if ((e.type === 'pointerdown' || e.type === 'touchstart' || e.type === 'mousedown') && !e.target.closest?.('.hwp-ribbon')) {
      if (e.type !== 'mousedown') host.blocked(e.type);
      e.stopPropagation();
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    host.blocked(e.type);
  };
  for (const type of LOCKED) window.addEventListener(type, blocker, true);

  function setReadOnlyState(on, o = {}) {
    readOnly = !!on;
    app.classList.toggle('is-readonly', readOnly);
    app.classList.toggle('chrome-viewer', readOnly && o.chrome === 'viewer');
    input.readOnly = readOnly;
    caretEl.hidden = readOnly || !caret;
  }

  // ---- the handle the entry module drives -----------------------------------------------------

  async function loadResult(r, fileName) {
    pages = r.pages;
    name = fileName;
    revision++;
    savedRevision = revision;
    lastExport = null;
    painted.forEach((p) => p.canvas.remove());
    painted.clear();
    layouts.clear();
    anchor = null;
    caret = { sectionIndex: 0, paragraphIndex: 0, charOffset: 0 };
    opened = true;
    if (dirty) { dirty = false; host.dirty(false); }
    ribbon.setName(name, false);
    layout();
    scroller.scrollTop = 0;
    showPage();
    firstPaintDone = new Promise((res) => { firstPaintResolve = res; });
    engine.queue('styles').then((list) => ribbon.setStyles(list || [])).catch(() => {});
    await schedulePaint();
    placeCaret();
  }

  const studio = {
    get name() { return name; },
    // The document goes to the worker at once: it waits there for the engine's start, and a
    // failed start is what is reported.
    async open(bytes, fileName) {
      const copy = bytes instanceof Uint8Array ? bytes.slice() : new Uint8Array(bytes).slice();
      const r = await engine.queue('open', { bytes: copy.buffer }, [copy.buffer]).catch(async (e) => {
        await booted;
        throw new Error(`${t('한글 문서를 열 수 없습니다')}: ${fileName} (${e.message})`);
      });
      await booted;
      await loadResult(r, fileName);
      errorBox.hidden = true;
    },
    async newDocument(fileName = '') {
      await booted;
      const r = await engine.queue('blank');
      await loadResult(r, fileName);
    },
    firstPaint: () => firstPaintDone,
    /** Settles once every edit asked for so far is applied and painted. */
    // Web fonts still arriving for the pages shown repaint them first.
    idle: () => serialChain.then(() => schedulePaint())
      .then(() => engine.call('fontsIdle').catch(() => false))
      .then((arrived) => (arrived ? schedulePaint() : null))
      .then(() => selectionJob),
    async export(format) {
      if (!opened) throw new Error(t('열린 문서가 없습니다.'));
      if (lastExport && lastExport.revision === revision && lastExport.format === format) {
        return { bytes: lastExport.bytes.slice(), losses: lastExport.losses };
      }
      const rev = revision;
      const r = await engine.queue('export', { format, name });
      lastExport = { revision: rev, format, bytes: r.bytes, losses: r.losses || [] };
      return { bytes: r.bytes.slice(), losses: lastExport.losses };
    },
    read: () => engine.queue('text'),
    pageTexts: () => engine.queue('pageTexts'),
    async getSelection() { return { text: await selectionText(), anchor, focus: caret }; },
    execute,
    undo: () => history('undo'),
    redo: () => history('redo'),
    setReadOnly: (on, o) => setReadOnlyState(on, o),
    setInteractionLock(on, o = {}) {
      lock = on ? { events: Array.isArray(o.events) ? o.events : null, keep: Array.isArray(o.keep) ? o.keep : null } : null;
      app.classList.toggle('is-locked', !!lock);
      app.classList.toggle('chrome-viewer', !!lock && o.chrome === 'viewer');
    },
    setHeader(visible) { ribbon.element.hidden = !visible; },
    setPermissions(p = {}) {
      for (const b of document.querySelectorAll('[data-kavu-action]')) {
        const a = b.getAttribute('data-kavu-action');
        b.hidden = p[a] === false;
      }
    },
    setWatermark(text) { watermark.textContent = text || ''; watermark.hidden = !text; },
    applyTheme(theme = {}) { document.documentElement.dataset.theme = theme.mode === 'dark' ? 'dark' : 'light'; },
    applyLocale(lang, catalog) {
      t = translator(lang, catalog);
      document.documentElement.lang = lang;
      relabel();
      labelFind();
    },
    applyView(v) {
      const view = typeof v === 'string' ? { [v]: true } : v || {};
      if (view.fit) fitWidth();
      else if (view.zoom) setZoom(Number(view.zoom) > 10 ? Number(view.zoom) / 100 : Number(view.zoom));
      if (view.page) { const i = Math.min(pages.length - 1, Math.max(0, Number(view.page) - 1)); scroller.scrollTop = tops[i] - GAP; }
    },
    saved() {
      savedRevision = revision;
      if (dirty) { dirty = false; host.dirty(false); }
      ribbon.setName(name, false);
    },
    isDirty: () => dirty,
    focus() { input.focus({ preventScroll: true }); },
    print,
    pageCount: () => pages.length,
    imageSources: () => pages.map((p, i) => ({ page: i + 1, width: p.width, height: p.height })),
    async renderImages({ scale = 2, pages: list } = {}) {
      const out = [];
      for (const p of list || pages.map((_, i) => i + 1)) out.push(await pagePng(p - 1, scale));
      return out;
    },
    async capture({ page } = {}) {
      const i = page ? Number(page) - 1 : currentPage();
      const blob = await pagePng(i, 1);
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let s = '';
      for (let k = 0; k < bytes.length; k += 0x8000) s += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
      return btoa(s);
    },
    fonts: () => engine.queue('info').then((i) => i.fontsUsed || []),
    memory: () => engine.call('memory'),
    trace: () => engine.call('trace'),
    /** The pixels page `i` (from 0) shows now, wherever it is drawn; null while it is not painted. */
    async shownPixels(i) {
      const p = painted.get(i);
      if (!p) return null;
      if (p.canvas.dataset.shown === 'worker') return engine.queue('shownPixels', { page: i });
      return p.canvas.getContext('2d').getImageData(0, 0, p.canvas.width, p.canvas.height);
    },
    state: () => ({ zoom, pages: pages.length, caret, anchor, revision, dirty, renderer, area, areaAnchor }),
    dispose() {
      disposed = true;
      for (const type of LOCKED) window.removeEventListener(type, blocker, true);
      engine.terminate();
      app.remove();
    },
  };
  window.__kavuHwpStudio = studio;
  return studio;
}

// The entry module leaves its settings on the frame element; without them the page runs alone.
async function boot() {
  const frame = window.frameElement;
  const embed = frame && frame.kavuEmbed;
  if (embed && typeof embed.attach === 'function') {
    embed.attach((host) => start(host));
    return;
  }
  const host = standaloneHost();
  host.catalog = await loadCatalog(host.locale);
  const studio = start(host);
  host.save = ((save) => (o) => save(o, studio).catch((e) => console.error(e)))(host.save);
  host.exportAs = async () => {};
  host.openFile = async (file) => studio.open(new Uint8Array(await file.arrayBuffer()), file.name).catch((e) => console.error(e));
  await studio.newDocument('새 문서.hwpx');
}
boot();
