// The presentation editor through the real site: the built tree's loader mounts it, the C++
// engine runs in its worker, and Chromium draws, edits and saves.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { useSite } from '../../../test/support/site.mjs';

const CORPUS = process.env.KAVU_CORPUS_DIR || ['../../../../../shared/corpus', '../../../../../../shared/corpus']
  .map((p) => path.resolve(import.meta.dirname, p)).find((p) => fs.existsSync(p)) || '';
const site = useSite();
let page;
let problems;

before(async () => {
  ({ page, problems } = await site.koreanPage({ viewport: { width: 1280, height: 800 } }));
});

// Mounts the editor on a page of the site and opens a file (the shipped sample by default).
async function mount(file) {
  await page.goto(`${site.origin}/licenses`);
  problems.length = 0;
  const b64 = file ? fs.readFileSync(file).toString('base64') : null;
  return page.evaluate(async ([data, name]) => {
    const loader = await import('/v/72f2c8a142/kit/embed.js');
    document.body.innerHTML = '<div id="host" style="position:fixed;inset:0"></div>';
    const h = await loader.mount('slides', document.getElementById('host'), { locale: 'ko' });
    await h.ready;
    let bytes;
    if (data) bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    else {
      const base = new URL('/v/a4a9fbe748/editors/slides/manifest.json', location.href);
      const m = await (await fetch(base)).json();
      bytes = new Uint8Array(await (await fetch(new URL(m.assets['demo.pptx'], base))).arrayBuffer());
    }
    await h.open(new Blob([bytes]), name);
    window.h = h;
    window.saved = async (format = 'pptx') => {
      const blob = await h.export(format);
      await h.open(blob, `saved.${format}`);
      return h.read();
    };
    return h.read();
  }, [b64, file ? path.basename(file) : 'demo.pptx']);
}

const drawn = () => page.evaluate(() => ({
  thumbs: document.querySelectorAll('.sl-thumb').length,
  paragraphs: [...document.querySelectorAll('.sl-canvas .slide-paragraph')].map((p) => p.textContent),
}));

test('a presentation opens through the engine: every slide in the sorter, the current one drawn', async () => {
  const read = await mount();
  assert.deepEqual(read.slides.map((s) => s.title), ['KAVU 발표', '이 편집기로 할 수 있는 일', '도형']);
  await page.waitForFunction(() => document.querySelectorAll('.sl-thumb-pic > svg').length === 3);
  const d = await drawn();
  assert.ok(d.paragraphs.includes('KAVU 발표'), JSON.stringify(d));
  assert.deepEqual(problems, []);
});

test('corpus presentations open with their slides drawn and no page errors', async (t) => {
  const dir = path.join(CORPUS, 'pptx');
  if (!fs.existsSync(dir)) return t.skip('no corpus');
  for (const name of ['oxsdk-O12Typical.pptx', 'pptx-shp-groupshape.pptx', 'pptx-tbl-cell.pptx', 'pptx-shp-shapes.pptx']) {
    const read = await mount(path.join(dir, name));
    await page.waitForFunction((n) => document.querySelectorAll('.sl-thumb-pic > svg').length === n, read.slides.length);
    assert.ok(read.slides.length > 0, name);
    assert.ok(await page.locator('.sl-canvas svg.slide-svg').count(), name);
    assert.deepEqual(problems, [], name);
  }
});

test('text typed in place (with an IME composition) is saved into the pptx; undo and redo follow', async () => {
  await mount();
  const title = page.locator('.sl-canvas .slide-own > [data-id="2"]');
  await title.dblclick();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('Plan ');
  // A Hangul syllable composed as an input method does it.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.imeSetComposition', { text: 'ㅎ', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.imeSetComposition', { text: '한', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.insertText', { text: '한' });
  await page.locator('.sl-notes').click();
  assert.equal(await page.evaluate(() => window.h.isDirty()), true);
  assert.equal(await page.evaluate(() => window.h.read().slides[0].title), 'Plan 한');
  await page.locator('.sl-canvas').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+Z');
  assert.equal(await page.evaluate(() => window.h.read().slides[0].title), 'KAVU 발표');
  await page.keyboard.press('Control+Y');
  const read = await page.evaluate(() => window.saved());
  assert.equal(read.slides[0].title, 'Plan 한');
  assert.deepEqual(read.slides[0].lines, ['슬라이드를 두 번 눌러 글자를 고쳐 보세요']);
  assert.deepEqual(problems, []);
});

test('shapes move and resize by pointer and keys, and the save holds the new places', async () => {
  await mount();
  await page.evaluate(() => window.h.call('slides.goTo', { index: 3 }));
  const star = page.locator('.sl-canvas .slide-own > [data-id="6"]');
  await star.waitFor();
  const before = await page.evaluate(() => window.h.call('doc.read'));
  const box = await star.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 - 60, box.y + box.height / 2 + 40, { steps: 5 });
  await page.mouse.up();
  const handle = page.locator('.sl-handle[data-handle="se"]');
  const hb = await handle.boundingBox();
  await page.mouse.move(hb.x + hb.width / 2, hb.y + hb.height / 2);
  await page.mouse.down();
  await page.mouse.move(hb.x + 40, hb.y + 30, { steps: 4 });
  await page.mouse.up();
  await page.keyboard.press('ArrowRight');
  const place = await page.evaluate(async () => {
    const blob = await window.h.export('pptx');
    await window.h.open(blob, 'moved.pptx');
    await window.h.call('slides.goTo', { index: 3 });
    const g = document.querySelector('.sl-canvas .slide-own > [data-id="6"]');
    return g.getAttribute('transform');
  });
  // 8300000 EMU = 653.5 pt before; the drag went left, the arrow key 1 pt right.
  const x = Number(/translate\(([-\d.]+)/.exec(place)[1]);
  assert.ok(x < 640 && x > 500, place);
  assert.deepEqual(before.slides.length, 3);
  assert.deepEqual(problems, []);
});

