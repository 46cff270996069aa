import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import crypto from 'node:crypto';
import { build, shippedPackages, noticeText, readCatalogs, bundleEditor, ensurePackages, EDITOR_PROJECTS } from '../../scripts/build.mjs';
import { collect } from '../../scripts/i18n-keys.mjs';

const tmp = (name) => fs.mkdtempSync(path.join(os.tmpdir(), `kavu-${name}-`));

function tree(dir) {
  const out = {};
  const walk = (d, rel) => {
    for (const n of fs.readdirSync(d).sort()) {
      const f = path.join(d, n);
      if (fs.statSync(f).isDirectory()) walk(f, `${rel}/${n}`);
      else out[`${rel}/${n}`] = crypto.createHash('sha256').update(fs.readFileSync(f)).digest('hex');
    }
  };
  walk(dir, '');
  return out;
}

const first = tmp('a');
const built = build({ out: first });

test('the served tree has the sixteen root files and the three layers', async () => {
  await built;
  const files = Object.keys(tree(first));
  const root = files.filter((f) => f.split('/').length === 2).sort();
  assert.deepEqual(root, ['/app-bridge.js', '/app-shell.css', '/app-shell.js', '/download.html', '/favicon.ico',
    '/favicon.svg', '/index.html', '/kavu-remote.json', '/licenses.html', '/pdf.html', '/present.html',
    '/privacy.html', '/site.webmanifest', '/spread.html', '/terms.html', '/writer.html']);
  const icons = files.filter((f) => f.startsWith('/icons/'));
  assert.equal(icons.length, 7);
  for (const f of icons) {
    const png = fs.readFileSync(path.join(first, f));
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], f);
  }
  const ico = fs.readFileSync(path.join(first, 'favicon.ico'));
  assert.deepEqual([...ico.subarray(0, 4)], [0, 0, 1, 0]);
  const layers = new Set(files.filter((f) => f.startsWith('/v/')).map((f) => f.split('/').slice(0, 4).join('/')));
  assert.deepEqual([...layers].sort(), ['/v/72f2c8a142/app', '/v/72f2c8a142/kit', '/v/a4a9fbe748/editors']);
  for (const f of files) assert.ok(f.length <= 120 && !/[A-Z]:|\\/.test(f), f);
  for (const kit of ['embed.js', 'i18n.bundle.js', 'i18n/en.json', 'i18n/ja.json', 'kavu-brand.js', 'kavu-icons.js',
    'kavu-theme.js', 'kavu-tokens.css', 'file-tiles.svg', 'document-loading.js', 'zip-check.wasm', 'legacy-client.js']) {
    assert.ok(files.includes(`/v/72f2c8a142/kit/${kit}`), kit);
  }
  for (const ed of ['index.json', 'i18n/en.json', 'i18n/ja.json', 'i18n/zh-CN.json']) {
    assert.ok(files.includes(`/v/a4a9fbe748/editors/${ed}`), ed);
  }
});

test('the build is deterministic', async () => {
  await built;
  const second = tmp('b');
  await build({ out: second });
  assert.deepEqual(tree(second), tree(first));
});

const FIRST_USE = ['editors/pdf/welcome.1085cd9890.pdf', 'editors/pdf/fonts/manifest.json', 'editors/pdf/ocr/worker.min.js',
  'editors/pdf/ocr/lang/eng.traineddata', 'editors/pdf/ocr/lang/kor.traineddata'];

test('without a site the first-use files are compiled in and the manifest lists none', async () => {
  await built;
  const m = JSON.parse(fs.readFileSync(path.join(first, 'kavu-remote.json'), 'utf8'));
  assert.deepEqual(m, { site: 'https://kavu.example', build: 'a4a9fbe748', files: {} });
  for (const rel of FIRST_USE) assert.ok(fs.statSync(path.join(first, 'v/a4a9fbe748', rel)).size > 0, rel);
  const pdf = fs.readFileSync(path.join(first, 'v/a4a9fbe748/editors/pdf/welcome.1085cd9890.pdf'));
  assert.equal(pdf.subarray(0, 5).toString(), '%PDF-');
  // The staged folder and the list a site build would carry: every entry is compiled in, same bytes.
  const staged = tree(path.join(`${first}-remote`, 'v/a4a9fbe748'));
  const wouldList = JSON.parse(fs.readFileSync(path.join(`${first}-remote`, 'kavu-remote.json'), 'utf8'));
  const compiledIn = tree(path.join(first, 'v/a4a9fbe748'));
  assert.deepEqual(Object.keys(wouldList.files), Object.keys(staged).map((f) => f.slice(1)));
  for (const rel of FIRST_USE) assert.ok(wouldList.files[rel], rel);
  assert.ok(Object.keys(wouldList.files).some((rel) => rel.startsWith('editors/hwp/studio/fonts/')));
  for (const [rel, entry] of Object.entries(wouldList.files)) {
    assert.equal(entry.sha256, staged[`/${rel}`], rel);
    assert.equal(entry.sha256, compiledIn[`/${rel}`], rel);
  }
});

