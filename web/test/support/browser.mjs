// Debian's Chromium driven by playwright-core, plus a recording stand-in for the native page
// global that the application injects.
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.KAVU_CHROMIUM || '/usr/bin/chromium';

export function launch() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// Installed before any page script: window.__KAVU__ records every call into window.__kavuCalls.
export function nativeDouble() {
  const calls = [];
  window.__kavuCalls = calls;
  const rec = (name) => (...args) => {
    calls.push({ name, args: JSON.parse(JSON.stringify(args, (k, v) => (typeof v === 'function' ? '[fn]' : v))) });
    return Promise.resolve(null);
  };
  const win = {
    label: 'main',
    listen: rec('window.listen'),
    setTitle: rec('window.setTitle'),
    startDragging: rec('window.startDragging'),
    toggleMaximize: rec('window.toggleMaximize'),
    minimize: rec('window.minimize'),
    isMaximized: rec('window.isMaximized'),
    close: rec('window.close'),
  };
  window.__KAVU__ = {
    core: { invoke: rec('core.invoke') },
    event: { listen: rec('event.listen') },
    window: { getCurrentWindow: () => win },
    app: { getVersion: rec('app.getVersion'), getName: rec('app.getName') },
  };
  window.__KAVU_WIN__ = { solo: false };
}

// Collects what goes wrong on a page: script errors, console errors and failed requests.
export function watch(page) {
  const problems = [];
  page.on('pageerror', (e) => problems.push(`pageerror: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('requestfailed', (r) => {
    const why = r.failure() && r.failure().errorText;
    // A navigation cancels what the previous page still had in flight (its favicon, say).
    if (why === 'net::ERR_ABORTED') return;
    problems.push(`requestfailed: ${r.url()} ${why}`);
  });
  return problems;
}
