// Comma- and tab-separated text: its encoding found from the bytes (UTF-8 with or without a
// byte-order mark, UTF-16 with one, else CP949/EUC-KR or Shift_JIS by which decodes cleanly and
// reads as more Korean or Japanese text), fields per RFC 4180, and values recognised as a user
// would expect: numbers and dates become numbers, leading zeros keep a value text.
import { parseTsv } from './input.js';
import { parseEntry } from './input.js';
import { workbookPackage } from './blank.js';
import { cellName } from './refs.js';

function decodes(bytes, label) {
  try { return new TextDecoder(label, { fatal: true }).decode(bytes); } catch { return null; }
}

export function detectEncoding(bytes) {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return 'utf-8';
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return 'utf-16le';
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return 'utf-16be';
  if (decodes(bytes, 'utf-8') !== null) return 'utf-8';
  const score = (text, re) => (text ? (text.match(re) || []).length : -1);
  const ko = decodes(bytes, 'euc-kr');
  const ja = decodes(bytes, 'shift_jis');
  const koScore = score(ko, /[가-힣]/g);
  // Japanese text has kana; Latin text in a Windows code page decodes as stray kanji.
  const jaScore = score(ja, /[\u3040-\u30ff]/g);
  if (koScore <= 0 && jaScore <= 0) return 'windows-1252';
  return koScore >= jaScore ? 'euc-kr' : 'shift_jis';
}

export function decodeText(bytes) {
  const encoding = detectEncoding(bytes);
  // The decoder drops a byte-order mark itself; whether there was one is read from the bytes.
  const bom = (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) || (bytes[0] === 0xff && bytes[1] === 0xfe) || (bytes[0] === 0xfe && bytes[1] === 0xff);
  let text = new TextDecoder(encoding).decode(bytes);
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
  return { text, encoding, bom };
}

// The separator of comma-separated text: a tab-separated name says tab; otherwise the one of
// comma, semicolon, tab and bar that splits the first lines (outside quotes) most evenly.
export function detectSeparator(text, name) {
  if (/\.tsv$/i.test(name || '')) return '\t';
  const lines = [];
  let line = '';
  let quoted = false;
  for (let i = 0; i < text.length && lines.length < 20; i++) {
    const ch = text[i];
    if (ch === '"') quoted = !quoted;
    if (!quoted && (ch === '\n' || ch === '\r')) { if (line) lines.push(line); line = ''; continue; }
    if (!quoted) line += ch;
  }
  if (line) lines.push(line);
  let best = ',';
  let bestScore = 0;
  for (const sep of [',', ';', '\t', '|']) {
    const counts = lines.map((l) => l.split(sep).length - 1);
    if (!counts.length || counts[0] === 0) continue;
    // Lines that agree with the first one, weighted by how many fields they split into.
    const score = counts.filter((n) => n === counts[0]).length * 100 + counts[0];
    if (score > bestScore) { best = sep; bestScore = score; }
  }
  return best;
}

// Encoders for the code pages text is read in, built from the decoders themselves.
const encoders = new Map();
function codePage(encoding) {
  if (encoders.has(encoding)) return encoders.get(encoding);
  const map = new Map();
  const decoder = new TextDecoder(encoding, { fatal: true });
  const one = (bytes) => { try { return decoder.decode(new Uint8Array(bytes)); } catch { return null; } };
  const add = (bytes) => { const ch = one(bytes); if (ch && ch.length === 1 && ch !== '\ufffd' && !map.has(ch)) map.set(ch, bytes); };
  for (let b = 0x80; b <= 0xff; b++) add([b]);
  if (encoding !== 'windows-1252') {
    for (let lead = 0x81; lead <= 0xfe; lead++) for (let trail = 0x40; trail <= 0xfe; trail++) add([lead, trail]);
  }
  encoders.set(encoding, map);
  return map;
}

