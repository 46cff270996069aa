// Notes in Chromium: where they are offered, a document bound into a picture PDF opened with the
// pen, new and kept notebooks, and what goes wrong.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useSite } from '../support/site.mjs';
import { bundleTestEditors } from '../support/editors.mjs';
import { phoneEngineSource } from '../fixtures/phone-engine.mjs';
import { nativeStandIn } from '../fixtures/bridge/native-stand-in.mjs';

const site = useSite({
  overlays: async () => (await bundleTestEditors(['writer', 'spread', 'pdf'], phoneEngineSource, { name: 'kavu-note-editors-' })).overlays,
});

const IPAD = 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1';
const ANDROID = 'Mozilla/5.0 (Linux; Android 14; SM-X710) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';
const DESKTOP = { viewport: { width: 1200, height: 800 } };

async function start(url, options = DESKTOP, { replies = null } = {}) {
  const s = await site.koreanPage({ native: false, ...options });
  if (replies) await s.context.addInitScript(nativeStandIn, { replies });
  await s.page.goto(site.origin + url);
  await s.page.waitForFunction(() => window.KavuSuiteTabs);
  return s;
}

const openFile = (page, name, text = 'hello') => page.evaluate(([n, s]) => window.KavuSuiteTabs.open(new File([s], n)), [name, text]);
const settled = (page) => page.waitForFunction(() => window.KavuSuiteTabs.snapshot().tabs.every((x) => !x.loading));
const opened = (page) => page.evaluate(() => (window.__ed ? window.__ed.opened.filter((o) => o.product === 'pdf') : []));
const toasts = (page) => page.evaluate(() => [...document.querySelectorAll('#toasts .toast')].map((x) => x.textContent));
const pages = (pdf) => [...pdf.text.matchAll(/\/Type \/Page \/Parent 2 0 R \/MediaBox \[([^\]]*)\]/g)].map((m) => m[1]);

test('notes are offered on tablets and when forced, never on desktops or phones by themselves', async () => {
  const cases = [
    // [what, context, address, stored "kavu-pdf-note", offered]
    ['desktop', DESKTOP, '/', null, false],
    ['desktop, note=1', DESKTOP, '/?note=1', null, true],
    ['desktop, stored on', DESKTOP, '/', 'on', true],
    ['desktop, stored on, note=0', DESKTOP, '/?note=0', 'on', false],
    ['iPad', { userAgent: IPAD, hasTouch: true, viewport: { width: 820, height: 1180 } }, '/', null, true],
    ['iPad, stored off', { userAgent: IPAD, hasTouch: true, viewport: { width: 820, height: 1180 } }, '/', 'off', false],
    ['Android tablet', { userAgent: ANDROID, hasTouch: true, viewport: { width: 800, height: 1280 } }, '/', null, true],
    ['Android phone', { userAgent: ANDROID, hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 } }, '/', null, false],
  ];
  for (const [what, options, url, stored, offered] of cases) {
    const s = await start(url, options);
    if (stored) {
      await s.page.evaluate((v) => localStorage.setItem('kavu-pdf-note', v), stored);
      await s.page.reload();
      await s.page.waitForFunction(() => window.KavuSuiteTabs);
    }
    const got = await s.page.evaluate(() => [document.documentElement.classList.contains('note-ok'), typeof window.KavuSuiteNote,
      !!document.getElementById('tab-note'), !!document.querySelector('#content .note-open')]);
    assert.deepEqual(got, offered ? [true, 'object', true, true] : [false, 'undefined', false, false], what);
    await s.context.close();
  }
});

