// Pages drawn through CanvasKit (Skia compiled to WebAssembly) instead of the browser's canvas.
// The engine paints through the 2D canvas interface; `SkiaCanvas` offers the part of it the
// engine uses, on a CanvasKit raster surface, so the engine's own painting runs unchanged.
// Text is drawn with the same free faces the browser path registers, loaded here as CanvasKit
// typefaces slice by slice: a glyph whose slice has not arrived yet is noted, and the page is
// drawn again once it has (as with pictures).

import CanvasKitInit from 'canvaskit-wasm/bin/canvaskit.js';
import { faceFor } from './fonts.js';

let CK = null;

export async function startCanvasKit(wasmUrl) {
  CK ||= await CanvasKitInit({ locateFile: () => wasmUrl });
  return CK;
}

export const canvasKitReady = () => CK !== null;

// ---- fonts -------------------------------------------------------------------------------------

let faces = null;          // [{family, weight, file, ranges: [[lo, hi]…]}] from the fonts manifest
let fontBase = null;
const typefaces = new Map(); // file -> Typeface, or null while loading, false when it failed
const loading = new Set();

export function skiaFonts(base, list) {
  fontBase = base;
  faces = (list || []).map((f) => ({ ...f, ranges: rangesOf(f.unicodeRange) }));
}

function rangesOf(css) {
  const out = [];
  for (const part of String(css || 'U+0-10FFFF').split(',')) {
    const m = /U\+([0-9a-f?]+)(?:-([0-9a-f]+))?/i.exec(part.trim());
    if (!m) continue;
    if (m[1].includes('?')) out.push([parseInt(m[1].replace(/\?/g, '0'), 16), parseInt(m[1].replace(/\?/g, 'f'), 16)]);
    else out.push([parseInt(m[1], 16), parseInt(m[2] || m[1], 16)]);
  }
  return out;
}

function load(face) {
  if (typefaces.has(face.file)) return;
  typefaces.set(face.file, null);
  const job = fetch(new URL(face.file, fontBase)).then((r) => {
    if (!r.ok) throw new Error(String(r.status));
    return r.arrayBuffer();
  }).then((buf) => { typefaces.set(face.file, CK.Typeface.MakeTypefaceFromData(buf) || false); })
    .catch(() => { typefaces.set(face.file, false); })
    .finally(() => loading.delete(job));
  loading.add(job);
}

export const fontsPending = () => loading.size > 0;
export const whenFontsSettle = () => Promise.allSettled([...loading]);

// The faces standing in for a font request, heaviest match first: [free family, weight, embolden].
function stand(family, bold) {
  const [free, weight] = faceFor(family);
  if (!bold) return [free, weight, false];
  // The headline faces have no bold of their own: the browser thickens them, and so do we.
  return weight === 800 ? [free, 800, true] : [free, 700, false];
}

const faceCache = new Map(); // `${free}|${weight}|${code>>8}` -> face or null

function faceOf(free, weight, code) {
  const key = `${free}|${weight}|${code >> 7}`;
  let list = faceCache.get(key);
  if (!list) {
    list = faces.filter((f) => f.family === free && f.weight === weight);
    faceCache.set(key, list);
  }
  for (const f of list) for (const [lo, hi] of f.ranges) if (code >= lo && code <= hi) return f;
  return null;
}

// The typeface for one character, with the other free family as fallback; null draws nothing.
function typefaceFor(request, code) {
  const [free, weight] = request;
  let f = faceOf(free, weight, code);
  if (!f) f = faceOf(free === 'Nanum Myeongjo' ? 'Nanum Gothic' : 'Nanum Myeongjo', 400, code);
  if (!f) return null;
  const tf = typefaces.get(f.file);
  if (tf === undefined) { load(f); return null; }
  return tf || null;
}

const fonts = new Map(); // typeface id + size + embolden -> Font
const typefaceIds = new WeakMap();
let nextTypeface = 1;

