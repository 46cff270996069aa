// Structured references to tables ("Sales[Amount]", "Sales[[#Totals],[Jan]:[Mar]]", "[@Qty]")
// rewritten as the A1 ranges they stand for, for a formula engine that knows no tables.
import { columnName } from './refs.js';

const quoteSheet = (name) => (/^[A-Za-z_][A-Za-z0-9_.]*$/.test(name) && !/^[A-Za-z]{1,3}\d+$/.test(name) ? name : `'${name.replace(/'/g, "''")}'`);
const unescape = (s) => s.replace(/'(.)/g, '$1');

// The text of one bracketed group starting at i (s[i] === '['): [end index past it, inner text].
function group(s, i) {
  let depth = 0;
  for (let j = i; j < s.length; j++) {
    if (s[j] === "'" && j + 1 < s.length) { j++; continue; }
    if (s[j] === '[') depth++;
    else if (s[j] === ']' && --depth === 0) return [j + 1, s.slice(i + 1, j)];
  }
  return null;
}

// "[#Totals],[Jan]:[Mar]" -> {specials: ['#Totals'], first: 'Jan', last: 'Mar'}
function parseInner(inner) {
  const specials = [];
  let first = null;
  let last = null;
  if (!inner.startsWith('[')) {
    const t = inner.trim();
    if (t.startsWith('#')) specials.push(t);
    else if (t.startsWith('@')) { specials.push('#This Row'); if (t.length > 1) first = last = unescape(t.slice(1).replace(/^\[|\]$/g, '')); } else if (t) first = last = unescape(t);
    return { specials, first, last };
  }
  let i = 0;
  while (i < inner.length) {
    if (inner[i] === '[') {
      const g = group(inner, i);
      if (!g) break;
      const text = g[1];
      i = g[0];
      if (text.startsWith('#')) specials.push(text);
      else if (first === null) first = last = unescape(text);
      else last = unescape(text);
    } else if (inner[i] === '@') { specials.push('#This Row'); i++; } else i++;
  }
  return { specials, first, last };
}

function rangeFor(t, sheetName, spec, row) {
  const [r1, c1, r2, c2] = t.ref;
  const dataStart = r1 + t.header;
  const dataEnd = r2 - t.totals;
  let rows;
  const s = spec.specials.map((x) => x.toLowerCase());
  if (s.includes('#this row')) rows = [row, row];
  else if (s.includes('#all')) rows = [r1, r2];
  else if (s.includes('#headers') && s.includes('#data')) rows = [r1, dataEnd];
  else if (s.includes('#data') && s.includes('#totals')) rows = [dataStart, r2];
  else if (s.includes('#headers')) rows = [r1, dataStart - 1];
  else if (s.includes('#totals')) rows = [dataEnd + 1, r2];
  else rows = [dataStart, dataEnd];
  let cols = [c1, c2];
  if (spec.first !== null) {
    const find = (n) => t.columns.findIndex((c) => c.toLowerCase() === n.toLowerCase());
    const a = find(spec.first);
    const b = find(spec.last);
    if (a < 0 || b < 0) return null;
    cols = [c1 + Math.min(a, b), c1 + Math.max(a, b)];
  }
  if (rows[0] > rows[1]) return null;
  const from = `$${columnName(cols[0])}$${rows[0] + 1}`;
  const to = `$${columnName(cols[1])}$${rows[1] + 1}`;
  return `${quoteSheet(sheetName)}!${from === to ? from : `${from}:${to}`}`;
}

// tables: [{name, sheet, ref: [r1, c1, r2, c2], header, totals, columns}]; sheetNames by index;
// at: {sheet, row} of the formula's cell.
export function resolveStructured(formula, tables, sheetNames, at) {
  if (!tables.length || !formula.includes('[')) return formula;
  let out = '';
  let i = 0;
  while (i < formula.length) {
    const ch = formula[i];
    if (ch === '"') {
      const j = formula.indexOf('"', i + 1);
      let end = j < 0 ? formula.length : j + 1;
      while (formula[end] === '"') { const k = formula.indexOf('"', end + 1); end = k < 0 ? formula.length : k + 1; }
      out += formula.slice(i, end);
      i = end;
      continue;
    }
    if (ch === "'") {
      const j = formula.indexOf("'", i + 1);
      const end = j < 0 ? formula.length : j + 1;
      out += formula.slice(i, end);
      i = end;
      continue;
    }
    const m = /^[A-Za-z_\\][A-Za-z0-9_.\\]*(?=\[)/.exec(formula.slice(i));
    const prev = i > 0 ? formula[i - 1] : '';
    let table = null;
    let start = i;
    if (m && !/[A-Za-z0-9_.!]/.test(prev)) {
      table = tables.find((t) => t.name.toLowerCase() === m[0].toLowerCase());
      if (table) start = i + m[0].length;
    } else if (ch === '[' && !/[A-Za-z0-9_.\]]/.test(prev) && !/^\[\d+\]/.test(formula.slice(i))) {
      // A reference without a table name is to the table around the formula's cell.
      table = tables.find((t) => t.sheet === at.sheet && at.row >= t.ref[0] && at.row <= t.ref[2]);
    }
    if (table) {
      const g = group(formula, start);
      const range = g && rangeFor(table, sheetNames[table.sheet], parseInner(g[1]), at.row);
      if (g && range) {
        out += range;
        i = g[0];
        continue;
      }
    }
    if (m && !table) {
      out += m[0];
      i += m[0].length;
      continue;
    }
    out += ch;
    i++;
  }
  return out;
}

// Names the formula engine cannot define (constants, formulas) replaced by their definitions
// in parentheses. names: Map of lower-case name -> definition text.
export function replaceNames(formula, names) {
  if (!names.size) return formula;
  let out = '';
  let i = 0;
  while (i < formula.length) {
    const ch = formula[i];
    if (ch === '"' || ch === "'") {
      let j = formula.indexOf(ch, i + 1);
      while (j >= 0 && formula[j + 1] === ch) j = formula.indexOf(ch, j + 2);
      const end = j < 0 ? formula.length : j + 1;
      out += formula.slice(i, end);
      i = end;
      continue;
    }
    const m = /^[A-Za-z_\\][A-Za-z0-9_.\\]*/.exec(formula.slice(i));
    if (m) {
      const prev = i > 0 ? formula[i - 1] : '';
      const next = formula[i + m[0].length] || '';
      const def = names.get(m[0].toLowerCase());
      if (def !== undefined && !/[!$:\]]/.test(prev) && next !== '(' && next !== '!' && next !== '[') out += `(${def})`;
      else out += m[0];
      i += m[0].length;
      continue;
    }
    out += ch;
    i++;
  }
  return out;
}

