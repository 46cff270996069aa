// The file menus of the older (framed) editors lay their entries out in columns that do not fit
// a phone: at 600 px or less they become one column. The rule goes into the page and into every
// same-origin editor frame, also those that load later.
const STYLE_ID = 'kavu-mobile-menus';
export const RULE = `@media (max-width: 600px) {
  :is(.file-menu, .file-screen, [data-file-screen], [data-kavu-part="file-menu"]) { display: flex !important; flex-direction: column !important; grid-template-columns: 1fr !important; }
  :is(.file-menu, .file-screen, [data-file-screen], [data-kavu-part="file-menu"]) > * { width: auto !important; max-width: none !important; }
}`;

export function installMenuRule(doc) {
  if (!doc || doc.getElementById(STYLE_ID)) return false;
  const style = doc.createElement('style');
  style.id = STYLE_ID;
  style.textContent = RULE;
  (doc.head || doc.documentElement).appendChild(style);
  return true;
}

function frameDoc(frame) {
  try { return frame.contentDocument; } catch { return null; }
}

export function initMobileMenus(scope = document.getElementById('stage')) {
  installMenuRule(document);
  if (!scope) return null;
  const seen = new WeakSet();
  const watchFrame = (frame) => {
    if (seen.has(frame)) return;
    seen.add(frame);
    frame.addEventListener('load', () => installMenuRule(frameDoc(frame)));
    const doc = frameDoc(frame);
    if (doc && doc.readyState !== 'loading' && doc.URL !== 'about:blank') installMenuRule(doc);
  };
  const sweep = () => scope.querySelectorAll('iframe').forEach(watchFrame);
  const observer = new MutationObserver(sweep);
  observer.observe(scope, { childList: true, subtree: true });
  sweep();
  return () => observer.disconnect();
}
