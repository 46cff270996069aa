// The page tests' world: the editor built once into a temporary editor layer, served on loopback
// beside the editors' shared catalogs and the small host page, and Debian's Chromium.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from '../build.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.json': 'application/json', '.hwp': 'application/octet-stream', '.woff2': 'font/woff2', '.wasm': 'application/wasm',
};

let built = null;
export function builtLayer() {
  built ||= (async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-hwp-layer-'));
    process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
    await build(path.join(dir, 'editors'), path.join(dir, 'remote'));
    return dir;
  })();
  return built;
}

// cache "application": the answers the application's page scheme gives. The application keeps a
// subresource of its own scheme for the life of its web process; Chromium keeps nothing without a
// header, so the files under the versioned /v/<build-id>/ path (whose contents never change there)
// are told to be kept for good. By default nothing may be kept, so every test loads what it is served.
export async function startWorld({ fonts = true, extra = {}, cache = 'none' } = {}) {
  const dir = await builtLayer();
  const mounts = {
    '/v/a4a9fbe748/editors/': path.join(dir, 'editors'),
    '/v/a4a9fbe748/editors/i18n/': path.join(HERE, '..', '..', '..', 'src', 'editors', 'i18n'),
    '/host/': path.join(HERE, '..', '..', '..', 'lib', 'editor-kit', 'test-host'),
    // The site's loading guard and cross-product opening, for tests that put a site around the editor.
    '/kit/': path.join(HERE, '..', '..', '..', 'src', 'kit'),
  };
  Object.assign(mounts, extra);
  if (fonts) mounts['/v/a4a9fbe748/editors/hwp/studio/fonts/'] = path.join(dir, 'remote', 'editors', 'hwp', 'studio', 'fonts');
  const requests = [];
  const missing = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname);
    const mount = Object.keys(mounts).filter((m) => url.pathname.startsWith(m)).sort((a, b) => b.length - a.length)[0];
    const root = mount && path.resolve(mounts[mount]);
    const file = root && path.resolve(root, decodeURIComponent(url.pathname.slice(mount.length)));
    if (!file || !file.startsWith(root + path.sep)) { missing.push(url.pathname); res.writeHead(404).end(); return; }
    fs.readFile(file, (err, data) => {
      if (err) { missing.push(url.pathname); res.writeHead(404).end('not found'); return; }
      const keep = cache === 'application' && /^\/v\/[0-9a-f]+\//.test(url.pathname) && path.extname(file) !== '.html';
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream', 'cache-control': keep ? 'public, max-age=31536000, immutable' : 'no-store' });
      res.end(data);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-hwp-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, acceptDownloads: true, viewport: { width: 1280, height: 900 },
    deviceScaleFactor: 2,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return {
    origin, requests, missing, context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
      await new Promise((r) => server.close(r));
    },
  };
}

/** Console errors and page errors of a page, collected. */
// Opens the shared test host for this editor on `page`; `window.studio()` there is the studio
// inside the mounted editor's frame.
export async function openHost(page, origin) {
  await page.addInitScript(() => {
    window.studio = () => document.querySelector('iframe.kavu-frame').contentWindow.__kavuHwpStudio;
  });
  await page.goto(`${origin}/host/host.html?product=hwp`);
}

export function watch(page) {
  const problems = [];
  page.on('pageerror', (e) => problems.push(`pageerror: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  return problems;
}
