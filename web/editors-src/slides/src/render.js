// Draws a slide of the engine's model as SVG: the master's and layout's shapes behind the
// slide's own, DrawingML fills and lines, pictures with their cropping, tables, and text in
// foreign objects (HTML paragraphs, so that text is laid out, selected and edited as text).
// Coordinates are points (1 pt = 12700 EMU), so font sizes in points are CSS pixels inside.
import { presetPath, customPath, OPEN } from './geometry.js';
import { drawChart, cachedChartData } from '../../../lib/charts/charts.js';

export const EMU_PT = 12700;
const SVG = 'http://www.w3.org/2000/svg';
const pt = (emu) => (emu || 0) / EMU_PT;
let serial = 0;
const chartPictures = new WeakMap();

function el(doc, name, attrs = {}, ns = SVG) {
  const e = doc.createElementNS(ns, name);
  for (const [k, v] of Object.entries(attrs)) if (v !== undefined && v !== null) e.setAttribute(k, String(v));
  return e;
}

const ALIGN = { l: 'left', ctr: 'center', r: 'right', just: 'justify', dist: 'justify', justLow: 'justify', thaiDist: 'justify' };
const ANCHOR = { t: 'flex-start', ctr: 'center', b: 'flex-end', just: 'flex-start', dist: 'flex-start' };
const DASH = { dash: [4, 3], sysDash: [3, 1], dot: [1, 1], sysDot: [1, 1], lgDash: [8, 3], dashDot: [4, 3, 1, 3], lgDashDot: [8, 3, 1, 3], sysDashDot: [3, 1, 1, 1], lgDashDotDot: [8, 3, 1, 3, 1, 3], sysDashDotDot: [3, 1, 1, 1, 1, 1] };

function quoteFont(name) {
  return name ? `"${String(name).replace(/["\\]/g, '')}"` : '';
}

export function fontFamily(run) {
  return [quoteFont(run.font), quoteFont(run.ea), '"Noto Sans CJK KR"', '"Noto Sans"', 'sans-serif'].filter(Boolean).join(',');
}

// The text of a paragraph as the engine compares it: runs joined, line breaks as U+000B.
export function paraText(p) {
  return (p.runs || []).map((r) => (r.br ? '\v' : r.t || '')).join('');
}

class Painter {
  constructor(doc, model, media, { editing = false } = {}) {
    this.doc = doc;
    this.model = model;
    this.media = media;
    this.editing = editing;
    this.defs = null;
    this.prefix = `s${++serial}-`;
    this.n = 0;
  }

  id() { return `${this.prefix}${++this.n}`; }

  paint(fill, box) {
    if (!fill) return { fill: 'none' };
    if (fill.type === 'solid') return { fill: fill.color, 'fill-opacity': fill.alpha < 1 ? fill.alpha : undefined };
    if (fill.type === 'grad' && fill.stops && fill.stops.length) {
      const id = this.id();
      const radial = !!fill.path;
      const g = el(this.doc, radial ? 'radialGradient' : 'linearGradient', { id });
      if (!radial) {
        // DrawingML angles run clockwise from the x axis, scaled with the shape.
        const t = ((fill.angle || 0) * Math.PI) / 180;
        const dx = Math.cos(t) / 2;
        const dy = Math.sin(t) / 2;
        Object.entries({ x1: 0.5 - dx, y1: 0.5 - dy, x2: 0.5 + dx, y2: 0.5 + dy }).forEach(([k, v]) => g.setAttribute(k, v.toFixed(4)));
      }
      for (const s of fill.stops) {
        g.appendChild(el(this.doc, 'stop', { offset: s.pos, 'stop-color': s.color, 'stop-opacity': s.alpha < 1 ? s.alpha : undefined }));
      }
      this.defs.appendChild(g);
      return { fill: `url(#${id})` };
    }
    if (fill.type === 'pic') {
      const url = this.media.url(fill.src);
      if (!url) return { fill: '#d9dde3' };
      const id = this.id();
      const pat = el(this.doc, 'pattern', { id, patternUnits: 'objectBoundingBox', width: 1, height: 1, patternContentUnits: 'objectBoundingBox' });
      pat.appendChild(el(this.doc, 'image', { href: url, x: 0, y: 0, width: 1, height: 1, preserveAspectRatio: 'none' }));
      this.defs.appendChild(pat);
      return { fill: `url(#${id})` };
    }
    return { fill: 'none' };
  }

