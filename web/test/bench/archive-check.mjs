// Benchmark: the loading guard's archive check of a 30 MiB XLSX and a 200 MiB PPTX in Chromium's
// worker against `unzip -t` of the same archives, in the same run (median of KAVU_BENCH_RUNS, 5 by
// default), with the browser's memory peak during the check. The check runs twice: with the
// engines' ZIP module beside the guard (as served) and without it (the browser's own inflate).
// Run: node test/bench/archive-check.mjs ("make <dir>" only writes the two archives.)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import http from 'node:http';
import zlib from 'node:zlib';
import crypto from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { compileWasm } from '../../../engines/build-wasm.mjs';

const SELF = fileURLToPath(import.meta.url);
const KIT = fileURLToPath(new URL('../../src/kit/document-loading.js', import.meta.url));
const MiB = 1048576;

const u16 = (n) => [n & 0xff, (n >>> 8) & 0xff];
const u32 = (n) => [n & 0xff, (n >>> 8) & 0xff, (n >>> 16) & 0xff, (n >>> 24) & 0xff];

function writeZip(file, entries) {
  const fd = fs.openSync(file, 'w');
  const central = [];
  let offset = 0;
  for (const { name, data, method } of entries) {
    const body = method === 8 ? zlib.deflateRawSync(data) : data;
    const n = Buffer.from(name);
    const crc = zlib.crc32(data);
    const local = Buffer.from([...u32(0x04034b50), ...u16(20), 0, 0, ...u16(method), 0, 0, 0, 0,
      ...u32(crc), ...u32(body.length), ...u32(data.length), ...u16(n.length), 0, 0]);
    fs.writeSync(fd, local); fs.writeSync(fd, n); fs.writeSync(fd, body);
    central.push(Buffer.concat([Buffer.from([...u32(0x02014b50), ...u16(20), ...u16(20), 0, 0, ...u16(method), 0, 0, 0, 0,
      ...u32(crc), ...u32(body.length), ...u32(data.length), ...u16(n.length), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ...u32(offset)]), n]));
    offset += local.length + n.length + body.length;
  }
  const cd = Buffer.concat(central);
  fs.writeSync(fd, cd);
  fs.writeSync(fd, Buffer.from([...u32(0x06054b50), 0, 0, 0, 0, ...u16(entries.length), ...u16(entries.length), ...u32(cd.length), ...u32(offset), 0, 0]));
  fs.closeSync(fd);
}

function sheet(rows) {
  let s = '<?xml version="1.0" encoding="UTF-8"?><worksheet><sheetData>';
  for (let r = 1; r <= rows; r++) s += `<row r="${r}"><c r="A${r}"><v>${r}</v></c><c r="B${r}" t="s"><v>${r % 97}</v></c><c r="C${r}"><f>A${r}*2</f><v>${r * 2}</v></c></row>`;
  return Buffer.from(s + '</sheetData></worksheet>');
}

function fixtures(dir) {
  const xlsx = path.join(dir, 'bench.xlsx');
  const pptx = path.join(dir, 'bench.pptx');
  const xEntries = [{ name: '[Content_Types].xml', data: Buffer.from('<Types/>'), method: 8 },
    { name: 'xl/workbook.xml', data: Buffer.from('<workbook><sheets>' + '<sheet/>'.repeat(8) + '</sheets></workbook>'), method: 8 }];
  for (let i = 1; i <= 8; i++) xEntries.push({ name: `xl/worksheets/sheet${i}.xml`, data: sheet(40000), method: 8 });
  for (let i = 1; i <= 12; i++) xEntries.push({ name: `xl/media/image${i}.png`, data: crypto.randomBytes(2 * MiB), method: 8 });
  writeZip(xlsx, xEntries);
  const pEntries = [{ name: 'ppt/presentation.xml', data: Buffer.from('<p:presentation><p:sldIdLst>' + '<p:sldId id="1"/>'.repeat(100) + '</p:sldIdLst></p:presentation>'), method: 8 }];
  for (let i = 1; i <= 100; i++) pEntries.push({ name: `ppt/slides/slide${i}.xml`, data: Buffer.from(`<p:sld>${'<p:sp><p:txBody><a:p><a:r><a:t>slide text</a:t></a:r></a:p></p:txBody></p:sp>'.repeat(400)}</p:sld>`), method: 8 });
  for (let i = 1; i <= 100; i++) pEntries.push({ name: `ppt/media/media${i}.bin`, data: crypto.randomBytes(2 * MiB), method: i % 2 ? 0 : 8 });
  writeZip(pptx, pEntries);
  return { xlsx, pptx };
}

