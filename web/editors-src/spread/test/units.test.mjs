// The editor's pure parts: number formats, typed entries, clipboard text, structured references.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatValue, isDateFormat } from '../src/numfmt.js';
import { numberEditText, parseEntry, parseTsv, toTsv } from '../src/input.js';
import { implicitIntersection, replaceNames, resolveStructured } from '../src/structured.js';

test('number formats: sections, conditions, dates, percent, scientific, fractions, text', () => {
  const cases = [
    [1234.567, '#,##0.00', '1,234.57'], [0.256, '0.0%', '25.6%'], [-5, '0;(0)', '(5)'], [12345, '0.00E+00', '1.23E+04'],
    [1.25, '# ??/??', '1  1/4 '], [45000, 'yyyy-mm-dd', '2023-03-15'], [45000.75, 'h:mm AM/PM', '6:00 PM'],
    [1.5, '[h]:mm:ss', '36:00:00'], [1234, '[>=1000]#,##0,"K";0', '1K'], [0, '0;-0;"zero"', 'zero'],
    ['abc', '0;0;0;"<"@">"', '<abc>'], [1 / 3, 'General', '0.333333333'], [123456789012, 'General', '1.23457E+11'],
    [45000, 'yyyy"년" m"월" d"일" aaaa', '2023년 3월 15일 수요일'], [3, '000', '003'], [0.5, '#.##', '.5'],
    [60, 'yyyy-mm-dd', '1900-02-29'], [61, 'yyyy-mm-dd', '1900-03-01'], [12000, '"₩"#,##0', '₩12,000'],
    [-1234, '#,##0;[Red]-#,##0', '-1,234'], [true, 'General', 'TRUE'],
  ];
  for (const [v, code, want] of cases) assert.equal(formatValue(v, code).text, want, `${v} ${code}`);
  assert.equal(formatValue(-1, '[Red]0;[Blue]-0').color, '#0000FF');
  // A date cell is edited as its date; any other number as its full value.
  const dates = [['General', false], ['general', false], ['0.00', false], ['"e"0', false], ['yyyy-mm-dd', true], ['[h]:mm', true], ['m/d', true]];
  for (const [code, want] of dates) assert.equal(isDateFormat(code), want, code);
});

test('a number offered for editing keeps every digit the cell holds and reads back the same', () => {
  const cases = [[1 / 3, '0.333333333333333'], [0.1 + 0.2, '0.3'], [123456789012, '123456789012'], [-2.5, '-2.5'],
    [3.14159265358979, '3.14159265358979'], [1.5e21, '1.5E+21'], [1.25e-10, '1.25E-10'], [1e-7, '1E-7'], [0, '0']];
  for (const [v, want] of cases) {
    assert.equal(numberEditText(v), want, String(v));
    const back = parseEntry(want);
    assert.ok(back && back.t === 'n' && Math.abs(back.v - v) <= 1e-14 * Math.max(1, Math.abs(v)), want);
  }
});

test('typed entries become numbers, dates, times, booleans, errors, formulas or text', () => {
  const cases = [
    ['1,234', { t: 'n', v: 1234, fmt: '#,##0' }], ['12.5%', { t: 'n', v: 0.125, fmt: '0.00%' }],
    ['-3', { t: 'n', v: -3, fmt: null }], ['2024-03-15', { t: 'n', v: 45366, fmt: 'yyyy-mm-dd' }],
    ['13:30', { t: 'n', v: 13.5 / 24, fmt: 'h:mm' }], ['true', { t: 'b', v: true }], ['#n/a', { t: 'e', v: '#N/A' }],
    ['=A1+1', { t: 'n', v: 0, f: 'A1+1' }], ["'007", { t: 's', v: '007' }], ['2024-02-30', { t: 's', v: '2024-02-30' }],
    ['₩1,000', { t: 'n', v: 1000, fmt: '"₩"#,##0' }], ['', null],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseEntry(text), want, text);
});

