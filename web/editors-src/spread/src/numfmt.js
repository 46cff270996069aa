// Number format codes as spreadsheet programs apply them: sections chosen by sign or by
// condition, colours, dates and times (elapsed hours too), percent, scientific, fractions,
// thousands separators and scaling, text sections, literal and quoted text, locale currency.

export const BUILTIN = {
  0: 'General', 1: '0', 2: '0.00', 3: '#,##0', 4: '#,##0.00', 5: '"₩"#,##0;\\-"₩"#,##0', 6: '"₩"#,##0;[Red]\\-"₩"#,##0',
  7: '"₩"#,##0.00;\\-"₩"#,##0.00', 8: '"₩"#,##0.00;[Red]\\-"₩"#,##0.00', 9: '0%', 10: '0.00%', 11: '0.00E+00',
  12: '# ?/?', 13: '# ??/??', 14: 'yyyy-mm-dd', 15: 'd-mmm-yy', 16: 'd-mmm', 17: 'mmm-yy', 18: 'h:mm AM/PM',
  19: 'h:mm:ss AM/PM', 20: 'h:mm', 21: 'h:mm:ss', 22: 'yyyy-mm-dd h:mm', 27: 'yyyy"년" mm"월" dd"일"', 28: 'mm-dd',
  29: 'mm-dd', 30: 'mm-dd-yy', 31: 'yyyy"년" mm"월" dd"일"', 32: 'h"시" mm"분"', 33: 'h"시" mm"분" ss"초"',
  34: 'yyyy-mm-dd', 35: 'yyyy-mm-dd', 36: 'yyyy"년" mm"월" dd"일"', 37: '#,##0 ;(#,##0)', 38: '#,##0 ;[Red](#,##0)',
  39: '#,##0.00;(#,##0.00)', 40: '#,##0.00;[Red](#,##0.00)', 41: '_-* #,##0_-;\\-* #,##0_-;_-* "-"_-;_-@_-',
  42: '_-"₩"* #,##0_-;\\-"₩"* #,##0_-;_-"₩"* "-"_-;_-@_-', 43: '_-* #,##0.00_-;\\-* #,##0.00_-;_-* "-"??_-;_-@_-',
  44: '_-"₩"* #,##0.00_-;\\-"₩"* #,##0.00_-;_-"₩"* "-"??_-;_-@_-', 45: 'mm:ss', 46: '[h]:mm:ss', 47: 'mm:ss.0',
  48: '##0.0E+0', 49: '@', 50: 'yyyy"년" mm"월" dd"일"', 51: 'mm-dd', 52: 'yyyy-mm-dd', 53: 'yyyy-mm-dd',
  54: 'mm-dd', 55: 'yyyy-mm-dd', 56: 'yyyy-mm-dd', 57: 'yyyy-mm-dd', 58: 'mm-dd',
};

const COLORS = { black: '#000000', white: '#FFFFFF', red: '#FF0000', green: '#00FF00', blue: '#0000FF',
  yellow: '#FFFF00', magenta: '#FF00FF', cyan: '#00FFFF' };
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
const DAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const KO_DAYS = ['일', '월', '화', '수', '목', '금', '토'];

// Splits at the character `sep` outside quotes, brackets and escapes.
function splitOutside(code, sep) {
  const out = [];
  let cur = '';
  for (let i = 0; i < code.length; i++) {
    const c = code[i];
    if (c === '"') {
      const j = code.indexOf('"', i + 1);
      const end = j < 0 ? code.length : j;
      cur += code.slice(i, end + 1);
      i = end;
    } else if (c === '\\' || c === '_' || c === '*') {
      cur += code.slice(i, i + 2);
      i++;
    } else if (c === '[') {
      const j = code.indexOf(']', i);
      const end = j < 0 ? code.length : j;
      cur += code.slice(i, end + 1);
      i = end;
    } else if (c === sep) {
      out.push(cur);
      cur = '';
    } else cur += c;
  }
  out.push(cur);
  return out;
}

