// The phone layout and the touch refinements in Chromium, with test editors that carry the chrome
// they act on (ribbon, ruler, status row, zoom controls).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useSite } from '../support/site.mjs';
import { bundleTestEditors } from '../support/editors.mjs';
import { phoneEngineSource } from '../fixtures/phone-engine.mjs';

const site = useSite({
  overlays: async () => (await bundleTestEditors(['writer', 'spread', 'slides', 'pdf'], phoneEngineSource, { name: 'kavu-phone-editors-' })).overlays,
});

const PHONE = { viewport: { width: 390, height: 760 }, hasTouch: true, isMobile: true };
const DESKTOP = { viewport: { width: 1200, height: 800 } };

// Records the phone-layout events from the very start of each page.
function recordChanges() {
  window.__changes = [];
  document.addEventListener('kavu-mobile-change', (e) => window.__changes.push(e.detail));
}

async function start(url, options = {}, { native = false } = {}) {
  const s = await site.koreanPage({ native, ...options });
  await s.context.addInitScript(recordChanges);
  await s.page.goto(site.origin + url);
  await s.page.waitForFunction(() => window.KavuSuiteTabs && window.KavuSuiteMobile);
  return s;
}

const layout = (page) => page.evaluate(() => ({
  on: document.documentElement.classList.contains('m-on'),
  bar: !!document.getElementById('m-bar'),
  active: window.KavuSuiteMobile.active,
  choice: window.KavuSuiteMobile.choice,
  changes: window.__changes,
}));

const openFile = (page, name, text = 'hello') => page.evaluate(async ([n, s]) => {
  const key = await window.KavuSuiteTabs.open(new File([s], n));
  await new Promise((resolve) => {
    const done = () => window.KavuSuiteTabs.snapshot().tabs.some((x) => x.key === key && !x.loading);
    if (done()) return resolve();
    const stop = window.KavuSuiteTabs.onChange(() => { if (done()) { stop(); resolve(); } });
  });
  return key;
}, [name, text]);

const realProblems = (problems) => problems.filter((p) => !/favicon/.test(p));

test('the site starts the phone layout by device, query parameter and session choice', async () => {
  const cases = [
    // [what, context, address, stored session choice, on]
    ['touch phone', PHONE, '/', null, true],
    ['touch phone, mobile=0', PHONE, '/?mobile=0', null, false],
    ['desktop, mobile=1', DESKTOP, '/?mobile=1', null, true],
    ['desktop', DESKTOP, '/', null, false],
    ['touch phone, chose the desktop layout', PHONE, '/', '0', false],
    ['desktop, chose the phone layout over mobile=0', DESKTOP, '/?mobile=0', '1', true],
  ];
  for (const [what, options, url, choice, on] of cases) {
    const s = await start(url, options);
    if (choice !== null) {
      await s.page.evaluate((v) => sessionStorage.setItem('kavu-suite-mobile', v), choice);
      await s.page.reload();
      await s.page.waitForFunction(() => window.KavuSuiteMobile);
    }
    const got = await layout(s.page);
    assert.deepEqual([got.on, got.bar, got.active], [on, on, on], what);
    assert.equal(got.choice, choice === null ? null : choice === '1', what);
    assert.deepEqual(got.changes, on ? [{ active: true, by: 'start' }] : [], what);
    assert.deepEqual(realProblems(s.problems), [], what);
    await s.context.close();
  }
});

test('in the application the window decides at 600 px, widths only, until the user chooses', async () => {
  const s = await start('/writer', { viewport: { width: 1100, height: 560 } }, { native: true });
  const { page } = s;
  assert.equal((await layout(page)).on, true);
  // Only the height changes: nothing happens.
  await page.setViewportSize({ width: 1100, height: 760 });
  await page.waitForTimeout(500);
  assert.equal((await layout(page)).on, true);
  await page.setViewportSize({ width: 1000, height: 760 });
  await page.waitForFunction(() => !document.documentElement.classList.contains('m-on'));
  assert.equal(await page.locator('#m-bar').count(), 0);
  await page.setViewportSize({ width: 560, height: 760 });
  await page.waitForFunction(() => document.documentElement.classList.contains('m-on'));
  // The user asks for the desktop layout from the more menu: the window no longer decides.
  await page.locator('#m-bar [data-m=more]').click();
  await page.locator('#m-more [data-m=desktop]').click();
  await page.setViewportSize({ width: 500, height: 700 });
  await page.waitForTimeout(500);
  const got = await layout(page);
  assert.deepEqual([got.on, got.choice], [false, false]);
  assert.deepEqual(got.changes.map((c) => `${c.by}:${c.active}`), ['api:true', 'api:false', 'api:true', 'user:false']);
  const marks = await page.evaluate(() => window.KavuApp.marks.filter((m) => m.what === 'mobile:switch').map((m) => m.want));
  assert.deepEqual(marks, [true, false, true]);
  await s.context.close();
});

