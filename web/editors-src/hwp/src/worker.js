// The HWP engine's worker: it owns the document, lays it out and paints pages into
// OffscreenCanvas bitmaps, so that a long layout never holds up the studio's page.
// Every message is {id, op, args}; every answer {id, result} or {id, error}.

import init, { HwpDocument } from '@rhwp/core';
import { exportMarkdown, exportJsonMd } from './markdown.js';
import { installCanvasShims, imagesPending, whenImagesSettle, fontsArrived } from './shims.js';
import { registerFonts, useFonts, fontsFor, fontManifest } from './fonts.js';
import { SkiaCanvas, SkiaContext2D, startCanvasKit, skiaFonts, whenFontsSettle, fontsPending } from './skia.js';
import { snapshotOf, compareSnapshots, documentText, lostParts } from './verify.js';

installCanvasShims(self, [SkiaCanvas, SkiaContext2D]);

let ready = null;
let wasmExports = null;
let doc = null;
let source = ''; // "hwp" or "hwpx": the format the document came from
let original = null; // the bytes of an opened HWPX package, whose parts a save must keep
let undo = [];   // snapshot ids before each edit
let redo = [];
let fontBase = null;
let systemFonts = false;
let renderer = 'canvas2d'; // what pages are drawn with: the browser's canvas or CanvasKit

const newCanvas = () => (renderer === 'canvaskit' ? new SkiaCanvas(1, 1) : new OffscreenCanvas(1, 1));
function dispose(canvas) { if (canvas instanceof SkiaCanvas) canvas.dispose(); }
function bitmapOf(canvas) {
  if (canvas instanceof SkiaCanvas) return createImageBitmap(canvas.read(0, 0, canvas.width, canvas.height));
  return createImageBitmap(canvas);
}

const NO_CELL = 0xFFFFFFFF; // the engine's "not inside a table cell"
const HU_PER_PX = 75;        // HWP units (1/7200 inch) in a CSS pixel

// The table a caret inside a cell stands in: its paragraph, control and cell.
function tableOf(pos) {
  if (!pos || !pos.cellPath) throw new Error('표 안에 커서를 두세요.');
  const c = pos.cellPath[0];
  return { sec: pos.sectionIndex, para: pos.parentParaIndex ?? pos.paragraphIndex, ctrl: c.controlIndex, cell: c.cellIndex };
}

// A cell's path (as the engine takes it) with another cell and paragraph at its end.
function cellPathOf(pos, cell = pos.cellPath.at(-1).cellIndex, para = 0) {
  return JSON.stringify(pos.cellPath.slice(0, -1).concat([{ ...pos.cellPath.at(-1), cellIndex: cell, cellParaIndex: para }]));
}
const parentOf = (pos) => pos.parentParaIndex ?? pos.paragraphIndex;

// The cells of one table that the rectangle between two of its cells covers: [{cellIdx, …box}].
function cellsBetween(a, b) {
  const sec = a.sectionIndex;
  const par = parentOf(a);
  const p = json(doc.getCellInfoByPath(sec, par, JSON.stringify(a.cellPath)));
  const q = json(doc.getCellInfoByPath(sec, par, JSON.stringify(b.cellPath)));
  const r0 = Math.min(p.row, q.row);
  const r1 = Math.max(p.row + p.rowSpan - 1, q.row + q.rowSpan - 1);
  const c0 = Math.min(p.col, q.col);
  const c1 = Math.max(p.col + p.colSpan - 1, q.col + q.colSpan - 1);
  return (json(doc.getTableCellBboxesByPath(sec, par, JSON.stringify(a.cellPath))) || [])
    .filter((c) => c.row <= r1 && c.row + c.rowSpan - 1 >= r0 && c.col <= c1 && c.col + c.colSpan - 1 >= c0);
}

// Character formatting of the paragraphs of one cell, from (p0, o0) to (p1, o1); null ends are
// the cell's own ends.
function formatInCell(pos, cell, p0, o0, p1, o1, props) {
  const sec = pos.sectionIndex;
  const par = parentOf(pos);
  const last = p1 ?? doc.getCellParagraphCountByPath(sec, par, cellPathOf(pos, cell, 0)) - 1;
  let r = null;
  for (let i = p0; i <= last; i++) {
    const path = cellPathOf(pos, cell, i);
    const start = i === p0 ? o0 : 0;
    const end = i === last && o1 !== null ? o1 : doc.getCellParagraphLengthByPath(sec, par, path);
    if (end > start) r = doc.applyCharFormatInCellByPath(sec, par, path, start, end, props);
  }
  return r;
}

// The text of a cell of the table `pos` stands in, its paragraphs joined by "\n".
function cellText(pos, cell) {
  const sec = pos.sectionIndex;
  const par = parentOf(pos);
  const n = doc.getCellParagraphCountByPath(sec, par, cellPathOf(pos, cell, 0));
  const out = [];
  for (let i = 0; i < n; i++) {
    const path = cellPathOf(pos, cell, i);
    out.push(doc.getTextInCellByPath(sec, par, path, 0, doc.getCellParagraphLengthByPath(sec, par, path)));
  }
  return out.join('\n');
}

// Replaces a cell's text: its paragraphs are emptied and joined, then the new lines go in, each
// a paragraph of its own (taking the formatting of the cell's first paragraph).
function setCellText(pos, cell, text) {
  const sec = pos.sectionIndex;
  const par = parentOf(pos);
  const len = (i) => doc.getCellParagraphLengthByPath(sec, par, cellPathOf(pos, cell, i));
  for (let i = doc.getCellParagraphCountByPath(sec, par, cellPathOf(pos, cell, 0)) - 1; i > 0; i--) {
    if (len(i) > 0) doc.deleteTextInCellByPath(sec, par, cellPathOf(pos, cell, i), 0, len(i));
    doc.mergeParagraphInCellByPath(sec, par, cellPathOf(pos, cell, i));
  }
  if (len(0) > 0) doc.deleteTextInCellByPath(sec, par, cellPathOf(pos, cell, 0), 0, len(0));
  text.split('\n').forEach((line, i) => {
    if (i > 0) doc.splitParagraphInCellByPath(sec, par, cellPathOf(pos, cell, i - 1), len(i - 1));
    if (line) doc.insertTextInCellByPath(sec, par, cellPathOf(pos, cell, i), 0, line);
  });
}

