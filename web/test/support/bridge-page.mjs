// A page of the served site in Chromium with the scripted stand-in for the native page global:
// every command is recorded with its arguments (raw bodies as byte arrays) and answered from the
// replies table the test gives (see fixtures/bridge/native-stand-in.mjs).
import { watch } from './browser.mjs';
import { nativeStandIn } from '../fixtures/bridge/native-stand-in.mjs';

export const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';

export async function bridgePage(site, { url = '/', replies = {}, boot, viewport = { width: 1100, height: 760 }, native = true } = {}) {
  await site.ready();
  const context = await site.browser.newContext({ locale: 'ko-KR', userAgent: LINUX_UA, viewport });
  if (native) await context.addInitScript(nativeStandIn, { replies, boot });
  const page = await context.newPage();
  const problems = watch(page);
  await page.goto(site.origin + url, { waitUntil: 'load' });
  if (native) await page.waitForFunction(() => window.KavuApp);
  const calls = (filter) => page.evaluate((f) => window.__calls.filter((c) => !f || c.cmd === f || c.cmd.endsWith('|' + f)), filter);
  const commands = () => page.evaluate(() => window.__calls.map((c) => c.cmd).filter((c) => !/^(window\.|window_state|update_status|assoc_exts|take_opened)/.test(c)));
  const reply = (table) => page.evaluate((t) => Object.assign(window.__replies, t), table);
  const toast = () => page.evaluate(() => {
    const el = document.getElementById('kavu-app-toast');
    return el && el.style.opacity === '1' ? [el.textContent, el.dataset.error === '1'] : null;
  });
  const clear = () => page.evaluate(() => { window.__calls.length = 0; });
  return { context, page, problems, calls, commands, reply, toast, clear };
}

// Opens a file through the bridge as the application does and waits for its editor; answers the
// tab's key.
export async function openThroughBridge(s, uri, bytes, { writable = true } = {}) {
  const name = uri.slice(uri.lastIndexOf('/') + 1);
  await s.reply({
    'plugin:kavu-native|import_uri': { ok: { path: `/tmp/kavu/in/${name}`, name, size: bytes.length, mime: '', writable, ms: 1 } },
    read_temp: { bytes },
  });
  if (!(await s.page.evaluate((u) => KavuApp.openUri(u), uri))) throw new Error(`not opened: ${uri}`);
  await s.page.waitForFunction(() => {
    const snap = KavuSuiteTabs.snapshot();
    return snap.tabs.length && snap.tabs.every((x) => !x.loading);
  });
  return s.page.evaluate(() => KavuSuiteTabs.snapshot().activeKey);
}