test('slides are added, duplicated, hidden, reordered and deleted, with notes, and saved so', async () => {
  await mount();
  const read = await page.evaluate(async () => {
    const h = window.h;
    await h.execute('go-to-slide', { index: 0 });
    await h.execute('duplicate-slide'); // 1, 1', 2, 3
    await h.execute('go-to-slide', { index: 2 });
    await h.execute('new-slide', { layout: 2 }); // 1, 1', 2, new, 3
    await h.execute('hide-slide');
    await h.execute('move-slide', { from: 4, to: 0 }); // 3, 1, 1', 2, new
    await h.execute('go-to-slide', { index: 3 });
    await h.execute('delete-slide'); // 3, 1, 1', new
    return window.saved();
  });
  assert.deepEqual(read.slides.map((s) => s.title), ['도형', 'KAVU 발표', 'KAVU 발표', '']);
  assert.deepEqual(read.slides.map((s) => s.hidden), [false, false, false, true]);
  assert.deepEqual(read.slides.map((s) => s.notes), ['', '발표를 시작할 때 인사합니다.', '발표를 시작할 때 인사합니다.', '']);
  // Notes typed for a slide reach the file; the undo history covers them.
  await page.evaluate(() => window.h.execute('go-to-slide', { index: 3 }));
  await page.locator('.sl-notes').fill('마지막 말');
  const after = await page.evaluate(() => window.saved());
  assert.equal(after.slides[3].notes, '마지막 말');
  assert.deepEqual(problems, []);
});

test('the slide show fills the screen, keys move through the shown slides, Escape ends it', async () => {
  await mount();
  await page.evaluate(async () => {
    await window.h.execute('go-to-slide', { index: 1 });
    await window.h.execute('hide-slide');
    await window.h.execute('show');
  });
  const shown = () => page.evaluate(() => document.querySelector('.sl-show') && document.querySelector('.sl-show').dataset.slide);
  await page.waitForFunction(() => document.querySelector('.sl-show svg'));
  assert.equal(await shown(), '1');
  await page.keyboard.press('ArrowRight');
  assert.equal(await shown(), '3'); // the hidden second slide is skipped
  await page.keyboard.press('ArrowLeft');
  assert.equal(await shown(), '1');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.sl-show').count(), 0);
  assert.deepEqual(problems, []);
});

test('an older binary file and a non-presentation are refused with a clear message', async () => {
  await mount();
  const errors = await page.evaluate(async () => {
    const fail = (p) => p.then(() => 'opened', (e) => e.message);
    const cfb = new Uint8Array(64);
    cfb.set([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]);
    return [
      await fail(window.h.open(new Blob([cfb]), 'old.show')),
      await fail(window.h.open(new Blob(['hello']), 'note.pptx')),
      window.h.read().slides.length,
    ];
  });
  assert.deepEqual(errors, ['예전 형식의 파일이라 열 수 없습니다. PPTX로 저장한 뒤 여세요.', '열 수 없는 파일입니다: note.pptx', 3]);
});

test('slides become pictures: doc.capture gives a PNG of a slide, renderImages every shown slide', async () => {
  await mount();
  const out = await page.evaluate(async () => {
    await window.h.execute('go-to-slide', { index: 1 });
    await window.h.execute('hide-slide');
    const shot = await window.h.call('doc.capture', { slide: 3 });
    const png = Uint8Array.from(atob(shot.data), (c) => c.charCodeAt(0));
    // The star of the third slide is green: the picture holds its colour.
    const bitmap = await createImageBitmap(new Blob([png]));
    const c = document.createElement('canvas');
    c.width = bitmap.width;
    c.height = bitmap.height;
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    const [r, gr, b] = g.getImageData(Math.round(bitmap.width * 0.768), Math.round(bitmap.height * 0.42), 1, 1).data;
    const all = await window.h.renderImages({ scale: 0.5 });
    return { magic: [...png.slice(1, 4)].map((x) => String.fromCharCode(x)).join(''), width: shot.width, rgb: [r, gr, b], pages: all.map((p) => p.page), half: all[0].width };
  });
  assert.equal(out.magic, 'PNG');
  assert.equal(out.width, 1280);
  assert.deepEqual(out.rgb, [0x1e, 0x9e, 0x6a]);
  assert.deepEqual(out.pages, [1, 3]);
  assert.equal(out.half, 640);
  assert.deepEqual(problems, []);
});

// ---- editing from the ribbon, the keyboard and the clipboard -------------------------------------

// The parts of a package: name -> {sha, text (XML parts)}.
function parts(bytes) {
  const file = path.join(os.tmpdir(), `kavu-slides-${process.pid}-${Math.random().toString(36).slice(2)}.zip`);
  fs.writeFileSync(file, bytes);
  try {
    const out = execFileSync('python3', ['-c', `
import hashlib, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({n: {"sha": hashlib.sha256(z.read(n)).hexdigest(), "text": z.read(n).decode("utf-8") if n.endswith(".xml") or n.endswith(".rels") else ""} for n in z.namelist()}))
`, file], { maxBuffer: 1 << 28 });
    return JSON.parse(out);
  } finally {
    fs.rmSync(file, { force: true });
  }
}

async function demoBytes() {
  const base = new URL('/v/a4a9fbe748/editors/slides/manifest.json', site.origin);
  const m = await (await fetch(base)).json();
  return Buffer.from(await (await fetch(new URL(m.assets['demo.pptx'], base))).arrayBuffer());
}

