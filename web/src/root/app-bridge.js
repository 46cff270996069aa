/* KAVU Suite page bridge. The desktop integration (native commands and events) lands in this
   file; until then it does nothing, so the pages behave exactly as in a browser. */
(function () {
  'use strict';
})();
