#!/usr/bin/env node
// How many formula cells of the corpus's workbooks our formula engine recalculates to the value
// the producing program cached in the file. XLS files go through the legacy converter first;
// ODS files are read by the engine directly.
//   node scripts/spread-formula-compare.mjs --dump build/engines/sheet/kavu-sheet-dump \
//     --convert build/engines/legacy/kavu-legacy-convert [--corpus ../shared/corpus] [--json out.json]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const SPREAD = path.join(ROOT, 'web', 'editors-src', 'spread');
const { initSync, Model } = await import(path.join(SPREAD, 'node_modules', '@ironcalc', 'wasm', 'wasm.js'));
const { createCalc } = await import(path.join(SPREAD, 'src', 'calc-core.js'));
initSync({ module: fs.readFileSync(path.join(SPREAD, 'node_modules', '@ironcalc', 'wasm', 'wasm_bg.wasm')) });

const args = Object.fromEntries(process.argv.slice(2).reduce((a, v, i, all) => (v.startsWith('--') ? [...a, [v.slice(2), all[i + 1]]] : a), []));
const corpus = args.corpus || ['../shared/corpus', '../../shared/corpus'].map((p) => path.resolve(ROOT, p)).find((p) => fs.existsSync(p));
if (!args.dump || !corpus) {
  console.error('usage: spread-formula-compare.mjs --dump <kavu-sheet-dump> [--convert <kavu-legacy-convert>] [--corpus <dir>]');
  process.exit(2);
}
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-formulas-'));
process.on('exit', () => fs.rmSync(tmp, { recursive: true, force: true }));

function asXlsx(file) {
  const ext = path.extname(file).slice(1).toLowerCase();
  if (['xlsx', 'xlsm', 'xltx', 'xltm', 'xlsb'].includes(ext)) return file;
  const out = path.join(tmp, `${path.basename(file)}.xlsx`);
  if (ext === 'xls' && args.convert) {
    execFileSync(args.convert, ['--best-effort', file, out], { stdio: 'ignore' });
    return out;
  }
  // OpenDocument files are read by the engine itself.
  if (ext === 'ods' || ext === 'ots') return file;
  return null;
}

const same = (t, v, cached) => {
  if (!cached) return false;
  const [ct, cv] = cached;
  if (t === 'n' && ct === 'n') return Math.abs(cv - v) <= 1e-9 * Math.max(1, Math.abs(v));
  if (t === 's' && ct === 's') return cv === v;
  if (t === 'b' && ct === 'b') return !!cv === !!v;
  if (t === 'e' && ct === 'e') return cv === v;
  // An empty text result is cached by some programs as an empty string cell.
  return t === 's' && v === '' && (ct === '' || cv === '');
};
const fnOf = (f) => {
  const names = [...f.matchAll(/([A-Z][A-Z0-9._]*)\(/gi)].map((m) => m[1].toUpperCase().replace(/^_XLFN\./, ''));
  return names.length ? [...new Set(names)].join('+') : '(no function)';
};

// One workbook in a process of its own, since a crash of the formula engine's module (a
// stack overflow in a deep chain) leaves that instance unusable.
function compareOne(file, label) {
  const xlsx = asXlsx(file);
  if (!xlsx || !fs.existsSync(xlsx)) return { file: label, error: 'not converted' };
  const model = JSON.parse(execFileSync(args.dump, [xlsx], { encoding: 'utf8', maxBuffer: 1 << 30 }));
  const calc = createCalc(Model);
  const sheets = model.sheets.map((s) => ({ name: s.name, cells: s.cells.map(([r, c, , t, v, f, array]) => [r, c, t, v, f, array ? 1 : 0]) }));
  const cached = new Map();
  model.sheets.forEach((s, i) => s.cells.forEach(([r, c, , t, v, f]) => { if (f) cached.set(`${i}:${r}:${c}`, [t, v, f]); }));
  const names = model.names.filter((n) => !n.hidden && !/^_xlnm\./.test(n.name));
  const r = calc.load({ sheets, names, tables: model.tables || [] });
  const misses = [];
  let equal = 0;
  for (const [s, row, col, t, v] of r.values) {
    const c = cached.get(`${s}:${row}:${col}`);
    if (same(t, v, c)) { equal++; continue; }
    misses.push({ file: label, sheet: model.sheets[s].name, row, col, formula: c && c[2], cached: c && c.slice(0, 2), ours: [t, v] });
  }
  return { file: label, formulas: r.values.length, equal, failed: r.failed.length, misses, cachedFormulas: cached.size };
}

if (args.one) {
  let out;
  try { out = compareOne(args.one, args.label); } catch (e) { out = { file: args.label, error: String(e.stderr || e.message).trim().split('\n')[0] }; }
  fs.writeSync(1, JSON.stringify(out));
  process.exit(0);
}

let total = 0;
let equal = 0;
const misses = [];
const byFunction = new Map();
const files = [];
for (const dir of ['xlsx', 'xlsm', 'xltx', 'xlsb', 'xls', 'ods']) {
  const folder = path.join(corpus, dir);
  if (!fs.existsSync(folder)) continue;
  for (const name of fs.readdirSync(folder).sort()) {
    const label = `${dir}/${name}`;
    let res;
    try {
      const text = execFileSync(process.execPath, [fileURLToPath(import.meta.url), ...process.argv.slice(2), '--one', path.join(folder, name), '--label', label],
        { encoding: 'utf8', maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'pipe'], timeout: 600000 });
      res = JSON.parse(text);
    } catch (e) {
      res = { file: label, error: `the formula engine crashed: ${String(e.stderr || e.message).split('\n').find((l) => /Error/.test(l)) || 'no answer'}` };
    }
    files.push(res);
    if (res.error) continue;
    // Cells whose formula the engine refused count as misses too.
    total += res.cachedFormulas;
    equal += res.equal;
    for (const m of res.misses) {
      const fn = fnOf(m.formula || '');
      byFunction.set(fn, (byFunction.get(fn) || 0) + 1);
      misses.push(m);
    }
    const refused = res.cachedFormulas - res.formulas;
    if (refused > 0) byFunction.set('(refused)', (byFunction.get('(refused)') || 0) + refused);
  }
}
for (const f of files) console.log(f.error ? `${f.file}: ${f.error}` : `${f.file}: ${f.equal}/${f.formulas} formula cells equal${f.failed ? `, ${f.failed} refused` : ''}`);
console.log(`\nformula cells: ${equal}/${total} equal (${total ? ((100 * equal) / total).toFixed(2) : '100.00'} %)`);
console.log('misses by function:', JSON.stringify(Object.fromEntries([...byFunction].sort((a, b) => b[1] - a[1]))));
for (const m of misses.slice(0, 80)) console.log(`  ${m.file} ${m.sheet}!R${m.row + 1}C${m.col + 1} =${m.formula}: cached ${JSON.stringify(m.cached)} ours ${JSON.stringify(m.ours)}`);
if (args.json) fs.writeFileSync(args.json, JSON.stringify({ total, equal, byFunction: Object.fromEntries(byFunction), misses, files }, null, 2));
