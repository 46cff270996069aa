// Markdown to slides through pptxgenjs. A document is cut into slides at its section headings
// (the top level, or the next level down when the document has one title at the top, which then
// gets a title slide) and at every rule ("---"); a slide whose text would overflow continues on
// the next one under the same title. Pictures, drawn diagrams and display formulas (drawn by the
// studio as the view shows them) are placed as images. A formula inside a line of text stays in
// its linear Unicode form ("∑ᵢ₌₁ⁿ i"), as does a display formula that could not be drawn: a slide
// has no pictures inside a line, and a formula is never lost.

import PptxGenJS from 'pptxgenjs';
import { toBlocks, runsText } from './blocks.js';
import { mathText } from './math.js';

const MAX_LINES = 12; // body paragraphs on one slide
const BODY = { x: 0.5, w: 9, top: 1.3, bottom: 5.3 }; // inches on a 10 × 5.625 slide

function textParts(runs, opts) {
  return runs.map((r) => ({
    text: r.math ? mathText(r.text) : r.text,
    options: {
      bold: r.bold || undefined,
      italic: r.italic || undefined,
      strike: r.strike ? 'sngStrike' : undefined,
      fontFace: r.code ? 'Consolas' : r.math ? 'Cambria Math' : undefined,
      hyperlink: r.link && /^(https?:|mailto:)/i.test(r.link) ? { url: r.link } : undefined,
      ...opts,
    },
  }));
}

// Bullet paragraphs of a section's blocks.
function bodyParts(blocks, level, out) {
  for (const b of blocks) {
    const para = (parts, bullet) => {
      if (!parts.length) return;
      const last = parts[parts.length - 1];
      parts[0].options = { ...parts[0].options, bullet, indentLevel: level };
      last.options = { ...last.options, breakLine: true };
      out.push(...parts);
    };
    switch (b.type) {
      case 'heading': para(textParts(b.runs, { bold: true }), false); break;
      case 'paragraph': para(textParts(b.runs), level > 0 ? true : false); break;
      case 'code': para([{ text: b.text, options: { fontFace: 'Consolas', fontSize: 14 } }], false); break;
      case 'math': para([{ text: mathText(b.tex, true), options: { fontFace: 'Cambria Math', align: 'center' } }], false); break;
      case 'diagram': para([{ text: b.code.replace(/\n$/, ''), options: { fontFace: 'Consolas', fontSize: 14 } }], false); break;
      case 'quote': bodyParts(b.blocks, level + 1, out); break;
      case 'list':
        b.items.forEach((it, n) => {
          const [first, ...rest] = it.blocks;
          const box = it.checked === undefined ? '' : (it.checked ? '☑ ' : '☐ ');
          const runs = [{ text: box }, ...(first && first.runs ? first.runs : [])].filter((r) => r.text);
          para(textParts(runs), b.ordered ? { type: 'number', numberStartAt: b.start + n } : true);
          bodyParts(first && first.runs ? rest : it.blocks, level + 1, out);
        });
        break;
      case 'table':
        for (const r of b.rows) para([{ text: r.cells.map((c) => runsText(c.runs)).join('  |  '), options: { bold: r.header || undefined } }], false);
        break;
      case 'footnotes':
        for (const n of b.notes) para([{ text: `[${n.id}] ${n.blocks.map((x) => (x.runs ? runsText(x.runs) : '')).join(' ')}`, options: { fontSize: 12 } }], false);
        break;
      default: break;
    }
  }
  return out;
}

/**
 * Sections of blocks: [{title (runs or null), blocks}]. They start at the headings of the split
 * level (the top level; the next one down when the top level has a single heading) and at rules.
 */
export function slideSections(blocks) {
  const levels = [...new Set(blocks.filter((b) => b.type === 'heading').map((b) => b.level))].sort();
  const count = (l) => blocks.filter((b) => b.type === 'heading' && b.level === l).length;
  const split = levels.length > 1 && count(levels[0]) === 1 ? levels[1] : levels[0] || 0;
  const sections = [];
  let cur = { title: null, blocks: [] };
  const flush = () => { if (cur.title || cur.blocks.length) sections.push(cur); };
  for (const b of blocks) {
    if (b.type === 'heading' && b.level <= split) {
      flush();
      cur = { title: b.runs, blocks: [], cover: b.level < split };
    } else if (b.type === 'rule') {
      flush();
      cur = { title: null, blocks: [] };
    } else cur.blocks.push(b);
  }
  flush();
  if (!sections.length) sections.push(cur);
  return sections;
}