// Saves through the handle and answers the package's bytes.
// Mounts the sample with some of its parts' XML changed: {part: [text, replacement]}.
async function mountDemoWith(changes) {
  const file = path.join(os.tmpdir(), `kavu-demo-${process.pid}.pptx`);
  fs.writeFileSync(`${file}.in`, await demoBytes());
  execFileSync('python3', ['-c', `
import json, sys, zipfile
src, out = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)
changes = json.loads(sys.argv[3])
for n in src.namelist():
    data = src.read(n)
    if n in changes:
        data = data.replace(changes[n][0].encode(), changes[n][1].encode())
    out.writestr(n, data)
out.close()
`, `${file}.in`, file, JSON.stringify(changes)]);
  try {
    return await mount(file);
  } finally {
    fs.rmSync(file, { force: true });
    fs.rmSync(`${file}.in`, { force: true });
  }
}

const exported = () => page.evaluate(async () => [...new Uint8Array(await (await window.h.export('pptx')).arrayBuffer())]).then((a) => Buffer.from(a));

function sameExcept(before, after, changed) {
  for (const [name, p] of Object.entries(before)) {
    if (changed.includes(name)) continue;
    assert.ok(after[name], `${name} is kept`);
    assert.equal(after[name].sha, p.sha, `${name} is byte for byte the same`);
  }
}

test('the ribbon formats selected text and shapes; the save holds it and leaves every other part alone', async () => {
  await mount();
  await page.evaluate(() => window.h.execute('go-to-slide', { index: 2 }));
  // "계획": the second character selected in place, then bold, 32 pt and red from the ribbon.
  await page.locator('.sl-canvas .slide-own > [data-id="3"]').dblclick();
  await page.keyboard.press('End');
  await page.keyboard.press('Shift+ArrowLeft');
  await page.locator('.sl-ribbon [data-cmd="bold"]').click();
  await page.locator('.sl-canvas .slide-own > [data-id="3"]').dblclick();
  await page.keyboard.press('End');
  await page.keyboard.press('Shift+ArrowLeft');
  await page.locator('.sl-size').selectOption('32');
  await page.locator('.sl-canvas .slide-own > [data-id="3"]').dblclick();
  await page.keyboard.press('End');
  await page.keyboard.press('Shift+ArrowLeft');
  await page.locator('input[data-format="color"]').fill('#ff0000');
  // The whole shape: right-aligned, numbered, italic, another face.
  await page.locator('.sl-canvas').click({ position: { x: 5, y: 5 } });
  await page.evaluate(() => window.h.execute('select-shape', { id: 3 }));
  await page.locator('.sl-ribbon [data-cmd="align-r"]').click();
  await page.locator('.sl-ribbon [data-cmd="numbering"]').click();
  await page.locator('.sl-ribbon [data-cmd="italic"]').click();
  await page.locator('.sl-font').selectOption('Noto Serif');
  // The ellipse: green fill, blue outline, underlined text.
  await page.evaluate(() => window.h.execute('select-shape', { id: 5 }));
  await page.locator('input[data-format="fill"]').fill('#00ff00');
  await page.locator('input[data-format="line"]').fill('#0000ff');
  await page.locator('.sl-ribbon [data-cmd="underline"]').click();

  const drawn = await page.evaluate(() => [...document.querySelectorAll('.sl-canvas .slide-own > [data-id="3"] .slide-run')].map((r) => [r.textContent, r.style.fontWeight, r.style.fontSize, r.style.color, r.style.fontStyle]));
  assert.deepEqual(drawn, [['계', '', '18px', 'rgb(255, 255, 255)', 'italic'], ['획', '700', '32px', 'rgb(255, 0, 0)', 'italic']]);

  const before = parts(await demoBytes());
  const after = parts(await exported());
  sameExcept(before, after, ['ppt/slides/slide3.xml']);
  const xml = after['ppt/slides/slide3.xml'].text;
  assert.match(xml, /<a:pPr algn="r"[^>]*>.*?<a:buAutoNum type="arabicPeriod"\/>/);
  assert.match(xml, /<a:rPr[^>]*\bi="1"[^>]*>(?:(?!<\/a:rPr>).)*<a:latin typeface="Noto Serif"\/>(?:(?!<\/a:rPr>).)*<\/a:rPr><a:t>계<\/a:t>/);
  assert.match(xml, /<a:rPr(?=[^>]*\bb="1")(?=[^>]*\bsz="3200")[^>]*><a:solidFill><a:srgbClr val="FF0000"\/><\/a:solidFill>.*?<a:t>획<\/a:t>/);
  assert.match(xml, /name="Ellipse 4".*?<a:solidFill><a:srgbClr val="00FF00"\/><\/a:solidFill><a:ln w="12700"><a:solidFill><a:srgbClr val="0000FF"\/>.*?u="sng".*?<a:t>실행<\/a:t>/);
  // The other shapes of the slide are written as they were read.
  assert.ok(xml.includes(before['ppt/slides/slide3.xml'].text.match(/<p:sp><p:nvSpPr><p:cNvPr id="6".*?<\/p:sp>/)[0]));
  assert.deepEqual(problems, []);
});

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4zwAE/xkgFAAb8gP91pbyKwAAAABJRU5ErkJggg==', 'base64');

