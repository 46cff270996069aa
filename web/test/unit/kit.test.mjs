import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { fakePage } from './fakedom.mjs';

const src = (p) => fileURLToPath(new URL(`../../src/${p}`, import.meta.url));

test('language at start: query, then stored, then system, then English', () => {
  const cases = [
    [{ url: 'https://app.test/?lang=ja', languages: ['ko-KR'] }, 'ja', 'query'],
    [{ url: 'https://app.test/?lang=JA-jp' }, 'ja', 'query'],
    [{ url: 'https://app.test/?lang=fr', stored: { 'kavu-office-locale': 'en' } }, 'en', 'stored'],
    [{ stored: { 'kavu-office-locale': 'ja' }, languages: ['ko-KR'] }, 'ja', 'stored'],
    [{ stored: { 'kavu-office-locale': 'zh-CN' }, languages: ['ja-JP', 'ko'] }, 'ja', 'system'],
    [{ languages: ['fr-FR', 'ko-KR'] }, 'ko', 'system'],
    [{ languages: ['de-DE', 'fr-FR'] }, 'en', 'fallback'],
    [{ languages: ['en-GB'] }, 'en', 'system'],
  ];
  for (const [opts, want, from] of cases) {
    const page = fakePage(opts);
    page.run(src('app/lang-boot.js'));
    const boot = page.window.__kavuLangBoot;
    assert.equal(boot.locale, want, JSON.stringify(opts));
    assert.equal(boot.from, from, JSON.stringify(opts));
    assert.equal(page.root.getAttribute('lang'), want);
  }
});

test('a query language is stored; other sources are not', () => {
  const q = fakePage({ url: 'https://app.test/writer?lang=ja' });
  q.run(src('app/lang-boot.js'));
  assert.equal(q.store.get('kavu-office-locale'), 'ja');
  const s = fakePage({ languages: ['en-US'] });
  s.run(src('app/lang-boot.js'));
  assert.equal(s.store.has('kavu-office-locale'), false);
});

test('a non-Korean start covers the page for at most 3 seconds and fetches its catalog early', () => {
  const en = fakePage({ languages: ['en-US'] });
  en.run(src('app/lang-boot.js'));
  assert.equal(en.root.hasAttribute('data-i18n-pending'), true);
  assert.deepEqual(en.fetched, ['https://app.test/v/72f2c8a142/kit/i18n/en.json']);
  const cover = en.timers.find((t) => t.ms === 3000);
  assert.ok(cover);
  cover.fn();
  assert.equal(en.root.hasAttribute('data-i18n-pending'), false);

  const ko = fakePage({ languages: ['ko-KR'] });
  ko.run(src('app/lang-boot.js'));
  assert.equal(ko.root.hasAttribute('data-i18n-pending'), false);
  assert.deepEqual(ko.fetched, []);
});

test('theme: defaults, stored choice, system mode and invalid values', () => {
  const fresh = fakePage();
  fresh.run(src('kit/kavu-theme.js'));
  const T = fresh.window.KavuTheme;
  assert.deepEqual({ ...T.get() }, { skin: 'simple', mode: 'light' });
  assert.equal(fresh.root.getAttribute('data-skin'), 'simple');
  assert.equal(fresh.root.getAttribute('data-theme'), 'light');

  T.set({ mode: 'dark' });
  assert.equal(fresh.store.get('kavu-office-theme'), '{"skin":"simple","mode":"dark"}');
  assert.equal(fresh.root.getAttribute('data-theme'), 'dark');
  assert.equal(fresh.meta.getAttribute('content'), 'dark');
  const last = fresh.events.at(-1);
  assert.equal(last.type, 'kavu-theme-change');
  assert.deepEqual({ ...last.detail }, { skin: 'simple', mode: 'dark', theme: 'dark' });

  T.set({ mode: 'system' });
  assert.equal(T.resolved(), 'light');
  fresh.setDark(true);
  assert.equal(fresh.root.getAttribute('data-theme'), 'dark');
  assert.equal(T.resolved(), 'dark');

  const odd = fakePage({ stored: { 'kavu-office-theme': '{"skin":"neon","mode":"dim"}' } });
  odd.run(src('kit/kavu-theme.js'));
  assert.deepEqual({ ...odd.window.KavuTheme.get() }, { skin: 'simple', mode: 'light' });
  const broken = fakePage({ stored: { 'kavu-office-theme': '{not json' } });
  broken.run(src('kit/kavu-theme.js'));
  assert.equal(broken.root.getAttribute('data-theme'), 'light');
  const soft = fakePage({ stored: { 'kavu-office-theme': '{"skin":"soft","mode":"dark"}' } });
  soft.run(src('kit/kavu-theme.js'));
  assert.equal(soft.root.getAttribute('data-skin'), 'soft');
  assert.equal(soft.root.getAttribute('data-theme'), 'dark');
});

test('theme follows another window through the storage event', () => {
  const page = fakePage();
  page.run(src('kit/kavu-theme.js'));
  page.store.set('kavu-office-theme', '{"skin":"simple","mode":"dark"}');
  page.listeners.storage.forEach((fn) => fn({ key: 'kavu-office-theme' }));
  assert.equal(page.root.getAttribute('data-theme'), 'dark');
});

test('i18n format fills values untranslated into the translated pattern', async () => {
  const catalog = {
    catalog: { '파일 열기': 'Open a file' },
    patterns: { '{{0}}을(를) 열었습니다. 나머지 {{1}}개': 'Opened {{0}}. {{1}} more' },
  };
  const page = fakePage({
    languages: ['en-US'],
    fetchImpl: () => Promise.resolve({ ok: true, json: () => catalog }),
  });
  page.context.MutationObserver = class { observe() {} };
  page.context.NodeFilter = { SHOW_ELEMENT: 1, SHOW_TEXT: 4, FILTER_ACCEPT: 1, FILTER_REJECT: 2 };
  page.context.document.createTreeWalker = () => ({ nextNode: () => null });
  page.context.WeakMap = WeakMap;
  page.document = page.context.document;
  page.root.nodeType = 1;
  page.run(src('app/lang-boot.js'));
  page.run(src('kit/i18n.bundle.js'));
  const I = page.window.KavuI18n;
  await I.ready;
  assert.equal(I.locale, 'en');
  assert.equal(I.t('파일 열기'), 'Open a file');
  assert.equal(I.t('없는 문장'), '없는 문장');
  assert.equal(I.format('{{0}}을(를) 열었습니다. 나머지 {{1}}개', ['보고서.hwp', 2]), 'Opened 보고서.hwp. 2 more');
  assert.equal(I.format('{{1}}와 {{0}}', ['가', '나']), '나와 가');
  assert.equal(I.t('보고서.hwp을(를) 열었습니다. 나머지 3개'), 'Opened 보고서.hwp. 3 more');
  assert.deepEqual([...I.languages], ['ko', 'en', 'ja']);
  assert.equal(page.root.hasAttribute('data-i18n-pending'), false);
});
