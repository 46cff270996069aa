// WebKit draws relatively positioned HTML inside SVG foreign objects without the SVG's scale, so
// presentation paragraphs shifted by a relative position end up outside their slide and vanish.
// The shift is moved into margins (paragraphs) or the vertical alignment (line glyphs), which
// WebKit scales correctly. The first margins are kept so that fixing again does not add up.

const PARAGRAPHS = 'foreignObject .slide-paragraph';
const GLYPHS = 'foreignObject .kavu-line-glyph';

const px = (v) => parseFloat(v) || 0;

function fixParagraph(el) {
  const view = el.ownerDocument.defaultView;
  const style = view.getComputedStyle(el);
  if (style.position !== 'relative') return;
  const offset = px(el.style.top || style.top);
  if (!('kavuMarginTop' in el.dataset)) {
    el.dataset.kavuMarginTop = String(px(style.marginTop));
    el.dataset.kavuMarginBottom = String(px(style.marginBottom));
  }
  el.style.position = 'static';
  el.style.top = '';
  el.style.marginTop = `${Number(el.dataset.kavuMarginTop) + offset}px`;
  el.style.marginBottom = `${Number(el.dataset.kavuMarginBottom) - offset}px`;
}

function fixGlyph(el) {
  const view = el.ownerDocument.defaultView;
  const style = view.getComputedStyle(el);
  if (style.position === 'static' && !el.style.top) return;
  const offset = px(el.style.top || style.top);
  el.style.position = 'static';
  el.style.top = '';
  el.style.lineHeight = '0';
  el.style.verticalAlign = `${-offset}px`;
}

export function fixSlides(root) {
  for (const el of root.querySelectorAll(PARAGRAPHS)) fixParagraph(el);
  for (const el of root.querySelectorAll(GLYPHS)) fixGlyph(el);
}

export const isWebKit = () => /^Apple/.test(navigator.vendor || '');

// Keeps fixing `root` (the presentation editor's host) as slides are drawn and restyled.
export function watchSlides(root) {
  fixSlides(root);
  const observer = new MutationObserver(() => fixSlides(root));
  observer.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ['style', 'class'] });
  return () => observer.disconnect();
}
