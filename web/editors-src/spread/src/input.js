// What a typed entry means, as spreadsheet programs read it: a formula after "=", numbers with
// thousands separators, percent and currency signs, dates and times (stored as serial numbers
// with a matching format), TRUE/FALSE, and anything after an apostrophe as text.
import { serialFromDate } from './numfmt.js';

const ERRORS = ['#NULL!', '#DIV/0!', '#VALUE!', '#REF!', '#NAME?', '#NUM!', '#N/A', '#GETTING_DATA', '#SPILL!', '#CALC!'];

// -> {t, v, f?, fmt?}: fmt is a number format code the cell takes when it had none.
export function parseEntry(text, { date1904 = false } = {}) {
  const s = String(text);
  if (s === '') return null;
  if (s[0] === '=' && s.length > 1) return { t: 'n', v: 0, f: s.slice(1) };
  if (s[0] === "'") return { t: 's', v: s.slice(1) };
  const trimmed = s.trim();
  const up = trimmed.toUpperCase();
  if (up === 'TRUE' || up === 'FALSE') return { t: 'b', v: up === 'TRUE' };
  if (ERRORS.includes(up)) return { t: 'e', v: up };
  let m = /^([+-]?)([₩$€¥£]?)\s*([+-]?)((?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d*)?|\.\d+)(?:[eE]([+-]?\d+))?\s*(%?)$/.exec(trimmed);
  if (m && !(m[1] && m[3])) {
    let v = Number(m[4].replace(/,/g, '') + (m[5] !== undefined ? `e${m[5]}` : ''));
    if (m[1] === '-' || m[3] === '-') v = -v;
    if (m[6]) v /= 100;
    let fmt = null;
    if (m[6]) fmt = m[4].includes('.') ? '0.00%' : '0%';
    else if (m[2]) fmt = `"${m[2]}"#,##0${m[4].includes('.') ? '.00' : ''}`;
    else if (m[4].includes(',')) fmt = '#,##0';
    return { t: 'n', v, fmt };
  }
  // Dates: 2024-03-15, 2024/3/15, 2024.3.15; times 13:45(:30).
  m = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})\.?(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$/.exec(trimmed);
  if (m) {
    const y = Number(m[1]);
    const mo = Number(m[2]);
    const d = Number(m[3]);
    const probe = new Date(Date.UTC(y, mo - 1, d));
    if (mo >= 1 && mo <= 12 && probe.getUTCDate() === d && y >= 1900) {
      let v = serialFromDate(y, mo, d, date1904);
      if (m[4] !== undefined) v += (Number(m[4]) * 3600 + Number(m[5]) * 60 + Number(m[6] || 0)) / 86400;
      return { t: 'n', v, fmt: m[4] !== undefined ? 'yyyy-mm-dd h:mm' : 'yyyy-mm-dd' };
    }
  }
  m = /^(\d{1,2}):(\d{2})(?::(\d{2}))?\s*(AM|PM)?$/i.exec(trimmed);
  if (m && Number(m[2]) < 60 && (!m[3] || Number(m[3]) < 60)) {
    let h = Number(m[1]);
    if (m[4]) { h %= 12; if (/pm/i.test(m[4])) h += 12; }
    return { t: 'n', v: (h * 3600 + Number(m[2]) * 60 + Number(m[3] || 0)) / 86400, fmt: m[3] ? 'h:mm:ss' : 'h:mm' };
  }
  return { t: 's', v: s };
}

// Tab-separated text (as other programs put on the clipboard) into rows of cells; quoted
// fields may hold tabs, line breaks and doubled quotes.
// A number as the formula bar offers it for editing: every digit a spreadsheet keeps (15
// significant), so that editing and entering it again does not round it to what a cell shows.
export function numberEditText(v) {
  const n = Number(v);
  if (!Number.isFinite(n)) return String(v);
  const a = Math.abs(n);
  if (n !== 0 && (a >= 1e15 || a < 1e-9)) return n.toExponential(14).replace(/\.?0+e/, 'e').toUpperCase();
  return String(Number(n.toPrecision(15))).toUpperCase();
}

export function parseTsv(text, sep = '\t') {
  const rows = [];
  let row = [];
  let field = '';
  let i = 0;
  let quoted = false;
  const s = String(text).replace(/\r\n?/g, '\n');
  while (i < s.length) {
    const ch = s[i];
    if (quoted) {
      if (ch === '"') {
        if (s[i + 1] === '"') { field += '"'; i += 2; continue; }
        quoted = false; i++; continue;
      }
      field += ch; i++; continue;
    }
    if (ch === '"' && field === '') { quoted = true; i++; continue; }
    if (ch === sep) { row.push(field); field = ''; i++; continue; }
    if (ch === '\n') { row.push(field); rows.push(row); row = []; field = ''; i++; continue; }
    field += ch; i++;
  }
  if (field !== '' || row.length) { row.push(field); rows.push(row); }
  return rows;
}

export function toTsv(rows, sep = '\t') {
  const q = (v) => (/["\n\r]/.test(v) || v.includes(sep) ? `"${v.replace(/"/g, '""')}"` : v);
  return rows.map((r) => r.map((v) => q(String(v ?? ''))).join(sep)).join('\r\n');
}
