// The application home on the real index page, with the scripted native stand-in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { watch } from '../support/browser.mjs';
import { useSite } from '../support/site.mjs';
import { nativeStandIn } from '../fixtures/bridge/native-stand-in.mjs';

const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
const site = useSite();

const DAY = 86400000;
function entries(now) {
  const today = new Date(now);
  const noon = new Date(today.getFullYear(), today.getMonth(), today.getDate(), 12, 0).getTime();
  return [
    { kind: 'writer', openedAt: noon - DAY, uri: '/home/u/문서/어제.docx', name: '어제.docx', source: '문서' },
    { kind: 'spread', openedAt: noon - 40 * DAY, uri: '/home/u/예전.xlsx', name: '예전 <b>.xlsx', source: '내 파일' },
  ];
}

async function start(replies, { viewport = { width: 1100, height: 760 }, locale = 'ko-KR' } = {}) {
  const context = await site.browser.newContext({ locale, userAgent: LINUX_UA, viewport });
  await context.addInitScript(nativeStandIn, { replies });
  const page = await context.newPage();
  const problems = watch(page);
  await page.goto(site.origin + '/', { waitUntil: 'load' });
  await page.locator('#app-home').waitFor();
  return { context, page, problems };
}

test('the home: tiles, the recent list with its times, removing an entry', async () => {
  const now = Date.now();
  const list = entries(now);
  const { context, page, problems } = await start({ recent_list: [{ ok: list }, { ok: list.slice(1) }] });
  assert.deepEqual(await page.locator('#app-home .ah-tile').evaluateAll((els) => els.map((e) => [e.dataset.app, e.getAttribute('data-new') || e.getAttribute('data-pick')])),
    [['writer', 'writer'], ['spread', 'spread'], ['present', 'present'], ['pdf', 'pdf']]);
  await page.locator('#ah-list .ah-item').first().waitFor();
  const rows = await page.locator('#ah-list .ah-item small').allInnerTexts();
  assert.equal(rows[0], '문서 · 어제');
  assert.match(rows[1], /^내 파일 · \d+월 \d+일$/);
  assert.equal(await page.locator('#ah-list strong').nth(1).innerText(), '예전 <b>.xlsx');
  assert.equal(await page.locator('#ah-empty').isHidden(), true);
  // The site's marketing home stays out of sight.
  assert.equal(await page.locator('#view-home .hero').isVisible(), false);

  await page.locator('#ah-list .ah-item').first().locator('[data-ah=more]').click();
  await page.locator('#ah-list .ah-item').first().locator('[data-ah=remove]').click();
  await page.waitForFunction(() => document.querySelectorAll('#ah-list .ah-item').length === 1);
  assert.deepEqual(await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'recent_remove').map((c) => c.args)), [{ uri: '/home/u/문서/어제.docx' }]);
  assert.equal(await page.locator('#kavu-app-toast').innerText(), '목록에서 뺐습니다. 파일은 그대로 있습니다.');
  assert.deepEqual(problems.filter((p) => !/favicon/.test(p)), []);
  await context.close();
});

test('settings: a licence page replaces the sheet in history; update rows', async () => {
  const { context, page } = await start({ recent_list: { ok: [] },
    update_status: { ok: { phase: 'downloading', progress: 42.6, auto: true, channel: 'stable' } },
    update_settings: { ok: { phase: 'latest', auto: true, channel: 'preview' } } });
  assert.equal(await page.locator('#ah-empty').isVisible(), true);
  await page.locator('[data-ah=settings]').click();
  await page.locator('#ah-settings[open]').waitFor();
  assert.equal(await page.locator('#ah-ver').innerText(), '0.2.3');
  await page.waitForFunction(() => document.getElementById('ah-upd-text').textContent === '받는 중… 43%');
  assert.equal(await page.locator('[data-ah=upd]').isDisabled(), true);
  await page.locator('#ah-upd-preview').check();
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'update_settings'));
  assert.deepEqual(await page.evaluate(() => window.__calls.find((c) => c.cmd === 'update_settings').args), { auto: true, channel: 'preview' });
  await page.waitForFunction(() => document.getElementById('ah-upd-text').textContent === '최신 판입니다');

  const before = await page.evaluate(() => history.length);
  await page.locator('[data-ah-page][href="/licenses.html"]').click();
  await page.locator('#kavu-app-popup').waitFor();
  assert.equal(await page.locator('#ah-settings').evaluate((d) => d.open), false);
  assert.equal(await page.evaluate(() => history.length), before);
  await page.goBack();
  await page.waitForFunction(() => !document.getElementById('kavu-app-popup'));
  assert.equal(await page.locator('#ah-settings').evaluate((d) => d.open), false);
  assert.equal(await page.evaluate(() => !!(history.state && (history.state.ahSheet || history.state.kavuPopup))), false);
  await context.close();
});

test('bar colours are reported once per pair of colours and window size', async () => {
  const { context, page } = await start({ recent_list: { ok: [] } });
  await page.waitForTimeout(1200);
  const bars = await page.evaluate(() => window.__calls.filter((c) => c.cmd.endsWith('set_bars')).map((c) => c.args.payload));
  assert.equal(bars.length, 1);
  assert.match(bars[0].top, /^#[0-9a-f]{6}$/);
  assert.equal(typeof bars[0].lightTop, 'boolean');
  await page.setViewportSize({ width: 1000, height: 760 });
  await page.waitForFunction(() => window.__calls.filter((c) => c.cmd.endsWith('set_bars')).length === 2);
  await context.close();
});
