import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useSite } from '../support/site.mjs';
import { ACCEPT } from '../../src/app/formats.js';
import { ROUTES } from '../../src/app/routes.js';

const site = useSite();

const S = '/v/72f2c8a142/';
const APP_SCRIPTS = ['/app-bridge.js', `${S}kit/kavu-theme.js`, `${S}app/lang-boot.js`, `${S}app/device.js`,
  `${S}kit/i18n.bundle.js`, `${S}kit/kavu-brand.js`, `${S}kit/kavu-icons.js`, `${S}kit/document-loading.js`,
  `${S}app/app.js`, '/app-shell.js'];
const SITE_SCRIPTS = (mod, device) => ['/app-bridge.js', `${S}kit/kavu-theme.js`, `${S}app/lang-boot.js`,
  ...(device ? [`${S}app/device.js`] : []), `${S}kit/i18n.bundle.js`, `${S}kit/kavu-brand.js`, `${S}app/${mod}`];
const IDS = ['view-home', 'gh', 'content', 'drop', 'view-editors', 'tabbar', 'tabs', 'tab-add', 'tab-gear', 'stage',
  'add-menu', 'rail-menu', 'palette', 'q', 'cats', 'results', 'veil', 'tab-tip', 'toasts', 'writer-create', 'dlg', 'file-input'];

const PAGES = [
  ['/', APP_SCRIPTS, ROUTES.home.title],
  ['/index.html', APP_SCRIPTS, ROUTES.home.title],
  // A product page starts a new document of its product: the window takes the tab's name.
  ['/writer', APP_SCRIPTS, '새 문서.docx'],
  ['/writer/', APP_SCRIPTS, '새 문서.docx'],
  ['/spread.html', APP_SCRIPTS, '새 통합 문서.xlsx'],
  ['/present', APP_SCRIPTS, '새 프레젠테이션.pptx'],
  ['/pdf', APP_SCRIPTS, 'PDF'],
  ['/download', SITE_SCRIPTS('download.js', true), 'KAVU Suite 내려받기 — 데스크톱 앱'],
  ['/licenses', SITE_SCRIPTS('page.js'), '오픈 소스 라이선스 | KAVU Suite'],
  ['/privacy', SITE_SCRIPTS('page.js'), '개인정보 처리방침 | KAVU Suite'],
  ['/terms.html', SITE_SCRIPTS('page.js'), '이용 약관 | KAVU Suite'],
];

// One Korean browser window for the tests below; every visit starts from empty storage.
let shared = null;
async function open(path) {
  if (!shared) {
    const { context, page, problems } = await site.koreanPage();
    const loaded = [];
    const requested = [];
    page.on('response', (r) => { if (r.request().resourceType() === 'script') loaded.push(new URL(r.url()).pathname); });
    page.on('request', (r) => requested.push(r.url()));
    shared = { context, page, problems, loaded, requested };
  }
  const { page } = shared;
  if (page.url().startsWith(site.origin)) await page.evaluate(() => { localStorage.clear(); sessionStorage.clear(); });
  await page.goto('about:blank');
  shared.problems.length = 0;
  shared.loaded.length = 0;
  shared.requested.length = 0;
  const res = await page.goto(site.origin + path, { waitUntil: 'load' });
  return { ...shared, res, context: { close: async () => {} } };
}

test('every page loads its scripts in order without errors', async () => {
  for (const [path, scripts, title] of PAGES) {
    const { context, page, problems, loaded, requested, res } = await open(path);
    assert.equal(res.status(), 200, path);
    assert.match(res.headers()['content-type'], /^text\/html/, path);
    const head = await page.evaluate(() => [...document.querySelectorAll('script[src]')].map((s) => new URL(s.src).pathname));
    assert.deepEqual(head, scripts, path);
    for (const s of scripts) assert.ok(loaded.includes(s), `${path}: ${s} not loaded`);
    assert.equal(await page.title(), title, path);
    const outside = requested.filter((u) => !u.startsWith(site.origin) && !u.startsWith('data:') && !u.startsWith('blob:'));
    assert.deepEqual(outside, [], `${path}: contacted another address`);
    // Only the start-up commands of the bridge, the application home and the PDF editor's notebook
    // store reach the native layer; the site itself never calls it.
    const calls = await page.evaluate(() => window.__kavuCalls.filter((c) => c.name === 'core.invoke').map((c) => c.args[0]));
    const bridgeStart = new Set(['take_opened', 'window_state', 'update_status', 'assoc_exts', 'recent_list',
      'plugin:kavu-native|set_bars']);
    assert.deepEqual(calls.filter((c) => !bridgeStart.has(c) && !c.startsWith('note_')), [], `${path}: the site called the native layer`);
    // No editor engine ships yet: a product page's new document fails to load its engine.
    const expected = (x) => /^console: Failed to load module script/.test(x) && path !== '/' && !path.startsWith('/index');
    assert.deepEqual(problems.filter((x) => !expected(x)), [], path);
    await context.close();
  }
});