test('tab-separated text round-trips quotes, tabs and line breaks', () => {
  const rows = [['a', 'b\tc'], ['say "hi"', 'two\nlines'], ['', 'x']];
  assert.deepEqual(parseTsv(toTsv(rows)), rows);
  assert.deepEqual(parseTsv('1,"2,3"\r\n4,5', ','), [['1', '2,3'], ['4', '5']]);
});

test('structured references and constant names become what they stand for', () => {
  const tables = [{ name: 'Sales', sheet: 0, ref: [1, 0, 6, 2], header: 1, totals: 1, columns: ['Item', 'Jan', 'Feb'] }];
  const cases = [
    ['SUM(Sales[Jan])', 3, "SUM('P&L'!$B$3:$B$6)"],
    ['SUBTOTAL(109,Sales[[#Totals],[Jan]:[Feb]])', 3, "SUBTOTAL(109,'P&L'!$B$7:$C$7)"],
    ['[@Jan]*2', 3, "'P&L'!$B$4*2"],
    ['SUBTOTAL(101,[Feb])', 6, "SUBTOTAL(101,'P&L'!$C$3:$C$6)"],
    ['"Sales[Jan]"&ROWS(sales[#All])', 0, "\"Sales[Jan]\"&ROWS('P&L'!$A$2:$C$7)"],
    ['[1]Sheet1!A1+Other[X]', 0, '[1]Sheet1!A1+Other[X]'],
  ];
  for (const [f, row, want] of cases) assert.equal(resolveStructured(f, tables, ['P&L'], { sheet: 0, row }), want, f);
  const names = new Map([['rate', '0.1'], ['greeting', '"hi"']]);
  assert.equal(replaceNames('A1*Rate&greeting&"Rate"&Sheet1!Rate&RATE()', names), 'A1*(0.1)&("hi")&"Rate"&Sheet1!Rate&RATE()');
});

test('ranges in single-value places of old formulas meet the row of their cell (implicit intersection)', () => {
  const names = new Set(['pay_num', 'end_bal']);
  const cases = [
    ['IF(Pay_Num<>"",Pay_Num*2,"")', 'IF(@Pay_Num<>"",@Pay_Num*2,"")'],
    ['SUM($H$18:$H18)+MATCH(0.01,End_Bal,-1)', 'SUM($H$18:$H18)+MATCH(0.01,End_Bal,-1)'],
    ['A1:A5*2', '@A1:A5*2'],
    ['SUMPRODUCT((A1:A5>1)*B1:B5)', 'SUMPRODUCT((A1:A5>1)*B1:B5)'],
    ['"a:b"&INDEX(A1:B5,2,1)', '"a:b"&INDEX(A1:B5,2,1)'],
  ];
  for (const [f, want] of cases) assert.equal(implicitIntersection(f, names), want, f);
});

test('the cells a formula reads: ranges, sheets, names and tables; dynamic references read everything', async () => {
  const { precedents } = await import('../src/precedents.js');
  const book = {
    sheets: [{ name: 'Data' }, { name: "Bob's 2024" }],
    names: [{ name: 'Rate', value: 'Data!$B$1', sheet: -1 }, { name: 'Moving', value: 'OFFSET(Data!A1,1,0)', sheet: -1 }],
    tables: [{ sheet: 1, ref: [0, 0, 9, 2] }],
  };
  const R = (s, r1, c1, r2, c2) => ({ s, r1, c1, r2, c2 });
  const cases = [
    ['A1+$B$2', [R(0, 0, 0, 0, 0), R(0, 1, 1, 1, 1)]],
    ['SUM(C3:A1)', [R(0, 0, 0, 2, 2)]],
    ["'Bob''s 2024'!B2*2", [R(1, 1, 1, 1, 1)]],
    ['SUM(data!D:D)', [R(0, 0, 3, 1048575, 3)]],
    ['SUM(2:3)', [R(0, 1, 0, 2, 16383)]],
    ['LOG10(100)&"A1"&Rate_A1', []], // a function's name, text and a longer name read nothing
    ['Rate*2', [R(0, 0, 1, 0, 1)]],
    ['SUM(Sales[Amount])', [R(1, 0, 0, 9, 2)]],
    ['Other!A1*2', []], // no such sheet: the engine answers an error
    ['INDIRECT("A"&B1)', null],
    ['Moving+1', null],
    ['SUM(Data:Other!A1)', null],
  ];
  for (const [f, want] of cases) assert.deepEqual(precedents(f, 0, book), want, f);
});

