// Builds the presentation editor into an editor layer folder:
//   slides/slides.embed.js           the entry module
//   slides/slides.<hash>.css         its style sheet
//   slides/slides.<hash>.wasm        the C++ presentation engine (engines/slides)
//   slides/worker.<hash>.js          the engine's runtime, the engines' worker prelude and its operations
//   slides/demo.<hash>.pptx          the sample presentation, made by the engine itself
//   slides/manifest.json
// Usage: node build.mjs --out <editors-dir>. Deterministic: builtAt comes from SOURCE_DATE_EPOCH,
// else the last commit.
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { builtAt, cliArgs, hash10, isMain, writeManifest } from '../../scripts/editor-project.mjs';
import { compileWasm, engineWorker } from '../../../engines/build-wasm.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PRODUCT = 'slides';
const pkg = JSON.parse(fs.readFileSync(path.join(HERE, 'package.json'), 'utf8'));

// Runs the engine's runtime in Node (as the worker would) to make the sample presentation.
export async function engineInNode(runtime, wasm) {
  const context = { self: {}, console, WebAssembly, TextDecoder, TextEncoder, Uint8Array, URL, setTimeout, clearTimeout };
  context.globalThis = context;
  vm.createContext(context);
  vm.runInContext(`${runtime}\n;globalThis.KavuSlidesModule = KavuSlidesModule;`, context);
  return context.KavuSlidesModule({ wasmBinary: wasm, print() {}, printErr() {} });
}

export async function buildSlides(out) {
  const dir = path.join(out, PRODUCT);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const { wasm, runtime } = await compileWasm('kavu_slides_wasm', 'slides/slides');
  const worker = Buffer.from(engineWorker(runtime, 'slides'));
  const engine = await engineInNode(runtime, wasm);
  const demo = Buffer.from(engine.demo());
  const css = (await esbuild.build({
    entryPoints: [path.join(HERE, 'src', 'slides.css')], bundle: true, write: false, minify: true, logLevel: 'warning',
  })).outputFiles[0].contents;
  const entry = (await esbuild.build({
    entryPoints: [path.join(HERE, 'src', 'embed.js')], bundle: true, write: false, format: 'esm', platform: 'browser',
    target: ['chrome105', 'safari15'], minify: true, legalComments: 'none', logLevel: 'warning',
    define: { __SLIDES_VERSION__: JSON.stringify(pkg.version) },
  })).outputFiles[0].contents;
  const files = {
    css: [`slides.${hash10(css)}.css`, css],
    'slides.wasm': [`slides.${hash10(wasm)}.wasm`, wasm],
    'worker.js': [`worker.${hash10(worker)}.js`, worker],
    'demo.pptx': [`demo.${hash10(demo)}.pptx`, demo],
  };
  const sizes = { [`${PRODUCT}.embed.js`]: entry.length };
  fs.writeFileSync(path.join(dir, `${PRODUCT}.embed.js`), entry);
  for (const [name, data] of Object.values(files)) {
    fs.writeFileSync(path.join(dir, name), data);
    sizes[name] = data.length;
  }
  const assets = {};
  for (const k of ['demo.pptx', 'slides.wasm', 'worker.js']) assets[k] = files[k][0];
  const manifest = { product: PRODUCT, variant: 'editor', version: pkg.version, entry: `${PRODUCT}.embed.js`, css: files.css[0], assets, sizes, builtAt: builtAt(HERE) };
  writeManifest(dir, manifest);
  return manifest;
}

if (isMain(import.meta.url)) {
  const { out } = cliArgs();
  const m = await buildSlides(out);
  console.log(`slides editor: ${Object.keys(m.sizes).length} files in ${path.join(out, PRODUCT)}`);
}