test('a file is first read; Edit, 완료, find, save, theme and back work from the rows', async () => {
  const s = await start('/', PHONE);
  const { page } = s;
  await openFile(page, '보고서.docx', 'hello world');
  await page.waitForFunction(() => document.documentElement.classList.contains('m-reading'));
  assert.equal(await page.locator('#m-bar .m-name').textContent(), '보고서.docx');
  const chrome = () => page.evaluate(() => ['.ribbon-body', '.ruler', '.status-bar', '.ribbon-tabs']
    .map((sel) => getComputedStyle(document.querySelector(`.editor-host.is-active ${sel}`)).display !== 'none'));
  assert.deepEqual(await chrome(), [false, false, false, false]);
  assert.equal(await page.locator('#m-bar [data-m=done]').isVisible(), false);

  await page.locator('#m-find input').fill('world');
  await page.locator('#m-find input').press('Enter');
  await page.waitForFunction(() => window.__ed.executed.includes('find:world'));

  await page.locator('#m-find [data-m=edit]').click();
  await page.waitForFunction(() => !document.documentElement.classList.contains('m-reading'));
  // Editing: the ribbon tabs and one tool row; rulers and status stay away.
  assert.deepEqual(await chrome(), [true, false, false, true]);
  assert.equal(await page.locator('#m-find').isVisible(), false);
  await page.locator('#m-bar [data-m=done]').click();
  await page.waitForFunction(() => document.documentElement.classList.contains('m-reading'));
  assert.deepEqual(await page.evaluate(() => window.__ed.readOnly), [true, false, true]);

  const download = page.waitForEvent('download');
  await page.locator('#m-bar [data-m=save]').click();
  assert.equal((await download).suggestedFilename(), '보고서.docx');

  await page.locator('#m-bar [data-m=more]').click();
  await page.locator('#m-more [data-m=theme]').click();
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  await page.locator('#m-bar [data-m=more]').click();
  await page.locator('#m-more [data-m=flow]').click();
  assert.equal(await page.evaluate(() => localStorage.getItem('kavu-suite-mobile-flow')), 'paper');
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('m-paper')), true);

  // A new empty document starts in editing.
  await page.evaluate(() => window.KavuSuiteTabs.newDocument('spread'));
  await page.waitForFunction(() => window.KavuSuiteTabs.snapshot().tabs.every((x) => !x.loading));
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('m-reading')), false);
  await page.locator('#m-bar [data-m=back]').click();
  await page.waitForFunction(() => !document.documentElement.classList.contains('in-editor'));
  assert.deepEqual(realProblems(s.problems), []);
  await s.context.close();
});

test('opening straight into editing, and leaving the phone layout ends reading', async () => {
  const s = await start('/', PHONE);
  const { page } = s;
  await page.evaluate(() => localStorage.setItem('kavu-suite-open-mode', 'edit'));
  await openFile(page, 'a.docx');
  await page.waitForTimeout(100);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('m-reading')), false);
  await page.evaluate(() => localStorage.setItem('kavu-suite-open-mode', 'read'));
  // A file that lands in an untouched new tab is read as well.
  await page.evaluate(() => window.KavuSuiteTabs.newDocument('spread'));
  await openFile(page, 'b.xlsx');
  assert.equal(await page.evaluate(() => window.KavuSuiteTabs.snapshot().tabs.length), 2);
  await page.waitForFunction(() => document.documentElement.classList.contains('m-reading'));
  await page.evaluate(() => window.KavuSuiteMobile.set(false));
  await page.waitForFunction(() => window.__ed.readOnly.at(-1) === false);
  assert.deepEqual(await page.evaluate(() => [...document.documentElement.classList].filter((c) => ['m-on', 'm-reading', 'm-land'].includes(c))), []);
  assert.equal(await page.locator('#m-find').count(), 0);
  await s.context.close();
});

test('two fingers drive the editor zoom, a double tap fits, a swipe turns slides', async () => {
  const s = await start('/', PHONE);
  const { page } = s;
  await openFile(page, 'deck.pptx');
  await page.waitForFunction(() => document.documentElement.classList.contains('m-reading'));
  const got = await page.evaluate(async () => {
    const target = document.querySelector('.editor-host.is-active .page');
    let id = 0;
    const touch = (x, y) => new Touch({ identifier: id++, target, clientX: x, clientY: y });
    const fire = (type, touches, changed = touches) => target.dispatchEvent(new TouchEvent(type, { touches, changedTouches: changed, bubbles: true, cancelable: true }));
    window.__ed.executed.length = 0;
    fire('touchstart', [touch(100, 100), touch(200, 100)]);
    const move = new TouchEvent('touchmove', { touches: [touch(80, 100), touch(210, 100)], bubbles: true, cancelable: true });
    target.dispatchEvent(move);
    fire('touchmove', [touch(120, 100), touch(190, 100)]);
    fire('touchend', [], [touch(120, 100), touch(190, 100)]);
    const pinched = [...window.__ed.executed];
    // A double tap, then a swipe to the left and one to the right.
    fire('touchstart', [touch(50, 50)]);
    fire('touchend', [], [touch(50, 50)]);
    fire('touchstart', [touch(52, 51)]);
    fire('touchend', [], [touch(52, 51)]);
    fire('touchstart', [touch(300, 200)]);
    fire('touchend', [], [touch(150, 210)]);
    fire('touchstart', [touch(100, 200)]);
    fire('touchend', [], [touch(250, 190)]);
    await new Promise((r) => setTimeout(r, 50));
    return { pinched, prevented: move.defaultPrevented, after: window.__ed.executed.slice(pinched.length) };
  });
  assert.deepEqual(got.pinched, ['click:zoom-in', 'click:zoom-out']);
  assert.equal(got.prevented, true);
  assert.deepEqual(got.after, ['click:fit-width', 'next', 'prev']);
  await s.context.close();
});

