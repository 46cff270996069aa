// The JTD editor in the real site with its real engine: files made by the engine's own test
// writer (engines/jtd/test) open in pages, edit, and save as jtd and docx.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { servedTree, fixture, shownText } from '../support.mjs';

await servedTree();
const { useSite } = await import('../../../../test/support/site.mjs');
const site = useSite();

let page;
let problems;
before(async () => {
  ({ page, problems } = await site.koreanPage());
});

// Opens bytes as a file in a tab of the site; answers the studio's frame and the tab key.
async function openDoc(name, bytes) {
  await page.goto('about:blank');
  problems.length = 0;
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => window.KavuSuiteTabs);
  const key = await page.evaluate(([n, b64]) => window.KavuSuiteTabs.open(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], n)), [name, Buffer.from(bytes).toString('base64')]);
  assert.ok(key, `${name} did not open`);
  await page.waitForFunction((k) => { const t = window.KavuSuiteTabs.snapshot().tabs.find((x) => x.key === k); return t && !t.loading; }, key);
  const frame = page.frames().find((f) => /\/jtd\/studio\/index\.html/.test(f.url()));
  await frame.waitForSelector('.jtd-doc p');
  return { key, frame };
}

// Puts the caret at the end of paragraph `n` (0-based), in the focused document.
const caretAtEnd = (frame, n) => frame.evaluate((i) => {
  const doc = document.querySelector('.jtd-doc');
  doc.focus();
  const r = document.createRange();
  r.selectNodeContents(doc.children[i]);
  r.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(r);
}, n);

const call = (key, fn, ...args) => page.evaluate(async ([k, src, a]) => {
  const ed = await import('/v/72f2c8a142/app/editors.js');
  // eslint-disable-next-line no-new-func
  return new Function('h', 'a', `return (${src})(h, ...a)`)(ed.handleOfKey(k), a);
}, [key, fn.toString(), args]);

// An export as bytes.
async function exported(key, format) {
  const b64 = await call(key, async (h, f) => {
    const blob = await h.export(f);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let s = '';
    for (const c of bytes) s += String.fromCharCode(c);
    return btoa(s);
  }, format);
  return Buffer.from(b64, 'base64');
}

const EXPECTED = [
  '見出し 제목',
  '一行目⏎二行目\t赤 plain',
  '絵:[img] / [읽지 못한 그림]',
  '前[읽지 못한 개체][ルビ][알 수 없는 제어 문자]後',
].join('\n');

test('jtd and jtdc files show their paragraphs, formatting, pictures and placeholders in pages', async () => {
  for (const name of ['sample.jtd', 'sample.jtdc']) {
    const { frame } = await openDoc(name, fixture(name));
    assert.equal(await frame.evaluate(shownText), EXPECTED, name);
    const look = await frame.evaluate(() => {
      const [head, second, third] = document.querySelectorAll('.jtd-doc p');
      const red = [...second.querySelectorAll('span')].find((s) => s.textContent === '赤');
      const img = third.querySelector('img');
      return {
        align: getComputedStyle(head).textAlign,
        bold: getComputedStyle(head.querySelector('span')).fontWeight,
        size: getComputedStyle(head.querySelector('span')).fontSize,
        red: red && getComputedStyle(red).color,
        underline: red && getComputedStyle(red).textDecorationLine,
        picture: img && img.complete && img.naturalWidth,
        // The page break puts the third paragraph at the top of the second page's text area, as
        // drawn: measured from the sheet's top on the screen.
        thirdTop: Math.round(third.getBoundingClientRect().top - document.querySelector('.jtd-doc').getBoundingClientRect().top),
        pages: document.querySelector('.jtd-pages').textContent,
        banner: document.querySelector('.jtd-banner').hidden ? '' : document.querySelector('.jtd-banner').textContent,
        locked: [...document.querySelectorAll('.jtd-keep')].every((k) => k.contentEditable === 'false'),
      };
    });
    assert.equal(look.align, 'center');
    assert.equal(look.bold, '700');
    assert.equal(look.size, '18.6667px'); // 14 pt
    assert.equal(look.red, 'rgb(192, 0, 0)');
    assert.equal(look.underline, 'underline');
    assert.equal(look.picture, 1);
    assert.equal(look.thirdTop, 1123 + 24 + 96);
    assert.match(look.pages, /^2 /);
    assert.match(look.banner, /읽지 못한 부분 3곳/);
    assert.ok(look.locked);
  }
  assert.deepEqual(problems.filter((p) => !/favicon/.test(p)), []);
});