test('노트하기 binds the rendered pages into a picture PDF and opens it with the pen', async () => {
  const cases = [
    // [file, render scale, page box in points for a 400 × 600 picture]
    ['보고서.docx', 2, '0 0 150 225'],
    ['표.xlsx', 1.5, '0 0 200 300'],
  ];
  for (const [name, scale, box] of cases) {
    const s = await start('/?note=1');
    const { page } = s;
    await openFile(page, name);
    await settled(page);
    await page.locator('#tab-note').click();
    await page.waitForFunction(() => window.__ed.tools.includes('pen:true'));
    const [pdf] = await opened(page);
    assert.equal(pdf.name, name.replace(/\.[^.]+$/, '.pdf'));
    assert.equal(pdf.head, '%PDF-1.4');
    assert.deepEqual(pages(pdf), [box, box]);
    assert.equal((pdf.text.match(/\/Filter \/DCTDecode/g) || []).length, 2);
    assert.deepEqual(await page.evaluate(() => window.__ed.rendered), [{ scale }]);
    const snap = await page.evaluate(() => window.KavuSuiteTabs.snapshot());
    assert.deepEqual(snap.tabs.map((x) => x.id), [name.endsWith('xlsx') ? 'spread' : 'writer', 'pdf']);
    assert.equal(snap.active, 'pdf');
    // The button is for documents only, not for the notebook itself.
    assert.equal(await page.locator('#tab-note').isHidden(), true);
    assert.deepEqual(s.problems.filter((p) => !/favicon/.test(p)), []);
    await s.context.close();
  }
});

test('a document that does not render tells so and opens nothing', async () => {
  const s = await start('/?note=1');
  const { page } = s;
  await openFile(page, '깨짐.docx', 'broken');
  await settled(page);
  await page.locator('#tab-note').click();
  await page.waitForFunction(() => document.querySelector('#toasts .toast.is-error'));
  assert.deepEqual(await toasts(page), ['노트를 만들지 못했습니다.그리기 실패×']);
  assert.deepEqual((await page.evaluate(() => window.KavuSuiteTabs.snapshot())).tabs.map((x) => x.id), ['writer']);
  await s.context.close();
});

test('a new notebook is one blank A4 page; an empty store says so', async () => {
  const s = await start('/?note=1');
  const { page } = s;
  assert.equal(await page.evaluate(() => window.KavuSuiteNote.open()), false);
  assert.deepEqual(await toasts(page), ['아직 노트가 없습니다. 문서에서 노트하기를 눌러 시작해 보세요.×']);
  // The untouched PDF tab that open() brought up is the one create() uses.
  const key = await page.evaluate(() => window.KavuSuiteNote.create());
  const [pdf] = await opened(page);
  assert.equal(pdf.name, '새 노트.pdf');
  assert.deepEqual(pages(pdf), ['0 0 595.28 841.89']);
  const snap = await page.evaluate(() => window.KavuSuiteTabs.snapshot());
  assert.deepEqual([snap.tabs.length, snap.activeKey], [1, key]);
  assert.deepEqual(await page.evaluate(() => window.__ed.tools), ['notebooks', 'pen:true']);
  await s.context.close();
});

test('a kept notebook opens from the application notes store', async () => {
  const source = [...Buffer.from('%PDF-1.4\n% kept\n')];
  const s = await start('/?note=1', DESKTOP, {
    replies: {
      note_read_text: { ok: JSON.stringify({ title: '회의/메모 v1.2' }) },
      note_read: [{ bytes: source }, { err: 'not-found: books/b1/source.pdf' }],
    },
  });
  const { page } = s;
  await page.evaluate(() => { window.__notebooks = { kind: 'app', books: ['b1', '../etc'] }; });
  const done = page.evaluate(() => window.KavuSuiteNote.open());
  await page.locator('#dlg .dlg-buttons button', { hasText: '회의/메모 v1.2' }).click();
  assert.ok(await done);
  const [pdf] = await opened(page);
  // The title names the file, without a folder part.
  assert.deepEqual([pdf.name, pdf.size], ['회의_메모 v1.2.pdf', source.length]);
  const asked = await page.evaluate(() => window.__calls.filter((c) => c.cmd.startsWith('note_')).map((c) => [c.cmd, c.args.path]));
  assert.deepEqual(asked, [['note_read_text', 'books/b1/meta.json'], ['note_read', 'books/b1/source.pdf']]);

  // The second time the source is gone: a clear error, nothing opened.
  const again = page.evaluate(() => window.KavuSuiteNote.open());
  await page.locator('#dlg .dlg-buttons button', { hasText: '회의/메모 v1.2' }).click();
  assert.equal(await again, false);
  assert.match((await toasts(page)).at(-1), /^노트를 열지 못했습니다\.회의\/메모 v1\.2의 원본 PDF가 없습니다\./);
  await s.context.close();
});
