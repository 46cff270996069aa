// The request protocol every engine's worker speaks, between the module's runtime (a classic
// script defining its factory, concatenated before this file) and the engine's operations
// (after it). A request is {id, op, ...}; its reply echoes the id. `init` starts the module from
// a compiled WebAssembly.Module ({module}) or from its bytes ({wasm}); a crash of the runtime
// (an abort or a trap) is reported once as {fatal}, after which the page starts a new worker.
/* exported kavuEngineWorker */
var kavuEngineWorker = (function () {
  'use strict';

  function text(err) { return String((err && err.message) || err); }

  function bytes(v, name) {
    if (v instanceof Uint8Array) return v;
    if (v instanceof ArrayBuffer) return new Uint8Array(v);
    throw new TypeError(name + ' must be bytes');
  }

  function isCrash(err) {
    return (typeof WebAssembly !== 'undefined' && err instanceof WebAssembly.RuntimeError) ||
      /^(Aborted|abort)/.test(text(err));
  }

  // factory: the runtime's module factory. ops: {name(mod, msg) -> body | Promise of body}; a
  // body's `transfer` lists the buffers handed over with it; `init(mod, msg)`, when given,
  // answers the body of init's reply. form: how the engine's page reads replies, {ok(id, body,
  // msg), error(id, text, msg)} (the defaults give {id, ok: true, ...body} and {id, error}),
  // args(msg): where a request's arguments are (the request itself by default), and crash:
  // 'error' to answer a crash as the request's error instead of {fatal}.
  function serve(factory, ops, form) {
    form = form || {};
    var ok = form.ok || function (id, body) { body.id = id; body.ok = true; return body; };
    var failed = form.error || function (id, message) { return { id: id, error: message }; };
    var mod = null;
    var starting = null;
    var crashed = false;

    function fatal(err) {
      if (crashed) return;
      crashed = true;
      self.postMessage({ fatal: text(err || 'engine crashed') });
    }

    function start(msg) {
      if (starting) return Promise.reject(new Error('WASM already initialized'));
      var options = {
        onAbort: function (what) { if (form.crash !== 'error') fatal('Aborted: ' + what); },
        print: function () {},
        printErr: function () {},
      };
      var args = form.args ? form.args(msg) : msg;
      var compiled = args.module;
      // The runtime never settles its promise when our own instantiation fails (a module that is
      // not this engine's, say): that failure ends the start instead.
      var refused = new Promise(function () {});
      if (compiled) {
        // The page compiled the module once; each worker only instantiates it.
        var refuse;
        refused = new Promise(function (_, reject) { refuse = reject; });
        options.instantiateWasm = function (imports, done) {
          WebAssembly.instantiate(compiled, imports).then(function (instance) { done(instance, compiled); }, refuse);
          return {};
        };
      } else {
        options.wasmBinary = bytes(args.wasm, 'wasm');
      }
      starting = Promise.race([Promise.resolve(factory(options)), refused]).then(function (m) { mod = m; return m; },
        function (err) { starting = null; throw err; });
      return starting;
    }

    self.onmessage = function (ev) {
      var msg = ev.data || {};
      if (crashed) return;
      Promise.resolve().then(function () {
        if (msg.op === 'init') return start(msg).then(function (m) { return ops.init ? ops.init(m, msg) : {}; });
        if (!mod) throw new Error('WASM is not ready');
        if (!Object.prototype.hasOwnProperty.call(ops, msg.op) || msg.op === 'init') throw new Error('Unknown operation');
        return ops[msg.op](mod, msg);
      }).then(function (body) {
        body = body || {};
        var transfer = body.transfer || [];
        delete body.transfer;
        self.postMessage(ok(msg.id, body, msg), transfer);
      }, function (err) {
        if (isCrash(err) && form.crash !== 'error') fatal(err);
        else self.postMessage(failed(msg.id, text(err), msg));
      });
    };
  }

  return { serve: serve, bytes: bytes };
})();
