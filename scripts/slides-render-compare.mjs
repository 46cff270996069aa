#!/usr/bin/env node
// How alike each corpus slide looks drawn by the presentation editor and by LibreOffice: every
// pptx/odp of the corpus is opened in the editor through the real site and its shown slides
// rendered to PNG (renderImages); LibreOffice (headless) exports the same file to PDF, drawn to
// PNG by pdftoppm. Both pictures are scaled to one size and compared with ImageMagick (RMSE);
// the similarity is 1 - RMSE. Prints one JSON line per slide and a summary (the distribution),
// and writes side-by-side pictures (ours left, LibreOffice right) of --pairs slides to --out.
//   KAVU_WEBROOT=build/webroot node scripts/slides-render-compare.mjs --corpus ../shared/corpus \
//       [--out /tmp/slides-render] [--pairs 10] [--files a.pptx,b.odp]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { startServer } from '../web/test/support/server.mjs';
import { launch } from '../web/test/support/browser.mjs';

const arg = (name, def) => { const i = process.argv.indexOf(name); return i > 0 ? process.argv[i + 1] : def; };
const corpus = arg('--corpus', path.resolve(import.meta.dirname, '../../../shared/corpus'));
const out = arg('--out', path.join(os.tmpdir(), 'kavu-slides-render'));
const pairs = Number(arg('--pairs', 10));
const only = (arg('--files', '') || '').split(',').filter(Boolean);
const webroot = process.env.KAVU_WEBROOT;
if (!webroot) { console.error('usage: KAVU_WEBROOT=<built tree> node scripts/slides-render-compare.mjs --corpus <dir>'); process.exit(2); }
fs.mkdirSync(out, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-render-'));
const W = 480;

const files = ['pptx', 'odp'].flatMap((d) => {
  const dir = path.join(corpus, d);
  return fs.existsSync(dir) ? fs.readdirSync(dir).sort().map((f) => path.join(dir, f)) : [];
}).filter((f) => !only.length || only.includes(path.basename(f)));

function libreoffice(file, dir) {
  fs.mkdirSync(dir, { recursive: true });
  execFileSync('soffice', [`-env:UserInstallation=file://${work}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', dir, file], { stdio: 'ignore', timeout: 600000 });
  const pdf = path.join(dir, `${path.basename(file).replace(/\.[^.]+$/, '')}.pdf`);
  execFileSync('pdftoppm', ['-r', '60', '-png', pdf, path.join(dir, 'lo')], { stdio: 'ignore' });
  return fs.readdirSync(dir).filter((f) => /^lo-\d+\.png$/.test(f)).sort((a, b) => Number(a.match(/\d+/)[0]) - Number(b.match(/\d+/)[0])).map((f) => path.join(dir, f));
}

// 1 - the root mean square difference of the two pictures at one size, grey background behind
// transparency.
function similarity(a, b) {
  const norm = (src, dst) => execFileSync('convert', [src, '-background', 'white', '-alpha', 'remove', '-resize', `${W}x${W}!`, dst]);
  norm(a, path.join(work, 'a.png'));
  norm(b, path.join(work, 'b.png'));
  let text = '';
  try {
    execFileSync('compare', ['-metric', 'RMSE', path.join(work, 'a.png'), path.join(work, 'b.png'), 'null:'], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    text = String(e.stderr || '');
  }
  const m = /\(([\d.e-]+)\)/.exec(text);
  return m ? 1 - Number(m[1]) : 1;
}

const server = await startServer({ root: webroot });
const browser = await launch();
const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
await page.goto(`${server.origin}/licenses`);
const rows = [];
for (const file of files) {
  const name = path.basename(file);
  const dir = path.join(work, name);
  let theirs = [];
  try { theirs = libreoffice(file, dir); } catch (e) { console.log(JSON.stringify({ file: name, error: `LibreOffice: ${e.message}` })); continue; }
  const ours = await page.evaluate(async ([data, fname]) => {
    const loader = await import('/v/72f2c8a142/kit/embed.js');
    document.body.innerHTML = '<div id="host" style="position:fixed;inset:0"></div>';
    const h = await loader.mount('slides', document.getElementById('host'), { locale: 'ko' });
    await h.ready;
    await h.open(new Blob([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))]), fname);
    const pics = await h.renderImages({ scale: 1 });
    const b64 = async (blob) => { const u = new Uint8Array(await blob.arrayBuffer()); let s = ''; for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode(...u.subarray(i, i + 0x8000)); return btoa(s); };
    const res = [];
    for (const p of pics) res.push(await b64(p.blob));
    h.dispose();
    return res;
  }, [fs.readFileSync(file).toString('base64'), name]).catch((e) => ({ error: e.message }));
  if (ours.error) { console.log(JSON.stringify({ file: name, error: ours.error })); continue; }
  const n = Math.min(ours.length, theirs.length);
  for (let i = 0; i < n; i++) {
    const mine = path.join(dir, `ours-${i + 1}.png`);
    fs.writeFileSync(mine, Buffer.from(ours[i], 'base64'));
    const row = { file: name, slide: i + 1, similarity: +similarity(mine, theirs[i]).toFixed(4), ours: mine, theirs: theirs[i] };
    rows.push(row);
    console.log(JSON.stringify({ file: name, slide: i + 1, similarity: row.similarity, slides: [ours.length, theirs.length] }));
  }
}
await browser.close();
await server.close();

const s = rows.map((r) => r.similarity).sort((a, b) => a - b);
const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
console.log(JSON.stringify({ slides: s.length, min: s[0], p10: q(0.1), median: q(0.5), p90: q(0.9), max: s[s.length - 1], mean: +(s.reduce((a, b) => a + b, 0) / (s.length || 1)).toFixed(4), below90: s.filter((x) => x < 0.9).length }));
// Side by side: the slides spread over the range of similarity, worst first.
const sorted = [...rows].sort((a, b) => a.similarity - b.similarity);
for (let k = 0; k < Math.min(pairs, sorted.length); k++) {
  const r = sorted[Math.floor((k * sorted.length) / Math.min(pairs, sorted.length))];
  const dst = path.join(out, `${String(k + 1).padStart(2, '0')}-${r.file}-${r.slide}-${r.similarity}.png`);
  execFileSync('convert', [r.ours, '-background', 'white', '-alpha', 'remove', '-resize', `${W}x`, r.theirs, '-resize', `${W}x`, '+append', dst]);
}
fs.rmSync(work, { recursive: true, force: true });
