/* KAVU Suite application home. Inert outside the application: without KavuApp it does nothing. */
(function () {
  'use strict';
  if (!window.KavuApp) return;
})();
