/* KAVU legacy converter client. Arrives with the legacy converter change. */
(function () {
  'use strict';
})();
