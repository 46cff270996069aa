// Markdown to a Word document through the docx package: headings use Word's heading styles,
// lists its numbering, code a monospaced shaded paragraph, tables real tables.

import {
  AlignmentType, BorderStyle, Document, ExternalHyperlink, HeadingLevel, LevelFormat, Packer,
  Paragraph, ShadingType, Table, TableCell, TableRow, TextRun, WidthType,
} from 'docx';
import { toBlocks } from './blocks.js';

const HEADINGS = [HeadingLevel.HEADING_1, HeadingLevel.HEADING_2, HeadingLevel.HEADING_3,
  HeadingLevel.HEADING_4, HeadingLevel.HEADING_5, HeadingLevel.HEADING_6];
const MONO = 'Consolas';

function textRuns(runs) {
  const out = [];
  for (const r of runs) {
    const pieces = r.text.split('\n');
    pieces.forEach((p, n) => {
      const run = new TextRun({
        text: p,
        bold: r.bold || undefined,
        italics: r.italic || r.math || undefined,
        strike: r.strike || undefined,
        font: r.code || r.math ? MONO : undefined,
        superScript: r.sup || undefined,
        style: r.link ? 'Hyperlink' : undefined,
        break: n > 0 ? 1 : undefined,
      });
      out.push(r.link && /^(https?:|mailto:)/i.test(r.link) ? new ExternalHyperlink({ link: r.link, children: [run] }) : run);
    });
  }
  return out;
}

function convert(blocks, ctx, out) {
  for (const b of blocks) {
    switch (b.type) {
      case 'heading':
        out.push(new Paragraph({ heading: HEADINGS[b.level - 1], children: textRuns(b.runs) }));
        break;
      case 'paragraph':
        out.push(new Paragraph({
          children: textRuns(b.runs),
          indent: ctx.quote || ctx.depth ? { left: 360 * (ctx.quote + ctx.depth) } : undefined,
        }));
        break;
      case 'code':
      case 'math':
        (b.type === 'code' ? b.text : b.tex).split('\n').forEach((line) => {
          out.push(new Paragraph({
            children: [new TextRun({ text: line, font: MONO, size: 19, italics: b.type === 'math' || undefined })],
            shading: b.type === 'code' ? { type: ShadingType.CLEAR, fill: 'F3F4F6', color: 'auto' } : undefined,
            spacing: { before: 0, after: 0 },
            indent: { left: 360 * (ctx.quote + ctx.depth) },
          }));
        });
        out.push(new Paragraph({ children: [] }));
        break;
      case 'rule':
        out.push(new Paragraph({ children: [], border: { bottom: { style: BorderStyle.SINGLE, size: 6, color: 'AAAAAA', space: 1 } } }));
        break;
      case 'quote':
        ctx.quote++;
        convert(b.blocks, ctx, out);
        ctx.quote--;
        break;
      case 'list': {
        const reference = b.ordered ? `ordered-${ctx.lists++}` : 'bullets';
        if (b.ordered) ctx.numberings.push(reference);
        for (const it of b.items) {
          const [first, ...rest] = it.blocks;
          const box = it.checked === undefined ? [] : [{ text: it.checked ? '☑ ' : '☐ ' }];
          const level = Math.min(ctx.depth, 8);
          if (first && first.type === 'paragraph') {
            out.push(new Paragraph({ children: textRuns([...box, ...first.runs]), numbering: { reference, level } }));
          } else {
            out.push(new Paragraph({ children: textRuns(box), numbering: { reference, level } }));
            if (first) rest.unshift(first);
          }
          ctx.depth++;
          convert(rest, ctx, out);
          ctx.depth--;
        }
        break;
      }
      case 'table': {
        const width = Math.max(...b.rows.map((r) => r.cells.length), 1);
        out.push(new Table({
          width: { size: 100, type: WidthType.PERCENTAGE },
          rows: b.rows.map((r) => new TableRow({
            tableHeader: r.header || undefined,
            children: Array.from({ length: width }, (_, n) => {
              const c = r.cells[n] || { runs: [] };
              const align = c.align === 'center' ? AlignmentType.CENTER : c.align === 'right' ? AlignmentType.RIGHT : undefined;
              return new TableCell({
                children: [new Paragraph({ alignment: align, children: textRuns(c.runs.map((x) => (r.header ? { ...x, bold: true } : x))) })],
              });
            }),
          })),
        }));
        out.push(new Paragraph({ children: [] }));
        break;
      }
      case 'footnotes':
        out.push(new Paragraph({ children: [], border: { top: { style: BorderStyle.SINGLE, size: 4, color: 'AAAAAA', space: 1 } } }));
        for (const n of b.notes) {
          const [first, ...rest] = n.blocks;
          out.push(new Paragraph({ children: textRuns([{ text: `${n.id}. ` }, ...(first && first.runs ? first.runs : [])]) }));
          convert(rest, ctx, out);
        }
        break;
      default: break;
    }
  }
  return out;
}

function levels(ordered) {
  return Array.from({ length: 9 }, (_, level) => ({
    level,
    format: ordered ? LevelFormat.DECIMAL : LevelFormat.BULLET,
    text: ordered ? `%${level + 1}.` : ['•', '◦', '▪'][level % 3],
    alignment: AlignmentType.LEFT,
    style: { paragraph: { indent: { left: 720 * (level + 1), hanging: 360 } } },
  }));
}

/** Word bytes (Uint8Array) of a token stream. */
export async function toDocx(tokens, { title = '' } = {}) {
  const ctx = { quote: 0, depth: 0, lists: 0, numberings: [] };
  const children = convert(toBlocks(tokens), ctx, []);
  const doc = new Document({
    title: title || undefined,
    creator: 'KAVU Suite',
    numbering: {
      config: [
        { reference: 'bullets', levels: levels(false) },
        ...ctx.numberings.map((reference) => ({ reference, levels: levels(true) })),
      ],
    },
    sections: [{ children: children.length ? children : [new Paragraph({ children: [] })] }],
  });
  const buf = await Packer.toArrayBuffer(doc);
  return new Uint8Array(buf);
}
