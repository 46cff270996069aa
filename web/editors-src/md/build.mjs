// Builds the Markdown editor into an editor layer folder:
//   md/md.embed.js       the entry module
//   md/md.<hash>.css     the entry's style sheet (the frame inside the editor root)
//   md/manifest.json     the manifest
//   md/studio/index.html the studio page, with its script, style sheet, lazily loaded parts and
//                        fonts under content-hashed names (10 hex digits)
// Usage: node build.mjs --out <editors-dir>. Offline and deterministic: the same sources and
// packages give the same bytes (builtAt comes from SOURCE_DATE_EPOCH, else the last commit).

import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { builtAt, hash10, runWhenMain, sizesOf, writeManifest, writeStudio } from '../../scripts/editor-project.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PRODUCT = 'md';
const VERSION = '0.1.1';
const TARGET = ['chrome105', 'safari16'];

// Gives every output a name "<name>.<hash>.<ext>" from its final content. A file's content holds
// the names of the files it refers to, so names are settled from the leaves up.
function hashNames(files) {
  const byName = new Map(files.map((f) => [path.basename(f.path), f]));
  const text = (f) => /\.(js|css|map)$/.test(f.path);
  const refs = new Map();
  for (const [name, f] of byName) {
    const body = text(f) ? Buffer.from(f.contents).toString('utf8') : '';
    refs.set(name, [...byName.keys()].filter((n) => n !== name && body.includes(n)));
  }
  const renamed = new Map();
  const out = [];
  while (renamed.size < byName.size) {
    let progress = false;
    for (const [name, f] of byName) {
      if (renamed.has(name) || !refs.get(name).every((r) => renamed.has(r))) continue;
      let contents = Buffer.from(f.contents);
      if (text(f) && refs.get(name).length) {
        let s = contents.toString('utf8');
        for (const r of refs.get(name)) s = s.split(r).join(renamed.get(r));
        contents = Buffer.from(s);
      }
      const ext = path.extname(name);
      const stem = name.slice(0, -ext.length).replace(/-[A-Z0-9]{8}$/, '');
      const finalName = `${stem}.${hash10(contents)}${ext}`;
      renamed.set(name, finalName);
      out.push({ name: finalName, contents });
      progress = true;
    }
    if (!progress) throw new Error('build: circular references between output files');
  }
  return { files: out, names: renamed };
}

// The formula style sheet for HTML exports: WOFF2 fonts inlined, the other font formats dropped.
function mathExportCss() {
  const dir = path.join(HERE, 'node_modules', 'katex', 'dist');
  let css = fs.readFileSync(path.join(dir, 'katex.min.css'), 'utf8');
  css = css.replace(/src:([^;}]+)/g, (m, list) => {
    const woff2 = /url\(([^)]+\.woff2)\)/.exec(list);
    if (!woff2) return m;
    const data = fs.readFileSync(path.join(dir, woff2[1].replace(/["']/g, ''))).toString('base64');
    return `src:url(data:font/woff2;base64,${data}) format("woff2")`;
  });
  return Buffer.from(css);
}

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

  // The entry module and its style sheet.
  const entry = await esbuild.build({ ...common, entryPoints: [path.join(HERE, 'src/entry.js')], format: 'esm', outfile: path.join(outDir, 'md.embed.js') });
  write('md.embed.js', entry.outputFiles[0].contents);
  const css = await esbuild.build({ ...common, entryPoints: [path.join(HERE, 'src/embed.css')], outfile: path.join(outDir, 'embed.css') });
  const cssName = `md.${hash10(css.outputFiles[0].contents)}.css`;
  write(cssName, css.outputFiles[0].contents);

  // The studio page and everything it loads.
  const studio = await esbuild.build({
    ...common,
    entryPoints: { app: path.join(HERE, 'src/studio/main.js') },
    format: 'esm',
    splitting: true,
    outdir: path.join(outDir, 'studio'),
    entryNames: '[name]-[hash]',
    chunkNames: '[name]-[hash]',
    assetNames: '[name]-[hash]',
    loader: { '.woff2': 'file', '.woff': 'file', '.ttf': 'file' },
    metafile: true,
  });
  const { files, names } = hashNames(studio.outputFiles);
  for (const f of files) write(`studio/${f.name}`, f.contents);
  const appJs = names.get(path.basename(studio.outputFiles.find((f) => /\/app-[A-Z0-9]{8}\.js$/.test(f.path)).path));
  const appCss = names.get(path.basename(studio.outputFiles.find((f) => /\/app-[A-Z0-9]{8}\.css$/.test(f.path)).path));
  const math = mathExportCss();
  const mathName = `katex-export.${hash10(math)}.css`;
  write(`studio/${mathName}`, math);
  // The chunks the studio script imports statically are fetched beside it, not after parsing it.
  const appOut = Object.entries(studio.metafile.outputs).find(([k]) => /\/app-[A-Z0-9]{8}\.js$/.test(k))[1];
  const preloads = appOut.imports.filter((i) => i.kind === 'import-statement')
    .map((i) => `<link rel="modulepreload" href="${names.get(path.basename(i.path))}">`).join('\n');
  // The site's loading guard, copied beside the studio: the page opened on its own reads dropped
  // files through it as the site would.
  writeStudio(HERE, write, {
    files: { LOADING_JS: ['document-loading', 'js', fs.readFileSync(path.join(HERE, '../../src/kit/document-loading.js'))] },
    texts: { STUDIO_JS: appJs, STUDIO_CSS: appCss, MATH_CSS: mathName, PRELOADS: preloads },
  });

  const sizes = sizesOf(outDir, written);
  const manifest = { product: PRODUCT, variant: 'editor', version: VERSION, entry: 'md.embed.js', css: cssName, assets: {}, sizes, builtAt: builtAt(HERE) };
  writeManifest(outDir, manifest);
  return { outDir, manifest };
}

await runWhenMain(import.meta.url, build);