test('an edit with typing, IME composition and bold saves as jtd and docx that read back with it', async () => {
  const { key, frame } = await openDoc('sample.jtd', fixture('sample.jtd'));
  // Type at the end of the first paragraph, then compose Japanese and Korean as an IME does.
  await caretAtEnd(frame, 0);
  await page.keyboard.type(' plus');
  const cdp = await page.context().newCDPSession(page);
  for (const [composing, committed] of [[['に', 'にほ'], '日本'], [['ㅎ', '하', '한'], '한']]) {
    for (const text of composing) await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
    await cdp.send('Input.insertText', { text: committed });
  }
  // Select "plus" and make it italic through the toolbar.
  await frame.evaluate(() => {
    const head = document.querySelector('.jtd-doc p');
    const walker = document.createTreeWalker(head, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const i = n.data.indexOf('plus');
      if (i >= 0) {
        const r = document.createRange();
        r.setStart(n, i);
        r.setEnd(n, i + 4);
        getSelection().removeAllRanges();
        getSelection().addRange(r);
        return;
      }
    }
  });
  await frame.click('button.jtd-italic');
  assert.equal(await call(key, (h) => h.isDirty()), true);
  const firstLine = '見出し 제목 plus日本한';
  assert.equal((await frame.evaluate(shownText)).split('\n')[0], firstLine);

  const jtd = await exported(key, 'jtd');
  const docx = await exported(key, 'docx');
  // Reopened from the saved bytes: the edit, the picture and the kept parts are all there.
  const { frame: again } = await openDoc('saved.jtd', jtd);
  assert.equal(await again.evaluate(shownText), EXPECTED.replace('見出し 제목', firstLine));
  const italic = await again.evaluate(() => [...document.querySelectorAll('.jtd-doc p:first-child span')]
    .filter((s) => getComputedStyle(s).fontStyle === 'italic').map((s) => s.textContent).join(''));
  assert.equal(italic, 'plus');
  // The Word document holds the edit (read with unzip, independent of our reader).
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-jtd-docx-'));
  fs.writeFileSync(path.join(dir, 'a.docx'), docx);
  const xml = execFileSync('unzip', ['-p', path.join(dir, 'a.docx'), 'word/document.xml'], { encoding: 'utf8' });
  fs.rmSync(dir, { recursive: true, force: true });
  assert.match(xml, /plus/);
  assert.match(xml, /日本한/);
  assert.match(xml, /<w:i\/>/);
});

