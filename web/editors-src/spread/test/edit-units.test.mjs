// Merging and shifting cells inside a block, on the page's model alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Book } from '../src/model.js';
import { structuralFormula } from '../src/shift.js';
import { coverMerges, merge, mergeList, shiftCells, shiftCellsProblem, unmerge } from '../src/cells.js';
import { shiftProblem } from '../src/structure.js';

// A sheet from rows of entries: numbers, text, or formulas ("=…").
function book(rows, extra = {}) {
  const cells = [];
  rows.forEach((row, r) => row.forEach((v, c) => {
    if (v === null) return;
    if (typeof v === 'string' && v.startsWith('=')) cells.push([r, c, 0, 'n', 0, v.slice(1)]);
    else cells.push([r, c, 0, typeof v === 'number' ? 'n' : 's', v]);
  }));
  return new Book({ sheets: [{ name: 'S', cells, merges: extra.merges || [] }], names: [], tables: extra.tables || [], styles: { xfs: [{}], fonts: [{}], numFmts: {} } });
}
const text = (sheet) => {
  const out = [];
  for (let r = 0; r <= sheet.maxRow; r++) out.push(Array.from({ length: sheet.maxCol + 1 }, (_, c) => { const x = sheet.get(r, c); return x ? (x.f ? `=${x.f}` : x.v) : null; }));
  return out;
};

test('references move with shifted cells only when they lie inside the band', () => {
  const change = { sheet: 'S', axis: 'row', at: 1, count: 1, band: [0, 1] };
  const cases = [
    ['A2', 'A3'], ['B5:B9', 'B6:B10'], ['A2:C2', 'A2:C2'], ['A1', 'A1'], ['C2', 'C2'], ['$A$2', '$A$3'], ['A:A', 'A:A'], ['2:2', '2:2'],
  ];
  for (const [f, want] of cases) assert.equal(structuralFormula(f, 'S', change), want, f);
  assert.equal(structuralFormula('A2+B3', 'S', { ...change, count: -1 }), '#REF!+B2');
  assert.equal(structuralFormula('B2', 'S', { sheet: 'S', axis: 'col', at: 0, count: 2, band: [1, 1] }), 'D2');
});

test('cells shift down, right, up and left with their merges and the formulas that point at them', () => {
  const rows = [[1, 2, 3], [4, 5, 6], ['=A2*2', null, '=SUM(A2:B2)']];
  let b = book(rows);
  let s = b.sheets[0];
  const { touched } = shiftCells(b, s, { r1: 1, c1: 0, r2: 1, c2: 0 }, 'down');
  assert.deepEqual(text(s), [[1, 2, 3], [null, 5, 6], [4, null, '=SUM(A2:B2)'], ['=A3*2', null, null]]);
  assert.ok(touched.some(([r, c]) => r === 1 && c === 0) && touched.some(([r, c]) => r === 3 && c === 0));
  b = book(rows, { merges: [[1, 1, 2, 1]] });
  s = b.sheets[0];
  shiftCells(b, s, { r1: 0, c1: 0, r2: 2, c2: 0 }, 'left');
  assert.deepEqual(text(s), [[2, 3], [5, 6], [null, '=SUM(A2:A2)']]);
  assert.equal(mergeList(s), 'A2:A3');
  b = book(rows);
  s = b.sheets[0];
  shiftCells(b, s, { r1: 0, c1: 1, r2: 0, c2: 1 }, 'right');
  assert.deepEqual(text(s)[0], [1, null, 2, 3]);
  shiftCells(b, s, { r1: 0, c1: 1, r2: 0, c2: 1 }, 'left');
  assert.deepEqual(text(s)[0], [1, 2, 3]);
});

test('shifting refuses to split merges, tables and filters or to push data off the sheet', () => {
  const b = book([[1, 2], [3, 4]], { merges: [[0, 0, 0, 1]], tables: [{ sheet: 0, ref: [5, 0, 8, 1], header: 1, totals: 0, columns: ['a', 'b'] }] });
  const s = b.sheets[0];
  const cases = [
    [{ r1: 0, c1: 0, r2: 0, c2: 0 }, 'down', /병합된 셀/],
    [{ r1: 1, c1: 0, r2: 1, c2: 1 }, 'down', /표가 있는 곳/],
    [{ r1: 1, c1: 0, r2: 1, c2: 0 }, 'right', null],
    [{ r1: 1, c1: 0, r2: 1, c2: 1 }, 'left', null],
    [{ r1: 0, c1: 0, r2: 0, c2: 1 }, 'up', /표가 있는 곳/],
  ];
  for (const [block, dir, want] of cases) {
    const p = shiftCellsProblem(b, s, block, dir);
    if (want) assert.match(p || '', want, dir); else assert.equal(p, null, dir);
  }
  const full = book([[1]]);
  full.sheets[0].set(1048575, 0, { s: 0, t: 'n', v: 1, f: null });
  full.sheets[0].set(0, 16383, { s: 0, t: 'n', v: 1, f: null });
  assert.match(shiftCellsProblem(full, full.sheets[0], { r1: 0, c1: 0, r2: 0, c2: 0 }, 'down') || '', /시트 끝/);
  assert.match(shiftCellsProblem(full, full.sheets[0], { r1: 0, c1: 5, r2: 0, c2: 5 }, 'right') || '', /시트 끝/);
  assert.equal(shiftCellsProblem(full, full.sheets[0], { r1: 1, c1: 5, r2: 1, c2: 5 }, 'right'), null);
  // Whole rows: a table's header row does not go alone, nor all of its data rows.
  assert.match(shiftProblem(b, s, 'row', 5, -1), /머리글/);
  assert.match(shiftProblem(b, s, 'row', 6, -3), /데이터 행/);
  assert.equal(shiftProblem(b, s, 'row', 4, -6), null);
});