// One section into tokens: {k: 'lit'|'num'|'date'|'text'|'pad'|'fill', v}.
function tokenize(sec) {
  const toks = [];
  const info = { color: null, cond: null, date: false, elapsed: false, text: false, percent: 0, ampm: false };
  const lit = (v) => {
    const last = toks[toks.length - 1];
    if (last && last.k === 'lit') last.v += v; else toks.push({ k: 'lit', v });
  };
  for (let i = 0; i < sec.length; i++) {
    const c = sec[i];
    const rest = sec.slice(i);
    if (c === '"') {
      const j = sec.indexOf('"', i + 1);
      lit(sec.slice(i + 1, j < 0 ? sec.length : j));
      i = j < 0 ? sec.length : j;
    } else if (c === '\\') { lit(sec[i + 1] || ''); i++; }
    else if (c === '_') { toks.push({ k: 'pad', v: sec[i + 1] || ' ' }); i++; }
    else if (c === '*') { toks.push({ k: 'fill', v: sec[i + 1] || ' ' }); i++; }
    else if (c === '[') {
      const j = sec.indexOf(']', i);
      const body = sec.slice(i + 1, j < 0 ? sec.length : j);
      i = j < 0 ? sec.length : j;
      const low = body.toLowerCase();
      if (COLORS[low]) info.color = COLORS[low];
      else if (/^color\s*\d+$/.test(low)) info.color = null;
      else if (/^(<=|>=|<>|<|>|=)-?[\d.]+(e[+-]?\d+)?$/i.test(body)) {
        const m = /^(<=|>=|<>|<|>|=)(.*)$/.exec(body);
        info.cond = { op: m[1], v: Number(m[2]) };
      } else if (/^(h+|m+|s+)$/i.test(body)) {
        info.date = true; info.elapsed = true;
        toks.push({ k: 'date', v: `[${low}]` });
      } else if (body[0] === '$') {
        const sym = body.slice(1).split('-')[0];
        if (sym) lit(sym);
      }
    } else if (/^(am\/pm|a\/p)/i.test(rest)) {
      const m = /^(am\/pm|a\/p)/i.exec(rest)[0];
      toks.push({ k: 'date', v: m.toLowerCase() === 'a/p' ? 'a/p' : 'ampm' });
      info.ampm = true; info.date = true;
      i += m.length - 1;
    } else if (/[yYmMdDhHsSeEgGbB]/.test(c) && /^(y+|m+|d+|h+|s+|e+|g+|b+|aaa+)/i.test(rest)) {
      const m = /^(y+|m+|d+|h+|s+|e+|g+|b+)/i.exec(rest)[0];
      if (/^[eE]$/.test(m) && /^[eE][+-]/.test(rest)) { toks.push({ k: 'num', v: rest.slice(0, 2) }); i++; continue; }
      toks.push({ k: 'date', v: m.toLowerCase() });
      info.date = true;
      i += m.length - 1;
    } else if (/^aaa+/i.test(rest)) {
      const m = /^a+/i.exec(rest)[0];
      toks.push({ k: 'date', v: m.toLowerCase() });
      info.date = true;
      i += m.length - 1;
    } else if (c === '@') { toks.push({ k: 'text' }); info.text = true; }
    else if ('0#?.,%/'.includes(c) || (/[0-9]/.test(c) && toks.length && toks[toks.length - 1].k === 'num' && toks[toks.length - 1].v.includes('/'))) {
      if (c === '%') { info.percent++; lit('%'); continue; }
      const last = toks[toks.length - 1];
      if (last && last.k === 'num') last.v += c; else toks.push({ k: 'num', v: c });
    } else if (c === 'E' || c === 'e') {
      if (/^[eE][+-]/.test(rest)) { toks.push({ k: 'num', v: rest.slice(0, 2) }); i++; } else lit(c);
    } else lit(c);
  }
  return { toks, info };
}

