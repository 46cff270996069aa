// The presentation editor drawn in the page: the slide sorter, the slide being edited, its
// speaker notes, the slide show and printing. The C++ engine in a worker reads the file into the
// slide model and writes it back; the page keeps the model, its undo history and the edits.
import { engineClient } from './engine-client.js';
import { renderSlide, slideMedia, paraText, EMU_PT } from './render.js';
import { Media } from './media.js';
import { startShow } from './show.js';
import { slidePicture } from './capture.js';
import { formatText, allRuns, newShape, describe, explicitParas, shapeIds, renumber, findAll, replaceAt, matchText, replaceInNotes, base64 } from './ops.js';

export const OOXML = ['pptx', 'potx', 'ppsx', 'pptm', 'potm', 'ppsm'];
export const FORMATS = ['pptx', 'show', 'potx', 'ppsx', 'pptm', 'potm', 'ppsm', 'odp', 'otp', 'md', 'json-md'];
const ODF = { odp: 'application/vnd.oasis.opendocument.presentation', otp: 'application/vnd.oasis.opendocument.presentation-template' };
const UNTITLED = '새 프레젠테이션.pptx';
const clone = (v) => JSON.parse(JSON.stringify(v));

const LABELS = [
  ['save', '저장'], ['undo', '실행 취소'], ['redo', '다시 실행'], ['new-slide', '새 슬라이드'],
  ['duplicate-slide', '슬라이드 복제'], ['delete-slide', '슬라이드 삭제'], ['hide-slide', '슬라이드 숨기기'],
  ['show', '처음부터'], ['show-current', '현재 슬라이드부터'], ['presenter-view', '발표자 보기'], ['print', '인쇄'],
  ['print-handouts', '유인물 인쇄'], ['print-notes', '슬라이드 노트 인쇄'],
  ['bold', '굵게'], ['italic', '기울임꼴'], ['underline', '밑줄'], ['align-l', '왼쪽 맞춤'], ['align-ctr', '가운데 맞춤'],
  ['align-r', '오른쪽 맞춤'], ['align-just', '양쪽 맞춤'], ['bullets', '글머리 기호'], ['numbering', '번호 매기기'],
  ['insert-text-box', '글상자'], ['insert-rect', '사각형'], ['insert-ellipse', '타원'], ['insert-line', '선'],
  ['insert-arrow', '화살표'], ['insert-picture', '그림'], ['insert-table', '표'], ['delete-shape', '개체 삭제'],
  ['bring-forward', '앞으로 가져오기'], ['send-backward', '뒤로 보내기'], ['find', '찾기'],
  ['find-next', '다음 찾기'], ['replace', '바꾸기'], ['replace-all', '모두 바꾸기'],
];
// Short faces of the formatting buttons; the titles carry the names.
const FACES = { bold: 'B', italic: 'I', underline: 'U', 'align-l': '⯇', 'align-ctr': '≡', 'align-r': '⯈', 'align-just': '☰', bullets: '•', numbering: '1.' };
const FONTS = ['Noto Sans', 'Noto Serif', 'Noto Sans CJK KR', 'Noto Serif CJK KR', 'Arial', 'Times New Roman', 'Courier New'];
const SIZES = [8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 40, 44, 48, 54, 60, 66, 72, 80, 88, 96];
const ZOOMS = ['fit', 0.5, 0.75, 1, 1.25, 1.5, 2];

// Ribbon buttons named by their commands (labelled once the catalog is known).
const buttons = (cmds, cls = '', extra = '') => cmds.map((c) => `<button type="button" data-cmd="${c}" class="sl-btn${cls ? ` ${cls}` : ''}"${extra}></button>`).join('');

// What was copied or cut, for every presentation editor of the page: slides or shapes, with
// the editor they came from (a copy within one presentation keeps everything of the file).
let clipboard = null;
let clipSerial = 0;

// The text of a model's slide for reading and exports: its title and the rest.
export function slideText(slide) {
  let title = '';
  const lines = [];
  const walk = (shapes) => {
    for (const s of shapes || []) {
      if (s.children) walk(s.children);
      const paras = s.text ? s.text.paras.map(paraText).map((t) => t.replace(/\v/g, '\n')) : [];
      if (s.rows) for (const r of s.rows) for (const c of r.cells) if (c.text) lines.push(c.text.paras.map(paraText).join(' '));
      if (!paras.length) continue;
      const type = s.ph && s.ph.type;
      if (!title && (type === 'title' || type === 'ctrTitle')) title = paras.join(' ').trim();
      else lines.push(...paras);
    }
  };
  walk(slide.shapes);
  return { title, lines: lines.filter((l) => l.trim()) };
}

export function toMarkdown(slides) {
  return slides.map((s, i) => {
    const { title, lines } = slideText(s);
    return [`# ${title || `슬라이드 ${i + 1}`}`, '', ...lines.map((l) => `- ${l}`)].join('\n');
  }).join('\n\n---\n\n') + '\n';
}

function flatten(shapes, out = new Map()) {
  for (const s of shapes || []) {
    out.set(s.id, s);
    if (s.kind === 'grp') flatten(s.children, out);
  }
  return out;
}

function moveShape(s, dx, dy) {
  s.x += dx;
  s.y += dy;
  if (s.kind === 'grp') for (const c of s.children || []) moveShape(c, dx, dy);
}

function scaleShape(s, ox, oy, sx, sy) {
  s.x = Math.round(ox + (s.x - ox) * sx);
  s.y = Math.round(oy + (s.y - oy) * sy);
  s.cx = Math.round(s.cx * sx);
  s.cy = Math.round(s.cy * sy);
  if (s.kind === 'grp') for (const c of s.children || []) scaleShape(c, ox, oy, sx, sy);
}

