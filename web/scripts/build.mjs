#!/usr/bin/env node
// Builds the served tree of the front end into --out: the pages, the site layer, the kit, the
// editor layer, the suite icons, the licence notices of the shipped npm components and the
// remote-file manifest. With --site, the files that editors fetch on first use are staged beside
// the served tree, in --remote-out (default <out>-remote) laid out as the site publishes them
// ("v/<build>/<path>"), and listed in "/kavu-remote.json". Without a site nobody publishes them,
// so they are compiled in with the rest and the manifest lists none; the staged folder is still
// written, with the list a site build would carry as its own "kavu-remote.json", so that tests
// can publish it on loopback. Deterministic (no clocks, sorted walks) and offline after `npm ci`.
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { appPage, sitePage, licensesMain, SITE_PAGES, SITE_BUILD, EDITOR_BUILD } from './pages.mjs';
import { ROUTE_ORDER, SITE } from '../src/app/routes.js';
import { encodePng, encodeIco, paint, markShapes } from './png.mjs';
import { makeManifest, manifestText } from '../../tools/remote-manifest/make-manifest.mjs';
import { buildEngines, compileWasm, engineComponents } from '../../engines/build-wasm.mjs';

const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const SRC = path.join(WEB, 'src');
export { SITE_BUILD, EDITOR_BUILD };

function walk(dir) {
  if (!fs.existsSync(dir)) return [];
  const out = [];
  for (const name of fs.readdirSync(dir).sort()) {
    const full = path.join(dir, name);
    if (fs.statSync(full).isDirectory()) out.push(...walk(full).map((p) => path.join(name, p)));
    else out.push(name);
  }
  return out;
}

function write(file, data) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, data);
}

function copyTree(from, to) {
  for (const rel of walk(from)) write(path.join(to, rel), fs.readFileSync(path.join(from, rel)));
}

export const contentHash = (data) => crypto.createHash('sha256').update(data).digest('hex').slice(0, 10);

function builtAt() {
  const epoch = Number(process.env.SOURCE_DATE_EPOCH);
  return new Date(Number.isFinite(epoch) ? epoch * 1000 : 0).toISOString();
}

// ---- licence notices ----------------------------------------------------------------------

const LICENCE_FILE = /^(licen[cs]e|copying|notice)([.-].*)?$/i;

function packageDir(name, from = WEB) {
  for (let dir = from; ; dir = path.dirname(dir)) {
    const p = path.join(dir, 'node_modules', name);
    if (fs.existsSync(path.join(p, 'package.json'))) return p;
    if (path.dirname(dir) === dir) return null;
  }
}

