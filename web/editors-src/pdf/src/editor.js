// The PDF editor drawn in the page: toolbar, navigation pane with thumbnails,
// a virtually scrolled page column drawn by the worker, a selectable text
// layer, search, and the document tasks (pages, signing, notes, forms,
// recognition, passwords, line edits, exports, printing).
import { layoutPages, visibleRange, fitScale, commonSize, rectToView, viewToRect, toPage } from "./geometry.js";
import { exportText, exportMarkdown, exportJsonMd, baseName, isPdfBytes, EXPORT_TYPES } from "./exports.js";
import { openNotebookStore } from "./notes.js";
import { printPages } from "../../../lib/editor-kit/print-pages.js";

export const FORMATS = ["pdf", "txt", "png", "md", "json-md"];
const MAX_UNDO = 12;
const KEEP_RENDERED = 4;
// Pages print as pictures (the engine draws no vector output for the print
// path); 300 dpi keeps text as sharp as a laser printer prints it.
const PRINT_DPI = 300;
const PEN_COLORS = [["검정", "#202124"], ["파랑", "#1a47b8"], ["빨강", "#d93025"]];
const PEN_WIDTHS = [["가는 펜", 1], ["보통 펜", 2], ["굵은 펜", 4]];
const HANGUL = /[\uac00-\ud7a3]/;

// Texts that translate: attribute → the data key that keeps the Korean source.
const LABELS = { label: "tText", tip: "tTip", aria: "tAria", placeholder: "tPlaceholder" };

// Remote fonts for PDFs that do not embed theirs, fetched once per page and
// shared by its editors. Offline on first use the shell answers with its index
// page instead: that answer is dropped so that a later need fetches again.
const remoteFonts = new Map();
function remoteFont(url) {
  if (!remoteFonts.has(url)) {
    const job = fetch(url, { credentials: "same-origin" })
      .then((r) => (r.ok ? r.arrayBuffer() : null))
      .then((buf) => {
        const b = buf && new Uint8Array(buf);
        const magic = b && b.length > 12 ? String.fromCharCode(...b.subarray(0, 4)) : "";
        if (magic === "OTTO" || magic === "true" || magic === "\0\x01\0\0") return b;
        throw new Error("not a font");
      });
    job.catch(() => remoteFonts.delete(url));
    remoteFonts.set(url, job);
  }
  return remoteFonts.get(url).then((b) => b.slice(), () => null);
}

function workerClient(url, wasmModulePromise) {
  const worker = new Worker(url, { type: "module" });
  const pending = new Map();
  let seq = 0;
  let dead = null;
  worker.onmessage = (ev) => {
    const { id, ok, result, error, code } = ev.data;
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (ok) p.resolve(result);
    else p.reject(Object.assign(new Error(error), { code }));
  };
  worker.onerror = (ev) => {
    dead = new Error("PDF 엔진을 시작하지 못했습니다: " + (ev.message || "worker"));
    for (const p of pending.values()) p.reject(dead);
    pending.clear();
  };
  const post = (op, args, transfer = []) =>
    dead
      ? Promise.reject(dead)
      : new Promise((resolve, reject) => {
          const id = ++seq;
          pending.set(id, { resolve, reject });
          worker.postMessage({ id, op, args }, transfer);
        });
  // The worker starts loading its script at once; PDFium is instantiated as
  // soon as the shared compiled module is there. Requests go out at once and
  // wait in the worker, so that a file is handed over while PDFium compiles.
  const ready = Promise.resolve(wasmModulePromise).then((module) => post("init", { module }));
  ready.catch((e) => {
    dead = e;
    for (const p of pending.values()) p.reject(e);
    pending.clear();
  });
  return { call: post, ready, terminate: () => worker.terminate() };
}

async function toBytes(data) {
  if (data == null) throw new Error("열 파일이 없습니다.");
  if (data instanceof Uint8Array) return data.slice();
  if (data instanceof ArrayBuffer) return new Uint8Array(data.slice(0));
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
  if (typeof Blob !== "undefined" && data instanceof Blob) return new Uint8Array(await data.arrayBuffer());
  throw new Error("열 수 없는 자료입니다.");
}