test('undo and redo, find, paste and reading mode', async () => {
  const { key, frame } = await openDoc('sample.jtd', fixture('sample.jtd'));
  await caretAtEnd(frame, 1);
  await page.keyboard.type('XY');
  assert.match(await frame.evaluate(shownText), /plainXY/);
  // A run of typing is one undo step, however quickly or slowly the keys come.
  assert.equal(await call(key, (h) => h.undo()), true);
  assert.doesNotMatch(await frame.evaluate(shownText), /X/);
  assert.equal(await call(key, (h) => h.isDirty()), false, 'undoing every edit leaves the document clean');
  assert.equal(await call(key, (h) => h.undo()), false, 'nothing older to undo');
  await call(key, (h) => h.redo());
  assert.match(await frame.evaluate(shownText), /plainXY\n/);
  assert.equal(await call(key, (h) => h.isDirty()), true);
  // Typing after a caret move is a step of its own; so is a deletion after typing.
  await page.keyboard.type('Z');
  await caretAtEnd(frame, 1);
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.type('W');
  await page.keyboard.press('Backspace');
  assert.match(await frame.evaluate(shownText), /plainXYZ\n/);
  await call(key, (h) => h.undo());
  assert.match(await frame.evaluate(shownText), /plainXYWZ\n/);
  await call(key, (h) => h.undo());
  assert.match(await frame.evaluate(shownText), /plainXYZ\n/);
  await call(key, (h) => h.undo());
  assert.match(await frame.evaluate(shownText), /plainXY\n/);

  // Typing in the find bar keeps the focus there: the document does not change.
  const before = await frame.evaluate(shownText);
  await page.keyboard.press('Control+f');
  await page.keyboard.type('二行');
  assert.equal(await frame.evaluate(() => document.querySelector('.jtd-find-count').textContent), '1 / 1');
  assert.equal(await frame.evaluate(() => document.activeElement.className), 'jtd-find-input');
  assert.equal(await frame.evaluate(shownText), before);
  // Undo there is the field's: the document keeps its edits.
  await page.keyboard.press('Control+z');
  assert.equal(await frame.evaluate(shownText), before);
  assert.equal(await frame.evaluate(() => document.querySelector('.jtd-find-input').value), '二');
  await page.keyboard.type('行');
  await page.keyboard.press('Escape');
  assert.equal(await frame.evaluate(() => getSelection().toString()), '二行', 'closing the bar selects the match');

  assert.equal(await call(key, (h) => h.call('jtd.find', { text: '二行' })), 1);
  assert.equal(await frame.evaluate(() => getSelection().toString()), '二行');

  // Pasted lines replace the found text and become paragraphs in the text's own formatting.
  await frame.evaluate(() => {
    const dt = new DataTransfer();
    dt.setData('text/plain', 'いち\r\nに');
    dt.setData('text/html', '<img src="x"><b>いち</b>');
    document.querySelector('.jtd-doc').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  const text = await frame.evaluate(shownText);
  assert.match(text, /一行目⏎いち\nに目\t赤/);
  assert.equal(await frame.evaluate(() => document.querySelectorAll('.jtd-doc img:not([data-token])').length), 0);

  await call(key, (h) => h.setReadOnly(true));
  await frame.click('.jtd-doc p:nth-child(1)');
  await page.keyboard.type('nope');
  assert.doesNotMatch(await frame.evaluate(shownText), /nope/);
  assert.equal(await frame.evaluate(() => document.querySelector('.jtd-format').offsetParent), null, 'formatting tools are hidden');
  await call(key, (h) => h.setReadOnly(false));
});

test('an edit the JTD form cannot hold is announced before saving, with Word offered', async () => {
  const { key, frame } = await openDoc('sample.jtd', fixture('sample.jtd'));
  await frame.evaluate(() => {
    const img = document.createElement('img');
    img.src = 'data:image/gif;base64,R0lGODlhAQABAAAAACw=';
    document.querySelector('.jtd-doc p').append(img);
    document.querySelector('.jtd-doc').dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromDrop' }));
  });
  const saving = call(key, (h) => h.export('jtd').then(() => 'saved', (e) => e.name));
  await frame.waitForSelector('dialog.jtd-dialog[open]');
  const text = await frame.evaluate(() => document.querySelector('dialog.jtd-dialog').textContent);
  assert.match(text, /DOCX로도 저장할 수 있습니다/);
  assert.match(text, /붙여 넣은 그림/);
  await frame.click('dialog.jtd-dialog button[value="cancel"]');
  assert.equal(await saving, 'AbortError');
  assert.equal(await call(key, (h) => h.isDirty()), true, 'a cancelled save leaves the document unsaved');
});

test('txt, html, md and original exports carry the document', async () => {
  const { key, frame } = await openDoc('sample.jtdc', fixture('sample.jtdc'));
  // The export menu closes with Escape, back on its button.
  await frame.click('button.jtd-export');
  assert.equal(await frame.locator('.jtd-menu').isVisible(), true);
  await page.keyboard.press('Escape');
  assert.equal(await frame.locator('.jtd-menu').isVisible(), false);
  assert.equal(await frame.evaluate(() => document.activeElement.dataset.cmd), 'export');
  const text = (f) => exported(key, f).then((b) => b.toString('utf8'));
  const cases = [
    ['txt', ['見出し 제목', '一行目\n二行目\t赤 plain', '[그림]', '[읽지 못한 그림]', 'ルビ']],
    ['html', ['<p style="text-align:center"><span style="font-weight:700;font-size:14pt">見出し 제목</span></p>', '<br>二行目', 'src="data:image/png;base64,', 'break-before:page']],
    ['md', ['**見出し 제목**', '一行目  \n二行目', '<u>*赤*</u>', '![그림](data:image/png;base64,']],
  ];
  for (const [format, wants] of cases) {
    const got = await text(format);
    for (const want of wants) assert.ok(got.includes(want), `${format} lacks ${JSON.stringify(want)}:\n${got}`);
  }
  assert.deepEqual(await exported(key, 'original'), fixture('sample.jtdc'), 'original is the bytes as opened');
});

// Opens a file in a new tab without waiting for it: a question of the loading guard may come first.
const startOpen = (name, bytes) => page.evaluate(([n, b64]) => window.KavuSuiteTabs.open(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], n)), [name, Buffer.from(bytes).toString('base64')]);

