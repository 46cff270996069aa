// Benchmark: the archive check of a 30 MiB XLSX and a 200 MiB PPTX against a plain `unzip` of the
// same archives, in the same run; wall time and peak memory (max RSS) of each, measured by
// /usr/bin/time around a fresh process. Run: node test/bench/archive-check.mjs
// ("make <dir>" only writes the two archives; "check <file> <kind>" checks one.)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import zlib from 'node:zlib';
import crypto from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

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

async function runCheck(file, kind) {
  const sandbox = { console, TextDecoder, DecompressionStream, MessageChannel, Blob, URL, setTimeout, clearTimeout };
  sandbox.globalThis = sandbox;
  sandbox.__kavuZipWorkerFactory = (source) => {
    const { port1, port2 } = new MessageChannel();
    const fn = vm.runInNewContext(`(${source.slice(1, source.lastIndexOf(')('))})`, { TextDecoder, DecompressionStream, Uint8Array, Int32Array, Promise, Date, Math, Object, Array, Error, String });
    fn({ postMessage: (m, t) => port2.postMessage(m, t), set onmessage(f) { port2.onmessage = f; } });
    let on = null;
    port1.onmessage = (e) => on && on(e);
    return { postMessage: (m) => port1.postMessage(m), set onmessage(f) { on = f; }, set onerror(f) {}, terminate: () => { port1.close(); port2.close(); } };
  };
  vm.createContext(sandbox);
  vm.runInContext(fs.readFileSync(KIT, 'utf8'), sandbox);
  const s = new sandbox.KavuDocumentLoading.LoadSession(kind, path.basename(file), { headless: true, confirm: () => true });
  const bytes = new Uint8Array(fs.readFileSync(file));
  const r = await s.prepareZip(bytes);
  return Object.keys(r.parts).length;
}

if (process.argv[2] === 'make') {
  console.log(fixtures(process.argv[3]));
} else if (process.argv[2] === 'check') {
  const n = await runCheck(process.argv[3], process.argv[4]);
  process.stderr.write(`parts ${n}\n`);
} else {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-bench-'));
  try {
    const f = fixtures(dir);
    for (const [kind, file] of [['xlsx', f.xlsx], ['pptx', f.pptx]]) {
      const size = (fs.statSync(file).size / MiB).toFixed(1);
      const check = spawnTimed(process.execPath, [SELF, 'check', file, kind]);
      const out = path.join(dir, `unzip-${kind}`);
      const unzip = spawnTimed('unzip', ['-qq', '-o', file, '-d', out]);
      fs.rmSync(out, { recursive: true, force: true });
      console.log(`${kind} ${size} MiB: archive check ${check.seconds} s, ${check.maxRssMiB} MiB peak; unzip ${unzip.seconds} s, ${unzip.maxRssMiB} MiB peak`);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function spawnTimed(cmd, args) {
  const stats = path.join(os.tmpdir(), `kavu-bench-time-${process.pid}-${Math.random().toString(36).slice(2)}`);
  execFileSync('/usr/bin/time', ['-f', '%e %M', '-o', stats, cmd, ...args], { stdio: ['ignore', 'ignore', 'inherit'] });
  const [seconds, kb] = fs.readFileSync(stats, 'utf8').trim().split(/\s+/);
  fs.rmSync(stats, { force: true });
  return { seconds, maxRssMiB: (Number(kb) / 1024).toFixed(0) };
}