test('ribbons on touch screens: faded hidden ends, no hover tags, launchers in folded panels', async () => {
  const s = await start('/', { ...PHONE, viewport: { width: 500, height: 760 } });
  const { page } = s;
  await page.evaluate(() => window.KavuSuiteMobile.set(false)); // keep the ribbon on screen
  await openFile(page, 'b.xlsx');
  const ribbon = page.locator('.editor-host.is-active .ribbon-body');
  assert.equal(await ribbon.getAttribute('data-edge'), 'end');
  await ribbon.evaluate((el) => { el.scrollLeft = 100; });
  await page.waitForFunction(() => document.querySelector('.editor-host.is-active .ribbon-body').dataset.edge === 'both');
  await ribbon.evaluate((el) => { el.scrollLeft = el.scrollWidth; });
  await page.waitForFunction(() => document.querySelector('.editor-host.is-active .ribbon-body').dataset.edge === 'start');
  assert.match(await ribbon.evaluate((el) => getComputedStyle(el).maskImage || getComputedStyle(el).webkitMaskImage), /linear-gradient/);

  const tags = await page.evaluate(() => {
    const b = document.querySelector('.editor-host.is-active .ribbon-body button');
    return [document.documentElement.classList.contains('no-hover'), b.hasAttribute('title'), b.getAttribute('aria-label')];
  });
  assert.deepEqual(tags, [true, false, '도구 0']);

  const launcher = () => page.evaluate(() => document.querySelector('.editor-host.is-active .ribbon-launcher').parentElement.className);
  assert.equal(await launcher(), 'ribbon-launch-row');
  await page.evaluate(() => document.querySelector('.editor-host.is-active .ribbon-group').classList.remove('is-folded'));
  await page.waitForFunction(() => document.querySelector('.editor-host.is-active .ribbon-launcher').parentElement.className === 'ribbon-rows');
  assert.deepEqual(await page.evaluate(() => [...document.querySelector('.editor-host.is-active .ribbon-rows').children].map((b) => b.textContent)), ['굵게', '셀 서식']);
  // The one-column file menus reach the page and frames that editors load later.
  assert.equal(await page.locator('style#kavu-mobile-menus').count(), 1);
  await page.evaluate(() => {
    const f = document.createElement('iframe');
    f.srcdoc = '<div class="file-menu"><button>열기</button></div>';
    document.querySelector('.editor-host.is-active .editor-mount').appendChild(f);
  });
  await page.waitForFunction(() => {
    const doc = document.querySelector('.editor-host.is-active iframe').contentDocument;
    const menu = doc && doc.getElementById('kavu-mobile-menus') && doc.querySelector('.file-menu');
    return menu && getComputedStyle(menu).flexDirection === 'column';
  });
  await s.context.close();
});

test('a low desktop window hides rulers and, with folding on, folds the ribbon until a tab is pressed', async () => {
  const s = await start('/', { viewport: { width: 1000, height: 500 } });
  const { page } = s;
  await page.evaluate(() => window.KavuSuitePrefs.set('ribbonFold', true));
  await openFile(page, 'a.docx');
  const shown = (sel) => page.evaluate((q) => getComputedStyle(document.querySelector(`.editor-host.is-active ${q}`)).display !== 'none', sel);
  assert.deepEqual([await shown('.ruler'), await shown('.ribbon-body'), await shown('.ribbon-tabs')], [false, false, true]);
  await page.locator('.editor-host.is-active .ribbon-tabs [role=tab]').first().click();
  assert.equal(await shown('.ribbon-body'), true);
  await page.keyboard.press('Escape');
  assert.equal(await shown('.ribbon-body'), false);
  const cases = [
    // [width, height, short]
    [1000, 521, false],
    [600, 500, false],
    [601, 520, true],
  ];
  for (const [width, height, short] of cases) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction((want) => document.documentElement.classList.contains('short-pc') === want, short);
  }
  await page.evaluate(() => window.KavuSuiteMobile.set(true));
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('short-pc')), false);
  await s.context.close();
});
