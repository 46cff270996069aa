/* Start-up language: decided before first paint so that a page in English or Japanese is never
   seen in Korean first. The catalog fetch starts here; the translation runtime picks it up. */
(function () {
  'use strict';
  var KEY = 'kavu-office-locale';
  var root = document.documentElement;
  var offered = (root.getAttribute('data-i18n-languages') || 'ko en ja').split(/\s+/).filter(Boolean);

  function offer(code) {
    if (!code) return null;
    var c = String(code).toLowerCase();
    if (offered.indexOf(c) >= 0) return c;
    c = c.split(/[-_]/)[0];
    return offered.indexOf(c) >= 0 ? c : null;
  }

  var locale = null;
  var from = null;
  try {
    locale = offer(new URLSearchParams(location.search).get('lang'));
    if (locale) {
      from = 'query';
      try { localStorage.setItem(KEY, locale); } catch (e) { /* private mode */ }
    }
  } catch (e) { /* no URLSearchParams: fall through */ }
  if (!locale) {
    try { locale = offer(localStorage.getItem(KEY)); } catch (e) { locale = null; }
    if (locale) from = 'stored';
  }
  if (!locale) {
    var prefs = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language];
    for (var i = 0; i < prefs.length && !locale; i++) locale = offer(prefs[i]);
    if (locale) from = 'system';
  }
  if (!locale) {
    locale = 'en';
    from = 'fallback';
  }
  root.setAttribute('lang', locale);

  var boot = { locale: locale, from: from, catalog: null };
  if (locale !== 'ko') {
    var style = document.createElement('style');
    style.textContent = 'html[data-i18n-pending] body{visibility:hidden}';
    (document.head || root).appendChild(style);
    root.setAttribute('data-i18n-pending', '');
    // Never leave the page covered: a slow or missing catalog gives way to the Korean page.
    setTimeout(function () { root.removeAttribute('data-i18n-pending'); }, 3000);
    var self = document.currentScript && document.currentScript.src;
    var url = new URL('../kit/i18n/' + locale + '.json', self || location.href).href;
    boot.catalog = fetch(url, { credentials: 'same-origin' })
      .then(function (r) { return r.ok ? r.json() : null; })
      .catch(function () { return null; });
    boot.catalogUrl = url;
  }
  window.__kavuLangBoot = boot;
})();