test('shapes are inserted, deleted, restacked and copied between slides and presentations', async () => {
  await mount();
  await page.evaluate(() => window.h.execute('go-to-slide', { index: 2 }));
  await page.locator('.sl-ribbon [data-cmd="insert-text-box"]').click();
  await page.keyboard.type('새 상자');
  await page.keyboard.press('Escape');
  for (const cmd of ['insert-rect', 'insert-arrow', 'insert-line']) await page.locator(`.sl-ribbon [data-cmd="${cmd}"]`).click();
  await page.locator('.sl-ribbon [data-cmd="insert-ellipse"]').click();
  await page.keyboard.press('Delete'); // the new ellipse goes again
  await page.evaluate(() => window.h.execute('insert-table', { rows: 2, cols: 3 }));
  await page.locator('.sl-picture-file').setInputFiles({ name: 'dot.png', mimeType: 'image/png', buffer: PNG });
  await page.waitForFunction(() => document.querySelectorAll('.sl-canvas .slide-own > .slide-pic').length === 1);
  // The star (drawn last) one step back; the rounded rectangle copied to the first slide.
  await page.evaluate(() => window.h.execute('select-shape', { id: 6 }));
  await page.locator('.sl-ribbon [data-cmd="send-backward"]').click();
  await page.evaluate(() => window.h.execute('select-shape', { id: 3 }));
  await page.keyboard.press('Control+C');
  await page.evaluate(() => window.h.execute('go-to-slide', { index: 0 }));
  await page.locator('.sl-canvas').focus();
  await page.keyboard.press('Control+V');
  // The first slide copied from the sorter and pasted after it.
  await page.locator('.sl-thumb').first().click();
  await page.keyboard.press('Control+C');
  await page.keyboard.press('Control+V');
  assert.deepEqual(await page.evaluate(() => window.h.read().slides.map((s) => s.title)), ['KAVU 발표', 'KAVU 발표', '이 편집기로 할 수 있는 일', '도형']);

  const before = parts(await demoBytes());
  const bytes = await exported();
  const after = parts(bytes);
  sameExcept(before, after, ['ppt/slides/slide1.xml', 'ppt/slides/slide3.xml', 'ppt/slides/_rels/slide3.xml.rels', '[Content_Types].xml', 'ppt/presentation.xml', 'ppt/_rels/presentation.xml.rels']);
  const s3 = after['ppt/slides/slide3.xml'].text;
  const order = [...s3.matchAll(/<p:cNvPr id="(\d+)" name="([^"]*)"/g)].map((m) => m[2]);
  assert.deepEqual(order, ['', 'Title 1', 'Rectangle 2', 'Arrow 3', 'Star 5', 'Ellipse 4', 'TextBox 6', 'Rectangle 7', 'Straight Arrow Connector 8', 'Straight Connector 9', 'Table 10', 'Picture 11']);
  assert.match(s3, /txBox="1".*?<a:t>새 상자<\/a:t>/);
  assert.match(s3, /<a:tailEnd type="triangle"\/>/);
  assert.equal((s3.match(/<a:tr /g) || []).length, 2);
  const rid = /<a:blip r:embed="(rId\d+)"/.exec(s3)[1];
  assert.match(after['ppt/slides/_rels/slide3.xml.rels'].text, new RegExp(`Id="${rid}"[^>]*Target="../media/image1.png"`));
  assert.equal(after['ppt/media/image1.png'].sha, createHash('sha256').update(PNG).digest('hex'));
  assert.match(after['[Content_Types].xml'].text, /<Default Extension="png" ContentType="image\/png"\/>/);
  assert.match(after['ppt/slides/slide1.xml'].text, /prst="roundRect".*?<a:t>계획<\/a:t>/);
  // The pasted slide is a copy of the first one's part (with the copied shape on it).
  const copies = Object.keys(after).filter((n) => /^ppt\/slides\/slide\d+\.xml$/.test(n));
  assert.equal(copies.length, 4);

  // Into another presentation of the page: the shape and the picture are made again there.
  const other = await page.evaluate(async () => {
    await window.h.execute('go-to-slide', { index: 3 });
    const pic = [...document.querySelectorAll('.sl-canvas .slide-own > .slide-pic')].map((g) => Number(g.dataset.id))[0];
    const loader = await import('/v/72f2c8a142/kit/embed.js');
    const box = document.createElement('div');
    document.body.appendChild(box);
    const h2 = await loader.mount('slides', box, { locale: 'ko' });
    await h2.ready;
    await h2.newDocument();
    for (const id of [3, pic]) {
      await window.h.execute('select-shape', { id });
      await window.h.execute('copy');
      await h2.execute('paste');
    }
    // With no shape selected the slide is copied: another presentation makes it again.
    await window.h.execute('select-shape', { id: -1 });
    await window.h.execute('copy');
    await h2.execute('paste');
    const titles = h2.read().slides.map((s) => s.title);
    const blob = await h2.export('pptx');
    h2.dispose();
    return { titles, bytes: [...new Uint8Array(await blob.arrayBuffer())] };
  });
  assert.deepEqual(other.titles, ['', '도형']);
  const made = parts(Buffer.from(other.bytes));
  const pasted = made['ppt/slides/slide2.xml'].text;
  assert.match(pasted, /<p:ph type="title"\/>|<a:t>도형<\/a:t>/);
  for (const text of ['도형', '계획', '성과', '새 상자']) assert.ok(pasted.includes(`<a:t>${text}</a:t>`), text);
  assert.match(pasted, /<p:pic>/);
  assert.match(pasted, /<p:bg><p:bgPr><a:solidFill><a:srgbClr val="FFFFFF"\/>/);
  assert.match(made['ppt/slides/slide1.xml'].text, /prst="roundRect".*?<a:solidFill><a:srgbClr val="A70168"\/>.*?<a:t>계획<\/a:t>/);
  assert.equal(made['ppt/media/image1.png'].sha, createHash('sha256').update(PNG).digest('hex'));
  assert.deepEqual(problems, []);
});

