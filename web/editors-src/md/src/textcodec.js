// Keeps a Markdown file's bytes as they were. The editor works on text with "\n" line breaks and
// no byte-order mark; saving copies the original bytes for every stretch the user left alone and
// encodes only what was typed, in the file's own line-ending style and encoding. Files are UTF-8
// unless they start with a UTF-16 byte-order mark or read as the legacy Korean (CP949, a superset
// of EUC-KR) or Japanese (Shift_JIS) encoding; bytes that the encoding cannot read show as U+FFFD
// but are written back unchanged while untouched.

/** The encodings a file can be read in: the name the status row shows, by WHATWG label. */
export const ENCODINGS = {
  'utf-8': 'UTF-8', 'utf-16le': 'UTF-16 LE', 'utf-16be': 'UTF-16 BE', 'euc-kr': 'CP949 (EUC-KR)', shift_jis: 'Shift_JIS',
};
const WIDE = { 'utf-16le': 0, 'utf-16be': 1 }; // the byte that holds a code unit's low half

// A two-byte legacy encoding as tables built from the platform's own decoder: every lead and
// trail pair it maps, both ways. Built on first use (a few ten thousand pairs, one decode).
const LEGACY = {
  'euc-kr': { lead: [0x81, 0xfe], trail: (t) => (t >= 0x41 && t <= 0x5a) || (t >= 0x61 && t <= 0x7a) || (t >= 0x81 && t <= 0xfe), single: () => null },
  shift_jis: {
    lead: [0x81, 0xfc],
    isLead: (c) => (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc),
    trail: (t) => (t >= 0x40 && t <= 0x7e) || (t >= 0x80 && t <= 0xfc),
    // Half-width katakana and the one high single byte the decoder maps.
    single: (c) => (c >= 0xa1 && c <= 0xdf ? 0xff61 + c - 0xa1 : c === 0x80 ? 0x80 : null),
  },
};
const tables = new Map();
function table(enc) {
  if (tables.has(enc)) return tables.get(enc);
  const spec = LEGACY[enc];
  const pairs = [];
  for (let l = spec.lead[0]; l <= spec.lead[1]; l++) {
    if (spec.isLead && !spec.isLead(l)) continue;
    for (let t = 0x40; t <= 0xfe; t++) if (spec.trail(t)) pairs.push(l, t, 0x0a);
  }
  const out = new TextDecoder(enc).decode(Uint8Array.from(pairs)).split('\n');
  const decode = new Map();
  const encode = new Map();
  for (let i = 0, k = 0; k < pairs.length; i++, k += 3) {
    const ch = out[i];
    if (ch.length !== 1 || ch === '\ufffd') continue;
    const key = (pairs[k] << 8) | pairs[k + 1];
    decode.set(key, ch.charCodeAt(0));
    if (!encode.has(ch.charCodeAt(0))) encode.set(ch.charCodeAt(0), key);
  }
  for (let c = 0x80; c <= 0xff; c++) {
    const u = spec.single(c);
    if (u !== null) { decode.set(c, u); encode.set(u, c); }
  }
  const t = { decode, encode };
  tables.set(enc, t);
  return t;
}

const BOMS = { 'utf-8': [0xef, 0xbb, 0xbf], 'utf-16le': [0xff, 0xfe], 'utf-16be': [0xfe, 0xff] };

function hasBom(b, enc) {
  const bom = BOMS[enc];
  return !!bom && b.length >= bom.length && bom.every((x, i) => b[i] === x);
}

// The code unit of a UTF-16 file at byte i (a lone last byte reads as itself).
const unitAt = (b, i, enc) => (i + 1 < b.length ? b[i + WIDE[enc]] | (b[i + 1 - WIDE[enc]] << 8) : b[i]);

function detectEol(b, start, enc = 'utf-8') {
  const step = enc in WIDE ? 2 : 1;
  const at = (i) => (step === 2 ? unitAt(b, i, enc) : b[i]);
  for (let i = start; i < b.length; i += step) {
    if (at(i) === 0x0a) return '\n';
    if (at(i) === 0x0d) return i + step < b.length && at(i + step) === 0x0a ? '\r\n' : '\r';
  }
  return '\n';
}

