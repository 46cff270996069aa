// The converter's operations. Before this file come the module's runtime (KavuLegacyModule) and
// the engines' shared worker prelude, which carries the request and crash protocol.
/* global kavuEngineWorker, KavuLegacyModule */
(function () {
  'use strict';
  var bytes = kavuEngineWorker.bytes;

  kavuEngineWorker.serve(KavuLegacyModule, {
    init: function () {
      if (typeof self.kavuConvert !== 'function' || typeof self.kavuRecoveryBundle !== 'function') {
        throw new Error('WASM module did not register kavuConvert and kavuRecoveryBundle');
      }
      return { ready: true };
    },
    convert: function (mod, msg) {
      var r = self.kavuConvert(bytes(msg.bytes, 'bytes'), JSON.stringify(msg.options || {}));
      var out = { bytes: r.bytes || null, report: JSON.parse(r.report), transfer: r.bytes ? [r.bytes.buffer] : [] };
      if (r.error) out.error = r.error;
      return out;
    },
    bundle: function (mod, msg) {
      var report = msg.report == null ? '{}' : typeof msg.report === 'string' ? msg.report : JSON.stringify(msg.report);
      var b = self.kavuRecoveryBundle(bytes(msg.original, 'original'), bytes(msg.output || new Uint8Array(0), 'output'), report);
      return { bytes: b, transfer: [b.buffer] };
    },
  }, {
    // The converter's replies carry no `ok`.
    ok: function (id, body) { body.id = id; return body; },
  });
})();