test('zoom sizes the slide; find walks the matches and replace changes them, with undo', async () => {
  await mount();
  await page.locator('.sl-zoom').selectOption('2');
  const wide = await page.evaluate(() => document.querySelector('.sl-canvas svg.slide-svg').getBoundingClientRect().width);
  // 12192000 EMU = 960 pt = 1280 px at 100 %.
  assert.ok(Math.abs(wide - 2560) < 2, String(wide));
  await page.locator('.sl-zoom').selectOption('fit');
  assert.ok(await page.evaluate(() => document.querySelector('.sl-canvas svg.slide-svg').getBoundingClientRect().width) < 1280);

  await page.locator('.sl-canvas').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+F');
  await page.keyboard.type('슬라이드');
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('.sl-find-status').textContent(), '1 / 3');
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('.sl-find-status').textContent(), '2 / 3');
  assert.equal(await page.evaluate(() => window.h.getSelection().slide), 2);
  await page.locator('.sl-replace-text').fill('장');
  await page.locator('[data-cmd="replace-all"]').click();
  const read = await page.evaluate(() => window.h.read());
  assert.equal(read.slides[0].lines[0], '장를 두 번 눌러 글자를 고쳐 보세요');
  assert.equal(read.slides[1].lines[3], '장 추가, 복제, 삭제, 순서 바꾸기');
  await page.evaluate(() => window.h.undo());
  assert.equal(await page.evaluate(() => window.h.read().slides[0].lines[0]), '슬라이드를 두 번 눌러 글자를 고쳐 보세요');
  await page.evaluate(() => window.h.redo());
  const saved = await page.evaluate(() => window.saved());
  assert.equal(saved.slides[1].lines[3], '장 추가, 복제, 삭제, 순서 바꾸기');
  assert.deepEqual(problems, []);
});

test('cells of a table are formatted one or a range at a time; several shapes are picked, moved, filled and deleted together', async () => {
  await mount();
  await page.evaluate(() => window.h.execute('go-to-slide', { index: 2 }));
  const table = await page.evaluate(() => window.h.execute('insert-table', { rows: 2, cols: 3, cells: [['가', '나', '다'], ['1', '2', '3']] }));
  // A click on the selected table picks a cell, Shift-click stretches the range.
  const cell = (r, c) => page.locator(`.sl-canvas [data-id="${table}"] td[data-r="${r}"][data-c="${c}"]`);
  await cell(0, 1).click();
  await cell(0, 1).click();
  await cell(1, 2).click({ modifiers: ['Shift'] });
  assert.equal(await page.locator('.sl-canvas td.is-picked').count(), 4);
  await page.locator('.sl-ribbon [data-cmd="bold"]').click();
  await page.evaluate((id) => window.h.execute('select-cells', { id, from: [0, 0] }), table);
  await page.evaluate(() => window.h.execute('format', { run: { color: '#c00000' } }));

  // Two shapes picked by Shift-click, the band picks them again; both move, fill and go.
  const a = await page.evaluate(() => window.h.execute('insert-rect'));
  const b = await page.evaluate(() => window.h.execute('insert-ellipse'));
  await page.evaluate(([x, y]) => window.h.execute('select-shapes', { ids: [x] }), [a, b]);
  const box = async (id) => page.locator(`.sl-canvas .slide-own > [data-id="${id}"]`).boundingBox();
  const bb = await box(b);
  await page.keyboard.down('Shift');
  await page.mouse.click(bb.x + bb.width / 2, bb.y + bb.height / 2);
  await page.keyboard.up('Shift');
  assert.equal(await page.locator('.sl-canvas .sl-selection .sl-sel-frame').count(), 2);
  await page.evaluate(() => window.h.execute('select-shapes', { ids: [] }));
  const ba = await box(a);
  // From the slide's corner, clear of every shape, to past both new ones.
  const slide = await page.locator('.sl-canvas svg.slide-svg').boundingBox();
  const [x0, y0] = [slide.x + 2, slide.y + 2];
  const [x1, y1] = [Math.max(ba.x + ba.width, bb.x + bb.width) + 4, Math.max(ba.y + ba.height, bb.y + bb.height) + 4];
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move((x0 + x1) / 2, (y0 + y1) / 2, { steps: 3 });
  await page.mouse.move(x1, y1, { steps: 3 });
  await page.mouse.up();
  const banded = (await page.evaluate(() => window.h.getSelection())).shapes;
  assert.ok(banded.includes(a) && banded.includes(b) && !banded.includes(table), JSON.stringify(banded));
  await page.evaluate(([x, y]) => window.h.execute('select-shapes', { ids: [x, y] }), [a, b]);
  const at = [await box(a), await box(b)];
  await page.locator('.sl-canvas').focus();
  await page.keyboard.press('Shift+ArrowRight');
  await page.evaluate(() => window.h.execute('shape-fill', { color: '#00b050' }));
  const moved = [await box(a), await box(b)];
  const dx = moved.map((m, i) => m.x - at[i].x);
  assert.ok(dx[0] > 1 && Math.abs(dx[0] - dx[1]) < 0.5, JSON.stringify(dx));
  const s3 = parts(await exported())['ppt/slides/slide3.xml'].text;
  assert.equal((s3.match(/srgbClr val="00B050"/gi) || []).length, 2);
  // The cells' formatting reached the file: bold on the range, colour on the first cell only.
  const cells = [...s3.matchAll(/<a:tc>([\s\S]*?)<\/a:tc>/g)].map((m) => m[1]).slice(0, 6);
  assert.deepEqual(cells.map((c) => / b="1"/.test(c)), [false, true, true, false, true, true]);
  assert.deepEqual(cells.map((c) => /C00000/i.test(c)), [true, false, false, false, false, false]);
  await page.keyboard.press('Delete');
  assert.equal(await page.locator(`.sl-canvas .slide-own > [data-id="${a}"], .sl-canvas .slide-own > [data-id="${b}"]`).count(), 0);
  assert.deepEqual(problems, []);
});