function fontFor(tf, size, embolden) {
  let id = typefaceIds.get(tf);
  if (!id) { id = nextTypeface++; typefaceIds.set(tf, id); }
  const key = `${id}|${size}|${embolden ? 1 : 0}`;
  let f = fonts.get(key);
  if (!f) {
    if (fonts.size > 400) { for (const v of fonts.values()) v.delete(); fonts.clear(); }
    f = new CK.Font(tf, size);
    f.setSubpixel(true);
    f.setEdging(CK.FontEdging.AntiAlias);
    f.setHinting(CK.FontHinting.None);
    f.setLinearMetrics(true);
    if (embolden) f.setEmbolden(true);
    fonts.set(key, f);
  }
  return f;
}

/** Parses a CSS font shorthand as the engine writes it: "[italic] [bold|NNN] 13.3px "Family", …". */
export function parseFont(css) {
  const m = /^\s*(?:(italic|oblique|normal)\s+)?(?:(small-caps)\s+)?(?:(bold|bolder|normal|[1-9]00)\s+)?([\d.]+)px\s+(.+)$/i.exec(String(css));
  if (!m) return null;
  const weight = m[3] ? (/^bold/i.test(m[3]) ? 700 : m[3] === 'normal' ? 400 : Number(m[3])) : 400;
  const first = m[5].split(',')[0].trim().replace(/^["']|["']$/g, '');
  return { italic: !!m[1] && m[1] !== 'normal', bold: weight >= 600, size: Number(m[4]), family: first };
}

// ---- colours and paints ------------------------------------------------------------------------

const colours = new Map();
function colour(s) {
  let c = colours.get(s);
  if (!c) {
    try { c = CK.parseColorString(String(s)); } catch { c = CK.BLACK; }
    if (colours.size > 1000) colours.clear();
    colours.set(s, c);
  }
  return c;
}

class Gradient {
  constructor(kind, args) { this.kind = kind; this.args = args; this.stops = []; }
  addColorStop(at, c) { this.stops.push([Number(at), colour(c)]); }
  shader() {
    const stops = [...this.stops].sort((a, b) => a[0] - b[0]);
    if (!stops.length) return null;
    const cols = stops.map((s) => s[1]);
    const pos = stops.map((s) => s[0]);
    const a = this.args;
    if (this.kind === 'linear') return CK.Shader.MakeLinearGradient([a[0], a[1]], [a[2], a[3]], cols, pos, CK.TileMode.Clamp);
    return CK.Shader.MakeTwoPointConicalGradient([a[0], a[1]], a[2], [a[3], a[4]], a[5], cols, pos, CK.TileMode.Clamp);
  }
}

class Pattern {
  constructor(image, repeat) { this.image = image; this.repeat = repeat || 'repeat'; }
  shader() {
    const rx = this.repeat === 'repeat' || this.repeat === 'repeat-x' ? CK.TileMode.Repeat : CK.TileMode.Decal;
    const ry = this.repeat === 'repeat' || this.repeat === 'repeat-y' ? CK.TileMode.Repeat : CK.TileMode.Decal;
    return this.image.makeShaderOptions(rx, ry, CK.FilterMode.Linear, CK.MipmapMode.None);
  }
}

// Pictures the engine hands over (bitmaps, canvases) become CanvasKit images once.
const images = new WeakMap();
function skImage(src) {
  if (!src) return null;
  if (src instanceof SkiaCanvas) return src.snapshot();
  let img = images.get(src);
  if (img) return img;
  const w = src.width;
  const h = src.height;
  if (!w || !h) return null;
  const c = new OffscreenCanvas(w, h);
  const g = c.getContext('2d');
  g.drawImage(src, 0, 0);
  const data = g.getImageData(0, 0, w, h).data;
  img = CK.MakeImage({ width: w, height: h, colorType: CK.ColorType.RGBA_8888, alphaType: CK.AlphaType.Unpremul, colorSpace: CK.ColorSpace.SRGB }, data, 4 * w);
  if (img) images.set(src, img);
  return img;
}

// ---- the 2D context ----------------------------------------------------------------------------

const STATE = () => ({
  fillStyle: '#000000', strokeStyle: '#000000', lineWidth: 1, lineCap: 'butt', lineJoin: 'miter', miterLimit: 10,
  dash: [], dashOffset: 0, globalAlpha: 1, font: '10px sans-serif', parsed: null, textAlign: 'start', textBaseline: 'alphabetic',
  m: [1, 0, 0, 1, 0, 0], // a b c d e f, as the 2D canvas keeps it
});

const mul = (p, q) => [
  p[0] * q[0] + p[2] * q[1], p[1] * q[0] + p[3] * q[1],
  p[0] * q[2] + p[2] * q[3], p[1] * q[2] + p[3] * q[3],
  p[0] * q[4] + p[2] * q[5] + p[4], p[1] * q[4] + p[3] * q[5] + p[5],
];
const toSk = (m) => [m[0], m[2], m[4], m[1], m[3], m[5], 0, 0, 1];

export class SkiaContext2D {
  constructor(canvas) {
    this.canvas = canvas;
    this.s = STATE();
    this.stack = [];
    this.path = new CK.PathBuilder();
    this.missing = 0; // glyphs left undrawn for want of their slice
    this.filter = 'none';
    this.shadowBlur = 0; this.shadowColor = 'transparent'; this.shadowOffsetX = 0; this.shadowOffsetY = 0;
    this.imageSmoothingEnabled = true;
  }

  get sk() { return this.canvas.surface.getCanvas(); }
  reset() { this.s = STATE(); this.stack = []; this.path.delete(); this.path = new CK.PathBuilder(); }

  // State
  save() { this.stack.push({ ...this.s, dash: [...this.s.dash], m: [...this.s.m] }); this.sk.save(); }
  restore() { if (!this.stack.length) return; this.s = this.stack.pop(); this.sk.restore(); }
  get fillStyle() { return this.s.fillStyle; }
  set fillStyle(v) { this.s.fillStyle = v; }
  get strokeStyle() { return this.s.strokeStyle; }
  set strokeStyle(v) { this.s.strokeStyle = v; }
  get lineWidth() { return this.s.lineWidth; }
  set lineWidth(v) { if (v > 0 && Number.isFinite(v)) this.s.lineWidth = v; }
  get lineCap() { return this.s.lineCap; }
  set lineCap(v) { this.s.lineCap = v; }
  get lineJoin() { return this.s.lineJoin; }
  set lineJoin(v) { this.s.lineJoin = v; }
  get miterLimit() { return this.s.miterLimit; }
  set miterLimit(v) { this.s.miterLimit = v; }
  get globalAlpha() { return this.s.globalAlpha; }
  set globalAlpha(v) { if (v >= 0 && v <= 1) this.s.globalAlpha = v; }
  get font() { return this.s.font; }
  set font(v) { const p = parseFont(v); if (p) { this.s.font = v; this.s.parsed = p; } }
  get textAlign() { return this.s.textAlign; }
  set textAlign(v) { this.s.textAlign = v; }
  get textBaseline() { return this.s.textBaseline; }
  set textBaseline(v) { this.s.textBaseline = v; }
  get lineDashOffset() { return this.s.dashOffset; }
  set lineDashOffset(v) { this.s.dashOffset = v; }
  setLineDash(d) { this.s.dash = Array.from(d || [], Number).filter((x) => x >= 0 && Number.isFinite(x)); if (this.s.dash.length % 2) this.s.dash = [...this.s.dash, ...this.s.dash]; }
  getLineDash() { return [...this.s.dash]; }

  // Transforms: the CanvasKit canvas carries the same matrix.
  applyMatrix(next) {
    const inv = CK.Matrix.invert(toSk(this.s.m));
    if (inv) this.sk.concat(CK.Matrix.multiply(inv, toSk(next)));
    this.s.m = next;
  }
  transform(a, b, c, d, e, f) { this.applyMatrix(mul(this.s.m, [a, b, c, d, e, f])); }
  setTransform(a, b, c, d, e, f) {
    if (typeof a === 'object' && a) ({ a, b, c, d, e, f } = a);
    if (a === undefined) [a, b, c, d, e, f] = [1, 0, 0, 1, 0, 0];
    this.applyMatrix([a, b, c, d, e, f]);
  }
  resetTransform() { this.setTransform(1, 0, 0, 1, 0, 0); }
  getTransform() { const [a, b, c, d, e, f] = this.s.m; return { a, b, c, d, e, f }; }
  translate(x, y) { this.transform(1, 0, 0, 1, x, y); }
  scale(x, y) { this.transform(x, 0, 0, y, 0, 0); }
  rotate(r) { const c = Math.cos(r); const s = Math.sin(r); this.transform(c, s, -s, c, 0, 0); }

  // Paths
  beginPath() { this.path.delete(); this.path = new CK.PathBuilder(); }
  closePath() { this.path.close(); }
  moveTo(x, y) { this.path.moveTo(x, y); }
  lineTo(x, y) { if (this.path.isEmpty()) this.path.moveTo(x, y); else this.path.lineTo(x, y); }
  bezierCurveTo(a, b, c, d, x, y) { if (this.path.isEmpty()) this.path.moveTo(a, b); this.path.cubicTo(a, b, c, d, x, y); }
  quadraticCurveTo(a, b, x, y) { if (this.path.isEmpty()) this.path.moveTo(a, b); this.path.quadTo(a, b, x, y); }
  arcTo(x1, y1, x2, y2, r) { if (this.path.isEmpty()) this.path.moveTo(x1, y1); this.path.arcToTangent(x1, y1, x2, y2, r); }
  rect(x, y, w, h) { this.path.moveTo(x, y); this.path.lineTo(x + w, y); this.path.lineTo(x + w, y + h); this.path.lineTo(x, y + h); this.path.close(); }
  arc(x, y, r, a0, a1, ccw = false) { this.ellipse(x, y, r, r, 0, a0, a1, ccw); }
  ellipse(x, y, rx, ry, rot, a0, a1, ccw = false) {
    if (rx < 0 || ry < 0) return;
    const full = Math.PI * 2;
    let sweep = a1 - a0;
    if (!ccw && sweep >= full) sweep = full;
    else if (ccw && -sweep >= full) sweep = -full;
    else if (!ccw) sweep = ((sweep % full) + full) % full;
    else sweep = -((((a0 - a1) % full) + full) % full);
    const deg = (v) => (v * 180) / Math.PI;
    const oval = CK.LTRBRect(x - rx, y - ry, x + rx, y + ry);
    if (!rot) { this.arcSweep(oval, deg(a0), deg(sweep)); return; }
    const part = new CK.PathBuilder();
    part.arcToOval(oval, deg(a0), deg(sweep), true);
    part.transform(CK.Matrix.rotated(rot, x, y));
    const p = part.detachAndDelete();
    this.path.addPath(p, true);
    p.delete();
  }
  arcSweep(oval, start, sweep) {
    // A whole turn in one arc call is split, as the 2D canvas draws it closed.
    if (Math.abs(sweep) >= 360) {
      this.path.arcToOval(oval, start, sweep / 2, this.path.isEmpty());
      this.path.arcToOval(oval, start + sweep / 2, sweep / 2, false);
    } else this.path.arcToOval(oval, start, sweep, this.path.isEmpty());
  }

  paintFor(style, stroke) {
    const p = new CK.Paint();
    p.setAntiAlias(true);
    const shader = style instanceof Gradient || style instanceof Pattern ? style.shader() : null;
    if (shader) { p.setShader(shader); shader.delete(); p.setAlphaf(this.s.globalAlpha); } else {
      const c = colour(style);
      p.setColor(c);
      p.setAlphaf(c[3] * this.s.globalAlpha);
    }
    if (stroke) {
      p.setStyle(CK.PaintStyle.Stroke);
      p.setStrokeWidth(this.s.lineWidth);
      p.setStrokeCap({ round: CK.StrokeCap.Round, square: CK.StrokeCap.Square }[this.s.lineCap] || CK.StrokeCap.Butt);
      p.setStrokeJoin({ round: CK.StrokeJoin.Round, bevel: CK.StrokeJoin.Bevel }[this.s.lineJoin] || CK.StrokeJoin.Miter);
      p.setStrokeMiter(this.s.miterLimit);
      if (this.s.dash.length && this.s.dash.some((x) => x > 0)) {
        const e = CK.PathEffect.MakeDash(this.s.dash, this.s.dashOffset);
        p.setPathEffect(e);
        e.delete();
      }
    }
    return p;
  }
  withPath(fillRule, fn) {
    const path = this.path.snapshot();
    path.setFillType(fillRule === 'evenodd' ? CK.FillType.EvenOdd : CK.FillType.Winding);
    try { fn(path); } finally { path.delete(); }
  }
  fill(a, b) {
    const rule = typeof a === 'string' ? a : b;
    this.withPath(rule, (path) => { const p = this.paintFor(this.s.fillStyle, false); this.sk.drawPath(path, p); p.delete(); });
  }
  stroke() { this.withPath('nonzero', (path) => { const p = this.paintFor(this.s.strokeStyle, true); this.sk.drawPath(path, p); p.delete(); }); }
  clip(a) { this.withPath(typeof a === 'string' ? a : 'nonzero', (path) => this.sk.clipPath(path, CK.ClipOp.Intersect, true)); }
  fillRect(x, y, w, h) { const p = this.paintFor(this.s.fillStyle, false); this.sk.drawRect(CK.XYWHRect(x, y, w, h), p); p.delete(); }
  strokeRect(x, y, w, h) { const p = this.paintFor(this.s.strokeStyle, true); this.sk.drawRect(CK.XYWHRect(x, y, w, h), p); p.delete(); }
  clearRect(x, y, w, h) {
    const p = new CK.Paint();
    p.setBlendMode(CK.BlendMode.Clear);
    this.sk.drawRect(CK.XYWHRect(x, y, w, h), p);
    p.delete();
  }

  // Pictures
  drawImage(src, ...a) {
    const img = skImage(src && src.bitmap !== undefined && !(src instanceof SkiaCanvas) ? src.bitmap : src);
    if (!img) return;
    let sx = 0; let sy = 0; let sw = img.width(); let sh = img.height(); let dx; let dy; let dw; let dh;
    if (a.length <= 2) [dx, dy, dw, dh] = [a[0], a[1], sw, sh];
    else if (a.length <= 4) [dx, dy, dw, dh] = a;
    else [sx, sy, sw, sh, dx, dy, dw, dh] = a;
    const p = new CK.Paint();
    p.setAlphaf(this.s.globalAlpha);
    this.sk.drawImageRectOptions(img, CK.XYWHRect(sx, sy, sw, sh), CK.XYWHRect(dx, dy, dw, dh), CK.FilterMode.Linear, CK.MipmapMode.None, p);
    p.delete();
    if (src instanceof SkiaCanvas) img.delete();
  }
  createPattern(src, repeat) {
    const img = skImage(src && src.bitmap !== undefined ? src.bitmap : src);
    return img ? new Pattern(img, repeat) : null;
  }
  createLinearGradient(x0, y0, x1, y1) { return new Gradient('linear', [x0, y0, x1, y1]); }
  createRadialGradient(x0, y0, r0, x1, y1, r1) { return new Gradient('radial', [x0, y0, r0, x1, y1, r1]); }
  createImageData(w, h) { return new ImageData(Math.max(1, w), Math.max(1, h)); }
  putImageData(d, x, y) { this.sk.writePixels(d.data, d.width, d.height, x, y); }
  getImageData(x, y, w, h) { return this.canvas.read(x, y, w, h); }

  // Text: one run per stretch of characters that share a typeface.
  runs(text, fn) {
    const req = this.s.parsed || parseFont('10px sans-serif');
    const st = stand(req.family, req.bold);
    let x = 0;
    let run = '';
    let runTf = null;
    const flush = () => {
      if (run && runTf) {
        const font = fontFor(runTf, req.size, st[2]);
        const ids = font.getGlyphIDs(run);
        const w = font.getGlyphWidths(ids).reduce((s, v) => s + v, 0);
        fn(run, font, x, w);
        x += w;
      }
      run = '';
    };
    for (const ch of String(text)) {
      const tf = faces ? typefaceFor(st, ch.codePointAt(0)) : null;
      if (!tf) { if (!/\s/.test(ch)) this.missing++; flush(); runTf = null; x += req.size * (ch === ' ' ? 0.3 : 1); continue; }
      if (tf !== runTf) { flush(); runTf = tf; }
      run += ch;
    }
    flush();
    return x;
  }
  measureText(text) {
    const width = this.runs(text, () => {});
    const size = (this.s.parsed || { size: 10 }).size;
    return { width, actualBoundingBoxAscent: size * 0.8, actualBoundingBoxDescent: size * 0.2, fontBoundingBoxAscent: size * 0.8, fontBoundingBoxDescent: size * 0.2 };
  }
  drawRuns(text, x, y, style, stroke) {
    const total = this.textAlign === 'center' || this.textAlign === 'right' || this.textAlign === 'end' ? this.measureText(text).width : 0;
    const x0 = x - (this.textAlign === 'center' ? total / 2 : total);
    const size = (this.s.parsed || { size: 10 }).size;
    const shift = { top: 0.8, hanging: 0.8, middle: 0.3, bottom: -0.2, ideographic: -0.2 }[this.textBaseline] || 0;
    const p = this.paintFor(style, stroke);
    this.runs(text, (run, font, rx) => this.sk.drawText(run, x0 + rx, y + shift * size, p, font));
    p.delete();
  }
  fillText(text, x, y) { this.drawRuns(text, x, y, this.s.fillStyle, false); }
  strokeText(text, x, y) { this.drawRuns(text, x, y, this.s.strokeStyle, true); }
}

/** A drawing surface with the 2D canvas's shape: width, height, getContext("2d"). */
export class SkiaCanvas {
  constructor(width = 300, height = 150) {
    this.w = Math.max(1, width | 0);
    this.h = Math.max(1, height | 0);
    this.surface = CK.MakeSurface(this.w, this.h);
    this.ctx = new SkiaContext2D(this);
  }
  get width() { return this.w; }
  get height() { return this.h; }
  // Setting a size clears the canvas and its state, as the 2D canvas does.
  set width(v) { this.resize(v, this.h); }
  set height(v) { this.resize(this.w, v); }
  resize(w, h) {
    w = Math.max(1, w | 0);
    h = Math.max(1, h | 0);
    if (w !== this.w || h !== this.h) {
      this.surface.delete();
      this.w = w;
      this.h = h;
      this.surface = CK.MakeSurface(w, h);
    } else {
      const c = this.surface.getCanvas();
      c.restoreToCount(1);
      // The matrix outside every save stays with the surface: it is undone by its inverse.
      const inv = CK.Matrix.invert(c.getTotalMatrix());
      if (inv) c.concat(inv);
      c.clear(CK.TRANSPARENT);
    }
    this.ctx.reset();
  }
  getContext(kind) { return kind === '2d' ? this.ctx : null; }
  /** The pixels of a stretch, as ImageData (unpremultiplied RGBA). */
  read(x, y, w, h) {
    x = Math.max(0, x | 0); y = Math.max(0, y | 0);
    w = Math.max(1, Math.min(w | 0, this.w - x)); h = Math.max(1, Math.min(h | 0, this.h - y));
    const px = this.surface.getCanvas().readPixels(x, y, {
      width: w, height: h, colorType: CK.ColorType.RGBA_8888, alphaType: CK.AlphaType.Unpremul, colorSpace: CK.ColorSpace.SRGB,
    });
    return new ImageData(new Uint8ClampedArray(px.buffer, px.byteOffset, px.length), w, h);
  }
  snapshot() { return this.surface.makeImageSnapshot(); }
  /** Glyphs skipped since the last call for want of their typeface. */
  takeMissing() { const n = this.ctx.missing; this.ctx.missing = 0; return n; }
  dispose() { this.surface.delete(); this.ctx.path.delete(); }
}
