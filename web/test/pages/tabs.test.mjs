// The tabbed editor in Chromium, with test editors that only this test server serves (built from
// the editor toolkit in a temporary folder, one per product; the application ships no such thing).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { useSite } from '../support/site.mjs';
import { bundleTestEditors, KIT } from '../support/editors.mjs';

const PRODUCTS = ['writer', 'hwp', 'md', 'pdf', 'spread'];

// A plain text editor: "tabs.type" types (and so dirties), "tabs.route" hands a file to the site
// the way an editor's own Open does for another product.
const engineSource = (product) => `
import { defineEditor } from ${JSON.stringify(KIT)};
export const { product, version, variant, preload, mount } = defineEditor({
  product: ${JSON.stringify(product)}, version: '0.0.0-test', entryUrl: import.meta.url, formats: ['txt'],
  async create(ctx) {
    ctx.element.innerHTML = '<div class="tx-bar" style="height:40px;background:rgb(10,20,30)"></div><textarea class="tx-doc" data-kavu-doc></textarea>';
    const area = ctx.element.querySelector('.tx-doc');
    area.addEventListener('input', () => ctx.setDirty(true));
    return {
      async open(bytes, name) {
        if (name.endsWith('.broken')) throw new Error('broken file');
        area.value = new TextDecoder().decode(bytes);
      },
      newDocument() { area.value = ''; },
      export() { return new TextEncoder().encode(area.value); },
      execute(command) { (window.__executed ||= []).push(${JSON.stringify(product)} + ':' + command); },
      setReadOnly(on) { area.readOnly = on; },
      tools: {
        'tabs.type': ({ text }) => { area.value += text; ctx.setDirty(true); return area.value; },
        'tabs.text': () => area.value,
        'tabs.route': ({ text, name }) => new Promise((resolve) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = (e) => resolve(e.data);
          ctx.emit('hostmessage', { type: 'kavu-writer-route-file', bytes: new TextEncoder().encode(text), name, port: channel.port2 });
        }),
      },
      focus() { area.focus(); },
    };
  },
});
`;

const CONVERTER_DOUBLE = `
let ready = false;
self.onmessage = (e) => {
  const m = e.data;
  if (m.op === 'init') {
    if (ready) return self.postMessage({ id: m.id, error: 'WASM already initialized' });
    ready = m.wasm instanceof Uint8Array && m.wasm[1] === 0x61;
    return self.postMessage(ready ? { id: m.id, ready: true } : { id: m.id, error: 'bad module' });
  }
  if (!ready) return self.postMessage({ id: m.id, error: 'WASM is not ready' });
  if (m.op !== 'convert') return self.postMessage({ id: m.id, error: 'Unknown operation' });
  const bytes = new TextEncoder().encode('converted ' + m.options.filename + ' ' + m.options.mode);
  self.postMessage({ id: m.id, bytes, report: { issues: [{}, {}] } }, [bytes.buffer]);
};
`;

let page;
let problems;
const choosers = [];

