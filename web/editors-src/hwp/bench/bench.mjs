// Benchmark (not a test): a 100-page HWP document in the editor and in hwp.js showing it, in the
// same Chromium run: time to the first page painted (ratio editor / hwp.js), the median
// keystroke-to-paint time typing on page 50, and memory after scrolling to the end.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { openHost, startWorld } from '../test/support.mjs';
import { hundredPages } from './document.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
// --typing: only the typing figure (no hwp.js, no memory); --renderer canvaskit|canvas2d
const ARGS = process.argv.slice(2);
const TYPING_ONLY = ARGS.includes('--typing');
// --first: only the first page figure (no typing, no memory)
const FIRST_ONLY = ARGS.includes('--first');
// --cold: nothing may be kept between runs (no HTTP cache, so no compiled engine kept either);
// by default files are kept as the application keeps them, and the first run starts from nothing.
const COLD = ARGS.includes('--cold');
const RENDERER = ARGS.includes('--renderer') ? ARGS[ARGS.indexOf('--renderer') + 1] : 'auto';
const RUNS = Number(process.env.RUNS || 3);
const KEYS = 30;
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

const { bytes, pages } = hundredPages();
console.log(`document: ${pages} pages, ${bytes.length} bytes`);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-hwp-bench-'));
fs.writeFileSync(path.join(dir, 'doc.hwp'), bytes);
// hwp.js names node's "fs" for reading files by path, which the page never does.
const noFs = { name: 'no-fs', setup(b) { b.onResolve({ filter: /^fs$/ }, () => ({ path: 'fs', namespace: 'no-fs' })); b.onLoad({ filter: /.*/, namespace: 'no-fs' }, () => ({ contents: 'export default {};' })); } };
await esbuild.build({ entryPoints: [path.join(HERE, 'hwpjs-page.js')], bundle: true, format: 'esm', outfile: path.join(dir, 'hwpjs.js'), logLevel: 'error', plugins: [noFs] });
fs.copyFileSync(path.join(HERE, 'hwpjs.html'), path.join(dir, 'hwpjs.html'));
const world = await startWorld({ extra: { '/bench/': dir }, cache: COLD ? 'none' : 'application' });

// route "bitmap": the page's canvases are not handed to the worker (as in a browser that cannot),
// so typed stretches come back as bitmaps; the anchor the direct route is measured against.
async function editorRun(route = 'direct') {
  const page = await world.context.newPage();
  if (route === 'bitmap') await page.addInitScript(() => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; });
  await openHost(page, world.origin);
  const ms = await page.evaluate(async (renderer) => {
    const data = await (await fetch('/bench/doc.hwp')).arrayBuffer();
    const t0 = performance.now();
    await window.mountEditor({ file: { data: new Blob([data]), name: 'doc.hwp' }, hwp: { renderer } });
    return (await window.studio().firstPaint()) - t0;
  }, RENDERER);
  // Where the first page's time went, inside the worker.
  const trace = await page.evaluate(() => window.studio().trace());
  const spent = (op) => trace.filter((e) => e[0] === op).reduce((a, e) => a + e[1], 0);
  return { page, ms, init: spent('init'), open: spent('open'), draw: trace.find((e) => e[0] === 'draw')?.[1] ?? 0 };
}

async function hwpjsRun() {
  const page = await world.context.newPage();
  await page.goto(`${world.origin}/bench/hwpjs.html#/bench/doc.hwp`);
  const r = await page.evaluate(() => window.shown);
  await page.close();
  return r;
}

// Typing on page 50: the median time from a key going down to the page showing it.
async function typing(page) {
  const frame = page.frame({ url: /\/hwp\/studio\/index\.html/ });
  await page.evaluate(() => window.studio().applyView({ page: 50 }));
  await page.evaluate(() => window.studio().idle());
  const box = await frame.evaluate(() => {
    const r = document.querySelector('.hwp-page[data-page="49"]').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + 200 };
  });
  const frameBox = await page.evaluate(() => document.querySelector('iframe.kavu-frame').getBoundingClientRect().toJSON());
  await page.mouse.click(frameBox.x + box.x, frameBox.y + box.y);
  await page.evaluate(() => window.studio().idle());
  await frame.evaluate(() => {
    window.__kavuHwpPaints = [];
    window.__keys = [];
    document.addEventListener('keydown', (e) => window.__keys.push(e.timeStamp), true);
    window.__sent = [];
    window.__answered = [];
    window.__ids = new Set();
  });
  // When each typing request leaves for the worker and its answer arrives, on the frame's clock.
  // The worker belongs to the page the entry module runs in (or to the frame, when the studio
  // started its own): both are watched.
  await page.evaluate(() => {
    const fw = document.querySelector('iframe.kavu-frame').contentWindow;
    for (const w of [window, fw]) {
      const post = w.Worker.prototype.postMessage;
      const heard = new WeakSet();
      w.Worker.prototype.postMessage = function (m, ...rest) {
        if (!heard.has(this)) {
          heard.add(this);
          this.addEventListener('message', (e) => { if (fw.__ids.has(e.data?.id)) fw.__answered.push(fw.performance.now()); });
        }
        if (m && m.op === 'localText') { fw.__ids.add(m.id); fw.__sent.push(fw.performance.now()); }
        return post.call(this, m, ...rest);
      };
    }
  });
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press('KeyX');
    await page.evaluate(() => window.studio().idle());
  }
  const { lat, toSend, toAnswer } = await frame.evaluate(() => {
    const after = (list, k) => list.find((t) => t > k);
    const spans = (to) => window.__keys.map((k) => { const t = after(to, k); return t === undefined ? null : t - k; }).filter((x) => x !== null);
    return { lat: spans(window.__kavuHwpPaints), toSend: spans(window.__sent), toAnswer: spans(window.__answered) };
  });
  const trace = await page.evaluate(() => window.studio().trace());
  const part = (name) => median(trace.filter((e) => e[0] === name).map((e) => e[1]));
  return { ms: median(lat), keys: lat.length, sent: median(toSend), answered: median(toAnswer), worker: part('localText'), edit: part('localText:edit'), draw: part('localText:draw'), hand: part('localText:handover') };
}