// One edit of a header, footer or footnote; null when there is nothing to do (a deletion at an end).
function areaEdit(a, op, text) {
  const fn = a.kind === 'footnote';
  const hf = [a.sectionIndex, a.kind === 'header', a.applyTo];
  const note = [a.sectionIndex, a.paraIdx, a.controlIdx];
  const lengths = fn ? json(doc.getFootnoteInfo(...note)).texts.map((t) => t.length)
    : [...Array(json(doc.getHeaderFooterParaInfo(...hf, 0)).paraCount || 1).keys()].map((i) => json(doc.getHeaderFooterParaInfo(...hf, i)).charCount || 0);
  const moved = (r, para = a.para) => {
    const v = json(r) || {};
    if (v.ok === false) throw new Error(v.error || 'the engine refused the edit');
    return { para: v.hfParaIndex ?? v.fnParaIndex ?? para, offset: v.charOffset ?? a.offset };
  };
  if (op === 'type') return moved(fn ? doc.insertTextInFootnote(...note, a.para, a.offset, text) : doc.insertTextInHeaderFooter(...hf, a.para, a.offset, text));
  if (op === 'enter' && fn) return splitFootnote(note, a);
  if (op === 'enter') return moved(doc.splitParagraphInHeaderFooter(...hf, a.para, a.offset));
  if (op === 'back' && a.offset > 0) {
    const r = fn ? doc.deleteTextInFootnote(...note, a.para, a.offset - 1, 1) : doc.deleteTextInHeaderFooter(...hf, a.para, a.offset - 1, 1);
    return { ...moved(r), offset: a.offset - 1 };
  }
  if (op === 'back' && a.para > 0) return moved(fn ? doc.mergeParagraphInFootnote(...note, a.para) : doc.mergeParagraphInHeaderFooter(...hf, a.para));
  if (op === 'delete' && a.offset < (lengths[a.para] ?? 0)) {
    moved(fn ? doc.deleteTextInFootnote(...note, a.para, a.offset, 1) : doc.deleteTextInHeaderFooter(...hf, a.para, a.offset, 1));
    return { para: a.para, offset: a.offset };
  }
  if (op === 'delete' && a.para + 1 < lengths.length) {
    moved(fn ? doc.mergeParagraphInFootnote(...note, a.para + 1) : doc.mergeParagraphInHeaderFooter(...hf, a.para + 1));
    return { para: a.para, offset: a.offset };
  }
  throw new Error('nothing to remove');
}

// Removes the stretch of an area from `from` to `to` (in order); answers where the caret goes.
function areaRemove(a, from, to) {
  if (a.kind !== 'footnote') {
    const v = json(doc.replaceRangeInHeaderFooter(a.sectionIndex, a.kind === 'header', a.applyTo, from.para, from.offset, to.para, to.offset, ''));
    if (!v || v.ok === false) throw new Error((v && v.error) || 'the engine refused the edit');
    return { para: v.hfParaIndex ?? from.para, offset: v.charOffset ?? from.offset };
  }
  // A footnote has no call for a range: its characters and paragraph breaks go one by one.
  const texts = json(doc.getFootnoteInfo(a.sectionIndex, a.paraIdx, a.controlIdx)).texts || [];
  let count = to.offset - from.offset;
  for (let p = from.para; p < to.para; p++) count += (texts[p] || '').length + 1;
  let at = { para: from.para, offset: from.offset };
  for (let i = 0; i < count; i++) at = areaEdit({ ...a, ...at }, 'delete', '');
  return at;
}

// The engine splits a footnote's paragraph counting the note's number before its text, where
// its other calls count only the text: a split that leaves the wrong length before it is joined
// again and made at the offset corrected by the difference.
function splitFootnote(note, a) {
  const head = () => json(doc.getFootnoteInfo(...note)).texts[a.para].length;
  let at = a.offset;
  for (let i = 0; i < 2; i++) {
    const r = json(doc.splitParagraphInFootnote(...note, a.para, at));
    if (!r || r.ok === false) throw new Error((r && r.error) || 'the engine refused the edit');
    const got = head();
    if (got === a.offset) return { para: a.para + 1, offset: 0 };
    doc.mergeParagraphInFootnote(...note, a.para + 1);
    at += a.offset - got;
  }
  throw new Error('the footnote paragraph could not be split there');
}

function json(s) {
  if (typeof s !== 'string') return s;
  try { return JSON.parse(s); } catch { return s; }
}

function pages() {
  const n = doc.pageCount();
  const out = [];
  for (let i = 0; i < n; i++) {
    const p = json(doc.getPageInfo(i));
    out.push({ width: p.width, height: p.height, section: p.sectionIndex });
  }
  return out;
}

function drop(list) {
  for (const id of list) { try { doc.discardSnapshot(id); } catch { /* already gone */ } }
  list.length = 0;
}

let fontsUsed = [];
const fontJobs = new Set(); // web-font loads under way for pages drawn

function replace(next, format) {
  if (doc) { drop(undo); drop(redo); forget(spare); doc.free(); }
  spare = null;
  typing = false;
  flowPending = false;
  held.clear();
  paraEnd = null;
  doc = next;
  source = format;
  const info = json(doc.getDocumentInfo());
  fontsUsed = (info && info.fontsUsed) || [];
  if (!systemFonts) useFonts(self, fontsUsed);
  return { pages: pages(), info };
}

