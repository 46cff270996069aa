// Benchmark (not a test): a 1,000,000-cell workbook (100,000 rows x 10 columns of numbers, text
// and formulas) opened in the spreadsheet editor to the first painted grid and on to the formula
// engine's first recalculation, against SheetJS reading the same file in the same Chromium and
// LibreOffice's headless load (process start included); paging through it (95th-percentile
// frame time); and changing the input of a 100,000-formula chain (time until the last formula
// shows the new value).
// Usage: KAVU_WEBROOT=<built tree> node bench/bench.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { startServer } from '../../../test/support/server.mjs';
import { launch } from '../../../test/support/browser.mjs';
import { builtTree } from '../../../test/support/built.mjs';
import { workbookPackage } from '../src/blank.js';
import { unzip } from '../test/support/zip.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.env.RUNS || 3);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-spread-bench-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

// A deflated package from the stored one, as office programs write them.
function deflated(stored) {
  const entries = unzip(stored);
  const parts = [];
  const central = [];
  let offset = 0;
  const crcTable = new Int32Array(256).map((_, n) => { let c = n; for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1; return c; });
  const crc32 = (b) => { let c = -1; for (const x of b) c = crcTable[(c ^ x) & 0xff] ^ (c >>> 8); return (c ^ -1) >>> 0; };
  for (const [name, data] of entries) {
    const n = Buffer.from(name);
    const comp = zlib.deflateRawSync(data);
    const h = Buffer.alloc(30);
    h.writeUInt32LE(0x04034b50, 0); h.writeUInt16LE(20, 4); h.writeUInt16LE(8, 8); h.writeUInt16LE(0x21, 12);
    h.writeUInt32LE(crc32(data), 14); h.writeUInt32LE(comp.length, 18); h.writeUInt32LE(data.length, 22); h.writeUInt16LE(n.length, 26);
    parts.push(h, n, comp);
    const c = Buffer.alloc(46);
    c.writeUInt32LE(0x02014b50, 0); c.writeUInt16LE(20, 4); c.writeUInt16LE(20, 6); c.writeUInt16LE(8, 10); c.writeUInt16LE(0x21, 14);
    c.writeUInt32LE(crc32(data), 16); c.writeUInt32LE(comp.length, 20); c.writeUInt32LE(data.length, 24); c.writeUInt16LE(n.length, 28); c.writeUInt32LE(offset, 42);
    central.push(c, n);
    offset += 30 + n.length + comp.length;
  }
  const cd = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(entries.size, 8); end.writeUInt16LE(entries.size, 10);
  end.writeUInt32LE(cd.length, 12); end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, cd, end]);
}

function millionCells() {
  const rows = [];
  for (let r = 1; r <= 100000; r++) {
    let cells = '';
    for (let c = 0; c < 8; c++) cells += `<c r="${String.fromCharCode(65 + c)}${r}"><v>${(r * 7 + c * 13) % 1000 + 0.25}</v></c>`;
    cells += `<c r="I${r}" t="inlineStr"><is><t>row ${r}</t></is></c>`;
    const v = ((r * 7) % 1000 + 0.25) + ((r * 7 + 13) % 1000 + 0.25);
    cells += `<c r="J${r}"><f>A${r}+B${r}</f><v>${v}</v></c>`;
    rows.push(`<row r="${r}">${cells}</row>`);
  }
  return deflated(Buffer.from(workbookPackage({ sheetName: 'Data', sheetData: `<sheetData>${rows.join('')}</sheetData>` })));
}

function chain() {
  const rows = ['<row r="1"><c r="A1"><v>1</v></c></row>'];
  for (let r = 2; r <= 100001; r++) rows.push(`<row r="${r}"><c r="A${r}"><f>A${r - 1}+1</f><v>${r}</v></c></row>`);
  return deflated(Buffer.from(workbookPackage({ sheetName: 'Chain', sheetData: `<sheetData>${rows.join('')}</sheetData>` })));
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const p95 = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * 0.95))]; };

const loadAtStart = os.loadavg();
const big = millionCells();
fs.writeFileSync(path.join(work, 'million.xlsx'), big);
const root = await builtTree();
const server = await startServer({ root, overlays: { '/bench/': work, '/sheetjs/': path.join(HERE, '..', 'node_modules', 'xlsx', 'dist') } });
const browser = await launch();
const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();

