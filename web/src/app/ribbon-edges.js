// A ribbon that scrolls sideways fades out over 26 px at each end that hides more buttons
// (mobile.css draws the fade from data-edge), so a cut-off row reads as "more this way".
const RIBBONS = '.kavu-embed :is(.ribbon, .ribbon-tabs, .ribbon-body, [data-kavu-part="ribbon"], [data-kavu-part="ribbon-tabs"], [data-kavu-part="ribbon-body"], [role="toolbar"])';

export function edgeOf(el) {
  const hidden = el.scrollWidth - el.clientWidth;
  if (hidden <= 1) return null;
  const start = el.scrollLeft > 1;
  const end = el.scrollLeft < hidden - 1;
  return start && end ? 'both' : start ? 'start' : end ? 'end' : null;
}

function paint(el) {
  const edge = edgeOf(el);
  if (edge) {
    if (el.getAttribute('data-edge') !== edge) el.setAttribute('data-edge', edge);
  } else if (el.hasAttribute('data-edge')) {
    el.removeAttribute('data-edge');
  }
}

export function initRibbonEdges(scope = document.getElementById('stage')) {
  if (!scope) return null;
  let queued = 0;
  const paintAll = () => {
    queued = 0;
    scope.querySelectorAll(RIBBONS).forEach(paint);
  };
  const soon = () => { if (!queued) queued = requestAnimationFrame(paintAll); };
  // Scrolling does not bubble; the capture phase sees every ribbon's scroll.
  document.addEventListener('scroll', (e) => {
    const el = e.target;
    if (el instanceof Element && scope.contains(el) && el.matches(RIBBONS)) paint(el);
  }, true);
  window.addEventListener('resize', soon);
  const observer = new MutationObserver(soon);
  observer.observe(scope, { childList: true, subtree: true });
  paintAll();
  return () => observer.disconnect();
}