const cache = new Map();
function compile(code) {
  let c = cache.get(code);
  if (!c) {
    const sections = splitOutside(code, ';').map(tokenize);
    c = { sections, general: /^general$/i.test(code.trim()) };
    cache.set(code, c);
  }
  return c;
}

function test(cond, v) {
  switch (cond.op) {
    case '<': return v < cond.v;
    case '<=': return v <= cond.v;
    case '>': return v > cond.v;
    case '>=': return v >= cond.v;
    case '=': return v === cond.v;
    case '<>': return v !== cond.v;
    default: return false;
  }
}

// General: at most 11 characters, as spreadsheet programs show an unformatted number.
export function formatGeneral(v) {
  if (!Number.isFinite(v)) return '#NUM!';
  if (v === 0) return '0';
  const a = Math.abs(v);
  if (a >= 1e11 || a < 1e-9) {
    let s = v.toExponential(5);
    s = s.replace(/\.?0+e/, 'e');
    const [m, e] = s.split('e');
    const n = Number(e);
    return `${m}E${n < 0 ? '-' : '+'}${String(Math.abs(n)).padStart(2, '0')}`;
  }
  for (let p = 11; p > 0; p--) {
    const s = String(Number(v.toPrecision(p)));
    if (s.length <= 11 && !/e/.test(s)) return s;
  }
  return String(v);
}

// A serial date to its parts; the 1900 system counts the leap day 1900-02-29 that never was.
export function dateParts(serial, date1904 = false) {
  let days = Math.floor(serial);
  let frac = serial - days;
  let secs = Math.round(frac * 86400);
  if (secs >= 86400) { secs -= 86400; days++; }
  if (!date1904 && days === 60) return { y: 1900, m: 2, d: 29, wd: 3, H: Math.floor(secs / 3600), M: Math.floor(secs / 60) % 60, S: secs % 60, frac };
  if (!date1904 && days === 0) return { y: 1900, m: 1, d: 0, wd: 6, H: Math.floor(secs / 3600), M: Math.floor(secs / 60) % 60, S: secs % 60, frac };
  const base = date1904 ? Date.UTC(1904, 0, 1) : Date.UTC(1899, 11, 31);
  const shift = !date1904 && days > 60 ? days - 1 : days;
  const dt = new Date(base + shift * 86400000);
  return { y: dt.getUTCFullYear(), m: dt.getUTCMonth() + 1, d: dt.getUTCDate(), wd: dt.getUTCDay(),
    H: Math.floor(secs / 3600), M: Math.floor(secs / 60) % 60, S: secs % 60, frac };
}

export function serialFromDate(y, m, d, date1904 = false) {
  const t = Date.UTC(y, m - 1, d);
  if (date1904) return Math.round((t - Date.UTC(1904, 0, 1)) / 86400000);
  let n = Math.round((t - Date.UTC(1899, 11, 31)) / 86400000);
  if (n >= 60) n++;
  return n;
}

