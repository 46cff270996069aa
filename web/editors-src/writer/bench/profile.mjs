// One keystroke's work on page 200 of the benchmark's long document, from Chromium's performance
// trace: what the main thread spends per key (style, layout, paint, script), every layout with
// what forced it (the script's stack when a read forced it) and how much of the tree it laid out,
// and the script functions that took the most time.
// Usage: KAVU_WEBROOT=<built tree> node bench/profile.mjs [--paragraphs 2500] [--keys 10]
//        [--press KeyA,KeyA,Space] [--trace out.json] [--categories blink,cc]
import fs from 'node:fs';
import path from 'node:path';
import { bigDocx } from './bench.mjs';
import { startServer } from '../../../test/support/server.mjs';
import { launch } from '../../../test/support/browser.mjs';
import { open, caretOnPage } from './harness.mjs';

const arg = (name, def) => { const i = process.argv.indexOf(name); return i > 0 ? process.argv[i + 1] : def; };
const paragraphs = Number(arg('--paragraphs', 2500));
const keys = Number(arg('--keys', 10));
const press = arg('--press', 'KeyA,KeyA,KeyA,Space').split(',');
const webroot = process.env.KAVU_WEBROOT;
if (!webroot) { console.error('usage: KAVU_WEBROOT=… node bench/profile.mjs'); process.exit(2); }

const server = await startServer({ root: webroot });
const browser = await launch();
const page = await (await browser.newContext({ viewport: { width: 1280, height: 900 } })).newPage();
await page.goto(`${server.origin}/licenses`);
const { pages } = await open(page, bigDocx(paragraphs));
await caretOnPage(page, 200);
await page.waitForTimeout(1000);
const extra = arg('--categories', '') ? arg('--categories').split(',') : [];
await browser.startTracing(page, { categories: [...extra, 'devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-devtools.timeline.stack', 'v8.execute', 'disabled-by-default-v8.cpu_profiler', 'blink.user_timing'] });
for (let i = 0; i < keys; i++) {
  await page.keyboard.press(press[i % press.length]);
  await page.waitForTimeout(150);
}
await page.waitForTimeout(600);
const raw = await browser.stopTracing();
const lat = await page.evaluate(() => window.__lat);
await browser.close();
await server.close();
if (arg('--trace')) fs.writeFileSync(path.resolve(arg('--trace')), raw);

const events = JSON.parse(raw.toString()).traceEvents;
// The renderer's main thread: the one that ran the key events.
const keyEvent = events.find((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'keydown');
const main = events.filter((e) => e.pid === keyEvent.pid && e.tid === keyEvent.tid);
const per = (ms) => +(ms / keys).toFixed(2);
const totals = new Map();
for (const e of main) if (e.ph === 'X' && e.dur) totals.set(e.name, (totals.get(e.name) || 0) + e.dur / 1000);
const top = [...totals].filter(([n]) => !/^(ThreadControllerImpl|RunTask|SequenceManager|Receive|ThreadPool)/.test(n)).sort((a, b) => b[1] - a[1]).slice(0, 16);

const frame = (f) => `${f.functionName || '(anon)'}@${(f.url || '').split('/').pop()}:${f.lineNumber}`;
const layouts = main.filter((e) => e.name === 'Layout' && e.ph === 'X');
const byCause = new Map();
for (const e of layouts) {
  const st = e.args?.beginData?.stackTrace;
  const cause = st && st.length ? st.slice(0, 4).map(frame).join(' < ') : '(frame)';
  const c = byCause.get(cause) || { n: 0, ms: 0, dirty: 0, total: 0 };
  c.n++; c.ms += e.dur / 1000; c.dirty += e.args.beginData.dirtyObjects || 0; c.total = e.args.beginData.totalObjects || c.total;
  byCause.set(cause, c);
}
const styles = main.filter((e) => e.name === 'UpdateLayoutTree' && e.ph === 'X');
const styleCause = new Map();
for (const e of styles) {
  const st = e.args?.beginData?.stackTrace;
  const cause = st && st.length ? st.slice(0, 3).map(frame).join(' < ') : '(frame)';
  const c = styleCause.get(cause) || { n: 0, ms: 0, elements: 0 };
  c.n++; c.ms += e.dur / 1000; c.elements += e.args?.elementCount || 0;
  styleCause.set(cause, c);
}

// Self time per script function from the sampling profiler's chunks.
const nodes = new Map();
const self = new Map();
for (const e of events.filter((x) => x.name === 'ProfileChunk' && x.pid === keyEvent.pid)) {
  const d = e.args.data.cpuProfile || {};
  for (const n of d.nodes || []) nodes.set(n.id, n.callFrame);
  const deltas = e.args.data.timeDeltas || [];
  (d.samples || []).forEach((id, i) => {
    const f = nodes.get(id);
    if (!f) return;
    const name = frame({ functionName: f.functionName, url: f.url, lineNumber: f.lineNumber });
    self.set(name, (self.get(name) || 0) + (deltas[i] || 0) / 1000);
  });
}
const selfTop = [...self].filter(([n]) => !/^\((idle|program|root)\)/.test(n)).sort((a, b) => b[1] - a[1]).slice(0, 15);

console.log(JSON.stringify({
  paragraphs, pages, keys, press,
  latency: lat.map((x) => Math.round(x)),
  perKeyMs: Object.fromEntries(top.map(([n, ms]) => [n, per(ms)])),
  layouts: [...byCause].sort((a, b) => b[1].ms - a[1].ms).map(([cause, c]) => ({ cause, n: c.n, msPerKey: per(c.ms), msEach: +(c.ms / c.n).toFixed(1), dirtyEach: Math.round(c.dirty / c.n), totalObjects: c.total })),
  styleRecalcs: [...styleCause].sort((a, b) => b[1].ms - a[1].ms).slice(0, 8).map(([cause, c]) => ({ cause, n: c.n, msPerKey: per(c.ms), elementsEach: Math.round(c.elements / c.n) })),
  scriptSelfMsPerKey: Object.fromEntries(selfTop.map(([n, ms]) => [n, per(ms)])),
}, null, 1));
