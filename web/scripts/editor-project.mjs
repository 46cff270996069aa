// Helpers every editor project's build.mjs shares: content-hashed output names, the manifest's
// builtAt and the file itself, and the command line (`node build.mjs --out <editors-dir>`).
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

export const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
export const hash10 = (bytes) => sha256(bytes).slice(0, 10);
/** "<stem>.<10 hex digits of the content's SHA-256>.<ext>" */
export const hashed = (stem, ext, bytes) => `${stem}.${hash10(bytes)}.${ext}`;

/**
 * The build's timestamp, kept reproducible: SOURCE_DATE_EPOCH when set, else the time of the
 * last commit touching `dir` (of the whole repository with `wholeRepo`), else the epoch.
 */
export function builtAt(dir, { wholeRepo = false } = {}) {
  let secs = Number(process.env.SOURCE_DATE_EPOCH);
  if (!Number.isFinite(secs)) {
    try {
      const args = ['log', '-1', '--format=%ct', ...(wholeRepo ? [] : ['--', '.'])];
      secs = Number(execFileSync('git', args, { cwd: dir, encoding: 'utf8' }).trim());
    } catch { secs = 0; }
  }
  return new Date((Number.isFinite(secs) ? secs : 0) * 1000).toISOString();
}

/** The sizes of the files written under `outDir`, by their relative names in sorted order. */
export function sizesOf(outDir, rels) {
  const sizes = {};
  for (const rel of [...rels].sort()) sizes[rel] = fs.statSync(path.join(outDir, rel)).size;
  return sizes;
}

export function writeManifest(outDir, manifest) {
  fs.writeFileSync(path.join(outDir, 'manifest.json'), `${JSON.stringify(manifest, null, 2)}\n`);
}

/** True when the module at `metaUrl` is the script node was started with. */
export const isMain = (metaUrl) => Boolean(process.argv[1]) && path.resolve(process.argv[1]) === fileURLToPath(metaUrl);

/** --out (required) and, when `remote`, --remote-out; a missing --out ends the process (2). */
export function cliArgs({ remote = false } = {}) {
  const arg = (n) => { const i = process.argv.indexOf(n); return i > 0 ? process.argv[i + 1] || null : null; };
  const out = arg('--out');
  if (!out) {
    console.error(`usage: node build.mjs --out <editors-dir>${remote ? ' [--remote-out <dir>]' : ''}`);
    process.exit(2);
  }
  return { out, remoteOut: remote ? arg('--remote-out') : null };
}

export function summary({ outDir, manifest }) {
  const total = Object.values(manifest.sizes).reduce((a, b) => a + b, 0);
  return `${manifest.product} ${manifest.version}: ${Object.keys(manifest.sizes).length} files, ${total} bytes in ${outDir}`;
}

/** The command-line main block of a project whose build(editorsDir) returns {outDir, manifest}. */
export async function runWhenMain(metaUrl, build) {
  if (!isMain(metaUrl)) return;
  const { out } = cliArgs();
  console.log(summary(await build(path.resolve(out))));
}

/**
 * The studio-copy step of a frame editor's build: writes each of `files` ({NAME: [stem, ext,
 * bytes]}) into `studio/` under its content-hashed name, then `studio/<page>` from the project's
 * `src/studio/<page>` with every "@NAME@" replaced by that file's name or by `texts[NAME]`.
 * `write(rel, bytes)` is the build's own writer (it records what was written). A placeholder
 * left unfilled fails the build rather than shipping a page that loads nothing. Answers the
 * names the files were given, by NAME.
 */
export function writeStudio(projectDir, write, { files = {}, texts = {}, page = 'index.html' } = {}) {
  const names = {};
  for (const [key, [stem, ext, bytes]] of Object.entries(files)) {
    names[key] = hashed(stem, ext, bytes);
    write(`studio/${names[key]}`, bytes);
  }
  const swaps = { ...texts, ...names };
  const html = fs.readFileSync(path.join(projectDir, 'src', 'studio', page), 'utf8')
    .replace(/@([A-Z][A-Z0-9_]*)@/g, (m, key) => {
      if (!Object.prototype.hasOwnProperty.call(swaps, key)) throw new Error(`${page}: nothing given for ${m}`);
      return swaps[key];
    });
  write(`studio/${page}`, html);
  return names;
}
