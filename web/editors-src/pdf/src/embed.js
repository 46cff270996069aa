// Entry module of the PDF editor ("pdf/pdf.embed.js"): the shared editor
// toolkit gives it the site's contract (scope, assets, catalogs, events, the
// handle and the save path); src/editor.js is the editor itself.
import { defineEditor } from "../../../lib/editor-kit/index.js";
import { buildEditor, FORMATS } from "./editor.js";

/* global __PDF_VERSION__ */
export const { product, version, variant, preload, mount } = defineEditor({
  product: "pdf",
  version: __PDF_VERSION__,
  entryUrl: import.meta.url,
  formats: FORMATS,
  wasm: ["pdfium.wasm"],
  create: (ctx) => buildEditor(ctx),
});
