// Text, web pages, RTF, HML and OpenDocument files open in the writer as new Word documents converted
// by its engine; their first save is a Save As to a .docx beside the source, never over it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite, corpusFile } from './support.mjs';
import { parts, partText } from './fixture.mjs';

const w = writerSite();

// The writer mounted with a download hook that records every save and answers it as written.
async function mountRecording(page, origin) {
  await page.goto(`${origin}/licenses`);
  await page.evaluate(async () => {
    const loader = await import('/v/72f2c8a142/kit/embed.js');
    document.body.innerHTML = '';
    const root = document.createElement('div');
    root.style.cssText = 'position:fixed;inset:0';
    document.body.appendChild(root);
    window.saves = [];
    window.handle = await loader.mount('writer', root, {
      locale: 'ko',
      onDownload: async (blob, name, o) => {
        const bytes = new Uint8Array(await blob.arrayBuffer());
        window.saves.push({ name, saveAs: !!o.saveAs, intent: o.intent || null, b64: btoa(String.fromCharCode(...bytes.subarray(0, 400000))) });
        return { ok: true, status: 'saved', name: o.saveAs ? name : undefined };
      },
    });
    await window.handle.ready;
  });
}

const openAs = (page, bytes, name) => page.evaluate(async ([b64, n]) => {
  await window.handle.open(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]), n);
  await new Promise((r) => setTimeout(r, 50));
  return { text: window.handle.read(), name: window.handle.info().name, dirty: window.handle.isDirty() };
}, [Buffer.from(bytes).toString('base64'), name]);

const cases = [
  ['메모.txt', Buffer.from([0xc7, 0xd1, 0xb1, 0xdb, 0x20, 0xb8, 0xde, 0xb8, 0xf0, 0x0d, 0x0a, 0xb5, 0xce, 0x20, 0xc1, 0xd9]), /^한글 메모\n두 줄/, '메모.docx'],
  ['page.htm', Buffer.from('<html><body><h2>웹 제목</h2><p>본문 <b>굵게</b></p><table><tr><td>칸</td></tr></table></body></html>'), /^웹 제목\n본문 굵게\n칸/, 'page.docx'],
  ['tika-testRTF-ms932.rtf', corpusFile('rtf', 'tika-testRTF-ms932.rtf'), /Hello\nこんにちは\nTest\nテスト/, 'tika-testRTF-ms932.docx'],
  ['보고서.hml', Buffer.from('<?xml version="1.0" encoding="UTF-8"?><HWPML Version="2.8"><HEAD><MAPPINGTABLE><CHARSHAPELIST><CHARSHAPE Id="0" Height="1000"><BOLD/></CHARSHAPE></CHARSHAPELIST></MAPPINGTABLE></HEAD><BODY><SECTION Id="0"><P><TEXT CharShape="0"><CHAR>한글 보고서</CHAR></TEXT></P><P><TEXT><TABLE ColCount="1" RowCount="1"><ROW><CELL ColAddr="0" RowAddr="0"><PARALIST><P><TEXT><CHAR>칸</CHAR></TEXT></P></PARALIST></CELL></ROW></TABLE></TEXT></P></SECTION></BODY></HWPML>'), /^한글 보고서\n칸/, '보고서.docx'],
  ['odfdo-example.odt', corpusFile('odt', 'odfdo-example.odt'), /^odfdo Test Case Document\nThis is the first paragraph\./, 'odfdo-example.docx'],
];

test('txt, html, rtf, hml and odt open converted, named .docx, and saving asks where (Save As) as a docx', async () => {
  const { page } = await w.site.koreanPage({ viewport: { width: 1200, height: 900 } });
  await mountRecording(page, w.site.origin);
  for (const [name, bytes, text, docxName] of cases) {
    const opened = await openAs(page, bytes, name);
    assert.match(opened.text, text, name);
    assert.equal(opened.name, docxName, name);
    assert.equal(opened.dirty, false, name);
  }
  // Ctrl+S on the converted document: a Save As of a docx under the new name.
  await page.evaluate(() => { window.saves.length = 0; document.querySelector('.w-body').focus(); });
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => window.saves.length === 1);
  const first = await page.evaluate(() => window.saves[0]);
  assert.equal(first.name, 'odfdo-example.docx');
  assert.equal(first.saveAs, true);
  const bytes = Buffer.from(first.b64, 'base64');
  assert.ok(parts(bytes)['word/document.xml'], 'a Word document');
  assert.match(partText(bytes, 'word/document.xml'), /This is the first paragraph\./);
  // Once saved as a Word document, the next save is an ordinary save of that file.
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => window.saves.length === 2);
  assert.equal(await page.evaluate(() => window.saves[1].saveAs), false);
  await page.close();
});

test('a file that is not of its format is refused by name and the open document stays', async () => {
  const { page } = await w.site.koreanPage({ viewport: { width: 1200, height: 900 } });
  await mountRecording(page, w.site.origin);
  await openAs(page, Buffer.from('<p>남는 문서</p>'), 'keep.html');
  const out = await page.evaluate(async () => {
    const msg = (p) => p.then(() => 'opened', (e) => e.message);
    return {
      rtf: await msg(window.handle.open(new Blob(['not rtf at all']), 'bad.rtf')),
      odt: await msg(window.handle.open(new Blob(['PK\u0003\u0004 broken']), 'bad.odt')),
      text: window.handle.read(),
    };
  });
  assert.equal(out.rtf, '열 수 없는 파일입니다: bad.rtf');
  assert.equal(out.odt, '열 수 없는 파일입니다: bad.odt');
  assert.equal(out.text, '남는 문서');
  await page.close();
});
