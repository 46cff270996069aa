// Builds the HWP editor into an editor layer folder:
//   hwp/hwp.embed.js          the entry module, hwp/hwp.<hash>.css its style sheet
//   hwp/manifest.json         the manifest; hwp/sample.<hash>.hwp the sample document
//   hwp/studio/index.html     the studio page with its script, style sheet, worker and the engine
//   hwp/studio/print.html     the print preview page
// and, with --remote-out <dir>, the web fonts fetched on first use into
// <dir>/editors/hwp/studio/fonts/ (with their manifest). Deterministic and offline once the
// packages are installed: builtAt comes from SOURCE_DATE_EPOCH, else the last commit.

import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { builtAt, cliArgs, hashed, isMain, sha256, sizesOf, summary, writeManifest } from '../../scripts/editor-project.mjs';
import { makeSample } from './tools/sample.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PRODUCT = 'hwp';
const VERSION = JSON.parse(fs.readFileSync(path.join(HERE, 'package.json'), 'utf8')).version;
const TARGET = ['chrome105', 'safari16'];
const nm = (...p) => path.join(HERE, 'node_modules', ...p);

// The free faces staged as web fonts, in the weights the studio maps HWP fonts onto.
export const FONT_PACKAGES = [
  { pkg: '@fontsource/nanum-myeongjo', weights: [400, 700] },
  { pkg: '@fontsource/nanum-gothic', weights: [400, 700, 800] },
];

async function bundle(entry, extra = {}) {
  const r = await esbuild.build({
    entryPoints: [path.join(HERE, entry)],
    bundle: true, write: false, minify: true, target: TARGET, legalComments: 'eof', logLevel: 'warning', charset: 'utf8',
    format: 'esm', ...extra,
  });
  return Buffer.from(r.outputFiles[0].contents);
}

/** The @font-face rules of a fontsource style sheet: {family, weight, file, unicodeRange}. */
export function fontFaces(css, dir) {
  const out = [];
  for (const m of css.matchAll(/@font-face\s*{([^}]*)}/g)) {
    const body = m[1];
    const family = /font-family:\s*'([^']+)'/.exec(body)?.[1];
    const weight = Number(/font-weight:\s*(\d+)/.exec(body)?.[1]);
    const file = /url\(\.\/files\/([^)]+\.woff2)\)/.exec(body)?.[1];
    const range = /unicode-range:\s*([^;]+);/.exec(body)?.[1];
    if (family && weight && file) out.push({ family, weight, file: path.join(dir, 'files', file), unicodeRange: range || '' });
  }
  return out;
}

