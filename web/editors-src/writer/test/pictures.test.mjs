// Pictures added from the file chooser, pasted and dragged in become inline pictures; a corner
// handle resizes one with its proportions; page set-up from the ribbon changes the pages. All of
// it reaches the saved docx, with the untouched paragraphs as they were.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite, exported, settle } from './support.mjs';
import { docx, para, parts, partText, png } from './fixture.mjs';

const w = writerSite();

const kept = para('그대로 두는 문단', '<w:jc w:val="center"/>');
const file = docx([para('그림 앞 문단'), kept, para('끝 문단')].join(''));

async function caretAfter(page, text) {
  await page.evaluate((t) => {
    const walk = document.createTreeWalker(document.querySelector('.w-body'), NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      if (!n.data.includes(t)) continue;
      const r = document.createRange();
      r.setStart(n, n.data.indexOf(t) + t.length);
      document.querySelector('.w-body').focus();
      getSelection().removeAllRanges();
      getSelection().addRange(r);
      return;
    }
  }, text);
  await page.waitForTimeout(150);
}

test('pictures go in by file chooser, paste and drag, resize by a handle, and page set-up is saved', async () => {
  const { page, problems } = await w.mount(file, 'pictures.docx');
  // The file chooser: a 200 x 100 picture at the end of the first paragraph.
  await caretAfter(page, '그림 앞 문단');
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('[data-command="insert-picture"]')]);
  await chooser.setFiles({ name: 'wide.png', mimeType: 'image/png', buffer: png(200, 100) });
  await page.waitForFunction(() => document.querySelectorAll('.w-body img.w-img').length === 1);
  // Paste and drop, each a picture the size of its pixels; a text file dropped is refused by name.
  await caretAfter(page, '끝 문단');
  await page.evaluate(async ([a, b]) => {
    const file = (bytes, name, type) => new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], name, { type });
    const paste = new DataTransfer();
    paste.items.add(file(a, 'pasted.png', 'image/png'));
    document.querySelector('.w-body').dispatchEvent(new ClipboardEvent('paste', { clipboardData: paste, bubbles: true, cancelable: true }));
    await new Promise((r) => setTimeout(r, 400));
    const drop = new DataTransfer();
    drop.items.add(file(b, 'dropped.png', 'image/png'));
    const target = [...document.querySelectorAll('.w-body p')].find((p) => p.textContent.includes('끝 문단')).getBoundingClientRect();
    document.querySelector('.w-body').dispatchEvent(new DragEvent('drop', { dataTransfer: drop, clientX: target.left + 2, clientY: target.top + 5, bubbles: true, cancelable: true }));
  }, [png(40, 40).toString('base64'), png(30, 60).toString('base64')]);
  await page.waitForFunction(() => document.querySelectorAll('.w-body img.w-img').length === 3);
  const sizes = await page.evaluate(() => [...document.querySelectorAll('.w-body img.w-img')].map((i) => [Math.round(i.getBoundingClientRect().width), Math.round(i.getBoundingClientRect().height)]));
  assert.deepEqual(sizes.slice().sort(), [[200, 100], [30, 60], [40, 40]].sort());

  // The first picture selected and its right-bottom handle dragged 100 px: 300 x 150.
  const box = await page.evaluate(() => { const r = document.querySelector('.w-body img.w-img').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; });
  await page.mouse.click(box.x, box.y);
  await page.waitForSelector('.w-resize:not([hidden])');
  const handle = await page.evaluate(() => { const r = document.querySelector('.w-handle-se').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; });
  await page.mouse.move(handle.x, handle.y);
  await page.mouse.down();
  await page.mouse.move(handle.x + 50, handle.y + 10, { steps: 3 });
  await page.mouse.move(handle.x + 100, handle.y + 20, { steps: 3 });
  await page.mouse.up();
  await page.waitForFunction(() => Math.round(document.querySelector('.w-body img.w-img').getBoundingClientRect().width) === 300);
  assert.equal(await page.evaluate(() => Math.round(document.querySelector('.w-body img.w-img').getBoundingClientRect().height)), 150);

  // Page set-up: landscape with narrow margins.
  await page.selectOption('select[data-setup="orient"]', 'landscape');
  await page.selectOption('select[data-setup="margins"]', 'narrow');
  await settle(page);
  const pageBox = await page.evaluate(() => { const r = document.querySelector('.w-pages .w-page').getBoundingClientRect(); return [Math.round(r.width), Math.round(r.height)]; });
  assert.deepEqual(pageBox, [Math.round(16838 / 15), Math.round(11906 / 15)]);

  const saved = await exported(page);
  const xml = partText(saved, 'word/document.xml');
  const drawings = xml.match(/<w:drawing>.*?<\/w:drawing>/g) || [];
  assert.equal(drawings.length, 3);
  assert.match(drawings[0], /<wp:extent cx="2857500" cy="1428750"\/>/);
  assert.ok(xml.includes(kept), 'the untouched paragraph keeps its markup');
  assert.match(xml, /<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"\/>/);
  assert.match(xml, /<w:pgMar [^>]*w:top="720" w:right="720" w:bottom="720" w:left="720"\/>/);
  const all = parts(saved);
  const media = Object.keys(all).filter((n) => n.startsWith('word/media/kavu-'));
  assert.equal(media.length, 3);
  const rels = partText(saved, 'word/_rels/document.xml.rels');
  for (const m of media) assert.ok(rels.includes(`Target="${m.slice(5)}"`), m);
  // The saved file opens again with its three pictures at their sizes.
  const again = await w.mount(saved, 'again.docx');
  const sizes2 = await again.page.evaluate(() => [...document.querySelectorAll('.w-body img.w-img')].map((i) => Math.round(i.getBoundingClientRect().width)));
  assert.deepEqual(sizes2.sort((a, b) => a - b), [30, 40, 300]);
  assert.deepEqual(problems, []);
  assert.deepEqual(again.problems, []);
});

test('a file that is no picture is refused by name and the document stays as it was', async () => {
  const { page } = await w.mount(file, 'pictures.docx');
  await caretAfter(page, '끝 문단');
  const message = await page.evaluate(() => window.handle.execute('insert-picture', [new File(['not a picture'], 'notes.txt', { type: 'text/plain' })]).then(() => 'inserted', (e) => e.message));
  assert.match(message, /notes\.txt/);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.w-body img.w-img').length), 0);
  assert.equal(await page.evaluate(() => window.handle.isDirty()), false);
});
