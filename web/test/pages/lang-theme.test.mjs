import { test } from 'node:test';
import assert from 'node:assert/strict';
import { nativeDouble, watch } from '../support/browser.mjs';
import { useSite } from '../support/site.mjs';

const site = useSite();

async function context(locale) {
  const ctx = await site.browser.newContext({ locale });
  await ctx.addInitScript(nativeDouble);
  return ctx;
}

const state = (page) => page.evaluate(() => ({
  lang: document.documentElement.lang,
  locale: window.KavuI18n && window.KavuI18n.locale,
  stored: localStorage.getItem('kavu-office-locale'),
  title: document.title,
  pending: document.documentElement.hasAttribute('data-i18n-pending'),
}));

test('start-up language: query, stored value, system languages, English fallback', async () => {
  const cases = [
    // [system locale, address, stored before, expected language, expected stored after]
    ['fr-FR', '/writer?lang=ja', null, 'ja', 'ja'],
    ['ko-KR', '/', 'en', 'en', 'en'],
    ['ja-JP', '/', null, 'ja', null],
    ['de-DE', '/', null, 'en', null],
    ['ko-KR', '/', null, 'ko', null],
  ];
  for (const [locale, path, stored, want, after] of cases) {
    const ctx = await context(locale);
    const page = await ctx.newPage();
    const problems = watch(page);
    if (stored) {
      await page.goto(site.origin + '/terms');
      await page.evaluate((v) => localStorage.setItem('kavu-office-locale', v), stored);
    }
    await page.goto(site.origin + path);
    await page.waitForFunction(() => window.KavuI18n && !document.documentElement.hasAttribute('data-i18n-pending'));
    const s = await state(page);
    assert.equal(s.lang, want, `${locale} ${path}`);
    assert.equal(s.locale, want, `${locale} ${path}`);
    assert.equal(s.stored, after, `${locale} ${path}`);
    if (want === 'ja' && path.startsWith('/writer')) assert.equal(s.title, '新しい文書.docx');
    if (want === 'ja' && path === '/') assert.match(s.title, /^KAVU Suite — インストール不要/);
    if (want === 'en') assert.equal(s.title, 'KAVU Suite — A free office suite, no installation needed | Edit HWP, Word, Excel, PPT and PDF');
    if (want === 'ko') assert.match(s.title, /^KAVU Suite — 설치 없이/);
    // No editor engine ships yet: a product page's new document fails to load its engine.
    assert.deepEqual(problems.filter((x) => !(path !== '/' && /^console: Failed to load module script/.test(x))), []);
    await ctx.close();
  }
});

test('translation covers text and labelled attributes but not ignored or editable parts', async () => {
  const ctx = await context('en-US');
  const page = await ctx.newPage();
  await page.goto(site.origin + '/');
  await page.waitForFunction(() => window.KavuI18n && !document.documentElement.hasAttribute('data-i18n-pending'));
  assert.equal(await page.getAttribute('#q', 'placeholder'), 'What would you like to do?  e.g. sign a PDF, edit an HWP file');
  assert.equal(await page.getAttribute('#tab-gear', 'aria-label'), 'Settings');
  assert.equal((await page.locator('#writer-create h2').textContent()).trim(), 'Choose a document format');
  const added = await page.evaluate(async () => {
    const box = document.createElement('div');
    box.innerHTML = '<p class="a">설정</p><p class="b" data-i18n-ignore>설정</p><p class="c" contenteditable="true">설정</p><div data-kavu-doc><p class="d">설정</p></div><button class="e" title="닫기">x</button>';
    document.body.appendChild(box);
    await new Promise((r) => setTimeout(r, 50));
    const text = (c) => box.querySelector(c).textContent;
    return [text('.a'), text('.b'), text('.c'), text('.d'), box.querySelector('.e').title];
  });
  assert.deepEqual(added, ['Settings', '설정', '설정', '설정', 'Close']);
  // Text changed later by the page is translated again from its new Korean source.
  const changed = await page.evaluate(async () => {
    const p = document.querySelector('#content .lead');
    p.textContent = '닫기';
    await new Promise((r) => setTimeout(r, 50));
    return p.textContent;
  });
  assert.equal(changed, 'Close');
  await page.evaluate(() => window.KavuI18n.setLocale('ko'));
  assert.equal(await page.getAttribute('#tab-gear', 'aria-label'), '설정');
  assert.equal((await page.locator('#content .lead').textContent()), '닫기');
  await ctx.close();
});

test('a missing catalog uncovers the page after at most 3 seconds and keeps Korean', async () => {
  const ctx = await context('en-US');
  const page = await ctx.newPage();
  await page.route('**/kit/i18n/en.json', () => { /* never answered */ });
  const t0 = Date.now();
  await page.goto(site.origin + '/privacy', { waitUntil: 'domcontentloaded' });
  assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-i18n-pending')), true);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).visibility), 'hidden');
  await page.waitForFunction(() => !document.documentElement.hasAttribute('data-i18n-pending'), null, { timeout: 10000 });
  const waited = Date.now() - t0;
  assert.ok(waited >= 2500, `uncovered after ${waited} ms`);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).visibility), 'visible');
  assert.equal(await page.locator('h1').textContent(), '개인정보 처리방침');
  await ctx.close();
});

test('language and theme follow other windows of the application', async () => {
  const ctx = await context('ko-KR');
  const a = await ctx.newPage();
  const b = await ctx.newPage();
  await a.goto(site.origin + '/licenses');
  await b.goto(site.origin + '/');
  await b.waitForFunction(() => !!window.KavuI18n);
  await a.click('#gh [data-theme-toggle]');
  await b.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
  assert.equal(await b.getAttribute('meta[name="color-scheme"]', 'content'), 'dark');
  await a.click('#gh [data-theme-toggle]');
  await b.emulateMedia({ colorScheme: 'dark' });
  await b.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
  await b.emulateMedia({ colorScheme: 'light' });
  await b.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  const changed = b.evaluate(() => new Promise((resolve) => {
    document.addEventListener('kavu-locale-change', (e) => resolve(e.detail.locale), { once: true });
  }));
  await a.click('#gh [data-lang="en"]');
  assert.equal(await changed, 'en');
  await b.waitForFunction(() => document.title.startsWith('KAVU Suite — A free office suite'));
  assert.equal(await b.getAttribute('html', 'lang'), 'en');
  await ctx.close();
});

test('a parent page passes its language to same-origin frames', async () => {
  const ctx = await context('ko-KR');
  const page = await ctx.newPage();
  await page.goto(site.origin + '/');
  await page.evaluate(() => new Promise((resolve) => {
    const f = document.createElement('iframe');
    f.id = 'inner';
    f.src = '/privacy';
    f.onload = resolve;
    document.body.appendChild(f);
  }));
  const frame = page.frame({ url: /\/privacy$/ });
  await frame.waitForFunction(() => !!window.KavuI18n);
  await page.evaluate(() => window.KavuI18n.setLocale('ja'));
  await frame.waitForFunction(() => document.documentElement.lang === 'ja' && document.querySelector('h1').textContent === 'プライバシーポリシー');
  await ctx.close();
});
