// Markdown to slides through pptxgenjs: one slide per top-level section (the smallest heading
// level the document uses), its heading as the slide title and its content as bullets; text
// before the first heading becomes an opening slide.

import PptxGenJS from 'pptxgenjs';
import { toBlocks, runsText } from './blocks.js';

function textParts(runs, opts) {
  return runs.map((r) => ({
    text: r.text,
    options: {
      bold: r.bold || undefined,
      italic: r.italic || undefined,
      strike: r.strike ? 'sngStrike' : undefined,
      fontFace: r.code || r.math ? 'Consolas' : undefined,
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
      case 'math': para([{ text: b.tex, options: { fontFace: 'Consolas', italic: true } }], false); break;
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

/** Sections of blocks: [{title (runs or null), blocks}]. */
export function slideSections(blocks) {
  const levels = blocks.filter((b) => b.type === 'heading').map((b) => b.level);
  const top = levels.length ? Math.min(...levels) : 0;
  const sections = [];
  let cur = { title: null, blocks: [] };
  for (const b of blocks) {
    if (b.type === 'heading' && b.level === top) {
      if (cur.title || cur.blocks.length) sections.push(cur);
      cur = { title: b.runs, blocks: [] };
    } else cur.blocks.push(b);
  }
  if (cur.title || cur.blocks.length || !sections.length) sections.push(cur);
  return sections;
}

/** Presentation bytes (Uint8Array) of a token stream. */
export async function toPptx(tokens, { title = '' } = {}) {
  const pres = new PptxGenJS();
  pres.layout = 'LAYOUT_16x9';
  pres.author = 'KAVU Suite';
  if (title) pres.title = title;
  for (const s of slideSections(toBlocks(tokens))) {
    const slide = pres.addSlide();
    const body = bodyParts(s.blocks, 0, []);
    if (s.title) {
      slide.addText(runsText(s.title) || ' ', { x: 0.5, y: 0.3, w: 9, h: 0.9, fontSize: 30, bold: true, color: '1F2937' });
    }
    if (body.length) {
      slide.addText(body, { x: 0.5, y: s.title ? 1.3 : 0.5, w: 9, h: s.title ? 4.0 : 4.8, fontSize: 18, color: '374151', valign: 'top', fit: 'shrink' });
    }
  }
  const data = await pres.write({ outputType: 'uint8array' });
  return data instanceof Uint8Array ? data : new Uint8Array(data);
}