function sniff(bytes) {
  if (bytes[0] === 0x50 && bytes[1] === 0x4b) return 'hwpx';
  return 'hwp';
}

// Undo history. Every edit keeps a snapshot of the document before it; taking one costs tens of
// milliseconds on a long document, so one is taken ahead while the studio is idle (`spare`) and
// spent on the next edit. Keys typed one after another at the caret form one step (`typing`),
// the way word processors undo a typed run, until the studio next settles.
let spare = null;
let typing = false;

function forget(id) { if (id !== null) { try { doc.discardSnapshot(id); } catch { /* already gone */ } } }

function edit(fn, { group = false, typed = false, full = true } = {}) {
  let snap = null;
  if (group && typing) { forget(spare); spare = null; } else { snap = spare ?? doc.saveSnapshot(); spare = null; }
  let r;
  try {
    r = fn();
  } catch (e) {
    if (snap !== null) {
      try { doc.restoreSnapshot(snap); } catch { /* keep the error below */ }
      forget(snap);
    }
    throw e;
  }
  if (snap !== null) undo.push(snap);
  drop(redo);
  typing = typed;
  if (!group) paraEnd = null;
  return { result: json(r), pages: full ? pages() : undefined };
}

// Typing edits the paragraph in place (the engine reflows its lines, not the whole document);
// a change in its line count leaves the pages after it to be laid out again once typing pauses.
let flowPending = false;

function settleFlow() {
  if (!flowPending) return false;
  flowPending = false;
  doc.beginBatch();
  doc.endBatch();
  return true;
}

// The pages the studio shows, drawn here and kept, so that an edit redraws only the stretch of
// a page it changed and hands over just that stretch.
const held = new Map(); // page -> {canvas, scale}

// A stretch of a page goes over as a bitmap of its own: copied onto a canvas of its size and
// taken from it at once (no read-back of pixels into script, and no wait for a frame, which a
// bitmap made from the page's canvas would take).
async function handOver(canvas, x, y, w, h) {
  w = Math.max(1, Math.min(w, canvas.width - x));
  h = Math.max(1, Math.min(h, canvas.height - y));
  if (canvas instanceof SkiaCanvas) return createImageBitmap(canvas.read(x, y, w, h));
  const strip = new OffscreenCanvas(w, h);
  strip.getContext('2d', { willReadFrequently: true }).drawImage(canvas, x, y, w, h, 0, 0, w, h);
  return strip.transferToImageBitmap();
}

// `target`: the page's own canvas, handed over to be drawn into here (what it holds is what the
// page shows, so an edit's stretch needs no hand-over at all).
async function drawHeld(page, scale, target = null) {
  let h = held.get(page);
  if (target) {
    if (h) dispose(h.canvas);
    h = { canvas: target, scale, shown: true };
    held.set(page, h);
  } else if (!h) {
    h = { canvas: newCanvas(), scale, shown: false };
    // Kept in memory rather than on the GPU: typing redraws stretches of it and copies them out,
    // which on a GPU canvas costs a round trip each.
    h.canvas.getContext('2d', { willReadFrequently: true });
    held.set(page, h);
  }
  h.scale = scale;
  await renderInto(h.canvas, page, scale);
  return h;
}

// Pictures decode asynchronously, and CanvasKit's typefaces arrive slice by slice: the page is
// drawn again once they have.
async function renderInto(canvas, page, scale) {
  doc.renderPageToCanvas(page, canvas, scale);
  for (let i = 0; i < 3; i++) {
    const glyphs = canvas instanceof SkiaCanvas && canvas.takeMissing() > 0 && fontsPending();
    if (!imagesPending() && !glyphs) break;
    await Promise.all([whenImagesSettle(), whenFontsSettle()]);
    doc.renderPageToCanvas(page, canvas, scale);
  }
}

// Redraws what a local edit changed: from the line above the caret's line (a deletion can pull
// a word back onto it) to the paragraph's last line on that page; when the paragraph changed
// its line count, that page and every later page kept here, whole. `near` is the caret's line
// before the edit, which the studio knows.
let paraEnd = null; // {key, page, bottom, spills}: where the typed paragraph ends, while its lines stay

function paragraphEnd(pos, page) {
  const key = `${pos.sectionIndex}:${pos.paragraphIndex}:${page}`;
  if (paraEnd && paraEnd.key === key) return paraEnd;
  const end = doc.getParagraphLength(pos.sectionIndex, pos.paragraphIndex);
  const last = json(doc.getCursorRect(pos.sectionIndex, pos.paragraphIndex, end));
  const onPage = last && last.pageIndex === page;
  paraEnd = { key, bottom: onPage ? last.y + last.height + 2 : null, spills: !onPage };
  return paraEnd;
}