  stroke(line) {
    if (!line) return { stroke: 'none' };
    const w = Math.max(pt(line.w), 0.5);
    const a = { stroke: line.color, 'stroke-width': w, 'stroke-opacity': line.alpha < 1 ? line.alpha : undefined };
    if (line.dash && DASH[line.dash]) a['stroke-dasharray'] = DASH[line.dash].map((d) => d * w).join(' ');
    for (const end of ['head', 'tail']) {
      if (!line[end]) continue;
      const id = this.id();
      const m = el(this.doc, 'marker', { id, viewBox: '0 0 10 10', refX: 5, refY: 5, markerWidth: 3.5, markerHeight: 3.5, orient: 'auto-start-reverse' });
      const shape = line[end].type;
      m.appendChild(shape === 'oval' ? el(this.doc, 'circle', { cx: 5, cy: 5, r: 4, fill: line.color })
        : shape === 'diamond' ? el(this.doc, 'path', { d: 'M5,0L10,5L5,10L0,5Z', fill: line.color })
          : el(this.doc, 'path', { d: shape === 'arrow' ? 'M0,0L10,5L0,10' : 'M0,0L10,5L0,10Z', fill: shape === 'arrow' ? 'none' : line.color, stroke: shape === 'arrow' ? line.color : 'none', 'stroke-width': 1.5 }));
      this.defs.appendChild(m);
      a[end === 'head' ? 'marker-start' : 'marker-end'] = `url(#${id})`;
    }
    return a;
  }

  transform(s) {
    const x = pt(s.x);
    const y = pt(s.y);
    const w = pt(s.cx);
    const h = pt(s.cy);
    let t = `translate(${x},${y})`;
    if (s.rot) t += ` rotate(${s.rot},${w / 2},${h / 2})`;
    if (s.flipH || s.flipV) t += ` translate(${s.flipH ? w : 0},${s.flipV ? h : 0}) scale(${s.flipH ? -1 : 1},${s.flipV ? -1 : 1})`;
    return t;
  }

  shape(s) {
    const g = el(this.doc, 'g', { transform: this.transform(s), 'data-id': s.id, class: `slide-shape slide-${s.kind}` });
    const w = pt(s.cx);
    const h = pt(s.cy);
    if (s.kind === 'grp') {
      // Children are in slide coordinates: undo the group's own placement.
      const inner = el(this.doc, 'g', { transform: `translate(${-pt(s.x)},${-pt(s.y)})` });
      if (s.rot || s.flipH || s.flipV) g.setAttribute('transform', this.transform({ ...s, x: 0, y: 0 }).replace('translate(0,0)', `translate(${pt(s.x)},${pt(s.y)})`));
      for (const c of s.children || []) inner.appendChild(this.shape(c));
      g.appendChild(inner);
      return g;
    }
    if (s.kind === 'pic') {
      this.picture(s.shadow ? g.appendChild(el(this.doc, 'g', { filter: this.shadow(g, s) })) : g, s.src, w, h, s.crop);
      if (s.line) g.appendChild(el(this.doc, 'rect', { width: w, height: h, fill: 'none', ...this.stroke(s.line) }));
      return g;
    }
    if (s.kind === 'frame') {
      if (s.type === 'table') g.appendChild(this.table(s, w, h));
      else if (s.type === 'diagram') {
        const inner = el(this.doc, 'g', { transform: `translate(${-pt(s.x)},${-pt(s.y)})` });
        for (const c of s.children || []) inner.appendChild(this.shape(c));
        g.appendChild(inner);
      } else if (s.type === 'picture' && s.src) this.picture(g, s.src, w, h);
      else if (s.type === 'chart' && s.chart && this.chart(g, s.chart, w, h)) { /* drawn */ } else {
        g.appendChild(el(this.doc, 'rect', { width: w, height: h, fill: '#f4f5f7', stroke: '#b8bec8', 'stroke-dasharray': '4 3' }));
        const label = el(this.doc, 'text', { x: w / 2, y: h / 2, 'text-anchor': 'middle', 'dominant-baseline': 'middle', fill: '#6b7280', 'font-size': Math.max(10, Math.min(w, h) / 8), 'font-family': 'sans-serif' });
        label.textContent = s.type === 'chart' ? '차트' : '개체';
        g.appendChild(label);
      }
      return g;
    }
    // sp and cxn
    const geom = s.geom || { prst: 'rect' };
    const fillAttrs = this.paint(s.fill);
    const strokeAttrs = this.stroke(s.line);
    const body = s.shadow ? g.appendChild(el(this.doc, 'g', { filter: this.shadow(g, s) })) : g;
    if (geom.paths) {
      for (const p of customPath(geom.paths, w, h)) {
        body.appendChild(el(this.doc, 'path', { d: p.d, ...(p.fill ? fillAttrs : { fill: 'none' }), ...(p.stroke ? strokeAttrs : { stroke: 'none' }) }));
      }
    } else if (s.fill || s.line) {
      const open = OPEN.has(geom.prst) || s.kind === 'cxn';
      body.appendChild(el(this.doc, 'path', { d: presetPath(geom.prst, w, h, geom.av), ...(open ? { fill: 'none' } : fillAttrs), ...strokeAttrs }));
    }
    // An invisible box so that empty text boxes can be picked.
    g.insertBefore(el(this.doc, 'rect', { width: Math.max(w, 1), height: Math.max(h, 1), fill: 'transparent', class: 'slide-hit' }), g.firstChild);
    if (s.text) {
      const fo = this.text(s.text, w, h, !!s.ph);
      if (fo) g.appendChild(fo);
    }
    return g;
  }

