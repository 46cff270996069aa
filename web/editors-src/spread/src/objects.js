// Pictures and charts picked with a click, moved by dragging, resized by their handles and deleted
// with Delete. Each change is one undo step; the saved file gets the anchor rewritten in the
// drawing part (a two-cell anchor its from and to, a one-cell anchor its from and extent, an
// absolute one its position and extent), a deleted object's anchor removed.
import { handlePoints, objectRect } from './drawings.js';

const EMU_PX = 9525;
const HANDLE = 8; // as drawn
const MIN = 4; // the smallest object a drag leaves, in pixels
const CURSORS = { nw: 'nwse-resize', se: 'nwse-resize', ne: 'nesw-resize', sw: 'nesw-resize', n: 'ns-resize', s: 'ns-resize', e: 'ew-resize', w: 'ew-resize' };

// A cell point for a sheet position: [cell, offset in EMU into it].
function point(axis, px) {
  const i = axis.at(Math.max(0, px));
  return [i, Math.max(0, Math.round((px - axis.pos(i)) * EMU_PX))];
}

// The anchor of the same kind that puts an object at rect (sheet pixels at zoom 1).
export function anchorAt(sheet, anchor, rect) {
  const [c1, co1] = point(sheet.cols, rect.x);
  const [r1, ro1] = point(sheet.rows, rect.y);
  const [c2, co2] = point(sheet.cols, rect.x + rect.w);
  const [r2, ro2] = point(sheet.rows, rect.y + rect.h);
  const ext = [Math.round(rect.w * EMU_PX), Math.round(rect.h * EMU_PX)];
  const pos = [Math.round(rect.x * EMU_PX), Math.round(rect.y * EMU_PX)];
  if (anchor.kind === 'absolute') return { ...anchor, pos, ext };
  if (anchor.kind === 'one') return { ...anchor, from: [c1, co1, r1, ro1], to: [c1, co1, r1, ro1], pos, ext };
  return { ...anchor, from: [c1, co1, r1, ro1], to: [c2, co2, r2, ro2], pos, ext };
}

// The engine's placement: [col, colOff, row, rowOff, col2, col2Off, row2, row2Off, x, y, cx, cy].
export function placement(sheet, anchor) {
  const r = objectRect(sheet, anchor);
  const two = anchorAt(sheet, { kind: 'two' }, r);
  const from = anchor.kind === 'absolute' ? two.from : anchor.from;
  const to = anchor.kind === 'two' ? anchor.to : anchor.kind === 'one' ? anchor.from : two.to;
  return [...from, ...to, ...[r.x, r.y, r.w, r.h].map((v) => Math.round(v * EMU_PX))];
}

// The rectangle after dragging handle `h` (or the body, h = null) by dx, dy sheet pixels; Shift
// on a corner keeps the proportions.
export function dragged(rect, h, dx, dy, keepRatio = false) {
  let { x, y, w, h: ht } = rect;
  if (!h) return { x: Math.max(0, x + dx), y: Math.max(0, y + dy), w, h: ht };
  if (h.includes('w')) { const nx = Math.min(x + w - MIN, x + dx); w += x - nx; x = nx; }
  if (h.includes('e')) w = Math.max(MIN, w + dx);
  if (h.includes('n')) { const ny = Math.min(y + ht - MIN, y + dy); ht += y - ny; y = ny; }
  if (h.includes('s')) ht = Math.max(MIN, ht + dy);
  if (keepRatio && h.length === 2 && rect.w > 0 && rect.h > 0) {
    const k = Math.max(w / rect.w, ht / rect.h);
    const nw = rect.w * k;
    const nh = rect.h * k;
    if (h.includes('w')) x = rect.x + rect.w - nw;
    if (h.includes('n')) y = rect.y + rect.h - nh;
    w = nw;
    ht = nh;
  }
  if (x < 0) { w += x; x = 0; }
  if (y < 0) { ht += y; y = 0; }
  return { x, y, w: Math.max(MIN, w), h: Math.max(MIN, ht) };
}