test('the formula engine gets the formulas and what they read, and later what new formulas read', async () => {
  const { Book } = await import('../src/model.js');
  const { Feed } = await import('../src/precedents.js');
  const cells = [[0, 0, 0, 'n', 1], [1, 0, 0, 'n', 2], [2, 0, 0, 'n', 3], [0, 1, 0, 'n', 10], [0, 2, 0, 'n', 0, 'A1+A2']];
  const book = new Book({ styles: { xfs: [], fonts: [], numFmts: {} }, sheets: [{ name: 'S', cells }] });
  const feed = new Feed(book);
  const first = feed.initial()[0].cells.map(([r, c]) => `${r}:${c}`).sort();
  assert.deepEqual(first, ['0:0', '0:2', '1:0']);
  // A new formula brings the cells it reads that the engine lacks, once.
  assert.deepEqual(feed.before([[0, 3, 3, 'n', 0, 'SUM(A1:B3)']]).map(([, r, c]) => `${r}:${c}`).sort(), ['0:1', '2:0']);
  assert.deepEqual(feed.before([[0, 4, 4, 'n', 0, 'SUM(A1:B3)']]), []);
  // A dynamic reference hands over the whole sheet.
  const all = new Feed(new Book({ styles: { xfs: [], fonts: [], numFmts: {} }, sheets: [{ name: 'S', cells: [...cells, [5, 5, 0, 'n', 0, 'INDIRECT("B1")']] }] }));
  assert.equal(all.initial()[0].cells.length, 6);
});

test('references move as a copy moves them and as inserted or deleted rows and columns move them', async () => {
  const { copyFormula, structuralFormula, renameInFormula } = await import('../src/shift.js');
  const copies = [
    ['A1+$B$2+C$3+$D4', 2, 1, 'B3+$B$2+D$3+$D6'], ['SUM(A1:A3)&"A1"', 1, 0, 'SUM(A2:A4)&"A1"'],
    ['LOG10(A1)+Data!B2', 1, 1, 'LOG10(B2)+Data!C3'], ['A1', -1, 0, '#REF!'], ['Sales[Jan]+1E5', 3, 3, 'Sales[Jan]+1E5'],
  ];
  for (const [f, dr, dc, want] of copies) assert.equal(copyFormula(f, dr, dc), want, f);
  const row = { sheet: 'Data', axis: 'row', at: 2, count: 2 }; // two rows inserted above row 3
  const del = { sheet: 'Data', axis: 'row', at: 2, count: -2 }; // rows 3 and 4 deleted
  const col = { sheet: 'Data', axis: 'col', at: 1, count: -1 }; // column B deleted
  const structural = [
    ['A2+A3+$A$5', 'Data', row, 'A2+A5+$A$7'], ['SUM(A1:A10)', 'Data', row, 'SUM(A1:A12)'],
    ['Data!A3*2', 'Other', row, 'Data!A5*2'], ['A3', 'Other', row, 'A3'], ["'Data'!A4", 'Other', row, "'Data'!A6"],
    ['A3+A5', 'Data', del, '#REF!+A3'], ['SUM(A2:A6)', 'Data', del, 'SUM(A2:A4)'], ['SUM(A3:A4)', 'Data', del, 'SUM(#REF!)'],
    ['B1+C1+A:A', 'Data', col, '#REF!+B1+A:A'], ['SUM(A1:C1)', 'Data', col, 'SUM(A1:B1)'], ['SUM(1:1)', 'Data', col, 'SUM(1:1)'],
  ];
  for (const [f, own, change, want] of structural) assert.equal(structuralFormula(f, own, change), want, `${f} ${JSON.stringify(change)}`);
  assert.equal(renameInFormula("Data!A1+'Data'!B2+Database!C3", 'Data', 'My data'), "'My data'!A1+'My data'!B2+Database!C3");
});

