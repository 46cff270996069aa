import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { useSite } from '../support/site.mjs';

const site = useSite();
let page;
let problems;

before(async () => {
  ({ page, problems } = await site.koreanPage());
});

async function fresh(path = '/') {
  await page.goto('about:blank');
  problems.length = 0;
  await page.goto(site.origin + path);
  await page.evaluate(() => localStorage.clear());
}

test('notices: default time, hover holds, leaving removes two seconds later, actions run', async () => {
  await fresh();
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000); // time moves only when the test says so
  await page.evaluate(async () => {
    const ui = await import('/v/72f2c8a142/app/ui.js');
    window.__ui = ui;
    window.__acted = 0;
    ui.toast('저장했습니다.<small>보고서.hwpx</small>');
    ui.toast('저장하지 못했습니다: 디스크', { error: true, ms: 60000, action: { label: '다시 시도', run: () => { window.__acted++; } } });
  });
  assert.equal(await page.locator('#toasts .toast').count(), 2);
  assert.equal(await page.locator('#toasts .toast.is-error').getAttribute('role'), 'alert');
  await page.locator('#toasts .toast.is-error .toast-action').click();
  assert.equal(await page.evaluate(() => window.__acted), 1);
  assert.equal(await page.locator('#toasts .toast').count(), 1);
  await page.locator('#toasts .toast').hover();
  await page.clock.runFor(6000);
  assert.equal(await page.locator('#toasts .toast').count(), 1, 'hovering holds the notice');
  await page.mouse.move(5, 5);
  await page.clock.runFor(1900);
  assert.equal(await page.locator('#toasts .toast').count(), 1);
  await page.clock.runFor(200);
  assert.equal(await page.locator('#toasts .toast').count(), 0);
  await page.evaluate(() => window.__ui.toast('잠깐'));
  await page.clock.runFor(4400);
  assert.equal(await page.locator('#toasts .toast').count(), 1);
  await page.clock.runFor(200);
  assert.equal(await page.locator('#toasts .toast').count(), 0);
  assert.deepEqual(problems, []);
});

test('questions are asked one at a time in call order; Escape answers cancel', async () => {
  await fresh();
  await page.evaluate(async () => {
    const ui = await import('/v/72f2c8a142/app/ui.js');
    window.__answers = [];
    const ask = (n) => ui.choose({ title: `질문 ${n}`, body: '본문', buttons: [{ label: '취소', value: 'cancel' }, { label: '확인', value: `ok${n}`, primary: true }] })
      .then((v) => window.__answers.push(v));
    ask(1);
    ask(2);
  });
  await page.waitForSelector('#dlg[open]');
  assert.equal(await page.locator('#dlg .dlg-title').textContent(), '질문 1');
  await page.locator('#dlg .dlg-buttons .is-primary').click();
  await page.waitForFunction(() => document.querySelector('#dlg .dlg-title').textContent === '질문 2');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.__answers.length === 2);
  assert.deepEqual(await page.evaluate(() => window.__answers), ['ok1', 'cancel']);
  assert.equal(await page.locator('#dlg[open]').count(), 0);
});

test('download clicks a blob anchor with the name and frees the address after a minute', async () => {
  await fresh();
  await page.clock.install();
  const out = await page.evaluate(async () => {
    const ui = await import('/v/72f2c8a142/app/ui.js');
    const seen = [];
    const revoked = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () { seen.push({ href: this.href, name: this.download }); };
    const revoke = URL.revokeObjectURL;
    URL.revokeObjectURL = (u) => { revoked.push(u); revoke(u); };
    ui.download(new Blob(['본문'], { type: 'text/plain' }), '메모.txt');
    HTMLAnchorElement.prototype.click = click;
    window.__revoked = revoked;
    return { seen, anchors: document.querySelectorAll('a[download]').length };
  });
  assert.equal(out.seen.length, 1);
  assert.match(out.seen[0].href, /^blob:/);
  assert.equal(out.seen[0].name, '메모.txt');
  assert.equal(out.anchors, 0);
  await page.clock.runFor(59000);
  assert.deepEqual(await page.evaluate(() => window.__revoked), []);
  await page.clock.runFor(1500);
  assert.deepEqual(await page.evaluate(() => window.__revoked), [out.seen[0].href]);
});

test('marks, icons and the format line are drawn into their placeholders', async () => {
  await fresh();
  const out = await page.evaluate(async () => {
    const ui = await import('/v/72f2c8a142/app/ui.js');
    ui.hydrate(document);
    return {
      logo: document.querySelector('#gh [data-brand="logo"] svg')?.getAttribute('aria-label'),
      mark: !!document.querySelector('[data-mark="spread"] svg.kavu-mark-spread'),
      icon: !!document.querySelector('#gh [data-icon="folder"] svg.kavu-icon-folder'),
      formats: document.querySelector('#drop [data-formats]').textContent,
      fmt: ui.fmt('{{0}}을(를) 열었습니다. 나머지 {{1}}개', '가.hwp', 3),
      markup: ui.fmt('{{0}}을(를) 열 수 없습니다.<small>{{1}}</small>', '<img src=x onerror=alert(1)>.docx', 'a & b'),
      text: ui.fmtText('{{0}} 베타', '1 & 2'),
      unknown: ui.mark('nothing'),
    };
  });
  assert.deepEqual(out, {
    logo: 'KAVU Suite',
    mark: true,
    icon: true,
    formats: 'HWP·HWPX·DOCX·DOC·MD·JTD · XLSX·XLS·CSV·ODS · PPTX·PPT·ODP · PDF',
    fmt: '가.hwp을(를) 열었습니다. 나머지 3개',
    markup: '&lt;img src=x onerror=alert(1)&gt;.docx을(를) 열 수 없습니다.<small>a &amp; b</small>',
    text: '1 & 2 베타',
    unknown: '',
  });
});