// Functions that take a range as a whole argument; anywhere else a range in a formula written
// before dynamic arrays stands for the one cell in the formula's row or column (implicit
// intersection), which "@" asks of an engine with dynamic arrays.
const TAKES_RANGES = new Set(('SUM SUMIF SUMIFS SUMPRODUCT SUMSQ SUMX2MY2 SUMX2PY2 SUMXMY2 COUNT COUNTA COUNTBLANK COUNTIF '
  + 'COUNTIFS AVERAGE AVERAGEA AVERAGEIF AVERAGEIFS MIN MINA MAX MAXA MINIFS MAXIFS PRODUCT MEDIAN MODE MODE.SNGL '
  + 'STDEV STDEVA STDEVP STDEVPA STDEV.S STDEV.P VAR VARA VARP VARPA VAR.S VAR.P LARGE SMALL RANK RANK.EQ RANK.AVG '
  + 'PERCENTILE PERCENTILE.INC PERCENTILE.EXC QUARTILE QUARTILE.INC QUARTILE.EXC PERCENTRANK MATCH XMATCH INDEX LOOKUP '
  + 'VLOOKUP HLOOKUP XLOOKUP OFFSET ROW ROWS COLUMN COLUMNS SUBTOTAL AGGREGATE TRANSPOSE MMULT MDETERM MINVERSE '
  + 'FREQUENCY NPV IRR MIRR XNPV XIRR CORREL COVAR COVARIANCE.P COVARIANCE.S PEARSON RSQ SLOPE INTERCEPT STEYX '
  + 'FORECAST FORECAST.LINEAR TREND GROWTH LINEST LOGEST AREAS CELL ISREF INDIRECT FILTER SORT SORTBY UNIQUE CONCAT '
  + 'TEXTJOIN AND OR XOR DEVSQ AVEDEV GEOMEAN HARMEAN KURT SKEW TRIMMEAN PROB CHISQ.TEST TTEST T.TEST FTEST '
  + 'F.TEST ZTEST Z.TEST DSUM DCOUNT DCOUNTA DAVERAGE DMAX DMIN DGET DPRODUCT DSTDEV DVAR HYPERLINK N T').split(' '));