const ours = [];
const theirs = [];
const theirsAll = []; // hwp.js counting its page's and script's load
const typed = [];
const anchor = [];
const steps = [];
let last = null;
for (let i = 0; i < RUNS; i++) {
  if (!TYPING_ONLY) { const h = await hwpjsRun(); theirs.push(h.ms); theirsAll.push(h.fromStart); }
  const r = await editorRun();
  ours.push(r.ms);
  steps.push(r);
  if (!FIRST_ONLY) typed.push(await typing(r.page));
  if (last) await last.close();
  last = r.page;
  if (TYPING_ONLY && RENDERER !== 'canvaskit') {
    const b = await editorRun('bitmap');
    anchor.push(await typing(b.page));
    await b.page.close();
  }
}
if (!TYPING_ONLY) console.log(`first page painted: editor ${median(ours).toFixed(0)} ms, hwp.js ${median(theirs).toFixed(0)} ms, ratio ${(median(ours) / median(theirs)).toFixed(2)}; hwp.js with its script's load ${median(theirsAll).toFixed(0)} ms, ratio ${(median(ours) / median(theirsAll)).toFixed(2)} (${COLD ? 'nothing kept between runs' : 'files kept as the application keeps them'}; runs ${ours.map((x) => x.toFixed(0)).join('/')} against ${theirs.map((x) => x.toFixed(0)).join('/')} (${theirsAll.map((x) => x.toFixed(0)).join('/')}); in the worker: engine start ${steps.map((r) => r.init.toFixed(0)).join('/')}, open ${steps.map((r) => r.open.toFixed(0)).join('/')}, first page drawn ${steps.map((r) => r.draw.toFixed(0)).join('/')} ms); load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
if (FIRST_ONLY) { await last.close(); await world.close(); fs.rmSync(dir, { recursive: true, force: true }); process.exit(0); }
console.log(`typing on page 50 (${RENDERER}): median keystroke-to-paint ${median(typed.map((t) => t.ms)).toFixed(1)} ms (runs ${typed.map((t) => `${t.ms.toFixed(1)}/${t.keys} keys`).join(', ')}; key to request ${median(typed.map((t) => t.sent)).toFixed(1)} ms, key to answer ${median(typed.map((t) => t.answered)).toFixed(1)} ms; in the worker ${median(typed.map((t) => t.worker)).toFixed(1)} ms: edit ${median(typed.map((t) => t.edit)).toFixed(1)}, strip ${median(typed.map((t) => t.draw)).toFixed(1)}, hand-over ${median(typed.map((t) => t.hand)).toFixed(1)}); load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
if (anchor.length) console.log(`  anchor, stretches handed over as bitmaps: median ${median(anchor.map((t) => t.ms)).toFixed(1)} ms (runs ${anchor.map((t) => t.ms.toFixed(1)).join(', ')}; worker ${median(anchor.map((t) => t.worker)).toFixed(1)} ms, hand-over ${median(anchor.map((t) => t.hand)).toFixed(1)}); ratio ${(median(typed.map((t) => t.ms)) / median(anchor.map((t) => t.ms))).toFixed(2)}`);
if (TYPING_ONLY) { await world.close(); fs.rmSync(dir, { recursive: true, force: true }); process.exit(0); }
const page = last;
const frame = page.frame({ url: /\/hwp\/studio\/index\.html/ });

// Memory after scrolling through to the end.
await frame.evaluate(async () => {
  const sc = document.querySelector('.hwp-scroller');
  for (let y = 0; y < sc.scrollHeight; y += sc.clientHeight) { sc.scrollTop = y; await window.__kavuHwpStudio.idle(); }
});
const mem = await page.evaluate(async () => ({
  heap: performance.memory ? performance.memory.usedJSHeapSize : 0,
  frameHeap: document.querySelector('iframe.kavu-frame').contentWindow.performance.memory?.usedJSHeapSize || 0,
  wasm: (await window.studio().memory()).wasm,
  canvases: document.querySelector('iframe.kavu-frame').contentDocument.querySelectorAll('canvas').length,
}));
console.log(`after scrolling to the end: page heap ${(mem.heap / 1048576).toFixed(1)} MiB, engine memory ${(mem.wasm / 1048576).toFixed(1)} MiB, ${mem.canvases} page canvases kept`);
await world.close();
fs.rmSync(dir, { recursive: true, force: true });
