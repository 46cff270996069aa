// The studio's texts are written in Korean and looked up by that text in the editors' shared
// catalogs ("editors/i18n/<lang>.json"), the same ones the entry and the other editors use.

/** The catalog of a language beside the editors, or null (Korean, or none to be had). */
export async function loadCatalog(lang, base = location.href) {
  if (!lang || lang === 'ko') return null;
  try {
    const r = await fetch(new URL(`../../i18n/${lang}.json`, base), { credentials: 'same-origin' });
    return r.ok ? await r.json() : null;
  } catch {
    return null;
  }
}

/**
 * A lookup over the shared catalog: either its data ({catalog}) or a lookup function that
 * answers the text itself when it has no translation. Without one the Korean text stands.
 */
export function translator(lang, shared) {
  if (typeof shared === 'function') return (s) => shared(s);
  const cat = (shared && shared.catalog) || {};
  return (s) => (Object.prototype.hasOwnProperty.call(cat, s) ? cat[s] : s);
}