// Functions that evaluate their arguments as arrays even in a formula of the old kind.
const ARRAY_ARGS = new Set(['SUMPRODUCT', 'MMULT', 'TRANSPOSE', 'FREQUENCY', 'LOOKUP', 'TREND', 'GROWTH', 'LINEST',
  'LOGEST', 'MDETERM', 'MINVERSE', 'SUMX2MY2', 'SUMX2PY2', 'SUMXMY2', 'AGGREGATE']);

// rangeNames: lower-case names that stand for ranges of more than one cell.
export function implicitIntersection(formula, rangeNames) {
  const tokens = [];
  const re = /"(?:[^"]|"")*"|'(?:[^']|'')*'!\$?[A-Za-z]{0,3}\$?\d*(?::\$?[A-Za-z]{0,3}\$?\d*)?|[A-Za-z_\\][A-Za-z0-9_.\\]*!\$?[A-Za-z]{1,3}\$?\d+(?::\$?[A-Za-z]{1,3}\$?\d+)?|\$?[A-Za-z]{1,3}\$?\d+:\$?[A-Za-z]{1,3}\$?\d+|\$?[A-Za-z]{1,3}:\$?[A-Za-z]{1,3}|\$?\d+:\$?\d+|[A-Za-z_\\][A-Za-z0-9_.\\]*\(?|\$?[A-Za-z]{1,3}\$?\d+|[(),]|\s+|./g;
  let m;
  while ((m = re.exec(formula))) tokens.push(m[0]);
  const stack = [];
  const out = [];
  const isRange = (tok) => (/:/.test(tok) && !tok.startsWith('"')) || rangeNames.has(tok.toLowerCase());
  for (let i = 0; i < tokens.length; i++) {
    const tok = tokens[i];
    if (tok.endsWith('(') && tok.length > 1) { stack.push(tok.slice(0, -1).toUpperCase().replace(/^_XLFN\./, '')); out.push(tok); continue; }
    if (tok === '(') { stack.push(''); out.push(tok); continue; }
    if (tok === ')') { stack.pop(); out.push(tok); continue; }
    if (isRange(tok) && !tok.startsWith('"')) {
      const prev = out.filter((x) => !/^\s+$/.test(x)).pop() || '';
      let j = i + 1;
      while (j < tokens.length && /^\s+$/.test(tokens[j])) j++;
      const next = tokens[j] || '';
      const whole = (prev === ',' || prev.endsWith('(')) && (next === ',' || next === ')');
      const fn = stack.length ? stack[stack.length - 1] : null;
      const asRange = (whole && fn && TAKES_RANGES.has(fn)) || stack.some((f) => ARRAY_ARGS.has(f));
      out.push(asRange || prev === '@' || next === '(' ? tok : `@${tok}`);
      continue;
    }
    out.push(tok);
  }
  return out.join('');
}

// IronCalc reads a sheet name without quotes only when it is made of ASCII letters, digits, "_"
// and "."; files and users write names of other letters bare too (자료!A1), which it would take
// for an error. Such names are quoted outside string literals and names already quoted (a name
// with a space or an operator in it is an error bare, as in the programs).
export function quoteSheetNames(formula, sheetNames) {
  const bare = sheetNames.filter((n) => /^[\p{L}\p{N}_.]+$/u.test(n) && !/^[A-Za-z0-9_.]+$/.test(n))
    .sort((a, b) => b.length - a.length);
  if (!bare.length) return formula;
  const lower = formula.toLowerCase();
  let out = '';
  for (let i = 0; i < formula.length;) {
    const ch = formula[i];
    if (ch === '"' || ch === "'") {
      let j = i + 1;
      while (j < formula.length && !(formula[j] === ch && formula[j + 1] !== ch)) j += formula[j] === ch ? 2 : 1;
      out += formula.slice(i, j + 1);
      i = j + 1;
      continue;
    }
    const before = i > 0 ? formula[i - 1] : '';
    const name = /[\p{L}\p{N}_.\\]/u.test(before) ? null
      : bare.find((n) => lower.startsWith(n.toLowerCase(), i) && formula[i + n.length] === '!');
    if (name) {
      out += `'${formula.slice(i, i + name.length)}'`;
      i += name.length;
      continue;
    }
    out += ch;
    i++;
  }
  return out;
}
