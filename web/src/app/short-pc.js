// Low windows (at most 520 px high, at least 601 px wide, outside the phone layout) leave little
// room for the document: the rulers and the print-layout row go ("short-pc"), and with ribbon
// folding on the ribbon stays folded ("short-fold") until one of its tabs is pressed
// ("short-open"), folding again when the document is touched or Escape is pressed.
import * as prefs from './prefs.js';

const root = document.documentElement;
const RIBBON = '.kavu-embed :is(.ribbon, .ribbon-tabs, .ribbon-body, [data-kavu-part="ribbon"], [data-kavu-part="ribbon-tabs"], [data-kavu-part="ribbon-body"])';
const RIBBON_TAB = '.kavu-embed :is(.ribbon-tabs, [data-kavu-part="ribbon-tabs"]) :is([role="tab"], button)';

export const isShort = (w, h, phone) => !phone && h <= 520 && w >= 601;

export function paintShort() {
  const low = isShort(window.innerWidth, window.innerHeight, root.classList.contains('m-on'));
  root.classList.toggle('short-pc', low);
  root.classList.toggle('short-fold', low && prefs.get('ribbonFold'));
  if (!low || !prefs.get('ribbonFold')) root.classList.remove('short-open');
  return low;
}

export function initShortPc() {
  window.addEventListener('resize', paintShort);
  document.addEventListener('kavu-mobile-change', paintShort);
  document.addEventListener('kavu-prefs-change', paintShort);
  document.addEventListener('pointerdown', (e) => {
    if (!root.classList.contains('short-fold')) return;
    const el = e.target instanceof Element ? e.target : null;
    if (el && el.closest(RIBBON_TAB)) root.classList.add('short-open');
    else if (!el || !el.closest(RIBBON)) root.classList.remove('short-open');
  }, true);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') root.classList.remove('short-open');
  });
  paintShort();
}
