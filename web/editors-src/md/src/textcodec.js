// Keeps a Markdown file's bytes as they were. The editor works on text with "\n" line breaks and
// no byte-order mark; saving copies the original bytes for every stretch the user left alone and
// encodes only what was typed, in the file's own line-ending style. Bytes that are not UTF-8 show
// as U+FFFD but are written back unchanged while untouched.

const BOM = [0xef, 0xbb, 0xbf];

function hasBom(b) {
  return b.length >= 3 && b[0] === BOM[0] && b[1] === BOM[1] && b[2] === BOM[2];
}

function detectEol(b, start) {
  for (let i = start; i < b.length; i++) {
    if (b[i] === 0x0a) return '\n';
    if (b[i] === 0x0d) return b[i + 1] === 0x0a ? '\r\n' : '\r';
  }
  return '\n';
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

// Walks the bytes the way the editor sees them: calls unit(byteOffset, units) for each piece of
// text, where units is how many UTF-16 code units it gives.
function walk(b, start, unit) {
  let i = start;
  while (i < b.length) {
    const c = b[i];
    if (c === 0x0d) {
      const n = b[i + 1] === 0x0a ? 2 : 1;
      unit(i, 1, n);
      i += n;
      continue;
    }
    const n = seqLength(b, i);
    if (n === 0) { unit(i, 1, 1); i += 1; } else { unit(i, n === 4 ? 2 : 1, n); i += n; }
  }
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

/** Opens bytes: answers the source record the editor keeps until the next open. */
export function openBytes(input) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  const start = hasBom(bytes) ? 3 : 0;
  let text;
  let valid = true;
  try {
    text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes.subarray(start));
    text = text.indexOf('\r') < 0 ? text : text.replace(/\r\n?/g, '\n');
  } catch {
    valid = false;
    text = slowDecode(bytes, start);
  }
  return { bytes, bom: start === 3, eol: detectEol(bytes, start), valid, text };
}

/** A source record for a new, empty document. */
export function emptySource() {
  return { bytes: new Uint8Array(0), bom: false, eol: '\n', valid: true, text: '' };
}

// Byte offset of every text position of the source (length text.length + 1).
function offsets(src) {
  const start = src.bom ? 3 : 0;
  const map = new Uint32Array(src.text.length + 1);
  let pos = 0;
  walk(src.bytes, start, (at, units) => {
    map[pos] = at;
    if (units === 2) map[pos + 1] = at; // inside a surrogate pair: never a real cut point
    pos += units;
  });
  map[pos] = src.bytes.length;
  return map;
}

function encodeText(text, eol) {
  const t = eol === '\n' ? text : text.replace(/\n/g, eol);
  return new TextEncoder().encode(t);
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
  if (src.bom) out.push(src.bytes.subarray(0, 3));
  let b = 0; // position in the current text
  for (const [fromA, toA, fromB] of spans) {
    if (fromB > b) out.push(encodeText(text.slice(b, fromB), src.eol));
    if (toA > fromA) out.push(src.bytes.subarray(map[fromA], map[toA]));
    b = fromB + (toA - fromA);
  }
  if (b < text.length) out.push(encodeText(text.slice(b), src.eol));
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