test('text is typed in table cells in place: Tab goes on to the next cell, Enter starts a paragraph, IME composes; each cell edit is saved and undone', async () => {
  await mount();
  await page.evaluate(() => window.h.execute('go-to-slide', { index: 2 }));
  const table = await page.evaluate(() => window.h.execute('insert-table', { rows: 2, cols: 2, cells: [['가', '나'], ['다', '']] }));
  // Saved and opened again, so that the table is the file's and each cell is saved on its own.
  await page.evaluate(() => window.saved());
  await page.evaluate(() => window.h.execute('go-to-slide', { index: 2 }));
  const cell = (r, c) => page.locator(`.sl-canvas [data-id="${table}"] td[data-r="${r}"][data-c="${c}"]`);
  await cell(0, 0).dblclick();
  await page.keyboard.press('End');
  await page.keyboard.type(' 하나');
  // Tab selects the next cell's text, which typing replaces; Enter makes a second paragraph.
  await page.keyboard.press('Tab');
  await page.keyboard.type('둘');
  await page.keyboard.press('Enter');
  await page.keyboard.type('셋');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.imeSetComposition', { text: 'ㅎ', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.imeSetComposition', { text: '한', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.insertText', { text: '한' });
  await page.keyboard.press('Escape');
  const cellTexts = async () => {
    const s3 = parts(await exported())['ppt/slides/slide3.xml'].text;
    const tbl = /<a:tbl>([\s\S]*?)<\/a:tbl>/.exec(s3)[1];
    return [...tbl.matchAll(/<a:tc\b[^>]*>([\s\S]*?)<\/a:tc>/g)].map((m) => [...m[1].matchAll(/<a:p>([\s\S]*?)<\/a:p>|<a:p\/>/g)]
      .map((p) => [...(p[1] || '').matchAll(/<a:t>([^<]*)<\/a:t>/g)].map((t) => t[1]).join('')));
  };
  assert.deepEqual(await cellTexts(), [['가 하나'], ['둘', '셋'], ['다'], ['한']]);
  // Each cell's edit is one step of the undo history.
  await page.locator('.sl-canvas').focus();
  await page.keyboard.press('Control+Z');
  assert.deepEqual(await cellTexts(), [['가 하나'], ['둘', '셋'], ['다'], ['']]);
  await page.keyboard.press('Control+Z');
  assert.deepEqual(await cellTexts(), [['가 하나'], ['나'], ['다'], ['']]);
  await page.keyboard.press('Control+Y');
  assert.deepEqual(await cellTexts(), [['가 하나'], ['둘', '셋'], ['다'], ['']]);
  assert.deepEqual(problems, []);
});

test('find and replace reach table cells and speaker notes, and the save holds them', async () => {
  await mount();
  await page.evaluate(() => window.h.execute('go-to-slide', { index: 2 }));
  await page.evaluate(() => window.h.execute('insert-table', { rows: 1, cols: 2, cells: [['인사 칸', '둘']] }));
  await page.evaluate(() => window.h.execute('go-to-slide', { index: 0 }));
  const walk = await page.evaluate(async () => {
    const out = [];
    for (let i = 0; i < 3; i++) out.push(await window.h.execute('find', { text: '인사' }));
    return out;
  });
  // The notes of the first slide, the cell on the third, and round again.
  assert.deepEqual(walk.map((m) => [m.slide, !!m.notes, m.cell || null, m.count]), [[1, true, null, 2], [3, false, [0, 0], 2], [1, true, null, 2]]);
  const n = await page.evaluate(() => window.h.execute('replace', { find: '인사', with: '환영', all: true }));
  assert.equal(n, 2);
  const read = await page.evaluate(() => window.saved());
  assert.equal(read.slides[0].notes, '발표를 시작할 때 환영합니다.');
  assert.ok(read.slides[2].lines.includes('환영 칸'), JSON.stringify(read.slides[2]));
  assert.deepEqual(problems, []);
});

test('an OpenDocument presentation read whole is saved as ODP; one with content left out is refused, and exported as PPTX', async (t) => {
  const cases = [
    // [file, what opening it left out (none: it is saved in place as ODP)]
    ['odfdo-frame_image.odp', null],
    ['odfdo-example.odp', /PPTX.*Animations are not converted/s],
  ];
  for (const [name, refusal] of cases) {
    const file = path.join(CORPUS, 'odp', name);
    if (!fs.existsSync(file)) return t.skip('no corpus');
    const read = await mount(file);
    await page.waitForFunction((n) => document.querySelectorAll('.sl-thumb-pic > svg').length === n, read.slides.length);
    const out = await page.evaluate(async () => {
      const errors = [];
      window.h.on('error', (e) => errors.push(String((e && e.message) || (e && e.error && e.error.message) || e)));
      const format = window.h.info().format;
      let odp = null;
      try {
        const blob = await window.h.export(format);
        const bytes = new Uint8Array(await blob.arrayBuffer());
        odp = { type: blob.type, head: new TextDecoder().decode(bytes.subarray(30, 85)) };
        await window.h.open(blob, 'again.odp');
        odp.text = window.h.read().slides.map((s) => [s.title, ...s.lines].join('|'));
      } catch (e) { errors.push(String(e.message || e)); }
      const pptx = await window.h.export('pptx');
      const bytes = new Uint8Array(await pptx.arrayBuffer());
      return { errors, format, odp, zip: String.fromCharCode(bytes[0], bytes[1]) };
    });
    const text = read.slides.map((s) => [s.title, ...s.lines].join('|'));
    assert.equal(out.format, 'odp', name);
    assert.equal(out.zip, 'PK', name);
    if (refusal) {
      assert.equal(out.odp, null, name);
      assert.equal(out.errors.length, 1, JSON.stringify(out.errors));
      assert.match(out.errors[0], refusal);
    } else {
      assert.deepEqual(out.errors, [], name);
      assert.equal(out.odp.type, 'application/vnd.oasis.opendocument.presentation');
      assert.equal(out.odp.head, 'mimetypeapplication/vnd.oasis.opendocument.presentation');
      assert.deepEqual(out.odp.text, text, name);
    }
  }
});

test('the show plays each slide\'s stored transition going on, and none going back', async () => {
  // The sample with a push upwards onto the second slide and a wipe onto the third.
  await mountDemoWith({
    'ppt/slides/slide2.xml': ['</p:clrMapOvr>', '</p:clrMapOvr><p:transition spd="med"><p:push dir="u"/></p:transition>'],
    'ppt/slides/slide3.xml': ['</p:clrMapOvr>', '</p:clrMapOvr><p:transition spd="slow"><p:wipe dir="r"/></p:transition>'],
  });
  // Every animation the show starts is recorded as it is asked for (not sampled while it runs).
  await page.evaluate(() => {
    window.played = [];
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (frames, timing) {
      const slide = this.querySelector('svg') ? this.closest('.sl-show').dataset.slide : '';
      window.played.push([slide, timing.duration, frames.map((f) => f.transform || f.clipPath || f.opacity)]);
      return animate.call(this, frames, timing);
    };
    return window.h.execute('show');
  });
  await page.waitForFunction(() => document.querySelector('.sl-show svg'));
  const played = () => page.evaluate(() => window.played.splice(0));
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => document.querySelector('.sl-show').dataset.slide === '2');
  // The first slide goes up and away as the second comes up from below.
  assert.deepEqual((await played()).map((p) => p.slice(1)), [[750, ['translateY(100%)', 'translateY(0)']], [750, ['translateY(0)', 'translateY(-100%)']]]);
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => document.querySelector('.sl-show').dataset.slide === '3');
  assert.deepEqual((await played()).map((p) => p.slice(1)), [[1000, ['inset(0 100% 0 0)', 'inset(0 0 0 0)']]]);
  // Going back plays none. Once transitions end only the slide shown is seen; its neighbours
  // wait drawn in layers of their own, and the step to them changes only what is seen.
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction(() => document.querySelector('.sl-show').dataset.slide === '2');
  assert.deepEqual(await played(), []);
  await page.waitForFunction(() => document.querySelector('.sl-show').dataset.ready === '1');
  const layers = () => page.evaluate(() => [...document.querySelectorAll('.sl-show-layer')].map((l) => [l.className, getComputedStyle(l).opacity, l.querySelectorAll('.slide-paragraph').length > 0]).sort());
  const before = await layers();
  assert.deepEqual(before.map((l) => l.slice(0, 2)), [['sl-show-layer is-current', '1'], ['sl-show-layer is-waiting', '0'], ['sl-show-layer is-waiting', '0']]);
  await page.evaluate(() => { window.drawnLayers = [...document.querySelectorAll('.sl-show-layer svg')]; });
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction(() => document.querySelector('.sl-show').dataset.slide === '1');
  assert.ok(await page.evaluate(() => window.drawnLayers.includes(document.querySelector('.sl-show-layer.is-current svg'))), 'the step draws nothing anew');
  await page.keyboard.press('Escape');
  assert.deepEqual(problems, []);
});