// The pieces of a section's slides: runs of text paragraphs and pictures, in order.
function pieces(blocks, assets) {
  const out = [];
  const text = () => (out.length && out[out.length - 1].parts ? out[out.length - 1] : (out.push({ parts: [] }), out[out.length - 1]));
  for (const b of blocks) {
    const drawn = (b.type === 'diagram' && assets.get(`diagram:${b.code}`)) || (b.type === 'math' && assets.get(`math:${b.tex}`));
    if (drawn && drawn.png) { out.push({ picture: drawn }); continue; }
    // A paragraph's pictures follow its words (a slide has no pictures inside a line of text).
    const pictures = b.type === 'paragraph' ? b.runs.map((r) => r.image && assets.get(`img:${r.image.src}`)).filter((a) => a && a.png) : [];
    const runs = pictures.length ? b.runs.filter((r) => !(r.image && assets.get(`img:${r.image.src}`))) : null;
    if (!runs) bodyParts([b], 0, text().parts);
    else if (runs.some((r) => r.text.trim())) bodyParts([{ ...b, runs }], 0, text().parts);
    for (const picture of pictures) out.push({ picture });
  }
  return out;
}

/** Presentation bytes (Uint8Array) of a token stream; `assets` as for the Word export, plus "math:<tex>" pictures. */
export async function toPptx(tokens, { title = '', assets = new Map(), blocks } = {}) {
  const pres = new PptxGenJS();
  pres.layout = 'LAYOUT_16x9';
  pres.author = 'KAVU Suite';
  if (title) pres.title = title;
  for (const s of slideSections(blocks || toBlocks(tokens))) {
    const heading = s.title ? runsText(s.title) || ' ' : null;
    let slide = null;
    let y = 0;
    const next = () => {
      slide = pres.addSlide();
      if (heading) slide.addText(heading, { x: 0.5, y: 0.3, w: 9, h: 0.9, fontSize: s.cover ? 36 : 30, bold: true, color: '1F2937' });
      y = heading ? BODY.top : 0.5;
    };
    next();
    for (const piece of pieces(s.blocks, assets)) {
      if (piece.picture) {
        const { width, height, png } = piece.picture;
        const scale = Math.min(BODY.w / (width / 96), (BODY.bottom - BODY.top) / (height / 96), 1);
        const w = (width / 96) * scale;
        const h = (height / 96) * scale;
        if (y + h > BODY.bottom && y > (heading ? BODY.top : 0.5)) next();
        slide.addImage({ data: `data:image/png;base64,${base64(png)}`, x: BODY.x + (BODY.w - w) / 2, y, w, h });
        y += h + 0.15;
        continue;
      }
      // Text paragraphs, MAX_LINES at most per slide.
      const paras = [];
      for (const p of piece.parts) {
        if (!paras.length || paras[paras.length - 1].done) paras.push({ parts: [], done: false });
        paras[paras.length - 1].parts.push(p);
        if (p.options && p.options.breakLine) paras[paras.length - 1].done = true;
      }
      for (let i = 0; i < paras.length;) {
        const room = Math.max(1, Math.floor(((BODY.bottom - y) / (BODY.bottom - BODY.top)) * MAX_LINES));
        if (room < 2 && y > (heading ? BODY.top : 0.5)) { next(); continue; }
        const chunk = paras.slice(i, i + room);
        const h = Math.min(BODY.bottom - y, ((BODY.bottom - BODY.top) * chunk.length) / MAX_LINES + 0.2);
        slide.addText(chunk.flatMap((p) => p.parts), { x: BODY.x, y, w: BODY.w, h, fontSize: 18, color: '374151', valign: 'top', fit: 'shrink' });
        y += h;
        i += chunk.length;
        if (i < paras.length) next();
      }
    }
  }
  const data = await pres.write({ outputType: 'uint8array' });
  return data instanceof Uint8Array ? data : new Uint8Array(data);
}

function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}
