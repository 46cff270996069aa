// Builds the spreadsheet editor into an editor layer folder:
//   spread/spread.embed.js          the entry module
//   spread/spread.<hash>.css        its style sheet
//   spread/sheet.<hash>.wasm        the C++ engine (engines/sheet) compiled to WebAssembly
//   spread/worker.<hash>.js         the engine's runtime and its worker protocol, one classic script
//   spread/calc.<hash>.js           the formula engine's worker (IronCalc, from npm)
//   spread/ironcalc.<hash>.wasm     IronCalc's WebAssembly module
//   spread/sample.<hash>.xlsx       a small workbook
//   spread/manifest.json            the manifest (the front-end build adds the legacy converter)
// Usage: node build.mjs --out <editors-dir>. Deterministic: builtAt comes from SOURCE_DATE_EPOCH,
// else the last commit.
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { builtAt, hash10, runWhenMain, writeManifest } from '../../scripts/editor-project.mjs';
import { compileWasm, engineWorker } from '../../../engines/build-wasm.mjs';
import { sampleWorkbook } from './tools/sample.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PRODUCT = 'spread';
const VERSION = JSON.parse(fs.readFileSync(path.join(HERE, 'package.json'), 'utf8')).version;

export async function build(editorsDir) {
  const outDir = path.join(editorsDir, PRODUCT);
  // The legacy converter's entries, written by the front-end build before or after this one.
  const old = path.join(outDir, 'manifest.json');
  const kept = fs.existsSync(old) ? JSON.parse(fs.readFileSync(old, 'utf8')) : null;
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const sizes = {};
  const write = (name, contents) => {
    fs.writeFileSync(path.join(outDir, name), contents);
    sizes[name] = contents.length;
    return name;
  };
  const hashed = (stem, ext, contents) => write(`${stem}.${hash10(contents)}.${ext}`, contents);
  const common = { bundle: true, minify: true, write: false, target: ['chrome105', 'safari16'], legalComments: 'eof', logLevel: 'warning', charset: 'utf8' };

  const entry = await esbuild.build({
    ...common,
    entryPoints: [path.join(HERE, 'src/entry.js')],
    format: 'esm',
    define: { __SPREAD_VERSION__: JSON.stringify(VERSION) },
  });
  write(`${PRODUCT}.embed.js`, Buffer.from(entry.outputFiles[0].contents));
  const css = await esbuild.build({ ...common, entryPoints: [path.join(HERE, 'src/spread.css')], loader: { '.css': 'css' } });
  const cssName = hashed(PRODUCT, 'css', Buffer.from(css.outputFiles[0].contents));

  const { wasm, runtime } = await compileWasm('kavu_sheet_wasm', 'sheet/sheet');
  const worker = Buffer.from(engineWorker(runtime, 'sheet'));
  // The formula engine's worker, with IronCalc's module beside it.
  const calc = await esbuild.build({
    ...common,
    entryPoints: [path.join(HERE, 'src/calc-worker.js')],
    format: 'iife',
    define: { 'import.meta.url': '"about:blank"' },
  });
  const ironcalc = fs.readFileSync(path.join(HERE, 'node_modules', '@ironcalc', 'wasm', 'wasm_bg.wasm'));
  const assets = {
    'calc.js': hashed('calc', 'js', Buffer.from(calc.outputFiles[0].contents)),
    'ironcalc.wasm': hashed('ironcalc', 'wasm', ironcalc),
    'sheet.wasm': hashed('sheet', 'wasm', wasm),
    'worker.js': hashed('worker', 'js', worker),
    'sample.xlsx': hashed('sample', 'xlsx', Buffer.from(sampleWorkbook())),
  };
  if (kept) {
    for (const [logical, file] of Object.entries(kept.assets || {})) {
      if (!logical.startsWith('legacy/')) continue;
      assets[logical] = file;
      if (kept.sizes && kept.sizes[file] !== undefined) sizes[file] = kept.sizes[file];
    }
  }
  const manifest = { product: PRODUCT, variant: 'editor', version: VERSION, entry: `${PRODUCT}.embed.js`, css: cssName, assets, sizes, builtAt: builtAt(HERE) };
  writeManifest(outDir, manifest);
  return { outDir, manifest };
}

await runWhenMain(import.meta.url, build);
