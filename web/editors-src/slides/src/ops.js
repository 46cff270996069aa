// Edits of the slide model the editor makes in the page: formatting set on runs and paragraphs,
// shapes made in the editor (drawn from the same model the engine reads), shapes described so
// that another presentation can rebuild them, and finding text.
import { paraText } from './render.js';

export const EMU_IN = 914400;
const clone = (v) => JSON.parse(JSON.stringify(v));

// ---- formatting --------------------------------------------------------------------------------
// What a run's `set` changes in how the run is drawn.
function show(run, set) {
  const r = { ...run, set: { ...(run.set || {}), ...set } };
  if ('b' in set) r.b = set.b || undefined;
  if ('i' in set) r.i = set.i || undefined;
  if ('u' in set) r.u = set.u ? 'sng' : undefined;
  if ('sz' in set) r.sz = set.sz;
  if ('color' in set) r.color = set.color;
  if ('font' in set) { r.font = set.font; r.ea = set.font; }
  return r;
}

// Splits a paragraph's runs at the text offsets `from` and `to` and sets `set` on those between
// (a line break counts as one character). An empty range on an empty paragraph sets its end mark.
export function formatRuns(para, from, to, set) {
  const out = [];
  let at = 0;
  for (const run of para.runs || []) {
    const len = run.br ? 1 : (run.t || '').length;
    const a = at;
    const b = at + len;
    at = b;
    if (b <= from || a >= to || !len) { out.push(run); continue; }
    if (run.br) { out.push(show(run, set)); continue; }
    const cut = [Math.max(a, from), Math.min(b, to)];
    if (cut[0] > a) out.push({ ...run, t: run.t.slice(0, cut[0] - a) });
    out.push(show({ ...run, t: run.t.slice(cut[0] - a, cut[1] - a) }, set));
    if (cut[1] < b) out.push({ ...run, t: run.t.slice(cut[1] - a) });
  }
  para.runs = out;
  if (!paraText(para)) para.end = show(para.end || {}, set);
}

const BULLET_INDENT = 342900;

export function formatParagraph(para, set, number = 1) {
  para.set = { ...(para.set || {}), ...set };
  if (set.algn) para.algn = set.algn;
  if (set.bullet) {
    if (set.bullet === 'none') para.bullet = null;
    else {
      para.bullet = { text: set.bullet === 'num' ? `${number}.` : '•' };
      if (!para.marL) { para.marL = BULLET_INDENT; para.indent = -BULLET_INDENT; }
    }
  }
}

// Where a text is in a shape's paragraphs: offsets over the paragraphs joined with "\n".
export function locate(paras, offset) {
  let acc = 0;
  for (let i = 0; i < paras.length; i++) {
    const len = paraText(paras[i]).length;
    if (offset <= acc + len) return { para: i, at: offset - acc };
    acc += len + 1;
  }
  const last = paras.length - 1;
  return { para: Math.max(0, last), at: last >= 0 ? paraText(paras[last]).length : 0 };
}

// Sets run formatting on the text between two offsets of a shape's text (all of it without a
// range) and paragraph formatting on the paragraphs the range touches.
export function formatText(text, range, { run, para }) {
  const paras = text.paras || [];
  const total = paras.map(paraText).join('\n').length;
  const { start = 0, end = total } = range || {};
  const a = locate(paras, start);
  const b = locate(paras, end);
  // An empty range formats its whole paragraph.
  const whole = start === end;
  let number = 0;
  for (let i = 0; i < paras.length; i++) {
    if (paras[i].bullet && /^\d+\.$/.test(paras[i].bullet.text)) number += 1;
    if (i < a.para || i > b.para) continue;
    if (run) {
      const len = paraText(paras[i]).length;
      const from = whole || i > a.para ? 0 : a.at;
      const to = whole || i < b.para ? len : b.at;
      formatRuns(paras[i], from, to, run);
    }
    if (para) formatParagraph(paras[i], para, para.bullet === 'num' ? ++number : 1);
  }
}

