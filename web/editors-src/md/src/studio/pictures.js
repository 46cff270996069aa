// The pictures of a Word or slide export, drawn here because the exports themselves have no page:
// the document's images (read through an image element, so any address the view can show works
// when its server allows it), its diagrams (drawn by mermaid with plain SVG labels, so that
// the drawing can be turned into PNG) and, for the slides, its display formulas (typeset by KaTeX
// as the view shows them, then drawn through an SVG image that carries the formula fonts). A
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

async function png(img, width, height, scale = 1, maxSide = MAX_SIDE) {
  const canvas = document.createElement('canvas');
  const k = Math.min(scale, maxSide / Math.max(width, height, 1));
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

// The formula style sheet for one formula: an SVG image loads nothing from outside, so its fonts
// travel inside it (the sheet has them as data addresses); only the families it uses are kept.
function sheetFor(css, families) {
  return css.replace(/@font-face\s*{[^}]*}/g, (rule) => (families.has((/font-family:\s*["']?([^;"'}]+)/.exec(rule) || [])[1]) ? rule : ''));
}

/**
 * A display formula as a picture: typeset by KaTeX as in the view, measured on the page, then
 * drawn at print resolution. Throws when KaTeX cannot read the TeX (the export keeps its text).
 */
async function formula(tex, mathCss) {
  const katex = (await import('katex')).default;
  const html = katex.renderToString(tex, { displayMode: true, throwOnError: true, output: 'html', strict: 'ignore' });
  const host = document.createElement('div');
  host.style.cssText = `position:fixed;left:-100000px;top:0;font-size:${MATH_FONT_PX}px;line-height:1.2;color:#000`;
  const shot = document.createElement('div');
  shot.style.cssText = 'display:inline-block;padding:2px 4px';
  shot.innerHTML = html;
  shot.querySelector('.katex-display').style.margin = '0';
  host.appendChild(shot);
  document.body.appendChild(host);
  try {
    shot.getBoundingClientRect(); // laid out: the fonts it needs start loading
    await document.fonts.ready;
    const box = shot.getBoundingClientRect();
    const width = Math.ceil(box.width);
    const height = Math.ceil(box.height);
    if (!width || !height) throw new Error('formula');
    const families = new Set([...shot.querySelectorAll('*')].map((e) => getComputedStyle(e).fontFamily.split(',')[0].trim().replace(/^["']|["']$/g, '')));
    const style = sheetFor(await mathCss(), families).replace(/&/g, '&amp;').replace(/</g, '&lt;');
    const body = new XMLSerializer().serializeToString(shot);
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}"><foreignObject x="0" y="0" width="${width}" height="${height}">`
      + `<div xmlns="http://www.w3.org/1999/xhtml" style="font-size:${MATH_FONT_PX}px;line-height:1.2;color:#000"><style>${style}</style>${body}</div></foreignObject></svg>`;
    // A data address, not a blob one: a canvas that draws it stays readable.
    const img = await loadImage(`data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`, false);
    return { png: await png(img, width, height, PRINT_SCALE, 4 * MAX_SIDE), width, height };
  } finally {
    host.remove();
  }
}

/**
 * Map of "img:<src>", "diagram:<source>" and, when `mathCss` (the formula style sheet with its
 * fonts) is given, "math:<tex>" of the display formulas outside lists and quotes (the ones a
 * slide shows as pictures) to {png, svg?, width, height}.
 */
export async function exportPictures(blocks, drawDiagram, { mathCss } = {}) {
  const jobs = new Map();
  let css = null;
  const sheet = () => (css ||= mathCss());
  if (mathCss) for (const b of blocks) if (b.type === 'math' && !jobs.has(`math:${b.tex}`)) jobs.set(`math:${b.tex}`, () => formula(b.tex, sheet));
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
