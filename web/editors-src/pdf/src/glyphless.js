// A TrueType font without outlines for the invisible text of recognised pages.
// Text drawn in render mode 3 is never seen, so the font needs only the
// characters it carries, each an empty glyph one em wide: a page of Korean
// costs a few kilobytes instead of a whole Korean font. Tables follow the
// OpenType specification (head, hhea, maxp, OS/2, hmtx, cmap format 12, loca,
// glyf, name, post); readers map the text back through the ToUnicode table the
// PDF writer builds from the cmap.

const EM = 1000;

class Writer {
  constructor() {
    this.bytes = [];
  }
  u8(v) {
    this.bytes.push(v & 0xff);
    return this;
  }
  u16(v) {
    return this.u8(v >> 8).u8(v);
  }
  i16(v) {
    return this.u16(v < 0 ? v + 0x10000 : v);
  }
  u32(v) {
    return this.u16(Math.floor(v / 0x10000)).u16(v & 0xffff);
  }
  zeros(n) {
    for (let i = 0; i < n; i++) this.u8(0);
    return this;
  }
  done() {
    return Uint8Array.from(this.bytes);
  }
}

function cmap(codes) {
  const groups = [];
  codes.forEach((c, i) => {
    const g = groups[groups.length - 1];
    if (g && g.end + 1 === c) g.end = c;
    else groups.push({ start: c, end: c, glyph: i + 1 });
  });
  const w = new Writer().u16(0).u16(1).u16(3).u16(10).u32(12);
  w.u16(12).u16(0).u32(16 + groups.length * 12).u32(0).u32(groups.length);
  for (const g of groups) w.u32(g.start).u32(g.end).u32(g.glyph);
  return w.done();
}

function name(family) {
  const records = [[1, family], [2, "Regular"], [4, family], [6, family]];
  const strings = records.map(([, s]) => {
    const w = new Writer();
    for (const ch of s) w.u16(ch.charCodeAt(0));
    return w.done();
  });
  const w = new Writer().u16(0).u16(records.length).u16(6 + records.length * 12);
  let offset = 0;
  records.forEach(([id], i) => {
    w.u16(3).u16(1).u16(0x409).u16(id).u16(strings[i].length).u16(offset);
    offset += strings[i].length;
  });
  for (const s of strings) s.forEach((b) => w.u8(b));
  return w.done();
}

// What every font of recognised text carries besides the recognised
// characters: Latin, Hangul (syllables and compatibility jamo), CJK and
// full-width punctuation. Empty glyphs of equal width cost almost nothing once
// compressed (about 2 KB in the PDF for all of them), and a font that carries
// them serves every later recognition of the document, so a document holds
// one such font rather than one per page.
const BASE_RANGES = [[0x20, 0x7e], [0xa0, 0x17f], [0x2010, 0x2027], [0x2030, 0x205e], [0x3000, 0x303f], [0x3131, 0x318e], [0xac00, 0xd7a3], [0xff01, 0xff5e]];
export const RECOGNISED_BASE = BASE_RANGES.map(([a, b]) => String.fromCodePoint(...Array.from({ length: b - a + 1 }, (_, i) => a + i))).join("");

// The characters a font made here maps (its format 12 Unicode cmap), or null
// when the bytes are no such font.
export function fontCodes(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (b.length < 12) return null;
  const dv = new DataView(b.buffer, b.byteOffset, b.byteLength);
  const n = dv.getUint16(4);
  let cmapAt = -1;
  for (let i = 0; i < n && 12 + i * 16 + 16 <= b.length; i++) {
    const rec = 12 + i * 16;
    if (String.fromCharCode(...b.subarray(rec, rec + 4)) === "cmap") cmapAt = dv.getUint32(rec + 8);
  }
  if (cmapAt < 0 || cmapAt + 4 > b.length) return null;
  try {
    const codes = new Set();
    const subtables = dv.getUint16(cmapAt + 2);
    for (let i = 0; i < subtables; i++) {
      const platform = dv.getUint16(cmapAt + 4 + i * 8);
      const at = cmapAt + dv.getUint32(cmapAt + 4 + i * 8 + 4);
      if (platform !== 3 && platform !== 0) continue;
      const format = dv.getUint16(at);
      if (format === 12) {
        const groups = dv.getUint32(at + 12);
        for (let g = 0; g < groups; g++) {
          const start = dv.getUint32(at + 16 + g * 12);
          const end = Math.min(dv.getUint32(at + 20 + g * 12), start + 0x20000);
          for (let c = start; c <= end; c++) codes.add(c);
        }
      }
    }
    return codes;
  } catch {
    return null;
  }
}

// `text`: every character the font must carry. Answers the font file.
export function glyphlessFont(text, family = "KavuRecognisedText") {
  const codes = [...new Set([...String(text)].map((c) => c.codePointAt(0)))].filter((c) => c > 0x1f).sort((a, b) => a - b);
  const glyphs = codes.length + 1;
  const first = codes.length ? Math.min(codes[0], 0xffff) : 0x20;
  const last = codes.length ? Math.min(codes[codes.length - 1], 0xffff) : 0x20;
  const tables = {
    head: new Writer().u32(0x10000).u32(0x10000).u32(0).u32(0x5f0f3cf5).u16(0x000b).u16(EM).zeros(16)
      .i16(0).i16(-200).i16(EM).i16(800).u16(0).u16(8).i16(2).i16(0).i16(0).done(),
    hhea: new Writer().u32(0x10000).i16(800).i16(-200).i16(0).u16(EM).i16(0).i16(0).i16(EM).i16(1).i16(0).i16(0)
      .zeros(8).i16(0).u16(1).done(),
    maxp: new Writer().u32(0x10000).u16(glyphs).zeros(8).u16(2).zeros(16).done(),
    "OS/2": new Writer().u16(4).i16(EM).u16(400).u16(5).u16(0).zeros(20).i16(0).zeros(10).zeros(16)
      .u8(0x4b).u8(0x41).u8(0x56).u8(0x55).u16(0x40).u16(first).u16(last).i16(800).i16(-200).i16(0).u16(800).u16(200)
      .u32(1).u32(0).i16(500).i16(700).u16(0).u16(0x20).u16(1).done(),
    hmtx: new Writer().u16(EM).i16(0).zeros((glyphs - 1) * 2).done(),
    cmap: cmap(codes),
    loca: new Writer().zeros((glyphs + 1) * 2).done(),
    glyf: new Writer().zeros(4).done(),
    name: name(family),
    post: new Writer().u32(0x30000).u32(0).i16(-100).i16(50).zeros(20).done(),
  };
  const tags = Object.keys(tables).sort();
  const n = tags.length;
  const pow = 2 ** Math.floor(Math.log2(n));
  const out = new Writer().u32(0x10000).u16(n).u16(pow * 16).u16(Math.log2(pow)).u16(n * 16 - pow * 16);
  let offset = 12 + n * 16;
  const body = [];
  for (const tag of tags) {
    const data = tables[tag];
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) sum = (sum + ((data[i] << 24) | (data[i + 1] << 16) | ((data[i + 2] || 0) << 8) | (data[i + 3] || 0))) >>> 0;
    for (const ch of tag) out.u8(ch.charCodeAt(0));
    out.u32(sum).u32(offset).u32(data.length);
    const padded = (data.length + 3) & ~3;
    body.push(data, new Uint8Array(padded - data.length));
    offset += padded;
  }
  const head = out.done();
  const file = new Uint8Array(offset);
  file.set(head, 0);
  let at = head.length;
  for (const b of body) {
    file.set(b, at);
    at += b.length;
  }
  return file;
}