// Whether every run the range covers already has the property (B, I and U toggle).
export function allRuns(text, range, test) {
  const paras = text.paras || [];
  const total = paras.map(paraText).join('\n').length;
  const { start = 0, end = total } = range || {};
  const a = locate(paras, start);
  const b = locate(paras, end);
  let seen = false;
  for (let i = a.para; i <= b.para && i < paras.length; i++) {
    let at = 0;
    for (const r of paras[i].runs || []) {
      const len = r.br ? 0 : (r.t || '').length;
      const lo = i === a.para && start !== end ? a.at : 0;
      const hi = i === b.para && start !== end ? b.at : Infinity;
      if (len && at + len > lo && at < hi) { seen = true; if (!test(r)) return false; }
      at += len;
    }
  }
  return seen;
}

// ---- shapes made in the editor -----------------------------------------------------------------
const INS = [91440, 45720, 91440, 45720];

function paragraph(text, look) {
  return { lvl: 0, algn: look.algn || 'l', marL: 0, indent: 0, runs: text ? [{ ...look.run, t: text, set: { ...look.run.set } }] : [], end: { ...look.run } };
}

// The model of a new shape: kind "text", "rect", "ellipse", "line", "arrow", "table" (rows ×
// cols) or "picture" (src, with its media). Its `origin` says how the engine makes it.
export function newShape(kind, id, size, extra = {}) {
  const w = size.cx;
  const h = size.cy;
  const box = (cx, cy) => ({ x: Math.round((w - cx) / 2), y: Math.round((h - cy) / 2), cx: Math.round(cx), cy: Math.round(cy) });
  const dark = { sz: 18, color: '#000000', set: { sz: 18, color: '#000000' } };
  const light = { sz: 18, color: '#ffffff', set: { sz: 18, color: '#ffffff' } };
  if (kind === 'text') {
    const text = extra.text || '';
    const lines = text.split(/\r?\n/);
    return {
      kind: 'sp', id, name: `TextBox ${id - 1}`, ...box(w * 0.5, EMU_IN * 0.4 * Math.max(1, lines.length)), geom: { prst: 'rect', av: {} },
      fill: null, line: null,
      text: { ins: INS, anchor: 't', paras: lines.map((l) => paragraph(l, { run: dark })) },
      origin: { kind: 'sp', txBox: true },
    };
  }
  if (kind === 'rect' || kind === 'ellipse') {
    return {
      kind: 'sp', id, name: `${kind === 'rect' ? 'Rectangle' : 'Oval'} ${id - 1}`, ...box(w * 0.25, h * 0.25), geom: { prst: kind, av: {} },
      fill: { type: 'solid', color: '#4472c4', alpha: 1 }, line: { color: '#2f528f', w: 12700, alpha: 1 },
      text: { ins: INS, anchor: 'ctr', paras: [paragraph('', { algn: 'ctr', run: light })] },
      setFill: '#4472c4', setLine: '#2f528f',
      origin: { kind: 'sp', prst: kind },
    };
  }
  if (kind === 'line' || kind === 'arrow') {
    return {
      kind: 'cxn', id, name: `${kind === 'arrow' ? 'Straight Arrow Connector' : 'Straight Connector'} ${id - 1}`, ...box(w * 0.3, 0), geom: { prst: 'line', av: {} },
      fill: null, line: { color: '#000000', w: 19050, alpha: 1, ...(kind === 'arrow' ? { tail: { type: 'triangle' } } : {}) },
      setLine: '#000000',
      origin: { kind: 'cxn', arrow: kind === 'arrow' },
    };
  }
  if (kind === 'table') {
    const rows = Math.max(1, Math.min(50, extra.rows || 3));
    const cols = Math.max(1, Math.min(20, extra.cols || 3));
    const cells = extra.cells || [];
    const cw = Math.round((w * 0.8) / cols);
    const rh = 370840;
    const border = { color: '#000000', w: 12700, alpha: 1 };
    const rowsModel = Array.from({ length: rows }, (_, r) => ({
      h: rh,
      cells: Array.from({ length: cols }, (_, c) => ({
        margins: INS, borders: { lnL: border, lnR: border, lnT: border, lnB: border },
        text: { paras: [paragraph((cells[r] && cells[r][c]) || '', { run: dark })] },
      })),
    }));
    return {
      kind: 'frame', type: 'table', id, name: `Table ${id - 1}`, ...box(cw * cols, rh * rows), cols: Array(cols).fill(cw), rows: rowsModel,
      origin: { kind: 'table', cells: Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => (cells[r] && cells[r][c]) || '')) },
    };
  }
  if (kind === 'picture') {
    // Fits the picture's own proportions into half the slide.
    const ratio = extra.width && extra.height ? extra.width / extra.height : 4 / 3;
    let cx = w * 0.5;
    let cy = cx / ratio;
    if (cy > h * 0.6) { cy = h * 0.6; cx = cy * ratio; }
    return {
      kind: 'pic', id, name: `Picture ${id - 1}`, ...box(cx, cy), src: extra.src, line: null,
      origin: { kind: 'pic', media: extra.media },
    };
  }
  throw new Error(`unknown shape: ${kind}`);
}