  // An outer shadow as a drop shadow filter. Its direction is on the slide, so it is turned back
  // through the shape's own rotation and flips, which the shape's group applies.
  shadow(g, s) {
    const sh = s.shadow;
    const id = `slide-shadow-${++serial}`;
    let dir = (sh.dir || 0) - (s.rot || 0);
    if (s.flipH) dir = 180 - dir;
    if (s.flipV) dir = -dir;
    const rad = (dir * Math.PI) / 180;
    // In user units: a straight connector's box has no height, where a box-relative region
    // would hide the line.
    const pad = pt(sh.dist) + 2 * pt(sh.blur) + 20;
    const w = pt(s.cx);
    const h = pt(s.cy);
    const f = el(this.doc, 'filter', { id, filterUnits: 'userSpaceOnUse', x: -pad, y: -pad, width: w + 2 * pad, height: h + 2 * pad, 'color-interpolation-filters': 'sRGB' });
    f.appendChild(el(this.doc, 'feDropShadow', {
      dx: pt(sh.dist) * Math.cos(rad), dy: pt(sh.dist) * Math.sin(rad), stdDeviation: pt(sh.blur) / 2,
      'flood-color': sh.color, 'flood-opacity': sh.alpha ?? 1,
    }));
    g.appendChild(f);
    return `url(#${id})`;
  }

  // A chart as a picture of its canvas drawing, so that thumbnails, the show, print and
  // captures, which copy the SVG, all carry it. Pictures are kept per chart and size.
  chart(g, chart, w, h) {
    const page = globalThis.document;
    if (!page || w < 2 || h < 2) return false;
    const key = `${Math.round(w)}x${Math.round(h)}`;
    let cached = chartPictures.get(chart);
    if (!cached || cached.key !== key) {
      const scale = 2;
      const canvas = page.createElement('canvas');
      canvas.width = Math.round(w * scale);
      canvas.height = Math.round(h * scale);
      const ctx = canvas.getContext('2d');
      if (!ctx) return false;
      // Slide units are points: the drawing's pixel sizes at 96 dpi scale by 0.75.
      drawChart(ctx, chart, { x: 0, y: 0, w: canvas.width, h: canvas.height }, cachedChartData(chart), scale * 0.75);
      cached = { key, url: canvas.toDataURL('image/png') };
      chartPictures.set(chart, cached);
    }
    g.appendChild(el(this.doc, 'image', { href: cached.url, x: 0, y: 0, width: w, height: h, preserveAspectRatio: 'none', class: 'slide-chart' }));
    return true;
  }

  picture(g, src, w, h, crop) {
    const url = this.media.url(src);
    if (!url) {
      g.appendChild(el(this.doc, 'rect', { width: w, height: h, fill: '#e5e7eb', stroke: '#c4c9d2' }));
      return;
    }
    const [l, t, r, b] = crop || [0, 0, 0, 0];
    const fw = w / Math.max(0.01, 1 - l - r);
    const fh = h / Math.max(0.01, 1 - t - b);
    const box = el(this.doc, 'svg', { x: 0, y: 0, width: w, height: h, overflow: 'hidden', viewBox: `0 0 ${w} ${h}`, preserveAspectRatio: 'none' });
    box.appendChild(el(this.doc, 'image', { href: url, x: -l * fw, y: -t * fh, width: fw, height: fh, preserveAspectRatio: 'none' }));
    g.appendChild(box);
  }