const site = useSite({
  overlays: async () => {
    const { overlays, dir } = await bundleTestEditors(PRODUCTS, engineSource, { name: 'kavu-tabs-editors-' });
    // A converter double beside the test spreadsheet editor, where the site looks for the shared
    // converter: it speaks the worker protocol and "converts" into a short text.
    const spread = path.join(dir, 'spread');
    fs.writeFileSync(path.join(spread, 'legacy-core.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    fs.writeFileSync(path.join(spread, 'legacy-worker.js'), CONVERTER_DOUBLE);
    const manifestFile = path.join(spread, 'manifest.json');
    const manifest = JSON.parse(fs.readFileSync(manifestFile, 'utf8'));
    manifest.assets = { ...manifest.assets, 'legacy/core.wasm': 'legacy-core.wasm', 'legacy/worker.bundle.js': 'legacy-worker.js' };
    fs.writeFileSync(manifestFile, JSON.stringify(manifest));
    return overlays;
  },
});

before(async () => {
  // No native page global: these tests hold the site to its browser behaviour (its own file chooser,
  // no move-to-window buttons); the bridge has tests of its own.
  ({ page, problems } = await site.koreanPage({ native: false }));
  // Interception must be on before the click: registering only while waiting can come too late.
  page.on('filechooser', (fc) => choosers.push(fc));
});

async function fresh(address = '/') {
  await page.goto('about:blank');
  problems.length = 0;
  await page.goto(site.origin + address);
  await page.waitForFunction(() => window.KavuSuiteTabs);
}

const tabs = () => page.evaluate(() => window.KavuSuiteTabs.snapshot());
const ready = (key) => page.waitForFunction((k) => {
  const t = window.KavuSuiteTabs.snapshot().tabs.find((x) => x.key === k);
  return t && !t.loading;
}, key);
const open = (name, text = 'hello') => page.evaluate(([n, s]) => window.KavuSuiteTabs.open(new File([s], n)), [name, text]);
const tool = (key, name, args = {}) => page.evaluate(async ([k, n, a]) => {
  const ed = await import('/v/72f2c8a142/app/editors.js');
  return ed.handleOfKey(k).call(n, a);
}, [key, name, args]);
const toasts = () => page.evaluate(() => [...document.querySelectorAll('#toasts .toast')].map((x) => x.textContent));
const realProblems = () => problems.filter((p) => !/favicon|beacon/.test(p));

test('a new tab is reused for the next file of its engine only', async () => {
  await fresh('/');
  assert.equal(await page.title(), 'KAVU Suite — 설치 없이 쓰는 무료 웹 오피스 | 한글·워드·엑셀·PPT·PDF 편집');
  const k1 = await page.evaluate(() => window.KavuSuiteTabs.newDocument('writer'));
  assert.equal(k1, 't1');
  assert.equal(new URL(page.url()).pathname, '/writer');
  let snap = await tabs();
  assert.equal(snap.tabs[0].pristine, true);
  assert.equal(snap.tabs[0].name, '새 문서.docx');
  assert.equal(await page.title(), '새 문서.docx');

  const k2 = await open('notes.hwp');
  assert.equal(k2, 't2');
  await page.evaluate(() => window.KavuSuiteTabs.activate('t1'));
  const k3 = await open('report.docx', 'report body');
  assert.equal(k3, 't1');
  await ready('t1');
  snap = await tabs();
  assert.deepEqual(snap.tabs.map((x) => [x.key, x.id, x.name, x.pristine]), [
    ['t1', 'writer', 'report.docx', false], ['t2', 'hwp', 'notes.hwp', false],
  ]);
  assert.equal(snap.activeKey, 't1');
  assert.equal(await tool('t1', 'tabs.text'), 'report body');
  const host = await page.evaluate(() => {
    const h = document.getElementById('editor-t1');
    return { cls: h.className, tab: h.dataset.docTab, app: h.dataset.app, editor: h.dataset.editor, inert: h.inert, role: h.getAttribute('role') };
  });
  assert.deepEqual(host, { cls: 'editor-host is-active', tab: 't1', app: 'writer', editor: 'writer', inert: false, role: 'tabpanel' });
  assert.equal(await page.evaluate(() => document.getElementById('editor-t2').inert), true);
  assert.deepEqual(realProblems(), []);
});

test('closing: the right neighbour, then the left, then the home; a changed tab asks first', async () => {
  await fresh('/');
  for (const name of ['a.md', 'b.md', 'c.md']) await open(name);
  await page.evaluate(() => window.KavuSuiteTabs.activate('t2'));
  await ready('t2');
  assert.equal(await page.evaluate(() => window.KavuSuiteTabs.close('t2')), true);
  assert.equal((await tabs()).activeKey, 't3');
  await ready('t3');

  await tool('t3', 'tabs.type', { text: 'changed' });
  assert.equal(await page.title(), 'c.md ●');
  assert.match(await page.locator('#tabs .tab[data-key="t3"]').getAttribute('class'), /^tab is-dirty is-active/);
  // The tab takes the colour at the top of its editor, with white text on a dark one.
  await page.waitForFunction(() => document.querySelector('#tabs .tab[data-key="t3"]').classList.contains('has-colour'));
  assert.deepEqual(await page.locator('#tabs .tab[data-key="t3"]').evaluate((el) => [el.style.background, el.style.color]),
    ['rgb(10, 20, 30)', 'rgb(255, 255, 255)']);
  const closing = page.evaluate(() => window.KavuSuiteTabs.close('t3'));
  await page.locator('#dlg[open]').waitFor();
  assert.equal(await page.locator('#dlg .dlg-title').textContent(), '저장하지 않은 변경이 있습니다');
  assert.equal(await page.locator('#dlg .dlg-body').textContent(), 'c.md의 변경 내용을 아직 저장하지 않았습니다. 탭을 닫으면 지금 내용은 사라집니다.');
  assert.deepEqual(await page.locator('#dlg .dlg-buttons button').allTextContents(), ['취소', '저장하지 않고 닫기', '저장하고 닫기']);
  await page.locator('#dlg .dlg-buttons button', { hasText: '취소' }).click();
  assert.equal(await closing, false);
  assert.equal(await tool('t3', 'tabs.text'), 'hellochanged');

  const again = page.evaluate(() => window.KavuSuiteTabs.close('t3'));
  await page.locator('#dlg .dlg-buttons button', { hasText: '저장하지 않고 닫기' }).click();
  assert.equal(await again, true);
  assert.equal((await tabs()).activeKey, 't1');
  assert.equal(await page.evaluate(() => window.KavuSuiteTabs.close('t1')), true);
  const snap = await tabs();
  assert.equal(snap.tabs.length, 0);
  assert.equal(snap.rail, 'home');
  assert.equal(new URL(page.url()).pathname, '/');
  assert.equal(await page.title(), 'KAVU Suite — 설치 없이 쓰는 무료 웹 오피스 | 한글·워드·엑셀·PPT·PDF 편집');
});

test('views follow history, and the address ?new=md starts a Markdown document on /writer', async () => {
  await fresh('/writer?new=md');
  await page.waitForFunction(() => window.KavuSuiteTabs.snapshot().tabs.length === 1);
  assert.equal(new URL(page.url()).pathname + new URL(page.url()).search, '/writer');
  assert.equal((await tabs()).tabs[0].id, 'md');
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('in-editor')), true);

  await page.locator('.tab-home').click();
  assert.equal(new URL(page.url()).pathname, '/');
  assert.equal((await tabs()).activeKey, null);
  assert.equal(await page.evaluate(() => document.getElementById('view-editors').inert), true);
  await page.goBack();
  await page.waitForFunction(() => window.KavuSuiteTabs.snapshot().activeKey === 't1');
  assert.equal(new URL(page.url()).pathname, '/writer');
  await page.goForward();
  await page.waitForFunction(() => window.KavuSuiteTabs.snapshot().activeKey === null);
  assert.equal((await tabs()).tabs.length, 1, 'tabs survive the home');

  await fresh('/spread');
  await page.waitForFunction(() => window.KavuSuiteTabs.snapshot().tabs.length === 1);
  assert.equal((await tabs()).tabs[0].id, 'spread');
  await fresh('/nowhere?x=1');
  assert.equal(new URL(page.url()).pathname + new URL(page.url()).search, '/?x=1');
  assert.equal((await tabs()).tabs.length, 0);
});