test('the head starts with the bridge, the character set and the editor layer', async () => {
  for (const [path] of PAGES) {
    const { context, page } = await open(path);
    const head = await page.evaluate(() => [...document.head.children].slice(0, 6).map((e) => e.outerHTML));
    assert.equal(head[0], '<script src="/app-bridge.js"></script>', path);
    assert.equal(head[1], '<meta charset="utf-8">', path);
    assert.equal(head[2], '<meta name="kavu-editors" content="/v/a4a9fbe748/editors/">', path);
    assert.equal(head[3], '<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">', path);
    assert.match(head[4], /^<meta name="color-scheme" content="(light dark|light)">$/, path);
    assert.match(head[5], /^<title>/, path);
    const root = await page.evaluate(() => {
      const r = document.documentElement;
      return ['data-skin', 'data-product', 'data-i18n-languages', 'data-i18n-default', 'data-theme', 'data-device']
        .map((a) => r.getAttribute(a));
    });
    assert.deepEqual(root.slice(0, 5), ['simple', 'web', 'ko en ja', 'browser', 'light'], path);
    const meta = await page.evaluate(() => ({
      ogLocale: document.querySelector('meta[property="og:locale"]').content,
      themes: [...document.querySelectorAll('meta[name="theme-color"]')].map((m) => m.content),
      manifest: !!document.querySelector('link[rel="manifest"][href="/site.webmanifest"]'),
      ld: JSON.parse(document.querySelector('script[type="application/ld+json"]').textContent)['@type'],
    }));
    assert.deepEqual(meta, { ogLocale: 'ko_KR', themes: ['#ffffff', '#141417'], manifest: true, ld: 'Organization' }, path);
    await context.close();
  }
});

