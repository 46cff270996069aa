/* KAVU theme: the page's skin and light/dark mode, shared by every window of the site.
   Runs in the head before first paint so the page never flashes the wrong colours. */
(function () {
  'use strict';
  var KEY = 'kavu-office-theme';
  var SKINS = ['simple', 'soft'];
  var MODES = ['light', 'dark', 'system'];
  var DEFAULT = { skin: 'simple', mode: 'light' };
  var root = document.documentElement;
  var media = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;

  function clean(v) {
    v = v && typeof v === 'object' ? v : {};
    return {
      skin: SKINS.indexOf(v.skin) >= 0 ? v.skin : DEFAULT.skin,
      mode: MODES.indexOf(v.mode) >= 0 ? v.mode : DEFAULT.mode
    };
  }

  function read() {
    try {
      var raw = localStorage.getItem(KEY);
      return clean(raw ? JSON.parse(raw) : null);
    } catch (e) {
      return clean(null);
    }
  }

  var current = read();

  function resolved(mode) {
    mode = mode || current.mode;
    if (mode === 'system') return media && media.matches ? 'dark' : 'light';
    return mode;
  }

  function apply(v) {
    if (v) current = clean(v);
    var theme = resolved();
    root.setAttribute('data-skin', current.skin);
    root.setAttribute('data-theme', theme);
    var meta = document.querySelector('meta[name="color-scheme"]');
    if (meta) meta.setAttribute('content', theme);
    document.dispatchEvent(new CustomEvent('kavu-theme-change', {
      detail: { skin: current.skin, mode: current.mode, theme: theme }
    }));
    return get();
  }

  function get() {
    return { skin: current.skin, mode: current.mode };
  }

  function set(v) {
    current = clean(Object.assign(get(), v || {}));
    try {
      localStorage.setItem(KEY, JSON.stringify(current));
    } catch (e) { /* storage may be off; the page still follows the choice */ }
    return apply();
  }

  window.addEventListener('storage', function (e) {
    if (e.key === KEY) apply(read());
  });
  if (media) {
    var onSystem = function () { if (current.mode === 'system') apply(); };
    if (media.addEventListener) media.addEventListener('change', onSystem);
    else if (media.addListener) media.addListener(onSystem);
  }

  window.KavuTheme = {
    get: get,
    resolved: function () { return resolved(); },
    set: set,
    apply: apply
  };
  apply();
})();