test('touch preferences: defaults, stored values, the m-pin class and change events', async () => {
  await fresh();
  const out = await page.evaluate(async () => {
    const prefs = (await import('/v/72f2c8a142/app/prefs.js')).default;
    const events = [];
    document.addEventListener('kavu-prefs-change', (e) => events.push(e.detail));
    const pin0 = document.documentElement.classList.contains('m-pin');
    const start = [prefs.get('ribbonFold'), prefs.get('openMode')];
    prefs.set('ribbonFold', true);
    const pin1 = document.documentElement.classList.contains('m-pin');
    prefs.set('openMode', 'edit');
    prefs.set('openMode', 'anything');
    let bad = null;
    try { prefs.get('zoom'); } catch (e) { bad = e.message; }
    return { pin0, pin1, start, events, stored: [localStorage.getItem('kavu-suite-ribbon-fold'), localStorage.getItem('kavu-suite-open-mode')], bad, global: window.KavuSuitePrefs === prefs };
  });
  assert.deepEqual(out, {
    pin0: true,
    pin1: false,
    start: [false, 'read'],
    events: [{ name: 'ribbonFold', value: true }, { name: 'openMode', value: 'edit' }, { name: 'openMode', value: 'read' }],
    stored: ['on', 'read'],
    bad: '알 수 없는 설정: zoom',
    global: true,
  });
});

test('the theme module takes KavuTheme off the page', async () => {
  await fresh();
  const out = await page.evaluate(async () => {
    const before = typeof window.KavuTheme;
    const theme = (await import('/v/72f2c8a142/app/theme.js')).default;
    const { nextMode } = await import('/v/72f2c8a142/app/theme.js');
    return { before, after: typeof window.KavuTheme, works: typeof theme.set, cycle: [nextMode('light'), nextMode('dark'), nextMode('system')] };
  });
  // The start module has taken it before any editor could start.
  assert.deepEqual(out, { before: 'undefined', after: 'undefined', works: 'function', cycle: ['dark', 'system', 'light'] });
});

test('the download page turns its scenes every 4 seconds, paused while hovered', async () => {
  await page.goto('about:blank');
  await page.clock.install();
  await page.goto(site.origin + '/download');
  await page.clock.pauseAt(Date.now() + 1000);
  const scene = () => page.getAttribute('[data-samples="download"]', 'data-scene');
  await page.locator('[data-samples="download"]').scrollIntoViewIfNeeded();
  const start = Number(await scene());
  assert.ok(start <= 1);
  await page.clock.runFor(4100 * (1 - start));
  assert.equal(await scene(), '1');
  await page.locator('[data-samples="download"]').hover();
  await page.clock.runFor(8200);
  assert.equal(await scene(), '1');
  await page.mouse.move(0, 0);
  await page.clock.runFor(4100);
  assert.equal(await scene(), '2');
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.clock.runFor(8200);
  assert.equal(await scene(), '2');
});

test('old Word files convert through the converter the spreadsheet manifest names', async () => {
  await fresh('/writer');
  const manifest = { product: 'spread', assets: { 'legacy/core.wasm': '../legacy/core.0123456789.wasm', 'legacy/worker.bundle.js': '../legacy/worker.bundle.abcdef0123.js' } };
  await page.route('**/editors/spread/manifest.json', (r) => r.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(manifest) }));
  await page.route('**/editors/legacy/core.0123456789.wasm', (r) => r.fulfill({ status: 200, body: Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]) }));
  await page.route('**/editors/legacy/worker.bundle.abcdef0123.js', (r) => r.fulfill({ status: 200, contentType: 'text/javascript', body: '/* worker */' }));
  const out = await page.evaluate(async () => {
    const seen = {};
    window.KavuLegacyClient = class {
      constructor({ workerSource, wasmBytes }) { seen.worker = workerSource; seen.wasm = wasmBytes.length; }
      async init() { seen.init = true; }
      async convert(bytes, options) {
        seen.options = options;
        return { bytes: new Uint8Array([0x50, 0x4b, 3, 4]), report: { issues: [{}, {}] } };
      }
    };
    const { convertDoc, docxName } = await import('/v/72f2c8a142/app/legacy.js');
    const r = await convertDoc(new File([new Uint8Array([0xd0, 0xcf])], '보고서.DOC'));
    return { seen, name: r.file.name, type: r.file.type, size: r.file.size, issues: r.issues, names: [docxName('a.dot'), docxName('b')] };
  });
  assert.deepEqual(out, {
    seen: { worker: '/* worker */', wasm: 8, init: true, options: { mode: 'best-effort', filename: '보고서.DOC' } },
    name: '보고서.docx',
    type: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
    size: 4,
    issues: 2,
    names: ['a.docx', 'b.docx'],
  });
  await page.unrouteAll();
});

test('the site header becomes a pill once the page scrolls', async () => {
  await fresh('/privacy');
  await page.setViewportSize({ width: 900, height: 300 });
  assert.equal(await page.evaluate(() => document.getElementById('gh').classList.contains('is-pill')), false);
  await page.evaluate(() => window.scrollTo(0, 200));
  await page.waitForFunction(() => document.getElementById('gh').classList.contains('is-pill'));
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.waitForFunction(() => !document.getElementById('gh').classList.contains('is-pill'));
});
