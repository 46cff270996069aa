// The pictures of a Word or slide export, drawn here because the exports themselves have no page:
// the document's images (read through an image element, so any address the view can show works
// when its server allows it), its diagrams (drawn by mermaid with plain SVG labels, so that
// the drawing can be turned into PNG) and, for the slides, its display formulas (typeset by KaTeX
// as the view shows them, then painted onto a canvas). A
// picture that cannot be had is left out; the export then writes the image's description, the
// diagram's source or the formula's linear form instead.

const MAX_SIDE = 2400; // pixels of a picture kept in a document
const PRINT_SCALE = 300 / 96; // formulas are drawn at 300 dpi: their strokes stay sharp on paper
const MATH_FONT_PX = 20; // KaTeX sets formulas at 1.21 em: about the slides' 18 pt body text

function walk(blocks, visit) {
  for (const b of blocks) {
    visit(b);
    if (b.runs) b.runs.forEach((r) => visit(r));
    if (b.blocks) walk(b.blocks, visit);
    if (b.items) b.items.forEach((it) => walk(it.blocks, visit));
    if (b.rows) b.rows.forEach((row) => row.cells.forEach((c) => c.runs.forEach((r) => visit(r))));
    if (b.notes) b.notes.forEach((n) => walk(n.blocks, visit));
  }
}

function loadImage(src, crossOrigin) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    if (crossOrigin) img.crossOrigin = 'anonymous';
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(`image: ${src}`));
    img.src = src;
  });
}

async function png(img, width, height, scale = 1) {
  const canvas = document.createElement('canvas');
  const k = Math.min(scale, MAX_SIDE / Math.max(width * scale, height * scale, 1) * scale);
  canvas.width = Math.max(1, Math.round(width * k));
  canvas.height = Math.max(1, Math.round(height * k));
  const g = canvas.getContext('2d');
  g.drawImage(img, 0, 0, canvas.width, canvas.height);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error('png');
  return new Uint8Array(await blob.arrayBuffer());
}

async function image(src) {
  const url = new URL(src, location.href);
  const img = await loadImage(url.href, /^https?:$/.test(url.protocol) && url.origin !== location.origin);
  const width = img.naturalWidth || 1;
  const height = img.naturalHeight || 1;
  return { png: await png(img, width, height), width, height };
}

async function diagram(svgText) {
  const svg = new DOMParser().parseFromString(svgText, 'image/svg+xml').documentElement;
  if (svg.nodeName !== 'svg') throw new Error('diagram');
  const box = (svg.getAttribute('viewBox') || '').split(/[\s,]+/).map(Number);
  const width = box[2] || parseFloat(svg.getAttribute('width')) || 800;
  const height = box[3] || parseFloat(svg.getAttribute('height')) || 600;
  svg.setAttribute('width', String(width));
  svg.setAttribute('height', String(height));
  svg.style.removeProperty('max-width');
  const text = new XMLSerializer().serializeToString(svg);
  const url = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
  try {
    const img = await loadImage(url, false);
    return { png: await png(img, width, height, 2), svg: new TextEncoder().encode(text), width, height };
  } finally {
    URL.revokeObjectURL(url);
  }
}

// Paints a formula laid out on the page onto a canvas: its text in the page's formula fonts, its
// rules (fraction bars, overlines: borders) and backgrounds as rectangles, and KaTeX's drawn
// pieces (roots, tall delimiters, arrows: inline SVG) as images clipped like on the page. An SVG
// image holding the whole HTML would be simpler, but WebKit then refuses to let the canvas be read.
async function paint(g, shot) {
  const origin = shot.getBoundingClientRect();
  const at = (r) => [r.left - origin.left, r.top - origin.top, r.width, r.height];
  for (const el of shot.querySelectorAll('*')) {
    if (el.closest('svg') && el.nodeName !== 'svg') continue;
    const cs = getComputedStyle(el);
    if (cs.visibility === 'hidden' || cs.display === 'none') continue;
    const r = el.getBoundingClientRect();
    const [x, y, w, h] = at(r);
    if (!/rgba\(0, 0, 0, 0\)|transparent/.test(cs.backgroundColor)) { g.fillStyle = cs.backgroundColor; g.fillRect(x, y, w, h); }
    for (const [side, rect] of [['Top', [x, y, w]], ['Bottom', [x, y + h, w]], ['Left', [x, y, 0]], ['Right', [x + w, y, 0]]]) {
      const bw = parseFloat(cs[`border${side}Width`]);
      if (!bw || cs[`border${side}Style`] === 'none') continue;
      g.fillStyle = cs[`border${side}Color`];
      if (side === 'Top' || side === 'Bottom') g.fillRect(rect[0], side === 'Top' ? rect[1] : rect[1] - bw, rect[2], bw);
      else g.fillRect(side === 'Left' ? rect[0] : rect[0] - bw, rect[1], bw, h);
    }
    if (el.nodeName === 'svg') await drawSvg(g, el, cs, at);
    for (const n of el.childNodes) if (n.nodeType === Node.TEXT_NODE && n.data.trim()) drawText(g, n, cs, at);
  }
}