test('sorting orders numbers, text, logical values and errors, keeps blanks last and moves formulas', async () => {
  const { Sheet } = await import('../src/model.js');
  const { sortChanges, currentRegion, looksLikeHeader } = await import('../src/sort.js');
  const cells = [[0, 0, 0, 's', 'Name'], [0, 1, 0, 's', 'Score'],
    [1, 0, 0, 's', 'b'], [1, 1, 0, 'n', 10], [2, 0, 0, 's', 'A'], [2, 1, 0, 'e', '#N/A'],
    [3, 0, 0, 's', 'c'], [3, 1, 0, 's', 'x'], [4, 0, 0, 's', 'd'], [4, 2, 0, 'n', 1],
    [5, 0, 0, 's', 'e'], [5, 1, 0, 'n', 2, 'C6*2'], [6, 0, 0, 's', 'f'], [6, 1, 0, 'b', true]];
  const sheet = new Sheet({ name: 'S', cells }, {});
  const area = currentRegion(sheet, 1, 1);
  assert.deepEqual(area, { r1: 0, r2: 6, c1: 0, c2: 2 });
  assert.equal(looksLikeHeader(sheet, area, 1), true);
  const apply = (changes) => { for (const ch of changes) sheet.set(ch.r, ch.c, ch.after); };
  apply(sortChanges(sheet, area, 1, { header: true }));
  const col = (c) => [1, 2, 3, 4, 5, 6].map((r) => { const x = sheet.get(r, c); return x ? (x.f ? `=${x.f}` : x.v) : null; });
  assert.deepEqual(col(0), ['e', 'b', 'c', 'f', 'A', 'd']);
  assert.deepEqual(col(1), ['=C2*2', 10, 'x', true, '#N/A', null]);
  apply(sortChanges(sheet, area, 0, { header: true, descending: true }));
  assert.deepEqual(col(0), ['f', 'e', 'd', 'c', 'b', 'A']);
});

test('find matches constants as entered and formulas by their text, in reading order from the active cell', async () => {
  const { Sheet } = await import('../src/model.js');
  const { findAll, matcher, searchedText } = await import('../src/find.js');
  const sheet = new Sheet({ name: 'S', cells: [[0, 0, 0, 's', 'Apple pie'], [0, 1, 0, 'n', 5, 'SUM(APPLE)'], [2, 0, 0, 's', 'apple'], [1, 3, 0, 'n', 12]] }, {});
  const textOf = (cell) => searchedText(cell, String(cell.v));
  const at = (hits) => hits.map(({ r, c }) => `${r}:${c}`);
  assert.deepEqual(at(findAll(sheet, matcher('apple'), textOf, { r: 0, c: 0 })), ['0:1', '2:0', '0:0']);
  assert.deepEqual(at(findAll(sheet, matcher('apple', { matchCase: true }), textOf)), ['2:0']);
  assert.deepEqual(at(findAll(sheet, matcher('apple', { wholeCell: true }), textOf)), ['2:0']);
  assert.deepEqual(at(findAll(sheet, matcher('1'), textOf)), ['1:3']);
});

test('separated text: the separator is found from the lines, and text goes back into the encoding it came in', async () => {
  const { detectSeparator, encodeText, decodeText } = await import('../src/csv.js');
  const seps = [['a,b\n1,2', 'x.csv', ','], ['a;b;c\n1;"2;5";3', 'x.csv', ';'], ['a\tb\n1\t2', 'x.csv', '\t'], ['a,b\n1,2', 'x.tsv', '\t'], ['a|b\n1|2', 'x.txt', '|'], ['single', 'x.csv', ',']];
  for (const [text, name, want] of seps) assert.equal(detectSeparator(text, name), want, JSON.stringify(text));
  for (const [encoding, bom, text] of [['utf-16le', true, 'é가\r\n'], ['utf-16be', true, 'é가'], ['shift_jis', false, 'ﾃｽﾄ,テスト'], ['euc-kr', false, '값,한'], ['utf-8', true, 'x']]) {
    const back = decodeText(encodeText(text, encoding, bom));
    assert.deepEqual(back, { text, encoding, bom }, encoding);
  }
  assert.throws(() => encodeText('가', 'shift_jis'), (e) => e.character === '가');
});