// The processes of one Chromium: the browser and every child it started (renderers, utility).
function processTree(root) {
  const children = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const ppid = Number(/PPid:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(pid));
    } catch { /* gone */ }
  }
  const all = [];
  const walk = (pid) => { all.push(pid); (children.get(pid) || []).forEach(walk); };
  walk(root);
  return all;
}
const rssKiB = (pids) => pids.reduce((sum, pid) => {
  try { return sum + Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]); } catch { return sum; }
}, 0);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The check as an editor runs it: the page holds the file's bytes, the guard's disposable worker
// unpacks and checks them. Timed from the call to the answer (worker start included); memory is
// the whole browser's resident size sampled every 5 ms, peak minus the level before the call.
async function browserChecks(files, runs, wasm) {
  const { chromium } = await import('playwright-core');
  const dir = path.dirname(files[0].file);
  // /engine/ serves the guard with its module beside it, /stream/ the guard alone.
  for (const variant of ['engine', 'stream']) {
    fs.mkdirSync(path.join(dir, variant), { recursive: true });
    fs.copyFileSync(KIT, path.join(dir, variant, 'document-loading.js'));
    fs.writeFileSync(path.join(dir, variant, 'index.html'), '<!doctype html><meta charset="utf-8"><script src="document-loading.js"></script>');
  }
  fs.writeFileSync(path.join(dir, 'engine', 'zip-check.wasm'), wasm);
  const types = { html: 'text/html', js: 'text/javascript', wasm: 'application/wasm' };
  const server = http.createServer((req, res) => {
    const [, variant, name] = /^\/(?:(engine|stream)\/)?([^/?]*)/.exec(req.url) || [];
    const file = variant && /\.(html|js|wasm)$/.test(name) ? path.join(dir, variant, name) : path.join(dir, name || '-');
    if (!fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'content-type': types[file.split('.').pop()] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const browser = await chromium.launch({ executablePath: process.env.KAVU_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', `--kavu-bench=${process.pid}`] });
  // The browser process is the one started with this run's mark.
  const root = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).find((pid) => {
    try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').includes(`--kavu-bench=${process.pid}`) && !/--type=/.test(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8')); } catch { return false; }
  });
  const pids = () => processTree(Number(root));
  const out = {};
  try {
    for (const variant of ['engine', 'stream']) {
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${server.address().port}/${variant}/index.html`);
      for (const { kind, file } of files) {
        await page.evaluate(async (name) => { window.__bytes = new Uint8Array(await (await fetch('/' + name)).arrayBuffer()); }, path.basename(file));
        const times = [];
        let peak = 0;
        for (let i = 0; i < runs; i++) {
          await page.evaluate(() => new Promise((r) => setTimeout(r, 200)));
          const tree = pids();
          const base = rssKiB(tree);
          let top = base;
          const sampler = setInterval(() => { top = Math.max(top, rssKiB(tree)); }, 5);
          const r = await page.evaluate(async (k) => {
            const s = new KavuDocumentLoading.LoadSession(k, 'bench.' + k, { headless: true, confirm: () => true });
            const t0 = performance.now();
            try {
              const got = await s.prepareZip(window.__bytes);
              return { ms: performance.now() - t0, parts: Object.keys(got.parts).length };
            } finally { s.close(); }
          }, kind);
          clearInterval(sampler);
          times.push(r.ms / 1000);
          peak = Math.max(peak, (top - base) / 1024);
        }
        await page.evaluate(() => { window.__bytes = null; });
        out[`${kind} ${variant}`] = { seconds: median(times), peakMiB: peak };
      }
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
  return out;
}

function unzipTest(file, runs) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = process.hrtime.bigint();
    execFileSync('unzip', ['-tqq', file], { stdio: 'ignore' });
    times.push(Number(process.hrtime.bigint() - t0) / 1e9);
  }
  return median(times);
}

if (process.argv[2] === 'make') {
  console.log(fixtures(process.argv[3]));
} else {
  const runs = Number(process.env.KAVU_BENCH_RUNS || 5);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-bench-'));
  try {
    const f = fixtures(dir);
    const files = [{ kind: 'xlsx', file: f.xlsx }, { kind: 'pptx', file: f.pptx }];
    const anchors = Object.fromEntries(files.map(({ kind, file }) => [kind, unzipTest(file, runs)]));
    const { wasm } = await compileWasm('kavu_zipcheck_wasm', 'zipcheck/zip-check');
    const checks = await browserChecks(files, runs, wasm);
    console.log(`load average ${os.loadavg().map((x) => x.toFixed(1)).join(' ')}; median of ${runs} runs`);
    for (const { kind, file } of files) {
      const size = (fs.statSync(file).size / MiB).toFixed(1);
      for (const [variant, label] of [['engine', 'engine module'], ['stream', 'DecompressionStream']]) {
        const c = checks[`${kind} ${variant}`];
        console.log(`${kind} ${size} MiB, ${label}: archive check in Chromium's worker ${c.seconds.toFixed(3)} s, unzip -t ${anchors[kind].toFixed(3)} s: `
          + `${(c.seconds / anchors[kind]).toFixed(2)}x (goal <= 2x); browser memory peak +${c.peakMiB.toFixed(0)} MiB (file ${size} MiB)`);
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
