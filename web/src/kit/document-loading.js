/* KAVU document-loading guard. Arrives with the document loading change; loaded early so that the
   editors find it once it does. */
(function () {
  'use strict';
})();