test('the show plays a slide\'s animations click by click, and the presenter sees the time, the notes and the next slide', async () => {
  // The third slide: a click fades in shape 3 and flies in shape 4 from the left with it; the
  // next wipes in shape 5 downwards; the next takes shape 6 away.
  const eff = (cls, node, id, body) => `<p:par><p:cTn fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst><p:par><p:cTn presetID="1" presetClass="${cls}" nodeType="${node}"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst>${body.replaceAll('TGT', `<p:tgtEl><p:spTgt spid="${id}"/></p:tgtEl>`)}</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>`;
  const filter = (f, dur) => `<p:animEffect filter="${f}"><p:cBhvr><p:cTn dur="${dur}"/>TGT</p:cBhvr></p:animEffect>`;
  const fly = '<p:anim><p:cBhvr><p:cTn dur="750"/>TGT<p:attrNameLst><p:attrName>ppt_x</p:attrName></p:attrNameLst></p:cBhvr><p:tavLst><p:tav tm="0"><p:val><p:strVal val="0-#ppt_w/2"/></p:val></p:tav></p:tavLst></p:anim>';
  const click = (inner) => `<p:par><p:cTn fill="hold"><p:stCondLst><p:cond delay="indefinite"/></p:stCondLst><p:childTnLst>${inner}</p:childTnLst></p:cTn></p:par>`;
  const timing = `<p:timing><p:tnLst><p:par><p:cTn nodeType="tmRoot"><p:childTnLst><p:seq><p:cTn nodeType="mainSeq"><p:childTnLst>${
    click(eff('entr', 'clickEffect', 3, filter('fade', 500)) + eff('entr', 'withEffect', 4, fly))
  }${click(eff('entr', 'clickEffect', 5, filter('wipe(down)', 400)))}${click(eff('exit', 'clickEffect', 6, filter('fade', 300)))}</p:childTnLst></p:cTn></p:seq></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>`;
  await mountDemoWith({ 'ppt/slides/slide3.xml': ['</p:sld>', `${timing}</p:sld>`] });
  await page.evaluate(() => {
    window.played = [];
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (frames, timing) {
      window.played.push([this.dataset.id || 'slide', timing.duration, frames.map((f) => f.transform || f.clipPath || f.opacity)]);
      return animate.call(this, frames, timing);
    };
    window.h.execute('go-to-slide', { index: 2 });
    return window.h.execute('show-current');
  });
  await page.waitForFunction(() => document.querySelector('.sl-show .is-current svg [data-id="6"]'));
  const shown = () => page.evaluate(() => [3, 4, 5, 6].map((id) => getComputedStyle(document.querySelector(`.sl-show .is-current [data-id="${id}"]`)).visibility));
  const played = () => page.evaluate(() => window.played.splice(0));
  assert.deepEqual(await shown(), ['hidden', 'hidden', 'hidden', 'visible']);
  await page.keyboard.press(' ');
  assert.deepEqual(await played(), [['3', 500, [0, 1]], ['4', 750, ['translate(-960px, 0)', 'translate(0, 0)']]]);
  assert.deepEqual(await shown(), ['visible', 'visible', 'hidden', 'visible']);
  await page.keyboard.press(' ');
  assert.deepEqual(await played(), [['5', 400, ['inset(0 0 100% 0)', 'inset(0 0 0 0)']]]);
  await page.keyboard.press(' ');
  assert.deepEqual(await played(), [['6', 300, [1, 0]]]);
  await page.waitForFunction(() => getComputedStyle(document.querySelector('.sl-show .is-current [data-id="6"]')).visibility === 'hidden');
  // Back on the second slide with the presenter's panel: its notes, the third slide next.
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction(() => document.querySelector('.sl-show').dataset.slide === '2');
  await page.keyboard.press('v');
  const panel = await page.evaluate(() => {
    const p = document.querySelector('.sl-presenter');
    return { hidden: p.hidden, notes: p.querySelector('.sl-presenter-notes').textContent, next: p.querySelector('.sl-presenter-next').dataset.slide, drawn: !!p.querySelector('.sl-presenter-next svg'), timer: p.querySelector('.sl-presenter-timer').textContent, where: p.querySelector('.sl-presenter-where').textContent };
  });
  assert.deepEqual(panel, { hidden: false, notes: '각 기능을 짧게 보여 줍니다.', next: '3', drawn: true, timer: panel.timer, where: '2 / 3' });
  assert.match(panel.timer, /^\d\d:\d\d$/);
  // Coming back to the third slide plays its animations again from the start.
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => document.querySelector('.sl-show').dataset.slide === '3');
  assert.deepEqual(await shown(), ['hidden', 'hidden', 'hidden', 'visible']);
  await page.keyboard.press('Escape');
  assert.deepEqual(problems, []);
});