// The UTF-16 counterpart of walk: a code unit is two bytes, a surrogate pair four, a lone last
// byte one (shown as U+FFFD).
function walkWide(b, start, unit, enc) {
  let i = start;
  while (i < b.length) {
    if (i + 1 >= b.length) { unit(i, 1, 1); i += 1; continue; }
    const u = unitAt(b, i, enc);
    if (u === 0x0d) {
      const n = i + 3 < b.length && unitAt(b, i + 2, enc) === 0x0a ? 4 : 2;
      unit(i, 1, n);
      i += n;
      continue;
    }
    const pair = u >= 0xd800 && u <= 0xdbff && i + 3 < b.length && (unitAt(b, i + 2, enc) & 0xfc00) === 0xdc00;
    unit(i, pair ? 2 : 1, pair ? 4 : 2);
    i += pair ? 4 : 2;
  }
}

// Length of the valid UTF-8 sequence at i, or 0. Same rules as a fatal TextDecoder: no overlong
// forms, no surrogates, nothing above U+10FFFF.
function seqLength(b, i) {
  const c = b[i];
  if (c < 0x80) return 1;
  const cont = (k) => i + k < b.length && (b[i + k] & 0xc0) === 0x80;
  if (c >= 0xc2 && c <= 0xdf) return cont(1) ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    if (!cont(1) || !cont(2)) return 0;
    const c1 = b[i + 1];
    if (c === 0xe0 && c1 < 0xa0) return 0;
    if (c === 0xed && c1 > 0x9f) return 0;
    return 3;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const c1 = b[i + 1];
    if (c === 0xf0 && c1 < 0x90) return 0;
    if (c === 0xf4 && c1 > 0x8f) return 0;
    return 4;
  }
  return 0;
}

// Length of the legacy sequence at i: 2 for a pair the table maps, else 1 (a single byte, or a
// byte the encoding cannot read, shown as U+FFFD).
function legacyLength(b, i, dec) {
  return b[i] >= 0x80 && i + 1 < b.length && dec.has((b[i] << 8) | b[i + 1]) ? 2 : 1;
}

// Walks the bytes the way the editor sees them: calls unit(byteOffset, units, length) for each
// piece of text, where units is how many UTF-16 code units it gives.
function walk(b, start, unit, enc = 'utf-8') {
  if (enc in WIDE) { walkWide(b, start, unit, enc); return; }
  const dec = enc === 'utf-8' ? null : table(enc).decode;
  let i = start;
  while (i < b.length) {
    const c = b[i];
    if (c === 0x0d) {
      const n = b[i + 1] === 0x0a ? 2 : 1;
      unit(i, 1, n);
      i += n;
      continue;
    }
    if (dec) { const n = legacyLength(b, i, dec); unit(i, 1, n); i += n; continue; }
    const n = seqLength(b, i);
    if (n === 0) { unit(i, 1, 1); i += 1; } else { unit(i, n === 4 ? 2 : 1, n); i += n; }
  }
}

function legacyDecode(b, start, enc) {
  const dec = table(enc).decode;
  const parts = [];
  let chunk = [];
  walk(b, start, (at, units, n) => {
    const c = b[at];
    if (c === 0x0d) chunk.push(0x0a);
    else if (n === 2) chunk.push(dec.get((c << 8) | b[at + 1]));
    else chunk.push(c < 0x80 ? c : dec.get(c) ?? 0xfffd);
    if (chunk.length > 8000) { parts.push(String.fromCharCode.apply(null, chunk)); chunk = []; }
  }, enc);
  parts.push(String.fromCharCode.apply(null, chunk));
  return parts.join('');
}

// Bytes that are not text: NUL, or many control characters other than tab, line breaks, form
// feed and escape, in the first 64 KiB.
function looksBinary(b, start) {
  const end = Math.min(b.length, start + 65536);
  let control = 0;
  for (let i = start; i < end; i++) {
    const c = b[i];
    if (c === 0) return true;
    if (c < 0x20 && c !== 9 && c !== 10 && c !== 13 && c !== 12 && c !== 27) control++;
  }
  return end > start && control / (end - start) > 0.05;
}

