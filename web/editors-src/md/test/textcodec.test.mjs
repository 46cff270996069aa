import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';
import { openBytes, saveBytes, commonEnds, emptySource } from '../src/textcodec.js';

const fixture = new Uint8Array(fs.readFileSync(new URL('./fixtures/crlf-bom.md', import.meta.url)));
const hex = (b) => Buffer.from(b).toString('hex');

test('opening keeps the byte-order mark, the line endings and shows non-UTF-8 bytes as U+FFFD', () => {
  const src = openBytes(fixture);
  assert.equal(src.bom, true);
  assert.equal(src.eol, '\r\n');
  assert.equal(src.valid, false);
  assert.ok(!src.text.includes('\r'));
  assert.ok(!src.text.startsWith('\ufeff'));
  assert.match(src.text, /^# 제목 Title {2}\n\nThe quick brown fox jumps\.\t \n/);
  assert.ok(src.text.includes('Legacy bytes: \ufffd\ufffd\ufffd\ufffd end'));
  assert.ok(src.text.endsWith('last line without newline   '));
});

test('an unedited document saves to the very same bytes', () => {
  const src = openBytes(fixture);
  assert.equal(hex(saveBytes(src, src.text)), hex(fixture));
});

// The host page hands its bytes over from another realm, where they are no Uint8Array of ours.
test('bytes open alike in every form they are handed over in, and an unedited save gives them back', () => {
  const padded = new Uint8Array(fixture.length + 7);
  padded.set(fixture, 3);
  const forms = [
    ['a Uint8Array of another realm', vm.runInNewContext('(n) => new Uint8Array(n)')(fixture.length).fill(0).map((_, i) => fixture[i])],
    ['a view into the middle of a larger buffer', padded.subarray(3, 3 + fixture.length)],
    ['a DataView', new DataView(padded.buffer, 3, fixture.length)],
    ['an ArrayBuffer', fixture.slice().buffer],
  ];
  const want = openBytes(fixture).text;
  for (const [label, input] of forms) {
    const src = openBytes(input);
    assert.equal(src.text, want, label);
    assert.equal(hex(saveBytes(src, src.text)), hex(fixture), label);
  }
});

test('changing one word changes only that word, byte for byte', () => {
  const src = openBytes(fixture);
  const edited = src.text.replace('brown', 'red');
  const want = Buffer.from(Buffer.from(fixture).toString('latin1').replace('brown', 'red'), 'latin1');
  assert.equal(hex(saveBytes(src, edited)), want.toString('hex'));
});

// Applies ascending edits {at, remove, insert} to a text and answers the new text with the
// stretches left alone, as an editor's change set would report them.
function edit(text, edits) {
  let out = '';
  let a = 0;
  const kept = [];
  for (const e of edits) {
    kept.push([a, e.at, out.length]);
    out += text.slice(a, e.at) + e.insert;
    a = e.at + e.remove;
  }
  kept.push([a, text.length, out.length]);
  return { text: out + text.slice(a), kept };
}

test('typed line breaks follow the file; untouched mixed endings and legacy bytes stay', () => {
  const src = openBytes(fixture);
  const t = src.text;
  const { text, kept } = edit(t, [
    { at: t.indexOf('Title  \n') + 8, remove: 0, insert: 'added line\n' },
    { at: t.indexOf('quick'), remove: 5, insert: 'slow' },
    { at: t.indexOf('last line'), remove: 4, insert: 'final' },
  ]);
  const out = Buffer.from(saveBytes(src, text, kept)).toString('latin1');
  const want = Buffer.from(fixture).toString('latin1')
    .replace('Title  \r\n', 'Title  \r\nadded line\r\n').replace('quick', 'slow').replace('last line', 'final line');
  assert.equal(out, want);
});

test('edge cases of opening and saving', () => {
  const cases = [
    { name: 'empty file', bytes: [], edit: (t) => t },
    { name: 'only a BOM', bytes: [0xef, 0xbb, 0xbf], edit: (t) => t },
    { name: 'BOM, typed into', bytes: [0xef, 0xbb, 0xbf], edit: () => 'a\nb', want: [0xef, 0xbb, 0xbf, 0x61, 0x0a, 0x62] },
    { name: 'lone CR endings', bytes: [...Buffer.from('a\rb\r')], edit: (t) => t + 'c\n', want: [...Buffer.from('a\rb\rc\r')] },
    { name: 'emoji kept whole', bytes: [...Buffer.from('x😀y')], edit: (t) => t.replace('y', 'z'), want: [...Buffer.from('x😀z')] },
    { name: 'truncated sequence at the end', bytes: [0x61, 0xe3, 0x81], edit: (t) => 'b' + t, want: [0x62, 0x61, 0xe3, 0x81] },
    { name: 'overlong and surrogate forms stay invalid', bytes: [0xc0, 0xaf, 0xed, 0xa0, 0x80], edit: (t) => t + '!', want: [0xc0, 0xaf, 0xed, 0xa0, 0x80, 0x21] },
  ];
  for (const c of cases) {
    const src = openBytes(new Uint8Array(c.bytes));
    const out = saveBytes(src, c.edit(src.text));
    assert.deepEqual([...out], c.want || c.bytes, c.name);
  }
  assert.equal(openBytes(new Uint8Array([0xc0, 0xaf])).text, '\ufffd\ufffd');
});

test('a new document saves plain UTF-8 with LF', () => {
  const src = emptySource();
  assert.equal(Buffer.from(saveBytes(src, '# 새 문서\n')).toString('utf8'), '# 새 문서\n');
});

test('commonEnds never cuts a surrogate pair', () => {
  const spans = commonEnds('a😀b', 'a😁b');
  for (const [fromA] of spans) assert.notEqual(fromA, 2);
  const src = openBytes(new Uint8Array(Buffer.from('a😀b')));
  assert.equal(Buffer.from(saveBytes(src, 'a😁b')).toString('utf8'), 'a😁b');
});

// Windows programs write "Unicode" text as UTF-16 with a byte-order mark: NUL bytes everywhere,
// yet text, and saved in UTF-16 again.
test('UTF-16 files with a byte-order mark open as text and save byte for byte', () => {
  const utf16 = (enc, text) => {
    const le = Buffer.from(text, 'utf16le');
    if (enc === 'utf-16be') le.swap16();
    return new Uint8Array([...(enc === 'utf-16le' ? [0xff, 0xfe] : [0xfe, 0xff]), ...le]);
  };
  for (const enc of ['utf-16le', 'utf-16be']) {
    const bytes = utf16(enc, '# 제목\r\n\r\n본문 😀 text\r\n');
    const src = openBytes(bytes);
    assert.deepEqual([src.encoding, src.bom, src.eol, src.binary, src.valid], [enc, true, '\r\n', false, true], enc);
    assert.equal(src.text, '# 제목\n\n본문 😀 text\n', enc);
    assert.equal(hex(saveBytes(src, src.text)), hex(bytes), `${enc}: unedited`);
    const edited = src.text.replace('text', '글\n끝');
    assert.equal(hex(saveBytes(src, edited)), hex(utf16(enc, '# 제목\r\n\r\n본문 😀 글\r\n끝\r\n')), `${enc}: edited`);
  }
  // A lone last byte and a lone surrogate stay as they were while untouched.
  const odd = new Uint8Array([0xff, 0xfe, 0x61, 0x00, 0x00, 0xd8, 0x62, 0x00, 0x63]);
  const src = openBytes(odd);
  assert.equal(src.text, 'a\ufffdb\ufffd');
  assert.deepEqual([...saveBytes(src, `X${src.text}`)], [0xff, 0xfe, 0x58, 0x00, ...odd.slice(2)]);
});
