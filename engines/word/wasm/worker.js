// The Word engine's operations: requests are {id, op, args}; answers {id, ok, result} or
// {id, ok: false, error}. Result bytes are transferred, not copied. Before this file come the
// module's runtime (KavuWordModule) and the engines' shared worker prelude.
/* global kavuEngineWorker, KavuWordModule */
kavuEngineWorker.serve(KavuWordModule, {
  init: () => ({ result: true }),
  open(mod, { args = {} }) {
    const r = mod.open(new Uint8Array(args.bytes));
    if (r.error) throw new Error(r.error);
    return { result: { model: r.model, media: r.media, report: r.report }, transfer: Object.values(r.media).map((m) => m.buffer) };
  },
  save(mod, { args = {} }) {
    const r = mod.save(new Uint8Array(args.original), args.edits);
    if (r.error) throw new Error(r.error);
    return { result: r.bytes, transfer: [r.bytes.buffer] };
  },
  text(mod, { args = {} }) {
    const r = mod.text(new Uint8Array(args.bytes));
    if (r.error) throw new Error(r.error);
    return { result: r.text };
  },
  // A document of another format as a new docx.
  convert(mod, { args = {} }) {
    const r = mod.convert(new Uint8Array(args.bytes), String(args.format || ''));
    if (r.error) throw new Error(r.error);
    return { result: r.bytes, transfer: [r.bytes.buffer] };
  },
  // A damaged archive rebuilt from what remains, with what was mended and what was lost.
  repair(mod, { args = {} }) {
    const r = mod.repair(new Uint8Array(args.bytes));
    if (r.error) throw new Error(r.error);
    return { result: { bytes: r.bytes, notes: r.notes, lost: r.lost }, transfer: [r.bytes.buffer] };
  },
  blank(mod) {
    const b = mod.blank();
    return { result: b, transfer: [b.buffer] };
  },
}, {
  ok: (id, body) => ({ id, ok: true, result: body.result }),
  error: (id, error) => ({ id, ok: false, error }),
  args: (msg) => msg.args || {},
  // The editor's client answers each request; a crash fails the request that met it.
  crash: 'error',
});