function drawText(g, node, cs, at) {
  const range = document.createRange();
  range.selectNodeContents(node);
  const [x, y, , h] = at(range.getBoundingClientRect());
  g.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
  g.fillStyle = cs.color;
  g.textBaseline = 'alphabetic';
  const m = g.measureText(node.data);
  // The text's box on the page is the font's ascent and descent: its baseline sits at the ascent.
  const ascent = m.fontBoundingBoxAscent ?? m.actualBoundingBoxAscent;
  const descent = m.fontBoundingBoxDescent ?? m.actualBoundingBoxDescent;
  g.fillText(node.data, x, y + (h - ascent - descent) / 2 + ascent);
}

async function drawSvg(g, svg, cs, at) {
  const r = svg.getBoundingClientRect();
  if (!r.width || !r.height) return;
  // Clipped by the boxes that hide its overflow (a root sign's long tail).
  let clip = r;
  for (let p = svg.parentElement; p && !p.classList.contains('katex-display'); p = p.parentElement) {
    if (getComputedStyle(p).overflow === 'visible') continue;
    const b = p.getBoundingClientRect();
    clip = DOMRect.fromRect({ x: Math.max(clip.left, b.left), y: Math.max(clip.top, b.top), width: Math.min(clip.right, b.right) - Math.max(clip.left, b.left), height: Math.min(clip.bottom, b.bottom) - Math.max(clip.top, b.top) });
  }
  if (clip.width <= 0 || clip.height <= 0) return;
  const copy = svg.cloneNode(true);
  copy.setAttribute('width', String(r.width));
  copy.setAttribute('height', String(r.height));
  copy.setAttribute('style', `fill:${cs.color};stroke:none`);
  const url = URL.createObjectURL(new Blob([new XMLSerializer().serializeToString(copy)], { type: 'image/svg+xml' }));
  try {
    const img = await loadImage(url, false);
    g.save();
    g.beginPath();
    g.rect(...at(clip));
    g.clip();
    g.drawImage(img, ...at(r));
    g.restore();
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * A display formula as a picture: typeset by KaTeX and laid out with the view's formula style
 * and fonts, then painted at print resolution. Throws when KaTeX cannot read the TeX (the export
 * keeps its text).
 */
async function formula(tex) {
  const katex = (await import('katex')).default;
  const html = katex.renderToString(tex, { displayMode: true, throwOnError: true, output: 'html', strict: 'ignore' });
  const host = document.createElement('div');
  host.style.cssText = `position:fixed;left:-100000px;top:0;font-size:${MATH_FONT_PX}px;line-height:1.2;color:#000;background:none`;
  const shot = document.createElement('div');
  shot.style.cssText = 'display:inline-block;padding:2px 4px';
  shot.innerHTML = html;
  shot.querySelector('.katex-display').style.margin = '0';
  host.appendChild(shot);
  document.body.appendChild(host);
  try {
    shot.getBoundingClientRect(); // lays it out: the fonts it needs start loading
    await document.fonts.ready;
    const fonts = new Set([...shot.querySelectorAll('*')].map((e) => { const cs = getComputedStyle(e); return `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`; }));
    await Promise.all([...fonts].map((f) => document.fonts.load(f).catch(() => [])));
    const box = shot.getBoundingClientRect();
    const width = Math.ceil(box.width);
    const height = Math.ceil(box.height);
    if (!width || !height) throw new Error('formula');
    const k = Math.min(PRINT_SCALE, (4 * MAX_SIDE) / Math.max(width, height));
    const canvas = document.createElement('canvas');
    canvas.width = Math.round(width * k);
    canvas.height = Math.round(height * k);
    const g = canvas.getContext('2d');
    g.scale(k, k);
    await paint(g, shot);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!blob) throw new Error('png');
    return { png: new Uint8Array(await blob.arrayBuffer()), width, height };
  } finally {
    host.remove();
  }
}

/**
 * Map of "img:<src>", "diagram:<source>" and, with `formulas`, "math:<tex>" of the display
 * formulas outside lists and quotes to {png, svg?, width, height}.
 */
export async function exportPictures(blocks, drawDiagram, { formulas = false } = {}) {
  const jobs = new Map();
  if (formulas) for (const b of blocks) if (b.type === 'math' && !jobs.has(`math:${b.tex}`)) jobs.set(`math:${b.tex}`, () => formula(b.tex));
  walk(blocks, (x) => {
    if (x.image && x.image.src && !jobs.has(`img:${x.image.src}`)) jobs.set(`img:${x.image.src}`, () => image(x.image.src));
    if (x.type === 'diagram' && !jobs.has(`diagram:${x.code}`)) jobs.set(`diagram:${x.code}`, async () => diagram(await drawDiagram(x.code)));
  });
  const out = new Map();
  // Diagrams are drawn one at a time: mermaid keeps one drawing surface.
  for (const [key, job] of jobs) {
    try { out.set(key, await job()); } catch { /* left out: the export writes its text */ }
  }
  return out;
}
