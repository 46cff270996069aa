// Formulas of a workbook in the 1904 date system, fed to IronCalc, which counts days from 1900
// only: day numbers are 1462 days apart between the two systems. Functions that give a day
// number have it moved back into the 1904 count, and functions that read one as a calendar date
// get it moved into the 1900 count first. Differences of day numbers (B1-A1, DAYS) need no change.

const OFFSET = 1462;
const IDENT = /[A-Za-z0-9_.\\]/;

// Per function: the arguments read as dates, and whether the result is a date.
const DATE_FUNCTIONS = {
  DATE: { args: [], result: true },
  DATEVALUE: { args: [], result: true },
  TODAY: { args: [], result: true },
  NOW: { args: [], result: true },
  EDATE: { args: [0], result: true },
  EOMONTH: { args: [0], result: true },
  WORKDAY: { args: [0], result: true },
  'WORKDAY.INTL': { args: [0], result: true },
  YEAR: { args: [0] },
  MONTH: { args: [0] },
  DAY: { args: [0] },
  WEEKDAY: { args: [0] },
  WEEKNUM: { args: [0] },
  ISOWEEKNUM: { args: [0] },
  DATEDIF: { args: [0, 1] },
  YEARFRAC: { args: [0, 1] },
  DAYS360: { args: [0, 1] },
  NETWORKDAYS: { args: [0, 1] },
  'NETWORKDAYS.INTL': { args: [0, 1] },
};

// The end of the string or quoted name starting at i (the index of its closing quote).
function quoteEnd(s, i) {
  const q = s[i];
  for (let j = i + 1; j < s.length; j++) {
    if (s[j] === q) {
      if (s[j + 1] === q) j++;
      else return j;
    }
  }
  return s.length - 1;
}

// The arguments between the parenthesis at `open` and its partner: [args, index of ")"].
function callArgs(s, open) {
  const args = [];
  let depth = 0;
  let start = open + 1;
  for (let i = open; i < s.length; i++) {
    const ch = s[i];
    if (ch === '"' || ch === "'") i = quoteEnd(s, i);
    else if (ch === '(' || ch === '{') depth++;
    else if (ch === ')' || ch === '}') {
      depth--;
      if (depth === 0) {
        args.push(s.slice(start, i));
        return [args, i];
      }
    } else if (ch === ',' && depth === 1) {
      args.push(s.slice(start, i));
      start = i + 1;
    }
  }
  return [null, -1];
}

function rewrite(f) {
  let out = '';
  for (let i = 0; i < f.length;) {
    const ch = f[i];
    if (ch === '"' || ch === "'") {
      const end = quoteEnd(f, i);
      out += f.slice(i, end + 1);
      i = end + 1;
      continue;
    }
    const call = /^(?:_xlfn\.)?([A-Za-z][A-Za-z0-9.]*)\s*\(/.exec(f.slice(i));
    if (call && (i === 0 || !IDENT.test(f[i - 1]))) {
      const name = call[1].toUpperCase();
      const open = i + call[0].length - 1;
      const [args, close] = callArgs(f, open);
      if (!args) return f;
      const rule = DATE_FUNCTIONS[name];
      const inner = args.map((a, k) => {
        const r = rewrite(a);
        if (!rule || !rule.args.includes(k) || !r.trim()) return r;
        return `(${r})+${OFFSET}`;
      });
      // TEXT shows a date by its format: the value moves when the format is a literal naming
      // years or days.
      if (name === 'TEXT' && inner.length === 2 && /^\s*"[^"]*[yYdD][^"]*"\s*$/.test(args[1])) inner[0] = `(${inner[0]})+${OFFSET}`;
      const text = `${f.slice(i, open)}(${inner.join(',')})`;
      out += rule && rule.result ? `(${text}-${OFFSET})` : text;
      i = close + 1;
      continue;
    }
    out += ch;
    i++;
  }
  return out;
}

// The formula as IronCalc must read it in a 1904 workbook (unchanged in a 1900 one).
export function for1904(formula, date1904) {
  if (!date1904 || !/[A-Za-z]\s*\(/.test(formula)) return formula;
  return rewrite(formula);
}