  // Text body in a foreign object: paragraphs as blocks, runs as spans.
  text(body, w, h, isPh) {
    const [li, ti, ri, bi] = (body.ins || [91440, 45720, 91440, 45720]).map(pt);
    const empty = !(body.paras || []).some((p) => paraText(p));
    if (empty && !(this.editing && isPh && body.prompt)) {
      if (!this.editing) return null;
    }
    const fo = el(this.doc, 'foreignObject', { x: li, y: ti, width: Math.max(1, w - li - ri), height: Math.max(1, h - ti - bi), class: 'slide-text' });
    const box = this.doc.createElement('div');
    box.className = 'slide-body';
    box.style.justifyContent = ANCHOR[body.anchor] || 'flex-start';
    if (body.vert) box.style.writingMode = body.vert === 'vert270' ? 'sideways-lr' : 'vertical-rl';
    if (body.wrap === false) box.style.whiteSpace = 'pre';
    if (body.cols > 1) box.style.columnCount = body.cols;
    if (empty && body.prompt) {
      box.classList.add('is-prompt');
      const p = (body.paras && body.paras[0]) || { runs: [], end: { sz: 18 } };
      box.appendChild(this.paragraph({ ...p, bullet: null, runs: [{ ...(p.end || {}), t: body.prompt }] }, body));
    } else {
      for (const p of body.paras || []) box.appendChild(this.paragraph(p, body));
    }
    fo.appendChild(box);
    return fo;
  }

  paragraph(p, body) {
    const scale = body.fontScale || 1;
    const d = this.doc.createElement('div');
    d.className = 'slide-paragraph';
    const st = d.style;
    st.textAlign = ALIGN[p.algn] || 'left';
    const first = (p.runs || []).find((r) => !r.br) || p.end || { sz: 18 };
    const size = (first.sz || 18) * scale;
    st.paddingLeft = `${pt(p.marL)}px`;
    st.textIndent = `${pt(p.indent)}px`;
    const reduce = 1 - (body.lnSpcReduction || 0);
    if (p.lnSpc && p.lnSpc.pct !== undefined) st.lineHeight = String(Math.max(0.5, p.lnSpc.pct * 1.2 * reduce));
    else if (p.lnSpc && p.lnSpc.pts !== undefined) st.lineHeight = `${p.lnSpc.pts * scale}px`;
    else st.lineHeight = String(1.2 * reduce);
    const space = (v) => (v.pts !== undefined ? v.pts * scale : (v.pct || 0) * size * 1.2);
    if (p.spcBef) st.marginTop = `${space(p.spcBef)}px`;
    if (p.spcAft) st.marginBottom = `${space(p.spcAft)}px`;
    st.fontSize = `${size}px`;
    if (p.bullet) {
      const b = this.doc.createElement('span');
      b.className = 'slide-bullet';
      b.contentEditable = 'false';
      b.textContent = p.bullet.text;
      b.style.fontFamily = p.bullet.font ? `${quoteFont(p.bullet.font)},${fontFamily(first)}` : fontFamily(first);
      b.style.color = p.bullet.color || first.color || '#000';
      b.style.fontSize = `${size * (p.bullet.size || 1)}px`;
      b.style.minWidth = `${Math.max(0, -pt(p.indent))}px`;
      d.appendChild(b);
    }
    const runs = p.runs || [];
    for (const r of runs) {
      if (r.br) { d.appendChild(this.doc.createElement('br')); continue; }
      const s = this.doc.createElement('span');
      s.className = 'slide-run';
      s.textContent = r.cap === 'all' ? (r.t || '').toUpperCase() : r.t || '';
      this.runStyle(s, r, scale);
      d.appendChild(s);
    }
    if (!runs.some((r) => !r.br && r.t)) {
      // An empty line keeps the height of its end mark.
      d.appendChild(this.doc.createElement('br'));
      if (p.end) st.fontSize = `${(p.end.sz || 18) * scale}px`;
    }
    return d;
  }

  runStyle(s, r, scale) {
    const st = s.style;
    st.fontSize = `${(r.sz || 18) * scale * (r.baseline ? 0.66 : 1)}px`;
    st.fontFamily = fontFamily(r);
    st.color = r.color || '#000';
    if (r.alpha !== undefined && r.alpha < 1) st.opacity = String(r.alpha);
    if (r.b) st.fontWeight = '700';
    if (r.i) st.fontStyle = 'italic';
    const deco = [r.u ? 'underline' : '', r.strike ? 'line-through' : ''].filter(Boolean).join(' ');
    if (deco) st.textDecoration = deco;
    if (r.baseline) st.verticalAlign = r.baseline > 0 ? 'super' : 'sub';
    if (r.cap === 'small') st.fontVariant = 'small-caps';
  }

