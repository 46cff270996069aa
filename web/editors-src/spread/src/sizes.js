// Column widths and row heights changed from the headers: a border dragged (every selected whole
// column or row at once), double-clicked to fit the content as the grid draws it, and hiding or
// showing again from the header's menu. Each change is one undo step and reaches the saved file
// as `cols`/`col width customWidth` and `row ht customHeight`.
import { Grid, fontCss } from './grid.js';
import { MAX_COLS, MAX_ROWS } from './model.js';

const GRAB = 4; // pixels either side of a header border that take the pointer
const CHAR_PX = 7; // the width of a digit of the default font, the unit of column widths
const PT = 96 / 72;

// Column widths are stored in characters, rounded to 1/256 as spreadsheet programs store them;
// the page reads them back as round(width × 7) pixels, the same size.
export const widthChars = (px) => Math.round((px / CHAR_PX) * 256) / 256;
export const heightPoints = (px) => Math.round(px * 0.75 * 100) / 100;

// Runs of consecutive indexes with the same size: [[lo, hi, size, custom, hidden]].
export function sizeRuns(list) {
  const sorted = [...list].sort((a, b) => a[0] - b[0]);
  const out = [];
  for (const [i, size, custom, hidden] of sorted) {
    const last = out[out.length - 1];
    if (last && last[1] === i - 1 && last[2] === size && last[3] === custom && last[4] === hidden) last[1] = i;
    else out.push([i, i, size, custom, hidden]);
  }
  return out;
}

let measureCtx = null;
function measurer() {
  if (!measureCtx) measureCtx = globalThis.document.createElement('canvas').getContext('2d');
  return measureCtx;
}

// The width in pixels (zoom 1) that shows every cell of column c whole, as the grid draws them
// (their fonts, number formats and indents); null when the column shows nothing.
export function fitWidth(sheet, book, c) {
  const ctx = measurer();
  let best = -1;
  for (const [k, cell] of sheet.cells) {
    if (k % MAX_COLS !== c || !cell || cell.t === '') continue;
    const r = Math.floor(k / MAX_COLS);
    if (sheet.rows.sizeOf(r) === 0) continue; // hidden rows do not count
    if (sheet.mergeAt.size && sheet.mergeAt.has(k)) continue; // merged areas are sized by hand
    const shown = book.display(cell);
    if (!shown || shown.text === '') continue;
    const xf = book.xf(cell.s || 0);
    const font = book.font(cell.s || 0);
    ctx.font = fontCss(font, 1);
    let w;
    if (xf.rot && xf.rot !== 0) w = (font.size || 11) * PT * 1.25; // turned text stands on its line height
    else w = Math.max(...String(shown.text).split('\n').map((line) => ctx.measureText(line).width));
    best = Math.max(best, w + 2 * 3 + (xf.indent || 0) * 9 + 2);
  }
  return best < 0 ? null : Math.min(255 * CHAR_PX, Math.ceil(best));
}

// The height in pixels (zoom 1) that shows every cell of row r: wrapped text on its lines at the
// column's width, larger fonts; null when the row shows nothing (it takes the default height).
export function fitHeight(sheet, book, r) {
  const ctx = measurer();
  const wrapper = Object.assign(Object.create(Grid.prototype), { ctx });
  let best = -1;
  const from = r * MAX_COLS;
  const to = from + Math.min(MAX_COLS, sheet.maxCol + 1);
  const each = (k, cell) => {
    if (!cell || cell.t === '' || (sheet.mergeAt.size && sheet.mergeAt.has(k))) return;
    const c = k - from;
    const shown = book.display(cell);
    if (!shown || shown.text === '') return;
    const xf = book.xf(cell.s || 0);
    const font = book.font(cell.s || 0);
    const lineH = (font.size || 11) * PT * 1.25;
    ctx.font = fontCss(font, 1);
    let lines = String(shown.text).split('\n').length;
    if (xf.wrap) lines = wrapper.wrapLines(shown.text, sheet.cols.sizeOf(c) - 2 * (3 + (xf.indent || 0) * 9)).length;
    let h = lines * lineH + 2;
    if (xf.rot && !xf.wrap) h = Math.max(h, ctx.measureText(shown.text).width * Math.abs(Math.sin(((xf.rot === 255 ? 90 : xf.rot > 90 ? xf.rot - 90 : xf.rot) * Math.PI) / 180)) + 6);
    best = Math.max(best, h);
  };
  // A row's cells by key when the row is wide, by the sheet's cells when it has few.
  if (to - from < sheet.cells.size) for (let k = from; k < to; k++) each(k, sheet.cells.get(k));
  else for (const [k, cell] of sheet.cells) if (k >= from && k < to) each(k, cell);
  return best < 0 ? null : Math.min(Math.round(409.5 * PT), Math.round(best));
}

