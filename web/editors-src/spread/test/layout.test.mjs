// Page layout for printing, chart scales and chart ranges: the pure parts, in Node.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Axis } from '../src/model.js';
import { defaultSetup, fieldText, headerFooterTexts, paginate, parseArea, parseHeaderFooter, parseSpan, printNameTexts } from '../src/print.js';
import { parseSeriesRef } from '../src/drawings.js';
import { valueScale } from '../src/charts.js';

// A sheet of default 64 × 20 px cells, with some sizes changed.
function sheet({ cols = {}, rows = {} } = {}) {
  const s = { cols: new Axis(16384, 64), rows: new Axis(1048576, 20) };
  for (const [c, px] of Object.entries(cols)) s.cols.set(Number(c), px);
  for (const [r, px] of Object.entries(rows)) s.rows.set(Number(r), px);
  return s;
}

test('a range is cut into pages by paper, orientation, margins, scale, fitting and titles', () => {
  const hundred = { r1: 0, c1: 0, r2: 99, c2: 2 };
  // A4 portrait with normal margins holds 978 × 659 px: 48 rows of 20 px and 10 columns of 64 px.
  const cases = [
    { name: 'portrait', setup: {}, range: hundred, pages: 3, first: { r1: 0, r2: 47, c1: 0, c2: 2 } },
    { name: 'landscape', setup: { orientation: 'landscape' }, range: hundred, pages: 4, first: { r1: 0, r2: 31, c1: 0, c2: 2 } },
    { name: 'letter, narrow margins', setup: { paper: 1, margins: [0.25, 0.25, 0.75, 0.75, 0.3, 0.3] }, range: hundred, pages: 3 },
    { name: 'half scale', setup: { scale: 50 }, range: hundred, pages: 2, first: { r1: 0, r2: 96, c1: 0, c2: 2 } },
    { name: 'fit to one page', setup: { fit: true }, range: hundred, pages: 1 },
    { name: 'fit one page wide, any tall', setup: { fit: true, fitWidth: 1, fitHeight: 0 }, range: { r1: 0, c1: 0, r2: 99, c2: 19 }, pages: 2 },
    { name: 'wide range, across then down', setup: { order: 'overThenDown' }, range: { r1: 0, c1: 0, r2: 59, c2: 19 }, pages: 4, second: { r1: 0, r2: 47, c1: 10, c2: 19 } },
    { name: 'wide range, down then across', setup: {}, range: { r1: 0, c1: 0, r2: 59, c2: 19 }, pages: 4, second: { r1: 48, r2: 59, c1: 0, c2: 9 } },
    // Repeated title rows take their room on every page after the first.
    { name: 'title rows', setup: {}, titles: { rows: { r1: 0, r2: 1 } }, range: hundred, pages: 3, second: { r1: 48, r2: 93, c1: 0, c2: 2 } },
    { name: 'headings', setup: { headings: true }, range: hundred, pages: 3, first: { r1: 0, r2: 46, c1: 0, c2: 2 } },
    // A row taller than a page still gets a page of its own.
    { name: 'huge row', setup: {}, sheet: sheet({ rows: { 1: 2000 } }), range: { r1: 0, c1: 0, r2: 2, c2: 0 }, pages: 3 },
    { name: 'nothing', setup: {}, range: null, pages: 0 },
    // Manual breaks start pages of their own; fitting to pages ignores them.
    { name: 'row breaks', setup: { rowBreaks: [10, 30] }, range: hundred, pages: 4, first: { r1: 0, r2: 9, c1: 0, c2: 2 }, second: { r1: 10, r2: 29, c1: 0, c2: 2 } },
    { name: 'a break past a full page', setup: { rowBreaks: [60] }, range: hundred, pages: 3, second: { r1: 48, r2: 59, c1: 0, c2: 2 } },
    { name: 'column break', setup: { colBreaks: [1] }, range: hundred, pages: 6, first: { r1: 0, r2: 47, c1: 0, c2: 0 } },
    { name: 'breaks ignored when fitted', setup: { fit: true, rowBreaks: [10] }, range: hundred, pages: 1 },
  ];
  for (const c of cases) {
    const setup = { ...defaultSetup(), ...c.setup };
    const got = paginate(c.sheet || sheet(), c.range, setup, c.titles);
    assert.equal(got.pages.length, c.pages, c.name);
    if (c.first) assert.deepEqual(got.pages[0], c.first, c.name);
    if (c.second) assert.deepEqual(got.pages[1], c.second, c.name);
    assert.ok(got.scale > 0 && got.scale <= 1, c.name);
  }
});

