// A workbook in the 1904 date system through the real formula engine: day numbers count from
// 1904-01-01, so dates made, read and shown by formulas agree with the cells' own day numbers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { for1904 } from '../src/date1904.js';

test('formulas of a 1904 workbook make, read and show dates in its own day count', async () => {
  const ic = await import('@ironcalc/wasm');
  ic.initSync({ module: fs.readFileSync(new URL('../node_modules/@ironcalc/wasm/wasm_bg.wasm', import.meta.url)) });
  const { createCalc } = await import('../src/calc-core.js');
  // A1 is 1904-01-01 (day 0), A2 is 2020-01-01 (day 42369 in the 1904 count, 43831 in 1900's).
  const cases = [
    ['DATE(2020,1,1)', ['n', 42369], ['n', 43831]],
    ['YEAR(A1)', ['n', 1904], null],
    ['MONTH(A2)+DAY(A2)*100', ['n', 101], null],
    ['EDATE(A2,1)', ['n', 42400], null],
    ['EOMONTH(A2,0)', ['n', 42399], null],
    ['TEXT(A2,"yyyy-mm-dd")', ['s', '2020-01-01'], null],
    ['DATEDIF(A1,A2,"y")', ['n', 116], null],
    ['WEEKDAY(A2)', ['n', 4], null],
    ['A2-A1', ['n', 42369], ['n', 43831]],
    ['DATEVALUE("2020-01-01")', ['n', 42369], ['n', 43831]],
    ['"YEAR(A1)"&TEXT(1.5,"0.0")', ['s', 'YEAR(A1)1.5'], null],
    ['IF(YEAR(DATE(2001,2,3))=2001,"ok","bad")', ['s', 'ok'], ['s', 'ok']],
  ];
  for (const date1904 of [true, false]) {
    const calc = createCalc(ic.Model);
    const cells = [[0, 0, 'n', 0], [1, 0, 'n', date1904 ? 42369 : 43831]].map(([r, c, t, v]) => [r, c, t, v, null, 0]);
    cases.forEach(([f], i) => cells.push([i, 1, 'n', 0, f, 0]));
    const { values, failed } = calc.load({ sheets: [{ name: 'Sheet1', cells }], date1904 });
    assert.deepEqual(failed, []);
    const got = new Map(values.map(([, r, , t, v]) => [r, [t, v]]));
    cases.forEach(([f, in1904, in1900], i) => {
      const want = date1904 ? in1904 : in1900;
      if (want) assert.deepEqual(got.get(i), want, `${f} (${date1904 ? 1904 : 1900})`);
    });
  }
  // A 1900 workbook's formulas are fed as they are.
  assert.equal(for1904('YEAR(A1)', false), 'YEAR(A1)');
  assert.equal(for1904("SUM('YEAR(x'!A1)", true), "SUM('YEAR(x'!A1)");
});
