// Page counts of documents as the writer lays them out in Chromium, for the corpus measure:
//   node tools/pages.mjs --webroot <built tree> [--shots DIR] a.docx b.docx ...   -> {"a.docx": 3, ...}
// With --shots the first page of each is also written to DIR/<name>.png (for looking at it
// beside another program's rendering).
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const args = process.argv.slice(2);
const at = args.indexOf('--webroot');
if (at < 0) {
  console.error('usage: pages.mjs --webroot <dir> files...');
  process.exit(2);
}
const root = path.resolve(args[at + 1]);
const shotAt = args.indexOf('--shots');
const shots = shotAt >= 0 ? path.resolve(args[shotAt + 1]) : null;
const files = args.filter((_, i) => i !== at && i !== at + 1 && (shotAt < 0 || (i !== shotAt && i !== shotAt + 1)));
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  let file = path.join(root, decodeURIComponent(url.pathname));
  if (!file.startsWith(root)) return res.writeHead(403).end();
  if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
  if (!fs.existsSync(file) && fs.existsSync(`${file}.html`)) file = `${file}.html`;
  fs.readFile(file, (err, data) => {
    if (err) return res.writeHead(404).end();
    res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(data);
  });
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'writer-pages-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.KAVU_CHROMIUM || '/usr/bin/chromium', headless: true, viewport: { width: 1200, height: shots ? 1400 : 900 },
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run'],
});
const out = {};
try {
  // One try more for a file whose page failed to load (the machine may be busy).
  const count = async (file) => {
    const page = await context.newPage();
    try {
      await page.goto(`${origin}/licenses`);
      const n = await page.evaluate(async ([b64, name]) => {
        const loader = await import('/v/72f2c8a142/kit/embed.js');
        document.body.innerHTML = '';
        const root = document.createElement('div');
        root.style.cssText = 'position:fixed;inset:0';
        document.body.appendChild(root);
        const data = new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]);
        const handle = await loader.mount('writer', root, { locale: 'ko', file: { data, name } });
        await handle.ready;
        await document.fonts.ready;
        // The count once it has held for a second (a late font or picture lays the pages out again).
        let last = -1, same = 0;
        for (let i = 0; i < 300 && same < 8; i++) {
          await new Promise((r) => setTimeout(r, 150));
          const n = document.querySelectorAll('.w-page:not(.w-measure)').length;
          same = n === last && n > 0 ? same + 1 : 0;
          last = n;
        }
        return last;
      }, [fs.readFileSync(file).toString('base64'), path.basename(file).replace(/\.dotx$/, '.docx')]);
      if (shots) {
        const box = await page.locator('.w-page:not(.w-measure)').first().boundingBox();
        if (box) await page.screenshot({ path: path.join(shots, `${path.basename(file)}.png`), clip: box });
      }
      return n;
    } finally {
      await page.close();
    }
  };
  for (const file of files) {
    for (let attempt = 0; attempt < 2 && out[file] === undefined; attempt++) {
      try {
        out[file] = await count(file);
      } catch (e) {
        console.error(`${file}: ${e.message}`);
        if (attempt === 1) out[file] = null;
      }
    }
  }
} finally {
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
  server.close();
}
console.log(JSON.stringify(out));
