// The formula engine over IronCalc (MIT/Apache-2.0): a copy of the workbook's values and
// formulas, recalculated over IronCalc's dependency graph, answering the values of the formula
// cells that changed. Used by the worker and by the corpus comparison in Node.

import { for1904 } from './date1904.js';
import { strictLogic } from './logic.js';
import { implicitIntersection, quoteSheetNames, replaceNames, resolveStructured } from './structured.js';

export function createCalc(Model) {
  let model = null;
  let formulas = new Map(); // "s:r:c" -> [sheet, row, col]
  let last = new Map(); // "s:r:c" -> "t:v", the value last reported
  const PRECISE = '0.00000000000000E+00';
  const MAX_ROWS = 1048576;
  const at = (s, r, c) => `${s}:${r}:${c}`;

  // IronCalc's cell types: 1 number, 2 text, 4 boolean, 16 error, 64 array.
  function valueOf(s, r, c) {
    const type = model.getCellType(s, r + 1, c + 1);
    const text = model.getFormattedCellValue(s, r + 1, c + 1);
    if (type === 1) {
      const n = Number(text);
      if (!Number.isNaN(n)) return ['n', n];
      // A date or time function gives its cell a format of its own, over the column's.
      model.updateRangeStyle({ sheet: s, row: r + 1, column: c + 1, width: 1, height: 1 }, 'num_fmt', PRECISE);
      return ['n', Number(model.getFormattedCellValue(s, r + 1, c + 1))];
    }
    if (type === 4) return ['b', /^true$/i.test(text)];
    if (type === 16) return ['e', text];
    return ['s', text];
  }

  let tables = [];
  let sheetNames = [];
  let inlined = new Map(); // names IronCalc cannot define, replaced in the formulas

  let rangeNames = new Set();
  let date1904 = false; // the workbook counts days from 1904

  // Formulas read from a file are of the kind written before dynamic arrays unless they are
  // array formulas: their ranges in single-value places meet the formula's row or column.
  function inputOf(t, v, f, at, legacy = false) {
    if (f) {
      const plain = resolveStructured(quoteSheetNames(f, sheetNames), tables, sheetNames, at);
      return `=${strictLogic(for1904(replaceNames(legacy ? implicitIntersection(plain, rangeNames) : plain, inlined), date1904))}`;
    }
    if (t === 'n') return String(v);
    if (t === 'b') return v ? 'TRUE' : 'FALSE';
    if (t === 'e') return String(v);
    if (t === 's') return `'${v}`; // text stays text, whatever it looks like
    return '';
  }

  function put(s, r, c, t, v, f, legacy = false) {
    const input = inputOf(t, v, f, { sheet: s, row: r }, legacy);
    if (input === '') model.rangeClearContents(s, r + 1, c + 1, r + 1, c + 1);
    else model.setUserInput(s, r + 1, c + 1, input);
  }

  // Columns already formatted so (per sheet: [first, last]); a formula elsewhere gets its own.
  let precise = new Map();
  function preciseColumns(s, c1, c2) {
    model.updateRangeStyle({ sheet: s, row: 1, column: c1 + 1, width: c2 - c1 + 1, height: MAX_ROWS }, 'num_fmt', PRECISE);
    precise.set(s, [c1, c2]);
  }
  function markPrecise(s, r, c) {
    const span = precise.get(s);
    if (span && c >= span[0] && c <= span[1]) return;
    model.updateRangeStyle({ sheet: s, row: r + 1, column: c + 1, width: 1, height: 1 }, 'num_fmt', PRECISE);
  }

  function changed() {
    const out = [];
    for (const [k, [s, r, c]] of formulas) {
      const [t, v] = valueOf(s, r, c);
      const sig = `${t}:${v}`;
      if (last.get(k) === sig) continue;
      last.set(k, sig);
      out.push([s, r, c, t, v]);
    }
    return out;
  }

  const need = () => { if (!model) throw new Error('no workbook loaded'); };
  return {
    // sheets: [{name, cells: [[row, col, type, value, formula]]}], names: [{name, value, sheet}]
    load({ sheets, names = [], tables: tableList = [], date1904: from1904 = false }) {
      model = new Model('workbook', 'en', 'UTC', 'en');
      date1904 = !!from1904;
      model.pauseEvaluation();
      formulas = new Map();
      last = new Map();
      precise = new Map();
      tables = tableList;
      sheetNames = sheets.map((x) => x.name);
      inlined = new Map();
      const multi = /^(?:'(?:[^']|'')+'!|[^'!(),]+!)?(?:\$?[A-Za-z]{1,3}\$?\d+:\$?[A-Za-z]{1,3}\$?\d+|\$?[A-Za-z]{1,3}:\$?[A-Za-z]{1,3}|\$?\d+:\$?\d+)$/;
      rangeNames = new Set(names.filter((n) => multi.test(n.value.trim())).map((n) => n.name.toLowerCase()));
      sheets.forEach((sheet, i) => {
        if (i > 0) model.newSheet();
        try { model.renameSheet(i, sheet.name); } catch { /* a name IronCalc refuses keeps its own */ }
      });
      for (const n of names) {
        // IronCalc takes references only; constants and formulas are written into the formulas.
        try { model.newDefinedName(n.name, n.sheet >= 0 ? n.sheet : null, quoteSheetNames(n.value, sheetNames)); } catch { if (n.sheet < 0) inlined.set(n.name.toLowerCase(), n.value); }
      }
      const failed = [];
      // Constants first, then the formulas, then one evaluation: IronCalc's evaluate() always
      // recomputes the whole workbook, so evaluating block by block cost time quadratic in the
      // number of formulas.
      const pending = [];
      sheets.forEach((sheet, s) => {
        for (const [r, c, t, v, f, array] of sheet.cells) {
          if (f) { pending.push([s, r, c, t, v, f, !array]); continue; }
          if (t === '' || v === null || v === '') continue;
          try { put(s, r, c, t, v, f); } catch { /* a value IronCalc refuses stays out */ }
        }
      });
      // The formulas' values are read back in a format that keeps every digit: one style for
      // the whole columns holding formulas instead of one per cell.
      const spans = new Map();
      for (const [s, , c] of pending) {
        const span = spans.get(s);
        if (!span) spans.set(s, [c, c]);
        else { span[0] = Math.min(span[0], c); span[1] = Math.max(span[1], c); }
      }
      for (const [s, [c1, c2]] of spans) preciseColumns(s, c1, c2);
      for (const [s, r, c, t, v, f, legacy] of pending) {
        try {
          put(s, r, c, t, v, f, legacy);
          formulas.set(at(s, r, c), [s, r, c]);
        } catch (e) {
          failed.push([s, r, c, String(e && e.message || e)]);
        }
      }
      model.resumeEvaluation();
      model.evaluate();
      return { values: changed(), failed };
    },
    // One cell's new content; answers every formula value that changed.
    set({ sheet, row, col, t, v, f }) {
      need();
      const k = at(sheet, row, col);
      put(sheet, row, col, t, v, f);
      last.delete(k);
      if (f) {
        formulas.set(k, [sheet, row, col]);
        markPrecise(sheet, row, col);
      } else {
        formulas.delete(k);
      }
      model.evaluate();
      return { values: changed() };
    },
    setMany({ cells }) {
      need();
      model.pauseEvaluation();
      for (const [sheet, row, col, t, v, f] of cells) {
        const k = at(sheet, row, col);
        put(sheet, row, col, t, v, f);
        // A formula entered again is answered even when its value is the one last reported: the
        // page's new cell holds no value yet.
        last.delete(k);
        if (f) { formulas.set(k, [sheet, row, col]); markPrecise(sheet, row, col); } else formulas.delete(k);
      }
      model.resumeEvaluation();
      model.evaluate();
      return { values: changed() };
    },
  };
}
