// Moving the references inside a formula's text: as a copy does (relative references follow the
// cell, absolute ones stay) and as inserting or deleting rows and columns does (every reference
// at or past the change moves, a deleted one becomes #REF!). Strings, structured references and
// names are left as they are.
import { MAX_COLS, MAX_ROWS } from './model.js';
import { columnName } from './refs.js';

const SHEET = String.raw`(?:'((?:[^']|'')+)'|([A-Za-z0-9_.\u0080-\uffff]+))!`;
const CELL = String.raw`\$?[A-Za-z]{1,3}\$?\d+`;
const REF = new RegExp(String.raw`(${SHEET})?(${CELL}(?::${CELL})?|\$?[A-Za-z]{1,3}:\$?[A-Za-z]{1,3}|\$?\d+:\$?\d+)`, 'g');

function colIndex(letters) {
  let c = 0;
  for (const ch of letters.toUpperCase()) c = c * 26 + (ch.charCodeAt(0) - 64);
  return c - 1;
}

// One end of a reference: {c, cAbs, r, rAbs}; a whole column has r null, a whole row c null.
function parseEnd(text) {
  const m = /^(\$?)([A-Za-z]{1,3})?(\$?)(\d+)?$/.exec(text);
  if (!m) return null;
  return {
    c: m[2] ? colIndex(m[2]) : null, cAbs: !!m[2] && m[1] === '$',
    r: m[4] ? Number(m[4]) - 1 : null, rAbs: !!m[4] && (m[2] ? m[3] === '$' : m[1] === '$'),
  };
}
function writeEnd(e) {
  return (e.c === null ? '' : `${e.cAbs ? '$' : ''}${columnName(e.c)}`) + (e.r === null ? '' : `${e.rAbs ? '$' : ''}${e.r + 1}`);
}

const DROP = Symbol('sheet deleted');

// Calls fn(ends, sheetName|null) for each reference; fn answers new ends, undefined to leave it,
// null for #REF! or DROP for #REF! without its sheet name.
function mapRefs(formula, fn) {
  // Masks string literals and bracketed parts (structured references, other workbooks).
  let masked = formula.replace(/"(?:[^"]|"")*"/g, (s) => ' '.repeat(s.length));
  for (let depth = 0, i = 0, out = ''; ; i++) {
    if (i === masked.length) { masked = out; break; }
    const ch = masked[i];
    if (ch === '[') depth++;
    out += depth > 0 ? ' ' : ch;
    if (ch === ']' && depth > 0) depth--;
  }
  let result = '';
  let copied = 0;
  for (const m of masked.matchAll(REF)) {
    const before = m.index > 0 ? masked[m.index - 1] : '';
    const after = masked[m.index + m[0].length] || '';
    // Part of a longer name, a function's name ("LOG10("), a number ("1E5") or a 3-D reference.
    if (/[A-Za-z0-9_.\\:$']/.test(before) || /[A-Za-z0-9_(.!]/.test(after)) continue;
    const sheet = m[1] ? (m[2] !== undefined ? m[2].replace(/''/g, "'") : m[3]) : null;
    const parts = m[4].split(':').map(parseEnd);
    if (parts.some((p) => !p)) continue;
    const moved = fn(parts, sheet);
    if (moved === undefined) continue;
    // A reference to a sheet that is gone loses its sheet name too.
    const prefix = m[1] && moved !== DROP ? formula.slice(m.index, m.index + m[1].length) : '';
    const text = moved === null || moved === DROP ? '#REF!' : moved.map(writeEnd).join(':');
    result += formula.slice(copied, m.index) + prefix + text;
    copied = m.index + m[0].length;
  }
  return result + formula.slice(copied);
}

// The formula as it reads when copied dr rows and dc columns away.
export function copyFormula(formula, dr, dc) {
  if (!dr && !dc) return formula;
  return mapRefs(formula, (ends) => {
    const out = ends.map((e) => ({
      ...e,
      r: e.r === null || e.rAbs ? e.r : e.r + dr,
      c: e.c === null || e.cAbs ? e.c : e.c + dc,
    }));
    return out.every((e) => (e.r === null || (e.r >= 0 && e.r < MAX_ROWS)) && (e.c === null || (e.c >= 0 && e.c < MAX_COLS))) ? out : null;
  });
}

// One index range [a, b] after inserting (count > 0) or deleting (count < 0) at `at`; null when
// all of it was deleted.
export function shiftSpan(a, b, at, count) {
  if (count > 0) return [a >= at ? a + count : a, b >= at ? b + count : b];
  const n = -count;
  const end = at + n; // first index after the deleted block
  if (a >= at && b < end) return null;
  const na = a < at ? a : a < end ? at : a - n;
  const nb = b < at ? b : b < end ? at - 1 : b - n;
  return [na, nb];
}

// change: {sheet: name of the sheet changed, axis: 'row'|'col', at, count, band?}; own: the name
// of the formula's sheet. Answers the formula with its references to the changed sheet moved.
// With a band [lo, hi] (cells inserted or deleted, not whole rows or columns) only references
// lying wholly inside the band across the axis move, as the cells under them do.
export function structuralFormula(formula, own, change) {
  const same = (name) => (name ?? own).toLowerCase() === change.sheet.toLowerCase();
  const k = change.axis === 'row' ? 'r' : 'c';
  const x = change.axis === 'row' ? 'c' : 'r';
  return mapRefs(formula, (ends, sheet) => {
    if (!same(sheet)) return undefined;
    if (ends.some((e) => e[k] === null)) return undefined; // whole columns (rows) stay
    if (change.band && ends.some((e) => e[x] === null || e[x] < change.band[0] || e[x] > change.band[1])) return undefined;
    const [a, b = a] = ends;
    const span = shiftSpan(a[k], b[k], change.at, change.count);
    if (!span) return null;
    const out = ends.map((e) => ({ ...e }));
    out[0][k] = span[0];
    if (out[1]) out[1][k] = span[1];
    return out;
  });
}

// A formula naming a sheet that was renamed reads the new name.
export function renameInFormula(formula, from, to) {
  const quoted = /^[A-Za-z_\u0080-\uffff][A-Za-z0-9_.\u0080-\uffff]*$/.test(to) && !/^[A-Za-z]{1,3}\d+$/.test(to) ? to : `'${to.replace(/'/g, "''")}'`;
  let masked = formula.replace(/"(?:[^"]|"")*"/g, (s) => ' '.repeat(s.length));
  const re = new RegExp(SHEET, 'g');
  let out = '';
  let copied = 0;
  for (const m of masked.matchAll(re)) {
    const name = m[1] !== undefined ? m[1].replace(/''/g, "'") : m[2];
    const before = m.index > 0 ? masked[m.index - 1] : '';
    if (/[A-Za-z0-9_.\\\]]/.test(before) || name.toLowerCase() !== from.toLowerCase()) continue;
    out += formula.slice(copied, m.index) + `${quoted}!`;
    copied = m.index + m[0].length;
  }
  return out + formula.slice(copied);
}

// References to a deleted sheet become #REF!.
export function dropSheetInFormula(formula, name) {
  return mapRefs(formula, (ends, sheet) => (sheet !== null && sheet.toLowerCase() === name.toLowerCase() ? DROP : undefined));
}