test('the formula engine answers as the spreadsheet programs do: every AND/OR argument read, links, dates', async () => {
  const fs = await import('node:fs');
  const ic = await import('@ironcalc/wasm');
  ic.initSync({ module: fs.readFileSync(new URL('../node_modules/@ironcalc/wasm/wasm_bg.wasm', import.meta.url)) });
  const { createCalc } = await import('../src/calc-core.js');
  const cases = [
    ['AND(FALSE,1/0)', ['e', '#DIV/0!']], ['OR(TRUE,NA())', ['e', '#N/A']], ['AND(TRUE,A1>0)', ['b', true]],
    ['AND(A1:A2)', ['b', true]], ['OR(A3,FALSE)', ['b', false]], ['IF(AND(A3="",A2+0),1,2)', ['e', '#VALUE!']],
    ['IF(OR(A1=1,AND(A1=2,1/0)),"y","n")', ['e', '#DIV/0!']], ['"AND(FALSE,1/0)"', ['s', 'AND(FALSE,1/0)']],
    ['XOR(TRUE,FALSE)', ['b', true]], ["'[1]Other sheet'!A1+1", ['e', '#REF!']], ['SUM([2]Data!B2:B9)', ['e', '#REF!']],
    ['DATE(2020,1,1)', ['n', 43831]], ['TIME(6,0,0)', ['n', 0.25]], ['ISNUMBER(TODAY())', ['b', true]],
  ];
  const calc = createCalc(ic.Model);
  const cells = [[0, 0, 'n', 1], [1, 0, 's', 'x'], [2, 0, 's', 'text']].map(([r, c, t, v]) => [r, c, t, v, null, 0]);
  cases.forEach(([f], i) => cells.push([i, 1, 'n', 0, f, 0]));
  const { values, failed } = calc.load({ sheets: [{ name: 'Sheet1', cells }] });
  assert.deepEqual(failed, []);
  const got = new Map(values.map(([, r, , t, v]) => [r, [t, v]]));
  cases.forEach(([f, want], i) => assert.deepEqual(got.get(i), want, f));
});

test('sheets named with other letters than ASCII are read bare or quoted, in formulas and names', async () => {
  const fs = await import('node:fs');
  const ic = await import('@ironcalc/wasm');
  ic.initSync({ module: fs.readFileSync(new URL('../node_modules/@ironcalc/wasm/wasm_bg.wasm', import.meta.url)) });
  const { createCalc } = await import('../src/calc-core.js');
  const cases = [
    ['SUM(자료!A1:A2)*2', 14, 28], ["'자료'!A1+1", 4, 11], ['SUM(Pair)', 7, 14], ['자료!A1&"자료!A1"', '3자료!A1', '10자료!A1'],
    ['SUM(월별 자료!A1)', null, null], ["IF('월별 자료'!A1=5,\"y\",\"n\")", 'y', 'y'],
  ];
  const calc = createCalc(ic.Model);
  const cells = cases.map(([f], i) => [i, 0, 'n', 0, f, 0]);
  const { values, failed } = calc.load({
    sheets: [{ name: 'Sheet1', cells }, { name: '자료', cells: [[0, 0, 'n', 3, null, 0], [1, 0, 'n', 4, null, 0]] },
      { name: '월별 자료', cells: [[0, 0, 'n', 5, null, 0]] }],
    names: [{ name: 'Pair', value: '자료!$A$1:$A$2', sheet: -1 }],
  });
  assert.deepEqual(failed, []);
  const after = new Map(calc.set({ sheet: 1, row: 0, col: 0, t: 'n', v: 10, f: null }).values.map(([, r, , , v]) => [r, v]));
  const got = new Map(values.map(([, r, , , v]) => [r, v]));
  cases.forEach(([f, want, changed], i) => {
    // A name with a space must be quoted: written bare it stays the error it is in the programs.
    if (want === null) return assert.equal(typeof got.get(i), 'string', f);
    assert.equal(got.get(i), want, f);
    assert.equal(after.get(i) ?? got.get(i), changed, `${f} after an edit`);
  });
});
