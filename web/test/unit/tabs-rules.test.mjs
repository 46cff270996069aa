// Routing files to engines and the Word file rules of the tab manager.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';

let ed;
before(async () => {
  // Just enough page for the site modules to load under node.
  const store = new Map();
  globalThis.window = globalThis;
  globalThis.document = {
    baseURI: 'https://app.test/', querySelector: () => null, getElementById: () => null,
    documentElement: { classList: { toggle() {} } }, addEventListener() {}, dispatchEvent() {},
  };
  globalThis.localStorage = { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v) };
  globalThis.CustomEvent ??= class extends Event { constructor(t, o) { super(t); this.detail = o && o.detail; } };
  ed = await import('../../src/app/editors.js');
});

const bytes = (...b) => new Uint8Array(b);
const utf16 = (s) => new Uint8Array(Buffer.from(s, 'utf16le'));
const CFB = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];

test('the engine tables', () => {
  assert.deepEqual(Object.keys(ed.ENGINES), ['writer', 'hwp', 'jtd', 'md', 'spread', 'slides', 'pdf']);
  assert.deepEqual({ ...ed.RAIL_ENGINE }, { writer: 'writer', spread: 'spread', present: 'slides', pdf: 'pdf' });
  assert.equal(ed.ENGINES.slides.rail, 'present');
  assert.equal(ed.ENGINES.hwp.newName, '새 문서.hwpx');
  assert.equal(ed.KavuSuiteTabs.version, 1);
  assert.ok(Object.isFrozen(ed.KavuSuiteTabs));
});

test('engineFor: the extension, else the PDF signature, else none', () => {
  const cases = [
    ['a.HWP', null, 'hwp'], ['b.docx', null, 'writer'], ['c.doc', null, 'writer'], ['d.md', null, 'md'],
    ['e.cell', null, 'spread'], ['f.thmx', null, 'slides'], ['g.jttc', null, 'jtd'], ['h.pdf', null, 'pdf'],
    ['scan', bytes(0x25, 0x50, 0x44, 0x46, 0x2d), 'pdf'], ['scan.bin', bytes(0x25, 0x50, 0x44, 0x46), 'pdf'],
    ['notes', bytes(0x25, 0x50, 0x44), null], ['x.exe', bytes(1, 2, 3, 4), null], ['archive.tar.gz', null, null],
    ['name.with.dots.xlsx', null, 'spread'],
  ];
  for (const [name, head, want] of cases) assert.equal(ed.engineFor(name, head), want, name);
});

test('Word rules: lock files, encrypted packages, ZIP named .doc, old binaries', () => {
  assert.throws(() => ed.wordRule('~$report.docx', bytes(0x50, 0x4b)),
    { message: 'Word가 문서를 열어 둘 때 만드는 임시 잠금 파일(~$)입니다. 이름에 ~$가 없는 원래 문서를 열어 주세요.' });
  const encrypted = new Uint8Array([...CFB, 0, 0, ...utf16('EncryptedPackage'), 0]);
  assert.throws(() => ed.wordRule('secret.docx', encrypted),
    { message: '암호로 보호된 문서입니다. Word에서 암호를 해제하고 저장한 뒤 열어 주세요.' });
  // The name as 8-bit text is not the stream name: it stays an old binary to convert.
  const ascii = new Uint8Array([...CFB, ...Buffer.from('EncryptedPackage')]);
  assert.deepEqual(ed.wordRule('old.doc', ascii), { action: 'convert', name: 'old.doc' });
  assert.deepEqual(ed.wordRule('really.doc', bytes(0x50, 0x4b, 3, 4)), { action: 'rename', name: 'really.docx' });
  assert.deepEqual(ed.wordRule('T.DOT', bytes(0x50, 0x4b, 3, 4)), { action: 'rename', name: 'T.docx' });
  assert.deepEqual(ed.wordRule('fine.docx', bytes(0x50, 0x4b, 3, 4)), { action: 'open', name: 'fine.docx' });
  assert.deepEqual(ed.wordRule('text.doc', bytes(0x7b, 0x5c, 0x72, 0x74)), { action: 'open', name: 'text.doc' });
});
