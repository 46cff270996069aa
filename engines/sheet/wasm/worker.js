// The spreadsheet engine's operations: {id, op, ...} -> {id, ok, ...} | {id, error}. Before this
// file come the module's runtime (KavuSheetModule) and the engines' shared worker prelude.
/* global kavuEngineWorker, KavuSheetModule */
(function () {
  'use strict';
  kavuEngineWorker.serve(KavuSheetModule, {
    open: function (mod, msg) {
      var bytes = new Uint8Array(msg.bytes);
      var r = msg.headRows >= 0 ? mod.openHead(bytes, msg.headRows) : mod.open(bytes);
      if (r.error) throw new Error(r.error);
      var transfer = Object.keys(r.media || {}).map(function (k) { return r.media[k].buffer; });
      return { model: r.model, report: r.report, media: r.media, transfer: transfer };
    },
    rest: function (mod, msg) {
      return { parts: mod.rest(msg.perPart || 20000) };
    },
    save: function (mod, msg) {
      var o = msg.options || {};
      var r = mod.save(new Uint8Array(msg.original), msg.edits, {
        fullCalc: !!o.fullCalc, format: o.format || '', dropVba: !!o.dropVba, newStyles: o.newStyles || [], structure: o.structure || [], pages: o.pages || [],
      });
      if (r.error) throw new Error(r.error);
      return { bytes: r.bytes, transfer: [r.bytes.buffer] };
    },
  });
})();