test('the application pages carry every hook id and the full accept list', async () => {
  for (const path of ['/', '/writer', '/spread', '/present', '/pdf']) {
    const { context, page } = await open(path);
    const missing = await page.evaluate((ids) => ids.filter((id) => !document.getElementById(id)), IDS);
    assert.deepEqual(missing, [], path);
    assert.equal(await page.getAttribute('#file-input', 'accept'), ACCEPT);
    assert.equal(await page.getAttribute('#file-input', 'type'), 'file');
    // The page's own style sheets; an editor that the route mounts adds its own from the editor layer.
    const styles = await page.evaluate(() => [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => new URL(l.href).pathname)
      .filter((p) => !p.startsWith('/v/a4a9fbe748/editors/')));
    assert.deepEqual(styles, ['/v/72f2c8a142/app/app.css', '/v/72f2c8a142/app/home.css', '/v/72f2c8a142/app/mobile.css', '/app-shell.css']);
    const shellOrder = await page.evaluate(() => {
      const css = document.querySelector('link[href="/app-shell.css"]');
      return css.nextElementSibling.getAttribute('src');
    });
    assert.equal(shellOrder, '/app-shell.js');
    const ownText = (b) => [...b.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join('').trim();
    const menu = await page.evaluate((own) => [...document.querySelectorAll('#add-menu button')].map((b) => [new Function(`return (${own})`)()(b), b.dataset.new || b.dataset.action || (b.hasAttribute('data-writer-create') ? 'writer-create' : '')]), ownText.toString());
    assert.deepEqual(menu, [['새 문서', 'writer-create'], ['새 표', 'spread'], ['새 발표', 'present'], ['새로 만들기', 'pdf'], ['내 PC에서 파일 열기', 'pick']]);
    const choice = await page.evaluate(() => [...document.querySelectorAll('#writer-create button')].map((b) => b.value));
    assert.deepEqual(choice, ['hwp', 'writer', 'md', 'jtd', 'cancel']);
    assert.equal(await page.getAttribute('#q', 'placeholder'), '무엇을 할까요?  예: PDF 서명, 한글 고치기');
    assert.equal(await page.getAttribute('#toasts', 'aria-live'), 'polite');
    const go = await page.evaluate(() => [...document.querySelectorAll('#gh [data-go]')].map((a) => a.dataset.go));
    assert.deepEqual(go, ['home', 'writer', 'spread', 'present', 'pdf']);
    assert.equal(await page.locator('#gh [data-action="pick"]').count(), 1);
    await context.close();
  }
});

test('the page road answers like the application scheme', async () => {
  const get = (p) => fetch(site.origin + p);
  const cases = [
    ['/', 'text/html', 'KAVU Suite — 설치'],
    ['/writer', 'text/html', 'KAVU Writer —'],
    ['/writer/', 'text/html', 'KAVU Writer —'],
    ['/v/72f2c8a142/app/app.js?x=1#frag', 'text/javascript', 'KavuSuiteTabs'],
    ['/v/72f2c8a142/app/app%2Ejs', 'text/javascript', 'KavuSuiteTabs'],
    ['/favicon.svg', 'image/svg+xml', '<svg'],
    ['/site.webmanifest', 'text/html', '"name": "KAVU Suite"'],
    ['/kavu-remote.json', 'application/json', '"a4a9fbe748"'],
    ['/v/a4a9fbe748/editors/writer-viewer/writer.viewer.js', 'text/html', '<!doctype html>'],
  ];
  for (const [p, type, text] of cases) {
    const r = await get(p);
    assert.equal(r.status, 200, p);
    assert.equal(r.headers.get('content-type'), type, p);
    assert.ok((await r.text()).includes(text), p);
  }
  const png = await get('/icons/icon-192.png');
  assert.equal(png.headers.get('content-type'), 'image/png');
  const ico = await get('/favicon.ico');
  assert.equal(ico.headers.get('content-type'), 'image/vnd.microsoft.icon');
});

test('the site header cycles the theme and switches the language on a plain page', async () => {
  const { context, page, problems } = await open('/licenses');
  const mode = () => page.evaluate(() => JSON.parse(localStorage.getItem('kavu-office-theme') || 'null'));
  await page.click('#gh [data-theme-toggle]');
  assert.deepEqual(await mode(), { skin: 'simple', mode: 'dark' });
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  await page.click('#gh [data-theme-toggle]');
  assert.deepEqual(await mode(), { skin: 'simple', mode: 'system' });
  await page.click('#gh [data-theme-toggle]');
  assert.deepEqual(await mode(), { skin: 'simple', mode: 'light' });
  await page.click('#gh [data-lang="ja"]');
  await page.waitForFunction(() => document.title === 'オープンソースライセンス | KAVU Suite');
  assert.equal(await page.getAttribute('html', 'lang'), 'ja');
  assert.equal(await page.getAttribute('#gh [data-lang="ja"]', 'aria-pressed'), 'true');
  assert.equal(await page.locator('h1').textContent(), 'オープンソースライセンス');
  assert.equal(await page.getAttribute('#gh [data-theme-toggle]', 'aria-label'), '画面の明るさ: ライト');
  await page.click('#gh [data-lang="ko"]');
  await page.waitForFunction(() => document.title === '오픈 소스 라이선스 | KAVU Suite');
  assert.equal(await page.locator('h1').textContent(), '오픈 소스 라이선스');
  await page.click('#gh [data-action="search"]');
  await page.waitForURL(/\/#search$/);
  assert.deepEqual(problems, []);
  await context.close();
});

test('the download page puts the card of the detected device first', async () => {
  const context = await site.browser.newContext({ locale: 'ko-KR', userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120 Mobile Safari/537.36' });
  const page = await context.newPage();
  await page.goto(site.origin + '/download');
  assert.equal(await page.getAttribute('html', 'data-device'), 'android');
  assert.equal(await page.getAttribute('#dl-cards > :first-child', 'data-device-card'), 'android');
  assert.equal(await page.locator('#dl-changes details[open]').count(), 1);
  assert.match(await page.locator('[data-dl="version"]').textContent(), /^0\.2\.3 베타$/);
  await context.close();
});
