// Finding and replacing text in a sheet's cells: constants by what was entered, formulas by
// their text, in rows then columns from a starting cell, wrapping around.
import { MAX_COLS } from './model.js';

const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// options: {matchCase, wholeCell}. Answers a RegExp matching the searched text.
export function matcher(text, { matchCase = false, wholeCell = false } = {}) {
  const body = escape(text);
  return new RegExp(wholeCell ? `^${body}$` : body, matchCase ? 'g' : 'gi');
}

// The text the search looks at: a formula with its "=", else the value as entered.
export function searchedText(cell, shown) {
  if (!cell || cell.t === '') return null;
  if (cell.f) return `=${cell.f}`;
  if (cell.t === 's') return String(cell.v ?? '');
  return shown;
}

// Positions {r, c} of the matching cells in reading order, starting after `from` and wrapping.
export function findAll(sheet, re, textOf, from = { r: 0, c: -1 }) {
  const hits = [];
  for (const [k, cell] of sheet.cells) {
    const text = textOf(cell);
    if (text === null) continue;
    re.lastIndex = 0;
    if (re.test(text)) hits.push(k);
  }
  hits.sort((a, b) => a - b);
  const start = from.r * MAX_COLS + from.c;
  const at = hits.findIndex((k) => k > start);
  const ordered = at < 0 ? hits : [...hits.slice(at), ...hits.slice(0, at)];
  return ordered.map((k) => ({ r: Math.floor(k / MAX_COLS), c: k % MAX_COLS }));
}
