// Speed of the presentation editor against anchors measured in the same run:
//   - a presentation of N slides with pictures (made by the engine from a picture slide of the
//     corpus, copied), opened in the editor through the real site: time to the first slide
//     painted and to the whole sorter drawn, against LibreOffice's headless load of the same
//     file (soffice --convert-to odp, process start included);
//   - the slide show: the frame time of moving to the next slide, 95th percentile.
// Usage: KAVU_WEBROOT=<built tree> node bench/bench.mjs --tool <kavu-slides-tool> [--slides 200] [--runs 3]
//   [--trace trace.json] (a Chromium trace of the first run's show) [--no-libreoffice]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { startServer } from '../../../test/support/server.mjs';
import { launch } from '../../../test/support/browser.mjs';

const arg = (name, def) => { const i = process.argv.indexOf(name); return i > 0 ? process.argv[i + 1] : def; };
const tool = arg('--tool');
const count = Number(arg('--slides', 200));
const runs = Number(arg('--runs', 3));
const corpus = arg('--corpus', '/work/shared/corpus');
const webroot = process.env.KAVU_WEBROOT;
if (!tool || !webroot) { console.error('usage: KAVU_WEBROOT=… node bench/bench.mjs --tool kavu-slides-tool'); process.exit(2); }

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-slides-bench-'));
const source = path.join(corpus, 'pptx', 'oxsdk-O12Typical.pptx');
// Slides 4 and 5 hold photographs: copy them until there are N slides.
const model = JSON.parse(execFileSync(tool, ['model', source], { maxBuffer: 1 << 28 }));
const parts = model.slides.map((s) => s.part);
const list = parts.map((part) => ({ part }));
for (let i = list.length; i < count; i++) list.push({ key: `c${i}`, copy: parts[3 + (i % 2)] });
fs.writeFileSync(path.join(work, 'edits.json'), JSON.stringify({ slides: list }));
const deck = path.join(work, 'deck.pptx');
execFileSync(tool, ['save', source, path.join(work, 'edits.json'), deck]);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];

function libreoffice() {
  const out = path.join(work, 'lo');
  const t0 = performance.now();
  execFileSync('soffice', [`-env:UserInstallation=file://${work}/profile`, '--headless', '--convert-to', 'odp', '--outdir', out, deck], { stdio: 'ignore' });
  return performance.now() - t0;
}

const server = await startServer({ root: webroot });
const browser = await launch();
const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
await page.goto(`${server.origin}/licenses`);
const b64 = fs.readFileSync(deck).toString('base64');

async function editorRun() {
  return page.evaluate(async (data) => {
    const loader = await import('/v/72f2c8a142/kit/embed.js');
    document.body.innerHTML = '<div id="host" style="position:fixed;inset:0"></div>';
    const h = await loader.mount('slides', document.getElementById('host'), { locale: 'ko' });
    await h.ready;
    const blob = new Blob([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))]);
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const t0 = performance.now();
    const opening = h.open(blob, 'deck.pptx');
    let first = null;
    for (;;) {
      await frame();
      if (first === null && document.querySelector('.sl-canvas svg.slide-svg')) first = performance.now() - t0;
      const n = document.querySelectorAll('.sl-thumb').length;
      if (n && document.querySelectorAll('.sl-thumb-pic > svg').length === n) break;
    }
    await opening;
    const sorter = performance.now() - t0;
    window.h = h;
    return { first, sorter, slides: document.querySelectorAll('.sl-thumb').length };
  }, b64);
}