async function redrawAfterLocal(pos, near, flowChanged, lineOnly = false) {
  const patches = [];
  const page = near.pageIndex;
  const full = async (p) => {
    const h = await drawHeld(p, held.get(p).scale);
    patches.push(h.shown ? { page: p } : { page: p, x: 0, y: 0, bitmap: await handOver(h.canvas, 0, 0, h.canvas.width, h.canvas.height) });
  };
  if (flowChanged) {
    paraEnd = null;
    for (const p of [...held.keys()].sort((a, b) => a - b)) if (p >= page) await full(p);
    return patches;
  }
  const h = held.get(page);
  const info = json(doc.getPageInfo(page));
  const end = lineOnly ? { bottom: Math.min(info.height, near.y + near.height * 1.6), spills: false } : paragraphEnd(pos, page);
  const bottom = end.bottom ?? info.height;
  if (h) {
    const top = Math.max(0, near.y - near.height * (lineOnly ? 0.6 : 1.6));
    const t0 = performance.now();
    doc.renderPagePatchToCanvasFilteredWithProfile(page, h.canvas, h.scale, 'all', 'screen', 0, top, info.width, bottom - top);
    const t1 = performance.now();
    const y0 = Math.floor(top * h.scale);
    const y1 = Math.min(h.canvas.height, Math.ceil(bottom * h.scale));
    patches.push(h.shown ? { page } : { page, x: 0, y: y0, bitmap: await handOver(h.canvas, 0, y0, h.canvas.width, y1 - y0) });
    trace.push(['localText:draw', t1 - t0], ['localText:handover', performance.now() - t1]);
  }
  // A paragraph running on over the page break: its next page is redrawn whole.
  if (end.spills && held.has(page + 1)) await full(page + 1);
  return patches;
}

// Undo and redo: the document goes back to the last snapshot of one list, and what it was
// goes onto the other.
function travel(from, to) {
  if (!from.length) return null;
  forget(spare);
  spare = null;
  typing = false;
  flowPending = false;
  paraEnd = null;
  const now = doc.saveSnapshot();
  const id = from.pop();
  doc.restoreSnapshot(id);
  doc.discardSnapshot(id);
  to.push(now);
  return { pages: pages() };
}

function textOfDocument() {
  const n = doc.pageCount();
  const out = [];
  for (let i = 0; i < n; i++) out.push(String(doc.getPageText(i) || ''));
  return out;
}

// The saved bytes with everything they lose: the engine's report, then what reading them back shows.
function loss(exp, format) {
  const report = json(exp.contentLoss());
  const bytes = exp.takeBytes();
  exp.free();
  const losses = ((report && report.losses) || []).map((l) => ({ kind: l.kind || 'engine', message: l.message || l.description || JSON.stringify(l) }));
  let back = null;
  try {
    back = new HwpDocument(bytes);
    losses.push(...compareSnapshots(snapshotOf(doc), snapshotOf(back)));
    if (format === 'hwpx' && original) losses.push(...lostParts(original, bytes));
  } catch (e) {
    losses.push({ kind: 'reopen', message: `저장한 파일을 다시 열 수 없습니다: ${e.message || e}` });
  } finally {
    back?.free();
  }
  return { bytes, losses };
}

// What each request cost, for the benchmark's account of where the time goes.
const trace = [];

// A page painted afresh into a bitmap of its own (printing, captures).
async function paint({ page, scale }) {
  const canvas = newCanvas();
  await renderInto(canvas, page, scale);
  if (!(canvas instanceof SkiaCanvas)) return canvas.transferToImageBitmap();
  const bmp = await bitmapOf(canvas);
  canvas.dispose();
  return bmp;
}

// The engine's start: its module compiled and instantiated, the web fonts' list read, and what
// draws chosen. Requests that come meanwhile (the studio sends the document at once) wait for it.
let starting = null;
async function start({ wasm, fonts, system, draw = 'canvas2d', canvaskit = null }) {
  if (!ready) ready = init({ module_or_path: wasm });
  systemFonts = !!system;
  fontBase = fonts || null;
  // Without the web fonts (offline on first use) the text falls back to the system's fonts.
  // Their list is read while the engine's module compiles.
  const listed = !!fontBase && !systemFonts ? registerFonts(self, fontBase).catch(() => false) : false;
  wasmExports = await ready;
  const webFonts = await listed;
  // CanvasKit sees no system fonts: without the web fonts its pages would have no text, so the
  // browser's canvas draws them.
  renderer = 'canvas2d';
  if (draw === 'canvaskit' && canvaskit && webFonts) {
    try {
      await startCanvasKit(canvaskit);
      skiaFonts(fontBase, fontManifest().faces);
      renderer = 'canvaskit';
    } catch { renderer = 'canvas2d'; }
  }
  return { renderer };
}