export async function build(editorsDir, remoteOut = null) {
  const outDir = path.join(editorsDir, PRODUCT);
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(path.join(outDir, 'studio'), { recursive: true });
  const written = [];
  const write = (rel, contents) => {
    fs.writeFileSync(path.join(outDir, rel), contents);
    written.push(rel);
  };

  // The studio's files, from the leaves up so that each name carries its content's hash.
  const wasm = fs.readFileSync(nm('@rhwp', 'core', 'rhwp_bg.wasm'));
  const wasmName = hashed('rhwp', 'wasm', wasm);
  write(`studio/${wasmName}`, wasm);
  // CanvasKit's module is fetched only when a page asks for it (not preloaded with the engine).
  const ckWasm = fs.readFileSync(nm('canvaskit-wasm', 'bin', 'canvaskit.wasm'));
  const ckName = hashed('canvaskit', 'wasm', ckWasm);
  write(`studio/${ckName}`, ckWasm);
  // CanvasKit's loader names node's modules on a path a worker never takes.
  const worker = await bundle('src/worker.js', { external: ['fs', 'path'] });
  const workerName = hashed('worker', 'js', worker);
  write(`studio/${workerName}`, worker);
  const app = await esbuild.build({
    entryPoints: [path.join(HERE, 'src/studio/main.js')],
    bundle: true, write: false, minify: true, target: TARGET, legalComments: 'eof', logLevel: 'warning', charset: 'utf8',
    format: 'esm', outdir: path.join(outDir, 'studio'),
  });
  const appJs = Buffer.from(app.outputFiles.find((f) => f.path.endsWith('.js')).contents);
  const appCss = Buffer.from(app.outputFiles.find((f) => f.path.endsWith('.css')).contents);
  const appJsName = hashed('studio', 'js', appJs);
  const appCssName = hashed('studio', 'css', appCss);
  write(`studio/${appJsName}`, appJs);
  write(`studio/${appCssName}`, appCss);
  const printJs = await bundle('src/studio/print.js');
  const printName = hashed('print', 'js', printJs);
  write(`studio/${printName}`, printJs);
  const page = (file, swaps) => {
    let s = fs.readFileSync(path.join(HERE, 'src/studio', file), 'utf8');
    for (const [k, v] of Object.entries(swaps)) s = s.split(k).join(v);
    return s;
  };
  write('studio/index.html', page('index.html', { '@WORKER_JS@': workerName, '@ENGINE_WASM@': wasmName, '@CANVASKIT_WASM@': ckName, '@STUDIO_JS@': appJsName, '@STUDIO_CSS@': appCssName }));
  write('studio/print.html', page('print.html', { '@PRINT_JS@': printName }));

  // The entry module, its style sheet and the sample.
  const entry = await bundle('src/entry.js');
  write('hwp.embed.js', entry);
  const css = await bundle('src/embed.css', { format: undefined });
  const cssName = hashed('hwp', 'css', css);
  write(cssName, css);
  const sample = await makeSample(wasm);
  const sampleName = hashed('sample', 'hwp', sample);
  write(sampleName, sample);

  const sizes = sizesOf(outDir, written);
  const manifest = {
    product: PRODUCT, variant: 'editor', version: VERSION, entry: 'hwp.embed.js', css: cssName,
    assets: { 'sample.hwp': sampleName }, sizes, builtAt: builtAt(HERE),
  };
  writeManifest(outDir, manifest);

  // Web fonts fetched on first use.
  let remoteCount = 0;
  if (remoteOut) {
    const fontDir = path.join(remoteOut, 'editors', PRODUCT, 'studio', 'fonts');
    fs.rmSync(path.join(remoteOut, 'editors', PRODUCT), { recursive: true, force: true });
    fs.mkdirSync(fontDir, { recursive: true });
    const faces = [];
    const listing = {};
    for (const { pkg, weights } of FONT_PACKAGES) {
      const dir = nm(...pkg.split('/'));
      for (const w of weights) {
        for (const f of fontFaces(fs.readFileSync(path.join(dir, `${w}.css`), 'utf8'), dir)) {
          const bytes = fs.readFileSync(f.file);
          const base = path.basename(f.file);
          fs.writeFileSync(path.join(fontDir, base), bytes);
          listing[`editors/${PRODUCT}/studio/fonts/${base}`] = { size: bytes.length, sha256: sha256(bytes) };
          faces.push({ family: f.family, weight: f.weight, file: base, unicodeRange: f.unicodeRange });
        }
      }
    }
    const fm = Buffer.from(`${JSON.stringify({ faces }, null, 1)}\n`);
    fs.writeFileSync(path.join(fontDir, 'manifest.json'), fm);
    listing[`editors/${PRODUCT}/studio/fonts/manifest.json`] = { size: fm.length, sha256: sha256(fm) };
    fs.writeFileSync(path.join(remoteOut, 'hwp-remote-files.json'), `${JSON.stringify({ files: listing }, null, 2)}\n`);
    remoteCount = Object.keys(listing).length;
  }
  return { outDir, manifest, remoteCount };
}

if (isMain(import.meta.url)) {
  const { out, remoteOut } = cliArgs({ remote: true });
  const built = await build(path.resolve(out), remoteOut ? path.resolve(remoteOut) : null);
  console.log(summary(built) + (remoteOut ? `, ${built.remoteCount} remote files` : ''));
}