// The show's step to the next slide, frame by frame, read off a Chromium trace of the page: a
// step's frame time is the longest task of the page's main thread (script, style, layout,
// paint and the commit to the compositor) from the key press to the second frame after the new
// slide is shown and its transition has ended. The anchor is the same figure for the show
// standing still (windows of as many frames, just before the steps). A step waits until the
// show says it has drawn the slides next to the one shown (as it has, long before a presenter
// moves on).
const CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing', 'toplevel', 'cc'];
async function showRun(trace) {
  const file = trace || path.join(work, 'trace.json');
  await browser.startTracing(page, { path: file, screenshots: false, categories: CATEGORIES });
  await page.evaluate(async () => {
    await window.h.execute('show');
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    while (!document.querySelector('.sl-show svg')) await frame();
    const show = document.querySelector('.sl-show');
    for (let n = 0; n < 600 && show.dataset.ready !== '1'; n++) await frame();
    for (let i = 0; i < 20; i++) await frame();
    for (let i = 0; i < 20; i++) {
      performance.mark(`idle-${i}`);
      for (let f = 0; f < 3; f++) await frame();
      performance.mark(`idle-${i}-end`);
    }
    for (let i = 0; i < 60; i++) {
      for (let n = 0; n < 600 && show.dataset.ready !== '1'; n++) await frame();
      const before = show.dataset.slide;
      await frame();
      performance.mark(`step-${i}`);
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
      for (let after = 0; after < 2;) {
        await frame();
        if (show.dataset.slide !== before && !show.dataset.transition) after++;
      }
      performance.mark(`step-${i}-end`);
    }
    await frame();
    await frame();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  });
  await browser.stopTracing();
  return frameTimes(JSON.parse(fs.readFileSync(file, 'utf8')));
}

// The longest main-thread task in each marked window, per kind of window.
function frameTimes(trace) {
  const events = trace.traceEvents || trace;
  const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain');
  const mine = (e) => e.pid === main.pid && e.tid === main.tid;
  const tasks = events.filter((e) => mine(e) && e.ph === 'X' && (e.name === 'ThreadControllerImpl::RunTask' || e.name === 'RunTask'));
  const marks = new Map();
  for (const e of events) if (e.pid === main.pid && e.cat && e.cat.includes('blink.user_timing') && /^(idle|step)-/.test(e.name)) marks.set(e.name, e.ts);
  const out = { idle: [], steps: [] };
  for (const [name, from] of marks) {
    if (name.endsWith('-end')) continue;
    const to = marks.get(`${name}-end`);
    if (to === undefined) continue;
    let worst = 0;
    for (const t of tasks) if (t.ts < to && t.ts + t.dur > from) worst = Math.max(worst, t.dur / 1000);
    out[name.startsWith('idle') ? 'idle' : 'steps'].push(worst);
  }
  return out;
}

const lo = [];
const first = [];
const sorter = [];
const showMedians = [];
const showP95s = [];
const idleMedians = [];
for (let i = 0; i < runs; i++) {
  if (!process.argv.includes('--no-libreoffice')) lo.push(libreoffice());
  const r = await editorRun();
  first.push(r.first);
  sorter.push(r.sorter);
  const { steps, idle } = await showRun(i === 0 && arg('--trace'));
  showMedians.push(median(steps));
  showP95s.push(p95(steps));
  idleMedians.push(median(idle));
}
await browser.close();
await server.close();
fs.rmSync(work, { recursive: true, force: true });
const load = os.loadavg()[0].toFixed(1);
console.log(JSON.stringify({
  slides: count, runs, load,
  libreofficeLoadMs: Math.round(median(lo)),
  firstSlideMs: Math.round(median(first)), firstSlideRatio: +(median(first) / median(lo)).toFixed(3),
  sorterMs: Math.round(median(sorter)), sorterRatio: +(median(sorter) / median(lo)).toFixed(3),
  showNextP95Ms: +median(showP95s).toFixed(1), showNextMedianMs: +median(showMedians).toFixed(1),
  showNextP95PerRun: showP95s.map((x) => +x.toFixed(1)),
  showIdleFrameMs: +median(idleMedians).toFixed(1), showNextP95ToIdleRatio: +(median(showP95s) / median(idleMedians)).toFixed(2),
}));
