// The editor in Chromium, mounted through its entry module by a minimal host page, for the page
// tests: one build, one loopback server and one browser per test file.
import { before, after } from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { builtLayer } from './built.mjs';
import { startServer } from './server.mjs';
import { launch, watch } from './browser.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const FIXTURES = path.join(HERE, '..', 'fixtures');
export const fixture = (n) => fs.readFileSync(path.join(FIXTURES, n));

export function useStudio() {
  const s = { server: null, browser: null, page: null, problems: [] };
  before(async () => {
    const layer = await builtLayer();
    // The editors' shared catalogs sit beside the editors, as in the suite.
    s.server = await startServer({
      '/v/a4a9fbe748/editors/': layer,
      '/v/a4a9fbe748/editors/i18n/': path.join(HERE, '..', '..', '..', '..', 'src', 'editors', 'i18n'),
      '/host/': path.join(HERE, '..', '..', '..', '..', 'lib', 'editor-kit', 'test-host'),
      '/fixtures/': FIXTURES,
    });
    s.browser = await launch();
  });
  after(async () => {
    await s.browser?.close();
    await s.server?.close();
  });

  /**
   * A new page with the editor mounted (options go to mount; `prepare(page)` runs before it loads);
   * answers the studio's frame.
   */
  s.fresh = async (fileName, options = {}, { viewport, prepare } = {}) => {
    s.page = await s.browser.context.newPage();
    if (viewport) await s.page.setViewportSize(viewport);
    if (prepare) await prepare(s.page);
    s.problems = watch(s.page);
    await s.page.goto(`${s.server.origin}/host/host.html?product=md`);
    await s.page.evaluate(() => localStorage.clear());
    const b64 = fileName ? fixture(fileName).toString('base64') : null;
    await s.page.evaluate(async ([data, name, opts]) => {
      const file = data ? { data: new Blob([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))]), name } : undefined;
      await window.mountEditor({ ...opts, file });
    }, [b64, fileName, options]);
    const frame = s.page.frame({ url: /\/md\/studio\/index\.html/ });
    await frame.waitForSelector('.md-app > #titlebar');
    return frame;
  };
  /** Opens a text as the document. */
  s.openText = (text, name = 'doc.md') => s.page.evaluate(([t, n]) => handle.open(new Blob([t]), n), [text, name]);
  s.text = () => s.page.evaluate(() => handle.read().text);
  s.download = async (action) => {
    const [dl] = await Promise.all([s.page.waitForEvent('download'), action()]);
    return { name: dl.suggestedFilename(), bytes: fs.readFileSync(await dl.path()) };
  };
  s.exported = async (format) => Buffer.from(await s.page.evaluate(async (f) => {
    const b = await handle.export(f);
    return [...new Uint8Array(await (b instanceof Blob ? b.arrayBuffer() : b))];
  }, format));
  return s;
}