test('a document over the 1,000-page allowance asks before it is drawn; declining opens no tab', async () => {
  // paged.jtdc holds 1,200 short paragraphs, each after a page break: 1,200 laid-out pages.
  const ask = '계산한 페이지 수가 기본 허용량(1,000개)을 넘습니다: 1,200개. 파일이 커서 읽는 데 시간이 오래 걸리거나 열리지 않을 수 있습니다. 계속 열까요?';
  await openDoc('sample.jtd', fixture('sample.jtd'));
  const dialog = page.locator('dialog.kavu-document-load');
  const tabs = () => page.evaluate(() => window.KavuSuiteTabs.snapshot().tabs.map((t) => t.name));
  const before = await tabs();

  await startOpen('paged.jtdc', fixture('paged.jtdc'));
  await dialog.locator('.kdl-go').waitFor();
  assert.equal(await dialog.locator('.kdl-warn-text').textContent(), ask);
  assert.equal(await dialog.locator('.kdl-go').textContent(), '계속 열기');
  await dialog.locator('.kdl-cancel').click();
  await page.waitForFunction((n) => window.KavuSuiteTabs.snapshot().tabs.length === n, before.length);
  assert.deepEqual(await tabs(), before);

  const key = await startOpen('paged.jtdc', fixture('paged.jtdc'));
  await dialog.locator('.kdl-go').waitFor();
  await dialog.locator('.kdl-go').click();
  await page.waitForFunction((k) => { const t = window.KavuSuiteTabs.snapshot().tabs.find((x) => x.key === k); return t && !t.loading; }, key);
  assert.equal((await call(key, (h) => h.read())).pages, 1200, 'the studio lays out as many pages as were counted');
  assert.deepEqual(problems.filter((p) => !/favicon/.test(p)), []);
});

test('pages counted before drawing agree with the pages the studio lays out', async () => {
  // Running text of every kind (Japanese, Korean and English words, a word longer than a line,
  // larger type, line breaks, tabs, empty lines), counted by the engine and laid out in Chromium.
  const { key, frame } = await openDoc('flowing.jtdc', fixture('flowing.jtdc'));
  const laidOut = (await call(key, (h) => h.read())).pages;
  const counted = await frame.evaluate(async (b64) => {
    const meta = (n) => new URL(document.querySelector(`meta[name="${n}"]`).content, location.href).href;
    const worker = new Worker(meta('kavu-jtd-worker'));
    const ask = (msg, transfer) => new Promise((resolve, reject) => {
      worker.onmessage = (e) => (e.data.error ? reject(new Error(e.data.error)) : resolve(e.data.body));
      worker.postMessage(msg, transfer);
    });
    const wasm = new Uint8Array(await (await fetch(meta('kavu-jtd-engine'))).arrayBuffer());
    await ask({ id: 1, op: 'init', wasm }, [wasm.buffer]);
    const doc = await ask({ id: 2, op: 'read', bytes: Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)) });
    worker.terminate();
    return doc.pages;
  }, fixture('flowing.jtdc').toString('base64'));
  assert.ok(Math.abs(counted - laidOut) <= Math.max(1, Math.round(laidOut * 0.02)), `counted ${counted}, laid out ${laidOut}`);
});