test('with a site the manifest lists every staged file, and none of them is compiled in', async () => {
  await built;
  const out = tmp('site');
  const pdfOnly = EDITOR_PROJECTS.filter((p) => p.name === 'pdf');
  await build({ out, site: 'https://files.example/', editorProjects: pdfOnly });
  const m = JSON.parse(fs.readFileSync(path.join(out, 'kavu-remote.json'), 'utf8'));
  assert.equal(m.site, 'https://files.example');
  assert.equal(m.build, 'a4a9fbe748');
  const staged = tree(path.join(`${out}-remote`, 'v/a4a9fbe748'));
  const compiledIn = tree(path.join(first, 'v/a4a9fbe748'));
  assert.deepEqual(Object.keys(m.files), Object.keys(staged).map((f) => f.slice(1)));
  for (const [rel, entry] of Object.entries(m.files)) {
    assert.equal(entry.sha256, staged[`/${rel}`], rel);
    assert.equal(entry.size, fs.statSync(path.join(`${out}-remote`, 'v/a4a9fbe748', rel)).size, rel);
    assert.equal(fs.existsSync(path.join(out, 'v/a4a9fbe748', rel)), false, rel);
    // The same bytes the offline build compiles in.
    assert.equal(entry.sha256, compiledIn[`/${rel}`], rel);
  }
  for (const rel of FIRST_USE) assert.ok(m.files[rel], rel);
  assert.deepEqual(fs.readdirSync(`${out}-remote`), ['v']);
});

test('the site is a build setting; the remote folder stays outside the served tree', async () => {
  await built;
  const other = tmp('c');
  await build({ out: path.join(other, 'www'), site: 'http://127.0.0.1:8123/', remoteOut: path.join(other, 'files'), editorProjects: [] });
  const m = JSON.parse(fs.readFileSync(path.join(other, 'www', 'kavu-remote.json'), 'utf8'));
  assert.deepEqual(m, { site: 'http://127.0.0.1:8123', build: 'a4a9fbe748', files: {} });
  await assert.rejects(build({ out: other, remoteOut: path.join(other, 'inside'), editorProjects: [] }), /outside the served tree/);
  await assert.rejects(build({ out: path.join(other, 'www'), site: 'ftp://x', remoteOut: path.join(other, 'files'), editorProjects: [] }),
    /http or https/);
});

test('an editor project is installed only when its lock file changed', () => {
  const dir = tmp('proj');
  fs.writeFileSync(path.join(dir, 'package-lock.json'), '{"lockfileVersion":3}');
  const log = path.join(dir, 'calls');
  const npm = path.join(dir, 'fake-npm');
  fs.writeFileSync(npm, `#!/bin/sh\necho "$@" >> "${log}"\nmkdir -p node_modules\n`, { mode: 0o755 });
  assert.equal(ensurePackages(dir, { npm }), true);
  assert.equal(ensurePackages(dir, { npm }), false);
  fs.writeFileSync(path.join(dir, 'package-lock.json'), '{"lockfileVersion":3,"x":1}');
  assert.equal(ensurePackages(dir, { npm }), true);
  assert.deepEqual(fs.readFileSync(log, 'utf8').trim().split('\n'), ['ci --no-audit --no-fund', 'ci --no-audit --no-fund']);
  const sum = crypto.createHash('sha256').update(fs.readFileSync(path.join(dir, 'package-lock.json'))).digest('hex');
  assert.equal(fs.readFileSync(path.join(dir, 'node_modules/.kavu-lock'), 'utf8'), `${sum}\n`);
});

test('the editors index lists thirteen entries; the shipped editors are built at their entries', async () => {
  await built;
  const dir = path.join(first, 'v/a4a9fbe748/editors');
  const index = JSON.parse(fs.readFileSync(path.join(dir, 'index.json'), 'utf8'));
  assert.equal(Object.keys(index).length, 13);
  assert.deepEqual(index.spread, { version: '0.13.2', entry: 'spread/spread.embed.js' });
  assert.deepEqual(index['writer-viewer'], { version: '0.13.2', entry: 'writer-viewer/writer.viewer.js' });
  const shipped = EDITOR_PROJECTS.map((p) => p.name);
  for (const [name, { version, entry }] of Object.entries(index)) {
    assert.equal(fs.existsSync(path.join(dir, entry)), shipped.includes(name), entry);
    if (!shipped.includes(name)) continue;
    const manifest = JSON.parse(fs.readFileSync(path.join(dir, name, 'manifest.json'), 'utf8'));
    assert.equal(manifest.version, version, name);
    assert.equal(`${name}/${manifest.entry}`, entry, name);
  }
});