test('the gate holds new tabs; a failed mount offers retry and reload', async () => {
  await fresh('/');
  await page.evaluate(() => {
    window.__gated = [];
    window.KavuSuiteTabs.setGate((q) => { window.__gated.push(q); return true; });
  });
  assert.equal(await page.evaluate(() => window.KavuSuiteTabs.newDocument('present')), false);
  assert.deepEqual(await page.evaluate(() => window.__gated), [{ kind: 'new', target: 'slides', rail: 'present' }]);
  assert.equal((await tabs()).tabs.length, 0);
  await page.evaluate(() => window.KavuSuiteTabs.setGate(null));

  // The presentation engine is not served: the tab stays with the loader's error and two buttons.
  let asked = 0;
  await page.route('**/slides/slides.embed.js*', (route) => {
    asked++;
    return route.fulfill({ status: 404, body: 'missing' });
  });
  assert.equal(await page.evaluate(() => window.KavuSuiteTabs.newDocument('present')), false);
  const snap = await tabs();
  assert.deepEqual(snap.tabs.map((x) => [x.id, x.failed, x.loading]), [['slides', true, true]]);
  const box = page.locator('#editor-t1 .ed-fail');
  assert.equal(await box.locator('h2').textContent(), 'KAVU Present를 불러오지 못했습니다');
  assert.match(await box.locator('.ed-fail-error').textContent(), /KAVU slides 편집기를 불러오지 못했습니다/);
  assert.deepEqual(await box.locator('button').allTextContents(), ['다시 시도', '새로 고침']);
  assert.equal(await box.locator('button').first().getAttribute('data-retry'), 't1');
  const before = asked;
  await box.locator('button').first().click();
  for (let i = 0; i < 100 && asked === before; i++) await page.waitForTimeout(50);
  await page.waitForFunction(() => window.KavuSuiteTabs.snapshot().tabs[0].failed);
  assert.ok(asked > before, 'retry fetches again');
});

