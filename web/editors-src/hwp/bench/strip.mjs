// Development aid: what drawing one typed line costs inside the engine on page 50 of the
// benchmark's 100-page document (edit, strip with and without an edit, the canvas calls made).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { startWorld } from '../test/support.mjs';
import { hundredPages } from './document.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-hwp-strip-'));
fs.writeFileSync(path.join(dir, 'doc.hwp'), hundredPages().bytes);
fs.copyFileSync(path.join(HERE, '..', 'node_modules', '@rhwp', 'core', 'rhwp_bg.wasm'), path.join(dir, 'rhwp.wasm'));
await esbuild.build({ entryPoints: [path.join(HERE, 'strip-worker.js')], bundle: true, format: 'esm', outfile: path.join(dir, 'w.js'), logLevel: 'error' });
fs.writeFileSync(path.join(dir, 'i.html'), '<!doctype html><meta charset="utf-8">');
const world = await startWorld({ extra: { '/strip/': dir } });
const page = await world.context.newPage();
await page.goto(`${world.origin}/strip/i.html`);
for (let run = 0; run < 3; run++) {
const out = await page.evaluate(async () => {
  const bytes = await (await fetch('doc.hwp')).arrayBuffer();
  const w = new Worker('w.js', { type: 'module' });
  return new Promise((res, rej) => { w.onmessage = (e) => res(e.data); w.onerror = (e) => rej(new Error(e.message)); w.postMessage({ wasm: new URL('rhwp.wasm', location.href).href, bytes, page: 49, scale: 2, fonts: new URL('/v/a4a9fbe748/editors/hwp/studio/fonts/', location.href).href }, [bytes]); });
});
console.log(JSON.stringify(out, null, 1), `load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
}
await world.close();
fs.rmSync(dir, { recursive: true, force: true });