function b64(bytes) {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

export async function buildEditor(ctx) {
  const { options, scope } = ctx;
  const root = ctx.element;
  const t = (s) => ctx.t(s);
  // A message for the user: whole through the catalog, else a known lead
  // followed by what it names ("양식 칸을 찾을 수 없습니다: name").
  const say = (e) => {
    const m = String((e && e.message) || e);
    const at = m.indexOf(": ");
    return t(m) !== m || at < 0 ? t(m) : t(m.slice(0, at)) + m.slice(at);
  };
  const state = {
    name: "",
    sizes: [],
    scale: 1,
    fit: "width",
    page: 0,
    password: null,
    undo: [],
    redo: [],
    hits: [],
    hit: -1,
    mode: null,
    locked: false,
    readOnly: false,
    rendered: new Map(),
    thumbs: new Map(),
    permissions: { open: true, download: true, print: true, copy: true },
  };

  function h(tag, attrs = {}, ...kids) {
    const el = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs)) {
      if (v == null || v === false) continue;
      if (k === "class") el.className = v;
      else if (k === "text") el.textContent = v;
      else if (LABELS[k]) el.dataset[LABELS[k]] = v;
      else if (k.startsWith("on")) el.addEventListener(k.slice(2), v);
      else el.setAttribute(k, v === true ? "" : v);
    }
    for (const kid of kids.flat()) if (kid != null) el.append(kid);
    applyLabels(el);
    return el;
  }
  // Every text of the editor's own is kept in Korean on its element and
  // shown through the catalog, so that a change of language relabels it all.
  function applyLabels(el) {
    const d = el.dataset;
    if (d.tText != null) el.textContent = t(d.tText);
    if (d.tTip != null) {
      el.title = t(d.tTip);
      el.setAttribute("aria-label", t(d.tTip));
    }
    if (d.tAria != null) el.setAttribute("aria-label", t(d.tAria));
    if (d.tPlaceholder != null) el.placeholder = t(d.tPlaceholder);
  }
  function relabel() {
    for (const el of app.querySelectorAll("[data-t-text],[data-t-tip],[data-t-aria],[data-t-placeholder]")) applyLabels(el);
    for (const th of nav.children) {
      th.title = t("페이지") + " " + (Number(th.dataset.index) + 1);
      th.setAttribute("aria-label", th.title);
    }
    if (searchCount.dataset.none) searchCount.textContent = t("없음");
  }
  let renderToken = 0;
  // The document's form fields, read once per drawn state of the document.
  let fieldCache = null;
  // The note, highlight or ink mark chosen on a page: {page, index, kind, box}.
  let selectedMark = null;
  let firstDrawnResolve;
  let firstDrawn = new Promise((r) => (firstDrawnResolve = r));
  let disposed = false;

  // ---- markup
  const fileInput = h("input", { type: "file", accept: ".pdf,application/pdf", class: "pdf-file", hidden: true });
  const mergeInput = h("input", { type: "file", accept: ".pdf,application/pdf", class: "pdf-file", hidden: true });
  // Buttons that a permission hides carry its name; those that stay usable while
  // reading carry the name of the control the site keeps.
  const ACTIONS = { open: "open", save: "download", "save-as": "download", print: "print", "export:txt": "download", "export:png": "download", "export:md": "download" };
  const KEEP = { nav: "nav", prev: "prev", next: "next", "zoom-in": "zoom", "zoom-out": "zoom", "find-prev": "search", "find-next": "search" };
  const btn = (cmd, label, title, cls = "") =>
    h("button", {
      type: "button",
      class: "pdf-btn " + cls,
      "data-cmd": cmd,
      "data-kavu-action": ACTIONS[cmd],
      "data-kavu-keep": KEEP[cmd],
      tip: title || label,
      ...(HANGUL.test(label) ? { label } : { text: label }),
    });
  const pageInput = h("input", { class: "pdf-page-input", type: "text", inputmode: "numeric", aria: "페이지 번호", value: "1", "data-kavu-keep": "page" });
  const pageTotal = h("span", { class: "pdf-page-total", text: "/ 0" });
  const zoomSelect = h(
    "select",
    { class: "pdf-zoom", aria: "배율", "data-kavu-keep": "zoom" },
    h("option", { value: "width", label: "폭 맞춤" }),
    h("option", { value: "page", label: "쪽 맞춤" }),
    ...[50, 75, 100, 125, 150, 200, 300].map((z) => h("option", { value: String(z / 100), text: z + "%" })),
  );
  const searchInput = h("input", { class: "pdf-search", type: "search", placeholder: "찾기", aria: "찾기", "data-kavu-keep": "search" });
  const searchCount = h("span", { class: "pdf-search-count" });
  const bar = h(
    "div",
    { class: "pdf-bar", role: "toolbar" },
    h("span", { class: "pdf-title", text: "" }),
    btn("open", "열기", "PDF 열기", "perm-open"),
    btn("save", "저장", "저장 (Ctrl+S)", "perm-download edit"),
    btn("save-as", "다른 이름으로", "다른 이름으로 저장", "perm-download"),
    btn("print", "인쇄", "인쇄 (Ctrl+P)", "perm-print"),
    h("span", { class: "pdf-sep" }),
    btn("nav", "☰", "탐색 창", "view"),
    btn("prev", "‹", "이전 페이지", "view"),
    pageInput,
    pageTotal,
    btn("next", "›", "다음 페이지", "view"),
    h("span", { class: "pdf-sep" }),
    btn("zoom-out", "−", "축소", "view"),
    zoomSelect,
    btn("zoom-in", "+", "확대", "view"),
    h("span", { class: "pdf-sep" }),
    searchInput,
    btn("find-prev", "▲", "이전 찾기", "view"),
    btn("find-next", "▼", "다음 찾기", "view"),
    searchCount,
    btn("more", "⋯", "도구 더 보기", "pdf-more edit"),
  );
  const tools = h(
    "div",
    { class: "pdf-tools edit", role: "toolbar" },
    btn("sign", "서명", "서명하기"),
    btn("highlight", "형광펜", "고른 글자에 형광펜"),
    btn("note", "메모", "메모 달기"),
    btn("form", "양식", "양식 채우기"),
    btn("edit-text", "글자 고치기", "한 줄 글자 고치기"),
    h("span", { class: "pdf-sep" }),
    btn("rotate-left", "↺", "왼쪽으로 돌리기"),
    btn("rotate-right", "↻", "오른쪽으로 돌리기"),
    btn("delete-page", "페이지 지우기", "이 페이지 지우기"),
    btn("extract", "빼내기", "페이지 빼내기"),
    btn("merge", "합치기", "PDF 합치기"),
    h("span", { class: "pdf-sep" }),
    btn("ocr", "글자 인식", "스캔 문서 글자 인식"),
    btn("lock", "암호 걸기", "PDF 암호 걸기"),
    btn("unlock", "암호 풀기", "PDF 암호 풀기"),
    h("span", { class: "pdf-sep" }),
    btn("export:txt", "TXT", "텍스트로 내보내기", "perm-download"),
    btn("export:png", "PNG", "이 페이지를 그림으로", "perm-download"),
    btn("export:md", "MD", "마크다운으로 내보내기", "perm-download"),
    btn("undo", "되돌리기", "되돌리기 (Ctrl+Z)"),
    btn("redo", "다시 하기", "다시 하기 (Ctrl+Y)"),
    btn("pen", "필기", "펜으로 필기하기", "pdf-pen-btn"),
    h("span", { class: "pdf-pen-tools" },
      ...PEN_COLORS.map(([name, color]) => h("button", { type: "button", class: "pdf-btn pdf-pen-color", "data-color": color, tip: name, style: `--pen:${color}` })),
      h("select", { class: "pdf-pen-width", aria: "펜 굵기" }, ...PEN_WIDTHS.map(([name, w]) => h("option", { value: String(w), label: name }))),
    ),
  );
  const nav = h("nav", { class: "pdf-nav", aria: "페이지 미리보기", "data-kavu-keep": "nav" });
  const pages = h("div", { class: "pdf-pages" });
  const scroller = h("div", { class: "pdf-scroll", tabindex: "0", "data-kavu-doc": "" }, pages);
  const side = h("aside", { class: "pdf-side", hidden: true });
  const welcome = h(
    "div",
    { class: "pdf-welcome" },
    h("div", { class: "pdf-welcome-card" },
      h("h2", { label: "PDF를 열어 보세요" }),
      h("p", { label: "보기, 찾기, 서명, 합치기, 페이지 정리, 양식, 메모, 글자 인식, 암호까지 이 창에서 합니다." }),
      btn("open", "PDF 열기", "PDF 열기", "primary perm-open"),
      btn("welcome", "둘러보기", "예제 문서 열기"),
      h("p", { class: "pdf-hint", label: "파일은 이 기기 안에서만 처리합니다." }),
    ),
  );
  const errorBox = h("div", { class: "pdf-error", hidden: true, role: "alert" });
  const toastEl = h("div", { class: "pdf-toast", role: "status" });
  // A modal dialog of the top layer: a prompt while a document opens (its
  // password) must be usable above whatever modal the host shows meanwhile
  // (the site's loading dialog makes everything else inert).
  const dialog = h("dialog", { class: "pdf-dialog", hidden: true });
  let dialogCancel = null;
  dialog.addEventListener("cancel", (e) => {
    e.preventDefault();
    dialogCancel?.();
  });
  const app = h("div", { class: "pdf-app" }, fileInput, mergeInput, bar, tools, h("div", { class: "pdf-body" }, nav, scroller, side), welcome, errorBox, dialog, toastEl);
  root.append(app);
  root.classList.add("site-pdf-empty");
  if (options.ui?.chrome === "headerless") app.classList.add("headerless");

  const wc = workerClient(await scope.assets.url("worker.js"), ctx.wasm.then((mods) => mods[0]));
  wc.ready.catch((e) => showError(say(e)));
  let notebooks = null;
  const notebooksReady = openNotebookStore({ notify: (m, values) => toast(values ? ctx.t.format(m, values) : t(m)) })
    .then((s) => (notebooks = s))
    .catch((e) => console.warn("[kavu-pdf]", e));

  let toastTimer = 0;
  function toast(text, error = false) {
    toastEl.textContent = text;
    toastEl.classList.toggle("is-error", error);
    toastEl.classList.add("is-on");
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => toastEl.classList.remove("is-on"), 2600);
  }

  // ---- dialogs: a promise of the submitted form values, or null when cancelled
  function ask({ title, fields = [], body = null, ok = "확인", onOpen }) {
    return new Promise((resolve) => {
      dialog.replaceChildren();
      const form = h("form", { class: "pdf-form" }, h("h3", { label: title }));
      const inputs = {};
      for (const f of fields) {
        const caption = h("span", f.raw ? { text: f.label } : { label: f.label });
        if (f.type === "radio") {
          // A radio group: one choice of several, read back as the chosen value.
          const group = h("fieldset", { class: "pdf-radio", "data-name": f.name }, h("legend", {}, caption),
            ...f.options.map((o) => h("label", {}, h("input", { type: "radio", name: f.name, value: o, checked: o === f.value }), h("span", { text: o }))));
          inputs[f.name] = { get value() { return group.querySelector("input:checked")?.value ?? f.value; } };
          form.append(group);
          continue;
        }
        let input;
        if (f.type === "select") {
          const options = f.value && !f.options.includes(f.value) ? [f.value, ...f.options] : f.options;
          input = h("select", { name: f.name }, ...options.map((o) => h("option", { value: o, text: f.labels?.[o] ?? o })));
          input.value = f.value ?? options[0] ?? "";
        } else if (f.type === "textarea") {
          input = h("textarea", { name: f.name, rows: "4" });
          input.value = f.value ?? "";
        } else {
          input = h("input", { name: f.name, type: f.type || "text", value: f.value ?? "", autocomplete: "off" });
        }
        if (f.type === "checkbox") input.checked = !!f.value;
        if (f.disabled) input.disabled = true;
        inputs[f.name] = input;
        form.append(h("label", {}, caption, input));
      }
      if (body) form.append(body);
      const close = (v) => {
        dialog.hidden = true;
        dialogCancel = null;
        if (dialog.open) dialog.close();
        dialog.replaceChildren();
        resolve(v);
      };
      dialogCancel = () => close(null);
      form.append(
        h("div", { class: "pdf-form-buttons" },
          h("button", { type: "button", class: "pdf-btn", "data-dialog": "cancel", label: "취소", onclick: () => close(null) }),
          h("button", { type: "submit", class: "pdf-btn primary", "data-dialog": "ok", label: ok }),
        ),
      );
      form.addEventListener("submit", (e) => {
        e.preventDefault();
        const out = {};
        for (const [k, el] of Object.entries(inputs)) out[k] = el.type === "checkbox" ? el.checked : el.value;
        close(out);
      });
      form.addEventListener("keydown", (e) => e.key === "Escape" && close(null));
      dialog.append(form);
      dialog.hidden = false;
      // Modal only where it shows: a tab in the background (inert, or not
      // laid out) must not block the window with a prompt nobody sees.
      if (!dialog.open && dialog.isConnected) {
        if (!root.closest("[inert]") && root.getClientRects().length && dialog.showModal) dialog.showModal();
        else dialog.show?.();
      }
      // A prompt while the document opens (a password) must be seen before
      // the editor would otherwise show itself.
      root.style.visibility = "";
      onOpen?.(form);
      (form.querySelector("input,select") || form.querySelector("button[type=submit]"))?.focus();
    });
  }

  // ---- layout and drawing
  let layout = { tops: new Float64Array(0), height: 0 };
  const GAP = 12;
  function pageEl(i) {
    return pages.children[i];
  }
  function relayout() {
    layout = layoutPages(state.sizes, state.scale, GAP);
    pages.style.height = layout.height + "px";
    const width = Math.max(0, ...state.sizes.map((s) => s.w * state.scale)) + GAP * 2;
    pages.style.width = width + "px";
    for (let i = 0; i < state.sizes.length; i++) {
      const el = pageEl(i);
      el.style.top = layout.tops[i] + "px";
      el.style.width = state.sizes[i].w * state.scale + "px";
      el.style.height = state.sizes[i].h * state.scale + "px";
    }
  }
  function buildPages() {
    state.rendered.clear();
    fieldCache = null;
    // A mark chosen before is gone with the pages it was drawn on.
    selectedMark = null;
    pages.replaceChildren(
      ...state.sizes.map((_, i) => h("div", { class: "pdf-page", "data-page": String(i + 1) }, h("div", { class: "pdf-marks" }))),
    );
    relayout();
    buildThumbs();
  }
  function applyFit() {
    if (!state.sizes.length || !state.fit) return;
    const size = commonSize(state.sizes);
    const vp = { width: scroller.clientWidth || 800, height: scroller.clientHeight || 600 };
    state.scale = fitScale(size, vp, state.fit);
  }
  function setScale(scale, fit = null) {
    const keep = state.page;
    state.fit = fit;
    if (fit) applyFit();
    else state.scale = Math.min(8, Math.max(0.1, scale));
    zoomSelect.value = fit || "";
    if (!fit) {
      let opt = [...zoomSelect.options].find((o) => Math.abs(Number(o.value) - state.scale) < 0.001);
      if (!opt) {
        zoomSelect.querySelector("option.custom")?.remove();
        opt = h("option", { class: "custom", value: String(state.scale), text: Math.round(state.scale * 100) + "%" });
        zoomSelect.append(opt);
      }
      zoomSelect.value = opt.value;
    }
    renderToken++;
    for (const [i] of state.rendered) clearPage(i);
    relayout();
    goTo(keep, false);
    schedule();
  }
  function clearPage(i) {
    const el = pageEl(i);
    if (el) {
      el.querySelector("canvas.pdf-canvas")?.remove();
      el.querySelector(".pdf-text")?.remove();
    }
    state.rendered.delete(i);
  }

  let scheduled = false;
  function schedule() {
    if (scheduled || disposed) return;
    scheduled = true;
    requestAnimationFrame(() => {
      scheduled = false;
      drawVisible();
    });
  }
  function currentRange() {
    const top = scroller.scrollTop;
    const bottom = top + (scroller.clientHeight || 600);
    return visibleRange(layout, state.sizes, state.scale, top, bottom);
  }
  function drawVisible() {
    if (!state.sizes.length) return;
    const [first, last] = currentRange();
    const mid = scroller.scrollTop + (scroller.clientHeight || 600) / 3;
    let current = first;
    for (let i = first; i <= last; i++) if (layout.tops[i] <= mid) current = i;
    // A page gone to stays the current one until the view moves: the last
    // pages of a document cannot always be scrolled to the top.
    if (pinned && Math.abs(scroller.scrollTop - pinned.top) < 2 && pinned.page >= first && pinned.page <= last) current = pinned.page;
    else pinned = null;
    if (current !== state.page) {
      state.page = current;
      showPageNumber();
    }
    for (const i of [...state.rendered.keys()]) if (i < first - KEEP_RENDERED || i > last + KEEP_RENDERED) clearPage(i);
    for (let i = Math.max(0, first - 1); i <= Math.min(state.sizes.length - 1, last + 1); i++) {
      if (!state.rendered.has(i)) drawPage(i);
    }
  }
  async function drawPage(i) {
    const token = renderToken;
    state.rendered.set(i, "pending");
    const dpr = Math.min(globalThis.devicePixelRatio || 1, 3);
    const size = state.sizes[i];
    const w = Math.round(size.w * state.scale * dpr);
    const hgt = Math.round(size.h * state.scale * dpr);
    // The picture goes up as soon as it is drawn; the text layer follows.
    const renderJob = wc.call("render", { page: i, width: w, height: hgt });
    const textJob = wc.call("text", { page: i });
    textJob.catch(() => undefined);
    try {
      const img = await renderJob;
      if (img.wantFonts) needFonts(img.wantFonts);
      if (token !== renderToken || state.rendered.get(i) !== "pending") return;
      const el = pageEl(i);
      const canvas = h("canvas", { width: img.width, height: img.height, class: "pdf-canvas" });
      canvas.getContext("2d").putImageData(new ImageData(img.data, img.width, img.height), 0, 0);
      el.querySelector("canvas.pdf-canvas")?.remove();
      el.prepend(canvas);
      state.rendered.set(i, "drawn");
      firstDrawnResolve();
      drawMarks(i);
      drawFields(i, token);
      drawAnnots(i, token);
      const text = await textJob;
      if (token !== renderToken || state.rendered.get(i) !== "drawn") return;
      el.querySelector(".pdf-text")?.remove();
      el.append(textLayer(i, text));
      drawInk(i);
      state.rendered.set(i, "done");
    } catch (e) {
      if (token === renderToken) state.rendered.delete(i);
      if (e.code !== "nodoc") console.warn("[kavu-pdf]", e);
    }
  }
  const measure = document.createElement("canvas").getContext("2d");
  // One span per text run over the page picture. Each keeps where its
  // characters start in the page's text and what stands between it and the
  // next run there (a space, a line break), so that copying gives the text as
  // it reads and a highlight covers exactly the chosen characters.
  function textLayer(i, text) {
    const layer = h("div", { class: "pdf-text", "data-page": String(i) });
    const size = state.sizes[i];
    const runs = text.runs;
    runs.forEach((run, k) => {
      const box = rectToView(size, run, state.scale);
      if (box.height < 1) return;
      const fs = size.rot % 2 ? box.width : box.height;
      const span = h("span", { text: run.text });
      span.dataset.start = String(run.start);
      span.dataset.after = between(text, k);
      if (run.hyphen && text.runs[k + 1] && !span.dataset.after) span.dataset.hyphen = "";
      measure.font = `${fs}px sans-serif`;
      const natural = measure.measureText(run.text).width || 1;
      const along = size.rot % 2 ? box.height : box.width;
      span.style.cssText = `left:${box.x}px;top:${box.y}px;font-size:${fs}px;transform:${size.rot % 2 ? "rotate(90deg) " : ""}scaleX(${along / natural})`;
      layer.append(span);
    });
    return layer;
  }
  // What stands between run k and the next one when the page is read.
  function between(text, k) {
    const run = text.runs[k];
    const next = text.runs[k + 1];
    if (!next) return "\n";
    // A word broken by a hyphen at the line's end reads joined again.
    if (run.hyphen && !sameLine(run, next)) return "";
    const end = run.start + run.text.length;
    let after = run.start >= 0 && next.start >= end ? text.text.slice(end, next.start).replace(/\r\n?/g, "\n") : sameLine(run, next) ? " " : "\n";
    if (!after && !sameLine(run, next)) after = "\n";
    return after;
  }
  const unhyphen = (s) => s.replace(/-\s*$/, "");
  const readingText = (text) =>
    text.runs.map((r, k) => {
      if (k + 1 === text.runs.length) return r.text;
      const after = between(text, k);
      return r.hyphen && !after ? unhyphen(r.text) : r.text + after;
    }).join("");
  const sameLine = (a, b) => {
    const mid = (b.top + b.bottom) / 2;
    return mid < a.top && mid > a.bottom;
  };
  // The chosen part of every text run the selection touches, in reading order.
  function selectionPieces() {
    const sel = globalThis.getSelection?.();
    if (!sel || sel.isCollapsed || !sel.rangeCount) return [];
    const range = sel.getRangeAt(0);
    const out = [];
    for (const span of pages.querySelectorAll(".pdf-text span")) {
      if (!range.intersectsNode(span)) continue;
      const len = span.textContent.length;
      const inside = (node) => node === span || span.contains(node);
      const a = inside(range.startContainer) ? (range.startContainer === span ? (range.startOffset ? len : 0) : range.startOffset) : 0;
      const b = inside(range.endContainer) ? (range.endContainer === span ? (range.endOffset ? len : 0) : range.endOffset) : len;
      if (b <= a) continue;
      out.push({ page: Number(span.parentElement.dataset.page), span, a, b });
    }
    return out;
  }
  function piecesText(list) {
    let s = "";
    list.forEach((p, k) => {
      const piece = p.span.textContent.slice(p.a, p.b);
      const next = list[k + 1];
      if (!next) return void (s += piece);
      if (next.page !== p.page) s += piece + "\n\n";
      else if (p.b === p.span.textContent.length && next.span === p.span.nextElementSibling) {
        s += ("hyphen" in p.span.dataset ? unhyphen(piece) : piece) + p.span.dataset.after;
      } else s += piece + "\n";
    });
    return s;
  }
  function drawMarks(i) {
    const el = pageEl(i);
    if (!el) return;
    const marks = el.querySelector(".pdf-marks");
    marks.replaceChildren();
    state.hits.forEach((hit, k) => {
      if (hit.page !== i) return;
      for (const r of hit.rects) {
        const b = rectToView(state.sizes[i], r, state.scale);
        marks.append(h("div", { class: "pdf-hit" + (k === state.hit ? " is-current" : ""), style: `left:${b.x}px;top:${b.y}px;width:${b.width}px;height:${b.height}px` }));
      }
    });
  }
  function showPageNumber() {
    pageInput.value = String(state.page + 1);
    pageTotal.textContent = "/ " + state.sizes.length;
    for (const th of nav.querySelectorAll(".pdf-thumb.is-current")) th.classList.remove("is-current");
    nav.children[state.page]?.classList.add("is-current");
  }
  let pinned = null;
  function goTo(i, smooth = false) {
    if (!state.sizes.length) return;
    i = Math.max(0, Math.min(state.sizes.length - 1, i | 0));
    state.page = i;
    scroller.scrollTo({ top: layout.tops[i] - GAP, behavior: smooth ? "smooth" : "auto" });
    pinned = smooth ? null : { page: i, top: scroller.scrollTop };
    showPageNumber();
    schedule();
  }

  // ---- thumbnails: drawn when they come into view of the pane
  let thumbObserver = null;
  // The pane is built once the first page is drawn: a long document's
  // thousand thumbnails must not hold up its first page.
  let thumbGen = 0;
  function buildThumbs() {
    const gen = ++thumbGen;
    thumbObserver?.disconnect();
    nav.replaceChildren();
    firstDrawn.then(() => gen === thumbGen && !disposed && buildThumbsNow());
  }
  function buildThumbsNow() {
    if ([...chosen].some((i) => i >= state.sizes.length)) chosen.clear();
    state.thumbs.clear();
    nav.replaceChildren(
      ...state.sizes.map((s, i) => {
        const th = h("button", { type: "button", class: "pdf-thumb", draggable: "true", "data-index": String(i), title: t("페이지") + " " + (i + 1), "aria-label": t("페이지") + " " + (i + 1) },
          h("div", { class: "pdf-thumb-img", style: `aspect-ratio:${s.w}/${s.h}` }),
          h("span", { text: String(i + 1) }),
        );
        if (chosen.has(i)) th.classList.add("is-selected");
        return th;
      }),
    );
    if (typeof IntersectionObserver === "undefined") return;
    thumbObserver = new IntersectionObserver(
      (entries) => {
        for (const en of entries) {
          if (!en.isIntersecting) continue;
          const i = Number(en.target.dataset.index);
          if (state.thumbs.has(i)) continue;
          state.thumbs.set(i, true);
          const s = state.sizes[i];
          const w = 120;
          wc.call("render", { page: i, width: w, height: (w * s.h) / s.w })
            .then((img) => {
              const c = h("canvas", { width: img.width, height: img.height });
              c.getContext("2d").putImageData(new ImageData(img.data, img.width, img.height), 0, 0);
              en.target.querySelector(".pdf-thumb-img")?.replaceChildren(c);
            })
            .catch(() => state.thumbs.delete(i));
        }
      },
      { root: nav, rootMargin: "200px" },
    );
    // Thumbnails queue behind the first page so that it is drawn first.
    const observer = thumbObserver;
    firstDrawn.then(() => {
      if (observer === thumbObserver) for (const th of nav.children) observer.observe(th);
    });
    showPageNumber();
  }
  // Thumbnails choose the pages that page commands act on: a click one page,
  // Ctrl adds or removes one, Shift a run from the last one chosen.
  const chosen = new Set();
  let chosenFrom = 0;
  function showChosen() {
    for (const th of nav.children) th.classList.toggle("is-selected", chosen.has(Number(th.dataset.index)));
  }
  nav.addEventListener("click", (e) => {
    const th = e.target.closest(".pdf-thumb");
    if (!th) return;
    const i = Number(th.dataset.index);
    if (e.ctrlKey || e.metaKey) {
      if (chosen.has(i)) chosen.delete(i);
      else chosen.add(i);
    } else if (e.shiftKey) {
      chosen.clear();
      for (let k = Math.min(chosenFrom, i); k <= Math.max(chosenFrom, i); k++) chosen.add(k);
    } else {
      chosen.clear();
      chosen.add(i);
      chosenFrom = i;
    }
    if (!e.shiftKey) chosenFrom = i;
    showChosen();
    goTo(i);
  });
  // The chosen thumbnails while the pane shows them, else the current page: the
  // current page follows the scroll, and a short document cannot scroll its
  // last pages to the top, so a page clicked in the pane may not become it.
  const targetPages = () => (chosen.size && !app.classList.contains("nav-hidden") ? [...chosen].sort((a, b) => a - b) : [state.page]);
  // Going to a page by other means than the pane lets go of a choice that does not hold it.
  function navigate(i) {
    if (chosen.size && !chosen.has(i)) {
      chosen.clear();
      showChosen();
    }
    goTo(i);
  }
  let dragFrom = -1;
  nav.addEventListener("dragstart", (e) => {
    const th = e.target.closest(".pdf-thumb");
    // The pane stays usable while reading, for going to a page, not for reordering.
    if (state.locked || state.readOnly) {
      e.preventDefault();
      dragFrom = -1;
      return;
    }
    dragFrom = th ? Number(th.dataset.index) : -1;
    e.dataTransfer?.setData("text/plain", String(dragFrom));
  });
  nav.addEventListener("dragover", (e) => dragFrom >= 0 && e.preventDefault());
  nav.addEventListener("drop", (e) => {
    const th = e.target.closest(".pdf-thumb");
    if (dragFrom < 0 || !th) return;
    e.preventDefault();
    const to = Number(th.dataset.index);
    const from = dragFrom;
    dragFrom = -1;
    if (from !== to) edit("move", () => wc.call("movePage", { from, to }), { page: to });
  });

  // ---- fonts PDFium lacked for this document: fetched, handed over, and
  // every page drawn again. Tried once per document.
  let fontJob = null;
  const loadedFonts = new Set();
  function needFonts(weights) {
    if (fontJob) return fontJob;
    fontJob = (async () => {
      const list = [];
      for (const w of weights) {
        const bytes = await remoteFont(new URL(`fonts/NotoSansKR-${w >= 600 ? "Bold" : "Regular"}.otf`, scope.entryUrl).href);
        if (bytes) list.push({ bytes: bytes.buffer, weight: w });
      }
      if (!list.length) return false;
      const reread = await wc.call("installFonts", { fonts: list }, list.map((f) => f.bytes));
      list.forEach((f) => loadedFonts.add(f.weight));
      if (reread && state.sizes.length) redrawAll();
      return true;
    })();
    fontJob.catch((e) => console.warn("[kavu-pdf]", e));
    return fontJob;
  }
  function redrawAll() {
    renderToken++;
    fieldCache = null;
    selectedMark = null;
    state.rendered.clear();
    buildThumbs();
    schedule();
  }

  // ---- opening
  // `bytes` must be the caller's own copy: its buffer moves to the worker.
  // With a signal, the worker keeps the document it read aside until it is taken, so that a
  // cancelled open leaves the one shown as it was.
  async function openBytes(bytes, name, { password, keepHistory = false, signal = null } = {}) {
    let pw = password || null;
    let payload = !bytes ? null : bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes : bytes.slice();
    const stage = !!signal;
    for (;;) {
      try {
        performance.mark?.("kavu-pdf:open");
        const info = payload
          ? await wc.call("open", { bytes: payload.buffer, password: pw || "", stage }, [payload.buffer])
          : await wc.call("open", { retry: true, password: pw || "", stage });
        if (stage) {
          if (signal.aborted) {
            await wc.call("discard");
            throw signal.reason || Object.assign(new Error(t("문서 열기를 취소했습니다.")), { name: "AbortError" });
          }
          await wc.call("commit");
        }
        performance.mark?.("kavu-pdf:opened");
        sizesGen++;
        // Pages chosen in the pane belong to the document they were chosen in.
        if (!keepHistory || info.count !== state.sizes.length) chosen.clear();
        partial = info.sizes.length < info.count;
        // Until the rest are known, later pages are taken to be like the first.
        state.sizes = partial ? info.sizes.concat(Array.from({ length: info.count - info.sizes.length }, () => ({ ...info.sizes[0] }))) : info.sizes;
        state.password = pw;
        if (info.recovered && !keepHistory) {
          const { pages: kept, lost } = info.recovered;
          toast(lost ? ctx.t.format("손상된 PDF를 고쳐 열었습니다. {{0}}쪽을 살렸고 {{1}}쪽은 잃었습니다.", [kept, lost]) : t("손상된 PDF를 고쳐 열었습니다."), true);
        }
        break;
      } catch (e) {
        // The worker keeps the bytes of a document waiting for its password.
        payload = null;
        if (e.code !== "password" || signal?.aborted) throw e;
        const answer = await ask({
          title: pw ? "암호가 맞지 않습니다. 다시 입력해 주세요." : "암호로 보호된 PDF입니다. 암호를 입력해 주세요.",
          fields: [{ name: "password", label: "암호", type: "password" }],
          ok: "열기",
        });
        if (!answer) throw Object.assign(new Error(t("암호가 필요합니다.")), { code: "password" });
        pw = answer.password;
      }
    }
    state.name = name;
    if (!keepHistory) fontJob = null;
    ink.book = null;
    ink.on = false;
    app.classList.remove("is-pen");
    state.hits = [];
    state.hit = -1;
    searchCount.textContent = "";
    if (!keepHistory) {
      state.undo = [];
      state.redo = [];
    }
    welcome.hidden = true;
    errorBox.hidden = true;
    root.classList.remove("site-pdf-empty");
    buildPages();
    state.page = 0;
    setScale(state.scale, state.fit || (keepHistory ? null : "width"));
    // The first pages are asked for now rather than at the next frame.
    drawVisible();
    if (partial) {
      const gen = sizesGen;
      sizesJob = wc.call("sizes").then((real) => gen === sizesGen && realSizes(real), () => undefined);
    }
    bar.querySelector(".pdf-title").textContent = name;
  }

  // The real sizes of a long document's pages, arriving after its first page:
  // the view stays on the page it shows, and pages whose size was guessed
  // wrong are drawn again.
  let sizesGen = 0;
  let partial = false;
  let sizesJob = Promise.resolve();
  function realSizes(real) {
    const guessed = state.sizes;
    if (real.length !== guessed.length) return;
    const changed = real.map((s, i) => s.w !== guessed[i].w || s.h !== guessed[i].h || s.rot !== guessed[i].rot);
    if (!changed.includes(true)) return;
    const page = state.page;
    const offset = scroller.scrollTop - (layout.tops[page] || 0);
    const scale = state.scale;
    state.sizes = real;
    if (state.fit) applyFit();
    if (state.scale !== scale) renderToken++;
    for (const [i] of [...state.rendered]) if (state.scale !== scale || changed[i]) clearPage(i);
    relayout();
    buildThumbs();
    scroller.scrollTop = layout.tops[page] + offset * (state.scale / scale);
    schedule();
  }

  // Opening through the handle: the toolkit reports the new document. The
  // file a tab was opened with is the editor's to explain when it cannot be
  // read (damaged, or its password not given): the editor itself is fine, so
  // it shows what happened and how to go on instead of failing to load.
  let initialFile = !!options.file?.data;
  async function open(data, name, { signal } = {}) {
    const first = initialFile;
    initialFile = false;
    const bytes = await toBytes(data);
    const fileName = name || (data && data.name) || "document.pdf";
    if (!isPdfBytes(bytes)) {
      const err = new Error(t("PDF 파일이 아닙니다") + ": " + fileName);
      showError(err.message);
      throw err;
    }
    try {
      await openBytes(bytes, fileName, { signal });
    } catch (e) {
      if (e.name === "AbortError") throw e;
      const err = Object.assign(new Error(openFailure(e, fileName)), { code: e.code });
      if (!state.sizes.length || state.name !== fileName) showError(err.message, e.code === "password" ? () => openWaiting(fileName) : null);
      if (first && (e.code === "open" || e.code === "password")) return true;
      throw err;
    }
    return true;
  }
  // The worker keeps the bytes of a document whose password was not given.
  function openWaiting(fileName) {
    return openBytes(null, fileName).then(
      () => {
        ctx.setTitle(state.name, state.name);
        ctx.setDirty(false);
        ctx.emit("change", { reason: "open" });
      },
      (e) => showError(openFailure(e, fileName), e.code === "password" ? () => openWaiting(fileName) : null),
    );
  }
  function openFailure(e, fileName) {
    if (e.code === "password") return ctx.t.format("{{0}}: 암호가 필요한 PDF입니다. 암호를 넣어야 열 수 있습니다.", [fileName]);
    if (e.code === "open") return ctx.t.format("{{0}}: 손상되었거나 PDF가 아닌 파일이라 열 수 없습니다.", [fileName]);
    return say(e);
  }
  function showError(message, retry = null) {
    errorBox.replaceChildren(h("p", { text: message }));
    if (retry) errorBox.append(h("button", { type: "button", class: "pdf-btn primary", "data-error": "password", label: "암호 넣고 열기", onclick: retry }));
    errorBox.hidden = false;
    toast(message, true);
  }
  const setDirty = (d) => ctx.setDirty(d);

  // Every edit keeps the bytes before it, so undo is reopening them.
  async function snapshot() {
    return new Uint8Array(await wc.call("save"));
  }
  let queue = Promise.resolve();
  function edit(reason, op, { page = state.page, reload = true } = {}) {
    const run = queue.then(async () => {
      if (state.readOnly) throw new Error(t("읽기 전용 상태에서는 고칠 수 없습니다."));
      if (!state.sizes.length) throw new Error(t("열린 PDF가 없습니다."));
      const before = await snapshot();
      let result;
      try {
        result = await op();
      } catch (e) {
        // All or nothing: whatever the operation did before it failed is
        // thrown away by reading the document back as it was.
        await rollback(before);
        throw e;
      }
      state.undo.push({ bytes: before, password: state.password });
      if (state.undo.length > MAX_UNDO) state.undo.shift();
      state.redo = [];
      if (reload) {
        const old = JSON.stringify(state.sizes);
        const top = scroller.scrollTop;
        sizesGen++;
        const count = state.sizes.length;
        state.sizes = Array.isArray(result) ? result : await wc.call("sizes");
        if (state.sizes.length !== count) chosen.clear();
        renderToken++;
        buildPages();
        setScale(state.scale, state.fit);
        // Pages that kept their sizes keep the view where it was.
        if (JSON.stringify(state.sizes) === old) scroller.scrollTop = top;
        else goTo(Math.min(page, state.sizes.length - 1));
      }
      setDirty(true);
      ctx.emit("change", { reason, tool: reason });
      return result;
    });
    queue = run.catch(() => undefined);
    return run;
  }
  async function rollback(before) {
    const copy = before.slice();
    const info = await wc.call("open", { bytes: copy.buffer, password: state.password || "" }, [copy.buffer]);
    sizesGen++;
    state.sizes = info.sizes.length < info.count ? await wc.call("sizes") : info.sizes;
    renderToken++;
    buildPages();
    setScale(state.scale, state.fit);
  }
  // Undo and redo wait for the edit in hand, so that a step never lands in the middle of one.
  function restore(from, to) {
    const run = queue.then(async () => {
      const entry = from.pop();
      if (!entry) return false;
      to.push({ bytes: await snapshot(), password: state.password });
      await openBytes(entry.bytes, state.name, { password: entry.password, keepHistory: true });
      setDirty(true);
      ctx.emit("change", { reason: "command" });
      return true;
    });
    queue = run.catch(() => undefined);
    return run;
  }

  // ---- exports
  async function allText() {
    const out = [];
    for (let i = 0; i < state.sizes.length; i++) out.push((await wc.call("text", { page: i })).plain);
    return out;
  }
  async function pagePng(i, scale = 2) {
    await sizesJob;
    const s = state.sizes[i];
    const img = await wc.call("render", { page: i, width: s.w * scale, height: s.h * scale });
    const c = h("canvas", { width: img.width, height: img.height });
    c.getContext("2d").putImageData(new ImageData(img.data, img.width, img.height), 0, 0);
    return new Promise((res, rej) => c.toBlob((b) => (b ? res(b) : rej(new Error(t("PNG를 만들지 못했습니다.")))), "image/png"));
  }
  async function exportAs(format = "pdf") {
    if (!FORMATS.includes(format)) throw new Error(t("지원하지 않는 형식입니다") + ": " + format);
    if (!state.sizes.length) throw new Error(t("열린 PDF가 없습니다."));
    const type = EXPORT_TYPES[format];
    if (format === "pdf") return new Blob([await snapshot()], { type });
    if (format === "png") return pagePng(state.page);
    const texts = await allText();
    if (format === "txt") return new Blob([exportText(texts)], { type });
    if (format === "md") return new Blob([exportMarkdown(state.name, texts)], { type });
    return new Blob([JSON.stringify(exportJsonMd(state.name, texts))], { type });
  }
  // Saving is a download through the toolkit; the application's bridge turns
  // it into saving the file, in place unless the download is marked Save As.
  // Exports never replace the document's file; the toolkit marks a save done only on the host's word.
  const download = (blob, name) => ctx.download(blob, name, { export: true });
  async function saveDownload(format = "pdf", saveAs = false) {
    if (!state.sizes.length) throw new Error(t("열린 PDF가 없습니다."));
    await ctx.save(format === "pdf" ? { saveAs } : { format });
  }

  // ---- printing: every page drawn at print resolution into a frame of our
  // own, each page one picture sized to its page, then the frame is printed.
  let printing = null;
  async function print() {
    if (!state.permissions.print) return false;
    await sizesJob;
    if (!state.sizes.length) return false;
    if (printing) return printing;
    printing = printPages(document, {
      count: state.sizes.length,
      picture: (i) => pagePng(i, PRINT_DPI / 72),
      // Printed at the page's own size in points, whatever the pixels.
      size: (i) => ({ width: state.sizes[i].w + "pt" }),
      className: "pdf-print-frame",
    });
    try {
      return await printing;
    } finally {
      printing = null;
    }
  }

  // ---- page clicks for placing things
  function pageAt(ev) {
    const el = ev.target.closest?.(".pdf-page");
    if (!el) return null;
    const i = Number(el.dataset.page) - 1;
    const r = el.getBoundingClientRect();
    const x = ev.clientX - r.left;
    const y = ev.clientY - r.top;
    return { index: i, x, y, pt: toPage(state.sizes[i], x, y, state.scale) };
  }
  pages.addEventListener("click", async (ev) => {
    if (!state.mode) return;
    const at = pageAt(ev);
    if (!at) return;
    const mode = state.mode;
    setMode(null);
    try {
      if (mode.kind === "note") {
        const a = await ask({ title: "메모 달기", fields: [{ name: "text", label: "메모" }] });
        if (a?.text) await edit("note", () => wc.call("note", { page: at.index, x: at.pt.x, y: at.pt.y, text: a.text }), { page: at.index });
      } else if (mode.kind === "edit-text") {
        await editLineAt(at);
      }
    } catch (e) {
      toast(say(e), true);
    }
  });
  function setMode(mode) {
    state.mode = mode;
    app.classList.toggle("is-placing", !!mode);
    ghost.hidden = true;
    if (mode) toast(t(mode.hint));
  }

  // Placing a signature: its picture follows the pointer at the size it will
  // have; a click puts it there, a drag sizes it first.
  const SIGN_WIDTH = 160;
  const ghost = h("img", { class: "pdf-sign-ghost", alt: "", hidden: true });
  let signDrag = null;
  function ghostBox(el, x, y, from) {
    const m = state.mode;
    const ratio = m.image.height / m.image.width;
    let w = SIGN_WIDTH * state.scale;
    let left = x - w / 2;
    let top = y - (w * ratio) / 2;
    if (from && Math.abs(x - from.x) > 8) {
      w = Math.abs(x - from.x);
      left = Math.min(x, from.x);
      top = y < from.y ? from.y - w * ratio : from.y;
    }
    return { left, top, width: w, height: w * ratio };
  }
  function showGhost(el, box) {
    if (ghost.parentElement !== el) el.append(ghost);
    if (ghost.dataset.src !== state.mode.url) ghost.src = ghost.dataset.src = state.mode.url;
    ghost.hidden = false;
    ghost.style.cssText = `left:${box.left}px;top:${box.top}px;width:${box.width}px;height:${box.height}px`;
  }
  pages.addEventListener("pointermove", (ev) => {
    if (state.mode?.kind !== "sign") return;
    const at = pageAt(ev);
    if (!at || (signDrag && signDrag.index !== at.index)) return;
    showGhost(pageEl(at.index), ghostBox(pageEl(at.index), at.x, at.y, signDrag));
  });
  pages.addEventListener("pointerdown", (ev) => {
    if (state.mode?.kind !== "sign" || ev.button > 0) return;
    const at = pageAt(ev);
    if (!at) return;
    ev.preventDefault();
    signDrag = { index: at.index, x: at.x, y: at.y };
  });
  pages.addEventListener("pointerup", async (ev) => {
    const drag = signDrag;
    signDrag = null;
    if (state.mode?.kind !== "sign" || !drag) return;
    const at = pageAt(ev);
    const box = ghostBox(pageEl(drag.index), at && at.index === drag.index ? at.x : drag.x, at && at.index === drag.index ? at.y : drag.y, drag);
    const mode = state.mode;
    setMode(null);
    const rect = viewToRect(state.sizes[drag.index], { x: box.left, y: box.top, width: box.width, height: box.height }, state.scale);
    await edit("sign", () => wc.call("placeImage", { page: drag.index, image: mode.image, rect }), { page: drag.index }).catch((e) => toast(say(e), true));
  });

  async function editLineAt(at) {
    const text = await wc.call("text", { page: at.index });
    let best = -1;
    let chars = 0;
    for (const run of text.runs) {
      if (at.pt.x >= run.left - 2 && at.pt.x <= run.right + 2 && at.pt.y >= run.bottom - 2 && at.pt.y <= run.top + 2) {
        best = text.text.indexOf(run.text, chars);
        break;
      }
    }
    if (best < 0) throw new Error(t("이 자리에는 고칠 수 있는 글자가 없습니다."));
    const obj = await wc.call("textObjectAt", { page: at.index, index: best });
    if (!obj) throw new Error(t("이 자리에는 고칠 수 있는 글자가 없습니다."));
    const a = await ask({ title: "글자 고치기", fields: [{ name: "text", label: "새 글자", value: obj.text }] });
    if (a) await edit("edit-text", () => wc.call("editText", { page: at.index, index: best, text: a.text }), { page: at.index });
  }

  // ---- signatures: drawn with the pointer or typed, handed over as pixels
  async function signDialog() {
    const canvas = h("canvas", { class: "pdf-sign-pad", width: 480, height: 160 });
    const ctx = canvas.getContext("2d");
    ctx.lineWidth = 3;
    ctx.lineCap = "round";
    ctx.strokeStyle = "#1a237e";
    let drawing = false;
    let drawn = false;
    canvas.addEventListener("pointerdown", (e) => {
      drawing = true;
      drawn = true;
      ctx.beginPath();
      ctx.moveTo(e.offsetX, e.offsetY);
      canvas.setPointerCapture?.(e.pointerId);
    });
    canvas.addEventListener("pointermove", (e) => {
      if (!drawing) return;
      ctx.lineTo(e.offsetX, e.offsetY);
      ctx.stroke();
    });
    canvas.addEventListener("pointerup", () => (drawing = false));
    const clear = () => {
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      drawn = false;
    };
    const typed = h("input", { name: "typed", type: "text", autocomplete: "off", placeholder: "또는 이름 입력", aria: "또는 이름 입력" });
    const a = await ask({
      title: "서명하기",
      body: h("div", { class: "pdf-sign-box" },
        h("p", { label: "아래 칸에 서명을 그리세요." }),
        canvas,
        h("div", { class: "pdf-sign-row" }, typed, h("button", { type: "button", class: "pdf-btn", "data-sign": "clear", label: "지우기", onclick: clear })),
      ),
      ok: "서명 놓기",
      onOpen: () => canvas.focus(),
    });
    if (!a) return null;
    if (!drawn && !typed.value) throw new Error(t("서명을 그리거나 이름을 입력해 주세요."));
    return signatureImage(drawn ? null : typed.value, canvas);
  }
  function signatureImage(typed, pad) {
    let c = pad;
    if (typed) {
      c = h("canvas", { width: 480, height: 160 });
      const g = c.getContext("2d");
      g.fillStyle = "#1a237e";
      g.font = "italic 64px 'Brush Script MT', 'Segoe Script', cursive";
      g.textBaseline = "middle";
      g.fillText(typed, 16, 80, 448);
    }
    const g = c.getContext("2d");
    const data = g.getImageData(0, 0, c.width, c.height);
    return { width: data.width, height: data.height, data: data.data, url: c.toDataURL() };
  }

  const withoutUrl = ({ url, ...image }) => image;

  // ---- the user's marks on a page (notes, highlights, ink): selected by a
  // click, moved by dragging, a note's text changed by a double click, removed
  // with Delete or the little bar's button.
  const markBar = h("div", { class: "pdf-mark-bar" },
    h("button", { type: "button", class: "pdf-btn", "data-mark": "edit", label: "메모 고치기", onclick: () => editMark().catch((e) => toast(say(e), true)) }),
    h("button", { type: "button", class: "pdf-btn", "data-mark": "delete", label: "지우기", onclick: () => deleteMark().catch((e) => toast(say(e), true)) }),
  );
  const MARK_KINDS = { 1: "note", 9: "highlight", 15: "ink" };
  async function drawAnnots(i, token) {
    const list = await wc.call("annotations", { page: i }).catch(() => []);
    const el = pageEl(i);
    if (token !== renderToken || !el) return;
    el.querySelector(".pdf-annots")?.remove();
    const boxes = list.filter((a) => MARK_KINDS[a.subtype]).map((a) => {
      const b = rectToView(state.sizes[i], a.rect, state.scale);
      return h("div", { class: "pdf-annot", "data-index": String(a.index), "data-kind": MARK_KINDS[a.subtype], title: a.contents || null,
        style: `left:${b.x}px;top:${b.y}px;width:${Math.max(b.width, 6)}px;height:${Math.max(b.height, 6)}px` });
    });
    if (boxes.length) el.append(h("div", { class: "pdf-annots" }, ...boxes));
  }
  function selectMark(box, page) {
    pages.querySelector(".pdf-annot.is-selected")?.classList.remove("is-selected");
    selectedMark = box ? { page, index: Number(box.dataset.index), kind: box.dataset.kind, box } : null;
    if (!box) return markBar.remove();
    box.classList.add("is-selected");
    scroller.focus({ preventScroll: true });
    // A note's text, or the comment a highlight carries, can be changed; ink has none.
    markBar.querySelector('[data-mark="edit"]').hidden = box.dataset.kind === "ink";
    box.append(markBar);
  }
  pages.addEventListener("pointerdown", (ev) => {
    const box = ev.target.closest?.(".pdf-annot");
    if (ev.target.closest?.(".pdf-mark-bar")) return;
    if (!box || state.mode || ink.on || ev.button > 0) {
      if (selectedMark && !box) selectMark(null);
      return;
    }
    ev.preventDefault();
    const page = Number(box.closest(".pdf-page").dataset.page) - 1;
    selectMark(box, page);
    if (state.readOnly || state.locked || box.dataset.kind === "ink") return;
    const start = { x: ev.clientX, y: ev.clientY, left: box.offsetLeft, top: box.offsetTop };
    box.setPointerCapture?.(ev.pointerId);
    const move = (e) => {
      box.style.left = start.left + e.clientX - start.x + "px";
      box.style.top = start.top + e.clientY - start.y + "px";
    };
    const up = (e) => {
      box.removeEventListener("pointermove", move);
      box.removeEventListener("pointerup", up);
      const dx = e.clientX - start.x;
      const dy = e.clientY - start.y;
      if (Math.hypot(dx, dy) < 3) return;
      const size = state.sizes[page];
      const a = toPage(size, 0, 0, state.scale);
      const b = toPage(size, dx, dy, state.scale);
      const index = selectedMark.index;
      selectMark(null);
      edit("move-annot", () => wc.call("moveAnnot", { page, index, dx: b.x - a.x, dy: b.y - a.y }), { page }).catch((err) => toast(say(err), true));
    };
    box.addEventListener("pointermove", move);
    box.addEventListener("pointerup", up);
  });
  pages.addEventListener("dblclick", (ev) => {
    const box = ev.target.closest?.(".pdf-annot");
    if (box && box.dataset.kind !== "ink") editMark().catch((e) => toast(say(e), true));
  });
  async function editMark() {
    const m = selectedMark;
    if (!m || m.kind === "ink" || state.readOnly) return;
    const a = await ask({ title: "메모 고치기", fields: [{ name: "text", label: "메모", value: m.box.title || "" }] });
    if (a) await edit("edit-annot", () => wc.call("setAnnotContents", { page: m.page, index: m.index, text: a.text }), { page: m.page });
  }
  async function deleteMark() {
    const m = selectedMark;
    if (!m || state.readOnly) return;
    selectMark(null);
    await edit("delete-annot", () => wc.call("removeAnnot", { page: m.page, index: m.index }), { page: m.page });
  }

  // ---- forms: one entry per field (a radio group is one field of several
  // buttons), shown with its current value and its label for people; only
  // what the user changed is written back.
  function formGroups(widgets) {
    const byName = new Map();
    for (const w of widgets) {
      let f = byName.get(w.name);
      if (!f) byName.set(w.name, (f = { ...w, widgets: [] }));
      f.widgets.push(w);
      if (w.type === 3) {
        f.options = [...new Set(f.widgets.map((x) => x.exportValue))];
        if (w.checked) f.current = w.exportValue;
      }
    }
    for (const f of byName.values()) {
      if (f.type === 2) f.current = f.widgets.some((w) => w.checked);
      else if (f.type !== 3) f.current = f.value;
      else f.current ??= "";
    }
    return [...byName.values()];
  }
  function fieldInput(f) {
    const base = { name: f.name, label: f.label, raw: true, value: f.current, disabled: f.readOnly };
    if (f.type === 2) return { ...base, type: "checkbox" };
    if (f.type === 3) return { ...base, type: "radio", options: f.options };
    if (f.options) return { ...base, type: "select", options: f.options };
    return { ...base, type: f.multiline ? "textarea" : "text" };
  }
  async function formPanel() {
    const list = formGroups(await wc.call("formFields")).filter((f) => [2, 3, 4, 5, 6].includes(f.type));
    if (!list.length) throw new Error(t("이 PDF에는 채울 양식이 없습니다."));
    const a = await ask({ title: "양식 채우기", fields: list.map(fieldInput), ok: "채우기" });
    if (!a) return;
    const changes = list.filter((f) => !f.readOnly && a[f.name] !== f.current).map((f) => ({ name: f.name, value: a[f.name] }));
    if (changes.length) await fillFields(changes);
  }
  const fillFields = (changes) =>
    edit("form", async () => {
      for (const c of changes) await wc.call("setField", c);
    }, { reload: false }).then(() => redrawAll());

  // Fields on the page itself: each widget is a spot that fills its field in
  // place (a check box or radio button turns on by a click).
  function pageFields() {
    fieldCache ??= wc.call("formFields").then(formGroups).catch(() => []);
    return fieldCache;
  }
  async function drawFields(i, token) {
    const groups = await pageFields();
    const el = pageEl(i);
    if (token !== renderToken || !el) return;
    el.querySelector(".pdf-fields")?.remove();
    const spots = [];
    for (const f of groups) {
      if (f.readOnly || ![2, 3, 4, 5, 6].includes(f.type)) continue;
      for (const w of f.widgets) {
        if (w.page !== i) continue;
        const b = rectToView(state.sizes[i], w.rect, state.scale);
        spots.push(h("button", { type: "button", class: "pdf-field", title: f.label, "aria-label": f.label,
          style: `left:${b.x}px;top:${b.y}px;width:${b.width}px;height:${b.height}px`,
          onclick: (e) => { e.stopPropagation(); fillInPlace(f, w, e.currentTarget).catch((err) => toast(say(err), true)); } }));
      }
    }
    if (spots.length) el.append(h("div", { class: "pdf-fields" }, ...spots));
  }
  async function fillInPlace(f, w, spot) {
    if (state.readOnly || state.locked) return;
    if (f.type === 2) return fillFields([{ name: f.name, value: !f.current }]);
    if (f.type === 3) return w.exportValue === f.current ? undefined : fillFields([{ name: f.name, value: w.exportValue }]);
    // On the page itself, not in the spots' layer: the layer is built anew
    // whenever the page is drawn again (after another fill), the input must stay.
    const layer = spot.closest(".pdf-page");
    const input = f.options
      ? h("select", {}, ...(f.options.includes(f.current) ? f.options : [f.current, ...f.options]).map((o) => h("option", { value: o, text: o })))
      : f.multiline ? h("textarea", {}) : h("input", { type: "text", autocomplete: "off" });
    input.className = "pdf-field-input";
    input.style.cssText = spot.style.cssText;
    input.value = f.current ?? "";
    input.setAttribute("aria-label", f.label);
    let done = false;
    const finish = (commit) => {
      if (done) return;
      done = true;
      const value = input.value;
      input.remove();
      spot.hidden = false;
      if (commit && value !== f.current) fillFields([{ name: f.name, value }]).catch((err) => toast(say(err), true));
    };
    input.addEventListener("keydown", (e) => {
      e.stopPropagation();
      if (e.key === "Escape") finish(false);
      else if (e.key === "Enter" && !(f.multiline && !e.ctrlKey)) {
        e.preventDefault();
        finish(true);
      }
    });
    input.addEventListener("blur", () => finish(true));
    if (f.options) input.addEventListener("change", () => finish(true));
    spot.hidden = true;
    layer.append(input);
    input.focus();
  }

  // ---- highlights from the current text selection
  async function highlightSelection(text) {
    const pieces = selectionPieces().filter((p) => p.span.dataset.start >= 0);
    if (!pieces.length) throw new Error(t("형광펜을 칠할 글자를 먼저 고르세요."));
    const byPage = new Map();
    for (const p of pieces) {
      if (!byPage.has(p.page)) byPage.set(p.page, []);
      byPage.get(p.page).push([Number(p.span.dataset.start) + p.a, p.b - p.a]);
    }
    await edit("highlight", async () => {
      for (const [page, ranges] of byPage) {
        const rects = await wc.call("charRects", { page, ranges });
        if (rects.length) await wc.call("highlight", { page, rects, text });
      }
    });
    globalThis.getSelection?.().removeAllRanges();
  }

  // ---- text recognition: tesseract.js with files fetched on first use
  let ocrWorker = null;
  // Any failure to fetch or start the recognition files (offline, the shell's
  // index page answered in their place) is reported as what it is.
  const ocrFilesMissing = () => new Error(t("글자 인식 파일을 받지 못했습니다. 인터넷 연결을 확인해 주세요."));
  // Every file the recognition needs must answer, and not with the shell's
  // index page, before the worker starts: tesseract.js waits forever when its
  // language data fails inside the worker. Only the first answer is bounded in
  // time; a download under way and a recognition in progress are never cut short.
  const OCR_ANSWER_MS = 30000;
  async function probeOcrFile(url) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), OCR_ANSWER_MS);
    try {
      const res = await fetch(url, { credentials: "same-origin", signal: abort.signal });
      if (!res.ok || !res.body) throw new Error(`${url}: ${res.status}`);
      const reader = res.body.getReader();
      const { value } = await reader.read();
      reader.cancel().catch(() => undefined);
      const head = new TextDecoder().decode((value || new Uint8Array()).subarray(0, 200));
      if (!value?.length || /^\s*</.test(head)) throw new Error(`${url}: not the file`);
    } finally {
      clearTimeout(timer);
    }
  }
  async function startOcr(base, langs) {
    const [Tesseract, { simd, relaxedSimd }] = await Promise.all([
      import("tesseract.js/dist/tesseract.esm.min.js").then((m) => m.default),
      import("wasm-feature-detect"),
    ]);
    // The core is chosen here rather than in the worker so that the file
    // checked is the file loaded.
    const flavour = (await relaxedSimd()) ? "relaxedsimd-" : (await simd()) ? "simd-" : "";
    const corePath = base + `tesseract-core-${flavour}lstm.wasm.js`;
    const files = [base + "worker.min.js", corePath, ...langs.split("+").map((code) => `${base}lang/${code}.traineddata`)];
    await Promise.all(files.map(probeOcrFile));
    // tesseract.js reports a failed language or start-up only to errorHandler
    // and leaves createWorker pending: turn that report into the rejection.
    let failed;
    const failure = new Promise((_, reject) => (failed = reject));
    const starting = Tesseract.createWorker(langs, 1, {
      workerPath: files[0],
      corePath,
      langPath: base + "lang",
      gzip: false,
      workerBlobURL: false,
      cacheMethod: "none",
      errorHandler: (e) => failed(new Error(String(e))),
    });
    return Promise.race([starting, failure]);
  }
  async function recognise(pageIndex, langs = "kor+eng") {
    if (!ocrWorker) {
      ocrWorker = startOcr(new URL("ocr/", scope.entryUrl).href, langs).catch((e) => {
        console.warn("[kavu-pdf]", e);
        ocrWorker = null;
        throw ocrFilesMissing();
      });
    }
    const worker = await ocrWorker;
    const scale = 2.5;
    const s = state.sizes[pageIndex];
    const png = await pagePng(pageIndex, scale);
    const { data } = await worker.recognize(png, {}, { blocks: true, text: true });
    const words = [];
    for (const b of data.blocks || []) for (const p of b.paragraphs) for (const l of p.lines) for (const w of l.words) {
      if (!w.text.trim() || w.confidence < 30) continue;
      const r = viewToRect(s, { x: w.bbox.x0 / scale, y: w.bbox.y0 / scale, width: (w.bbox.x1 - w.bbox.x0) / scale, height: (w.bbox.y1 - w.bbox.y0) / scale }, 1);
      words.push({ text: w.text, ...r });
    }
    const count = await edit("ocr", () => wc.call("textLayer", { page: pageIndex, words }), { page: pageIndex });
    return { words: count, text: data.text };
  }

  // ---- pen mode, where notes are possible (forced on by the site's setting,
  // or a tablet): each stroke becomes a standard ink annotation of the PDF,
  // undone like any edit, and is also kept in the notebook of this PDF.
  function notesPossible() {
    let forced = null;
    try {
      const q = new URLSearchParams(globalThis.location?.search || "").get("note");
      const v = q ?? globalThis.localStorage?.getItem("kavu-pdf-note");
      if (v === "1" || v === "on") forced = true;
      if (v === "0" || v === "off") forced = false;
    } catch {}
    if (forced !== null) return forced;
    return document.documentElement.classList.contains("note-ok");
  }
  app.classList.toggle("notes-ok", notesPossible());
  const ink = { book: null, on: false, ...penSettings() };
  function penSettings() {
    try {
      const v = JSON.parse(globalThis.localStorage?.getItem("kavu-pdf-note-settings") || "null");
      const color = PEN_COLORS.some(([, c]) => c === v?.color) ? v.color : PEN_COLORS[0][1];
      const width = PEN_WIDTHS.some(([, w]) => w === v?.width) ? v.width : PEN_WIDTHS[1][1];
      return { color, width };
    } catch {
      return { color: PEN_COLORS[0][1], width: PEN_WIDTHS[1][1] };
    }
  }
  function setPen({ color = ink.color, width = ink.width } = {}) {
    if (PEN_COLORS.some(([, c]) => c === color)) ink.color = color;
    if (PEN_WIDTHS.some(([, w]) => w === Number(width))) ink.width = Number(width);
    try {
      globalThis.localStorage?.setItem("kavu-pdf-note-settings", JSON.stringify({ color: ink.color, width: ink.width }));
    } catch {}
    for (const b of app.querySelectorAll(".pdf-pen-color")) b.setAttribute("aria-pressed", String(b.dataset.color === ink.color));
    app.querySelector(".pdf-pen-width").value = String(ink.width);
    return { color: ink.color, width: ink.width };
  }
  app.querySelector(".pdf-pen-width").addEventListener("change", (e) => setPen({ width: e.target.value }));
  app.querySelector(".pdf-pen-tools").addEventListener("click", (e) => {
    const b = e.target.closest(".pdf-pen-color");
    if (b) setPen({ color: b.dataset.color });
  });
  setPen();

  async function notebook() {
    await notebooksReady;
    if (!notebooks) throw new Error(t("필기를 보관할 곳이 없습니다."));
    if (ink.book) return ink.book;
    const bytes = new Uint8Array(await wc.call("save"));
    const hash = await crypto.subtle.digest("SHA-256", bytes);
    const id = "pdf-" + [...new Uint8Array(hash)].slice(0, 12).map((b) => b.toString(16).padStart(2, "0")).join("");
    if (!(await notebooks.getMeta(id))) {
      await notebooks.putSource(id, bytes);
      await notebooks.putMeta(id, { title: baseName(state.name), name: state.name, pages: state.sizes.length, folder: "root", createdAt: new Date().toISOString() });
      await notebooks.putLayout(id, { pages: state.sizes.map((s, i) => ({ id: "p" + (i + 1), w: s.w, h: s.h })) });
      try {
        const cover = await pagePng(0, 120 / state.sizes[0].w);
        const c = h("canvas", { width: 120, height: Math.round((120 * state.sizes[0].h) / state.sizes[0].w) });
        const bmp = await createImageBitmap(cover);
        c.getContext("2d").drawImage(bmp, 0, 0, c.width, c.height);
        const jpg = await new Promise((r) => c.toBlob(r, "image/jpeg", 0.8));
        if (jpg) await notebooks.putCover(id, new Uint8Array(await jpg.arrayBuffer()));
      } catch (e) {
        console.warn("[kavu-pdf]", e);
      }
    }
    ink.book = id;
    return id;
  }
  // The drawing surface over a page while the pen is on; what is drawn on it
  // stays only until the page is drawn again with the new annotation.
  function drawInk(i) {
    const el = pageEl(i);
    if (!el) return;
    let c = el.querySelector(".pdf-ink");
    if (!ink.on) return c?.remove();
    if (!c) {
      c = h("canvas", { class: "pdf-ink" });
      el.append(c);
      c.addEventListener("pointerdown", (e) => penDown(e, i, c));
    }
    c.width = Math.round(state.sizes[i].w * state.scale);
    c.height = Math.round(state.sizes[i].h * state.scale);
  }
  function penDown(e, i, c) {
    if (!ink.on || e.button > 0) return;
    e.preventDefault();
    c.setPointerCapture?.(e.pointerId);
    const points = [[e.offsetX, e.offsetY]];
    const g = c.getContext("2d");
    g.strokeStyle = ink.color;
    g.lineWidth = ink.width * state.scale;
    g.lineCap = g.lineJoin = "round";
    const move = (ev) => {
      const last = points[points.length - 1];
      for (const p of ev.getCoalescedEvents?.() || [ev]) {
        const x = p.offsetX ?? ev.offsetX;
        const y = p.offsetY ?? ev.offsetY;
        g.beginPath();
        g.moveTo(last[0], last[1]);
        g.lineTo(x, y);
        g.stroke();
        points.push([x, y]);
      }
    };
    const up = () => {
      c.removeEventListener("pointermove", move);
      c.removeEventListener("pointerup", up);
      c.removeEventListener("pointercancel", up);
      commitStroke(i, points).catch((err) => toast(say(err), true));
    };
    c.addEventListener("pointermove", move);
    c.addEventListener("pointerup", up);
    c.addEventListener("pointercancel", up);
  }
  async function commitStroke(i, viewPoints) {
    const size = state.sizes[i];
    // A tap leaves a dot rather than nothing.
    if (viewPoints.length === 1) viewPoints.push([viewPoints[0][0] + 0.5, viewPoints[0][1]]);
    const pts = viewPoints.map(([x, y]) => toPage(size, x, y, state.scale)).map((p) => [Math.round(p.x * 100) / 100, Math.round(p.y * 100) / 100]);
    const { color, width } = ink;
    const rgba = [1, 3, 5].map((k) => parseInt(color.slice(k, k + 2), 16)).concat(255);
    await edit("ink", () => wc.call("ink", { page: i, strokes: [pts], color: rgba, width }), { page: i, reload: false });
    state.rendered.delete(i);
    schedule();
    if (ink.book && notebooks) {
      const pid = "p" + (i + 1);
      const record = (await notebooks.getPage(ink.book, pid)) || { strokes: [] };
      record.strokes.push({ color, width, points: pts });
      await notebooks.putPage(ink.book, pid, record);
    }
  }
  async function togglePen(on = !ink.on) {
    on = !!on;
    if (on) {
      if (!state.sizes.length) throw new Error(t("열린 PDF가 없습니다."));
      if (state.readOnly) throw new Error(t("읽기 전용 상태에서는 고칠 수 없습니다."));
      await notebook();
    }
    ink.on = on;
    app.classList.toggle("is-pen", on);
    app.querySelector('[data-cmd="pen"]').setAttribute("aria-pressed", String(on));
    if (on) setMode(null);
    for (const [i] of state.rendered) drawInk(i);
    return on;
  }

  // ---- commands of the toolbar, of execute() and of the keyboard
  const commands = {
    open: () => fileInput.click(),
    save: () => saveDownload("pdf"),
    "save-as": () => saveDownload("pdf", true),
    print,
    nav: () => app.classList.toggle("nav-hidden"),
    prev: () => navigate(state.page - 1),
    next: () => navigate(state.page + 1),
    "zoom-in": () => setScale(state.scale * 1.2),
    "zoom-out": () => setScale(state.scale / 1.2),
    "fit-width": () => setScale(state.scale, "width"),
    "fit-page": () => setScale(state.scale, "page"),
    "find-next": () => stepHit(1),
    "find-prev": () => stepHit(-1),
    welcome: async () => {
      // Fetched each time rather than kept: offline on first use the shell
      // answers with its index page instead, and the next try must ask again.
      const url = await scope.assets.url("welcome.pdf");
      const res = await fetch(url, { credentials: "same-origin" }).catch(() => null);
      const bytes = res && res.ok ? new Uint8Array(await res.arrayBuffer()) : new Uint8Array(0);
      if (!isPdfBytes(bytes)) throw new Error(t("예제 문서를 받지 못했습니다. 인터넷 연결을 확인해 주세요."));
      const name = t("KAVU PDF 둘러보기") + ".pdf";
      await ctx.openFile(new File([bytes], name, { type: "application/pdf" }), name);
    },
    "rotate-right": () => edit("rotate", () => wc.call("rotatePages", { pages: targetPages(), degrees: 90 })),
    "rotate-left": () => edit("rotate", () => wc.call("rotatePages", { pages: targetPages(), degrees: -90 })),
    "delete-page": () => {
      const list = targetPages();
      return edit("delete", () => wc.call("deletePages", { pages: list }), { page: Math.min(...list) }).then(() => {
        chosen.clear();
        showChosen();
      });
    },
    extract: async () => {
      const a = await ask({ title: "페이지 빼내기", fields: [{ name: "pages", label: "페이지 (예: 1-3, 5)", value: String(state.page + 1) }], ok: "빼내기" });
      if (!a) return;
      const list = parseRanges(a.pages, state.sizes.length);
      const bytes = await wc.call("extractPages", { pages: list });
      download(new Blob([bytes], { type: "application/pdf" }), baseName(state.name) + "-" + t("발췌") + ".pdf");
    },
    merge: () => mergeInput.click(),
    sign: async () => {
      const signed = await signDialog();
      if (!signed) return;
      const { url, ...image } = signed;
      setMode({ kind: "sign", image, url, hint: "서명을 놓을 곳을 누르거나 끌어서 크기를 정하세요." });
    },
    note: () => setMode({ kind: "note", hint: "메모를 달 곳을 누르세요." }),
    highlight: () => highlightSelection(),
    form: () => formPanel(),
    "edit-text": () => setMode({ kind: "edit-text", hint: "고칠 줄을 누르세요." }),
    ocr: async () => {
      toast(t("글자를 알아보는 중…"));
      const r = await recognise(state.page);
      toast(t("글자 인식을 마쳤습니다") + ": " + r.words);
    },
    lock: async () => {
      const a = await ask({ title: "PDF 암호 걸기", fields: [{ name: "user", label: "암호", type: "password" }, { name: "again", label: "암호 확인", type: "password" }], ok: "암호 걸기" });
      if (!a) return;
      if (!a.user || a.user !== a.again) throw new Error(t("두 암호가 같지 않습니다."));
      await edit("lock", () => wc.call("setPassword", { user: a.user }), { reload: false });
      state.password = a.user;
      toast(t("저장하면 암호가 걸립니다."));
    },
    unlock: async () => {
      await edit("unlock", () => wc.call("removePassword"), { reload: false });
      state.password = null;
      toast(t("저장하면 암호가 풀립니다."));
    },
    undo: () => restore(state.undo, state.redo),
    redo: () => restore(state.redo, state.undo),
    pen: () => togglePen(),
    more: () => {
      const open = !app.classList.contains("tools-open");
      app.classList.toggle("tools-open", open);
      bar.querySelector('[data-cmd="more"]').setAttribute("aria-expanded", String(open));
    },
  };
  for (const f of FORMATS) commands["export:" + f] = () => saveDownload(f);
  const readingOk = new Set(["nav", "prev", "next", "zoom-in", "zoom-out", "fit-width", "fit-page", "find-next", "find-prev", "print"]);
  async function execute(command, args) {
    const fn = commands[command];
    if (!fn) throw new Error(t("알 수 없는 명령") + ": " + command);
    return fn(args);
  }
  app.addEventListener("click", (e) => {
    const b = e.target.closest("button[data-cmd]");
    if (!b || !app.contains(b)) return;
    const cmd = b.dataset.cmd;
    if (state.locked && !readingOk.has(cmd)) return ctx.emit("interactionblocked", { type: "click" });
    if (cmd !== "more" && app.classList.contains("tools-open")) commands.more();
    Promise.resolve(execute(cmd)).catch((err) => toast(say(err), true));
  });
  fileInput.addEventListener("change", () => {
    const f = fileInput.files?.[0];
    fileInput.value = "";
    if (f) ctx.openFile(f, f.name).catch((e) => e.name === "AbortError" || toast(say(e), true));
  });
  mergeInput.addEventListener("change", async () => {
    const f = mergeInput.files?.[0];
    mergeInput.value = "";
    if (!f) return;
    try {
      const bytes = await ctx.readFile(f, f.name, { kind: "pdf" });
      if (!isPdfBytes(bytes)) throw new Error(t("PDF 파일이 아닙니다"));
      const n = state.sizes.length;
      const here = String(state.page + 1);
      const a = await ask({
        title: "합칠 PDF를 넣을 곳",
        fields: [{ name: "at", label: "넣을 곳", type: "select", value: "end", options: ["start", here, "end"], labels: { start: t("맨 앞"), [here]: ctx.t.format("{{0}}쪽 뒤", [here]), end: t("맨 끝") } }],
        ok: "합치기",
      });
      if (!a) return;
      await mergeBytes(bytes, undefined, a.at === "start" ? 0 : a.at === "end" ? n : Number(a.at));
      toast(t("PDF를 합쳤습니다."));
    } catch (e) {
      if (e.name !== "AbortError") toast(say(e), true);
    }
  });
  // `at`: how many pages come before the merged ones (the end when left out).
  async function mergeBytes(bytes, password, at) {
    if (!isPdfBytes(bytes)) throw new Error(t("PDF 파일이 아닙니다"));
    let pw = password || "";
    for (;;) {
      try {
        return await edit("merge", () => {
          const copy = bytes.slice();
          return wc.call("merge", { bytes: copy.buffer, password: pw, at }, [copy.buffer]);
        }, { page: at ?? state.sizes.length });
      } catch (e) {
        if (e.code !== "password") throw e;
        const a = await ask({ title: "합칠 PDF의 암호를 입력해 주세요.", fields: [{ name: "password", label: "암호", type: "password" }] });
        if (!a) throw e;
        pw = a.password;
      }
    }
  }
  pageInput.addEventListener("change", () => navigate(Number(pageInput.value) - 1));
  zoomSelect.addEventListener("change", () => {
    const v = zoomSelect.value;
    if (v === "width" || v === "page") setScale(state.scale, v);
    else setScale(Number(v));
  });
  let searchSeq = 0;
  async function runSearch(query) {
    const seq = ++searchSeq;
    const hits = query ? await wc.call("search", { query }) : [];
    if (seq !== searchSeq) return hits;
    state.hits = hits;
    state.hit = hits.length ? 0 : -1;
    searchCount.textContent = query ? (hits.length ? `1/${hits.length}` : t("없음")) : "";
    if (query && !hits.length) searchCount.dataset.none = "1";
    else delete searchCount.dataset.none;
    for (const [i] of state.rendered) drawMarks(i);
    if (hits.length) revealHit(hits[0]);
    return hits;
  }
  function stepHit(d) {
    if (!state.hits.length) return;
    state.hit = (state.hit + d + state.hits.length) % state.hits.length;
    searchCount.textContent = `${state.hit + 1}/${state.hits.length}`;
    delete searchCount.dataset.none;
    revealHit(state.hits[state.hit]);
    for (const [i] of state.rendered) drawMarks(i);
  }
  // Scrolls so that a match stands in the upper third of the view (and
  // sideways into view when the page is wider than the view).
  function revealHit(hit) {
    const size = state.sizes[hit.page];
    if (!size || !hit.rects.length) return goTo(hit.page);
    const b = rectToView(size, hit.rects[0], state.scale);
    const el = pageEl(hit.page);
    const left = (el ? el.offsetLeft - (size.w * state.scale) / 2 : 0) + b.x;
    state.page = hit.page;
    scroller.scrollTop = Math.max(0, layout.tops[hit.page] + b.y - scroller.clientHeight / 3);
    if (left < scroller.scrollLeft || left + b.width > scroller.scrollLeft + scroller.clientWidth) scroller.scrollLeft = Math.max(0, left - 40);
    showPageNumber();
    schedule();
  }
  function clearSearch() {
    searchSeq++;
    state.hits = [];
    state.hit = -1;
    state._lastQuery = "";
    searchCount.textContent = "";
    delete searchCount.dataset.none;
    for (const [i] of state.rendered) drawMarks(i);
  }
  searchInput.addEventListener("input", () => {
    if (!searchInput.value) clearSearch();
  });
  searchInput.addEventListener("keydown", (e) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    if (state.hits.length && state._lastQuery === searchInput.value) stepHit(e.shiftKey ? -1 : 1);
    else {
      state._lastQuery = searchInput.value;
      runSearch(searchInput.value).catch((err) => toast(say(err), true));
    }
  });
  scroller.addEventListener("scroll", schedule, { passive: true });
  // Ctrl with the wheel zooms about the pointer instead of scrolling.
  scroller.addEventListener("wheel", (e) => {
    if (!(e.ctrlKey || e.metaKey) || !state.sizes.length) return;
    e.preventDefault();
    const r = scroller.getBoundingClientRect();
    const px = e.clientX - r.left;
    const py = e.clientY - r.top;
    const x = (scroller.scrollLeft + px) / state.scale;
    const y = (scroller.scrollTop + py) / state.scale;
    const factor = Math.exp(-Math.max(-100, Math.min(100, e.deltaY)) / 300);
    setScale(state.scale * factor);
    scroller.scrollLeft = x * state.scale - px;
    scroller.scrollTop = y * state.scale - py;
  }, { passive: false });
  // A new size of the view refits the pages only when the fit changes the
  // scale: the first observation must not throw away pages being drawn.
  const refit = () => {
    if (!state.fit || !state.sizes.length) return;
    const vp = { width: scroller.clientWidth || 800, height: scroller.clientHeight || 600 };
    if (Math.abs(fitScale(commonSize(state.sizes), vp, state.fit) - state.scale) > 1e-6) setScale(state.scale, state.fit);
  };
  const ro = typeof ResizeObserver !== "undefined" ? new ResizeObserver(refit) : null;
  ro?.observe(scroller);
  // When the tool row does not fit on one line (a narrow window, longer
  // labels of another language) it folds into one menu behind "⋯" rather
  // than wrapping into rows.
  function fitBars() {
    app.classList.remove("is-narrow");
    const over = tools.scrollWidth > tools.clientWidth + 1 || bar.scrollWidth > bar.clientWidth + 1;
    app.classList.toggle("is-narrow", over);
    if (!over) app.classList.remove("tools-open");
    tools.style.top = over ? bar.offsetHeight + "px" : "";
  }
  const barRo = typeof ResizeObserver !== "undefined" ? new ResizeObserver(() => fitBars()) : null;
  barRo?.observe(app);
  app.addEventListener("keydown", (e) => {
    const mod = e.ctrlKey || e.metaKey;
    if (mod && !e.altKey && e.key.toLowerCase() === "s") {
      // Handled here rather than by the toolkit so that a plain save also
      // marks the document saved, as the Save button does.
      e.preventDefault();
      e.stopPropagation();
      if (!state.locked) saveDownload("pdf", e.shiftKey).catch((err) => toast(say(err), true));
    } else if (mod && e.key.toLowerCase() === "f") {
      e.preventDefault();
      searchInput.focus();
    } else if (mod && !e.altKey && (e.key.toLowerCase() === "z" || e.key.toLowerCase() === "y") && !state.locked && !typing(e.target)) {
      e.preventDefault();
      execute(e.key.toLowerCase() === "y" || e.shiftKey ? "redo" : "undo").catch((err) => toast(say(err), true));
    } else if (mod && !e.altKey && ["=", "+", "-", "_", "0"].includes(e.key)) {
      e.preventDefault();
      if (e.key === "0") setScale(1);
      else execute(e.key === "-" || e.key === "_" ? "zoom-out" : "zoom-in");
    } else if (mod && !e.altKey && e.key.toLowerCase() === "a" && !typing(e.target)) {
      e.preventDefault();
      selectAll.run();
    } else if (e.key === "Delete" && nav.contains(e.target) && chosen.size && !state.locked) {
      e.preventDefault();
      execute("delete-page").catch((err) => toast(say(err), true));
    } else if ((e.key === "Delete" || e.key === "Backspace") && selectedMark && !typing(e.target) && !state.locked) {
      e.preventDefault();
      deleteMark().catch((err) => toast(say(err), true));
    } else if (e.target === scroller && (e.key === "PageDown" || e.key === "PageUp")) {
      e.preventDefault();
      navigate(state.page + (e.key === "PageDown" ? 1 : -1));
    } else if (e.key === "Escape" && state.mode) setMode(null);
  });
  // Files dropped on the editor open here (a PDF) or are merged with Shift.
  app.addEventListener("dragover", (e) => e.dataTransfer?.types?.includes("Files") && e.preventDefault());
  app.addEventListener("drop", async (e) => {
    const f = e.dataTransfer?.files?.[0];
    if (!f) return;
    e.preventDefault();
    e.stopPropagation();
    const merge = e.shiftKey && state.sizes.length;
    (merge ? ctx.readFile(f, f.name, { kind: "pdf" }).then((b) => mergeBytes(b)) : ctx.openFile(f, f.name))
      .catch((err) => err.name === "AbortError" || toast(say(err), true));
  });

  const typing = (el) => !!el && (el.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName));

  function parseRanges(text, n) {
    const out = [];
    for (const part of String(text).split(",").map((s) => s.trim()).filter(Boolean)) {
      const m = /^(\d+)\s*(?:-\s*(\d+))?$/.exec(part);
      if (!m) throw new Error(t("페이지 범위가 올바르지 않습니다") + ": " + part);
      const a = Number(m[1]);
      const b = m[2] ? Number(m[2]) : a;
      if (a < 1 || b > n || a > b) throw new Error(t("페이지 범위가 올바르지 않습니다") + ": " + part);
      for (let i = a; i <= b; i++) out.push(i - 1);
    }
    if (!out.length) throw new Error(t("페이지를 골라 주세요."));
    return out;
  }

  // ---- named operations for the site and for automation
  const own = {
    "pdf.pages": async () => (await sizesJob, state.sizes.map((s) => ({ ...s }))),
    "pdf.goto": ({ page }) => navigate(page - 1),
    "pdf.zoom": ({ scale, fit }) => setScale(scale || state.scale, fit || null),
    "pdf.text": ({ page }) => wc.call("text", { page: page - 1 }),
    "pdf.search": ({ query }) => runSearch(query),
    "pdf.rotate": ({ pages: p, degrees = 90 }) => edit("rotate", () => wc.call("rotatePages", { pages: p.map((x) => x - 1), degrees })),
    "pdf.delete": ({ pages: p }) => edit("delete", () => wc.call("deletePages", { pages: p.map((x) => x - 1) })),
    "pdf.reorder": ({ order }) => edit("reorder", () => wc.call("reorderPages", { order: order.map((x) => x - 1) })),
    "pdf.move": ({ from, to }) => edit("move", () => wc.call("movePage", { from: from - 1, to: to - 1 })),
    "pdf.extract": async ({ pages: p }) => new Blob([await wc.call("extractPages", { pages: p.map((x) => x - 1) })], { type: "application/pdf" }),
    "pdf.merge": async ({ data, password, at }) => (await mergeBytes(await toBytes(data), password, at), state.sizes.length),
    "pdf.highlight": ({ page, rects, text, color }) => edit("highlight", () => wc.call("highlight", { page: page - 1, rects, text, color })),
    "pdf.highlightSelection": ({ text }) => highlightSelection(text),
    "pdf.note": ({ page, x, y, text }) => edit("note", () => wc.call("note", { page: page - 1, x, y, text }), { page: page - 1 }),
    "pdf.annotations": ({ page }) => wc.call("annotations", { page: page - 1 }),
    "pdf.sign": ({ page, rect, text, image }) => edit("sign", () => wc.call("placeImage", { page: page - 1, image: image || withoutUrl(signatureImage(text || "Signature")), rect }), { page: page - 1 }),
    "pdf.formFields": () => wc.call("formFields"),
    "pdf.setField": ({ name, value }) => edit("form", () => wc.call("setField", { name, value }), { reload: false }),
    "pdf.setPassword": ({ user, owner }) => edit("lock", () => wc.call("setPassword", { user, owner }), { reload: false }),
    "pdf.removePassword": () => edit("unlock", () => wc.call("removePassword"), { reload: false }),
    "pdf.textAt": ({ page, index }) => wc.call("textObjectAt", { page: page - 1, index }),
    "pdf.editText": ({ page, index, text }) => edit("edit-text", () => wc.call("editText", { page: page - 1, index, text }), { page: page - 1 }),
    "pdf.ocr": ({ page, langs }) => recognise((page || state.page + 1) - 1, langs),
    "pdf.pen": ({ on, color, width }) => (color || width ? setPen({ color, width }) : null, togglePen(on)),
    "pdf.ink": ({ page, strokes, color, width }) => edit("ink", () => wc.call("ink", { page: page - 1, strokes, color, width }), { page: page - 1 }),
    "pdf.print": () => print(),
    "pdf.notebook": () => notebook(),
    "pdf.notebooks": async () => {
      await notebooksReady;
      return notebooks ? { kind: notebooks.kind, books: await notebooks.listBooks() } : null;
    },
  };
  function selectionText() {
    if (selectAll.text != null && selectAll.on()) return selectAll.text;
    return piecesText(selectionPieces());
  }
  // Select all picks the document's text, not the toolbar's: the drawn pages
  // show it selected, and a copy takes every page's text.
  const selectAll = {
    text: null,
    range: null,
    on() {
      const sel = globalThis.getSelection?.();
      return !!(sel && sel.rangeCount && this.range && sel.getRangeAt(0).toString() === this.range.toString() && !sel.isCollapsed);
    },
    run() {
      const layers = pages.querySelectorAll(".pdf-text");
      const sel = globalThis.getSelection?.();
      if (!sel) return;
      sel.removeAllRanges();
      this.text = null;
      if (!layers.length) return;
      const range = document.createRange();
      range.setStart(layers[0], 0);
      range.setEnd(layers[layers.length - 1], layers[layers.length - 1].childNodes.length);
      sel.addRange(range);
      this.range = range;
      (async () => {
        const out = [];
        for (let i = 0; i < state.sizes.length; i++) out.push(readingText(await wc.call("text", { page: i })));
        return out;
      })().then((list) => {
        if (this.range === range) this.text = list.join("\n\n");
      }, () => undefined);
    },
  };
  const onSelectionChange = () => {
    if (selectAll.range && !selectAll.on()) {
      selectAll.range = null;
      selectAll.text = null;
    }
  };
  document.addEventListener("selectionchange", onSelectionChange);
  scroller.addEventListener("copy", (e) => {
    if (state.permissions.copy === false) return;
    const text = selectionText();
    if (!text || !e.clipboardData) return;
    e.clipboardData.setData("text/plain", text);
    e.preventDefault();
  });
  function setLocked(on) {
    state.locked = on;
    app.classList.toggle("is-locked", on);
  }
  const KOREAN_FAMILY = "Noto Sans KR";

  return {
    // With a file to open the editor goes straight on to it (its requests
    // wait for PDFium in the worker); without one, it is ready when PDFium is.
    start: () => (options.file?.data ? undefined : wc.ready),
    open,
    tools: own,
    execute,
    read: async () => ({ name: state.name, pages: state.sizes.length, text: (await allText()).join("\n\f") }),
    getSelection: () => selectionText(),
    export: exportAs,
    rename: (name) => { state.name = name; bar.querySelector(".pdf-title").textContent = name; },
    capture: async () => b64(new Uint8Array(await (await pagePng(state.page, 1)).arrayBuffer())),
    reveal: ({ page } = {}) => goTo((page || 1) - 1, true),
    // A new PDF tab starts on the welcome screen, ready to open a file.
    newDocument: async () => {
      await queue;
      await wc.call("close");
      state.sizes = [];
      state.name = "";
      state.undo = [];
      state.redo = [];
      state.hits = [];
      renderToken++;
      pages.replaceChildren();
      nav.replaceChildren();
      welcome.hidden = false;
      root.classList.add("site-pdf-empty");
      bar.querySelector(".pdf-title").textContent = "";
      return true;
    },
    undo: () => restore(state.undo, state.redo),
    redo: () => restore(state.redo, state.undo),
    print,
    focus: () => scroller.focus(),
    setInteractionLock: (on) => setLocked(on),
    setReadOnly(on, { chrome } = {}) {
      state.readOnly = !!on;
      if (on && ink.on) togglePen(false);
      app.classList.toggle("is-readonly", !!on);
      app.classList.toggle("chrome-viewer", !!on && chrome === "viewer");
      return true;
    },
    setHeader(o) {
      app.classList.toggle("headerless", o === false || (o && o.visible === false));
    },
    setPermissions(p = {}) {
      Object.assign(state.permissions, p);
      for (const k of ["open", "download", "print", "copy"]) app.classList.toggle("deny-" + k, state.permissions[k] === false);
    },
    applyTheme(theme) {
      if (theme.accent) app.style.setProperty("--pdf-accent", theme.accent);
    },
    applyLocale: () => {
      relabel();
      fitBars();
    },
    applyView(view) {
      const v = typeof view === "string" ? { [view]: true } : view || {};
      if (v.fit) setScale(state.scale, v.fit === true ? "width" : v.fit);
      else if (v.zoom) setScale(Number(v.zoom) > 10 ? Number(v.zoom) / 100 : Number(v.zoom));
      if (v.page) goTo(Number(v.page) - 1);
    },
    imageSources: () => state.sizes.map((s, i) => ({ page: i + 1, width: s.w, height: s.h })),
    renderImages: async ({ scale = 2, pages: list } = {}) => {
      const out = [];
      for (const p of list || state.sizes.map((_, i) => i + 1)) out.push(await pagePng(p - 1, scale));
      return out;
    },
    // The one family the editor adds is the Korean fallback for PDFs that do not embed their fonts.
    fontState: () => ({ loaded: loadedFonts.size ? [KOREAN_FAMILY] : [], pending: fontJob && !loadedFonts.size ? [KOREAN_FAMILY] : [] }),
    importFont: async () => {
      throw new Error(t("PDF 편집기는 글꼴을 들이지 않습니다."));
    },
    fonts: ({ family, offset = 0, limit = 40 } = {}) => {
      const all = [{ family: KOREAN_FAMILY, loaded: loadedFonts.size > 0 }].filter((f) => !family || f.family === family);
      return { items: all.slice(offset, offset + limit), total: all.length };
    },
    ensureFont: async ({ family = KOREAN_FAMILY } = {}) => {
      if (family !== KOREAN_FAMILY) return false;
      if (loadedFonts.size) return true;
      fontJob = null;
      return !!(await needFonts([400]).catch(() => false));
    },
    dispose() {
      disposed = true;
      document.removeEventListener("selectionchange", onSelectionChange);
      renderToken++;
      ro?.disconnect();
      barRo?.disconnect();
      thumbObserver?.disconnect();
      wc.call("close").catch(() => undefined).finally(() => wc.terminate());
      ocrWorker?.then((w) => w.terminate()).catch(() => undefined);
      app.remove();
    },
  };
}