// Every drawing id a shape holds (a group's members after it), as the engine numbers a copy.
export function shapeIds(s, out = []) {
  out.push(s.id);
  if (s.kind === 'grp') for (const c of s.children || []) shapeIds(c, out);
  return out;
}

export function renumber(s, next) {
  s.id = next();
  if (s.kind === 'grp') for (const c of s.children || []) renumber(c, next);
  return s;
}

// The runs of a text as the engine rebuilds them: explicit formatting on every run (a shape
// rebuilt in another presentation cannot lean on this one's styles).
export function explicitParas(text) {
  return (text.paras || []).map((p) => ({
    set: { algn: p.algn || 'l', ...(p.bullet ? { bullet: /^\d+\.$/.test(p.bullet.text) ? 'num' : 'char' } : {}) },
    runs: (p.runs || []).map((r) => {
      const set = { sz: r.sz || 18, color: r.color || '#000000', b: !!r.b, i: !!r.i, u: !!r.u };
      if (r.font) set.font = r.font;
      return r.br ? { br: true, set } : { t: r.t || '', set };
    }),
  }));
}

// How another presentation makes this shape again, or null when it cannot (groups, charts,
// custom outlines): {origin, model} with the model ready to draw there.
export async function describe(s, mediaUrl) {
  const fill = s.fill && s.fill.type === 'solid' ? s.fill.color : s.fill ? undefined : 'none';
  const line = s.line ? s.line.color : 'none';
  if ((s.kind === 'sp' || s.kind === 'cxn') && !(s.geom && s.geom.paths)) {
    const prst = (s.geom && s.geom.prst) || 'rect';
    const origin = s.kind === 'cxn'
      ? { kind: 'cxn', arrow: !!(s.line && s.line.tail) }
      : { kind: 'sp', prst, txBox: !s.fill && !s.line };
    const model = clone(s);
    // A title stays a title (outlines and reading order find it); other placeholders become
    // plain shapes, since the other presentation's layouts need not have them.
    const title = s.ph && (s.ph.type === 'title' || s.ph.type === 'ctrTitle');
    if (title) { origin.ph = 'title'; model.ph = { type: 'title' }; } else delete model.ph;
    if (model.text) for (const p of model.text.paras) for (const r of p.runs) r.set = { sz: r.sz, color: r.color, b: !!r.b, i: !!r.i, u: !!r.u, ...(r.font ? { font: r.font } : {}) };
    model.rebuilt = true;
    if (fill) model.setFill = fill;
    model.setLine = line;
    return { origin, model };
  }
  if (s.kind === 'pic' && s.src && mediaUrl(s.src)) {
    const bytes = new Uint8Array(await (await fetch(mediaUrl(s.src))).arrayBuffer());
    const ext = (/\.([^.]+)$/.exec(s.src) || [0, 'png'])[1].toLowerCase();
    if (!['png', 'jpg', 'jpeg', 'gif', 'bmp'].includes(ext)) return null;
    const model = clone(s);
    delete model.ph;
    delete model.crop;
    return { origin: { kind: 'pic', media: { ext, data: base64(bytes) } }, model, blob: new Blob([bytes], { type: `image/${ext === 'jpg' ? 'jpeg' : ext}` }) };
  }
  if (s.kind === 'frame' && s.type === 'table') {
    const cells = (s.rows || []).map((r) => (r.cells || []).map((c) => (c.text ? c.text.paras.map(paraText).join(' ') : '')));
    return { origin: { kind: 'table', cells }, model: clone(s) };
  }
  return null;
}

