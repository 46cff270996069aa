// Cell formats made from the ribbon: a base format with a changed font, fill, border, alignment
// or number format becomes a new format in the page's style lists at once (so the grid draws
// it) and, for the file, the elements the engine appends to the style sheet.
import { codeFor } from './numfmt.js';

const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
// '#rrggbb' -> 'FFRRGGBB'
const argb = (css) => `FF${String(css).replace('#', '').toUpperCase().padStart(6, '0').slice(-6)}`;

export function fontXml(f) {
  const u = f.u && f.u !== 'none' ? `<u${f.u === 'single' ? '' : ` val="${esc(f.u)}"`}/>` : '';
  return `<font>${f.b ? '<b/>' : ''}${f.i ? '<i/>' : ''}${f.strike ? '<strike/>' : ''}${u}<sz val="${Number(f.size) || 11}"/>${f.color ? `<color rgb="${argb(f.color)}"/>` : ''}<name val="${esc(f.name || 'Calibri')}"/></font>`;
}
export function fillXml(fill) {
  if (!fill || fill.pattern !== 'solid' || !fill.fg) return '<fill><patternFill patternType="none"/></fill>';
  return `<fill><patternFill patternType="solid"><fgColor rgb="${argb(fill.fg)}"/><bgColor indexed="64"/></patternFill></fill>`;
}
// edges: [left, right, top, bottom], each [style, color] or null.
export function borderXml(edges) {
  const side = (name, e) => (e ? `<${name} style="${esc(e[0])}">${e[1] ? `<color rgb="${argb(e[1])}"/>` : '<color auto="1"/>'}</${name}>` : `<${name}/>`);
  return `<border>${['left', 'right', 'top', 'bottom'].map((n, i) => side(n, edges[i])).join('')}<diagonal/></border>`;
}
export function alignmentXml(xf) {
  let a = '';
  if (xf.h && xf.h !== 'general') a += ` horizontal="${esc(xf.h)}"`;
  if (xf.v && xf.v !== 'bottom') a += ` vertical="${esc(xf.v)}"`;
  if (xf.wrap) a += ' wrapText="1"';
  if (xf.rot) a += ` textRotation="${Number(xf.rot)}"`;
  if (xf.indent) a += ` indent="${Number(xf.indent)}"`;
  return a ? `<alignment${a}/>` : '';
}

// The common number formats of the picker.
export const NUMBER_FORMATS = [
  ['일반', 'General'], ['숫자', '#,##0.00'], ['통화', '"₩"#,##0'], ['회계', '_-"₩"* #,##0_-;-"₩"* #,##0_-;_-"₩"* "-"_-;_-@_-'],
  ['간단한 날짜', 'yyyy-mm-dd'], ['자세한 날짜', 'yyyy"년" m"월" d"일" dddd'], ['시간', 'h:mm:ss'], ['백분율', '0%'],
  ['분수', '# ?/?'], ['지수', '0.00E+00'], ['텍스트', '@'],
];

// A number format with one decimal place more (step 1) or fewer (step -1) in each section.
export function stepDecimals(code, step) {
  if (!code || code === 'General') return step > 0 ? '0.0' : '0';
  return code.split(';').map((sec) => {
    // Quoted text and bracketed parts stay as they are.
    const m = /^((?:\[[^\]]*\]|"[^"]*"|\\.|[^0#?])*?)([0#?,]+)(\.([0#?]*))?(.*)$/.exec(sec);
    if (!m || !m[2]) return sec;
    const digits = m[4] || '';
    const next = step > 0 ? `${digits}0` : digits.slice(0, -1);
    return `${m[1]}${m[2]}${next ? `.${next}` : ''}${m[5]}`;
  }).join(';');
}

// Makes (once per base and change) the format `base` with `change` applied:
// {font: {b, i, u, strike, name, size, color}, fill: '#rrggbb'|null, border: [l, r, t, b],
//  align: {h, v, wrap, rot}, nf: code}. Answers its index.
export function styleWith(book, newStyles, base, change) {
  const key = `${base}:${JSON.stringify(change)}`;
  const found = newStyles.find((n) => n.key === key);
  if (found) return found.id;
  const xf = { ...book.xf(base) };
  const entry = { key, base, id: book.styles.xfs.length, code: '', made: false };
  if (change.font) {
    const f = { ...book.font(base), ...change.font };
    xf.font = book.styles.fonts.push(f) - 1;
    entry.font = fontXml(f);
  }
  if ('fill' in change) {
    const fill = change.fill ? { pattern: 'solid', fg: change.fill, bg: '' } : { pattern: 'none', fg: '', bg: '' };
    xf.fill = book.styles.fills.push(fill) - 1;
    entry.fill = fillXml(fill);
  }
  if (change.border) {
    xf.border = book.styles.borders.push(change.border) - 1;
    entry.border = borderXml(change.border);
  }
  if (change.align) {
    Object.assign(xf, change.align);
    entry.alignment = alignmentXml(xf);
  }
  if (change.nf !== undefined && codeFor(xf.nf, book.styles.numFmts) !== change.nf) {
    let nf = Object.entries(book.styles.numFmts).find(([, v]) => v === change.nf);
    const builtin = change.nf === 'General' ? 0 : change.nf === '0%' ? 9 : change.nf === '@' ? 49 : change.nf === '0.00E+00' ? 11 : -1;
    if (builtin >= 0) nf = [String(builtin), change.nf];
    if (!nf) {
      const used = Object.keys(book.styles.numFmts).map(Number);
      const id = Math.max(163, ...used, ...newStyles.map((n) => n.nf || 0)) + 1;
      book.styles.numFmts[id] = change.nf;
      nf = [String(id), change.nf];
      entry.made = true;
      entry.code = change.nf;
    }
    xf.nf = Number(nf[0]);
  }
  entry.nf = xf.nf;
  book.styles.xfs.push(xf);
  newStyles.push(entry);
  return entry.id;
}