// The production dependencies of package.json and theirs, in name order: what the editors ship.
export function shippedPackages(pkgFile = path.join(WEB, 'package.json')) {
  const pkg = JSON.parse(fs.readFileSync(pkgFile, 'utf8'));
  const seen = new Map();
  const queue = Object.keys(pkg.dependencies || {}).map((n) => [n, path.dirname(pkgFile)]);
  while (queue.length) {
    const [name, from] = queue.shift();
    const dir = packageDir(name, from);
    if (!dir) throw new Error(`missing npm package ${name}: run npm ci`);
    const meta = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
    const key = `${meta.name}@${meta.version}`;
    if (seen.has(key)) continue;
    seen.set(key, { name: meta.name, version: meta.version, license: meta.license || 'UNKNOWN', dir });
    for (const dep of Object.keys(meta.dependencies || {})) queue.push([dep, dir]);
  }
  return [...seen.values()].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

export function noticeText(p) {
  const files = fs.readdirSync(p.dir).filter((f) => LICENCE_FILE.test(f)).sort();
  const parts = [`${p.name} ${p.version}`, `License: ${p.license}`, ''];
  for (const f of files) parts.push(fs.readFileSync(path.join(p.dir, f), 'utf8').replace(/\r\n?/g, '\n').trimEnd(), '');
  if (!files.length) parts.push('(The package ships no licence file; its package.json names the licence above.)', '');
  return parts.join('\n');
}

// The site's own production dependencies and those of every editor project, each once.
function shippedComponents(projects) {
  const all = new Map();
  const files = [path.join(WEB, 'package.json'), ...projects.map((p) => path.resolve(WEB, p.dir, 'package.json'))];
  for (const file of files) for (const p of shippedPackages(file)) if (!all.has(`${p.name}@${p.version}`)) all.set(`${p.name}@${p.version}`, p);
  return [...all.values()].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

function buildNotices(out, packages) {
  return packages.map((p) => {
    const file = `${p.name.replace(/^@/, '').replace(/\//g, '__')}@${p.version}.txt`;
    write(path.join(out, 'notices', file), noticeText(p));
    return { ...p, file };
  });
}

// ---- catalogs -------------------------------------------------------------------------------

// Reads the translation table (Korean, English, Japanese per line) into one catalog per language:
// sentences with {{0}} placeholders are patterns, everything else plain texts.
export function readCatalogs(files = ['site.tsv', 'app.tsv'].map((f) => path.join(SRC, 'i18n', f))) {
  const langs = ['en', 'ja'];
  const out = Object.fromEntries(langs.map((l) => [l, { catalog: {}, patterns: {} }]));
  const unescape = (s) => s.replace(/\\n/g, '\n');
  for (const file of [].concat(files)) readTable(file, langs, out, unescape);
  return out;
}

function readTable(file, langs, out, unescape) {
  fs.readFileSync(file, 'utf8').split('\n').forEach((line, i) => {
    if (!line.trim() || line.startsWith('#')) return;
    const cols = line.split('\t');
    if (cols.length !== 3 || cols.some((c) => !c)) throw new Error(`${path.basename(file)}:${i + 1}: expected Korean, English and Japanese`);
    const ko = unescape(cols[0]);
    const kind = /\{\{\d+\}\}/.test(ko) ? 'patterns' : 'catalog';
    langs.forEach((l, k) => {
      if (Object.prototype.hasOwnProperty.call(out[l][kind], ko)) throw new Error(`${path.basename(file)}:${i + 1}: repeated text`);
      out[l][kind][ko] = unescape(cols[k + 1]);
    });
  });
}

// ---- icons ----------------------------------------------------------------------------------

function icon(size, { maskable = false } = {}) {
  if (maskable) {
    const inner = size * 0.6;
    return encodePng(size, size, paint(size, size, markShapes((size - inner) / 2, (size - inner) / 2, inner), '#ffffff'));
  }
  const pad = size * 0.06;
  return encodePng(size, size, paint(size, size, markShapes(pad, pad, size - 2 * pad)));
}

function buildIcons(out) {
  write(path.join(out, 'icons', 'icon-32.png'), icon(32));
  write(path.join(out, 'icons', 'icon-192.png'), icon(192));
  write(path.join(out, 'icons', 'icon-512.png'), icon(512));
  write(path.join(out, 'icons', 'maskable-192.png'), icon(192, { maskable: true }));
  write(path.join(out, 'icons', 'maskable-512.png'), icon(512, { maskable: true }));
  write(path.join(out, 'icons', 'apple-touch-icon.png'), icon(180, { maskable: true }));
  const share = paint(1200, 630, markShapes(445, 170, 310), '#f4f6fa');
  write(path.join(out, 'icons', 'share.png'), encodePng(1200, 630, share));
  write(path.join(out, 'favicon.ico'), encodeIco([{ size: 16, png: icon(16) }, { size: 32, png: icon(32) }]));
}

// ---- editors --------------------------------------------------------------------------------

// Bundles one editor into editorsDir/<product>/: the entry under its fixed name, every other file
// under a content-hashed name, and manifest.json describing them.
export async function bundleEditor({ product, version, entry, css, assets = {}, editorsDir }) {
  const esbuild = await import('esbuild');
  const dir = path.join(editorsDir, product);
  fs.mkdirSync(dir, { recursive: true });
  const result = await esbuild.build({
    entryPoints: [entry],
    bundle: true,
    format: 'esm',
    platform: 'browser',
    target: 'es2020',
    minify: true,
    legalComments: 'none',
    write: false,
    logLevel: 'silent',
  });
  const entryName = `${product}.embed.js`;
  const sizes = {};
  const code = Buffer.from(result.outputFiles[0].contents);
  write(path.join(dir, entryName), code);
  sizes[entryName] = code.length;
  const hashed = (src, wanted) => {
    const data = fs.readFileSync(src);
    const ext = path.extname(wanted || src);
    const stem = path.basename(wanted || src, ext);
    const name = `${stem}.${contentHash(data)}${ext}`;
    write(path.join(dir, name), data);
    sizes[name] = data.length;
    return name;
  };
  const manifest = { product, variant: 'editor', version, entry: entryName, css: null, assets: {}, sizes, builtAt: builtAt() };
  if (css) manifest.css = hashed(css);
  else delete manifest.css;
  for (const logical of Object.keys(assets).sort()) manifest.assets[logical] = hashed(assets[logical], path.basename(logical));
  write(path.join(dir, 'manifest.json'), JSON.stringify(manifest, null, 2) + '\n');
  return manifest;
}

async function buildEditors(editorsDir) {
  const enginesDir = path.join(WEB, 'engines');
  if (!fs.existsSync(enginesDir)) return [];
  const built = [];
  for (const name of fs.readdirSync(enginesDir).sort()) {
    const cfgFile = path.join(enginesDir, name, 'editor.json');
    if (!fs.existsSync(cfgFile)) continue;
    const cfg = JSON.parse(fs.readFileSync(cfgFile, 'utf8'));
    const rel = (p) => path.join(enginesDir, name, p);
    built.push(await bundleEditor({
      product: cfg.product,
      version: cfg.version,
      entry: rel(cfg.entry),
      css: cfg.css ? rel(cfg.css) : null,
      assets: Object.fromEntries(Object.entries(cfg.assets || {}).map(([k, v]) => [k, rel(v)])),
      editorsDir,
    }));
  }
  return built;
}

// ---- editor projects ------------------------------------------------------------------------

// Editors built as npm projects of their own: `node build.mjs --out <editors folder>` writes the
// compiled-in files into <editors folder>/<name>/; with `remote`, `--remote-out <folder>` gets
// the files fetched on first use under "editors/<name>/" (anything else there is ignored).
export const EDITOR_PROJECTS = [
  { name: 'pdf', dir: 'editors-src/pdf', remote: true },
  { name: 'md', dir: 'editors-src/md' },
  { name: 'hwp', dir: 'editors-src/hwp', remote: true },
  { name: 'writer', dir: 'editors-src/writer' },
  { name: 'spread', dir: 'editors-src/spread' },
  { name: 'slides', dir: 'editors-src/slides' },
  { name: 'jtd', dir: 'editors-src/jtd' },
];

const sha256File = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

// Installs a project's locked packages unless node_modules was installed from this very lock
// file; the stamp is the one scripts/install-deps.sh and the CMake build write.
export function ensurePackages(dir, { npm = process.env.KAVU_NPM || 'npm' } = {}) {
  const lock = path.join(dir, 'package-lock.json');
  if (!fs.existsSync(lock)) throw new Error(`${dir}: no package-lock.json`);
  const sum = sha256File(lock);
  const stamp = path.join(dir, 'node_modules', '.kavu-lock');
  if (fs.existsSync(stamp) && fs.readFileSync(stamp, 'utf8').trim() === sum) return false;
  execFileSync(npm, ['ci', '--no-audit', '--no-fund'], { cwd: dir, stdio: ['ignore', 'inherit', 'inherit'] });
  fs.writeFileSync(stamp, `${sum}\n`);
  return true;
}

// Gives every file below `from` a second name at the same place below `to`, which may exist
// already: a hard link where the file system allows one, a copy elsewhere.
function linkTree(from, to) {
  for (const rel of walk(from)) {
    const target = path.join(to, rel);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    try {
      fs.linkSync(path.join(from, rel), target);
    } catch {
      fs.copyFileSync(path.join(from, rel), target);
    }
  }
}

// Builds every project into editorsDir and moves their first-use files into remoteRoot, the
// folder published as "{site}/v/<build>/"; with `compileIn` (no site) they are also linked into
// the project's compiled-in folder, and the staged copy is left for the tests that publish it
// on loopback. A project may only place files under its own "editors/<name>/", and none of its
// first-use files may also be one of its compiled-in files.
async function buildEditorProjects(editorsDir, remoteOut, remoteRoot, { compileIn = false, projects = EDITOR_PROJECTS } = {}) {
  // Beside "v/" so that the moves below stay on one file system.
  const scratch = fs.mkdtempSync(path.join(remoteOut, '.staging-'));
  try {
    for (const p of projects) {
      const dir = path.resolve(WEB, p.dir);
      ensurePackages(dir);
      const args = [path.join(dir, 'build.mjs'), '--out', editorsDir];
      const staged = path.join(scratch, p.name);
      if (p.remote) args.push('--remote-out', staged);
      execFileSync(process.execPath, args, { cwd: dir, stdio: ['ignore', 'inherit', 'inherit'] });
      if (!fs.existsSync(path.join(editorsDir, p.name))) throw new Error(`editor ${p.name} wrote nothing into ${editorsDir}`);
      const own = path.join(staged, 'editors', p.name);
      if (!p.remote || !fs.existsSync(own)) continue;
      for (const rel of walk(own)) {
        if (fs.existsSync(path.join(editorsDir, p.name, rel))) throw new Error(`editors/${p.name}/${rel} is both compiled in and remote`);
      }
      fs.mkdirSync(path.join(remoteRoot, 'editors'), { recursive: true });
      fs.renameSync(own, path.join(remoteRoot, 'editors', p.name));
      if (compileIn) linkTree(path.join(remoteRoot, 'editors', p.name), path.join(editorsDir, p.name));
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

// ---- the whole tree -------------------------------------------------------------------------

// `site`: the address that publishes the first-use files; empty compiles them in.
export async function build({ out, site = '', remoteOut, editorProjects = EDITOR_PROJECTS }) {
  if (!out) throw new Error('build: --out <folder> is required');
  out = path.resolve(out);
  remoteOut = path.resolve(remoteOut || `${out}-remote`);
  if (remoteOut === out || remoteOut.startsWith(out + path.sep) || out.startsWith(remoteOut + path.sep)) {
    throw new Error('build: the remote folder must lie outside the served tree');
  }
  fs.rmSync(out, { recursive: true, force: true });
  fs.rmSync(remoteOut, { recursive: true, force: true });
  fs.mkdirSync(out, { recursive: true });
  const remoteRoot = path.join(remoteOut, 'v', EDITOR_BUILD);
  fs.mkdirSync(remoteRoot, { recursive: true });

  copyTree(path.join(SRC, 'root'), out);
  copyTree(path.join(SRC, 'app'), path.join(out, 'v', SITE_BUILD, 'app'));
  copyTree(path.join(SRC, 'kit'), path.join(out, 'v', SITE_BUILD, 'kit'));
  for (const [lang, cat] of Object.entries(readCatalogs())) {
    write(path.join(out, 'v', SITE_BUILD, 'kit', 'i18n', `${lang}.json`), JSON.stringify(cat) + '\n');
  }
  const editorsDir = path.join(out, 'v', EDITOR_BUILD, 'editors');
  copyTree(path.join(SRC, 'editors'), editorsDir);
  await buildEditors(editorsDir);
  await buildEditorProjects(editorsDir, remoteOut, remoteRoot, { compileIn: !site, projects: editorProjects });
  // The C++ engines compiled to WebAssembly (the shared legacy converter).
  await buildEngines({ editorsDir, contentHash, builtAt: builtAt() });
  // The loading guard's archive check finds the engines' ZIP module beside it.
  write(path.join(out, 'v', SITE_BUILD, 'kit', 'zip-check.wasm'), (await compileWasm('kavu_zipcheck_wasm', 'zipcheck/zip-check')).wasm);

  const pageSite = site || SITE;
  for (const key of ROUTE_ORDER) write(path.join(out, key === 'home' ? 'index.html' : `${key}.html`), appPage(key, { site: pageSite }));
  const shipped = [...shippedComponents(editorProjects), ...engineComponents()];
  const notices = buildNotices(out, shipped.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0)));
  for (const key of Object.keys(SITE_PAGES)) {
    const main = key === 'licenses' ? licensesMain(notices) : fs.readFileSync(path.join(SRC, 'pages', `${key}.html`), 'utf8');
    write(path.join(out, `${key}.html`), sitePage(key, main, { site: pageSite }));
  }
  buildIcons(out);
  const remote = await makeManifest({ dir: remoteRoot, site: pageSite, build: EDITOR_BUILD });
  if (site) {
    write(path.join(out, 'kavu-remote.json'), manifestText(remote));
    return { out, files: walk(out).length, remoteOut, remoteFiles: Object.keys(remote.files).length };
  }
  // Compiled in, nothing is fetched; the staged folder keeps the list a site would publish.
  write(path.join(out, 'kavu-remote.json'), manifestText({ ...remote, files: {} }));
  write(path.join(remoteOut, 'kavu-remote.json'), manifestText(remote));
  return { out, files: walk(out).length, remoteOut, remoteFiles: 0 };
}

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const m = /^--([a-z-]+)(?:=(.*))?$/.exec(a);
    if (!m) throw new Error(`build: unknown argument ${a}`);
    args[m[1]] = m[2] !== undefined ? m[2] : argv[++i];
  }
  return args;
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  try {
    const args = parseArgs(process.argv.slice(2));
    const r = await build({ out: args.out, site: args.site || process.env.KAVU_SITE || '', remoteOut: args['remote-out'] });
    console.log(`front end: ${r.files} files in ${r.out}, ${r.remoteFiles} remote files in ${r.remoteOut}`);
  } catch (e) {
    console.error(`build failed: ${e.message}`);
    process.exit(1);
  }
}