async function openInEditor(file) {
  await page.goto(`${server.origin}/licenses`);
  return page.evaluate(async (name) => {
    document.body.innerHTML = '<div id="host" style="position:fixed;inset:0"></div>';
    const loader = await import('/v/72f2c8a142/kit/embed.js');
    const bytes = new Uint8Array(await (await fetch(`/bench/${name}`)).arrayBuffer());
    const t0 = performance.now();
    window.editor = await loader.mount('spread', document.getElementById('host'), { locale: 'ko', file: { data: new Blob([bytes]), name } });
    await window.editor.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const painted = performance.now() - t0;
    // Calls from the host wait until the page holds every cell.
    await window.editor.call('sheet.get', { ref: 'A1' });
    const whole = performance.now() - t0;
    // The formula engine has the workbook once its first recalculation is in.
    await window.editor.call('sheet.recalcStats');
    return [painted, performance.now() - t0, whole];
  }, file);
}

const ours = [];
const sheetjs = [];
const lo = [];
const frames = [];
// KAVU_BENCH_PEERS=0 leaves out SheetJS and LibreOffice (their ratios then read n/a).
const PEERS = process.env.KAVU_BENCH_PEERS !== '0';
const calcReady = [];
const wholeIn = [];
const runLoads = [];
for (let i = 0; i < RUNS; i++) {
  runLoads.push(os.loadavg()[0]);
  const [painted, ready, whole] = await openInEditor('million.xlsx');
  ours.push(painted);
  calcReady.push(ready);
  wholeIn.push(whole);
  if (!PEERS) continue;
  sheetjs.push(await page.evaluate(async () => {
    await new Promise((r) => { const s = document.createElement('script'); s.src = '/sheetjs/xlsx.full.min.js'; s.onload = r; document.head.appendChild(s); });
    const bytes = new Uint8Array(await (await fetch('/bench/million.xlsx')).arrayBuffer());
    const t0 = performance.now();
    window.XLSX.read(bytes, { type: 'array' });
    return performance.now() - t0;
  }));
  const t0 = Date.now();
  execFileSync('soffice', [`-env:UserInstallation=file://${work}/lo`, '--headless', '--convert-to', 'csv', '--outdir', work, path.join(work, 'million.xlsx')], { stdio: 'ignore' });
  lo.push(Date.now() - t0);
}
// Paging down: frame times while the grid scrolls a page per frame.
await openInEditor('million.xlsx');
const pagingLoad = os.loadavg()[0];
frames.push(...await page.evaluate(async () => {
  const sc = document.querySelector('.sp-scroll');
  const times = [];
  let last = performance.now();
  for (let i = 0; i < 200; i++) {
    sc.scrollTop += sc.clientHeight;
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    times.push(now - last);
    last = now;
  }
  return times;
}));
fs.writeFileSync(path.join(work, 'chain.xlsx'), chain());
await openInEditor('chain.xlsx');
const recalc = await page.evaluate(async () => {
  await window.editor.call('sheet.recalcStats');
  const t0 = performance.now();
  await window.editor.call('sheet.set', { ref: 'A1', value: '2' });
  for (let i = 0; i < 6000; i++) {
    const v = (await window.editor.call('sheet.get', { ref: 'A100001' })).value;
    if (v === 100002) return performance.now() - t0;
    await new Promise((r) => setTimeout(r, 10));
  }
  return null;
});
await browser.close();
await server.close();
const m = median(ours);
// The machine is shared: its load beside the figures says how far they can be trusted.
const loads = (l) => l.map((x) => x.toFixed(2)).join(', ');
console.log(`1,000,000 cells (${(big.length / 1048576).toFixed(1)} MiB), ${RUNS} runs; load average at start ${loads(loadAtStart)}, at end ${loads(os.loadavg())}`);
console.log(`  open to first painted grid: ${m.toFixed(0)} ms (runs ${ours.map((x, i) => `${x.toFixed(0)} at load ${runLoads[i].toFixed(1)}`).join(', ')})`);
console.log(`  open to every cell in the page: ${median(wholeIn).toFixed(0)} ms`);
if (PEERS) {
  console.log(`  SheetJS XLSX.read in the same page: ${median(sheetjs).toFixed(0)} ms (runs ${sheetjs.map((x) => x.toFixed(0)).join(', ')}) -> ratio ${(m / median(sheetjs)).toFixed(2)}x`);
  console.log(`  LibreOffice headless load (to CSV, process start included): ${median(lo)} ms (runs ${lo.join(', ')}) -> ratio ${(m / median(lo)).toFixed(2)}x`);
}
console.log(`  open to the formula engine's first recalculation: ${median(calcReady).toFixed(0)} ms${PEERS ? ` -> ratio ${(median(calcReady) / median(sheetjs)).toFixed(2)}x SheetJS` : ''}`);
console.log(`  paging down, 200 frames: p95 ${p95(frames).toFixed(1)} ms, median ${median(frames).toFixed(1)} ms (load ${pagingLoad.toFixed(1)})`);
console.log(`  100,000-formula chain, one input changed: ${recalc === null ? 'did not finish within 60 s' : `${recalc.toFixed(0)} ms until the last formula showed the new value`}`);
