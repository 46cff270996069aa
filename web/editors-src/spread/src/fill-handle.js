// The fill handle at the selection's corner dragged over more cells (Ctrl held while letting go
// swaps copying and counting), and Ctrl+D / Ctrl+R. Its pointer listeners run before the grid's
// own, which never see a drag that starts on the handle.
import { fillChanges, fillDownOrRight } from './fill.js';

export function fillHandle(api) {
  const { scroller, gridBox, grid, view, input } = api;
  let drag = null; // {source, target}

  const point = (e) => {
    const rect = gridBox.getBoundingClientRect();
    return [e.clientX - rect.left, e.clientY - rect.top];
  };
  function onHandle(x, y) {
    const { r2, c2 } = api.selBounds();
    const s = view.sheet;
    const hx = grid.colX(c2) + s.cols.sizeOf(c2) * view.zoom;
    const hy = grid.rowY(r2) + s.rows.sizeOf(r2) * view.zoom;
    return Math.abs(x - hx) <= 5 && Math.abs(y - hy) <= 5;
  }

  // The source grown towards the pointer along the axis it moved most on.
  function targetFor(source, r, c) {
    const dr = r > source.r2 ? r - source.r2 : r < source.r1 ? r - source.r1 : 0;
    const dc = c > source.c2 ? c - source.c2 : c < source.c1 ? c - source.c1 : 0;
    if (!dr && !dc) return source;
    if (Math.abs(dr) >= Math.abs(dc)) return { ...source, r1: Math.min(source.r1, r), r2: Math.max(source.r2, r) };
    return { ...source, c1: Math.min(source.c1, c), c2: Math.max(source.c2, c) };
  }

  function fill(source, target, ctrl = false) {
    const book = api.book();
    // "General" is no date format, whatever the format compiler reads into its letters.
    const isDate = (s) => book.isDate(s);
    api.apply(fillChanges(view.sheet, source, target, { ctrl, isDate, date1904: book.date1904 }), 'fill');
    view.sel = { r: target.r1, c: target.c1, r2: target.r2, c2: target.c2 };
    api.updateBars();
    return true;
  }

  function fillDown(down) {
    const changes = fillDownOrRight(view.sheet, api.selBounds(), down);
    api.apply(changes, 'fill');
    return changes.length > 0;
  }

  scroller.addEventListener('pointerdown', (e) => {
    if (!view.sheet || e.button !== 0 || api.readOnly() || view.editing || !onHandle(...point(e))) return;
    e.stopImmediatePropagation();
    e.preventDefault();
    const source = api.selBounds();
    drag = { source, target: source };
    scroller.setPointerCapture(e.pointerId);
  }, { capture: true });
  scroller.addEventListener('pointermove', (e) => {
    if (!drag) return;
    e.stopImmediatePropagation();
    const h = grid.hit(...point(e));
    const target = targetFor(drag.source, h.r, h.c);
    if (JSON.stringify(target) === JSON.stringify(drag.target)) return;
    drag.target = target;
    view.fill = target;
    api.paint();
  }, { capture: true });
  scroller.addEventListener('pointerup', (e) => {
    if (!drag) return;
    e.stopImmediatePropagation();
    const { source, target } = drag;
    drag = null;
    view.fill = null;
    if (target !== source) fill(source, target, e.ctrlKey);
    api.paint();
    api.focus();
  }, { capture: true });
  input.addEventListener('keydown', (e) => {
    if (view.editing || api.readOnly() || !(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
    const k = e.key.toLowerCase();
    if (k !== 'd' && k !== 'r') return;
    e.preventDefault();
    fillDown(k === 'd');
  });

  return { fill, fillDown };
}
