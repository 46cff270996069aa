// The presentation engine's operations: {id, op, ...} -> {id, ok, ...} | {id, error}. Before this
// file come the module's runtime (KavuSlidesModule) and the engines' shared worker prelude. One
// presentation is open per worker; pictures and the save are answered from it.
/* global kavuEngineWorker, KavuSlidesModule */
(function () {
  'use strict';
  kavuEngineWorker.serve(KavuSlidesModule, {
    init: function () { return { ready: true }; },
    open: function (mod, msg) {
      var r = mod.open(kavuEngineWorker.bytes(msg.bytes, 'bytes'));
      if (r.error) throw new Error(r.error);
      return { model: r.model, report: r.report };
    },
    part: function (mod, msg) {
      var b = mod.part(String(msg.name));
      return b ? { bytes: b, transfer: [b.buffer] } : { bytes: null };
    },
    save: function (mod, msg) {
      var r = mod.save(JSON.stringify(msg.edits || {}));
      // The report says what the failed save would have left out: it goes with the error.
      if (r.error) return { error: r.error, report: r.report };
      return { bytes: r.bytes, report: r.report, transfer: [r.bytes.buffer] };
    },
    blank: function (mod) {
      var b = mod.blank();
      return { bytes: b, transfer: [b.buffer] };
    },
  });
})();
