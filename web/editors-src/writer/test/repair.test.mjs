// A damaged Word file opens repaired by the engine (what remains of it, the repair said in the
// status bar, the first save a Save As so the damaged file is not replaced unasked), or is
// refused with the reason when its text cannot be recovered.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite } from './support.mjs';
import { docx, para } from './fixture.mjs';

const w = writerSite();
const whole = docx(Array.from({ length: 300 }, (_, i) => para(`복구할 문단 ${i}`)).join(''));

// The local header of the document part, and the start of the central directory.
function layout(bytes) {
  const name = Buffer.from('word/document.xml');
  const local = bytes.indexOf(Buffer.concat([Buffer.from([0x50, 0x4b, 3, 4])]), 0);
  let at = -1;
  for (let i = local; i >= 0 && i < bytes.length; i = bytes.indexOf(Buffer.from([0x50, 0x4b, 3, 4]), i + 4)) {
    if (bytes.subarray(i + 30, i + 30 + name.length).equals(name)) { at = i; break; }
  }
  const dir = bytes.indexOf(Buffer.from([0x50, 0x4b, 1, 2]));
  let entry = -1;
  for (let i = dir; i >= 0; i = bytes.indexOf(Buffer.from([0x50, 0x4b, 1, 2]), i + 4)) {
    if (bytes.subarray(i + 46, i + 46 + name.length).equals(name)) { entry = i; break; }
  }
  return { doc: at, dir, entry };
}

test('a cut-off or wrongly checked Word file opens repaired; one without its text is named', async () => {
  const { doc, dir, entry } = layout(whole);
  const cut = whole.subarray(0, doc + 30 + 17 + Math.floor((dir - doc) / 2));
  const crc = Buffer.from(whole);
  crc[doc + 14] ^= 0xff;
  crc[entry + 16] ^= 0xff;
  const noText = whole.subarray(0, doc);
  const { page } = await w.site.koreanPage({ viewport: { width: 1200, height: 900 } });
  await page.goto(`${w.site.origin}/licenses`);
  const out = await page.evaluate(async (files) => {
    const loader = await import('/v/72f2c8a142/kit/embed.js');
    document.body.innerHTML = '';
    const root = document.createElement('div');
    root.style.cssText = 'position:fixed;inset:0';
    document.body.appendChild(root);
    const saves = [];
    const handle = await loader.mount('writer', root, { locale: 'ko', onDownload: (blob, name, o) => { saves.push([name, !!o.saveAs]); return { ok: true, status: 'saved' }; } });
    await handle.ready;
    const results = {};
    for (const [key, b64] of Object.entries(files)) {
      try {
        await handle.open(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]), `${key}.docx`);
        await new Promise((r) => setTimeout(r, 300));
        const lines = handle.read().split('\n');
        results[key] = { lines: lines.length, first: lines[0], last: lines[lines.length - 1], status: document.querySelector('.w-status').textContent, name: handle.info().name };
        document.querySelector('.w-body').focus();
        document.querySelector('.w-body').dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true }));
        await new Promise((r) => setTimeout(r, 300));
        results[key].save = saves.pop();
      } catch (e) {
        results[key] = { error: e.message, text: handle.read().split('\n')[0] };
      }
    }
    return results;
  }, { cut: cut.toString('base64'), crc: crc.toString('base64'), notext: noText.toString('base64') });
  assert.equal(out.crc.lines, 300);
  assert.equal(out.crc.last, '복구할 문단 299');
  assert.match(out.crc.status, /^손상된 문서를 복구했습니다 \(살리지 못한 부분 0개\)/);
  assert.deepEqual(out.crc.save, ['crc.docx', true], 'the first save of a repaired file asks where');
  assert.ok(out.cut.lines > 20 && out.cut.lines < 300, `${out.cut.lines} paragraphs kept`);
  assert.equal(out.cut.first, '복구할 문단 0');
  assert.match(out.cut.last, /^복구할 문단 \d+$/, 'only whole paragraphs');
  assert.equal(out.notext.error, '손상된 Word 문서를 복구하지 못했습니다: notext.docx (the document\'s text (word/document.xml) is missing from the archive)');
  assert.equal(out.notext.text, out.cut.first, 'the open document stays');
  await page.close();
});