// Reads bytes that are not UTF-8 as the legacy encoding they read best in: each must decode
// without an error; Korean text counts its Hangul syllables, Japanese its (full-width) kana, and
// a single one is no evidence (two stray bytes read as one of either).
function guessLegacy(b) {
  const score = { 'euc-kr': /[\uac00-\ud7a3]/g, shift_jis: /[\u3040-\u30ff]/g };
  let best = null;
  for (const enc of Object.keys(LEGACY)) {
    let text;
    try { text = new TextDecoder(enc, { fatal: true }).decode(b); } catch { continue; }
    const n = (text.match(score[enc]) || []).length;
    if (n > 1 && (!best || n > best.n)) best = { enc, n };
  }
  return best && best.enc;
}

function slowDecode(b, start) {
  const parts = [];
  let chunk = [];
  const flush = () => { parts.push(String.fromCharCode.apply(null, chunk)); chunk = []; };
  walk(b, start, (at, units, n) => {
    const c = b[at];
    if (c === 0x0d) chunk.push(0x0a);
    else if (n === 1 && c >= 0x80) chunk.push(0xfffd);
    else {
      let cp;
      if (n === 1) cp = c;
      else if (n === 2) cp = ((c & 0x1f) << 6) | (b[at + 1] & 0x3f);
      else if (n === 3) cp = ((c & 0x0f) << 12) | ((b[at + 1] & 0x3f) << 6) | (b[at + 2] & 0x3f);
      else cp = ((c & 0x07) << 18) | ((b[at + 1] & 0x3f) << 12) | ((b[at + 2] & 0x3f) << 6) | (b[at + 3] & 0x3f);
      if (cp > 0xffff) {
        cp -= 0x10000;
        chunk.push(0xd800 + (cp >> 10), 0xdc00 + (cp & 0x3ff));
      } else chunk.push(cp);
    }
    if (chunk.length > 8000) flush();
  });
  flush();
  return parts.join('');
}

/**
 * Opens bytes: answers the source record the editor keeps until the next open. `encoding` reads
 * them in that encoding instead of the one detected ("reopen as").
 */
export function openBytes(input, { encoding } = {}) {
  // Bytes handed over from the host page are of another realm (instanceof fails there): they
  // are viewed, not copied.
  const bytes = ArrayBuffer.isView(input) ? new Uint8Array(input.buffer, input.byteOffset, input.byteLength) : new Uint8Array(input);
  let enc = encoding && ENCODINGS[encoding] ? encoding : Object.keys(WIDE).find((e) => hasBom(bytes, e)) || 'utf-8';
  const bom = hasBom(bytes, enc);
  const start = bom ? BOMS[enc].length : 0;
  // NUL bytes are half of every Latin letter in UTF-16.
  const binary = !(enc in WIDE) && looksBinary(bytes, start);
  let text = null;
  let valid = true;
  if (enc in WIDE) {
    text = new TextDecoder(enc, { ignoreBOM: true }).decode(bytes.subarray(start)).replace(/\r\n?/g, '\n');
    valid = !text.includes('\ufffd');
  } else if (enc === 'utf-8') {
    try {
      text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes.subarray(start));
      text = text.indexOf('\r') < 0 ? text : text.replace(/\r\n?/g, '\n');
    } catch {
      valid = false;
      const legacy = !encoding && !bom && !binary && guessLegacy(bytes);
      if (legacy) enc = legacy;
      else text = slowDecode(bytes, start);
    }
  }
  if (LEGACY[enc]) {
    text = legacyDecode(bytes, start, enc);
    valid = !text.includes('\ufffd');
  }
  return { bytes, bom, eol: detectEol(bytes, start, enc), valid, text, encoding: enc, binary };
}

/** A source record for a new, empty document. */
export function emptySource() {
  return { bytes: new Uint8Array(0), bom: false, eol: '\n', valid: true, text: '', encoding: 'utf-8', binary: false };
}