test('printing gives the slides one to a page, handouts several to a page, or notes pages', async () => {
  await mount();
  await page.evaluate(() => window.h.execute('hide-slide')); // the first slide is not printed
  await page.evaluate(() => {
    window.printed = [];
    window.print = () => {
      const box = document.querySelector('.sl-print');
      window.printed.push([...box.querySelectorAll('.sl-print-page')].map((p) => [p.querySelectorAll('.sl-print-slide svg').length, (p.querySelector('.sl-print-notes') || {}).textContent ?? null]));
    };
  });
  const cases = [
    // [command, args, pages as [slides, notes]]
    ['print', {}, [[1, null], [1, null]]],
    ['print-handouts', { perPage: 1 }, [[1, null], [1, null]]],
    ['print-handouts', {}, [[2, null]]],
    ['print-notes', {}, [[1, '각 기능을 짧게 보여 줍니다.'], [1, '']]],
  ];
  for (const [cmd, args, pages] of cases) {
    await page.evaluate(([c, a]) => window.h.execute(c, a), [cmd, args]);
    assert.deepEqual(await page.evaluate(() => window.printed.splice(0)), [pages], `${cmd} ${JSON.stringify(args)}`);
  }
  assert.deepEqual(problems, []);
});

test('charts are drawn in their frames from the values their parts cache, in the slide and its thumbnail', async (t) => {
  const file = path.join(CORPUS, 'pptx', 'pptx-cht-datalabels.pptx');
  if (!fs.existsSync(file)) return t.skip('no corpus');
  await mount(file);
  const frame = page.locator('.sl-canvas .slide-own > .slide-frame').first();
  await frame.locator('image.slide-chart').waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.sl-thumb-pic image.slide-chart').length >= 5);
  assert.equal(await page.locator('.sl-canvas text').filter({ hasText: '차트' }).count(), 0);
  // The first series' columns in the theme's first accent (#4F81BD), as the screen shows them.
  const box = await frame.boundingBox();
  const shot = (await page.screenshot({ clip: box })).toString('base64');
  const share = await page.evaluate(async (b64) => {
    const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: 'image/png' }));
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = c.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    const px = ctx.getImageData(0, 0, c.width, c.height).data;
    let hits = 0;
    for (let i = 0; i < px.length; i += 4) if (Math.abs(px[i] - 0x4f) + Math.abs(px[i + 1] - 0x81) + Math.abs(px[i + 2] - 0xbd) < 24) hits++;
    return hits / (px.length / 4);
  }, shot);
  assert.ok(share > 0.02, `series colour covers ${share} of the frame`);
  assert.deepEqual(problems, []);
});

test('outer shadows of the theme\'s effect styles are drawn as drop shadows with their distance, direction, blur and alpha', async (t) => {
  const file = path.join(CORPUS, 'pptx', 'pptx-shp-shapes.pptx');
  if (!fs.existsSync(file)) return t.skip('no corpus');
  await mount(file);
  await page.evaluate(() => window.h.call('slides.goTo', { index: 2 }));
  // Rectangle 8: effect style 2, 23000 EMU straight down, blur 40000 EMU, black at 35 %.
  const shadow = page.locator('.sl-canvas .slide-own > [data-id="9"] feDropShadow');
  await shadow.waitFor({ state: 'attached' });
  const a = await shadow.evaluate((e) => Object.fromEntries(['dx', 'dy', 'stdDeviation', 'flood-color', 'flood-opacity'].map((k) => [k, e.getAttribute(k)])));
  assert.ok(Math.abs(Number(a.dx)) < 1e-6, JSON.stringify(a));
  assert.ok(Math.abs(Number(a.dy) - 23000 / 12700) < 1e-6, JSON.stringify(a));
  assert.ok(Math.abs(Number(a.stdDeviation) - 40000 / 12700 / 2) < 1e-6, JSON.stringify(a));
  assert.equal(a['flood-color'], '#000000');
  assert.equal(Number(a['flood-opacity']), 0.35);
  // The filtered shape is still drawn, and the connector with a shadow of its own too.
  assert.ok(await page.locator('.sl-canvas .slide-own > [data-id="9"] g[filter] path').count());
  assert.ok(await page.locator('.sl-canvas .slide-own > [data-id="7"] g[filter] path').count());
  assert.deepEqual(problems, []);
});
