// Two-finger zoom on a document drives the editor's own zoom controls instead of scaling the
// whole page: each 25 % of spread or pinch is one press of its zoom-in or zoom-out control, and a
// double tap returns to the fitted zoom. Controls are found by data-cmd, data-command or
// data-action ("zoom-in", "zoom-out", "fit-width") in the shown editor, else asked for by name.
import * as ed from './editors.js';

const STEP = 1.25;
const DOUBLE_TAP_MS = 300;
const DOUBLE_TAP_PX = 30;

const distance = (a, b) => Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);

function control(host, name) {
  const sel = `[data-cmd="${name}"], [data-command="${name}"], [data-action="${name}"]`;
  const own = host.querySelector(sel);
  if (own) return own;
  for (const frame of host.querySelectorAll('iframe')) {
    try {
      const found = frame.contentDocument && frame.contentDocument.querySelector(sel);
      if (found) return found;
    } catch { /* another origin */ }
  }
  return null;
}

export function press(name) {
  const info = ed.activeInfo();
  if (!info) return false;
  const el = control(info.host, name);
  if (el) {
    el.click();
    return true;
  }
  if (!info.handle) return false;
  Promise.resolve().then(() => info.handle.execute(name)).catch(() => { /* an editor without that zoom */ });
  return true;
}

export function initPinch(scope = document.getElementById('stage')) {
  if (!scope) return null;
  let base = 0;
  let lastTap = null;
  const onStart = (e) => {
    if (e.touches.length === 2) base = distance(e.touches[0], e.touches[1]);
  };
  const onMove = (e) => {
    if (e.touches.length !== 2 || !base) return;
    e.preventDefault(); // the page itself never zooms
    const now = distance(e.touches[0], e.touches[1]);
    if (now / base >= STEP) { press('zoom-in'); base = now; }
    else if (now / base <= 1 / STEP) { press('zoom-out'); base = now; }
  };
  const onEnd = (e) => {
    if (e.touches.length < 2) base = 0;
    if (e.touches.length || e.changedTouches.length !== 1) return;
    const t = e.changedTouches[0];
    const at = { x: t.clientX, y: t.clientY, time: e.timeStamp };
    if (lastTap && at.time - lastTap.time <= DOUBLE_TAP_MS && Math.hypot(at.x - lastTap.x, at.y - lastTap.y) <= DOUBLE_TAP_PX) {
      lastTap = null;
      press('fit-width');
    } else {
      lastTap = at;
    }
  };
  scope.addEventListener('touchstart', onStart, { passive: true });
  scope.addEventListener('touchmove', onMove, { passive: false });
  scope.addEventListener('touchend', onEnd, { passive: true });
  return () => {
    scope.removeEventListener('touchstart', onStart);
    scope.removeEventListener('touchmove', onMove);
    scope.removeEventListener('touchend', onEnd);
  };
}
