// Cells on the clipboard as tab separated text: what spreadsheets write and read back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tsvOf, htmlOf, rowsOfTsv } from '../src/studio/cells.js';

const cell = (row, col, text, rowSpan = 1, colSpan = 1) => ({ row, col, rowSpan, colSpan, text });

test('a grid of cells goes out as tab separated text and comes back the same', () => {
  const cases = [
    ['plain values', { rows: 2, cols: 2, cells: [cell(0, 0, '0,0'), cell(0, 1, '0,1'), cell(1, 0, '1,0'), cell(1, 1, '1,1')] },
      '0,0\t0,1\n1,0\t1,1', [['0,0', '0,1'], ['1,0', '1,1']]],
    ['a tab, a line break and a quote inside values are quoted', { rows: 1, cols: 3, cells: [cell(0, 0, 'a\tb'), cell(0, 1, 'two\nlines'), cell(0, 2, 'say "hi"')] },
      '"a\tb"\t"two\nlines"\t"say ""hi"""', [['a\tb', 'two\nlines', 'say "hi"']]],
    ['a merged cell gives its value at its top left, the cells it covers stay empty', { rows: 2, cols: 2, cells: [cell(0, 0, '합친 칸', 2, 2)] },
      '합친 칸\t\n\t', [['합친 칸', ''], ['', '']]],
    ['empty cells keep their places', { rows: 1, cols: 3, cells: [cell(0, 0, ''), cell(0, 1, 'b'), cell(0, 2, '')] },
      '\tb\t', [['', 'b', '']]],
  ];
  for (const [what, grid, tsv, rows] of cases) {
    assert.equal(tsvOf(grid), tsv, what);
    assert.deepEqual(rowsOfTsv(tsv), rows, what);
  }
});

test('tab separated text from other programs', () => {
  const cases = [
    ['Windows line ends and a closing line end', 'a\tb\r\nc\td\r\n', [['a', 'b'], ['c', 'd']]],
    ['a quote inside an unquoted value is kept', 'x"y\tz', [['x"y', 'z']]],
    ['lines without a tab stay plain text', 'first line\nsecond line', null],
    ['one value is plain text', 'just text', null],
  ];
  for (const [what, text, rows] of cases) assert.deepEqual(rowsOfTsv(text), rows, what);
});

test('the HTML table escapes markup and keeps spans and line breaks', () => {
  const html = htmlOf({ rows: 2, cols: 2, cells: [cell(0, 0, '<b>&', 1, 2), cell(1, 0, 'a\nb'), cell(1, 1, 'c')] });
  assert.equal(html, '<table border="1" style="border-collapse:collapse"><tr><td colspan="2">&lt;b&gt;&amp;</td></tr><tr><td>a<br>b</td><td>c</td></tr></table>');
});
