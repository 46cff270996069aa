// The JTD engine's operations: {id, op, ...} -> {id, body} or {id, error}. Before this file come
// the module's runtime (KavuJtdModule) and the engines' shared worker prelude.
/* global kavuEngineWorker, KavuJtdModule */
(function () {
  'use strict';
  function bytes(v, name) { return v == null ? new Uint8Array(0) : kavuEngineWorker.bytes(v, name); }
  function write(op) {
    return function (mod, msg) {
      var w = mod[op](bytes(msg.original, 'original'), bytes(msg.edit, 'edit'));
      if (w.error) throw new Error(w.error);
      return { body: w.bytes, transfer: [w.bytes.buffer] };
    };
  }
  kavuEngineWorker.serve(KavuJtdModule, {
    init: function () { return { body: true }; },
    read: function (mod, msg) {
      var r = mod.read(bytes(msg.bytes, 'bytes'));
      if (r.error) throw new Error(r.error);
      return { body: JSON.parse(r.json) };
    },
    writeJtd: write('writeJtd'),
    writeDocx: write('writeDocx'),
  }, {
    ok: function (id, b) { return { id: id, body: b.body }; },
  });
})();
