// Touch screens have no hover: the editors' hover name tags would only show after a press, over
// the finger. The tags move into the accessible name, the root gets "no-hover" (mobile.css then
// hides tooltip elements and the spreadsheet ribbon's narrow scroll buttons).
const TAGGED = '.kavu-embed :is(button, [role="button"], [role="tab"])[title]';

export const noHover = () => !!(window.matchMedia && window.matchMedia('(hover: none)').matches);

function untag(el) {
  const tag = el.getAttribute('title');
  // The bridge finds the Save button by its name, so a tag always survives as the label.
  if (tag && !el.hasAttribute('aria-label')) el.setAttribute('aria-label', tag);
  el.removeAttribute('title');
}

export function initRibbonLabels(scope = document.getElementById('stage'), { touch = noHover() } = {}) {
  if (!scope || !touch) return null;
  document.documentElement.classList.add('no-hover');
  const sweep = () => scope.querySelectorAll(TAGGED).forEach(untag);
  const observer = new MutationObserver(sweep);
  observer.observe(scope, { childList: true, subtree: true, attributes: true, attributeFilter: ['title'] });
  sweep();
  return () => observer.disconnect();
}