test('an editor hands a file of another product over; the untouched sender closes', async () => {
  await fresh('/');
  const md = await page.evaluate(() => window.KavuSuiteTabs.newDocument('md'));
  const reply = await tool(md, 'tabs.route', { text: '%PDF-1.7', name: 'scan.pdf' });
  assert.deepEqual(reply, { ok: true });
  const snap = await tabs();
  assert.deepEqual(snap.tabs.map((x) => [x.id, x.name]), [['pdf', 'scan.pdf']]);
  assert.equal(snap.rail, 'pdf');
  assert.equal(new URL(page.url()).pathname, '/pdf');

  await ready(snap.activeKey);
  const refused = await tool(snap.activeKey, 'tabs.route', { text: 'zz', name: 'virus.exe' });
  assert.deepEqual(refused, { ok: false, error: '문서 열기가 취소되었거나 파일을 열 수 없습니다.' });
});

test('word rules and unknown formats show their notices', async () => {
  await fresh('/');
  assert.equal(await open('~$draft.docx'), false);
  assert.equal(await open('movie.mkv'), false);
  const shown = await toasts();
  assert.match(shown[0], /^~\$draft\.docx을\(를\) 열 수 없습니다\.Word가 문서를 열어 둘 때 만드는 임시 잠금 파일/);
  assert.match(shown[1], /^movie\.mkv은\(는\) 열 수 없는 형식입니다\.HWP·HWPX·DOCX·DOC·MD·JTD · XLSX/);
  const key = await page.evaluate(() => window.KavuSuiteTabs.open(new File(['PK\u0003\u0004rest'], 'really.doc')));
  assert.equal((await tabs()).tabs.find((x) => x.key === key).name, 'really.docx');
  // An old binary Word file is converted into a DOCX copy (by the converter double here); when
  // the converter cannot be fetched, it fails with the converter's text and opens nothing. An
  // encrypted package is refused before any of that.
  const cfb = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
  const converted = await page.evaluate((b) => window.KavuSuiteTabs.open(new File([new Uint8Array(b)], 'old.doc')), cfb);
  await ready(converted);
  assert.equal((await tabs()).tabs.find((x) => x.key === converted).name, 'old.docx');
  assert.equal(await tool(converted, 'tabs.text'), 'converted old.doc best-effort');
  assert.ok((await toasts()).includes('DOC를 old.docx로 바꿔 열었습니다.변환 경고 2건 — 일부 서식이 다를 수 있습니다. 저장하면 DOCX로 내려받습니다.×'));

  await fresh('/');
  await page.route('**/spread/manifest.json', (r) => r.fulfill({ status: 404, body: '' }));
  assert.equal(await page.evaluate((b) => window.KavuSuiteTabs.open(new File([new Uint8Array(b)], 'old.doc')), cfb), false);
  await page.unroute('**/spread/manifest.json');
  assert.ok((await toasts()).includes('DOC 파일을 바꾸지 못했습니다.변환기를 받지 못했습니다.×'));
  const locked = [...cfb, ...[...'EncryptedPackage'].flatMap((c) => [c.charCodeAt(0), 0])];
  assert.equal(await page.evaluate((b) => window.KavuSuiteTabs.open(new File([new Uint8Array(b)], 'locked.doc')), locked), false);
  assert.match((await toasts()).at(-1), /^locked\.doc을\(를\) 열 수 없습니다\.암호로 보호된 문서입니다/);
  assert.equal((await tabs()).tabs.length, 0);
  // A name that is markup stays text in the notice.
  await open('<img src=x onerror=window.__x=1>.zzz');
  assert.equal(await page.evaluate(() => document.querySelector('#toasts img')), null);
});

test('dropping files opens the first and tells about the rest', async () => {
  await fresh('/');
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File(['one'], 'one.md'));
    dt.items.add(new File(['two'], 'two.md'));
    document.body.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true, cancelable: true }));
    window.__dt = dt;
  });
  assert.equal(await page.locator('#veil').isVisible(), true);
  await page.evaluate(() => document.getElementById('veil').dispatchEvent(new DragEvent('drop', { dataTransfer: window.__dt, bubbles: true, cancelable: true })));
  await page.waitForFunction(() => window.KavuSuiteTabs.snapshot().tabs.length === 1);
  assert.equal(await page.locator('#veil').isVisible(), false);
  assert.equal((await tabs()).tabs[0].name, 'one.md');
  assert.match((await toasts()).at(-1), /^한 번에 한 파일씩 엽니다\.one\.md을\(를\) 열었습니다\. 나머지 1개는/);

  // Without drag-over events the overlay leaves by itself.
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File(['x'], 'x.md'));
    document.body.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  await page.locator('#veil').waitFor({ state: 'hidden', timeout: 3000 });
});