const ops = {
  init(args) {
    starting = start(args);
    return starting;
  },
  open({ bytes }) {
    const b = new Uint8Array(bytes);
    const d = new HwpDocument(b);
    const r = replace(d, sniff(b));
    original = source === 'hwpx' ? b.slice() : null;
    return r;
  },
  blank() {
    const d = HwpDocument.createEmpty();
    d.createBlankDocument();
    original = null;
    return replace(d, 'hwpx');
  },
  pages: () => pages(),
  paint,
  async draw({ page, scale, target = null }) {
    if (!systemFonts && fontBase) {
      const job = fontsFor(doc.getPageText(page), fontsUsed).then((added) => {
        if (added) { fontsArrived(); self.postMessage({ event: 'fonts' }); }
        return added;
      });
      fontJobs.add(job);
      job.finally(() => fontJobs.delete(job));
    }
    const h = await drawHeld(page, scale, target);
    if (h.shown) return { shown: true, width: h.canvas.width, height: h.canvas.height };
    // A whole page goes over as a bitmap, which stays off the page's script heap.
    return bitmapOf(h.canvas);
  },
  // What a page shows, as pixels (for checking it against a fresh drawing).
  shownPixels({ page }) {
    const h = held.get(page);
    if (!h || !h.shown) return null;
    return h.canvas.getContext('2d').getImageData(0, 0, h.canvas.width, h.canvas.height);
  },
  // Settles once the web fonts the pages drawn so far asked for have arrived; answers whether any did.
  async fontsIdle() {
    let arrived = false;
    while (fontJobs.size) arrived = (await Promise.all([...fontJobs])).some(Boolean) || arrived;
    return arrived;
  },
  release({ page }) {
    const h = held.get(page);
    if (h) dispose(h.canvas);
    // A page's own canvas gives its pixels back now rather than when it is collected.
    if (h && h.shown) { h.canvas.width = 0; h.canvas.height = 0; }
    held.delete(page);
    return true;
  },
  // Text typed or removed inside one body paragraph: {pos, remove, text, group, near}. Answers
  // the caret after it and the redrawn stretches of the pages kept here; the caret's rectangle
  // is asked for after, so that the page shows the text first.
  async localText({ pos, remove = 0, text = '', group = false, near = null }) {
    const t0 = performance.now();
    const lineBefore = json(doc.getLineInfo(pos.sectionIndex, pos.paragraphIndex, pos.charOffset));
    const r = edit(() => doc.replaceBodyTextLocal(pos.sectionIndex, pos.paragraphIndex, pos.charOffset, remove, text), { group, typed: true, full: false });
    trace.push(['localText:edit', performance.now() - t0]);
    const res = r.result || {};
    if (res.ok === false) throw new Error(res.error || 'the engine refused the edit');
    if (res.flowChanged) flowPending = true;
    const at = { sectionIndex: pos.sectionIndex, paragraphIndex: pos.paragraphIndex, charOffset: res.charOffset ?? pos.charOffset + text.length };
    // When the caret's line begins where it did and ends moved by exactly the edit, every other
    // line of the paragraph keeps its text and breaks: only that line is drawn again.
    const lineAfter = json(doc.getLineInfo(at.sectionIndex, at.paragraphIndex, at.charOffset));
    const lineOnly = !res.flowChanged && !!lineBefore && !!lineAfter && lineBefore.lineIndex === lineAfter.lineIndex
      && lineBefore.lineCount === lineAfter.lineCount && lineBefore.charStart === lineAfter.charStart
      && lineAfter.charEnd === lineBefore.charEnd + text.length - remove;
    // The edit is made; should redrawing its stretch fail, the studio redraws the pages whole.
    let patches = null;
    try {
      const line = near && near.pageIndex !== undefined ? near : json(doc.getCursorRect(at.sectionIndex, at.paragraphIndex, at.charOffset));
      patches = line && line.pageIndex !== undefined ? await redrawAfterLocal(at, line, !!res.flowChanged, lineOnly && !!near) : null;
    } catch { patches = null; }
    return { caret: at, patches: patches || [], redraw: !patches, flowChanged: !!res.flowChanged };
  },
  // The studio is idle: the pages after a paragraph that changed its line count are laid out,
  // a typed run ends, and the snapshot for the next edit is taken.
  settle() {
    const laid = settleFlow();
    typing = false;
    if (spare === null) spare = doc.saveSnapshot();
    return { pages: laid ? pages() : null };
  },
  hitTest: ({ page, x, y }) => json(doc.hitTest(page, x, y)),
  // Up and down a line in the body, keeping the column the caret set out from.
  moveVertical: ({ pos, delta, preferredX }) => json(pos.cellPath
    ? doc.moveVerticalByPath(pos.sectionIndex, pos.parentParaIndex ?? pos.paragraphIndex, JSON.stringify(pos.cellPath), pos.charOffset, delta, preferredX)
    : doc.moveVertical(pos.sectionIndex, pos.paragraphIndex, pos.charOffset, delta, preferredX, NO_CELL, NO_CELL, NO_CELL, NO_CELL)),
  cursorRect({ pos }) {
    if (pos.cellPath) return json(doc.getCursorRectByPath(pos.sectionIndex, pos.parentParaIndex, JSON.stringify(pos.cellPath), pos.charOffset));
    return json(doc.getCursorRect(pos.sectionIndex, pos.paragraphIndex, pos.charOffset));
  },
  insertText: ({ pos, text }) => edit(() => {
    if (pos.cellPath) return doc.insertTextInCellByPath(pos.sectionIndex, pos.parentParaIndex, JSON.stringify(pos.cellPath), pos.charOffset, text);
    return doc.insertText(pos.sectionIndex, pos.paragraphIndex, pos.charOffset, text);
  }),
  deleteRange: ({ from, to }) => edit(() => {
    // Inside a cell only a stretch of one paragraph is removed at a time.
    if (from.cellPath) return doc.deleteTextInCellByPath(from.sectionIndex, from.parentParaIndex, JSON.stringify(from.cellPath), from.charOffset, to.charOffset - from.charOffset);
    return doc.deleteRange(from.sectionIndex, from.paragraphIndex, from.charOffset, to.paragraphIndex, to.charOffset);
  }),
  splitParagraph: ({ pos }) => edit(() => {
    if (pos.cellPath) return doc.splitParagraphInCellByPath(pos.sectionIndex, pos.parentParaIndex, JSON.stringify(pos.cellPath), pos.charOffset);
    return doc.splitParagraph(pos.sectionIndex, pos.paragraphIndex, pos.charOffset);
  }),
  mergeBackward: ({ pos }) => edit(() => {
    if (pos.cellPath) return doc.mergeParagraphInCellByPath(pos.sectionIndex, pos.parentParaIndex, JSON.stringify(pos.cellPath));
    return doc.mergeParagraph(pos.sectionIndex, pos.paragraphIndex);
  }),
  charFormat: ({ from, to, props }) => edit(() => {
    const p = JSON.stringify(props);
    // Inside one cell: its paragraphs from one end to the other.
    if (from.cellPath) {
      const cell = from.cellPath.at(-1);
      return formatInCell(from, cell.cellIndex, cell.cellParaIndex, from.charOffset, to.cellPath.at(-1).cellParaIndex, to.charOffset, p);
    }
    if (from.paragraphIndex === to.paragraphIndex) return doc.applyCharFormat(from.sectionIndex, from.paragraphIndex, from.charOffset, to.charOffset, p);
    let r;
    for (let i = from.paragraphIndex; i <= to.paragraphIndex; i++) {
      const start = i === from.paragraphIndex ? from.charOffset : 0;
      const end = i === to.paragraphIndex ? to.charOffset : doc.getParagraphLength(from.sectionIndex, i);
      if (end > start) r = doc.applyCharFormat(from.sectionIndex, i, start, end, p);
    }
    return r;
  }),
  paraFormat: ({ from, to, props }) => edit(() => {
    let r;
    for (let i = from.paragraphIndex; i <= to.paragraphIndex; i++) r = doc.applyParaFormat(from.sectionIndex, i, JSON.stringify(props));
    return r;
  }),
  // Tables, pictures, notes, page set-up, headers and footers, styles: each one undoable edit.
  insertTable: ({ pos, rows, cols }) => edit(() => doc.createTable(pos.sectionIndex, pos.paragraphIndex, pos.charOffset, rows, cols)),
  tableEdit: ({ pos, op }) => edit(() => {
    const t = tableOf(pos);
    const { row, col } = json(doc.getCellInfo(t.sec, t.para, t.ctrl, t.cell));
    if (op === 'row-above' || op === 'row-below') return doc.insertTableRow(t.sec, t.para, t.ctrl, row, op === 'row-below');
    if (op === 'col-left' || op === 'col-right') return doc.insertTableColumn(t.sec, t.para, t.ctrl, col, op === 'col-right');
    if (op === 'row-delete') return doc.deleteTableRow(t.sec, t.para, t.ctrl, row);
    if (op === 'col-delete') return doc.deleteTableColumn(t.sec, t.para, t.ctrl, col);
    if (op === 'split') return doc.splitTableCell(t.sec, t.para, t.ctrl, row, col);
    throw new Error(`unknown table edit: ${op}`);
  }),
  mergeCells: ({ from, to }) => edit(() => {
    const a = tableOf(from);
    const b = tableOf(to);
    if (a.para !== b.para || a.ctrl !== b.ctrl) throw new Error('표 하나 안의 칸들만 합칠 수 있습니다.');
    const p = json(doc.getCellInfo(a.sec, a.para, a.ctrl, a.cell));
    const q = json(doc.getCellInfo(b.sec, b.para, b.ctrl, b.cell));
    return doc.mergeTableCells(a.sec, a.para, a.ctrl, Math.min(p.row, q.row), Math.min(p.col, q.col),
      Math.max(p.row + p.rowSpan - 1, q.row + q.rowSpan - 1), Math.max(p.col + p.colSpan - 1, q.col + q.colSpan - 1));
  }),
  // Cells chosen by dragging across a table: every character of each.
  cellsFormat: ({ from, to, props }) => edit(() => {
    let r = null;
    for (const c of new Set(cellsBetween(from, to).map((b) => b.cellIdx))) r = formatInCell(from, c, 0, 0, null, null, JSON.stringify(props));
    return r;
  }),
  cellBoxes: ({ from, to }) => cellsBetween(from, to),
  // The cells chosen by dragging across a table, for the clipboard: {rows, cols, cells}.
  cellsGrid: ({ from, to }) => {
    const boxes = cellsBetween(from, to);
    const r0 = Math.min(...boxes.map((b) => b.row));
    const c0 = Math.min(...boxes.map((b) => b.col));
    const seen = new Set();
    const cells = [];
    for (const b of boxes) {
      if (seen.has(b.cellIdx)) continue; // a cell split over two pages has two boxes
      seen.add(b.cellIdx);
      cells.push({ row: b.row - r0, col: b.col - c0, rowSpan: b.rowSpan, colSpan: b.colSpan, text: cellText(from, b.cellIdx) });
    }
    return {
      rows: Math.max(...boxes.map((b) => b.row + b.rowSpan)) - r0,
      cols: Math.max(...boxes.map((b) => b.col + b.colSpan)) - c0,
      cells,
    };
  },
  // Rows of values pasted into the table from the caret's cell on, one value to a cell; what
  // would fall outside the table is left out, and a merged cell takes the value at its top left.
  pasteCells: ({ pos, rows }) => edit(() => {
    const sec = pos.sectionIndex;
    const par = parentOf(pos);
    const boxes = json(doc.getTableCellBboxesByPath(sec, par, JSON.stringify(pos.cellPath))) || [];
    const here = boxes.find((b) => b.cellIdx === pos.cellPath.at(-1).cellIndex);
    if (!here) throw new Error('표 안에 커서를 두세요.');
    const at = new Map(boxes.map((b) => [`${b.row},${b.col}`, b.cellIdx]));
    let filled = 0;
    rows.forEach((row, i) => row.forEach((value, j) => {
      const cell = at.get(`${here.row + i},${here.col + j}`);
      if (cell === undefined) return;
      setCellText(pos, cell, String(value));
      filled++;
    }));
    return { ok: true, filled };
  }),
  cellStyle: ({ pos, props }) => edit(() => {
    const t = tableOf(pos);
    // The cell's other borders and fill go along: what is left out would be reset.
    const now = json(doc.getCellProperties(t.sec, t.para, t.ctrl, t.cell)) || {};
    const keep = {};
    for (const k of ['borderLeft', 'borderRight', 'borderTop', 'borderBottom', 'fillType', 'fillColor', 'patternColor', 'patternType']) if (now[k] !== undefined) keep[k] = now[k];
    return doc.setCellProperties(t.sec, t.para, t.ctrl, t.cell, JSON.stringify({ ...keep, ...props }));
  }),
  insertPicture: ({ pos, bytes, width, height, ext, name }) => edit(() => {
    // Placed at its own size (96 pixels to the inch), narrowed to the body's width.
    const info = json(doc.getPageInfo(0));
    const room = Math.max(50, info.width - info.marginLeft - info.marginRight);
    const k = Math.min(1, room / width);
    return doc.insertPicture(pos.sectionIndex, pos.paragraphIndex, pos.charOffset, '', new Uint8Array(bytes),
      Math.round(width * k * HU_PER_PX), Math.round(height * k * HU_PER_PX), width, height, ext, name || '');
  }),
  insertFootnote: ({ pos, text }) => edit(() => {
    const r = json(doc.insertFootnote(pos.sectionIndex, pos.paragraphIndex, pos.charOffset));
    if (r && r.ok && text) doc.insertTextInFootnote(pos.sectionIndex, r.paraIdx, r.controlIdx, 0, 0, text);
    return r;
  }),
  headerFooter: ({ section = 0, header, text }) => edit(() => {
    let hf = json(doc.getHeaderFooter(section, !!header, 0));
    if (!hf || !hf.exists) hf = json(doc.createHeaderFooter(section, !!header, 0));
    const old = json(doc.getHeaderFooter(section, !!header, 0));
    if (old && old.text) doc.deleteTextInHeaderFooter(section, !!header, 0, 0, 0, old.text.length);
    return text ? doc.insertTextInHeaderFooter(section, !!header, 0, 0, 0, text) : hf;
  }),
  // Headers, footers and footnotes edited where they stand. An area is where typing goes there:
  // {kind: "header"|"footer", sectionIndex, applyTo, para, offset, page} or {kind: "footnote",
  // sectionIndex, paraIdx, controlIdx, footnoteIndex, para, offset, page}.
  areaAt: ({ page, x, y }) => {
    const hf = json(doc.hitTestHeaderFooter(page, x, y));
    if (hf && hf.hit) {
      const at = json(doc.hitTestInHeaderFooter(page, hf.isHeader, x, y)) || {};
      return { kind: hf.isHeader ? 'header' : 'footer', page, sectionIndex: hf.sectionIndex, applyTo: at.applyTo ?? hf.applyTo, para: at.paraIndex ?? 0, offset: at.charOffset ?? 0 };
    }
    const fn = json(doc.hitTestFootnote(page, x, y));
    if (!fn || !fn.hit) return null;
    const at = json(doc.hitTestInFootnote(page, x, y)) || {};
    const note = json(doc.getPageFootnoteInfo(page, fn.footnoteIndex));
    if (!note || !note.ok) return null;
    return { kind: 'footnote', page, footnoteIndex: fn.footnoteIndex, sectionIndex: note.sectionIdx, paraIdx: note.paraIdx, controlIdx: note.controlIdx, para: at.fnParaIndex ?? 0, offset: at.charOffset ?? 0 };
  },
  areaCursor: ({ area: a }) => json(a.kind === 'footnote'
    ? doc.getCursorRectInFootnote(a.page, a.footnoteIndex, a.para, a.offset)
    : doc.getCursorRectInHeaderFooter(a.sectionIndex, a.kind === 'header', a.applyTo, a.para, a.offset, a.page)),
  areaText: ({ area: a }) => (a.kind === 'footnote'
    ? (json(doc.getFootnoteInfo(a.sectionIndex, a.paraIdx, a.controlIdx)).texts || [])
    : [...Array(json(doc.getHeaderFooterParaInfo(a.sectionIndex, a.kind === 'header', a.applyTo, 0)).paraCount || 1).keys()]
      .map((i) => json(doc.getHeaderFooterParaInfo(a.sectionIndex, a.kind === 'header', a.applyTo, i)).text || '')),
  // op: "type" (text), "back", "delete", "enter"; answers the area's new paragraph and offset.
  // With `from` and `to` ({para, offset}) the chosen stretch goes first, in the same step, and
  // a "back" or "delete" removes just that.
  areaEdit: ({ area: a, op, text = '', from = null, to = null }) => edit(() => {
    if (!from || !to) return areaEdit(a, op, text);
    const at = areaRemove(a, from, to);
    return op === 'back' || op === 'delete' ? at : areaEdit({ ...a, ...at }, op, text);
  }),
  // Where a point falls inside the open area; null outside it (another footnote).
  areaHit: ({ area: a, page, x, y }) => {
    if (a.kind === 'footnote') {
      const at = json(doc.hitTestInFootnote(page, x, y));
      if (!at || !at.hit || page !== a.page || at.footnoteIndex !== a.footnoteIndex) return null;
      return { para: at.fnParaIndex ?? 0, offset: at.charOffset ?? 0 };
    }
    const at = json(doc.hitTestInHeaderFooter(page, a.kind === 'header', x, y));
    if (!at || !at.hit || at.sectionIndex !== a.sectionIndex) return null;
    return { para: at.paraIndex ?? 0, offset: at.charOffset ?? 0 };
  },
  areaRects: ({ area: a, from, to }) => json(a.kind === 'footnote'
    ? doc.getSelectionRectsInFootnote(a.page, a.footnoteIndex, from.para, from.offset, to.para, to.offset)
    : doc.getSelectionRectsInHeaderFooter(a.sectionIndex, a.kind === 'header', a.applyTo, a.page, from.para, from.offset, to.para, to.offset)) || [],
  // Character formatting of a stretch of a header or footer (the engine formats no footnote text).
  areaFormat: ({ area: a, from, to, props }) => edit(() => {
    if (a.kind === 'footnote') throw new Error('각주 안의 글자 서식은 바꿀 수 없습니다.');
    const r = json(doc.applyCharFormatInHeaderFooter(a.sectionIndex, a.kind === 'header', a.applyTo, from.para, from.offset, to.para, to.offset, JSON.stringify(props)));
    if (r && r.ok === false) throw new Error(r.error || 'the engine refused the formatting');
    return r;
  }),
  areaProps: ({ area: a }) => (a.kind === 'footnote' ? null
    : json(doc.getCharPropertiesInHeaderFooter(a.sectionIndex, a.kind === 'header', a.applyTo, a.para, a.offset))),
  pageDef: ({ section = 0 }) => json(doc.getPageDef(section)),
  setPageDef: ({ section = 0, def }) => edit(() => doc.setPageDef(section, JSON.stringify(def))),
  styles: () => json(doc.getStyleList()),
  styleAt: ({ pos }) => json(doc.getStyleAt(pos.sectionIndex, pos.paragraphIndex)),
  applyStyle: ({ from, to, id }) => edit(() => {
    let r;
    for (let i = from.paragraphIndex; i <= to.paragraphIndex; i++) r = doc.applyStyle(from.sectionIndex, i, id);
    return r;
  }),
  charProps: ({ pos }) => json(pos.cellPath
    ? doc.getCellCharPropertiesAtByPath(pos.sectionIndex, parentOf(pos), JSON.stringify(pos.cellPath), pos.charOffset)
    : doc.getCharPropertiesAt(pos.sectionIndex, pos.paragraphIndex, pos.charOffset)),
  paraLength: ({ section, para }) => doc.getParagraphLength(section, para),
  cellParaLength: ({ pos }) => doc.getCellParagraphLengthByPath(pos.sectionIndex, pos.parentParaIndex, JSON.stringify(pos.cellPath)),
  cellText: ({ pos, count }) => doc.getTextInCellByPath(pos.sectionIndex, pos.parentParaIndex, JSON.stringify(pos.cellPath), pos.charOffset, count),
  textLayout: ({ page }) => json(doc.getPageTextLayout(page)),
  paraCount: ({ section }) => doc.getParagraphCount(section),
  textRange: ({ from, to }) => {
    const parts = [];
    for (let i = from.paragraphIndex; i <= to.paragraphIndex; i++) {
      const start = i === from.paragraphIndex ? from.charOffset : 0;
      const end = i === to.paragraphIndex ? to.charOffset : doc.getParagraphLength(from.sectionIndex, i);
      parts.push(doc.getTextRange(from.sectionIndex, i, start, Math.max(0, end - start)));
    }
    return parts.join('\n');
  },
  selectionHtml: ({ from, to }) => doc.exportSelectionHtml(from.sectionIndex, from.paragraphIndex, from.charOffset, to.paragraphIndex, to.charOffset),
  pasteHtml: ({ pos, html }) => edit(() => doc.pasteHtml(pos.sectionIndex, pos.paragraphIndex, pos.charOffset, html)),
  search: ({ query, from, forward, caseSensitive }) =>
    json(doc.searchText(query, from.sectionIndex, from.paragraphIndex, from.charOffset, forward, !!caseSensitive, true)),
  replaceAll: ({ query, text, caseSensitive }) => edit(() => doc.replaceAll(query, text, !!caseSensitive)),
  undo: () => travel(undo, redo),
  redo: () => travel(redo, undo),
  history: () => ({ undo: undo.length, redo: redo.length }),
  trace: () => trace.splice(0),
  memory: () => ({ wasm: wasmExports ? wasmExports.memory.buffer.byteLength : 0 }),
  text: () => documentText(doc).replace(/\r\n?/g, '\n'),
  pageTexts: () => textOfDocument(),
  info: () => ({ source, ...json(doc.getDocumentInfo()) }),
  warnings: () => json(doc.getValidationWarnings()),
  export({ format, name }) {
    if (format === 'hwp') return loss(doc.exportHwpWithReport(), format);
    if (format === 'hwpx') return loss(doc.exportHwpxWithReport(), format);
    if (format === 'md') return { bytes: new TextEncoder().encode(exportMarkdown(name, textOfDocument())), losses: [] };
    if (format === 'json-md') return { bytes: new TextEncoder().encode(JSON.stringify(exportJsonMd(name, textOfDocument()), null, 2)), losses: [] };
    throw new Error(`이 형식으로 내보낼 수 없습니다: ${format}`);
  },
};

