// PDF document operations over the PDFium WebAssembly module.
//
// Everything here runs inside the editor's worker (and in Node for the tests):
// it only needs the wrapped module that @embedpdf/pdfium's `init` answers.
// Every pointer taken from the module's heap is freed before a call returns,
// except the file-access record of an open document, which lives exactly as
// long as the document (PDFium reads the file lazily through it).

import { glyphlessFont, fontCodes, RECOGNISED_BASE } from "./glyphless.js";
import { repairPdf } from "./repair.js";

const FPDF_ANNOT = 0x01;
const FPDF_REVERSE_BYTE_ORDER = 0x10;
const ANNOT_TEXT = 1;
const ANNOT_HIGHLIGHT = 9;
const ANNOT_INK = 15;
const ANNOT_WIDGET = 20;
const FIELD_CHECKBOX = 2;
const FIELD_RADIO = 3;
const FIELD_COMBO = 4;
const FIELD_LIST = 5;
const FIELD_TEXT = 6;
const PAGEOBJ_TEXT = 1;
// Character sets PDFium names when it looks for a font of an East Asian PDF
// (Shift-JIS, Hangeul, GB2312, Big5), and font names that are Korean by themselves.
const CJK_CHARSETS = new Set([128, 129, 134, 136]);
const KOREAN_FACE = /batang|dotum|gulim|gungsuh|malgun|myeongjo|nanum|^hy|[\uac00-\ud7a3]/i;

const ERRORS = {
  1: "PDF를 여는 중 알 수 없는 오류가 났습니다.",
  2: "파일을 찾을 수 없거나 읽을 수 없습니다.",
  3: "손상되었거나 PDF가 아닌 파일입니다.",
  4: "암호가 필요합니다.",
  5: "지원하지 않는 보안 방식의 PDF입니다.",
  6: "페이지를 찾을 수 없습니다.",
};

export class PdfError extends Error {
  constructor(message, code) {
    super(message);
    this.code = code;
  }
}