test('merging keeps the top-left value, covers the merges it touches and unmerges', () => {
  const b = book([[1, 2, null], [null, 5, 6]], { merges: [[1, 1, 1, 2]] });
  const s = b.sheets[0];
  const block = coverMerges(s, { r1: 0, c1: 0, r2: 1, c2: 1 });
  assert.deepEqual(block, { r1: 0, c1: 0, r2: 1, c2: 2 });
  assert.deepEqual(merge(s, block), [[0, 1], [1, 1], [1, 2]]);
  assert.deepEqual(text(s), [[1, null, null], [null, null, null]]);
  assert.equal(mergeList(s), 'A1:C2');
  assert.equal(s.mergeAt.get(1 * 16384 + 2), s.merges[0]);
  assert.ok(unmerge(s, { r1: 1, c1: 1, r2: 1, c2: 1 }));
  assert.equal(mergeList(s), '');
});

test('the fill handle continues series, repeats what has none and moves formulas', async () => {
  const { fillChanges, fillDownOrRight } = await import('../src/fill.js');
  const DATE = 1; // style 1 stands for a date format here
  const opts = { isDate: (s) => s === DATE };
  // Each case: the source column (top down), how many cells below to fill, the values wanted.
  const cases = [
    [[5], 3, [5, 5, 5]],
    [[1, 3], 3, [5, 7, 9]],
    [[1, 2, 4], 2, [5.33333333333333, 6.83333333333333]],
    [['Item 9'], 2, ['Item 10', 'Item 11']],
    [['A-007', 'A-009'], 2, ['A-011', 'A-013']],
    [['Mon'], 3, ['Tue', 'Wed', 'Thu']],
    [['FRIDAY'], 2, ['SATURDAY', 'SUNDAY']],
    [['월요일'], 2, ['화요일', '수요일']],
    [['11월'], 3, ['12월', '1월', '2월']],
    [['金'], 2, ['土', '日']],
    [['1月', '3月'], 2, ['5月', '7月']],
    [['토'], 1, ['일']],
    [['x', 1], 3, ['x', 1, 'x']],
    [['plain'], 2, ['plain', 'plain']],
    [[{ v: 45000, s: DATE }], 2, [45001, 45002]],
    [[{ v: 44941, s: DATE }, { v: 44972, s: DATE }], 2, [45000, 45031]], // 15 Jan, 15 Feb: months
    [[{ v: 44957, s: DATE }, { v: 45016, s: DATE }], 2, [45077, 45138]], // 31 Jan, 31 Mar: every other month
  ];
  for (const [src, n, want] of cases) {
    const b = book(src.map((v) => [typeof v === 'object' ? v.v : v]));
    src.forEach((v, r) => { if (typeof v === 'object') b.sheets[0].set(r, 0, { s: v.s, t: 'n', v: v.v, f: null }); });
    const changes = fillChanges(b.sheets[0], { r1: 0, c1: 0, r2: src.length - 1, c2: 0 }, { r1: 0, c1: 0, r2: src.length - 1 + n, c2: 0 }, opts);
    assert.deepEqual(changes.map((x) => x.after && x.after.v), want, JSON.stringify(src));
  }
  // Holding Ctrl counts a single number; upward and leftward fills count back.
  const one = book([[null], [7]]);
  assert.deepEqual(fillChanges(one.sheets[0], { r1: 1, c1: 0, r2: 1, c2: 0 }, { r1: 1, c1: 0, r2: 3, c2: 0 }, { ctrl: true }).map((x) => x.after.v), [8, 9]);
  const back = book([[null, null, 'Q3', 'Q4']]);
  assert.deepEqual(fillChanges(back.sheets[0], { r1: 0, c1: 2, r2: 0, c2: 3 }, { r1: 0, c1: 0, r2: 0, c2: 3 }).map((x) => x.after.v), ['Q1', 'Q2']);
  // Formulas move their relative references; Ctrl+D copies the row above.
  const f = book([[1, '=A1*2+$A$1'], [2, null], [3, null]]);
  assert.deepEqual(fillChanges(f.sheets[0], { r1: 0, c1: 1, r2: 0, c2: 1 }, { r1: 0, c1: 1, r2: 2, c2: 1 }).map((x) => x.after.f), ['A2*2+$A$1', 'A3*2+$A$1']);
  assert.deepEqual(fillDownOrRight(f.sheets[0], { r1: 0, c1: 0, r2: 2, c2: 1 }, true).map((x) => [x.r, x.c, x.after.v, x.after.f]),
    [[1, 0, 1, null], [2, 0, 1, null], [1, 1, 0, 'A2*2+$A$1'], [2, 1, 0, 'A3*2+$A$1']]);
  assert.deepEqual(fillDownOrRight(f.sheets[0], { r1: 1, c1: 1, r2: 1, c2: 1 }, false).map((x) => [x.r, x.c, x.after.v]), [[1, 1, 2]]);
});