  table(s, w, h) {
    const fo = el(this.doc, 'foreignObject', { x: 0, y: 0, width: Math.max(w, 1), height: Math.max(h, 1), class: 'slide-table' });
    const t = this.doc.createElement('table');
    t.className = 'slide-tbl';
    const cg = this.doc.createElement('colgroup');
    for (const c of s.cols || []) {
      const col = this.doc.createElement('col');
      col.style.width = `${pt(c)}px`;
      cg.appendChild(col);
    }
    t.appendChild(cg);
    (s.rows || []).forEach((row, ri) => {
      const tr = this.doc.createElement('tr');
      tr.style.height = `${pt(row.h)}px`;
      (row.cells || []).forEach((c, ci) => {
        if (c.hMerge || c.vMerge) return;
        const td = this.doc.createElement('td');
        td.dataset.r = ri;
        td.dataset.c = ci;
        if (c.gridSpan) td.colSpan = c.gridSpan;
        if (c.rowSpan) td.rowSpan = c.rowSpan;
        const [ml, mt, mr, mb] = (c.margins || []).map(pt);
        Object.assign(td.style, { paddingLeft: `${ml}px`, paddingTop: `${mt}px`, paddingRight: `${mr}px`, paddingBottom: `${mb}px` });
        td.style.verticalAlign = c.anchor === 'ctr' ? 'middle' : c.anchor === 'b' ? 'bottom' : 'top';
        if (c.fill && c.fill.type === 'solid') td.style.background = c.fill.color;
        const sides = { lnL: 'Left', lnR: 'Right', lnT: 'Top', lnB: 'Bottom' };
        for (const [k, side] of Object.entries(sides)) {
          const ln = c.borders && c.borders[k];
          if (ln) td.style[`border${side}`] = `${Math.max(pt(ln.w), 0.5)}px solid ${ln.color}`;
        }
        if (c.text) for (const p of c.text.paras || []) td.appendChild(this.paragraph(p, c.text));
        tr.appendChild(td);
      });
      t.appendChild(tr);
    });
    fo.appendChild(t);
    return fo;
  }

  background(svg, fill, w, h) {
    if (fill && fill.type === 'pic') {
      const url = this.media.url(fill.src);
      if (url) {
        svg.appendChild(el(this.doc, 'image', { href: url, x: 0, y: 0, width: w, height: h, preserveAspectRatio: 'none' }));
        return;
      }
    }
    svg.appendChild(el(this.doc, 'rect', { x: 0, y: 0, width: w, height: h, ...(fill ? this.paint(fill) : { fill: '#fff' }), class: 'slide-bg' }));
  }
}

// Every picture a slide needs (its own, its layout's and master's), for loading before drawing.
export function slideMedia(model, slide) {
  const out = new Set();
  const walk = (list) => {
    for (const s of list || []) {
      if (s.src) out.add(s.src);
      if (s.fill && s.fill.type === 'pic') out.add(s.fill.src);
      if (s.children) walk(s.children);
    }
  };
  const layout = model.layouts[slide.layout];
  if (layout) { walk(layout.masterDecor); walk(layout.decor); }
  walk(slide.shapes);
  if (slide.bg && slide.bg.type === 'pic') out.add(slide.bg.src);
  return [...out];
}

export function renderSlide(doc, model, slide, media, { editing = false } = {}) {
  const w = pt(model.size.cx);
  const h = pt(model.size.cy);
  const svg = el(doc, 'svg', { viewBox: `0 0 ${w} ${h}`, class: 'slide-svg', preserveAspectRatio: 'xMidYMid meet' });
  const p = new Painter(doc, model, media, { editing });
  p.defs = el(doc, 'defs');
  svg.appendChild(p.defs);
  p.background(svg, slide.bg, w, h);
  const layout = model.layouts[slide.layout];
  const behind = el(doc, 'g', { class: 'slide-behind' });
  if (layout) {
    if (slide.showMasterSp !== false) for (const s of layout.masterDecor || []) behind.appendChild(p.shape(s));
    for (const s of layout.decor || []) behind.appendChild(p.shape(s));
  }
  svg.appendChild(behind);
  const own = el(doc, 'g', { class: 'slide-own' });
  for (const s of slide.shapes) own.appendChild(p.shape(s));
  svg.appendChild(own);
  return svg;
}