test('the task finder: "/" opens it, search finds, Enter chooses', async () => {
  await fresh('/');
  await page.locator('body').click({ position: { x: 5, y: 300 } });
  await page.keyboard.press('/');
  await page.locator('#palette').waitFor();
  assert.deepEqual(await page.locator('#results .task').evaluateAll((els) => els.map((e) => e.dataset.task)),
    ['hwp', 'sign', 'excel', 'merge', 'new-doc']);
  assert.equal(await page.locator('#cats button').count(), 5);
  await page.locator('#q').fill('PDF 서명');
  assert.deepEqual(await page.locator('#results .task').evaluateAll((els) => els.map((e) => e.dataset.task)), ['sign']);
  await page.locator('#q').fill('signature');
  assert.equal(await page.locator('#results .task').first().getAttribute('data-task'), 'sign');
  await page.locator('#q').fill('');
  await page.keyboard.press('Tab'); // categories: "open"
  assert.deepEqual(await page.locator('#results .task').evaluateAll((els) => els.map((e) => e.dataset.task)),
    ['hwp', 'word', 'excel', 'ppt', 'pdf-text']);
  await page.keyboard.press('ArrowDown');
  choosers.length = 0;
  await page.keyboard.press('Enter');
  for (let i = 0; i < 100 && !choosers.length; i++) await page.waitForTimeout(50);
  assert.equal(choosers.length, 1);
  assert.equal(await page.locator('#palette').isVisible(), false);
  assert.equal(await page.locator('#file-input').getAttribute('accept'), '.hwp,.hwpx,.docx,.dotx,.docm,.dotm,.doc,.dot,.md,.markdown,.mdown,.mkd,.mkdn,.mdwn,.mdtxt,.mdtext,.mdx,.jtd,.jtt,.jtdc,.jttc,.odt,.ott,.txt,.rtf,.html,.htm,.hml');
  assert.match((await toasts()).at(-1), /워드 문서 고치기/);

  // A make task starts a new document; Writer asks for the format first.
  await page.keyboard.press('Control+K');
  await page.locator('#q').fill('새 표');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.KavuSuiteTabs.snapshot().tabs.length === 1);
  assert.equal((await tabs()).tabs[0].id, 'spread');
});

test('tabs reorder by keys, print through the editor, and the writer format choice', async () => {
  await fresh('/');
  for (const n of ['a.md', 'b.md', 'c.md']) await open(n);
  await ready('t3');
  await page.locator('#tabs .tab[data-key="t3"]').focus();
  await page.keyboard.press('Control+Shift+ArrowLeft');
  assert.deepEqual((await tabs()).tabs.map((x) => x.key), ['t1', 't3', 't2']);
  await page.evaluate(async () => (await import('/v/72f2c8a142/app/editors.js')).moveTab('t1', 99));
  assert.deepEqual((await tabs()).tabs.map((x) => x.key), ['t3', 't2', 't1']);

  await page.evaluate(() => window.KavuSuiteTabs.newDocument('writer'));
  await page.waitForFunction(() => !window.KavuSuiteTabs.snapshot().tabs.at(-1).loading);
  await page.keyboard.press('Control+P');
  assert.deepEqual(await page.evaluate(() => window.__executed), ['writer:print']);

  await page.locator('#tab-add').click();
  await page.locator('#add-menu [data-writer-create]').click();
  await page.locator('#writer-create[open]').waitFor();
  await page.locator('#writer-create button[value="hwp"]').click();
  await page.waitForFunction(() => window.KavuSuiteTabs.snapshot().tabs.length === 5);
  assert.equal((await tabs()).tabs.at(-1).id, 'hwp');
});

test('theme and pop-out reach every tab', async () => {
  await fresh('/');
  await open('a.md');
  await open('b.pdf', '%PDF-1.4');
  await ready('t1');
  await ready('t2');
  await page.locator('#tab-gear').click();
  await page.locator('#rail-menu [data-mode="dark"]').click();
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.editor-host .kavu-embed')].map((e) => e.getAttribute('data-theme'))), ['dark', 'dark']);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#rail-menu').isVisible(), false);

  await page.evaluate(() => { window.__popped = []; window.KavuSuiteTabs.setPopOut((k) => window.__popped.push(k)); });
  assert.equal(await page.locator('#tabs .tab.has-pop').count(), 2);
  // The sign is drawn, so it never falls back to a missing-glyph box.
  assert.ok((await page.locator('#tabs .tab[data-key="t1"] .tab-pop svg').boundingBox()).width > 8);
  await page.locator('#tabs .tab[data-key="t1"] .tab-pop').click();
  assert.deepEqual(await page.evaluate(() => window.__popped), ['t1']);
  await page.evaluate(() => window.KavuSuiteTabs.setPopOut(null));
  assert.equal(await page.locator('#tabs .tab-pop').count(), 0);
});