/** Thrown when typed text has a character the file's encoding cannot hold. */
export class EncodeError extends Error {
  constructor(char, encoding) {
    super(`${ENCODINGS[encoding] || encoding}: ${char}`);
    this.char = char;
    this.encoding = encoding;
  }
}

// Byte offset of every text position of the source (length text.length + 1).
const bomLength = (src) => (src.bom ? BOMS[src.encoding].length : 0);

function offsets(src) {
  const start = bomLength(src);
  const map = new Uint32Array(src.text.length + 1);
  let pos = 0;
  walk(src.bytes, start, (at, units) => {
    map[pos] = at;
    if (units === 2) map[pos + 1] = at; // inside a surrogate pair: never a real cut point
    pos += units;
  }, src.encoding);
  map[pos] = src.bytes.length;
  return map;
}

function encodeText(text, eol, enc = 'utf-8') {
  const t = eol === '\n' ? text : text.replace(/\n/g, eol);
  if (enc === 'utf-8') return new TextEncoder().encode(t);
  if (enc in WIDE) {
    const out = new Uint8Array(t.length * 2);
    for (let i = 0; i < t.length; i++) {
      const c = t.charCodeAt(i);
      out[2 * i + WIDE[enc]] = c & 0xff;
      out[2 * i + 1 - WIDE[enc]] = c >> 8;
    }
    return out;
  }
  const map = table(enc).encode;
  const out = [];
  for (const ch of t) {
    const c = ch.charCodeAt(0);
    if (c < 0x80) { out.push(c); continue; }
    const k = ch.length === 1 ? map.get(c) : undefined;
    if (k === undefined) throw new EncodeError(ch, enc);
    if (k > 0xff) out.push(k >> 8, k & 0xff); else out.push(k);
  }
  return Uint8Array.from(out);
}

/**
 * The bytes to save. `kept` lists the stretches of the source text the user left alone as
 * [fromA, toA, fromB] (position in the source text, end there, position in the current text),
 * ascending; everything between them is encoded from `text`. Without `kept`, the common start
 * and end of the two texts are kept.
 */
export function saveBytes(src, text, kept) {
  const spans = kept || commonEnds(src.text, text);
  if (spans.length === 1 && spans[0][0] === 0 && spans[0][1] === src.text.length
      && spans[0][2] === 0 && text.length === src.text.length) {
    return src.bytes.slice(); // nothing edited
  }
  const map = offsets(src);
  const out = [];
  if (src.bom) out.push(src.bytes.subarray(0, bomLength(src)));
  let b = 0; // position in the current text
  for (const [fromA, toA, fromB] of spans) {
    if (fromB > b) out.push(encodeText(text.slice(b, fromB), src.eol, src.encoding));
    if (toA > fromA) out.push(src.bytes.subarray(map[fromA], map[toA]));
    b = fromB + (toA - fromA);
  }
  if (b < text.length) out.push(encodeText(text.slice(b), src.eol, src.encoding));
  let size = 0;
  for (const p of out) size += p.length;
  const res = new Uint8Array(size);
  let at = 0;
  for (const p of out) { res.set(p, at); at += p.length; }
  return res;
}

function isLow(s, i) {
  const c = s.charCodeAt(i);
  return c >= 0xdc00 && c <= 0xdfff;
}

/** The common start and end of two texts as kept stretches (see saveBytes). */
export function commonEnds(a, b) {
  const max = Math.min(a.length, b.length);
  let p = 0;
  while (p < max && a.charCodeAt(p) === b.charCodeAt(p)) p++;
  if (p < max && p > 0 && isLow(a, p)) p--;
  let s = 0;
  while (s < max - p && a.charCodeAt(a.length - 1 - s) === b.charCodeAt(b.length - 1 - s)) s++;
  if (s > 0 && s < a.length && isLow(a, a.length - s)) s--;
  const spans = [];
  if (p > 0) spans.push([0, p, 0]);
  if (s > 0) spans.push([a.length - s, a.length, b.length - s]);
  if (!spans.length) spans.push([0, 0, 0]);
  return spans;
}