// Text in the encoding it was read in (with its byte-order mark when it had one). A character
// the encoding cannot hold is refused, never written as "?".
export function encodeText(text, encoding, bom = false) {
  if (encoding === 'utf-8') return new TextEncoder().encode(bom ? `\ufeff${text}` : text);
  if (encoding === 'utf-16le' || encoding === 'utf-16be') {
    const body = `\ufeff${text}`;
    const out = new Uint8Array(body.length * 2);
    const le = encoding === 'utf-16le';
    for (let i = 0; i < body.length; i++) {
      const u = body.charCodeAt(i);
      out[2 * i + (le ? 0 : 1)] = u & 0xff;
      out[2 * i + (le ? 1 : 0)] = u >> 8;
    }
    return out;
  }
  const map = codePage(encoding);
  const out = [];
  for (const ch of text) {
    const u = ch.codePointAt(0);
    if (u < 0x80) { out.push(u); continue; }
    const bytes = map.get(ch);
    if (!bytes) {
      const err = new Error(`"${ch}" (U+${u.toString(16).toUpperCase().padStart(4, '0')}) cannot be written in ${encoding}`);
      err.character = ch;
      throw err;
    }
    out.push(...bytes);
  }
  return new Uint8Array(out);
}

const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
  // Characters XML 1.0 cannot carry are left out.
  // eslint-disable-next-line no-control-regex
  .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f]/g, '');

// The rows as a workbook package the engine opens like any other; typed values get formats.
export function delimitedToWorkbook(bytes, name) {
  const { text, encoding, bom } = decodeText(bytes);
  const sep = detectSeparator(text, name);
  const rows = parseTsv(text.replace(/\r?\n$/, ''), sep);
  const formats = [];
  const styleFor = (code) => {
    let i = formats.indexOf(code);
    if (i < 0) { formats.push(code); i = formats.length - 1; }
    return i + 1;
  };
  let data = '<sheetData>';
  rows.forEach((row, r) => {
    let cells = '';
    row.forEach((field, c) => {
      if (field === '') return;
      const ref = cellName(r, c);
      // Leading zeros ("007", "010-1234") are kept as written; formulas are not run from text.
      const parsed = /^0\d/.test(field.trim()) || field.startsWith('=') ? { t: 's', v: field } : parseEntry(field);
      // A date keeps the way it was written ("2019/09/09", "2019.9.9"), so the text saved back
      // reads as it did.
      const ymd = /^\d{4}([/.-])(\d{1,2})\1(\d{1,2})$/.exec(field.trim());
      if (ymd && parsed.t === 'n' && parsed.fmt) parsed.fmt = `yyyy${ymd[1]}${ymd[2].length > 1 ? 'mm' : 'm'}${ymd[1]}${ymd[3].length > 1 ? 'dd' : 'd'}`;
      if (parsed.t === 'n') cells += `<c r="${ref}"${parsed.fmt ? ` s="${styleFor(parsed.fmt)}"` : ''}><v>${parsed.v}</v></c>`;
      else if (parsed.t === 'b') cells += `<c r="${ref}" t="b"><v>${parsed.v ? 1 : 0}</v></c>`;
      else cells += `<c r="${ref}" t="inlineStr"><is><t xml:space="preserve">${esc(field)}</t></is></c>`;
    });
    if (cells) data += `<row r="${r + 1}">${cells}</row>`;
  });
  data += '</sheetData>';
  const styles = `<numFmts count="${formats.length}">${formats.map((f, i) => `<numFmt numFmtId="${164 + i}" formatCode="${esc(f).replace(/"/g, '&quot;')}"/>`).join('')}</numFmts>`
    + '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
    + '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
    + '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
    + '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
    + `<cellXfs count="${formats.length + 1}"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>`
    + formats.map((f, i) => `<xf numFmtId="${164 + i}" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>`).join('')
    + '</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>';
  const sheetName = (name || 'Sheet1').replace(/\.[^.]*$/, '').replace(/[\\/?*[\]:]/g, '_').slice(0, 31) || 'Sheet1';
  return { bytes: workbookPackage({ sheetName, sheetData: data, styles }), encoding, bom, sep };
}
