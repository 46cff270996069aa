// One served tree and one browser per test file: `useSite` registers the file's before and after
// hooks and answers getters, since both exist only once the hooks have run.
import { before, after } from 'node:test';
import { builtTree } from './built.mjs';
import { startServer } from './server.mjs';
import { launch, nativeDouble, watch } from './browser.mjs';

// overlays: {"/prefix/": folder}, or a function of the built tree's folder answering them (for
// test files that first build something of their own beside it).
export function useSite({ overlays = {} } = {}) {
  let server = null;
  let browser = null;
  // A file's own top-level before hook starts at once beside this one, so whatever needs the
  // server or the browser there waits for this start.
  let started = null;
  const start = () => {
    started ||= (async () => {
      const root = await builtTree();
      const extra = typeof overlays === 'function' ? await overlays(root) : overlays;
      server = await startServer({ root, overlays: extra || {} });
      browser = await launch();
    })();
    return started;
  };
  before(start);
  after(async () => {
    await started?.catch(() => {});
    await browser?.close();
    await server?.close();
  });
  return {
    get server() { return server; },
    get browser() { return browser; },
    get origin() { return server.origin; },
    ready: start,
    // A Korean browser window with the native double (unless native is false) and the problem
    // watcher; other options go to the browser context (viewport, userAgent, hasTouch…).
    async koreanPage({ native = true, ...options } = {}) {
      await start();
      const context = await browser.newContext({ locale: 'ko-KR', ...options });
      if (native) await context.addInitScript(nativeDouble);
      const page = await context.newPage();
      const problems = watch(page);
      return { context, page, problems };
    },
  };
}
