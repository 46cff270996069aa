// Formula text mended before IronCalc sees it, where IronCalc's own reading differs from the
// spreadsheet programs that wrote the file.
//
// AND and OR: IronCalc stops at the first FALSE (TRUE for OR), while the programs evaluate every
// argument and answer the first error among them, so AND(FALSE, 1/0) is #DIV/0!. XOR reads its
// arguments exactly as AND and OR do (ranges, arrays, text skipped in ranges) and never stops
// early, so a formula that answers XOR's error first and AND/OR's value otherwise behaves as the
// programs do: IF(XOR(args)*0=0, AND(args)).
//
// External references ("[1]Sheet!A1"): the linked workbooks are not at hand, and the programs
// answer #REF! for a link they cannot follow.

const IDENT = /[A-Za-z0-9_.\\]/;

// The index of the parenthesis closing the one at `open`, skipping strings and quoted sheet names.
function closing(s, open) {
  let depth = 0;
  for (let i = open; i < s.length; i++) {
    const ch = s[i];
    if (ch === '"' || ch === "'") {
      const end = s.indexOf(ch, i + 1);
      if (end < 0) return -1;
      i = end; // a doubled quote reopens right away, which this loop handles as a new string
    } else if (ch === '(') depth++;
    else if (ch === ')' && --depth === 0) return i;
  }
  return -1;
}

// Nesting doubles the text at each level; past this length the formula is left as it was.
const LONGEST = 8192;

export function strictLogic(formula) {
  const out = mended(formula);
  return out.length <= LONGEST ? out : formula;
}

function mended(formula) {
  if (!/\b(?:AND|OR)\s*\(|\[\d+\]/i.test(formula)) return formula;
  let out = '';
  for (let i = 0; i < formula.length;) {
    const ch = formula[i];
    if (ch === '"') {
      let end = i + 1;
      for (; end < formula.length; end++) {
        if (formula[end] === '"') {
          if (formula[end + 1] === '"') end++;
          else break;
        }
      }
      out += formula.slice(i, end + 1);
      i = end + 1;
      continue;
    }
    // An external reference: "[1]Sheet!A1", "'[1]My sheet'!A1:B2", "[1]!Name".
    const ext = /^'?\[\d+\](?:[^'!]|'')*'?!(?:\$?[A-Za-z]{1,3}\$?\d+(?::\$?[A-Za-z]{1,3}\$?\d+)?|[A-Za-z_\\][A-Za-z0-9_.\\]*)/.exec(formula.slice(i));
    if (ext && (i === 0 || !IDENT.test(formula[i - 1]))) {
      out += '#REF!';
      i += ext[0].length;
      continue;
    }
    if (ch === "'") {
      const end = formula.indexOf("'", i + 1);
      const stop = end < 0 ? formula.length : end + 1;
      out += formula.slice(i, stop);
      i = stop;
      continue;
    }
    const call = /^(AND|OR)\s*\(/i.exec(formula.slice(i));
    if (call && (i === 0 || !IDENT.test(formula[i - 1]))) {
      const open = i + call[0].length - 1;
      const close = closing(formula, open);
      const args = formula.slice(open + 1, close);
      if (close > 0 && args.trim()) {
        const inner = mended(args);
        out += `IF(XOR(${inner})*0=0,${call[1].toUpperCase()}(${inner}))`;
        i = close + 1;
        continue;
      }
    }
    out += ch;
    i++;
  }
  return out;
}
