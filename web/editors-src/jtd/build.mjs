// Builds the JTD editor into an editor layer folder:
//   jtd/jtd.embed.js        the entry module
//   jtd/jtd.<hash>.css      the entry's style sheet (the frame inside the editor root)
//   jtd/manifest.json       the manifest (no assets: the studio page names its own files)
//   jtd/studio/index.html   the studio page, with its script and style sheet, the engine
//                           (engine.<hash>.wasm) and its worker (worker.<hash>.js)
// The engine is the C++ JTD engine (engines/jtd) compiled with Debian's Emscripten.
// Usage: node build.mjs --out <editors-dir>. Deterministic: builtAt comes from
// SOURCE_DATE_EPOCH, else the last commit.

import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { builtAt, hash10, runWhenMain, sizesOf, writeManifest, writeStudio } from '../../scripts/editor-project.mjs';
import { compileWasm, engineWorker } from '../../../engines/build-wasm.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PRODUCT = 'jtd';
const VERSION = '0.3.1';
const TARGET = ['chrome105', 'safari16'];

export async function build(editorsDir) {
  const outDir = path.join(editorsDir, PRODUCT);
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(path.join(outDir, 'studio'), { recursive: true });
  const common = { bundle: true, minify: true, write: false, target: TARGET, legalComments: 'eof', logLevel: 'warning', charset: 'utf8' };
  const written = [];
  const write = (rel, contents) => {
    fs.writeFileSync(path.join(outDir, rel), contents);
    written.push(rel);
  };

  const entry = await esbuild.build({ ...common, entryPoints: [path.join(HERE, 'src/entry.js')], format: 'esm', outfile: path.join(outDir, 'jtd.embed.js') });
  write('jtd.embed.js', entry.outputFiles[0].contents);
  const css = await esbuild.build({ ...common, entryPoints: [path.join(HERE, 'src/embed.css')], outfile: path.join(outDir, 'embed.css') });
  const cssName = `jtd.${hash10(css.outputFiles[0].contents)}.css`;
  write(cssName, css.outputFiles[0].contents);

  const { wasm, runtime } = await compileWasm('kavu_jtd_wasm', 'jtd/engine');
  const studio = await esbuild.build({
    ...common,
    entryPoints: [path.join(HERE, 'src/studio/main.js')],
    format: 'esm',
    outdir: path.join(outDir, 'studio'),
  });
  const output = (ext) => studio.outputFiles.find((f) => f.path.endsWith(ext)).contents;
  writeStudio(HERE, write, {
    files: {
      STUDIO_JS: ['app', 'js', output('.js')],
      STUDIO_CSS: ['app', 'css', output('.css')],
      ENGINE_WASM: ['engine', 'wasm', wasm],
      ENGINE_WORKER: ['worker', 'js', Buffer.from(engineWorker(runtime, 'jtd'))],
    },
  });

  const sizes = sizesOf(outDir, written);
  const manifest = { product: PRODUCT, variant: 'editor', version: VERSION, entry: 'jtd.embed.js', css: cssName, assets: {}, sizes, builtAt: builtAt(HERE) };
  writeManifest(outDir, manifest);
  return { outDir, manifest };
}

await runWhenMain(import.meta.url, build);