function formatDate(toks, info, v, date1904) {
  if (v < 0 || v > 2958465.99999) return '#'.repeat(8);
  const p = dateParts(v, date1904);
  // Fractions of a second shown by "ss.0" tokens round the seconds the other way.
  let out = '';
  for (let i = 0; i < toks.length; i++) {
    const t = toks[i];
    if (t.k === 'lit') { out += t.v; continue; }
    if (t.k === 'pad') { out += ' '; continue; }
    if (t.k === 'fill' || t.k === 'text') continue;
    if (t.k === 'num') {
      if (/^\.0+$/.test(t.v)) {
        const digits = t.v.length - 1;
        const f = (v * 86400) % 1;
        out += '.' + String(Math.floor(f * 10 ** digits)).padStart(digits, '0');
      } else out += t.v;
      continue;
    }
    const k = t.v;
    // "m" after an hour or before a second is minutes.
    const prevDate = toks.slice(0, i).reverse().find((x) => x.k === 'date');
    const nextDate = toks.slice(i + 1).find((x) => x.k === 'date');
    const isMinute = (k === 'm' || k === 'mm') && ((prevDate && /^(h+|\[h+\])$/.test(prevDate.v)) || (nextDate && /^(s+|\[s+\])$/.test(nextDate.v)));
    const h12 = info.ampm ? ((p.H + 11) % 12) + 1 : p.H;
    switch (k) {
      case 'yy': out += String(p.y % 100).padStart(2, '0'); break;
      case 'y': case 'yyy': case 'yyyy': out += String(p.y); break;
      case 'e': case 'ee': out += String(p.y); break;
      case 'g': case 'gg': case 'ggg': out += ''; break;
      case 'm': out += isMinute ? String(p.M) : String(p.m); break;
      case 'mm': out += isMinute ? String(p.M).padStart(2, '0') : String(p.m).padStart(2, '0'); break;
      case 'mmm': out += MONTHS[p.m - 1].slice(0, 3); break;
      case 'mmmmm': out += MONTHS[p.m - 1][0]; break;
      case 'd': out += String(p.d); break;
      case 'dd': out += String(p.d).padStart(2, '0'); break;
      case 'ddd': out += DAYS[p.wd].slice(0, 3); break;
      case 'aaa': out += KO_DAYS[p.wd]; break;
      case 'aaaa': out += `${KO_DAYS[p.wd]}요일`; break;
      case 'h': out += String(h12); break;
      case 'hh': out += String(h12).padStart(2, '0'); break;
      case 's': out += String(p.S); break;
      case 'ss': out += String(p.S).padStart(2, '0'); break;
      case 'ampm': out += p.H < 12 ? 'AM' : 'PM'; break;
      case 'a/p': out += p.H < 12 ? 'A' : 'P'; break;
      case '[h]': case '[hh]': out += String(Math.floor(v * 24)).padStart(k.length - 2, '0'); break;
      case '[m]': case '[mm]': out += String(Math.floor(v * 1440)).padStart(k.length - 2, '0'); break;
      case '[s]': case '[ss]': out += String(Math.floor(v * 86400 + 0.5)).padStart(k.length - 2, '0'); break;
      default:
        if (/^m{4,}$/.test(k)) out += MONTHS[p.m - 1];
        else if (/^d{4,}$/.test(k)) out += DAYS[p.wd];
        else if (/^h+$/.test(k)) out += String(h12).padStart(2, '0');
        else if (/^s+$/.test(k)) out += String(p.S).padStart(2, '0');
        else out += k;
    }
  }
  return out;
}