// api: {ctx, doc, element, menu, scroller, gridBox, grid, view, book(), undoStack, redoStack,
// push(structureEdit), commit(), layout(), readOnly(), say(text), focus()}
export function headerSizing(api) {
  const { ctx, scroller, gridBox, grid, view, menu } = api;
  // Sizes a hidden row or column had, to show it again at that size.
  const hiddenSize = new WeakMap(); // sheet -> {row: Map, col: Map}
  const remembered = (sheet) => {
    let m = hiddenSize.get(sheet);
    if (!m) hiddenSize.set(sheet, (m = { row: new Map(), col: new Map() }));
    return m;
  };
  const axisOf = (sheet, kind) => (kind === 'row' ? sheet.rows : sheet.cols);

  // The workbook's hidden rows and columns with the sizes the file gives them.
  function opened(model, book) {
    model.sheets.forEach((src, i) => {
      const m = remembered(book.sheets[i]);
      for (const [min, max, width, hidden] of src.cols || []) {
        if (!hidden || !(width > 0)) continue;
        for (let c = min; c <= max && c - min < 1000; c++) m.col.set(c, Math.round(width * CHAR_PX));
      }
      for (const [r, ht, hidden] of src.rows || []) if (hidden && ht > 0) m.row.set(r, Math.round(ht * PT));
    });
  }

  // The header border under a point: {kind: 'col'|'row', i} of the column or row it ends.
  function borderAt(x, y) {
    const { sheet } = view;
    if (!sheet) return null;
    const z = view.zoom || 1;
    if (y < grid.headerH && x > grid.headerW) {
      const h = grid.hit(x, y);
      for (const c of [h.c - 1, h.c]) {
        if (c < 0) continue;
        const right = grid.colX(c) + sheet.cols.sizeOf(c) * z;
        if (Math.abs(x - right) <= GRAB) {
          // Past a run of hidden columns the border belongs to the last visible one.
          let i = c;
          while (i > 0 && sheet.cols.sizeOf(i) === 0 && Math.abs(grid.colX(i - 1) + sheet.cols.sizeOf(i - 1) * z - right) < 1) i--;
          return { kind: 'col', i };
        }
      }
    } else if (x < grid.headerW && y > grid.headerH) {
      const h = grid.hit(x, y);
      for (const r of [h.r - 1, h.r]) {
        if (r < 0) continue;
        const bottom = grid.rowY(r) + sheet.rows.sizeOf(r) * z;
        if (Math.abs(y - bottom) <= Math.min(GRAB, 3)) {
          let i = r;
          while (i > 0 && sheet.rows.sizeOf(i) === 0 && Math.abs(grid.rowY(i - 1) + sheet.rows.sizeOf(i - 1) * z - bottom) < 1) i--;
          return { kind: 'row', i };
        }
      }
    }
    return null;
  }

  // The rows or columns a change at index i applies to: the selected whole ones when i is among
  // them, else i alone. Whole rows stop a little past the used rows: a million rows of their own
  // height would make a file no program opens quickly.
  function targets(kind, i) {
    const { sel, sheet } = view;
    const r1 = Math.min(sel.r, sel.r2); const r2 = Math.max(sel.r, sel.r2);
    const c1 = Math.min(sel.c, sel.c2); const c2 = Math.max(sel.c, sel.c2);
    if (kind === 'col' && r1 === 0 && r2 === MAX_ROWS - 1 && i >= c1 && i <= c2) return [c1, c2];
    if (kind === 'row' && c1 === 0 && c2 === MAX_COLS - 1 && i >= r1 && i <= r2) return [r1, Math.min(r2, Math.max(r1, sheet.maxRow + 1000, i))];
    return [i, i];
  }

  // The size entry the file gets for an index shown at px (0: hidden).
  function entry(sheet, kind, i, px, fitted) {
    const axis = axisOf(sheet, kind);
    const hidden = px === 0;
    const shown = hidden ? remembered(sheet)[kind].get(i) ?? axis.size0 : px;
    // A fitted width is still not the default one (customWidth); a fitted height is left for the
    // reading program to fit again (no customHeight).
    if (kind === 'col') return [i, widthChars(shown), shown !== axis.size0, hidden];
    return [i, shown === axis.size0 && !hidden ? 0 : heightPoints(shown), shown !== axis.size0 && !fitted, hidden];
  }

  // The file's edit for sizes ({i: px}) the sheet shows.
  function record(sheet, kind, sizes, fitted = false) {
    const list = [...sizes].map(([i, px]) => entry(sheet, kind, i, px, fitted));
    const index = api.book().sheets.indexOf(sheet);
    if (index >= 0 && list.length) api.push({ op: kind === 'col' ? 'colSizes' : 'rowSizes', sheet: index, sizes: sizeRuns(list) });
  }

  // Sets sizes ({i: px}) on a sheet's axis and records the file's edit; `fitted` marks sizes
  // fitted to the content (not kept by hand).
  function setSizes(sheet, kind, sizes, fitted = false) {
    const axis = axisOf(sheet, kind);
    for (const [i, px] of sizes) {
      if (px === 0 && axis.sizeOf(i) > 0) remembered(sheet)[kind].set(i, axis.sizeOf(i));
      axis.set(i, px);
    }
    record(sheet, kind, sizes, fitted);
    ctx.setDirty(true);
    ctx.changed('edit');
    api.layout();
  }

  // One undo step: the sizes before and after.
  function change(kind, sizes, fitted = false, label = 'size') {
    if (api.readOnly() || !view.sheet || !sizes.size) return false;
    const sheet = view.sheet;
    const axis = axisOf(sheet, kind);
    const before = new Map([...sizes.keys()].map((i) => [i, axis.sizeOf(i)]));
    if ([...sizes].every(([i, px]) => before.get(i) === px)) return false;
    setSizes(sheet, kind, sizes, fitted);
    api.undoStack.push({
      structure: true,
      label,
      undo: () => setSizes(sheet, kind, before),
      redo: () => setSizes(sheet, kind, sizes, fitted),
    });
    api.redoStack.length = 0;
    return true;
  }

  const range = ([a, b]) => Array.from({ length: b - a + 1 }, (_, k) => a + k);

  // Widths or heights fitted to the content of each target; a column showing nothing keeps its
  // width, a row showing nothing takes the default height.
  function fit(kind, i) {
    const sheet = view.sheet;
    const book = api.book();
    const sizes = new Map();
    for (const j of range(targets(kind, i))) {
      if (axisOf(sheet, kind).sizeOf(j) === 0) continue;
      const px = kind === 'col' ? fitWidth(sheet, book, j) : fitHeight(sheet, book, j) ?? sheet.rows.size0;
      if (px !== null) sizes.set(j, px);
    }
    return change(kind, sizes, true, 'fit');
  }

  // Hides the targets, or shows the hidden ones among them (with the neighbours of a selection
  // that has hidden ones inside it, as common programs do).
  function setHidden(kind, i, hide) {
    const sheet = view.sheet;
    const axis = axisOf(sheet, kind);
    const [a, b] = targets(kind, i);
    const sizes = new Map();
    for (let j = hide ? a : Math.max(0, a - 1); j <= (hide ? b : b + 1); j++) {
      if (hide && axis.sizeOf(j) > 0) sizes.set(j, 0);
      if (!hide && axis.sizeOf(j) === 0) sizes.set(j, remembered(sheet)[kind].get(j) ?? axis.size0);
    }
    // A sheet always shows at least one column and one row.
    if (hide && (kind === 'col' ? b - a + 1 >= MAX_COLS : b - a + 1 >= MAX_ROWS)) return false;
    return change(kind, sizes, false, hide ? 'hide' : 'unhide');
  }

  // ---- pointer ----------------------------------------------------------------------------

  let drag = null; // {kind, i, start, from, targets, before}
  const point = (e) => { const r = gridBox.getBoundingClientRect(); return { x: e.clientX - r.left, y: e.clientY - r.top }; };

  scroller.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || api.readOnly()) return;
    const p = point(e);
    const b = borderAt(p.x, p.y);
    if (!b) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    api.commit();
    const axis = axisOf(view.sheet, b.kind);
    const list = range(targets(b.kind, b.i));
    drag = { ...b, start: b.kind === 'col' ? p.x : p.y, from: axis.sizeOf(b.i), list, before: new Map(list.map((j) => [j, axis.sizeOf(j)])), moved: false };
    scroller.setPointerCapture(e.pointerId);
  }, { capture: true });

  scroller.addEventListener('pointermove', (e) => {
    const p = point(e);
    if (!drag) {
      const b = !e.buttons && borderAt(p.x, p.y);
      scroller.style.cursor = b ? (b.kind === 'col' ? 'col-resize' : 'row-resize') : '';
      return;
    }
    e.stopImmediatePropagation();
    const z = view.zoom || 1;
    const px = Math.max(0, Math.round(drag.from + ((drag.kind === 'col' ? p.x : p.y) - drag.start) / z));
    drag.moved = drag.moved || px !== drag.from;
    const axis = axisOf(view.sheet, drag.kind);
    for (const j of drag.list) axis.set(j, px);
    drag.px = px;
    api.say(drag.kind === 'col'
      ? `${ctx.t('너비')}: ${widthChars(px).toFixed(2)} (${px} px)`
      : `${ctx.t('높이')}: ${heightPoints(px).toFixed(2)} pt (${px} px)`);
    api.layout();
  }, { capture: true });

  const endDrag = (e) => {
    if (!drag) return;
    e.stopImmediatePropagation();
    const d = drag;
    drag = null;
    const axis = axisOf(view.sheet, d.kind);
    for (const [j, px] of d.before) axis.set(j, px);
    api.say('');
    if (d.moved) change(d.kind, new Map(d.list.map((j) => [j, d.px])));
    else api.layout();
  };
  scroller.addEventListener('pointerup', endDrag, { capture: true });
  scroller.addEventListener('pointercancel', endDrag, { capture: true });

  scroller.addEventListener('dblclick', (e) => {
    const p = point(e);
    const b = borderAt(p.x, p.y);
    if (!b || api.readOnly()) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    fit(b.kind, b.i);
    api.focus();
  }, { capture: true });

  // The header's menu: hide, show again, fit.
  scroller.addEventListener('contextmenu', (e) => {
    const p = point(e);
    const h = grid.hit(p.x, p.y);
    if ((h.header !== 'col' && h.header !== 'row') || api.readOnly()) return;
    e.preventDefault();
    const kind = h.header;
    const i = kind === 'col' ? h.c : h.r;
    const [a, b] = targets(kind, i);
    if (a === b) api.selectWhole(kind, i);
    const items = [
      ['숨기기', () => setHidden(kind, i, true)],
      ['숨기기 취소', () => setHidden(kind, i, false)],
      [kind === 'col' ? '열 너비 자동 맞춤' : '행 높이 자동 맞춤', () => fit(kind, i)],
    ];
    menu.textContent = '';
    for (const [label, run] of items) {
      const item = api.doc.createElement('button');
      item.type = 'button';
      item.setAttribute('role', 'menuitem');
      item.textContent = ctx.t(label);
      item.addEventListener('click', () => { menu.hidden = true; run(); api.focus(); });
      menu.appendChild(item);
    }
    const box = api.element.getBoundingClientRect();
    menu.hidden = false;
    menu.style.left = `${Math.max(0, Math.min(e.clientX - box.left, box.width - menu.offsetWidth - 4))}px`;
    menu.style.top = `${Math.max(0, Math.min(e.clientY - box.top, box.height - menu.offsetHeight - 4))}px`;
    menu.querySelector('button').focus();
  });

  // Commands: {ref: "B:D" | "3:5" | "C"} as the header's border or menu would do it.
  function execute(command, args = {}) {
    const kind = command.includes('col') ? 'col' : 'row';
    const spans = String(args.ref ?? '').toUpperCase().split(':');
    const index = (s) => (kind === 'col'
      ? [...s].reduce((n, ch) => n * 26 + ch.charCodeAt(0) - 64, 0) - 1
      : Number(s) - 1);
    const [a, b] = [index(spans[0]), index(spans[1] ?? spans[0])];
    const limit = kind === 'col' ? MAX_COLS : MAX_ROWS;
    if (!(a >= 0 && b >= 0 && a < limit && b < limit) || !/^([A-Z]+|\d+)$/.test(spans[0])) throw new Error(`${ctx.t('잘못된 범위')}: ${args.ref}`);
    api.selectWhole(kind, Math.min(a, b), Math.max(a, b));
    const i = Math.min(a, b);
    if (command.endsWith('-fit')) return fit(kind, i);
    if (command.endsWith('-hide')) return setHidden(kind, i, true);
    if (command.endsWith('-unhide')) return setHidden(kind, i, false);
    const px = kind === 'col' ? Math.round(Number(args.width) * CHAR_PX) : Math.round(Number(args.height) * PT);
    if (!(px >= 0)) throw new Error(`${ctx.t('잘못된 범위')}: ${args.width ?? args.height}`);
    return change(kind, new Map(range(targets(kind, i)).map((j) => [j, px])));
  }

  return { opened, execute, borderAt, record };
}