test('reading mode and immersive editors', async () => {
  await fresh('/');
  const key = await open('a.md');
  await ready(key);
  const seen = await page.evaluate(async () => {
    const ed = await import('/v/72f2c8a142/app/editors.js');
    const events = [];
    document.addEventListener('kavu-reading-change', (e) => events.push(e.detail));
    await ed.setReading('md', true);
    const during = [document.querySelector('.tx-doc').readOnly, ed.readingOf('md')];
    await ed.setReading('md', false);
    return { events, during, after: document.querySelector('.tx-doc').readOnly };
  });
  assert.deepEqual(seen, { events: [{ id: 'md', reading: true }, { id: 'md', reading: false }], during: [true, true], after: false });

  await page.evaluate((k) => document.querySelector(`#editor-${k} .tx-doc`).dispatchEvent(new CustomEvent('kavu-immersive', { detail: { on: true }, bubbles: true })), key);
  assert.equal(await page.evaluate((k) => document.getElementById(`editor-${k}`).hasAttribute('data-suite-immersive'), key), true);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('ed-immersive')), true);
  assert.equal(await page.locator('#tabbar').isVisible(), false);
  await page.evaluate((k) => document.querySelector(`#editor-${k} .tx-doc`).dispatchEvent(new CustomEvent('kavu-immersive', { detail: { on: false }, bubbles: true })), key);
  assert.equal(await page.locator('#tabbar').isVisible(), true);
});

test('many tabs make the bar dense; hovering shows the name bubble inside the window', async () => {
  await fresh('/');
  await page.setViewportSize({ width: 520, height: 600 });
  try {
    for (let i = 1; i <= 8; i++) await open(`long document name number ${i}.md`);
    await page.waitForFunction(() => document.getElementById('tabs').classList.contains('is-dense'));
    const first = page.locator('#tabs .tab[data-key="t1"]');
    await first.hover();
    const tip = await page.evaluate(() => {
      const el = document.getElementById('tab-tip');
      const r = el.getBoundingClientRect();
      return { hidden: el.hidden, text: el.textContent, left: r.left, right: r.right };
    });
    assert.equal(tip.hidden, false);
    assert.equal(tip.text, 'long document name number 1.md');
    assert.ok(tip.left >= 8 && tip.right <= 520 - 8, JSON.stringify(tip));
    await page.evaluate(() => window.KavuSuiteTabs.activate('t1'));
    assert.ok(await page.locator('#tabs .tab[data-key="t1"] .tab-name').isVisible());
  } finally {
    await page.setViewportSize({ width: 1280, height: 720 });
  }
});

test('dragging a tab at least 6 px reorders it; a smaller move is a click', async () => {
  await fresh('/');
  for (const n of ['a.md', 'b.md', 'c.md']) await open(n);
  // A tab that finishes loading draws the strip again: measure once all three have settled.
  for (const k of ['t1', 't2', 't3']) await ready(k);
  const box = async (k) => {
    const tab = page.locator(`#tabs .tab[data-key="${k}"]`);
    for (;;) {
      await tab.waitFor();
      const b = await tab.boundingBox();
      if (b) return b;
    }
  };
  const a = await box('t1');
  const c = await box('t3');
  await page.mouse.move(a.x + 10, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + 14, a.y + a.height / 2);
  await page.mouse.up();
  assert.deepEqual((await tabs()).tabs.map((x) => x.key), ['t1', 't2', 't3']);
  assert.equal((await tabs()).activeKey, 't1');

  await page.mouse.move(a.x + 10, a.y + a.height / 2);
  await page.mouse.down();
  for (let x = a.x + 10; x <= c.x + c.width - 4; x += 20) await page.mouse.move(x, a.y + a.height / 2);
  await page.mouse.move(c.x + c.width - 4, a.y + a.height / 2);
  await page.mouse.up();
  assert.deepEqual((await tabs()).tabs.map((x) => x.key), ['t2', 't3', 't1']);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#stage .editor-host')].map((h) => h.dataset.docTab)), ['t2', 't3', 't1']);
});
