import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RAILS, FAMILIES, EXT, COUNT, TOTAL, ACCEPT, acceptFor, FORMATS_TEXT } from '../../src/app/formats.js';
import { productFor, PRODUCTS, VARIANTS } from '../../src/kit/embed.js';

test('the format table derives 54 extensions, counted per rail', () => {
  assert.equal(TOTAL, 54);
  assert.equal(Object.keys(EXT).length, 54);
  assert.deepEqual(COUNT, { writer: 28, spread: 12, present: 13, pdf: 1 });
  assert.deepEqual(RAILS.map((r) => r.key), ['writer', 'spread', 'present', 'pdf']);
  assert.equal(FAMILIES.length, 15);
  assert.equal(EXT.cell, 'spread');
  assert.equal(EXT.thmx, 'slides');
  assert.equal(EXT.doc, 'writer');
  assert.equal(EXT.hwpx, 'hwp');
  assert.equal(EXT.mdx, 'md');
  assert.equal(EXT.jttc, 'jtd');
});

test('ACCEPT lists every extension with a dot in table order', () => {
  const exts = ACCEPT.split(',');
  assert.equal(exts.length, 54);
  assert.ok(exts.every((e) => /^\.[a-z]+$/.test(e)));
  assert.deepEqual(exts.slice(0, 8), ['.hwp', '.hwpx', '.docx', '.dotx', '.docm', '.dotm', '.doc', '.dot']);
  assert.equal(exts.at(-1), '.pdf');
});

test('acceptFor narrows by rail or engine and falls back to everything', () => {
  const cases = [
    ['md', 9, '.md'],
    ['present', 13, '.show'],
    ['slides', 13, '.show'],
    ['pdf', 1, '.pdf'],
    ['writer', 28, '.hwp'],
    ['hwp', 2, '.hwp'],
    ['spread', 12, '.cell'],
    ['nothing', 54, '.hwp'],
    ['', 54, '.hwp'],
  ];
  for (const [key, n, first] of cases) {
    const list = acceptFor(key).split(',');
    assert.equal(list.length, n, key);
    assert.equal(list[0], first, key);
  }
  assert.equal(acceptFor('md'), '.md,.markdown,.mdown,.mkd,.mkdn,.mdwn,.mdtxt,.mdtext,.mdx');
  assert.equal(acceptFor(undefined), ACCEPT);
});

test('FORMATS_TEXT joins the headline formats', () => {
  assert.equal(FORMATS_TEXT, 'HWP·HWPX·DOCX·DOC·MD·JTD · XLSX·XLS·CSV·ODS · PPTX·PPT·ODP · PDF');
});

test('productFor picks the editor by extension, then by PDF content', () => {
  const cases = [
    ['deck.PPTX', null, 'slides'],
    ['a.thmx', null, 'slides'],
    ['report.docx', null, 'writer'],
    ['page.hml', null, 'writer'],
    ['book.cell', null, 'spread'],
    ['x.tsv', null, 'spread'],
    ['k.HWPX', null, 'hwp'],
    ['n.jtdc', null, 'jtd'],
    ['r.mdtext', null, 'md'],
    ['scan', new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d]), 'pdf'],
    ['scan.bin', new Uint8Array([0x25, 0x50, 0x44, 0x46]).buffer, 'pdf'],
    ['scan', new Uint8Array([0x25, 0x50, 0x44]), null],
    ['noext', null, null],
    ['', null, null],
    ['archive.zip', new Uint8Array([0x50, 0x4b, 3, 4]), null],
  ];
  for (const [name, bytes, want] of cases) assert.equal(productFor(name, bytes), want, name);
  assert.deepEqual(PRODUCTS, ['writer', 'spread', 'slides', 'pdf', 'hwp', 'jtd', 'md']);
  assert.deepEqual(VARIANTS, ['editor', 'viewer']);
});

test('the loader and the site agree on every extension the site opens', () => {
  const engineToProduct = { writer: 'writer', hwp: 'hwp', md: 'md', jtd: 'jtd', spread: 'spread', slides: 'slides', pdf: 'pdf' };
  for (const [ext, engine] of Object.entries(EXT)) assert.equal(productFor(`f.${ext}`), engineToProduct[engine], ext);
});