function groupThousands(s) {
  return s.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

// Fills a digit pattern ("#,##0", "000") with the digits of an integer string.
function fillInteger(pattern, digits) {
  const comma = pattern.includes(',');
  const pat = pattern.replace(/,/g, '');
  const zeros = (pat.match(/0/g) || []).length;
  const qs = (pat.match(/\?/g) || []).length;
  let s = digits === '0' && !pat.includes('0') ? '' : digits;
  if (s.length < zeros) s = s.padStart(zeros, '0');
  if (comma) s = groupThousands(s);
  if (s.length < zeros + qs) s = s.padStart(zeros + qs, ' ');
  return s;
}

function fillFraction(pattern, digits) {
  // digits: the decimals, already rounded to pattern length.
  let out = '';
  for (let i = 0; i < pattern.length; i++) {
    const d = digits[i] || '0';
    const tail = digits.slice(i).replace(/0+$/, '');
    if (pattern[i] === '0') out += d;
    else if (pattern[i] === '#') out += tail ? d : '';
    else if (pattern[i] === '?') out += tail ? d : ' ';
  }
  // Trailing '#' digits that are zero vanish.
  return out;
}

function approximate(x, maxDen) {
  // Best rational approximation with a denominator of at most maxDen (Stern–Brocot by
  // continued fractions).
  let [h0, h1, k0, k1] = [0, 1, 1, 0];
  let b = x;
  for (let i = 0; i < 64; i++) {
    const a = Math.floor(b);
    const h2 = a * h1 + h0;
    const k2 = a * k1 + k0;
    if (k2 > maxDen) break;
    [h0, h1, k0, k1] = [h1, h2, k1, k2];
    if (b - a < 1e-12) break;
    b = 1 / (b - a);
  }
  return [h1, k1];
}

function formatNumber(toks, info, v, signHandled) {
  const numTok = toks.filter((t) => t.k === 'num').map((t) => t.v).join('');
  let x = Math.abs(v) * 100 ** info.percent;
  const neg = v < 0 && !signHandled;
  // Trailing commas scale by thousands.
  const scaleMatch = /(,+)(?=$|[.E])/.exec(numTok.replace(/[0#?]+,+[0#?]/g, (m) => m.replace(/,/g, '')));
  if (scaleMatch && /[0#?](,+)$/.test(numTok.split('.')[0])) x /= 1000 ** /(,+)$/.exec(numTok.split('.')[0])[1].length;
  let body;
  if (/[eE][+-]/.test(numTok)) {
    const [mant, expPat] = numTok.split(/[eE][+-]/);
    const sign = /[eE]\+/.test(numTok);
    const [ip, fp = ''] = mant.split('.');
    const decimals = fp.replace(/[^0#?]/g, '').length;
    const intDigits = Math.max(1, ip.replace(/[^0#?]/g, '').length);
    let e = x === 0 ? 0 : Math.floor(Math.log10(x));
    // Engineering forms ("##0.0E+0") keep the exponent a multiple of the integer digits.
    if (intDigits > 1 && ip.includes('#')) e = Math.floor(e / intDigits) * intDigits;
    let m = x === 0 ? 0 : x / 10 ** e;
    let ms = m.toFixed(decimals);
    if (Number(ms) >= 10 ** (intDigits > 1 && ip.includes('#') ? intDigits : 1)) {
      e += intDigits > 1 && ip.includes('#') ? intDigits : 1;
      m = x / 10 ** e;
      ms = m.toFixed(decimals);
    }
    const [mi, mf = ''] = ms.split('.');
    body = fillInteger(ip, mi) + (fp ? '.' + fillFraction(fp.replace(/[^0#?]/g, ''), mf) : '');
    const es = String(Math.abs(e)).padStart(expPat.replace(/[^0#?]/g, '').length, '0');
    body += `E${e < 0 ? '-' : sign ? '+' : ''}${es}`;
  } else if (numTok.includes('/')) {
    const m = /^([#0?,]*)\s*([#0?]+)\/([#0?]+|\d+)$/.exec(numTok.replace(/\s+/g, ' ').trim())
      || /^()([#0?]+)\/([#0?]+|\d+)$/.exec(numTok);
    const whole = m ? m[1] : '';
    const denPat = m ? m[3] : '?';
    let int = whole ? Math.floor(x) : 0;
    const frac = x - int;
    let num;
    let den;
    if (/^\d+$/.test(denPat)) { den = Number(denPat); num = Math.round(frac * den); } else {
      [num, den] = approximate(frac, 10 ** denPat.length - 1);
    }
    if (num === den && whole) { int++; num = 0; }
    const width = denPat.length;
    if (whole) {
      const ip = int === 0 && num !== 0 ? '' : String(int);
      body = num === 0 ? ip.padEnd(1, '0') + ' '.repeat(width * 2 + 2) : `${ip || ' '.repeat(whole.length)} ${String(num).padStart(width, ' ')}/${String(den).padEnd(width, ' ')}`;
    } else body = `${String(num).padStart(width, ' ')}/${String(den).padEnd(width, ' ')}`;
  } else {
    const [ip, fp = ''] = numTok.split('.');
    const decimals = fp.replace(/[^0#?]/g, '').length;
    const fixed = x.toFixed(Math.min(decimals, 20));
    const [di, df = ''] = fixed.split('.');
    body = fillInteger(ip, di);
    if (numTok.includes('.')) {
      const f = fillFraction(fp.replace(/[^0#?]/g, ''), df);
      body += '.' + f;
    }
  }
  // Put the number where its tokens were, the literals around it.
  let out = '';
  let placed = false;
  const nums = toks.map((t, i) => (t.k === 'num' ? i : -1)).filter((i) => i >= 0);
  const inside = (i) => numTok.includes('/') && i > nums[0] && i < nums[nums.length - 1];
  for (const [i, t] of toks.entries()) {
    if (t.k === 'lit') { if (!inside(i)) out += t.v; }
    else if (t.k === 'pad') out += ' ';
    else if (t.k === 'num') { if (!placed) { out += body; placed = true; } }
    else if (t.k === 'text') out += '';
  }
  if (!placed) out += '';
  return (neg ? '-' : '') + out;
}

// value: number | string | boolean; answers {text, color}.
export function formatValue(value, code = 'General', { date1904 = false } = {}) {
  if (typeof value === 'boolean') return { text: value ? 'TRUE' : 'FALSE', color: null };
  const fmt = compile(code || 'General');
  const secs = fmt.sections;
  if (typeof value === 'string') {
    const sec = secs.length >= 4 ? secs[3] : secs.find((s) => s.info.text);
    if (!sec) return { text: value, color: null };
    let out = '';
    for (const t of sec.toks) out += t.k === 'lit' ? t.v : t.k === 'text' ? value : t.k === 'pad' ? ' ' : '';
    return { text: out, color: sec.info.color };
  }
  if (fmt.general) return { text: formatGeneral(value), color: null };
  let sec = secs[0];
  let signHandled = false;
  const conds = secs.some((s) => s.info.cond);
  if (conds) {
    const numeric = secs.filter((s) => !s.info.text || s.toks.some((t) => t.k === 'num'));
    const hit = numeric.find((s) => s.info.cond && test(s.info.cond, value));
    if (hit) sec = hit;
    else {
      const plain = numeric.filter((s) => !s.info.cond);
      sec = plain[0] || numeric[numeric.length - 1];
    }
    signHandled = sec.info.cond && value < 0 && (sec.info.cond.op === '<' || sec.info.cond.op === '<=') && sec.info.cond.v <= 0;
  } else if (value < 0 && secs.length >= 2 && !(secs[1].toks.length === 0 && secs.length === 2 && !secs[1].info.color)) {
    sec = secs[1];
    signHandled = true;
  } else if (value === 0 && secs.length >= 3) {
    sec = secs[2];
  }
  if (sec.info.date) return { text: formatDate(sec.toks, sec.info, signHandled ? -value : value, date1904), color: sec.info.color };
  if (!sec.toks.some((t) => t.k === 'num')) {
    // A section of literals only ("-", "zero").
    let out = '';
    for (const t of sec.toks) out += t.k === 'lit' ? t.v : t.k === 'pad' ? ' ' : t.k === 'text' ? formatGeneral(value) : '';
    if (!sec.toks.length) out = '';
    return { text: (value < 0 && !signHandled ? '-' : '') + out, color: sec.info.color };
  }
  return { text: formatNumber(sec.toks, sec.info, value, signHandled), color: sec.info.color };
}

export function isDateFormat(code) {
  if (!code) return false;
  const fmt = compile(code);
  // "General" spells letters that are date codes elsewhere (the e of an era year).
  return !fmt.general && fmt.sections[0].info.date;
}

export function codeFor(id, custom) {
  if (custom && custom[id] !== undefined) return custom[id];
  return BUILTIN[id] ?? 'General';
}