export function createEngine(mod) {
  const P = mod.pdfium;
  const heap = () => P.HEAPU8;
  const malloc = (n) => P.wasmExports.malloc(Math.max(1, n));
  const free = (p) => P.wasmExports.free(p);

  function withBytes(bytes, fn) {
    const ptr = malloc(bytes.length);
    heap().set(bytes, ptr);
    try {
      return fn(ptr);
    } finally {
      free(ptr);
    }
  }
  function withMem(size, fn) {
    const ptr = malloc(size);
    heap().fill(0, ptr, ptr + size);
    try {
      return fn(ptr);
    } finally {
      free(ptr);
    }
  }
  function withWide(text, fn) {
    const size = (text.length + 1) * 2;
    const ptr = malloc(size);
    P.stringToUTF16(text, ptr, size);
    try {
      return fn(ptr);
    } finally {
      free(ptr);
    }
  }
  const f32 = (ptr, i = 0) => new Float32Array(heap().buffer, ptr + i * 4, 1)[0];
  const f64 = (ptr, i = 0) => new Float64Array(heap().buffer, ptr + i * 8, 1)[0];
  const setF32 = (ptr, values) => new Float32Array(heap().buffer, ptr, values.length).set(values);
  const setI32 = (ptr, values) => new Int32Array(heap().buffer, ptr, values.length).set(values);

  // Reads a UTF-16 string through the usual PDFium "call twice" protocol; `len`
  // answers the needed byte count when given a null buffer.
  function wideOut(call) {
    const bytes = call(0, 0);
    if (!bytes || bytes <= 2) return "";
    return withMem(bytes, (buf) => {
      call(buf, bytes);
      return P.UTF16ToString(buf);
    });
  }

  let initialised = false;
  function ensureInit() {
    if (!initialised) {
      mod.PDFiumExt_Init();
      installFontInfo();
      initialised = true;
    }
  }

  // Fonts for PDFs that name a font without embedding it. PDFium asks for
  // them through its system-font interface, answered here from the fonts
  // handed over at run time; until there are any, East Asian requests are
  // remembered (by weight class) so that the editor can fetch what is missing.
  const fonts = [];
  const wanted = new Set();
  function installFontInfo() {
    const fn = (f, sig) => P.addFunction(f, sig);
    const closest = (weight) => {
      let best = 0;
      for (let i = 1; i < fonts.length; i++) if (Math.abs(fonts[i].weight - weight) < Math.abs(fonts[best].weight - weight)) best = i;
      return best + 1;
    };
    const mapFont = (self, weight, italic, charset, pitch, face) => {
      const name = face ? P.UTF8ToString(face >>> 0) : "";
      if (!CJK_CHARSETS.has(charset) && !KOREAN_FACE.test(name)) return 0;
      if (!fonts.length) {
        wanted.add(weight >= 600 ? 700 : 400);
        return 0;
      }
      return closest(weight);
    };
    const fontData = (self, font, table, buf, size) => {
      const f = fonts[font - 1];
      // Whole font programs only: a zero table is the whole file, and no font here is a collection.
      if (!f || table !== 0) return 0;
      if (buf && size >>> 0 >= f.bytes.length) heap().set(f.bytes, buf >>> 0);
      return f.bytes.length;
    };
    const faceName = (self, font, buf, size) => {
      const f = fonts[font - 1];
      if (!f) return 0;
      const n = f.face.length + 1;
      if (buf && size >>> 0 >= n) P.stringToUTF8(f.face, buf >>> 0, n);
      return n;
    };
    // version, Release, EnumFonts, MapFont, GetFont, GetFontData, GetFaceName, GetFontCharset, DeleteFont
    const info = malloc(36);
    new Uint32Array(heap().buffer, info, 9).set([
      1,
      fn(() => {}, "vi"),
      fn(() => {}, "vii"),
      fn(mapFont, "iiiiiiii"),
      fn(() => 0, "iii"),
      fn(fontData, "iiiiii"),
      fn(faceName, "iiiii"),
      fn(() => 129, "iii"),
      fn(() => {}, "vii"),
    ]);
    mod.FPDF_SetSystemFontInfo(info);
  }

  const isFontProgram = (b) =>
    b.length > 12 && [[0x4f, 0x54, 0x54, 0x4f], [0, 1, 0, 0], [0x74, 0x72, 0x75, 0x65]].some((m) => m.every((x, i) => b[i] === x));

  // Adds a font (OpenType or TrueType bytes, ASCII face name) for later
  // documents; a document open already keeps the fonts it has looked up.
  function installFont(bytes, { face = "NotoSansKR", weight = 400 } = {}) {
    ensureInit();
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    if (!isFontProgram(data)) throw new PdfError("글꼴 파일이 아닙니다.", "font");
    if (!/^[\x21-\x7e]{1,63}$/.test(face)) throw new PdfError("글꼴 이름이 올바르지 않습니다.", "font");
    fonts.push({ face: face + "-" + weight, weight, bytes: data });
    wanted.clear();
  }
  const wantedFonts = () => [...wanted].sort();

  function lastError() {
    const code = mod.FPDF_GetLastError();
    return Object.assign(new PdfError(ERRORS[code] || ERRORS[1], code === 4 ? "password" : "open"), { pdfCode: code });
  }

  // PDFium reads the document through a callback, block by block, straight
  // from the JavaScript bytes: a large file is neither copied into the module's
  // memory nor read whole before its first page shows.
  const sources = new Map();
  let nextSource = 1;
  let reader = 0;
  function readerFn() {
    if (!reader) {
      reader = P.addFunction((param, pos, buf, size) => {
        const data = sources.get(param);
        if (!data || pos + size > data.length) return 0;
        heap().set(data.subarray(pos, pos + size), buf);
        return 1;
      }, "iiiii");
    }
    return reader;
  }

  // Opens bytes as a document; the caller owns the handle until close().
  // A damaged file is recovered as far as its whole pages go; the handle then
  // says how many pages were saved (`recovered`).
  function load(bytes, password) {
    try {
      return loadRaw(bytes, password);
    } catch (e) {
      if (e.code !== "open" || e.pdfCode !== 3) throw e;
      const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
      const h = recover(data, password, false) || recover(data, password, true);
      if (!h) throw e;
      return h;
    }
  }
  function recover(data, password, ownTree) {
    const fixed = data.length ? repairPdf(data, { ownTree }) : null;
    if (!fixed) return null;
    let h;
    try {
      h = loadRaw(fixed, password);
    } catch {
      return null;
    }
    const n = pageCount(h);
    const whole = [];
    for (let i = 0; i < n; i++) {
      const page = mod.FPDF_LoadPage(h.doc, i);
      if (page) {
        whole.push(i);
        mod.FPDF_ClosePage(page);
      }
    }
    if (!whole.length) {
      close(h);
      return null;
    }
    if (whole.length === n) {
      h.recovered = { pages: n };
      return h;
    }
    // Pages whose objects were lost are left out: a new document of the rest.
    let bytes;
    try {
      bytes = extractPages(h, whole);
    } finally {
      close(h);
    }
    const out = loadRaw(bytes, "");
    out.recovered = { pages: whole.length, lost: n - whole.length };
    return out;
  }
  function loadRaw(bytes, password) {
    ensureInit();
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    if (data.length === 0) throw new PdfError(ERRORS[3], "open");
    const id = nextSource++;
    sources.set(id, data);
    const access = malloc(12);
    new Uint32Array(heap().buffer, access, 3).set([data.length, readerFn(), id]);
    const doc = mod.FPDF_LoadCustomDocument(access, password || "");
    if (!doc) {
      const err = lastError();
      sources.delete(id);
      free(access);
      throw err;
    }
    const formInfo = mod.PDFiumExt_OpenFormFillInfo();
    const form = mod.PDFiumExt_InitFormFillEnvironment(doc, formInfo);
    return { doc, access, source: id, form, formInfo, encrypted: !!password };
  }

  function close(h) {
    if (!h || !h.doc) return;
    if (h.form) mod.PDFiumExt_ExitFormFillEnvironment(h.form);
    if (h.formInfo) mod.PDFiumExt_CloseFormFillInfo(h.formInfo);
    if (h.ocrFont) mod.FPDFFont_Close(h.ocrFont.font);
    h.ocrFont = null;
    mod.FPDF_CloseDocument(h.doc);
    free(h.access);
    sources.delete(h.source);
    h.doc = 0;
  }

  const pageCount = (h) => mod.FPDF_GetPageCount(h.doc);

  // Sizes of pages [0, limit) (all by default).
  function pageSizes(h, limit = Infinity) {
    const n = Math.min(pageCount(h), limit);
    const out = new Array(n);
    withMem(8, (sz) => {
      for (let i = 0; i < n; i++) {
        mod.FPDF_GetPageSizeByIndexF(h.doc, i, sz);
        out[i] = { w: f32(sz, 0), h: f32(sz, 1), rot: mod.EPDF_GetPageRotationByIndex(h.doc, i) & 3 };
      }
    });
    return out;
  }

  function withPage(h, index, fn) {
    if (index < 0 || index >= pageCount(h)) throw new PdfError(ERRORS[6], "page");
    const page = mod.FPDF_LoadPage(h.doc, index);
    if (!page) throw new PdfError(ERRORS[6], "page");
    if (h.form) mod.FORM_OnAfterLoadPage(page, h.form);
    try {
      return fn(page);
    } finally {
      if (h.form) mod.FORM_OnBeforeClosePage(page, h.form);
      mod.FPDF_ClosePage(page);
    }
  }

  function withTextPage(page, fn) {
    const tp = mod.FPDFText_LoadPage(page);
    try {
      return fn(tp);
    } finally {
      mod.FPDFText_ClosePage(tp);
    }
  }

  // RGBA pixels of a page drawn at the given pixel size, forms and annotations included.
  function render(h, index, width, height) {
    width = Math.max(1, Math.round(width));
    height = Math.max(1, Math.round(height));
    return withPage(h, index, (page) => {
      const bmp = mod.FPDFBitmap_Create(width, height, 1);
      try {
        mod.FPDFBitmap_FillRect(bmp, 0, 0, width, height, 0xffffffff);
        const flags = FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER;
        mod.FPDF_RenderPageBitmap(bmp, page, 0, 0, width, height, 0, flags);
        if (h.form) mod.FPDF_FFLDraw(h.form, bmp, page, 0, 0, width, height, 0, flags);
        const stride = mod.FPDFBitmap_GetStride(bmp);
        const buf = mod.FPDFBitmap_GetBuffer(bmp);
        const out = new Uint8ClampedArray(width * height * 4);
        for (let y = 0; y < height; y++) {
          out.set(heap().subarray(buf + y * stride, buf + y * stride + width * 4), y * width * 4);
        }
        return { width, height, data: out };
      } finally {
        mod.FPDFBitmap_Destroy(bmp);
      }
    });
  }

  // Text runs of a page in page space (points, origin bottom left) for the
  // selectable text layer, plus the page's whole text. Each run knows where its
  // characters start in the page's text, so that a selection maps back to
  // exact character boxes. PDFium marks a hyphen that breaks a word at the end
  // of a line (U+0002 or U+FFFE, by version): the runs and `text` show it as
  // the hyphen it is (one character, so indices stay PDFium's), a run that ends
  // with one says so (`hyphen`), and `plain` is the text as it reads, the word
  // joined again.
  const SOFT_HYPHEN = /[\u0002\ufffe]/g;
  function pageText(h, index) {
    return withPage(h, index, (page) =>
      withTextPage(page, (tp) => {
        const count = mod.FPDFText_CountChars(tp);
        const raw = count > 0 ? wideOut((buf, bytes) => (buf ? mod.FPDFText_GetText(tp, 0, count, buf) : (count + 1) * 2)) : "";
        const text = raw.replace(SOFT_HYPHEN, "-");
        const runs = [];
        if (count > 0) {
          const nrects = mod.FPDFText_CountRects(tp, 0, count);
          let from = 0;
          withMem(32, (r) => {
            for (let i = 0; i < nrects; i++) {
              mod.FPDFText_GetRect(tp, i, r, r + 8, r + 16, r + 24);
              const left = f64(r, 0), top = f64(r, 1), right = f64(r, 2), bottom = f64(r, 3);
              const bounded = wideOut((buf, bytes) =>
                buf
                  ? mod.FPDFText_GetBoundedText(tp, left, top, right, bottom, buf, bytes / 2)
                  : (mod.FPDFText_GetBoundedText(tp, left, top, right, bottom, 0, 0) + 1) * 2,
              );
              const s = bounded.replace(SOFT_HYPHEN, "-");
              if (!s.trim()) continue;
              const at = text.indexOf(s, from);
              if (at >= 0) from = at + s.length;
              const run = { left, top, right, bottom, text: s, start: at };
              if (/[\u0002\ufffe]\s*$/.test(bounded)) run.hyphen = true;
              runs.push(run);
            }
          });
        }
        return { text, plain: raw.replace(SOFT_HYPHEN, ""), runs };
      }),
    );
  }

  // The boxes of characters [start, start + count) of a page, in page space.
  function charRects(h, index, ranges) {
    return withPage(h, index, (page) =>
      withTextPage(page, (tp) => {
        const n = mod.FPDFText_CountChars(tp);
        const out = [];
        withMem(32, (r) => {
          for (const [start, count] of ranges) {
            const a = Math.max(0, start | 0);
            const len = Math.min(n - a, count | 0);
            if (len <= 0) continue;
            const nr = mod.FPDFText_CountRects(tp, a, len);
            for (let i = 0; i < nr; i++) {
              mod.FPDFText_GetRect(tp, i, r, r + 8, r + 16, r + 24);
              out.push({ left: f64(r, 0), top: f64(r, 1), right: f64(r, 2), bottom: f64(r, 3) });
            }
          }
        });
        return out;
      }),
    );
  }

  // Case-insensitive search over every page; each hit carries its rectangles.
  function search(h, query, limit = 2000) {
    const hits = [];
    if (!query) return hits;
    const n = pageCount(h);
    withWide(query, (q) =>
      withMem(32, (r) => {
        for (let p = 0; p < n && hits.length < limit; p++) {
          withPage(h, p, (page) =>
            withTextPage(page, (tp) => {
              const s = mod.FPDFText_FindStart(tp, q, 0, 0);
              try {
                while (hits.length < limit && mod.FPDFText_FindNext(s)) {
                  const at = mod.FPDFText_GetSchResultIndex(s);
                  const len = mod.FPDFText_GetSchCount(s);
                  const rects = [];
                  const nr = mod.FPDFText_CountRects(tp, at, len);
                  for (let i = 0; i < nr; i++) {
                    mod.FPDFText_GetRect(tp, i, r, r + 8, r + 16, r + 24);
                    rects.push({ left: f64(r, 0), top: f64(r, 1), right: f64(r, 2), bottom: f64(r, 3) });
                  }
                  hits.push({ page: p, index: at, length: len, rects });
                }
              } finally {
                mod.FPDFText_FindClose(s);
              }
            }),
          );
        }
      }),
    );
    return hits;
  }

  function saveDoc(doc) {
    const writer = mod.PDFiumExt_OpenFileWriter();
    try {
      if (!mod.PDFiumExt_SaveAsCopy(doc, writer)) throw new PdfError("PDF를 저장하지 못했습니다.", "save");
      const size = mod.PDFiumExt_GetFileWriterSize(writer);
      return withMem(size, (buf) => {
        mod.PDFiumExt_GetFileWriterData(writer, buf, size);
        return heap().slice(buf, buf + size);
      });
    } finally {
      mod.PDFiumExt_CloseFileWriter(writer);
    }
  }
  const save = (h) => saveDoc(h.doc);

  function checkIndices(h, indices) {
    const n = pageCount(h);
    if (!Array.isArray(indices) || indices.length === 0) throw new PdfError("페이지를 골라 주세요.", "args");
    for (const i of indices) {
      if (!Number.isInteger(i) || i < 0 || i >= n) throw new PdfError(ERRORS[6], "page");
    }
  }

  function deletePages(h, indices) {
    checkIndices(h, indices);
    if (new Set(indices).size >= pageCount(h)) throw new PdfError("모든 페이지를 지울 수는 없습니다.", "args");
    [...new Set(indices)].sort((a, b) => b - a).forEach((i) => mod.FPDFPage_Delete(h.doc, i));
  }

  // Turns pages by a multiple of 90 degrees, clockwise for positive angles.
  function rotatePages(h, indices, degrees) {
    checkIndices(h, indices);
    const quarter = ((Math.round(degrees / 90) % 4) + 4) % 4;
    for (const i of new Set(indices)) {
      withPage(h, i, (page) => mod.FPDFPage_SetRotation(page, (mod.FPDFPage_GetRotation(page) + quarter) % 4));
    }
  }

  // Reorders the document so that page order[k] ends up at position k.
  function reorderPages(h, order) {
    const n = pageCount(h);
    if (!Array.isArray(order) || order.length !== n || new Set(order).size !== n || order.some((i) => !Number.isInteger(i) || i < 0 || i >= n)) {
      throw new PdfError("페이지 순서가 올바르지 않습니다.", "args");
    }
    const current = [...Array(n).keys()];
    for (let k = 0; k < n; k++) {
      const at = current.indexOf(order[k]);
      if (at === k) continue;
      withMem(4, (p) => {
        setI32(p, [at]);
        if (!mod.FPDF_MovePages(h.doc, p, 1, k)) throw new PdfError("페이지를 옮기지 못했습니다.", "args");
      });
      current.splice(k, 0, current.splice(at, 1)[0]);
    }
  }

  function movePage(h, from, to) {
    const n = pageCount(h);
    const order = [...Array(n).keys()];
    checkIndices(h, [from]);
    checkIndices(h, [Math.max(0, Math.min(n - 1, to))]);
    order.splice(Math.max(0, Math.min(n - 1, to)), 0, order.splice(from, 1)[0]);
    reorderPages(h, order);
  }

  // A new PDF holding the given pages in the given order.
  function extractPages(h, indices) {
    checkIndices(h, indices);
    const out = mod.FPDF_CreateNewDocument();
    try {
      withMem(indices.length * 4, (p) => {
        setI32(p, indices);
        if (!mod.FPDF_ImportPagesByIndex(out, h.doc, p, indices.length, 0)) throw new PdfError("페이지를 빼내지 못했습니다.", "args");
      });
      return saveDoc(out);
    } finally {
      mod.FPDF_CloseDocument(out);
    }
  }

  // Appends (or inserts at `at`) every page of another PDF.
  function mergeDocument(h, bytes, password, at) {
    const other = load(bytes, password);
    try {
      const n = pageCount(h);
      const pos = at == null ? n : Math.max(0, Math.min(n, at));
      if (!mod.FPDF_ImportPagesByIndex(h.doc, other.doc, 0, 0, pos)) throw new PdfError("PDF를 합치지 못했습니다.", "args");
      return pageCount(other);
    } finally {
      close(other);
    }
  }

  function withAnnot(page, subtype, fn) {
    const annot = mod.FPDFPage_CreateAnnot(page, subtype);
    if (!annot) throw new PdfError("주석을 만들지 못했습니다.", "annot");
    try {
      return fn(annot);
    } finally {
      mod.FPDFPage_CloseAnnot(annot);
    }
  }
  function setAnnotRect(annot, { left, top, right, bottom }) {
    withMem(16, (r) => {
      setF32(r, [left, top, right, bottom]);
      mod.FPDFAnnot_SetRect(annot, r);
    });
  }
  function setAnnotText(annot, key, text) {
    withWide(text, (w) => mod.FPDFAnnot_SetStringValue(annot, key, w));
  }
  function rgb(color, fallback) {
    const c = color || fallback;
    return [c[0] | 0, c[1] | 0, c[2] | 0, c.length > 3 ? c[3] | 0 : 255];
  }

  // A highlight over rectangles in page space, with an optional comment.
  function addHighlight(h, index, rects, { color, text } = {}) {
    if (!Array.isArray(rects) || rects.length === 0) throw new PdfError("칠할 곳을 골라 주세요.", "args");
    withPage(h, index, (page) =>
      withAnnot(page, ANNOT_HIGHLIGHT, (annot) => {
        const [r, g, b, a] = rgb(color, [255, 230, 0, 255]);
        mod.FPDFAnnot_SetColor(annot, 0, r, g, b, a);
        withMem(32, (q) => {
          for (const x of rects) {
            setF32(q, [x.left, x.top, x.right, x.top, x.left, x.bottom, x.right, x.bottom]);
            mod.FPDFAnnot_AppendAttachmentPoints(annot, q);
          }
        });
        const box = {
          left: Math.min(...rects.map((x) => x.left)),
          right: Math.max(...rects.map((x) => x.right)),
          bottom: Math.min(...rects.map((x) => x.bottom)),
          top: Math.max(...rects.map((x) => x.top)),
        };
        setAnnotRect(annot, box);
        if (text) setAnnotText(annot, "Contents", text);
        mod.EPDFAnnot_GenerateAppearance(annot);
      }),
    );
  }

  // Freehand ink: strokes of page-space points [x, y], kept as one standard
  // ink annotation with its own appearance so every reader draws it.
  function addInk(h, index, strokes, { color, width = 2 } = {}) {
    const ok = Array.isArray(strokes) && strokes.length > 0 &&
      strokes.every((s) => Array.isArray(s) && s.length > 0 && s.every((p) => Array.isArray(p) && p.length === 2 && p.every(Number.isFinite)));
    if (!ok) throw new PdfError("그은 선이 없습니다.", "args");
    const w = Math.min(50, Math.max(0.25, Number(width) || 2));
    withPage(h, index, (page) =>
      withAnnot(page, ANNOT_INK, (annot) => {
        const [r, g, b, a] = rgb(color, [26, 35, 126, 255]);
        mod.FPDFAnnot_SetColor(annot, 0, r, g, b, a);
        mod.FPDFAnnot_SetBorder(annot, 0, 0, w);
        for (const s of strokes) {
          withMem(s.length * 8, (p) => {
            setF32(p, s.flat());
            if (mod.FPDFAnnot_AddInkStroke(annot, p, s.length) < 0) throw new PdfError("선을 넣지 못했습니다.", "annot");
          });
        }
        const xs = strokes.flat().map((p) => p[0]);
        const ys = strokes.flat().map((p) => p[1]);
        setAnnotRect(annot, { left: Math.min(...xs) - w, right: Math.max(...xs) + w, bottom: Math.min(...ys) - w, top: Math.max(...ys) + w });
        mod.EPDFAnnot_GenerateAppearance(annot);
      }),
    );
  }

  // A sticky note at a point in page space.
  function addNote(h, index, x, y, text, { color } = {}) {
    withPage(h, index, (page) =>
      withAnnot(page, ANNOT_TEXT, (annot) => {
        const [r, g, b, a] = rgb(color, [255, 200, 0, 255]);
        mod.FPDFAnnot_SetColor(annot, 0, r, g, b, a);
        setAnnotRect(annot, { left: x, top: y, right: x + 20, bottom: y - 20 });
        setAnnotText(annot, "Contents", String(text || ""));
        mod.EPDFAnnot_GenerateAppearance(annot);
      }),
    );
  }

  function annotRect(annot) {
    return withMem(16, (r) => {
      mod.FPDFAnnot_GetRect(annot, r);
      const a = [f32(r, 0), f32(r, 1), f32(r, 2), f32(r, 3)];
      return { left: Math.min(a[0], a[2]), right: Math.max(a[0], a[2]), bottom: Math.min(a[1], a[3]), top: Math.max(a[1], a[3]) };
    });
  }

  function annotations(h, index) {
    return withPage(h, index, (page) => {
      const out = [];
      const n = mod.FPDFPage_GetAnnotCount(page);
      for (let i = 0; i < n; i++) {
        const annot = mod.FPDFPage_GetAnnot(page, i);
        try {
          const subtype = mod.FPDFAnnot_GetSubtype(annot);
          const contents = wideOut((buf, bytes) => mod.FPDFAnnot_GetStringValue(annot, "Contents", buf, bytes));
          out.push({ index: i, subtype, contents, rect: annotRect(annot) });
        } finally {
          mod.FPDFPage_CloseAnnot(annot);
        }
      }
      return out;
    });
  }

  // The user's own marks (notes, highlights, ink) can be changed; form
  // widgets, links and the like are the document's and stay as they are.
  const EDITABLE = new Set([ANNOT_TEXT, ANNOT_HIGHLIGHT, ANNOT_INK]);
  function withEditableAnnot(h, index, at, fn) {
    return withPage(h, index, (page) => {
      if (!Number.isInteger(at) || at < 0 || at >= mod.FPDFPage_GetAnnotCount(page)) throw new PdfError("주석을 찾을 수 없습니다.", "args");
      const annot = mod.FPDFPage_GetAnnot(page, at);
      try {
        if (!EDITABLE.has(mod.FPDFAnnot_GetSubtype(annot))) throw new PdfError("이 주석은 고칠 수 없습니다.", "args");
        return fn(page, annot);
      } finally {
        mod.FPDFPage_CloseAnnot(annot);
      }
    });
  }

  function removeAnnot(h, index, at) {
    withEditableAnnot(h, index, at, () => undefined);
    withPage(h, index, (page) => {
      if (!mod.FPDFPage_RemoveAnnot(page, at)) throw new PdfError("주석을 지우지 못했습니다.", "annot");
    });
  }

  // Moves a note or highlight by (dx, dy) points; its appearance follows.
  function moveAnnot(h, index, at, dx, dy) {
    if (!Number.isFinite(dx) || !Number.isFinite(dy)) throw new PdfError("옮길 거리가 올바르지 않습니다.", "args");
    withEditableAnnot(h, index, at, (page, annot) => {
      const subtype = mod.FPDFAnnot_GetSubtype(annot);
      if (subtype === ANNOT_INK) throw new PdfError("이 주석은 고칠 수 없습니다.", "args");
      const r = annotRect(annot);
      setAnnotRect(annot, { left: r.left + dx, right: r.right + dx, bottom: r.bottom + dy, top: r.top + dy });
      if (subtype === ANNOT_HIGHLIGHT) {
        withMem(32, (q) => {
          const n = mod.FPDFAnnot_CountAttachmentPoints(annot);
          for (let k = 0; k < n; k++) {
            if (!mod.FPDFAnnot_GetAttachmentPoints(annot, k, q)) continue;
            const v = new Float32Array(heap().buffer, q, 8).slice();
            setF32(q, v.map((x, j) => x + (j % 2 ? dy : dx)));
            mod.FPDFAnnot_SetAttachmentPoints(annot, k, q);
          }
        });
      }
      mod.EPDFAnnot_GenerateAppearance(annot);
    });
  }

  function setAnnotContents(h, index, at, text) {
    withEditableAnnot(h, index, at, (page, annot) => {
      setAnnotText(annot, "Contents", String(text ?? ""));
      mod.EPDFAnnot_GenerateAppearance(annot);
    });
  }

  // Draws RGBA pixels onto a page as an image, placed by a rectangle in page space.
  function placeImage(h, index, { width, height, data }, rect) {
    withPage(h, index, (page) => {
      const bmp = mod.FPDFBitmap_Create(width, height, 1);
      const obj = mod.FPDFPageObj_NewImageObj(h.doc);
      try {
        const stride = mod.FPDFBitmap_GetStride(bmp);
        const buf = mod.FPDFBitmap_GetBuffer(bmp);
        const hp = heap();
        for (let y = 0; y < height; y++) {
          for (let x = 0; x < width; x++) {
            const s = (y * width + x) * 4;
            const d = buf + y * stride + x * 4;
            hp[d] = data[s + 2];
            hp[d + 1] = data[s + 1];
            hp[d + 2] = data[s];
            hp[d + 3] = data[s + 3];
          }
        }
        withMem(4, (pages) => {
          setI32(pages, [page]);
          if (!mod.FPDFImageObj_SetBitmap(pages, 1, obj, bmp)) throw new PdfError("그림을 넣지 못했습니다.", "image");
        });
        const w = rect.right - rect.left;
        const hgt = rect.top - rect.bottom;
        mod.FPDFImageObj_SetMatrix(obj, w, 0, 0, hgt, rect.left, rect.bottom);
        mod.FPDFPage_InsertObject(page, obj);
        if (!mod.FPDFPage_GenerateContent(page)) throw new PdfError("페이지를 고치지 못했습니다.", "image");
      } catch (e) {
        mod.FPDFPageObj_Destroy(obj);
        throw e;
      } finally {
        mod.FPDFBitmap_Destroy(bmp);
      }
    });
  }

  // Field flags of ISO 32000-1 12.7.3.1 and 12.7.4.3.
  const FLAG_READONLY = 1;
  const FLAG_MULTILINE = 1 << 12;
  function fieldInfo(h, annot) {
    const name = wideOut((buf, bytes) => mod.FPDFAnnot_GetFormFieldName(h.form, annot, buf, bytes));
    const type = mod.FPDFAnnot_GetFormFieldType(h.form, annot);
    const value = wideOut((buf, bytes) => mod.FPDFAnnot_GetFormFieldValue(h.form, annot, buf, bytes));
    const label = wideOut((buf, bytes) => mod.FPDFAnnot_GetFormFieldAlternateName(h.form, annot, buf, bytes)) || name;
    const flags = mod.FPDFAnnot_GetFormFieldFlags(h.form, annot);
    const info = { name, label, type, value, readOnly: !!(flags & FLAG_READONLY) };
    if (type === FIELD_TEXT) info.multiline = !!(flags & FLAG_MULTILINE);
    if (type === FIELD_CHECKBOX || type === FIELD_RADIO) {
      info.checked = !!mod.FPDFAnnot_IsChecked(h.form, annot);
      info.exportValue = wideOut((buf, bytes) => mod.FPDFAnnot_GetFormFieldExportValue(h.form, annot, buf, bytes));
    }
    if (type === FIELD_COMBO || type === FIELD_LIST) {
      const n = mod.FPDFAnnot_GetOptionCount(h.form, annot);
      info.options = [];
      for (let i = 0; i < n; i++) {
        const o = wideOut((buf, bytes) => mod.FPDFAnnot_GetOptionLabel(h.form, annot, i, buf, bytes));
        info.options.push(o);
        if (mod.FPDFAnnot_IsOptionSelected(h.form, annot, i)) info.value = o;
      }
    }
    return info;
  }

  function eachWidget(h, fn) {
    const n = pageCount(h);
    for (let p = 0; p < n; p++) {
      const stop = withPage(h, p, (page) => {
        const count = mod.FPDFPage_GetAnnotCount(page);
        for (let i = 0; i < count; i++) {
          const annot = mod.FPDFPage_GetAnnot(page, i);
          try {
            if (mod.FPDFAnnot_GetSubtype(annot) === ANNOT_WIDGET && fn(page, annot, p, i) === false) return true;
          } finally {
            mod.FPDFPage_CloseAnnot(annot);
          }
        }
        return false;
      });
      if (stop) return;
    }
  }

  function formFields(h) {
    const out = [];
    // Without an interactive form there is nothing to look for on the pages
    // (a large document would otherwise have every page parsed).
    if (!mod.FPDF_GetFormType(h.doc)) return out;
    eachWidget(h, (page, annot, p) => {
      const info = fieldInfo(h, annot);
      withMem(16, (r) => {
        mod.FPDFAnnot_GetRect(annot, r);
        info.rect = { left: f32(r, 0), top: f32(r, 1), right: f32(r, 2), bottom: f32(r, 3) };
      });
      info.page = p;
      out.push(info);
    });
    return out;
  }

  // Fills a field by its full name the way a user would: focus, replace, leave,
  // so that PDFium writes both the value and a fresh appearance. A check box
  // takes true or false; a radio group takes the export value of the button
  // to turn on.
  function setField(h, name, value) {
    let done = false;
    let radio = false;
    const press = (page, annot) => {
      mod.FORM_SetFocusedAnnot(h.form, annot);
      mod.FORM_OnChar(h.form, page, 0x20, 0);
      mod.FORM_ForceToKillFocus(h.form);
    };
    eachWidget(h, (page, annot) => {
      const info = fieldInfo(h, annot);
      if (info.name !== name) return true;
      if (info.readOnly) throw new PdfError("읽기 전용 양식 칸입니다: " + name, "args");
      if (info.type === FIELD_CHECKBOX) {
        const want = value === true || value === "true" || value === "on";
        if (info.checked !== want) press(page, annot);
        done = true;
        return false;
      }
      if (info.type === FIELD_RADIO) {
        radio = true;
        if (info.exportValue !== String(value)) return true;
        if (!info.checked) press(page, annot);
        done = true;
        return false;
      }
      if (info.type === FIELD_COMBO || info.type === FIELD_LIST) {
        const at = info.options.indexOf(String(value));
        if (at < 0) throw new PdfError("없는 선택지입니다: " + value, "args");
        mod.FORM_SetFocusedAnnot(h.form, annot);
        mod.FORM_SetIndexSelected(h.form, page, at, true);
        mod.FORM_ForceToKillFocus(h.form);
        done = true;
        return false;
      }
      mod.FORM_SetFocusedAnnot(h.form, annot);
      mod.FORM_SelectAllText(h.form, page);
      withWide(String(value ?? ""), (w) => mod.FORM_ReplaceSelection(h.form, page, w));
      mod.FORM_ForceToKillFocus(h.form);
      done = true;
      return false;
    });
    if (!done && radio) throw new PdfError("없는 선택지입니다: " + value, "args");
    if (!done) throw new PdfError("양식 칸을 찾을 수 없습니다: " + name, "args");
  }

  function setPassword(h, user, owner) {
    if (!user) throw new PdfError("암호를 입력해 주세요.", "args");
    if (!mod.EPDF_SetEncryption(h.doc, user, owner || user, -4)) throw new PdfError("암호를 걸지 못했습니다.", "args");
  }
  function removePassword(h) {
    if (!mod.EPDF_RemoveEncryption(h.doc)) throw new PdfError("암호를 풀지 못했습니다.", "args");
  }
  const isEncrypted = (h) => !!mod.EPDF_IsEncrypted(h.doc);

  // The text object under a character, for line editing.
  function textObjectAt(h, index, charIndex) {
    return withPage(h, index, (page) =>
      withTextPage(page, (tp) => {
        const obj = mod.FPDFText_GetTextObject(tp, charIndex);
        if (!obj) return null;
        const text = wideOut((buf, bytes) => mod.FPDFTextObj_GetText(obj, tp, buf, bytes));
        return withMem(16, (r) => {
          mod.FPDFPageObj_GetBounds(obj, r, r + 4, r + 8, r + 12);
          return { text, left: f32(r, 0), bottom: f32(r, 1), right: f32(r, 2), top: f32(r, 3) };
        });
      }),
    );
  }

  // Replaces the text of the text object under a character. Fonts that were
  // embedded as subsets lack glyphs they never needed; the new text is then
  // refused rather than written with holes.
  function editText(h, index, charIndex, text) {
    withPage(h, index, (page) => {
      const obj = withTextPage(page, (tp) => mod.FPDFText_GetTextObject(tp, charIndex));
      if (!obj || mod.FPDFPageObj_GetType(obj) !== PAGEOBJ_TEXT) throw new PdfError("이 자리에는 고칠 수 있는 글자가 없습니다.", "args");
      const ok = withWide(String(text), (w) => mod.FPDFText_SetText(obj, w));
      if (!ok) throw new PdfError("이 글꼴로는 글자를 고칠 수 없습니다.", "args");
      if (!mod.FPDFPage_GenerateContent(page)) throw new PdfError("페이지를 고치지 못했습니다.", "args");
    });
    const check = pageText(h, index).text;
    if (!check.includes(String(text).trim())) throw new PdfError("이 글꼴로는 글자를 고칠 수 없습니다.", "args");
  }

  // The font of recognised text: one per document. A font an earlier
  // recognition left in the document serves again when it carries every
  // character needed (PDFium writes each font it loads, used or not, so a
  // second one would only add to the file); else one is made that carries the
  // common characters as well, so that later pages can share it.
  const OCR_FONT = "KavuRecognisedText";
  function ocrFontCovers(font, codes, seen) {
    if (seen.has(font)) return seen.get(font);
    let ok = false;
    const name = withMem(128, (buf) => (mod.FPDFFont_GetBaseFontName(font, buf, 128) ? P.UTF8ToString(buf) : ""));
    if (name.replace(/^[A-Z]{6}\+/, "") === OCR_FONT) {
      const data = withMem(4, (len) => {
        if (!mod.FPDFFont_GetFontData(font, 0, 0, len)) return null;
        const n = new Uint32Array(heap().buffer, len, 1)[0];
        return withMem(n, (buf) => (mod.FPDFFont_GetFontData(font, buf, n, len) ? heap().slice(buf, buf + n) : null));
      });
      const have = data && fontCodes(data);
      ok = !!have && [...codes].every((c) => have.has(c));
    }
    seen.set(font, ok);
    return ok;
  }
  function ocrFontOnPage(page, codes, seen) {
    const n = mod.FPDFPage_CountObjects(page);
    for (let i = 0; i < n; i++) {
      const obj = mod.FPDFPage_GetObject(page, i);
      if (mod.FPDFPageObj_GetType(obj) !== PAGEOBJ_TEXT || mod.FPDFTextObj_GetTextRenderMode(obj) !== 3) continue;
      const font = mod.FPDFTextObj_GetFont(obj);
      if (font && ocrFontCovers(font, codes, seen)) return font;
    }
    return 0;
  }
  function withOcrFont(h, index, page, codes, fn) {
    if (h.ocrFont && [...codes].every((c) => h.ocrFont.codes.has(c))) return fn(h.ocrFont.font);
    const seen = new Map();
    const here = ocrFontOnPage(page, codes, seen);
    if (here) return fn(here);
    for (let p = 0; p < pageCount(h); p++) {
      if (p === index) continue;
      const other = mod.FPDF_LoadPage(h.doc, p);
      if (!other) continue;
      try {
        // The font lives as long as a page holding it is open.
        const font = ocrFontOnPage(other, codes, seen);
        if (font) return fn(font);
      } finally {
        mod.FPDF_ClosePage(other);
      }
    }
    const fontBytes = glyphlessFont(RECOGNISED_BASE + String.fromCodePoint(...codes), OCR_FONT);
    const font = withBytes(fontBytes, (ptr) => mod.FPDFText_LoadFont(h.doc, ptr, fontBytes.length, 2, true));
    if (!font) throw new PdfError("글꼴을 읽지 못했습니다.", "font");
    if (h.ocrFont) mod.FPDFFont_Close(h.ocrFont.font);
    h.ocrFont = { font, codes: fontCodes(fontBytes) };
    return fn(font);
  }

  // An invisible text layer (render mode 3) over a scanned page, one text
  // object per recognised word, so the page becomes searchable and
  // selectable.
  function addTextLayer(h, index, words) {
    if (!words.length) return 0;
    const codes = new Set([...words.map((w) => w.text).join("")].map((c) => c.codePointAt(0)).filter((c) => c > 0x1f));
    withPage(h, index, (page) =>
      withOcrFont(h, index, page, codes, (font) => {
        for (const w of words) {
          const size = Math.max(1, w.top - w.bottom);
          const obj = mod.FPDFPageObj_CreateTextObj(h.doc, font, size);
          withWide(w.text, (t) => mod.FPDFText_SetText(obj, t));
          mod.FPDFTextObj_SetTextRenderMode(obj, 3);
          withMem(16, (r) => {
            mod.FPDFPageObj_GetBounds(obj, r, r + 4, r + 8, r + 12);
            const natural = Math.max(0.01, f32(r, 2) - f32(r, 0));
            const sx = (w.right - w.left) / natural;
            mod.FPDFPageObj_Transform(obj, sx, 0, 0, 1, w.left, w.bottom);
          });
          mod.FPDFPage_InsertObject(page, obj);
        }
        if (!mod.FPDFPage_GenerateContent(page)) throw new PdfError("페이지를 고치지 못했습니다.", "args");
      }),
    );
    return words.length;
  }

  return {
    load,
    close,
    pageCount,
    pageSizes,
    render,
    pageText,
    charRects,
    search,
    save,
    deletePages,
    rotatePages,
    reorderPages,
    movePage,
    extractPages,
    mergeDocument,
    addHighlight,
    addNote,
    addInk,
    annotations,
    removeAnnot,
    moveAnnot,
    setAnnotContents,
    installFont,
    wantedFonts,
    placeImage,
    formFields,
    setField,
    setPassword,
    removePassword,
    isEncrypted,
    textObjectAt,
    editText,
    addTextLayer,
  };
}