test('a size chosen at the caret applies to what is typed next; the toolbar shows the formatting at the caret', async () => {
  const { key, frame } = await openDoc('sample.jtd', fixture('sample.jtd'));
  const pressed = () => frame.evaluate(() => Object.fromEntries([...document.querySelectorAll('.jtd-format button, .jtd-align button')]
    .filter((b) => b.getAttribute('aria-pressed') === 'true').map((b) => [b.dataset.cmd, true])));
  const size = () => frame.evaluate(() => document.querySelector('select.jtd-size').value);
  // Where the caret is: the bold, centred 14 pt heading; the plain text of the second paragraph.
  await caretAtEnd(frame, 0);
  await frame.waitForFunction(() => document.querySelector('.jtd-bold').getAttribute('aria-pressed') === 'true');
  assert.deepEqual(await pressed(), { bold: true, center: true });
  assert.equal(await size(), '14');
  await caretAtEnd(frame, 1);
  await frame.waitForFunction(() => document.querySelector('.jtd-bold').getAttribute('aria-pressed') === 'false');
  assert.deepEqual(await pressed(), { left: true });
  assert.equal(await size(), '10.5');

  // With nothing selected, a size and bold are for the text typed next, also through an IME.
  await frame.selectOption('select.jtd-size', '20');
  await frame.click('button.jtd-bold');
  await page.keyboard.type('big');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.imeSetComposition', { text: 'に', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.insertText', { text: '日' });
  assert.equal(await size(), '20');
  assert.equal((await pressed()).bold, true);
  const typed = await frame.evaluate(() => {
    const p = document.querySelectorAll('.jtd-doc p')[1];
    const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
    const out = [];
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (/big|日/.test(n.data)) out.push([n.data, getComputedStyle(n.parentElement).fontSize, getComputedStyle(n.parentElement).fontWeight]);
    }
    return out;
  });
  assert.deepEqual(typed.map(([, px, w]) => [px, w]), typed.map(() => ['26.6667px', '700']), JSON.stringify(typed));
  assert.equal(typed.map(([t]) => t).join(''), 'big日');
  // The JTD form holds the size: no warning, and the saved file reads back with it.
  const saved = await exported(key, 'jtd');
  const { frame: again } = await openDoc('sized.jtd', saved);
  const back = await again.evaluate(() => [...document.querySelectorAll('.jtd-doc p')[1].querySelectorAll('span')]
    .filter((s) => s.textContent === 'big日').map((s) => [getComputedStyle(s).fontSize, getComputedStyle(s).fontWeight]));
  assert.deepEqual(back, [['26.6667px', '700']]);
});

test('a long paste becomes paragraphs in the formatting at the caret, and one undo step', async () => {
  const { key, frame } = await openDoc('sample.jtd', fixture('sample.jtd'));
  const before = await frame.evaluate(shownText);
  // The caret right after the red, italic, underlined "赤".
  await frame.evaluate(() => {
    const red = [...document.querySelectorAll('.jtd-doc span')].find((s) => s.textContent === '赤');
    document.querySelector('.jtd-doc').focus();
    getSelection().collapse(red.firstChild, 1);
  });
  const lines = ['A', '', ...Array.from({ length: 2000 }, (_, i) => `行 ${i}`), 'Z'];
  await frame.evaluate((text) => {
    const dt = new DataTransfer();
    dt.setData('text/plain', text);
    document.querySelector('.jtd-doc').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  }, lines.join('\r\n'));
  const shown = (await frame.evaluate(shownText)).split('\n');
  assert.equal(shown.length, before.split('\n').length + lines.length - 1);
  assert.equal(shown[1], '一行目⏎二行目\t赤A');
  assert.equal(shown[2], '');
  assert.equal(shown[3], '行 0');
  assert.equal(shown[2002], '行 1999');
  assert.equal(shown[2003], 'Z plain');
  const look = await frame.evaluate(() => {
    const p = document.querySelectorAll('.jtd-doc p')[500];
    const s = getComputedStyle(p.querySelector('span'));
    return [p.textContent, s.color, s.fontStyle, s.textDecorationLine, p.dataset.pageBreak || '', p.style.marginTop];
  });
  assert.deepEqual(look, ['行 497', 'rgb(192, 0, 0)', 'italic', 'underline', '', '']);
  assert.equal(await call(key, (h) => h.undo()), true);
  assert.equal(await frame.evaluate(shownText), before);
});

test('pages laid out edit by edit are the pages of the same text laid out afresh', async () => {
  const { key, frame } = await openDoc('flowing.jtdc', fixture('flowing.jtdc'));
  const layout = (f) => f.evaluate(() => ({
    pushes: [...document.querySelectorAll('.jtd-doc > p')].map((p) => p.style.marginTop),
    pages: document.querySelector('.jtd-pages').textContent,
  }));
  const settled = (f) => f.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  // New lines early on move every later paragraph; undo takes one of them back.
  await caretAtEnd(frame, 2);
  for (const text of ['挿入 한 줄', 'two', 'three']) {
    await page.keyboard.press('Enter');
    await page.keyboard.type(text);
    await settled(frame);
  }
  await call(key, (h) => h.undo());
  await caretAtEnd(frame, 0);
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('a line more');
  await settled(frame);
  const edited = await layout(frame);
  const { frame: fresh } = await openDoc('again.jtd', await exported(key, 'jtd'));
  await settled(fresh);
  assert.deepEqual(await layout(fresh), edited);
});
