// Builds the Word-processing editor into an editor layer folder:
//   writer/writer.embed.js        the entry module; writer/writer.<hash>.css its style sheet
//   writer/engine.<hash>.wasm     the Word engine (C++ in engines/word, built with Emscripten)
//   writer/worker.<hash>.js       the engine's runtime and worker protocol, one classic script
//   writer/sample.<hash>.docx     the sample document
//   writer/manifest.json          the manifest naming them
// The legacy converter's entries are added to the manifest by the engines' build
// (engines/build-wasm.mjs). Deterministic and offline once the packages are installed.
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { builtAt, hashed, runWhenMain, writeManifest } from '../../scripts/editor-project.mjs';
import { compileWasm, engineWorker } from '../../../engines/build-wasm.mjs';
import { makeSample } from './tools/sample.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PRODUCT = 'writer';
const VERSION = JSON.parse(fs.readFileSync(path.join(HERE, 'package.json'), 'utf8')).version;
const TARGET = ['chrome105', 'safari16'];

async function bundle(entry, extra = {}) {
  const r = await esbuild.build({
    entryPoints: [path.join(HERE, entry)], bundle: true, write: false, minify: true, target: TARGET,
    legalComments: 'eof', logLevel: 'warning', charset: 'utf8', format: 'esm', ...extra,
  });
  return Buffer.from(r.outputFiles[0].contents);
}

export async function build(editorsDir) {
  const outDir = path.join(editorsDir, PRODUCT);
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const sizes = {};
  const write = (name, bytes) => {
    fs.writeFileSync(path.join(outDir, name), bytes);
    sizes[name] = bytes.length;
    return name;
  };
  const { wasm, runtime } = await compileWasm('kavu_word_wasm', 'word/engine');
  const worker = Buffer.from(engineWorker(runtime, 'word'));
  const sample = makeSample();
  const css = await bundle('src/writer.css', { format: undefined });
  const assets = {
    'engine.wasm': write(hashed('engine', 'wasm', wasm), wasm),
    'worker.js': write(hashed('worker', 'js', worker), worker),
    'sample.docx': write(hashed('sample', 'docx', sample), sample),
  };
  const cssName = write(hashed('writer', 'css', css), css);
  write('writer.embed.js', await bundle('src/entry.js', { define: { __WRITER_VERSION__: JSON.stringify(VERSION) } }));
  const manifest = {
    product: PRODUCT, variant: 'editor', version: VERSION, entry: 'writer.embed.js', css: cssName,
    assets, sizes: Object.fromEntries(Object.entries(sizes).sort(([a], [b]) => (a < b ? -1 : 1))), builtAt: builtAt(HERE),
  };
  writeManifest(outDir, manifest);
  return { outDir, manifest };
}

await runWhenMain(import.meta.url, build);