export function buildEditor(ctx) {
  const { element, scope } = ctx;
  const doc = element.ownerDocument;
  const t = (s) => ctx.t(s);
  const client = engineClient(scope.assets.url('worker.js'), ctx.wasm.then((mods) => mods[0]));
  const media = new Media(client);

  // ---- markup --------------------------------------------------------------------------------
  element.innerHTML = `
    <div class="sl-root">
      <div class="sl-ribbon" role="toolbar">
        <span class="sl-save-slot"></span>
        <button type="button" data-cmd="undo" class="sl-btn"></button>
        <button type="button" data-cmd="redo" class="sl-btn"></button>
        <span class="sl-sep"></span>
        <select class="sl-layouts" aria-label=""></select>
        <button type="button" data-cmd="new-slide" class="sl-btn"></button>
        <button type="button" data-cmd="duplicate-slide" class="sl-btn"></button>
        <button type="button" data-cmd="delete-slide" class="sl-btn"></button>
        <button type="button" data-cmd="hide-slide" class="sl-btn" aria-pressed="false"></button>
        <span class="sl-sep"></span>
        <button type="button" data-cmd="show" class="sl-btn"></button>
        <button type="button" data-cmd="show-current" class="sl-btn"></button>
        <button type="button" data-cmd="presenter-view" class="sl-btn"></button>
        <button type="button" data-cmd="print" class="sl-btn" data-kavu-action="print"></button>
        ${buttons(['print-handouts', 'print-notes'])}
        <span class="sl-sep"></span>
        <select class="sl-font" data-format="font"></select>
        <select class="sl-size" data-format="sz"></select>
        ${buttons(['bold', 'italic', 'underline'], 'sl-fmt', ' aria-pressed="false"')}
        <label class="sl-colour" data-label="글자 색"><span>A</span><input type="color" data-format="color" value="#000000"></label>
        ${buttons(['align-l', 'align-ctr', 'align-r', 'align-just', 'bullets', 'numbering'], 'sl-fmt')}
        <label class="sl-colour" data-label="도형 채우기"><span>▇</span><input type="color" data-format="fill" value="#4472c4"></label>
        <label class="sl-colour" data-label="도형 윤곽선"><span>▢</span><input type="color" data-format="line" value="#2f528f"></label>
        <span class="sl-sep"></span>
        ${buttons(['insert-text-box', 'insert-rect', 'insert-ellipse', 'insert-line', 'insert-arrow', 'insert-picture', 'insert-table'])}
        ${buttons(['delete-shape', 'bring-forward', 'send-backward'])}
        <span class="sl-sep"></span>
        <select class="sl-zoom"></select>
        <button type="button" data-cmd="find" class="sl-btn"></button>
        <input type="file" class="sl-picture-file" accept="image/png,image/jpeg,image/gif,image/bmp,image/webp,image/svg+xml" hidden>
      </div>
      <div class="sl-findbar" hidden>
        <input type="search" class="sl-find-text">
        <button type="button" data-cmd="find-next" class="sl-btn"></button>
        <input type="text" class="sl-replace-text">
        <button type="button" data-cmd="replace" class="sl-btn"></button>
        <button type="button" data-cmd="replace-all" class="sl-btn"></button>
        <span class="sl-find-status" aria-live="polite"></span>
        <button type="button" class="sl-btn sl-find-close" aria-label="">×</button>
      </div>
      <div class="sl-main">
        <div class="sl-sorter" role="listbox" tabindex="0"></div>
        <div class="sl-stage">
          <div class="sl-canvas" tabindex="0" data-kavu-doc></div>
          <textarea class="sl-notes" rows="3"></textarea>
        </div>
      </div>
      <div class="sl-status" aria-live="polite"></div>
    </div>`;
  const q = (s) => element.querySelector(s);
  const ribbon = q('.sl-ribbon');
  const sorter = q('.sl-sorter');
  const canvas = q('.sl-canvas');
  const notes = q('.sl-notes');
  const status = q('.sl-status');
  const layoutSelect = q('.sl-layouts');
  const fontSelect = q('.sl-font');
  const sizeSelect = q('.sl-size');
  const zoomSelect = q('.sl-zoom');
  const findbar = q('.sl-findbar');
  const findText = q('.sl-find-text');
  const replaceText = q('.sl-replace-text');
  const pictureFile = q('.sl-picture-file');
  const findStatus = q('.sl-find-status');
  const me = { id: ++clipSerial };
  fontSelect.replaceChildren(...FONTS.map((f) => Object.assign(doc.createElement('option'), { value: f, textContent: f })));
  sizeSelect.replaceChildren(...SIZES.map((n) => Object.assign(doc.createElement('option'), { value: String(n), textContent: String(n) })));
  zoomSelect.replaceChildren(...ZOOMS.map((z) => Object.assign(doc.createElement('option'), { value: String(z), textContent: z === 'fit' ? '' : `${Math.round(z * 100)}%` })));
  q('.sl-save-slot').replaceWith(ctx.saveButton());

  // ---- document state ------------------------------------------------------------------------
  let model = null; // as the engine read it
  let slides = []; // the slides as edited
  let current = 0;
  let selected = null; // shape id on the current slide
  let also = []; // further shapes selected with it (Shift/Ctrl-click, a dragged band)
  let cells = null; // {id, from: [r, c], to: [r, c]}: the cells picked in the selected table
  function select(id) {
    selected = id;
    also = [];
    cells = null;
  }
  // Every selected shape of the slide, the first one first.
  function picked() {
    if (selected === null || !slides[current]) return [];
    return [selected, ...also].map((id) => topShape(id)).filter(Boolean);
  }
  // The cells of the table a range covers (all of them when none is picked).
  function pickedCells(s) {
    const out = [];
    const range = cells && cells.id === s.id ? cells : null;
    const [r0, r1] = range ? [Math.min(range.from[0], range.to[0]), Math.max(range.from[0], range.to[0])] : [0, Infinity];
    const [c0, c1] = range ? [Math.min(range.from[1], range.to[1]), Math.max(range.from[1], range.to[1])] : [0, Infinity];
    (s.rows || []).forEach((row, r) => row.cells.forEach((cell, c) => {
      if (r >= r0 && r <= r1 && c >= c0 && c <= c1 && cell.text) out.push(cell);
    }));
    return out;
  }
  let editing = null; // {id, body, cell: [r, c] when the text is a table cell's}
  let readOnly = false;
  let keyCount = 0;
  let undoStack = [];
  let redoStack = [];
  let original = new Map(); // part -> the slide as read
  let fileName = '';
  // An OpenDocument file is read into the model: written back as ODF it keeps only what was
  // read, so it is written over only when its opening left nothing out.
  let odfLosses = null;
  let zoom = 'fit';
  let lastText = null; // {id, start, end}: the text selected in the shape last edited
  let found = { needle: '', at: -1 };

  function fromModel(m) {
    model = m;
    original = new Map(m.slides.map((s) => [s.part, s]));
    slides = m.slides.map((s) => ({ ...clone(s), ref: s.part, struct: { part: s.part } }));
    current = 0;
    select(null);
    editing = null;
    undoStack = [];
    redoStack = [];
    keyCount = 0;
  }

  // The shapes a slide started from: its part's, a layout's placeholders, or what it copies.
  function baseShapes(slide) {
    if (slide.struct.part) return original.get(slide.struct.part).shapes;
    if (slide.struct.layout) return placeholdersOf(model.layouts.findIndex((l) => l.part === slide.struct.layout));
    const src = slides.find((s) => s.ref === slide.struct.copy) || slide.copySource;
    return src ? baseShapes(src) : [];
  }

  function placeholdersOf(layoutIndex) {
    const l = model.layouts[layoutIndex];
    return (l ? l.placeholders : []).map((p, i) => ({ ...clone(p.shape), id: i + 2 }));
  }

  function baseNotes(slide) {
    if (slide.struct.part) return original.get(slide.struct.part).notes || '';
    return '';
  }

  // What changed since the file was opened, as the engine's save takes it.
  function edits(format) {
    const out = { format, slides: [], added: [], order: [], deleted: [], shapes: [], notes: [] };
    const structural = slides.length !== model.slides.length || slides.some((s, i) => !s.struct.part || s.struct.part !== model.slides[i].part || !!s.hidden !== !!model.slides[i].hidden);
    for (const s of slides) {
      if (structural) out.slides.push({ ...s.struct, ...(s.struct.part ? {} : { key: s.ref }), hidden: !!s.hidden });
      const base = baseShapes(s);
      const before = flatten(base);
      const now = flatten(s.shapes);
      for (const b of base) if (!now.has(b.id)) out.deleted.push({ slide: s.ref, id: b.id });
      const added = s.shapes.filter((x) => !before.has(x.id));
      for (const shape of added) {
        // A copy of a shape of this file is made from the file; its later changes follow.
        const src = shape.copyOf && sourceShape(shape.copyOf);
        const e = { slide: s.ref, id: shape.id, ids: shapeIds(shape), xfrm: [shape.x, shape.y, shape.cx, shape.cy] };
        if (src) Object.assign(e, { copy: shape.copyOf }, shapeChanges(src, shape));
        else {
          Object.assign(e, shape.origin, { name: shape.name });
          if (shape.text) e.paras = shape.rebuilt ? explicitParas(shape.text) : richParas(shape.text);
          if (shape.setFill) e.fill = shape.setFill;
          if (shape.setLine) e.line = shape.setLine;
          if (shape.kind === 'frame') {
            e.cols = shape.cols;
            e.rows = shape.rows.map((r) => r.h);
            // The cells as they are now (typed, replaced or formatted since the table came).
            const cells = [];
            shape.rows.forEach((row, r) => row.cells.forEach((cell, c) => { if (cell.text) cells.push({ r, c, paras: richParas(cell.text) }); }));
            if (cells.length) out.shapes.push({ slide: s.ref, id: shape.id, cells });
          }
        }
        out.added.push(e);
      }
      const expected = [...base.filter((b) => now.has(b.id)).map((b) => b.id), ...added.map((x) => x.id)];
      const actual = s.shapes.map((x) => x.id);
      if (expected.join() !== actual.join()) out.order.push({ slide: s.ref, ids: actual });
      for (const [id, shape] of now) {
        const old = before.get(id);
        if (!old) continue;
        const e = { slide: s.ref, id, ...shapeChanges(old, shape) };
        if (e.xfrm || e.paras || e.cells || e.fill || e.line) out.shapes.push(e);
      }
      if ((s.notes || '') !== baseNotes(s)) out.notes.push({ slide: s.ref, text: s.notes || '' });
    }
    if (!structural) delete out.slides;
    for (const k of ['added', 'order', 'deleted']) if (!out[k].length) delete out[k];
    return out;
  }

  // A shape's paragraphs as the engine takes them: runs with what the ribbon set on them.
  function richParas(text) {
    return text.paras.map((p) => ({
      ...(p.set ? { set: p.set } : {}),
      runs: (p.runs || []).map((r) => ({ ...(r.br ? { br: true } : { t: r.t || '' }), ...(r.set ? { set: r.set } : {}) })),
    }));
  }

  // What differs between a shape as it was and as it is: place, text (with formatting), fill and
  // outline.
  function shapeChanges(old, shape) {
    const e = {};
    if (old.x !== shape.x || old.y !== shape.y || old.cx !== shape.cx || old.cy !== shape.cy) e.xfrm = [shape.x, shape.y, shape.cx, shape.cy];
    const texts = shape.text ? shape.text.paras.map(paraText) : null;
    const oldTexts = old.text ? old.text.paras.map(paraText) : [];
    const formatted = shape.text && shape.text.paras.some((p) => p.set || (p.runs || []).some((r) => r.set));
    if (texts && (formatted || texts.length !== oldTexts.length || texts.some((x, i) => x !== oldTexts[i]))) {
      if (formatted || !(texts.length <= 1 && !texts.join('') && !oldTexts.join(''))) e.paras = formatted ? richParas(shape.text) : texts;
    }
    // A table's cells, each one changed on its own.
    if (shape.rows && old.rows) {
      const cells = [];
      shape.rows.forEach((row, r) => (row.cells || []).forEach((cell, c) => {
        const was = old.rows[r] && old.rows[r].cells[c];
        if (!cell.text || !was || !was.text) return;
        const now = cell.text.paras.map(paraText);
        const then = was.text.paras.map(paraText);
        const rich = cell.text.paras.some((p) => p.set || (p.runs || []).some((x) => x.set));
        if (rich || now.length !== then.length || now.some((x, i) => x !== then[i])) cells.push({ r, c, paras: rich ? richParas(cell.text) : now });
      }));
      if (cells.length) e.cells = cells;
    }
    if (shape.setFill) e.fill = shape.setFill;
    if (shape.setLine) e.line = shape.setLine;
    return e;
  }

  // The shape a copy was made from, as the file has it (null once that is no longer so).
  function sourceShape(ref) {
    const slide = slides.find((x) => x.ref === ref.slide) || (original.has(ref.slide) ? { struct: { part: ref.slide } } : null);
    if (!slide) return null;
    return flatten(baseShapes(slide)).get(ref.id) || null;
  }

  // ---- undo ----------------------------------------------------------------------------------
  function snapshot() {
    return { slides: clone(slides), current, keyCount };
  }
  function record() {
    undoStack.push(snapshot());
    redoStack = [];
  }
  function restore(snap) {
    slides = snap.slides;
    current = Math.min(snap.current, slides.length - 1);
    keyCount = Math.max(keyCount, snap.keyCount);
    select(null);
    editing = null;
    refreshAll();
    ctx.setDirty(true);
    ctx.changed('command');
  }
  function undo() {
    commitText();
    if (!undoStack.length) return false;
    redoStack.push(snapshot());
    restore(undoStack.pop());
    return true;
  }
  function redo() {
    if (!redoStack.length) return false;
    undoStack.push(snapshot());
    restore(redoStack.pop());
    return true;
  }
  function changed() {
    ctx.setDirty(true);
    ctx.changed('command');
  }

  // ---- drawing -------------------------------------------------------------------------------
  let drawSerial = 0;
  async function drawCurrent() {
    const mine = ++drawSerial;
    const slide = slides[current];
    if (!slide) {
      canvas.replaceChildren();
      return;
    }
    await media.load(slideMedia(model, slide));
    if (mine !== drawSerial) return;
    const svg = renderSlide(doc, model, slide, media, { editing: true });
    canvas.replaceChildren(svg);
    applyZoom();
    drawSelection();
    notes.value = slide.notes || '';
    notes.disabled = readOnly;
    notes.placeholder = t('슬라이드 노트를 입력하세요');
    updateStatus();
  }

  function updateStatus() {
    status.textContent = slides.length ? ctx.t.format('슬라이드 {{0}} / {{1}}', [current + 1, slides.length]) : '';
    const hide = ribbon.querySelector('[data-cmd="hide-slide"]');
    hide.setAttribute('aria-pressed', String(!!(slides[current] && slides[current].hidden)));
  }

  let thumbSerial = 0;
  async function drawSorter() {
    const mine = ++thumbSerial;
    sorter.replaceChildren(...slides.map((s, i) => {
      const item = doc.createElement('div');
      item.className = 'sl-thumb';
      item.setAttribute('role', 'option');
      item.draggable = !readOnly;
      item.dataset.index = String(i);
      item.setAttribute('aria-selected', String(i === current));
      if (s.hidden) item.classList.add('is-hidden');
      const n = doc.createElement('span');
      n.className = 'sl-thumb-n';
      n.textContent = String(i + 1);
      const pic = doc.createElement('div');
      pic.className = 'sl-thumb-pic';
      item.append(n, pic);
      return item;
    }));
    for (let i = 0; i < slides.length; i++) {
      if (mine !== thumbSerial) return;
      await drawThumb(i);
    }
  }

  async function drawThumb(i) {
    const item = sorter.children[i];
    if (!item || !slides[i]) return;
    await media.load(slideMedia(model, slides[i]));
    const pic = item.querySelector('.sl-thumb-pic');
    if (pic) pic.replaceChildren(renderSlide(doc, model, slides[i], media));
  }

  function refreshAll() {
    drawCurrent();
    drawSorter();
  }

  function refreshCurrent() {
    drawCurrent();
    drawThumb(current);
  }

  function go(i) {
    commitText();
    lastText = null;
    if (!slides.length) return;
    current = Math.max(0, Math.min(slides.length - 1, i));
    select(null);
    for (const el of sorter.children) el.setAttribute('aria-selected', String(Number(el.dataset.index) === current));
    const item = sorter.children[current];
    if (item && item.scrollIntoView) item.scrollIntoView({ block: 'nearest' });
    drawCurrent();
  }

  // ---- selection, moving and resizing ----------------------------------------------------------
  function svgEl() { return canvas.querySelector('svg.slide-svg'); }
  function toSlide(e) {
    const svg = svgEl();
    const m = svg.getScreenCTM();
    const p = svg.createSVGPoint();
    p.x = e.clientX;
    p.y = e.clientY;
    const r = p.matrixTransform(m.inverse());
    return { x: r.x * EMU_PT, y: r.y * EMU_PT };
  }
  const topShape = (id) => slides[current].shapes.find((s) => s.id === id);

  function drawSelection() {
    const svg = svgEl();
    if (!svg) return;
    const old = svg.querySelector('.sl-selection');
    if (old) old.remove();
    for (const td of svg.querySelectorAll('td.is-picked')) td.classList.remove('is-picked');
    const all = picked();
    const s = all[0];
    if (!s || editing) return;
    const ns = 'http://www.w3.org/2000/svg';
    const g = doc.createElementNS(ns, 'g');
    g.setAttribute('class', 'sl-selection');
    if (cells && cells.id === s.id) {
      const chosen = new Set(pickedCells(s));
      const table = svg.querySelector(`.slide-own > [data-id="${s.id}"]`);
      s.rows.forEach((row, r) => row.cells.forEach((cell, c) => {
        const td = chosen.has(cell) && table && table.querySelector(`td[data-r="${r}"][data-c="${c}"]`);
        if (td) td.classList.add('is-picked');
      }));
    }
    for (const other of all.slice(1)) {
      const f = doc.createElementNS(ns, 'rect');
      Object.entries({ x: other.x / EMU_PT, y: other.y / EMU_PT, width: other.cx / EMU_PT, height: other.cy / EMU_PT, class: 'sl-sel-frame' }).forEach(([k, v]) => f.setAttribute(k, v));
      g.appendChild(f);
    }
    const x = s.x / EMU_PT;
    const y = s.y / EMU_PT;
    const w = s.cx / EMU_PT;
    const h = s.cy / EMU_PT;
    const frame = doc.createElementNS(ns, 'rect');
    Object.entries({ x, y, width: w, height: h, class: 'sl-sel-frame' }).forEach(([k, v]) => frame.setAttribute(k, v));
    g.appendChild(frame);
    const size = Math.max(model.size.cx, model.size.cy) / EMU_PT / 120;
    if (all.length === 1) for (const [hx, hy, dir] of [[0, 0, 'nw'], [0.5, 0, 'n'], [1, 0, 'ne'], [1, 0.5, 'e'], [1, 1, 'se'], [0.5, 1, 's'], [0, 1, 'sw'], [0, 0.5, 'w']]) {
      const r = doc.createElementNS(ns, 'rect');
      Object.entries({ x: x + hx * w - size / 2, y: y + hy * h - size / 2, width: size, height: size, class: 'sl-handle', 'data-handle': dir }).forEach(([k, v]) => r.setAttribute(k, v));
      g.appendChild(r);
    }
    svg.appendChild(g);
  }

  let drag = null;
  canvas.addEventListener('pointerdown', (e) => {
    if (readOnly || e.button !== 0 || !model) return;
    const handle = e.target.closest && e.target.closest('[data-handle]');
    const shapeEl = e.target.closest && e.target.closest('.slide-own > [data-id]');
    if (editing && shapeEl && Number(shapeEl.dataset.id) === editing.id) {
      // Caret placement; in a table, a click in another cell goes on typing there.
      const td = editing.cell && e.target.closest && e.target.closest('td[data-r]');
      if (!td || editing.body === td) return;
      const id = editing.id;
      commitText();
      startText(id, [Number(td.dataset.r), Number(td.dataset.c)], e);
      e.preventDefault();
      return;
    }
    commitText();
    lastText = null;
    if (handle && selected !== null) {
      const s = topShape(selected);
      drag = { kind: 'resize', dir: handle.dataset.handle, start: toSlide(e), box: { x: s.x, y: s.y, cx: s.cx, cy: s.cy }, before: snapshot(), moved: false };
    } else if (shapeEl) {
      const id = Number(shapeEl.dataset.id);
      const td = e.target.closest && e.target.closest('td[data-r]');
      if (e.shiftKey || e.ctrlKey || e.metaKey) {
        // Shift or Ctrl adds a shape to the selection, or takes it out again.
        if (td && id === selected && cells && cells.id === id) cells.to = [Number(td.dataset.r), Number(td.dataset.c)];
        else if (selected === null) select(id);
        else if (id === selected) { const rest = also; select(rest[0] === undefined ? null : rest[0]); also = rest.slice(1); }
        else if (also.includes(id)) also = also.filter((x) => x !== id);
        else { also.push(id); cells = null; }
        updateFormatState();
        drawSelection();
        canvas.focus();
        e.preventDefault();
        return;
      }
      // A click inside the table already selected picks a cell (Shift-click: a range of them).
      const pick = td && id === selected && !also.length ? [Number(td.dataset.r), Number(td.dataset.c)] : null;
      if (!(also.includes(id) || (id === selected && also.length))) select(id);
      if (pick) cells = { id, from: pick, to: pick };
      updateFormatState();
      drag = { kind: 'move', start: toSlide(e), boxes: picked().map((s) => ({ s, x: s.x, y: s.y })), before: snapshot(), moved: false };
      drawSelection();
    } else {
      // A band dragged over the empty slide selects the shapes it wholly covers.
      select(null);
      drawSelection();
      drag = { kind: 'band', start: toSlide(e), moved: false };
    }
    canvas.setPointerCapture && canvas.setPointerCapture(e.pointerId);
    e.preventDefault();
    canvas.focus();
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!drag) return;
    const p = toSlide(e);
    const dx = p.x - drag.start.x;
    const dy = p.y - drag.start.y;
    if (!drag.moved && Math.hypot(dx, dy) < EMU_PT * 2) return;
    drag.moved = true;
    if (drag.kind === 'band') {
      drawBand(drag.start, p);
      return;
    }
    const s = topShape(selected);
    if (drag.kind === 'move') {
      for (const b of drag.boxes) moveShape(b.s, Math.round(b.x + dx - b.s.x), Math.round(b.y + dy - b.s.y));
    } else {
      const b = drag.box;
      let { x, y, cx, cy } = b;
      if (drag.dir.includes('e')) cx = Math.max(EMU_PT, b.cx + dx);
      if (drag.dir.includes('s')) cy = Math.max(EMU_PT, b.cy + dy);
      if (drag.dir.includes('w')) { cx = Math.max(EMU_PT, b.cx - dx); x = b.x + b.cx - cx; }
      if (drag.dir.includes('n')) { cy = Math.max(EMU_PT, b.cy - dy); y = b.y + b.cy - cy; }
      if (s.kind === 'grp') scaleShape(s, s.x, s.y, cx / s.cx, cy / s.cy);
      moveShape(s, Math.round(x) - s.x, Math.round(y) - s.y);
      s.cx = Math.round(cx);
      s.cy = Math.round(cy);
    }
    drawCurrentNow();
  });
  function drawBand(a, b) {
    const svg = svgEl();
    let band = svg && svg.querySelector('.sl-band');
    if (!svg) return;
    if (!band) {
      band = doc.createElementNS('http://www.w3.org/2000/svg', 'rect');
      band.setAttribute('class', 'sl-band');
      svg.appendChild(band);
    }
    Object.entries({ x: Math.min(a.x, b.x) / EMU_PT, y: Math.min(a.y, b.y) / EMU_PT, width: Math.abs(a.x - b.x) / EMU_PT, height: Math.abs(a.y - b.y) / EMU_PT }).forEach(([k, v]) => band.setAttribute(k, v));
  }
  const endDrag = (e) => {
    if (!drag) return;
    if (drag.kind === 'band') {
      const band = svgEl() && svgEl().querySelector('.sl-band');
      if (band) band.remove();
      if (drag.moved && e && e.clientX !== undefined) {
        const p = toSlide(e);
        const [x0, x1] = [Math.min(drag.start.x, p.x), Math.max(drag.start.x, p.x)];
        const [y0, y1] = [Math.min(drag.start.y, p.y), Math.max(drag.start.y, p.y)];
        const inside = slides[current].shapes.filter((s) => s.x >= x0 && s.y >= y0 && s.x + s.cx <= x1 && s.y + s.cy <= y1);
        if (inside.length) { select(inside[0].id); also = inside.slice(1).map((s) => s.id); }
        updateFormatState();
        drawSelection();
      }
      drag = null;
      return;
    }
    if (drag.moved) {
      undoStack.push(drag.before);
      redoStack = [];
      changed();
      drawThumb(current);
    }
    drag = null;
  };
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);

  // Redraws the slide at once (while dragging: the pictures are already loaded).
  function drawCurrentNow() {
    drawSerial += 1; // a drawing still waiting for pictures would undo this one
    const svg = renderSlide(doc, model, slides[current], media, { editing: true });
    canvas.replaceChildren(svg);
    applyZoom();
    drawSelection();
  }

  // A fixed zoom sizes the slide in CSS pixels (1 pt = 4/3 px) and lets the canvas scroll.
  function applyZoom() {
    const svg = svgEl();
    if (!svg || !model) return;
    canvas.classList.toggle('is-zoomed', zoom !== 'fit');
    if (zoom === 'fit') { svg.style.width = ''; svg.style.height = ''; return; }
    svg.style.width = `${(model.size.cx / EMU_PT) * (4 / 3) * zoom}px`;
    svg.style.height = `${(model.size.cy / EMU_PT) * (4 / 3) * zoom}px`;
  }

  // ---- text editing in place -----------------------------------------------------------------
  // With the pointer captured by the canvas, clicks name the canvas: the shape is found by place.
  function shapeAt(e) {
    for (const hit of doc.elementsFromPoint(e.clientX, e.clientY)) {
      const g = hit.closest && hit.closest('.slide-own > [data-id]');
      if (g && canvas.contains(g)) return g;
    }
    return null;
  }

  // The table cell under the pointer, as [row, column].
  function cellAt(e) {
    for (const hit of doc.elementsFromPoint(e.clientX, e.clientY)) {
      const td = hit.closest && hit.closest('td[data-r]');
      if (td && canvas.contains(td)) return [Number(td.dataset.r), Number(td.dataset.c)];
    }
    return null;
  }

  canvas.addEventListener('dblclick', (e) => {
    if (readOnly) return;
    const shapeEl = shapeAt(e);
    if (!shapeEl) return;
    startText(Number(shapeEl.dataset.id), cellAt(e), e);
  });

  const isTable = (s) => !!(s && s.kind === 'frame' && s.type === 'table' && s.rows);
  // The cells of a table in reading order (the places merged cells cover are not cells).
  function tableCells(s) {
    const out = [];
    s.rows.forEach((row, r) => (row.cells || []).forEach((c, k) => { if (!c.hMerge && !c.vMerge) out.push([r, k]); }));
    return out;
  }

  // Text editing in place: a shape's text, or one cell of a table (the cell picked, or the
  // first). With a pointer event the caret goes where it points, else to the end.
  function startText(id, cell = null, at = null) {
    const s = topShape(id);
    if (!s || readOnly || !(s.text || isTable(s))) return;
    if (isTable(s)) {
      const all = tableCells(s);
      const want = cell || (cells && cells.id === id ? cells.from : null);
      cell = (want && all.find(([r, c]) => r === want[0] && c === want[1])) || all[0];
      if (!cell) return;
      const data = s.rows[cell[0]].cells[cell[1]];
      if (!data.text) data.text = { paras: [] };
    } else cell = null;
    select(id);
    if (cell) cells = { id, from: cell, to: cell };
    drawCurrentNow();
    const g = svgEl().querySelector(`.slide-own > [data-id="${id}"]`);
    const body = g && (cell ? g.querySelector(`td[data-r="${cell[0]}"][data-c="${cell[1]}"]`) : g.querySelector('.slide-body'));
    if (!body) return;
    if (body.classList.contains('is-prompt')) {
      body.classList.remove('is-prompt');
      for (const run of body.querySelectorAll('.slide-run')) run.textContent = '';
    }
    body.contentEditable = 'true';
    body.spellcheck = false;
    editing = { id, body, cell };
    drawSelection();
    body.focus();
    let range = at && doc.caretRangeFromPoint ? doc.caretRangeFromPoint(at.clientX, at.clientY) : null;
    if (!range || !body.contains(range.startContainer)) {
      range = doc.createRange();
      range.selectNodeContents(body);
      range.collapse(false);
    }
    const sel = doc.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
  }

  // Tab and Shift+Tab in a cell go on to the next or previous cell of the table.
  function nextCell(back) {
    const { id, cell } = editing;
    const all = tableCells(topShape(id));
    const at = all.findIndex(([r, c]) => r === cell[0] && c === cell[1]);
    const to = all[at + (back ? -1 : 1)];
    if (!to) return;
    commitText();
    startText(id, to);
    // The whole text of the cell is selected, as the programs do on Tab.
    if (editing) {
      // Within the paragraphs, so that what is typed over it keeps their look.
      const range = doc.createRange();
      const paras = editing.body.querySelectorAll('.slide-paragraph');
      range.selectNodeContents(editing.body);
      if (paras.length) {
        range.setStart(paras[0], 0);
        range.setEnd(paras[paras.length - 1], paras[paras.length - 1].childNodes.length);
      }
      const sel = doc.getSelection();
      sel.removeAllRanges();
      sel.addRange(range);
    }
  }

  // The paragraphs' texts as typed: bullets are not text; <br> inside a paragraph is a line
  // break, a last one only keeps an empty line's height.
  function readParagraphs(body) {
    const blocks = [...body.querySelectorAll('.slide-paragraph')];
    const text = (node) => {
      let out = '';
      for (const c of node.childNodes) {
        if (c.nodeType === 3) out += c.nodeValue;
        else if (c.nodeType === 1) {
          if (c.classList.contains('slide-bullet')) continue;
          if (c.tagName === 'BR') out += '\v';
          else if (c.tagName === 'DIV') out += `\n${text(c)}`;
          else out += text(c);
        }
      }
      return out;
    };
    if (!blocks.length) return body.innerText.split('\n');
    const out = [];
    for (const b of blocks) out.push(...text(b).replace(/\v$/, '').split('\n'));
    return out.map((s) => s.replace(/\u200b/g, ''));
  }

  function commitText() {
    if (!editing) return;
    const { id, body, cell } = editing;
    editing = null;
    const s = topShape(id);
    const text = s && (cell ? s.rows[cell[0]] && s.rows[cell[0]].cells[cell[1]] && s.rows[cell[0]].cells[cell[1]].text : s.text);
    if (!text) return;
    const texts = readParagraphs(body);
    const old = text.paras;
    const oldTexts = old.map(paraText);
    const same = texts.length === oldTexts.length && texts.every((x, i) => x === oldTexts[i]);
    const blank = !texts.join('') && !oldTexts.join('');
    if (!same && !blank) {
      record();
      text.paras = texts.map((tx, i) => {
        if (i < old.length && oldTexts[i] === tx) return old[i];
        const model0 = old.length ? old[Math.min(i, old.length - 1)] : { lvl: 0, algn: 'l', marL: 0, indent: 0, runs: [], end: { sz: 18, color: '#000000' } };
        const look = (model0.runs || []).find((r) => !r.br) || model0.end || {};
        const runs = [];
        tx.split('\v').forEach((piece, k) => {
          if (k) runs.push({ ...look, br: true, t: undefined });
          if (piece) runs.push({ ...look, t: piece, field: undefined });
        });
        return { ...clone(model0), runs };
      });
      changed();
    }
    refreshCurrent();
  }

  // The selection inside the text being edited, kept so that the ribbon (which takes the focus)
  // formats what was selected.
  function textOffsets(body) {
    const sel = doc.getSelection();
    if (!sel || !sel.rangeCount) return null;
    const r = sel.getRangeAt(0);
    if (!body.contains(r.startContainer) || !body.contains(r.endContainer)) return null;
    const at = (node, off) => {
      const rr = doc.createRange();
      rr.setStart(body, 0);
      rr.setEnd(node, off);
      const box = doc.createElement('div');
      box.appendChild(rr.cloneContents());
      return readParagraphs(box).join('\n').length;
    };
    return { start: at(r.startContainer, r.startOffset), end: at(r.endContainer, r.endOffset) };
  }
  doc.addEventListener('selectionchange', () => {
    if (!editing) return;
    const o = textOffsets(editing.body);
    if (o) lastText = { id: editing.id, ...o };
  });

  canvas.addEventListener('focusout', (e) => {
    if (!editing || editing.body.contains(e.relatedTarget)) return;
    commitText();
  });

  // ---- keys ----------------------------------------------------------------------------------
  element.addEventListener('keydown', (e) => {
    if (e.isComposing || e.keyCode === 229) return;
    const mod = e.ctrlKey || e.metaKey;
    const inNotes = e.target === notes;
    if (mod && !e.altKey && (e.key === 'z' || e.key === 'Z') && !inNotes && !editing) {
      e.preventDefault();
      if (e.shiftKey) redo(); else undo();
      return;
    }
    if (mod && !e.altKey && (e.key === 'y' || e.key === 'Y') && !inNotes && !editing) {
      e.preventDefault();
      redo();
      return;
    }
    if (mod && !e.altKey && /^[fh]$/i.test(e.key) && !editing) {
      e.preventDefault();
      openFind(e.key.toLowerCase() === 'h');
      return;
    }
    if (e.key === 'F5') {
      e.preventDefault();
      show(e.shiftKey ? current : 0);
      return;
    }
    if (editing) {
      if (e.key === 'Escape') { e.preventDefault(); commitText(); lastText = null; canvas.focus(); }
      else if (e.key === 'Tab' && !mod && !e.altKey && editing.cell) { e.preventDefault(); nextCell(e.shiftKey); }
      return;
    }
    if (inNotes) return;
    if (e.target === sorter || sorter.contains(e.target)) {
      if (e.key === 'ArrowDown' || e.key === 'ArrowRight') { e.preventDefault(); go(current + 1); }
      else if (e.key === 'ArrowUp' || e.key === 'ArrowLeft') { e.preventDefault(); go(current - 1); }
      else if ((e.key === 'Delete' || e.key === 'Backspace') && !readOnly) { e.preventDefault(); deleteSlide(); }
      return;
    }
    if (e.target !== canvas && !canvas.contains(e.target)) return;
    if (e.key === 'Tab' && !mod && slides[current] && slides[current].shapes.length) {
      // Tab walks the slide's shapes, as in other presentation programs.
      e.preventDefault();
      const list = slides[current].shapes;
      const at = list.findIndex((x) => x.id === selected);
      const next = at < 0 ? (e.shiftKey ? list.length - 1 : 0) : (at + (e.shiftKey ? -1 : 1) + list.length) % list.length;
      select(list[next].id);
      drawSelection();
      return;
    }
    const s = selected !== null ? topShape(selected) : null;
    if (s && !readOnly && e.key.startsWith('Arrow')) {
      e.preventDefault();
      const step = (e.shiftKey ? 10 : 1) * EMU_PT;
      record();
      for (const x of picked()) moveShape(x, e.key === 'ArrowLeft' ? -step : e.key === 'ArrowRight' ? step : 0, e.key === 'ArrowUp' ? -step : e.key === 'ArrowDown' ? step : 0);
      changed();
      refreshCurrent();
    } else if (s && !readOnly && (e.key === 'Delete' || e.key === 'Backspace')) {
      e.preventDefault();
      deleteShape();
    } else if (s && !readOnly && (e.key === 'Enter' || e.key === 'F2')) {
      e.preventDefault();
      startText(s.id);
    } else if (e.key === 'Escape') {
      select(null);
      drawSelection();
    } else if (e.key === 'PageDown') { e.preventDefault(); go(current + 1); }
    else if (e.key === 'PageUp') { e.preventDefault(); go(current - 1); }
  });

  // ---- notes ---------------------------------------------------------------------------------
  let notesSession = false;
  notes.addEventListener('focus', () => { notesSession = false; });
  notes.addEventListener('input', () => {
    if (!slides[current] || readOnly) return;
    if (!notesSession) { record(); notesSession = true; }
    slides[current].notes = notes.value;
    changed();
  });

  // ---- the sorter ----------------------------------------------------------------------------
  sorter.addEventListener('click', (e) => {
    const item = e.target.closest && e.target.closest('.sl-thumb');
    if (item) go(Number(item.dataset.index));
  });
  let dragFrom = -1;
  sorter.addEventListener('dragstart', (e) => {
    const item = e.target.closest && e.target.closest('.sl-thumb');
    if (!item || readOnly) return;
    dragFrom = Number(item.dataset.index);
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData('text/plain', String(dragFrom));
  });
  sorter.addEventListener('dragover', (e) => { if (dragFrom >= 0) e.preventDefault(); });
  sorter.addEventListener('drop', (e) => {
    if (dragFrom < 0) return;
    e.preventDefault();
    const item = e.target.closest && e.target.closest('.sl-thumb');
    let to = item ? Number(item.dataset.index) : slides.length - 1;
    if (item) {
      const r = item.getBoundingClientRect();
      if (e.clientY > r.top + r.height / 2 && to < dragFrom) to += 1;
      if (e.clientY < r.top + r.height / 2 && to > dragFrom) to -= 1;
    }
    moveSlide(dragFrom, to);
    dragFrom = -1;
  });
  sorter.addEventListener('dragend', () => { dragFrom = -1; });

  function moveSlide(from, to) {
    if (from === to || from < 0 || to < 0 || from >= slides.length || to >= slides.length) return false;
    commitText();
    record();
    const [s] = slides.splice(from, 1);
    slides.splice(to, 0, s);
    current = to;
    changed();
    refreshAll();
    return true;
  }

  function newSlide(layoutIndex) {
    if (!model || readOnly) return false;
    commitText();
    let li = Number.isInteger(layoutIndex) && model.layouts[layoutIndex] ? layoutIndex : Number(layoutSelect.value);
    if (!model.layouts[li]) li = 0;
    if (!model.layouts[li]) return false;
    record();
    const ref = `new-${++keyCount}`;
    const at = slides.length ? current + 1 : 0;
    slides.splice(at, 0, {
      ref, struct: { layout: model.layouts[li].part }, layout: li, hidden: false, showMasterSp: true,
      bg: slides[current] ? clone(slides[current].bg) : { type: 'solid', color: '#ffffff', alpha: 1 },
      shapes: placeholdersOf(li), notes: '',
    });
    current = at;
    changed();
    refreshAll();
    return true;
  }

  function duplicateSlide() {
    if (!slides[current] || readOnly) return false;
    commitText();
    record();
    const src = slides[current];
    const ref = `new-${++keyCount}`;
    const copy = { ...clone(src), ref, struct: { copy: src.ref }, notes: src.notes };
    copy.copySource = { struct: clone(src.struct), ref: src.ref, copySource: src.copySource };
    slides.splice(current + 1, 0, copy);
    current += 1;
    changed();
    refreshAll();
    return true;
  }

  function deleteSlide() {
    if (!slides[current] || readOnly) return false;
    commitText();
    record();
    // A copy keeps what it was copied from even when that slide goes.
    const gone = slides[current];
    for (const s of slides) if (s.struct.copy === gone.ref) { s.struct = clone(gone.struct); }
    slides.splice(current, 1);
    current = Math.min(current, slides.length - 1);
    changed();
    refreshAll();
    return true;
  }

  function toggleHidden() {
    if (!slides[current] || readOnly) return false;
    record();
    slides[current].hidden = !slides[current].hidden;
    changed();
    drawSorter();
    updateStatus();
    return true;
  }

  // ---- show and print ------------------------------------------------------------------------
  let running = null; // the show on screen
  function show(from = 0, presenterView = false) {
    commitText();
    if (!slides.length) return null;
    // The editor under the show is not drawn while it runs: its frames would cost each step.
    element.style.contentVisibility = 'hidden';
    running = startShow({ doc, model, slides, media, from, t, presenterView, onEnd: (at) => { element.style.contentVisibility = ''; running = null; go(at); canvas.focus(); } });
    if (!running) element.style.contentVisibility = '';
    return running;
  }

  // Printing: the slides one to a page; handouts (several slides to an A4 page, 1, 2, 3, 4, 6
  // or 9, 6 by default); or notes pages (each slide above its speaker notes, A4).
  async function print(o = {}) {
    commitText();
    const layout = ['handouts', 'notes'].includes(o.layout) ? o.layout : 'slides';
    // What an earlier print left for its dialog goes first.
    for (const old of doc.querySelectorAll('.sl-print, .sl-print-style')) old.remove();
    const per = [1, 2, 3, 4, 6, 9].includes(Number(o.perPage)) ? Number(o.perPage) : 6;
    const box = doc.createElement('div');
    box.className = `sl-print is-${layout}`;
    const shown = slides.filter((s) => !s.hidden);
    let page = null;
    for (const [i, s] of shown.entries()) {
      await media.load(slideMedia(model, s));
      const startsPage = layout !== 'handouts' || i % per === 0;
      if (startsPage) {
        page = doc.createElement('div');
        page.className = 'sl-print-page';
        box.appendChild(page);
      }
      const frame = doc.createElement('div');
      frame.className = 'sl-print-slide';
      frame.appendChild(renderSlide(doc, model, s, media));
      page.appendChild(frame);
      if (layout === 'notes') {
        const text = doc.createElement('div');
        text.className = 'sl-print-notes';
        text.textContent = s.notes || '';
        page.appendChild(text);
      }
    }
    const style = doc.createElement('style');
    style.className = 'sl-print-style';
    const w = model.size.cx / EMU_PT;
    const h = model.size.cy / EMU_PT;
    const cols = per <= 2 ? 1 : per === 3 ? 1 : per === 9 ? 3 : 2;
    const sheet = {
      slides: `@page{size:${w}pt ${h}pt;margin:0}.sl-print-page{width:${w}pt;height:${h}pt}.sl-print-slide,.sl-print-slide svg{width:100%;height:100%}`,
      handouts: `@page{size:A4 portrait;margin:12mm}.sl-print-page{width:186mm;height:271mm;display:grid;grid-template-columns:repeat(${cols},1fr);grid-auto-rows:${100 / Math.ceil(per / cols)}%;gap:6mm;align-items:center}.sl-print-slide svg{width:100%;height:auto;border:0.5pt solid #888}`,
      notes: '@page{size:A4 portrait;margin:15mm}.sl-print-page{width:180mm;height:265mm;display:flex;flex-direction:column;gap:8mm}.sl-print-slide svg{width:100%;height:auto;border:0.5pt solid #888}.sl-print-notes{flex:1;white-space:pre-wrap;font:12pt/1.5 sans-serif}',
    }[layout];
    style.textContent = `${sheet}@media print{body *{visibility:hidden!important}.sl-print,.sl-print *{visibility:visible!important}.sl-print{position:absolute;left:0;top:0}.sl-print-page{break-after:page;overflow:hidden}}@media screen{.sl-print{display:none}}`;
    doc.body.append(style, box);
    try {
      (doc.defaultView || window).print();
    } finally {
      setTimeout(() => { box.remove(); style.remove(); }, 1000);
    }
    return { layout, pages: box.children.length };
  }

  // ---- ribbon --------------------------------------------------------------------------------
  function label() {
    for (const [cmd, text] of LABELS) {
      const b = element.querySelector(`[data-cmd="${cmd}"]`);
      if (b) { b.textContent = FACES[cmd] || t(text); b.title = t(text); b.setAttribute('aria-label', t(text)); }
    }
    for (const l of ribbon.querySelectorAll('.sl-colour')) { l.title = t(l.dataset.label); l.querySelector('input').setAttribute('aria-label', t(l.dataset.label)); }
    fontSelect.setAttribute('aria-label', t('글꼴'));
    sizeSelect.setAttribute('aria-label', t('글자 크기'));
    zoomSelect.setAttribute('aria-label', t('확대/축소'));
    zoomSelect.options[0].textContent = t('창에 맞춤');
    findText.setAttribute('aria-label', t('찾을 내용'));
    findText.placeholder = t('찾을 내용');
    replaceText.setAttribute('aria-label', t('바꿀 내용'));
    replaceText.placeholder = t('바꿀 내용');
    q('.sl-find-close').setAttribute('aria-label', t('닫기'));
    layoutSelect.setAttribute('aria-label', t('레이아웃'));
    notes.setAttribute('aria-label', t('슬라이드 노트'));
    notes.placeholder = t('슬라이드 노트를 입력하세요');
    sorter.setAttribute('aria-label', t('슬라이드'));
    updateStatus();
  }

  function fillLayouts() {
    layoutSelect.replaceChildren(...model.layouts.map((l, i) => {
      const o = doc.createElement('option');
      o.value = String(i);
      o.textContent = l.name || `${t('레이아웃')} ${i + 1}`;
      return o;
    }));
    const body = model.layouts.findIndex((l) => l.type === 'obj');
    layoutSelect.value = String(body >= 0 ? body : 0);
  }

  // ---- formatting ----------------------------------------------------------------------------
  // The shape formatting goes to: the one selected, or the one whose text is being edited.
  function target() {
    const id = editing ? editing.id : selected;
    return id !== null && slides[current] ? topShape(id) : null;
  }

  // Run formatting ({b, i, u, sz, color, font}) and paragraph formatting ({algn, bullet}) on the
  // text selected in a shape being edited (its paragraph when nothing is selected), else on all
  // of the selected shape's text.
  function format({ run, para } = {}) {
    if (readOnly) return false;
    const id = editing ? editing.id : selected;
    const range = lastText && lastText.id === id ? { start: lastText.start, end: lastText.end } : null;
    commitText();
    const s = id !== null && slides[current] ? topShape(id) : null;
    if (!s) return false;
    const shapes = editing ? [s] : picked();
    const texts = shapes.flatMap((x) => (x.kind === 'frame' && x.rows ? pickedCells(x).map((c) => c.text) : x.text ? [x.text] : []));
    if (!texts.length) return false;
    record();
    for (const text of texts) {
      // B, I and U turn off when everything they cover already has them.
      const r = run ? { ...run } : null;
      for (const k of ['b', 'i', 'u']) if (r && r[k] === 'toggle') r[k] = !allRuns(text, range, (x) => !!x[k]);
      formatText(text, range, { run: r, para });
    }
    selected = s.id;
    changed();
    refreshCurrent();
    updateFormatState();
    return true;
  }

  function shapeColour(which, colour) {
    if (readOnly) return false;
    commitText();
    const all = (editing ? [target()] : picked()).filter((s) => s && s.kind !== 'grp' && s.kind !== 'frame' && (which !== 'fill' || s.kind === 'sp'));
    if (!all.length) return false;
    record();
    for (const s of all) {
      if (which === 'fill') { s.setFill = colour; s.fill = colour === 'none' ? null : { type: 'solid', color: colour, alpha: 1 }; }
      else { s.setLine = colour; s.line = colour === 'none' ? null : { w: 12700, ...(s.line || {}), color: colour, alpha: 1 }; }
    }
    changed();
    refreshCurrent();
    return true;
  }

  // The ribbon shows the look of the selected shape's first run.
  function updateFormatState() {
    const s = target();
    const p = s && s.text && s.text.paras[0];
    const r = p && ((p.runs || []).find((x) => !x.br) || p.end);
    for (const [cmd, on] of [['bold', r && r.b], ['italic', r && r.i], ['underline', r && r.u]]) {
      ribbon.querySelector(`[data-cmd="${cmd}"]`).setAttribute('aria-pressed', String(!!on));
    }
    if (r && r.sz) sizeSelect.value = String(Math.round(r.sz));
    if (r && FONTS.includes(r.font)) fontSelect.value = r.font;
  }

  // ---- shapes: insert, delete, order -----------------------------------------------------------
  function nextId(slide) {
    let max = 1;
    for (const list of [slide.shapes, baseShapes(slide)]) for (const id of flatten(list).keys()) max = Math.max(max, id);
    return max + 1;
  }

  function place(shape) {
    const slide = slides[current];
    record();
    slide.shapes.push(shape);
    select(shape.id);
    changed();
    canvas.focus();
    drawCurrentNow();
    drawThumb(current);
    return shape.id;
  }

  function insert(kind, extra = {}) {
    if (readOnly || !slides[current]) return false;
    commitText();
    const shape = newShape(kind, nextId(slides[current]), model.size, extra);
    const id = place(shape);
    if (kind === 'text' && !extra.text) startText(id);
    return id;
  }

  // A picture from a file or the clipboard: PNG, JPEG, GIF and BMP go in as they are; other
  // kinds the browser can draw are turned into PNG.
  async function insertPicture(blob, name = '') {
    if (readOnly || !slides[current] || !blob) return false;
    let type = (blob.type || '').toLowerCase();
    const ext = (/\.([^.]+)$/.exec(name) || [0, ''])[1].toLowerCase();
    if (!type) type = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp' }[ext] || '';
    const bitmap = await createImageBitmap(blob).catch(() => null);
    if (!bitmap) { status.textContent = t('그림을 읽지 못했습니다.'); return false; }
    const kinds = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/bmp': 'bmp' };
    let data = blob;
    let kind = kinds[type];
    if (!kind) {
      const c = doc.createElement('canvas');
      c.width = bitmap.width;
      c.height = bitmap.height;
      c.getContext('2d').drawImage(bitmap, 0, 0);
      data = await new Promise((resolve) => c.toBlob(resolve, 'image/png'));
      kind = 'png';
    }
    const bytes = new Uint8Array(await data.arrayBuffer());
    const src = `new:picture-${++keyCount}.${kind}`;
    media.put(src, data);
    commitText();
    const shape = newShape('picture', nextId(slides[current]), model.size, { src, width: bitmap.width, height: bitmap.height, media: { ext: kind, data: base64(bytes) } });
    return place(shape);
  }

  function deleteShape() {
    if (readOnly || editing || selected === null || !slides[current]) return false;
    const gone = new Set(picked().map((s) => s.id));
    if (!gone.size) return false;
    record();
    slides[current].shapes = slides[current].shapes.filter((x) => !gone.has(x.id));
    select(null);
    changed();
    refreshCurrent();
    return true;
  }

  // One step towards the front (+1) or the back (-1) of the slide.
  function restack(step) {
    if (readOnly || selected === null || !slides[current]) return false;
    commitText();
    const list = slides[current].shapes;
    const at = list.findIndex((x) => x.id === selected);
    const to = at + step;
    if (at < 0 || to < 0 || to >= list.length) return false;
    record();
    [list[at], list[to]] = [list[to], list[at]];
    changed();
    refreshCurrent();
    return true;
  }

  // ---- clipboard -------------------------------------------------------------------------------
  // Copies the selected shape, else the current slide (the sorter has the focus or nothing is
  // selected). Pictures and text also go to the system clipboard for other programs.
  async function copy(e) {
    commitText();
    const slide = slides[current];
    if (!slide) return false;
    const shape = selected !== null ? topShape(selected) : null;
    const onSorter = e && (e.target === sorter || sorter.contains(e.target));
    if (shape && !onSorter) {
      const described = await describe(shape, (src) => media.url(src));
      clipboard = { kind: 'shape', owner: me, slide: slide.ref, shape: clone(shape), described };
      if (e && e.clipboardData) e.clipboardData.setData('text/plain', shape.text ? shape.text.paras.map(paraText).join('\n') : '');
    } else {
      const described = [];
      for (const x of slide.shapes) { const d = await describe(x, (src) => media.url(src)); if (d) described.push(d); }
      clipboard = { kind: 'slide', owner: me, slide: clone(slide), layoutName: (model.layouts[slide.layout] || {}).name, described };
      if (e && e.clipboardData) e.clipboardData.setData('text/plain', slideText(slide).lines.join('\n'));
    }
    if (e && e.clipboardData) e.clipboardData.setData('application/x-kavu-slides', String(clipboard.owner.id));
    return true;
  }

  async function cut(e) {
    if (readOnly) return false;
    const onSorter = e && (e.target === sorter || sorter.contains(e.target));
    await copy(e);
    if (clipboard.kind === 'shape' && !onSorter) return deleteShape();
    return deleteSlide();
  }

  function paste() {
    if (readOnly || !model || !clipboard) return false;
    commitText();
    const c = clipboard;
    if (c.kind === 'shape') {
      const slide = slides[current];
      if (!slide) return false;
      let n = nextId(slide);
      const mine = c.owner === me && sourceShape({ slide: c.slide, id: c.shape.id });
      let shape;
      if (mine) {
        shape = renumber(clone(c.shape), () => n++);
        shape.copyOf = { slide: c.slide, id: c.shape.id };
      } else if (c.described) {
        shape = renumber(clone(c.described.model), () => n++);
        shape.origin = c.described.origin;
        delete shape.copyOf;
        if (c.described.blob) { shape.src = `new:picture-${++keyCount}.${c.described.origin.media.ext}`; media.put(shape.src, c.described.blob); }
      } else {
        status.textContent = t('이 개체는 다른 프레젠테이션에 붙여 넣을 수 없습니다.');
        return false;
      }
      // A copy on its own slide is set off so that both show.
      if (slide.shapes.some((x) => x.x === shape.x && x.y === shape.y)) { shape.x += EMU_PT * 12; shape.y += EMU_PT * 12; }
      return place(shape);
    }
    // A slide: within its presentation a full copy; from another, a slide of a layout with the
    // same name (else the first) holding the shapes made again.
    record();
    const ref = `new-${++keyCount}`;
    let copy;
    if (c.owner === me) {
      const src = c.slide;
      const live = slides.some((x) => x.ref === src.ref);
      copy = { ...clone(src), ref, struct: live ? { copy: src.ref } : src.struct.part ? { copy: src.struct.part } : clone(src.struct), notes: src.notes };
      copy.copySource = { struct: clone(src.struct), ref: src.ref, copySource: src.copySource };
    } else {
      let li = model.layouts.findIndex((l) => l.name && l.name === c.layoutName);
      if (li < 0) li = 0;
      let n = 2 + model.layouts[li].placeholders.length;
      const shapes = c.described.map((d) => {
        const sh = renumber(clone(d.model), () => n++);
        sh.origin = d.origin;
        if (d.blob) { sh.src = `new:picture-${++keyCount}.${d.origin.media.ext}`; media.put(sh.src, d.blob); }
        return sh;
      });
      copy = { ref, struct: { layout: model.layouts[li].part }, layout: li, hidden: false, showMasterSp: true, bg: clone(c.slide.bg), shapes, notes: c.slide.notes || '' };
      // A plain background comes along; a picture or gradient one gives way to the layout's.
      if (c.slide.bg && c.slide.bg.type === 'solid') copy.struct.bg = { color: c.slide.bg.color };
      else copy.bg = null;
    }
    const at = slides.length ? current + 1 : 0;
    slides.splice(at, 0, copy);
    current = at;
    select(null);
    changed();
    refreshAll();
    return true;
  }

  // ---- zoom ------------------------------------------------------------------------------------
  function setZoom(z) {
    zoom = z === 'fit' || !(Number(z) > 0) ? 'fit' : Math.max(0.1, Math.min(4, Number(z)));
    zoomSelect.value = String(zoom);
    applyZoom();
    drawSelection();
    return zoom;
  }

  // ---- find and replace ------------------------------------------------------------------------
  function openFind(replace) {
    findbar.hidden = false;
    (replace ? replaceText : findText).focus();
    if (!replace) findText.select();
  }

  // The next place the text occurs after the last one found; it is selected in its shape.
  function findNext(needle = findText.value) {
    commitText();
    const all = findAll(slides, needle);
    if (!all.length) {
      findStatus.textContent = needle ? t('찾는 내용이 없습니다.') : '';
      found = { needle, at: -1 };
      return null;
    }
    // The matches come in reading order; the next is the one after the last found.
    const same = (a, b) => a.slide === b.slide && a.id === b.id && a.member === b.member && String(a.cell) === String(b.cell) && !!a.notes === !!b.notes && a.para === b.para && a.at === b.at;
    const here = found.needle === needle && found.at >= 0 ? all.findIndex((x) => same(x, found.match)) : -1;
    const m = all[(here + 1) % all.length];
    found = { needle, at: all.indexOf(m), match: m };
    if (m.slide !== current) go(m.slide);
    select(m.notes ? null : m.id);
    if (m.cell) cells = { id: m.id, from: m.cell, to: m.cell };
    drawCurrentNow();
    if (m.notes) notes.focus();
    findStatus.textContent = ctx.t.format('{{0}} / {{1}}', [all.indexOf(m) + 1, all.length]);
    const text = m.notes ? slides[m.slide].notes.split('\n')[m.para] : paraText(matchText(slides[m.slide], m).paras[m.para]);
    return { slide: m.slide + 1, id: m.id, para: m.para, at: m.at, count: all.length, text, ...(m.cell ? { cell: m.cell } : {}), ...(m.member !== undefined ? { member: m.member } : {}), ...(m.notes ? { notes: true } : {}) };
  }

  function replace(needle = findText.value, text = replaceText.value, all = false) {
    if (readOnly || !needle) return 0;
    commitText();
    const matches = findAll(slides, needle);
    let chosen = matches;
    if (!all) {
      const here = found.needle === needle && found.match;
      const same = here && matches.find((m) => m.slide === here.slide && m.id === here.id && m.member === here.member && String(m.cell) === String(here.cell) && !!m.notes === !!here.notes && m.para === here.para && m.at === here.at);
      if (!same) { findNext(needle); return 0; }
      chosen = [same];
    }
    if (!chosen.length) { findStatus.textContent = t('찾는 내용이 없습니다.'); return 0; }
    record();
    // From the end, so that earlier places keep their offsets.
    for (const m of [...chosen].reverse()) {
      if (m.notes) replaceInNotes(slides[m.slide], m, text);
      else replaceAt(matchText(slides[m.slide], m).paras[m.para], m.at, m.length, text);
    }
    changed();
    refreshAll();
    if (all) findStatus.textContent = ctx.t.format('{{0}}개를 바꿨습니다.', [chosen.length]);
    else { found = { needle, at: -1 }; findNext(needle); }
    return chosen.length;
  }

  const COMMANDS = {
    undo: () => undo(),
    redo: () => redo(),
    'new-slide': (a) => newSlide(a && a.layout),
    'duplicate-slide': () => duplicateSlide(),
    'delete-slide': () => deleteSlide(),
    'hide-slide': () => toggleHidden(),
    'move-slide': (a) => moveSlide(Number(a && a.from), Number(a && a.to)),
    'go-to-slide': (a) => go(Number(a && a.index)),
    show: () => show(0),
    'show-current': () => show(current),
    // The show with the presenter's panel (notes, timer, next slide); V turns it on and off.
    'presenter-view': () => show(current, true),
    print: (a) => print(a || {}),
    'print-handouts': (a = {}) => print({ layout: 'handouts', perPage: a.perPage }),
    'print-notes': () => print({ layout: 'notes' }),
    format: (a = {}) => format({ run: a.run, para: a.para }),
    bold: () => format({ run: { b: 'toggle' } }),
    italic: () => format({ run: { i: 'toggle' } }),
    underline: () => format({ run: { u: 'toggle' } }),
    'align-l': () => format({ para: { algn: 'l' } }),
    'align-ctr': () => format({ para: { algn: 'ctr' } }),
    'align-r': () => format({ para: { algn: 'r' } }),
    'align-just': () => format({ para: { algn: 'just' } }),
    bullets: () => format({ para: { bullet: bulletOn('•') ? 'none' : 'char' } }),
    numbering: () => format({ para: { bullet: bulletOn('1.') ? 'none' : 'num' } }),
    'shape-fill': (a = {}) => shapeColour('fill', a.color),
    'shape-line': (a = {}) => shapeColour('line', a.color),
    'insert-text-box': (a = {}) => insert('text', a),
    'insert-rect': () => insert('rect'),
    'insert-ellipse': () => insert('ellipse'),
    'insert-line': () => insert('line'),
    'insert-arrow': () => insert('arrow'),
    'insert-table': (a = {}) => insert('table', { rows: Number(a.rows) || 3, cols: Number(a.cols) || 3, cells: a.cells }),
    'insert-picture': (a) => {
      if (a && a.data) return insertPicture(a.data instanceof Blob ? a.data : new Blob([a.data], { type: a.type || '' }), a.name || '');
      if (!readOnly) pictureFile.click();
      return true;
    },
    'delete-shape': () => deleteShape(),
    'bring-forward': () => restack(1),
    'send-backward': () => restack(-1),
    'select-shape': (a = {}) => {
      commitText();
      lastText = null;
      select(topShape(Number(a.id)) ? Number(a.id) : null);
      drawSelection();
      updateFormatState();
      canvas.focus();
      return selected !== null;
    },
    'select-shapes': (a = {}) => {
      commitText();
      const ids = (a.ids || []).map(Number).filter((id) => topShape(id));
      select(ids.length ? ids[0] : null);
      also = ids.slice(1);
      drawSelection();
      updateFormatState();
      return ids.length;
    },
    'select-cells': (a = {}) => {
      commitText();
      const s = topShape(Number(a.id));
      if (!s || !s.rows) return false;
      select(s.id);
      cells = { id: s.id, from: a.from, to: a.to || a.from };
      drawSelection();
      return pickedCells(s).length;
    },
    copy: () => copy(null),
    cut: () => cut(null),
    paste: () => paste(),
    zoom: (a = {}) => setZoom(a.zoom),
    find: (a) => (a && a.text !== undefined ? findNext(String(a.text)) : openFind(false)),
    'find-next': () => findNext(),
    replace: (a) => (a && a.find !== undefined ? replace(String(a.find), String(a.with || ''), !!a.all) : (findbar.hidden ? openFind(true) : replace())),
    'replace-all': () => replace(findText.value, replaceText.value, true),
  };

  // Whether the first paragraph formatting would go to already has this bullet.
  function bulletOn(text) {
    const s = target();
    const p = s && s.text && s.text.paras[0];
    return !!(p && p.bullet && (text === '1.' ? /^\d+\.$/.test(p.bullet.text) : !/^\d+\.$/.test(p.bullet.text)));
  }

  const onClick = (e) => {
    const b = e.target.closest && e.target.closest('[data-cmd]');
    if (!b) return;
    const fn = COMMANDS[b.dataset.cmd];
    if (fn) fn();
  };
  ribbon.addEventListener('click', onClick);
  findbar.addEventListener('click', onClick);
  // Buttons keep the focus where it is, so that the text being edited keeps its selection.
  ribbon.addEventListener('mousedown', (e) => { if (e.target.closest && e.target.closest('button')) e.preventDefault(); });
  ribbon.addEventListener('change', (e) => {
    const f = e.target.dataset && e.target.dataset.format;
    if (f === 'font') format({ run: { font: fontSelect.value } });
    else if (f === 'sz') format({ run: { sz: Number(sizeSelect.value) } });
    else if (f === 'color') format({ run: { color: e.target.value } });
    else if (f === 'fill' || f === 'line') shapeColour(f, e.target.value);
    else if (e.target === zoomSelect) setZoom(zoomSelect.value);
  });
  pictureFile.addEventListener('change', () => {
    const f = pictureFile.files && pictureFile.files[0];
    if (f) insertPicture(f, f.name);
    pictureFile.value = '';
  });
  findText.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); findNext(); } });
  replaceText.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); replace(); } });
  findbar.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.preventDefault(); findbar.hidden = true; canvas.focus(); } });
  q('.sl-find-close').addEventListener('click', () => { findbar.hidden = true; canvas.focus(); });

  // Copy, cut and paste of shapes and slides (not while text is edited or typed elsewhere).
  const clipTarget = (e) => !editing && e.target !== notes && !findbar.contains(e.target) && (canvas.contains(e.target) || sorter.contains(e.target) || e.target === canvas || e.target === sorter);
  element.addEventListener('copy', (e) => { if (clipTarget(e) && slides[current]) { e.preventDefault(); copy(e); } });
  element.addEventListener('cut', (e) => { if (clipTarget(e) && slides[current] && !readOnly) { e.preventDefault(); cut(e); } });
  element.addEventListener('paste', (e) => {
    if (!clipTarget(e) || readOnly || !model) return;
    e.preventDefault();
    const data = e.clipboardData;
    const ours = data && data.getData('application/x-kavu-slides');
    if (clipboard && (ours || !data || !data.types.length) && (!ours || ours === String(clipboard.owner.id))) { paste(); return; }
    const file = data && [...data.files].find((f) => f.type.startsWith('image/'));
    if (file) { insertPicture(file, file.name); return; }
    const text = data && data.getData('text/plain');
    if (text) insert('text', { text });
    else if (clipboard) paste();
  });

  label();

  // ---- the engine object ---------------------------------------------------------------------
  function errorText(e, name) {
    const m = String((e && e.message) || e || '');
    if (/older binary form/.test(m)) return t('예전 형식의 파일이라 열 수 없습니다. PPTX로 저장한 뒤 여세요.');
    if (/not a presentation package|no presentation part|is not a presentation/.test(m)) return `${t('열 수 없는 파일입니다:')} ${name}`;
    return `${t('프레젠테이션을 열지 못했습니다:')} ${m}`;
  }

  async function openBytes(bytes, name) {
    const ext = (/\.([^.]+)$/.exec(name || '') || [0, ''])[1].toLowerCase();
    if (ext === 'thmx') throw new Error(`${t('이 형식은 아직 열 수 없습니다:')} ${name}`);
    let r;
    try {
      r = await client.request({ op: 'open', bytes }, []);
    } catch (e) {
      throw new Error(errorText(e, name));
    }
    if (r.error) throw new Error(errorText(new Error(r.error), name));
    media.reset();
    fromModel(JSON.parse(r.model));
    let report = {};
    try { report = JSON.parse(r.report || '{}'); } catch { /* a report is advice only */ }
    odfLosses = report.converted === 'odp' ? (report.issues || []).map((i) => i.message) : null;
    fileName = name;
    fillLayouts();
    refreshAll();
  }

  async function exportBytes(format) {
    commitText();
    if (!model) throw new Error(t('열린 프레젠테이션이 없습니다.'));
    if (format === 'md') return new Blob([toMarkdown(slides)], { type: 'text/markdown' });
    if (format === 'json-md') {
      const body = { format: 'kavu-slides', name: fileName, slides: slides.map((s, i) => ({ index: i + 1, ...slideText(s), notes: s.notes || '', hidden: !!s.hidden })), markdown: toMarkdown(slides) };
      return new Blob([JSON.stringify(body, null, 2)], { type: 'application/json' });
    }
    if (ODF[format] && odfLosses && odfLosses.length) {
      throw new Error(`${t('이 OpenDocument 파일에는 편집기가 읽지 못한 내용이 있어 ODP로 다시 쓰면 사라집니다. PPTX로 내보내세요:')} ${odfLosses.join(' ')}`);
    }
    const r = await client.request({ op: 'save', edits: edits(format === 'show' ? '' : format) });
    return ODF[format] ? new Blob([r.bytes], { type: ODF[format] }) : r.bytes;
  }

  return {
    async start() {
      await client.start();
    },
    open: (bytes, name) => openBytes(bytes, name),
    async newDocument() {
      const r = await client.request({ op: 'blank' });
      await openBytes(r.bytes, UNTITLED);
    },
    export: (format) => exportBytes(format),
    untitledName: () => UNTITLED,
    saveFormat(name) {
      const ext = (/\.([^.]+)$/.exec(name || '') || [0, ''])[1].toLowerCase();
      // An OpenDocument presentation is saved as OpenDocument, never as PPTX bytes under its
      // own name (a file whose opening left something out is refused; see exportBytes).
      if (ext === 'odp' || ext === 'otp') return ext;
      return FORMATS.includes(ext) && ext !== 'md' && ext !== 'json-md' ? ext : 'pptx';
    },
    rename(name) { fileName = name; },
    read() {
      return { slides: slides.map((s, i) => ({ index: i + 1, ...slideText(s), notes: s.notes || '', hidden: !!s.hidden })) };
    },
    getSelection() {
      const sel = doc.getSelection();
      return { slide: current + 1, shape: selected, shapes: picked().map((x) => x.id), text: editing && sel ? String(sel) : '' };
    },
    execute(command, args) {
      const fn = COMMANDS[command];
      if (!fn) throw new Error(`${t('알 수 없는 명령:')} ${command}`);
      return fn(args);
    },
    undo: () => undo(),
    redo: () => redo(),
    print: () => print(),
    // Every slide shown in the show as a picture (the site's notes).
    async renderImages(o = {}) {
      commitText();
      const scale = Number(o.scale) > 0 ? Number(o.scale) : 1;
      const out = [];
      for (let i = 0; i < slides.length; i++) {
        if (slides[i].hidden) continue;
        out.push({ page: i + 1, ...(await slidePicture(doc, model, slides[i], media, scale)) });
      }
      return out;
    },
    // One slide (the current one by default) as a PNG in Base64.
    async capture(o = {}) {
      commitText();
      const index = Number.isInteger(o.slide) ? o.slide - 1 : current;
      if (!slides[index]) throw new Error(`${t('슬라이드가 없습니다:')} ${o.slide}`);
      const pic = await slidePicture(doc, model, slides[index], media, Number(o.scale) > 0 ? Number(o.scale) : 1);
      const bytes = new Uint8Array(await pic.blob.arrayBuffer());
      let bin = '';
      for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return { slide: index + 1, mimeType: 'image/png', width: pic.width, height: pic.height, data: btoa(bin) };
    },
    tools: {
      'slides.list': () => ({ count: slides.length, current: current + 1, slides: slides.map((s, i) => ({ index: i + 1, title: slideText(s).title, hidden: !!s.hidden })) }),
      'slides.goTo': (a = {}) => { go(Number(a.index) - 1); return { current: current + 1 }; },
    },
    setReadOnly(on) {
      readOnly = !!on;
      commitText();
      notes.disabled = readOnly;
      ribbon.querySelectorAll('[data-cmd]').forEach((b) => {
        if (!['show', 'show-current', 'presenter-view', 'print', 'print-handouts', 'print-notes', 'find'].includes(b.dataset.cmd)) b.disabled = readOnly;
      });
      layoutSelect.disabled = readOnly;
      for (const c of ribbon.querySelectorAll('select[data-format], input[data-format]')) c.disabled = readOnly;
      replaceText.disabled = readOnly;
      drawSorter();
    },
    applyLocale() { label(); },
    focus() { canvas.focus(); },
    acknowledgeSaved() {},
    dispose() {
      client.dispose();
      media.reset();
    },
    // For tests and the show: the live state.
    get state() { return { slides, current, model }; },
  };
}
