// The picture PDF of notes: every cross-reference points at its object, streams are as long as
// they say, and bad pages are refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { picturePdf } from '../../src/app/note-pdf.js';

const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x0a, 0x65, 0x6e, 0x64, 0x73, 0x74, 0x72, 0x65, 0x61, 0x6d, 0xff, 0xd9]);

test('objects, cross-references and streams line up', () => {
  const bytes = picturePdf([{ width: 150, height: 225, jpeg: JPEG, pixels: { width: 400, height: 600 } }, { width: 595.28, height: 841.89 }]);
  const text = Buffer.from(bytes).toString('latin1');
  assert.ok(text.startsWith('%PDF-1.4\n'));
  assert.ok(text.endsWith('%%EOF\n'));
  const xref = Number(/startxref\n(\d+)\n/.exec(text)[1]);
  assert.equal(text.slice(xref, xref + 5), 'xref\n');
  const rows = text.slice(xref).split('\n').slice(3).filter((l) => / n $/.test(l));
  assert.equal(rows.length, 8);
  rows.forEach((row, i) => {
    const at = Number(row.slice(0, 10));
    assert.equal(text.slice(at, at + `${i + 1} 0 obj`.length), `${i + 1} 0 obj`, `object ${i + 1}`);
  });
  assert.match(text, /\/Size 9 \/Root 1 0 R/);
  assert.match(text, /\/Kids \[3 0 R 6 0 R\] \/Count 2/);
  // The picture, whose bytes hold the word "endstream", is kept whole by its length.
  const image = /\/Width 400 \/Height 600 .*\/Filter \/DCTDecode \/Length (\d+) >>\nstream\n/.exec(text);
  const start = image.index + image[0].length;
  assert.equal(Number(image[1]), JPEG.length);
  assert.deepEqual([...bytes.slice(start, start + JPEG.length)], [...JPEG]);
  assert.equal(text.slice(start + JPEG.length, start + JPEG.length + 10), '\nendstream');
  assert.match(text, /\/MediaBox \[0 0 150 225\] \/Resources << \/XObject << \/Im0 5 0 R >> >>/);
  assert.match(text, /\/MediaBox \[0 0 595\.28 841\.89\] \/Contents 7 0 R/);
});

test('a PDF without pages or with a page of no size is refused', () => {
  for (const [pages, message] of [
    [[], /쪽이 없는 PDF/],
    [null, /쪽이 없는 PDF/],
    [[{ width: 10, height: 10 }, { width: 0, height: 10 }], /쪽 2의 크기/],
    [[{ width: 'a', height: 10 }], /쪽 1의 크기/],
  ]) assert.throws(() => picturePdf(pages), message);
});