test('print areas and titles read and written as defined-name texts', () => {
  assert.deepEqual(parseArea('$B$2:$D$9'), { r1: 1, c1: 1, r2: 8, c2: 3 });
  assert.deepEqual(parseArea('Sheet1!C3'), { r1: 2, c1: 2, r2: 2, c2: 2 });
  assert.equal(parseArea('B2:'), null);
  assert.deepEqual(parseSpan('$1:$2', 'rows'), { r1: 0, r2: 1 });
  assert.deepEqual(parseSpan('B:A', 'cols'), { c1: 0, c2: 1 });
  assert.equal(parseSpan('0:1', 'rows'), null);
  assert.equal(parseSpan('A1:B2', 'cols'), null);
  const cases = [
    ['Sheet1', { area: 'a1:c9'.toUpperCase(), rows: '1:2', cols: '' }, { area: 'Sheet1!$A$1:$C$9', titles: 'Sheet1!$1:$2' }],
    ['매출 2024', { area: '', rows: '', cols: 'A:B' }, { area: '', titles: "'매출 2024'!$A:$B" }],
    ["O'Neil", { area: 'B2', rows: '3:3', cols: 'A:A' }, { area: "'O''Neil'!$B$2:$B$2", titles: "'O''Neil'!$3:$3,'O''Neil'!$A:$A" }],
    ['A1', { area: 'A1:A2', rows: '', cols: '' }, { area: "'A1'!$A$1:$A$2", titles: '' }],
  ];
  for (const [name, ranges, want] of cases) assert.deepEqual(printNameTexts(name, ranges), want, name);
});

test('chart series ranges and value axes', () => {
  const refs = [
    ['Sheet1!$B$2:$B$5', { sheet: 'Sheet1', r1: 1, c1: 1, r2: 4, c2: 1 }],
    ["'My ''Data'''!A1:C1", { sheet: "My 'Data'", r1: 0, c1: 0, r2: 0, c2: 2 }],
    ['(표1!$C$9)', { sheet: '표1', r1: 8, c1: 2, r2: 8, c2: 2 }],
    ['[1]Sheet1', null],
    ['', null],
  ];
  for (const [ref, want] of refs) assert.deepEqual(parseSeriesRef(ref), want, ref);
  const scales = [
    [[3, 30, 7], { min: 0, max: 30, ticks: [0, 5, 10, 15, 20, 25, 30] }],
    [[-7, 12, 4], { min: -10, max: 15, ticks: [-10, -5, 0, 5, 10, 15] }],
    [[0.2, 0.9, 4, { zero: false }], { min: 0.2, max: 1, ticks: [0.2, 0.4, 0.6, 0.8, 1] }],
    [[5, 5, 4], { min: 0, max: 6, ticks: [0, 2, 4, 6] }],
    [[1, 8, 4, { min: 0, max: 100 }], { min: 0, max: 100 }],
  ];
  for (const [[lo, hi, n, o], want] of scales) {
    const got = valueScale(lo, hi, n, o);
    assert.equal(got.min, want.min, `${lo}..${hi}`);
    assert.equal(got.max, want.max, `${lo}..${hi}`);
    if (want.ticks) assert.deepEqual(got.ticks.map((v) => Number(v.toFixed(9))), want.ticks, `${lo}..${hi}`);
  }
});

test('headers and footers: sections, fields, fonts, and which page prints which', () => {
  const parsed = parseHeaderFooter('&L&"Arial,Bold"Q1 &14report&C&A — &P / &N&R&KFF0000&P+1 && more&B!');
  assert.deepEqual(parsed.l.map((r) => [r.text, r.font, r.b, r.size]), [['Q1 ', 'Arial', true, 0], ['report', 'Arial', true, 14]]);
  assert.deepEqual(parsed.c.map((r) => r.field || r.text), ['A', ' — ', 'P', ' / ', 'N']);
  assert.deepEqual(parsed.r.map((r) => [r.field || r.text, r.add || 0, r.color, r.b]), [['P', 1, '#FF0000', false], [' & more', 0, '#FF0000', false], ['!', 0, '#FF0000', true]]);
  assert.deepEqual(parseHeaderFooter('no codes'), { l: [], c: [{ b: false, i: false, u: false, s: false, size: 0, font: '', color: '', text: 'no codes' }], r: [] });
  const page = { number: 3, total: 7, sheet: '매출', file: '보고서.xlsx', now: new Date(2026, 11, 18, 9, 5), locale: 'ko-KR' };
  const line = (section) => section.map((r) => (r.field ? fieldText(r, page) : r.text)).join('');
  assert.equal(line(parsed.c), '매출 — 3 / 7');
  assert.equal(line(parsed.r), '4 & more!');
  assert.match(line(parseHeaderFooter('&D &T &F').c), /2026.*12.*18.*9.*05 보고서\.xlsx$/);
  const hf = { oddHeader: 'odd', evenHeader: 'even', firstHeader: 'first', oddFooter: 'of', evenFooter: 'ef', firstFooter: 'ff', differentOddEven: true, differentFirst: true };
  assert.deepEqual([1, 2, 3, 4].map((n) => headerFooterTexts(hf, n).header), ['first', 'even', 'odd', 'even']);
  assert.deepEqual([1, 2].map((n) => headerFooterTexts({ ...hf, differentFirst: false, differentOddEven: false }, n).footer), ['of', 'of']);
  assert.deepEqual(headerFooterTexts(undefined, 1), { header: '', footer: '' });
});