// Requests that only look at or redraw the laid-out pages, and typing itself.
const LOCAL = new Set(['localText', 'settle', 'draw', 'shownPixels', 'fontsIdle', 'release', 'paint', 'cursorRect', 'hitTest', 'moveVertical', 'styles', 'styleAt', 'pageDef', 'charProps', 'cellBoxes', 'paraLength', 'cellParaLength', 'trace', 'memory', 'history']);

self.onmessage = async (e) => {
  const { id, op, args } = e.data || {};
  try {
    if (!ops[op]) throw new Error(`unknown operation: ${op}`);
    if (op !== 'init' && starting) await starting.catch(() => {});
    if (!['init', 'open', 'blank', 'memory', 'trace'].includes(op) && !doc) throw new Error('문서가 열려 있지 않습니다.');
    // Whatever reads or edits beyond the typed paragraph sees the document laid out.
    if (doc && !LOCAL.has(op) && settleFlow()) self.postMessage({ event: 'pages', pages: pages() });
    const t0 = performance.now();
    const result = await ops[op](args || {});
    trace.push([op, performance.now() - t0]);
    if (trace.length > 500) trace.splice(0, 250);
    const transfer = [];
    if (result instanceof ImageBitmap) transfer.push(result);
    else if (result && result.bytes instanceof Uint8Array) transfer.push(result.bytes.buffer);
    else if (result && Array.isArray(result.patches)) for (const p of result.patches) { if (p.bitmap) transfer.push(p.bitmap); }
    else if (result instanceof ImageData) transfer.push(result.data.buffer);
    else if (result && result.data instanceof Uint8ClampedArray) transfer.push(result.data.buffer);
    self.postMessage({ id, result }, transfer);
  } catch (err) {
    self.postMessage({ id, error: String((err && err.message) || err) });
  }
};
