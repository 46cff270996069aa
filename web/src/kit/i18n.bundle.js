/* KavuI18n: the site's translation runtime. Korean is written in the markup and the code; other
   languages are looked up by the Korean text itself, so a missing entry simply stays Korean. */
(function () {
  'use strict';
  if (window.KavuI18n) return;
  var KEY = 'kavu-office-locale';
  var MSG = 'kavu-office-locale';
  var CTX = '\u0004';
  var HANGUL = /[\u1100-\u11ff\u3131-\u318e\uac00-\ud7a3]/;
  var ATTRS = ['title', 'aria-label', 'placeholder', 'alt', 'aria-description'];
  var SKIP_TAGS = { SCRIPT: 1, STYLE: 1, TEXTAREA: 1, NOSCRIPT: 1, TEMPLATE: 1 };
  var root = document.documentElement;
  var offered = (root.getAttribute('data-i18n-languages') || 'ko en ja').split(/\s+/).filter(Boolean);
  var boot = window.__kavuLangBoot || null;
  var self = document.currentScript && document.currentScript.src;
  var base = new URL('i18n/', self || location.href).href;

  var locale = offer(boot && boot.locale) || offer(root.getAttribute('lang')) || 'ko';
  var data = null;             // {catalog, patterns} of the current language
  var compiled = [];           // patterns as regular expressions
  var loads = {};              // language -> promise of catalog or null
  var active = false;          // set once the page has shown anything but Korean
  var observer = null;
  var textSrc = new WeakMap(); // text node -> {src, out}
  var attrSrc = new WeakMap(); // element -> {attr: {src, out}}
  var generation = 0;
  var readyResolve;
  var ready = new Promise(function (r) { readyResolve = r; });

  if (boot && boot.catalog && locale === boot.locale) loads[locale] = boot.catalog;

  function offer(code) {
    if (!code) return null;
    var c = String(code).toLowerCase();
    if (offered.indexOf(c) >= 0) return c;
    c = c.split(/[-_]/)[0];
    return offered.indexOf(c) >= 0 ? c : null;
  }

  function load(lang) {
    if (lang === 'ko') return Promise.resolve(null);
    if (!loads[lang]) {
      loads[lang] = fetch(base + lang + '.json', { credentials: 'same-origin' })
        .then(function (r) { return r.ok ? r.json() : null; })
        .catch(function () { return null; });
      // A failed fetch is forgotten so that the next change of language tries again.
      loads[lang].then(function (v) { if (!v) delete loads[lang]; });
    }
    return loads[lang];
  }

  function escapeRe(s) { return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); }

  function compile(patterns) {
    var out = [];
    Object.keys(patterns || {}).forEach(function (src) {
      var parts = src.split(/\{\{(\d+)\}\}/);
      if (parts.length < 3) return;
      var re = '^';
      var order = [];
      for (var i = 0; i < parts.length; i++) {
        if (i % 2) { re += '([\\s\\S]+?)'; order.push(Number(parts[i])); } else re += escapeRe(parts[i]);
      }
      out.push({ re: new RegExp(re + '$'), order: order, target: patterns[src] });
    });
    return out;
  }

  function fill(pattern, values) {
    return String(pattern).replace(/\{\{(\d+)\}\}/g, function (m, n) {
      var v = values ? values[Number(n)] : undefined;
      return v === undefined || v === null ? '' : String(v);
    });
  }

  function lookup(text, context) {
    if (!data) return null;
    var cat = data.catalog || {};
    if (context && Object.prototype.hasOwnProperty.call(cat, context + CTX + text)) return cat[context + CTX + text];
    if (Object.prototype.hasOwnProperty.call(cat, text)) return cat[text];
    return null;
  }

  function t(text, context) {
    if (text === null || text === undefined) return text;
    text = String(text);
    if (locale === 'ko' || !data) return text;
    var hit = lookup(text, context);
    if (hit !== null) return hit;
    for (var i = 0; i < compiled.length; i++) {
      var m = compiled[i].re.exec(text);
      if (m) {
        var values = [];
        compiled[i].order.forEach(function (n, k) { values[n] = m[k + 1]; });
        return fill(compiled[i].target, values);
      }
    }
    return text;
  }

  function format(source, values) {
    source = String(source);
    var pattern = source;
    if (locale !== 'ko' && data) {
      var p = data.patterns || {};
      if (Object.prototype.hasOwnProperty.call(p, source)) pattern = p[source];
      else {
        var c = lookup(source);
        if (c !== null) pattern = c;
      }
    }
    return fill(pattern, values || []);
  }

  // Translates the core of a text and keeps the whitespace around it as it was.
  function translateText(src, context) {
    var m = /^(\s*)([\s\S]*?)(\s*)$/.exec(src);
    if (!m[2] || !HANGUL.test(m[2])) return src;
    return m[1] + t(m[2], context) + m[3];
  }

  function skipped(el) {
    for (var e = el; e && e.nodeType === 1; e = e.parentElement) {
      if (SKIP_TAGS[e.tagName]) return true;
      if (e.hasAttribute('data-i18n-ignore') || e.hasAttribute('data-kavu-doc')) return true;
      if (e.isContentEditable) return true;
    }
    return false;
  }

  function contextOf(el) {
    var c = el && el.closest ? el.closest('[data-i18n-context]') : null;
    return c ? c.getAttribute('data-i18n-context') : undefined;
  }

  function doText(node) {
    var parent = node.parentElement;
    if (!parent || skipped(parent)) return;
    var now = node.nodeValue;
    var rec = textSrc.get(node);
    var src = rec && now === rec.out ? rec.src : now;
    if (!rec && !HANGUL.test(src)) return;
    var out = locale === 'ko' ? src : translateText(src, contextOf(parent));
    textSrc.set(node, { src: src, out: out });
    if (out !== now) node.nodeValue = out;
  }

  function doAttrs(el) {
    if (skipped(el)) return;
    var recs = attrSrc.get(el);
    for (var i = 0; i < ATTRS.length; i++) {
      var name = ATTRS[i];
      if (!el.hasAttribute(name)) continue;
      var now = el.getAttribute(name);
      var rec = recs && recs[name];
      var src = rec && now === rec.out ? rec.src : now;
      if (!rec && !HANGUL.test(src)) continue;
      var out = locale === 'ko' ? src : translateText(src, contextOf(el));
      if (!recs) { recs = {}; attrSrc.set(el, recs); }
      recs[name] = { src: src, out: out };
      if (out !== now) el.setAttribute(name, out);
    }
  }

  function pass(node) {
    if (!node) return;
    if (node.nodeType === 3) { doText(node); return; }
    if (node.nodeType !== 1 && node.nodeType !== 9 && node.nodeType !== 11) return;
    if (node.nodeType === 1) {
      if (skipped(node)) return;
      doAttrs(node);
    }
    var walker = document.createTreeWalker(node, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
      acceptNode: function (n) {
        if (n.nodeType === 1 && (SKIP_TAGS[n.tagName] || n.hasAttribute('data-i18n-ignore') ||
            n.hasAttribute('data-kavu-doc') || n.isContentEditable)) return NodeFilter.FILTER_REJECT;
        return NodeFilter.FILTER_ACCEPT;
      }
    });
    for (var n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.nodeType === 3) doText(n); else doAttrs(n);
    }
  }

  function observe() {
    if (observer || !window.MutationObserver) return;
    observer = new MutationObserver(function (list) {
      for (var i = 0; i < list.length; i++) {
        var m = list[i];
        if (m.type === 'characterData') doText(m.target);
        else if (m.type === 'attributes') { if (m.target.nodeType === 1) doAttrs(m.target); }
        else for (var k = 0; k < m.addedNodes.length; k++) pass(m.addedNodes[k]);
      }
    });
    observer.observe(document.documentElement, {
      subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ATTRS
    });
  }

  function uncover() {
    root.removeAttribute('data-i18n-pending');
    readyResolve();
  }

  function postToFrames(code) {
    var target = location.origin && location.origin !== 'null' ? location.origin : '*';
    for (var i = 0; i < window.frames.length; i++) {
      try { window.frames[i].postMessage({ type: MSG, locale: code }, target); } catch (e) { /* gone */ }
    }
  }

  // Applies a language to this page. `store` is false when another window or the parent page
  // already chose it.
  function apply(code, store) {
    var lang = offer(code) || 'en';
    var mine = ++generation;
    if (store) {
      try { localStorage.setItem(KEY, lang); } catch (e) { /* private mode */ }
    }
    return load(lang).then(function (cat) {
      if (mine !== generation) return locale;
      var changed = lang !== locale;
      locale = lang;
      data = lang === 'ko' ? null : cat;
      compiled = data ? compile(data.patterns) : [];
      root.setAttribute('lang', lang);
      if (lang !== 'ko') active = true;
      if (active) {
        pass(document.documentElement);
        observe();
      }
      uncover();
      postToFrames(lang);
      if (changed || store) {
        document.dispatchEvent(new CustomEvent('kavu-locale-change', { detail: { locale: lang } }));
      }
      return lang;
    });
  }

  window.addEventListener('storage', function (e) {
    if (e.key === KEY && e.newValue && offer(e.newValue) !== locale) apply(e.newValue, false);
  });
  window.addEventListener('message', function (e) {
    var d = e.data;
    if (!d || d.type !== MSG || e.source !== window.parent || window.parent === window) return;
    if (location.origin !== 'null' && e.origin !== location.origin) return;
    if (offer(d.locale) !== locale) apply(d.locale, false);
  });

  window.KavuI18n = {
    get locale() { return locale; },
    setLocale: function (code) { return apply(code, true); },
    t: t,
    format: format,
    languages: offered.slice(),
    ready: ready,
    translate: function (node) { if (active) pass(node || document.documentElement); }
  };

  if (locale === 'ko') uncover();
  else {
    var start = function () { apply(locale, false); };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
    else start();
  }
})();