// api: {ctx, scroller, gridBox, grid, view, input, book(), undoStack, redoStack, push(edit),
// commit(), paint(), readOnly(), focus()}
export function objectEditing(api) {
  const { ctx, scroller, gridBox, grid, view } = api;
  let selected = null; // an object of view.sheet
  const removed = new Map(); // sheet -> Set of objects deleted since opening

  // Screen rectangle of an object (in the pane its top-left corner lies in).
  function screenRect(o) {
    const { sheet, scroll } = view;
    const z = view.zoom || 1;
    const r = objectRect(sheet, o.anchor);
    const { fx, fy } = grid.frozen();
    const fcx = sheet.cols.pos(sheet.freeze.cols);
    const fry = sheet.rows.pos(sheet.freeze.rows);
    const x = r.x < fcx ? grid.headerW + r.x * z : grid.headerW + fx + (r.x - fcx) * z - scroll.x;
    const y = r.y < fry ? grid.headerH + r.y * z : grid.headerH + fy + (r.y - fry) * z - scroll.y;
    return { x, y, w: r.w * z, h: r.h * z };
  }

  function objectAt(x, y) {
    if (!view.sheet || x < grid.headerW || y < grid.headerH) return null;
    const list = view.sheet.objects || [];
    for (let i = list.length - 1; i >= 0; i--) {
      const s = screenRect(list[i]);
      if (x >= s.x && x <= s.x + s.w && y >= s.y && y <= s.y + s.h) return list[i];
    }
    return null;
  }

  function handleAt(x, y) {
    if (!selected) return null;
    const s = screenRect(selected);
    const hit = handlePoints(s.x, s.y, s.w, s.h).find(([hx, hy]) => Math.abs(x - hx) <= HANDLE / 2 + 2 && Math.abs(y - hy) <= HANDLE / 2 + 2);
    return hit ? hit[2] : null;
  }

  function select(o) {
    if (selected === o) return;
    selected = o;
    api.paint();
  }

  function record(sheet, o) {
    const index = api.book().sheets.indexOf(sheet);
    if (index >= 0) api.push({ op: 'placeObject', sheet: index, at: o.index, place: placement(sheet, o.anchor) });
  }

  function changed() {
    ctx.setDirty(true);
    ctx.changed('edit');
    api.paint();
  }

  // Puts an object at a new anchor as one undo step.
  function place(o, anchor) {
    const sheet = view.sheet;
    const before = o.anchor;
    if (api.readOnly() || JSON.stringify(before) === JSON.stringify(anchor)) return false;
    const set = (a) => { o.anchor = a; record(sheet, o); changed(); };
    set(anchor);
    api.undoStack.push({ structure: true, label: 'object', undo: () => set(before), redo: () => set(anchor) });
    api.redoStack.length = 0;
    return true;
  }

  function remove(o) {
    const sheet = view.sheet;
    if (api.readOnly() || !o) return false;
    const at = sheet.objects.indexOf(o);
    if (at < 0) return false;
    const gone = () => {
      sheet.objects.splice(sheet.objects.indexOf(o), 1);
      if (!removed.has(sheet)) removed.set(sheet, new Set());
      removed.get(sheet).add(o);
      if (selected === o) selected = null;
      changed();
    };
    const back = () => {
      removed.get(sheet).delete(o);
      sheet.objects.splice(Math.min(at, sheet.objects.length), 0, o);
      changed();
    };
    gone();
    api.undoStack.push({ structure: true, label: 'delete object', undo: back, redo: gone });
    api.redoStack.length = 0;
    return true;
  }

  // ---- pointer and keys ---------------------------------------------------------------------

  let drag = null; // {o, handle, x0, y0, rect, moved}
  const at = (e) => { const r = gridBox.getBoundingClientRect(); return { x: e.clientX - r.left, y: e.clientY - r.top }; };

  scroller.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || !view.sheet) return;
    const p = at(e);
    const handle = handleAt(p.x, p.y);
    const o = handle ? selected : objectAt(p.x, p.y);
    if (!o) { if (selected) select(null); return; }
    e.preventDefault();
    e.stopImmediatePropagation();
    api.commit();
    select(o);
    api.focus();
    if (api.readOnly()) return;
    drag = { o, handle, x0: p.x, y0: p.y, rect: objectRect(view.sheet, o.anchor), anchor: o.anchor, moved: false };
    scroller.setPointerCapture(e.pointerId);
  }, { capture: true });

  scroller.addEventListener('pointermove', (e) => {
    const p = at(e);
    if (!drag) {
      if (e.buttons) return;
      const h = handleAt(p.x, p.y);
      if (h) scroller.style.cursor = CURSORS[h];
      else if (objectAt(p.x, p.y)) scroller.style.cursor = 'move';
      else if (scroller.style.cursor === 'move' || Object.values(CURSORS).includes(scroller.style.cursor)) scroller.style.cursor = '';
      return;
    }
    e.stopImmediatePropagation();
    const z = view.zoom || 1;
    const dx = (p.x - drag.x0) / z;
    const dy = (p.y - drag.y0) / z;
    if (!drag.moved && Math.abs(dx) + Math.abs(dy) < 2) return;
    drag.moved = true;
    drag.o.anchor = anchorAt(view.sheet, drag.anchor, dragged(drag.rect, drag.handle, dx, dy, e.shiftKey));
    api.paint();
  }, { capture: true });

  const end = (e) => {
    if (!drag) return;
    e.stopImmediatePropagation();
    const d = drag;
    drag = null;
    const next = d.o.anchor;
    d.o.anchor = d.anchor;
    if (d.moved) place(d.o, next);
    else api.paint();
  };
  scroller.addEventListener('pointerup', end, { capture: true });
  scroller.addEventListener('pointercancel', end, { capture: true });
  scroller.addEventListener('dblclick', (e) => { if (selected && objectAt(at(e).x, at(e).y)) e.stopImmediatePropagation(); }, { capture: true });

  api.input.addEventListener('keydown', (e) => {
    if (!selected || e.isComposing) return;
    if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      e.stopImmediatePropagation();
      remove(selected);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopImmediatePropagation();
      select(null);
    } else if (['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'].includes(e.key) && !e.ctrlKey && !e.metaKey) {
      // Arrows nudge the object a pixel (Shift: ten), as in common programs.
      e.preventDefault();
      e.stopImmediatePropagation();
      const step = e.shiftKey ? 10 : 1;
      const dx = e.key === 'ArrowLeft' ? -step : e.key === 'ArrowRight' ? step : 0;
      const dy = e.key === 'ArrowUp' ? -step : e.key === 'ArrowDown' ? step : 0;
      place(selected, anchorAt(view.sheet, selected.anchor, dragged(objectRect(view.sheet, selected.anchor), null, dx, dy)));
    } else if (e.key.length === 1 && !e.ctrlKey && !e.metaKey) {
      select(null); // typing goes to the cell again
    }
  }, { capture: true });

  // Commands: {name | index (in the sheet's list), x, y, w, h (pixels at 100 %)} or delete.
  function execute(command, args = {}) {
    const list = view.sheet ? view.sheet.objects || [] : [];
    const o = args.name !== undefined ? list.find((x) => x.name === args.name) : list[args.index ?? -1];
    if (!o) throw new Error(`${ctx.t('개체가 없습니다')}: ${args.name ?? args.index}`);
    if (command === 'object:delete') return remove(o);
    if (command === 'object:select') { select(o); return true; }
    const r = objectRect(view.sheet, o.anchor);
    const rect = { x: args.x ?? r.x, y: args.y ?? r.y, w: args.w ?? r.w, h: args.h ?? r.h };
    if (![rect.x, rect.y, rect.w, rect.h].every((v) => Number.isFinite(v) && v >= 0)) throw new Error(`${ctx.t('잘못된 범위')}: ${JSON.stringify(args)}`);
    return place(o, anchorAt(view.sheet, o.anchor, rect));
  }

  return {
    selected: () => selected,
    screenRect,
    execute,
    // Deleted objects' anchors leave the drawing part last, after every other edit.
    removals: () => [...removed].map(([sheet, set]) => ({ op: 'removeObjects', sheet: api.book().sheets.indexOf(sheet), text: [...set].map((o) => o.index).join(' ') }))
      .filter((e) => e.sheet >= 0 && e.text),
    reset: () => { selected = null; removed.clear(); drag = null; },
  };
}