export function base64(bytes) {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

// ---- find and replace --------------------------------------------------------------------------
// Every place a text occurs, slide by slide, shape by shape: the shapes' text, their table
// cells, the members of their groups, then the slide's notes, paragraph by paragraph;
// case-insensitive unless asked. A match names its top-level shape (`id`) and, inside it, the
// cell (`cell: [r, c]`) or group member (`member`), or the notes (`notes: true`).
export function findAll(slides, needle, { matchCase = false } = {}) {
  const out = [];
  if (!needle) return out;
  const want = matchCase ? needle : needle.toLowerCase();
  const scan = (texts, where) => texts.forEach((t, pi) => {
    const hay = matchCase ? t : t.toLowerCase();
    for (let at = hay.indexOf(want); at >= 0; at = hay.indexOf(want, at + want.length)) out.push({ ...where, para: pi, at, length: needle.length });
  });
  slides.forEach((slide, si) => {
    const inside = (s, top) => {
      const where = top === s.id ? { slide: si, id: top } : { slide: si, id: top, member: s.id };
      if (s.text) scan(s.text.paras.map(paraText), where);
      (s.rows || []).forEach((row, r) => (row.cells || []).forEach((c, ci) => {
        if (c.text) scan(c.text.paras.map(paraText), { ...where, cell: [r, ci] });
      }));
      for (const child of s.children || []) inside(child, top);
    };
    for (const s of slide.shapes) inside(s, s.id);
    if (slide.notes) scan(slide.notes.split('\n'), { slide: si, id: null, notes: true });
  });
  return out;
}

// The text a match lies in (the notes are plain text and have none).
export function matchText(slide, m) {
  if (m.notes) return null;
  const find = (list, id) => {
    for (const s of list || []) {
      if (s.id === id) return s;
      const hit = find(s.children, id);
      if (hit) return hit;
    }
    return null;
  };
  const top = find(slide.shapes, m.id);
  const shape = m.member !== undefined ? find(top && top.children, m.member) : top;
  if (!shape) return null;
  if (m.cell) return shape.rows && shape.rows[m.cell[0]] && shape.rows[m.cell[0]].cells[m.cell[1]].text;
  return shape.text;
}

// Replaces one found text in a slide's notes.
export function replaceInNotes(slide, m, text) {
  const lines = slide.notes.split('\n');
  const line = lines[m.para];
  lines[m.para] = line.slice(0, m.at) + text + line.slice(m.at + m.length);
  slide.notes = lines.join('\n');
}

// Replaces one found text in its paragraph: the first run it starts in takes the new text, the
// rest of the found text leaves the runs it covered.
export function replaceAt(para, at, length, text) {
  const out = [];
  let pos = 0;
  let placed = false;
  for (const run of para.runs || []) {
    const len = run.br ? 1 : (run.t || '').length;
    const a = pos;
    const b = pos + len;
    pos = b;
    if (b <= at || a >= at + length || (run.br && !(a >= at && a < at + length))) {
      if (!placed && a >= at + length && !length) { out.push({ ...run, t: text }); placed = true; }
      out.push(run);
      continue;
    }
    if (run.br) continue;
    const keepHead = run.t.slice(0, Math.max(0, at - a));
    const keepTail = run.t.slice(Math.min(len, at + length - a));
    const t = keepHead + (placed ? '' : text) + keepTail;
    placed = true;
    if (t) out.push({ ...run, t });
  }
  if (!placed) out.push({ ...((para.runs || []).find((r) => !r.br) || para.end || {}), t: text });
  para.runs = out;
}
