// The built editor folder: names, manifest, and the same bytes from the same sources.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { build } from '../build.mjs';

function tree(dir) {
  const out = {};
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p); else out[path.relative(dir, p)] = fs.readFileSync(p);
    }
  };
  walk(dir);
  return out;
}

test('the build lays out the editor folder with content-hashed names, the same every time', async () => {
  const a = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-md-build-'));
  const b = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-md-build-'));
  try {
    await build(a);
    await build(b);
    const ta = tree(path.join(a, 'md'));
    const tb = tree(path.join(b, 'md'));
    assert.deepEqual(Object.keys(ta).sort(), Object.keys(tb).sort());
    for (const k of Object.keys(ta)) assert.ok(ta[k].equals(tb[k]), `${k} differs between builds`);

    const manifest = JSON.parse(ta['manifest.json']);
    assert.deepEqual(Object.keys(manifest), ['product', 'variant', 'version', 'entry', 'css', 'assets', 'sizes', 'builtAt']);
    assert.equal(manifest.product, 'md');
    assert.equal(manifest.variant, 'editor');
    assert.equal(manifest.version, '0.1.1');
    assert.equal(manifest.entry, 'md.embed.js');
    assert.deepEqual(manifest.assets, {});
    assert.ok(!Number.isNaN(Date.parse(manifest.builtAt)));
    const files = Object.keys(ta).filter((k) => k !== 'manifest.json');
    assert.deepEqual(Object.keys(manifest.sizes).sort(), files.sort());
    for (const k of files) assert.equal(manifest.sizes[k], ta[k].length, k);

    const plain = ['md.embed.js', 'studio/index.html'];
    for (const k of files.filter((f) => !plain.includes(f))) {
      const m = /\.([0-9a-f]{10})\.[a-z0-9]+$/.exec(k);
      assert.ok(m, `${k} has no content hash`);
      assert.equal(m[1], crypto.createHash('sha256').update(ta[k]).digest('hex').slice(0, 10), k);
    }
    assert.ok(ta[manifest.css], 'the style sheet is there');
    const page = ta['studio/index.html'].toString();
    const refs = [...page.matchAll(/(?:src|href|content)="([^"]+\.(?:js|css))"/g)].map((m) => m[1]);
    assert.ok(refs.length >= 3, page);
    for (const r of refs) assert.ok(ta[`studio/${r}`], `index.html refers to a missing ${r}`);
  } finally {
    fs.rmSync(a, { recursive: true, force: true });
    fs.rmSync(b, { recursive: true, force: true });
  }
});

test('the studio page loads the source view alone before its first paint', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-md-build-'));
  try {
    await build(dir);
    const studio = path.join(dir, 'md', 'studio');
    const page = fs.readFileSync(path.join(studio, 'index.html'), 'utf8');
    // The page's script, the modules it names for preloading, and what those import statically.
    const first = new Set();
    const visit = (name) => {
      if (first.has(name)) return;
      first.add(name);
      const text = fs.readFileSync(path.join(studio, name), 'utf8');
      for (const m of text.matchAll(/(?:from|import)\s*"\.\/([^"]+\.js)"/g)) visit(m[1]);
    };
    for (const m of page.matchAll(/<(?:script type="module" src|link rel="modulepreload" href)="([^"]+)"/g)) visit(m[1]);
    const loaded = [...first].map((n) => fs.readFileSync(path.join(studio, n), 'utf8')).join('\n');
    assert.match(loaded, /import\("\.\/source-extras\.[0-9a-f]{10}\.js"\)/, 'the rest of the source view is loaded later');
    // [text only that part has, the part]
    const later = [
      ['JSXElement', 'the JavaScript language'], ['align-content', 'the CSS language'], ['autofocus', 'the HTML language'],
      ['cm-searchMatch', 'find and replace'], ['cm-tooltip-autocomplete', 'completion and closing brackets'],
      ['markdown-it', 'the live view'], ['DOMPurify', 'the sanitiser'],
    ];
    for (const [text, part] of later) assert.ok(!loaded.includes(text), `${part} is loaded before the first paint`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