test('every Korean text of the site and kit has an English and a Japanese translation', async () => {
  await built;
  const { texts, patterns } = collect(first);
  assert.ok(texts.length > 100);
  for (const lang of ['en', 'ja']) {
    const cat = JSON.parse(fs.readFileSync(path.join(first, `v/72f2c8a142/kit/i18n/${lang}.json`), 'utf8'));
    const missing = texts.filter((t) => !(t in cat.catalog));
    assert.deepEqual(missing, [], `${lang} texts`);
    const missingP = patterns.filter((p) => !(p in cat.patterns));
    assert.deepEqual(missingP, [], `${lang} patterns`);
    for (const [ko, tr] of Object.entries(cat.patterns)) {
      const holes = (s) => [...s.matchAll(/\{\{(\d+)\}\}/g)].map((m) => m[1]).sort().join();
      assert.equal(holes(tr), holes(ko), `${lang}: ${ko}`);
    }
  }
  const ed = ['en', 'ja', 'zh-CN'].map((l) => JSON.parse(fs.readFileSync(path.join(first, `v/a4a9fbe748/editors/i18n/${l}.json`), 'utf8')));
  assert.equal(ed[0].catalog['저장 (Ctrl+S)'], 'Save (Ctrl+S)');
  assert.equal(ed[1].catalog['저장 (Ctrl+S)'], '保存 (Ctrl+S)');
  assert.equal(ed[2].catalog['저장 (Ctrl+S)'], '保存 (Ctrl+S)');
});

test('the translation table refuses malformed and repeated rows', () => {
  const dir = tmp('tsv');
  const bad = path.join(dir, 'bad.tsv');
  fs.writeFileSync(bad, '열기\tOpen\n');
  assert.throws(() => readCatalogs(bad), /bad\.tsv:1: expected Korean, English and Japanese/);
  fs.writeFileSync(bad, '열기\tOpen\t開く\n열기\tOpen\t開く\n');
  assert.throws(() => readCatalogs(bad), /bad\.tsv:2: repeated text/);
  fs.writeFileSync(bad, '# note\n{{0}} 열기\tOpen {{0}}\t{{0}} を開く\n줄\\n바꿈\tline\\nbreak\t改\\n行\n');
  const c = readCatalogs(bad);
  assert.deepEqual(c.en, { catalog: { '줄\n바꿈': 'line\nbreak' }, patterns: { '{{0}} 열기': 'Open {{0}}' } });
});

test('notices come from the production dependencies and their licence files', () => {
  const dir = tmp('pkgs');
  const mk = (name, meta, files) => {
    const d = path.join(dir, 'node_modules', name);
    fs.mkdirSync(d, { recursive: true });
    fs.writeFileSync(path.join(d, 'package.json'), JSON.stringify({ name, version: '1.2.3', ...meta }));
    for (const [f, text] of Object.entries(files)) fs.writeFileSync(path.join(d, f), text);
  };
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ dependencies: { alpha: '1.2.3' }, devDependencies: { tool: '1' } }));
  mk('alpha', { license: 'MIT', dependencies: { '@scope/beta': '1' } }, { LICENSE: 'MIT text\r\n' });
  mk('@scope/beta', { license: 'Apache-2.0' }, { 'LICENSE.txt': 'Apache text', NOTICE: 'notice text', 'index.js': '' });
  mk('tool', { license: 'ISC' }, { LICENSE: 'ISC' });
  const pkgs = shippedPackages(path.join(dir, 'package.json'));
  assert.deepEqual(pkgs.map((p) => p.name), ['@scope/beta', 'alpha']);
  const beta = noticeText(pkgs[0]);
  assert.match(beta, /^@scope\/beta 1\.2\.3\nLicense: Apache-2\.0\n/);
  assert.match(beta, /Apache text/);
  assert.match(beta, /notice text/);
  assert.doesNotMatch(noticeText(pkgs[1]), /\r/);
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ dependencies: { missing: '1' } }));
  assert.throws(() => shippedPackages(path.join(dir, 'package.json')), /missing npm package missing/);
});

test('an editor bundle carries its fixed entry, hashed files and manifest', async () => {
  const dir = tmp('ed');
  const src = tmp('src');
  fs.writeFileSync(path.join(src, 'entry.js'), 'export const product = "md"; export function mount() {}');
  fs.writeFileSync(path.join(src, 'style.css'), '.x{color:red}');
  fs.writeFileSync(path.join(src, 'sample.md'), '# hello');
  const m = await bundleEditor({ product: 'md', version: '0.1.1', entry: path.join(src, 'entry.js'), css: path.join(src, 'style.css'),
    assets: { 'sample.md': path.join(src, 'sample.md') }, editorsDir: dir });
  assert.equal(m.entry, 'md.embed.js');
  assert.match(m.css, /^style\.[0-9a-f]{10}\.css$/);
  assert.match(m.assets['sample.md'], /^sample\.[0-9a-f]{10}\.md$/);
  assert.equal(m.sizes[m.assets['sample.md']], 7);
  assert.equal(m.builtAt, '1970-01-01T00:00:00.000Z');
  const onDisk = JSON.parse(fs.readFileSync(path.join(dir, 'md', 'manifest.json'), 'utf8'));
  assert.deepEqual(onDisk, m);
  for (const f of Object.keys(m.sizes)) assert.ok(fs.existsSync(path.join(dir, 'md', f)), f);
});
