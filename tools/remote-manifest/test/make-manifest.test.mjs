import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtemp, mkdir, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { makeManifest, manifestText } from '../make-manifest.mjs';

const script = fileURLToPath(new URL('../make-manifest.mjs', import.meta.url));
const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');

let root;
let staged;
const font = Buffer.from('OTTO' + 'x'.repeat(3000));
const ocr = Buffer.from([0x00, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);
const list = Buffer.from('["kor","eng"]');

before(async () => {
  root = await mkdtemp(path.join(tmpdir(), 'make-manifest-'));
  staged = path.join(root, 'staged');
  await mkdir(path.join(staged, 'editors/pdf/fonts'), { recursive: true });
  await mkdir(path.join(staged, 'editors/pdf/ocr'), { recursive: true });
  await mkdir(path.join(root, 'pkg'), { recursive: true });
  await writeFile(path.join(staged, 'editors/pdf/fonts/NotoSansKR-Bold.otf'), font);
  await writeFile(path.join(staged, 'editors/pdf/ocr/core.wasm'), ocr);
  await writeFile(path.join(staged, 'editors/pdf/fonts/empty.json'), '');
  // Staged by a link into an installed package.
  await writeFile(path.join(root, 'pkg/langs.json'), list);
  await symlink(path.join(root, 'pkg/langs.json'), path.join(staged, 'editors/pdf/ocr/langs.json'));
});

after(async () => {
  await rm(root, { recursive: true, force: true });
});

test('lists every staged file with size and lower-case SHA-256, paths sorted', async () => {
  const manifest = await makeManifest({ dir: staged, site: 'https://kavu.example//' });
  assert.equal(manifest.site, 'https://kavu.example');
  assert.equal(manifest.build, 'a4a9fbe748');
  assert.deepEqual(Object.keys(manifest.files), [
    'editors/pdf/fonts/NotoSansKR-Bold.otf',
    'editors/pdf/fonts/empty.json',
    'editors/pdf/ocr/core.wasm',
    'editors/pdf/ocr/langs.json',
  ]);
  assert.deepEqual(manifest.files['editors/pdf/fonts/NotoSansKR-Bold.otf'], {
    size: font.length,
    sha256: sha(font),
  });
  assert.deepEqual(manifest.files['editors/pdf/fonts/empty.json'], { size: 0, sha256: sha('') });
  assert.deepEqual(manifest.files['editors/pdf/ocr/langs.json'], { size: list.length, sha256: sha(list) });
  for (const { sha256 } of Object.values(manifest.files)) assert.match(sha256, /^[0-9a-f]{64}$/);
});

test('the command line writes the same manifest, keys in a fixed order', async () => {
  const out = path.join(root, 'kavu-remote.json');
  const run = spawnSync(process.execPath, [script, '--dir', staged, '--site', 'http://127.0.0.1:8123', '--out', out]);
  assert.equal(run.status, 0, run.stderr.toString());
  const text = await readFile(out, 'utf8');
  const expected = await makeManifest({ dir: staged, site: 'http://127.0.0.1:8123' });
  assert.equal(text, manifestText(expected));
  assert.ok(text.startsWith('{"site":"http://127.0.0.1:8123","build":"a4a9fbe748","files":{'));
  assert.ok(text.includes(`"editors/pdf/ocr/core.wasm":{"size":8,"sha256":"${sha(ocr)}"}`));
});

test('bad input is refused with a clear message', async () => {
  await assert.rejects(makeManifest({ dir: path.join(root, 'nowhere'), site: 'https://a.example' }), /no such folder/);
  await assert.rejects(makeManifest({ dir: staged, site: 'kavu.example' }), /not an address/);
  await assert.rejects(makeManifest({ dir: staged, site: 'ftp://kavu.example' }), /http or https/);
  await assert.rejects(makeManifest({ dir: staged, site: 'https://a.example/?q' }), /plain scheme/);
  await assert.rejects(makeManifest({ dir: staged, site: 'https://a.example', build: 'a/b' }), /build id/);

  const odd = path.join(root, 'odd');
  await mkdir(odd, { recursive: true });
  await writeFile(path.join(odd, 'with space.otf'), 'x');
  await assert.rejects(makeManifest({ dir: odd, site: 'https://a.example' }), /not usable in an address: with space\.otf/);

  const run = spawnSync(process.execPath, [script, '--dir', staged]);
  assert.equal(run.status, 1);
  assert.match(run.stderr.toString(), /--dir and --site are required/);
});
