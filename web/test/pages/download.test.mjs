// The download page in Chromium: the card of this device first, the scenes turning every four
// seconds, and the change log with its latest five entries open.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useSite } from '../support/site.mjs';

const site = useSite();

const IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1';
const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
const WINDOWS = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';

test('the card of the detected device comes first and is marked', async () => {
  for (const [ua, device] of [[IPHONE, 'ios'], [MAC, 'mac'], [WINDOWS, 'win']]) {
    const { context, page, problems } = await site.koreanPage({ userAgent: ua });
    await page.goto(site.origin + '/download');
    const got = await page.evaluate(() => [document.documentElement.dataset.device,
      [...document.querySelectorAll('#dl-cards > .dl-card')].map((c) => `${c.dataset.deviceCard}${c.classList.contains('is-mine') ? '*' : ''}`)]);
    assert.equal(got[0], device, ua);
    assert.equal(got[1][0], `${device}*`, ua);
    assert.equal(got[1].filter((c) => c.endsWith('*')).length, 1, ua);
    assert.deepEqual(problems.filter((p) => !/favicon/.test(p)), [], ua);
    await context.close();
  }
});

test('scenes turn every four seconds; the latest five changes are open and shown as text', async () => {
  const { context, page } = await site.koreanPage();
  const changes = Array.from({ length: 7 }, (_, i) => ({ version: `0.2.${9 - i}`, date: `2026-11-0${9 - i}`, items: [`고침 ${i} <b>굵게</b>`] }));
  await page.route('**/v/72f2c8a142/app/desktop.js', (route) => route.fulfill({
    contentType: 'text/javascript',
    body: `export const DESKTOP = { version: '0.2.9', beta: false, date: '2026-11-09', sizeMB: 40, installer: 'https://example.invalid/kavu.tar.gz', requirement: '리눅스' };
export const MOBILE = { ios: null, android: null };
export const CHANGES = ${JSON.stringify(changes)};`,
  }));
  // Time moves only when the test says so.
  const now = Date.now();
  await page.clock.install({ time: now });
  await page.clock.pauseAt(now + 1000);
  await page.goto(site.origin + '/download');
  const scene = () => page.getAttribute('[data-samples="download"]', 'data-scene');
  assert.equal(await scene(), '0');
  await page.clock.runFor(4000);
  assert.equal(await scene(), '1');
  await page.clock.runFor(3900);
  assert.equal(await scene(), '1');
  await page.clock.runFor(100);
  assert.equal(await scene(), '2');

  const log = await page.evaluate(() => [...document.querySelectorAll('#dl-changes details')].map((d) => [d.open, d.querySelector('summary').textContent, d.querySelector('li').textContent]));
  assert.deepEqual(log.map((r) => r[0]), [true, true, true, true, true, false, false]);
  assert.deepEqual(log[0], [true, '0.2.9 2026-11-09', '고침 0 <b>굵게</b>']);
  assert.equal(await page.locator('#dl-changes b').count(), 0);
  assert.equal(await page.locator('[data-dl="version"]').first().textContent(), '0.2.9');
  assert.equal(await page.getAttribute('[data-dl="installer"]', 'href'), 'https://example.invalid/kavu.tar.gz');
  await context.close();
});
