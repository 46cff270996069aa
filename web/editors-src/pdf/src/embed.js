// Entry module of the PDF editor: what the suite's loader imports.
import { createEvents, createHandle, createTools, mountEditor, loadCatalog, translator, assetUrl } from "./contract.js";
import { buildEditor } from "./editor.js";

/* global __PDF_MANIFEST__ */
const MANIFEST = __PDF_MANIFEST__;
export const product = "pdf";
export const version = MANIFEST.version;
export const variant = "editor";

const ENTRY = import.meta.url;
let wasmPromise = null;
let cssPromise = null;

function where(options) {
  return { manifest: MANIFEST, entryUrl: ENTRY, assetsBase: options && options.assetsBase };
}

// The compiled module is shared by every PDF editor of the page.
function compileWasm(options) {
  if (!wasmPromise) {
    const url = assetUrl("pdfium.wasm", where(options));
    const fail = (res) => new Error("편집기 파일을 받지 못했습니다 (" + res.status + "): " + url);
    wasmPromise = fetch(url)
      .then((res) => {
        if (!res.ok) throw fail(res);
        if (WebAssembly.compileStreaming && /application\/wasm/.test(res.headers.get("content-type") || "")) {
          return WebAssembly.compileStreaming(res);
        }
        return res.arrayBuffer().then((b) => WebAssembly.compile(b));
      });
    wasmPromise.catch(() => (wasmPromise = null));
  }
  return wasmPromise;
}

function loadCss(options) {
  if (!cssPromise) {
    cssPromise = new Promise((resolve) => {
      const href = new URL(MANIFEST.css, options && options.assetsBase ? new URL(options.assetsBase.replace(/\/?$/, "/"), ENTRY) : ENTRY).href;
      if (document.querySelector(`link[data-kavu-pdf-css]`)) return resolve();
      const link = Object.assign(document.createElement("link"), { rel: "stylesheet", href });
      link.dataset.kavuPdfCss = "";
      link.onload = link.onerror = () => resolve();
      document.head.append(link);
    });
  }
  return cssPromise;
}

export function preload(options = {}) {
  const jobs = [loadCss(options), compileWasm(options)];
  if (options.locale) jobs.push(loadCatalog(options.locale, ENTRY));
  return Promise.allSettled(jobs).then(() => undefined);
}

export function mount(root, options = {}) {
  return mountEditor(root, options, {
    async preload(opts) {
      const wasm = compileWasm(opts);
      const [catalog] = await Promise.all([loadCatalog(opts.locale, ENTRY), loadCss(opts)]);
      return Object.assign(opts, { __wasm: wasm, __catalog: catalog });
    },
    async build(el, opts, scope) {
      const events = createEvents();
      let t = translator(opts.__catalog);
      const editor = await buildEditor(el, opts, {
        t: (s) => t(s),
        events,
        scope,
        entryUrl: ENTRY,
        manifest: MANIFEST,
        wasmModule: opts.__wasm,
        workerUrl: assetUrl("worker.js", where(opts)),
        relabel: async (locale) => {
          t = translator(await loadCatalog(locale, ENTRY));
        },
      });
      const tools = createTools(editor.common, editor.own);
      let readyResolve;
      let readyReject;
      const ready = new Promise((res, rej) => ((readyResolve = res), (readyReject = rej)));
      const handle = createHandle({
        product,
        version,
        element: el,
        formats: editor.formats,
        events,
        impl: {
          ...editor,
          ready,
          call: tools.call,
          tools: tools.tools,
          export: (format, o) => editor.export(format || "pdf", o),
          open: async (data, name) => {
            const ok = await editor.open(data, name || (data && data.name) || "document.pdf");
            return ok;
          },
        },
      });
      const start = opts.file ? handle.open(opts.file.data, opts.file.name) : Promise.resolve(true);
      start.then(
        () => {
          if (opts.view) applyView(handle, opts.view);
          events.emit("ready", { product, version });
          readyResolve(handle);
        },
        (e) => {
          events.emit("error", { error: e, message: e.message });
          readyReject(e);
        },
      );
      return handle;
    },
  });
}

function applyView(handle, view) {
  const v = typeof view === "string" ? { [view]: true } : view;
  if (v.fit) handle.call("pdf.zoom", { fit: v.fit === true ? "width" : v.fit });
  else if (v.zoom) handle.call("pdf.zoom", { scale: Number(v.zoom) > 10 ? Number(v.zoom) / 100 : Number(v.zoom) });
  if (v.page) handle.call("pdf.goto", { page: Number(v.page) });
}
