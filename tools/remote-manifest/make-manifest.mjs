#!/usr/bin/env node
// Writes the remote-file manifest ("/kavu-remote.json") for a folder of staged
// editor files: the files that are published on the web server under
// "/v/<build>/" instead of being embedded in the application.
//
//   node make-manifest.mjs --dir <staged folder> --site <https address> [--build <id>] [--out <file>]
//
// Each file is listed by its path below the folder ("editors/pdf/fonts/X.otf"),
// with its size in bytes and its SHA-256 digest in lower-case hexadecimal.
// Paths are sorted, so that the same files always give the same manifest.

import { createHash } from 'node:crypto';
import { createReadStream } from 'node:fs';
import { readdir, realpath, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const DEFAULT_BUILD = 'a4a9fbe748';

// A path segment travels into an address unescaped, so it keeps to
// characters that need no escaping there.
const SAFE_SEGMENT = /^[A-Za-z0-9._~@+-]+$/;

function checkSite(site) {
  let url;
  try {
    url = new URL(site);
  } catch {
    throw new Error(`site is not an address: ${JSON.stringify(site)}`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') {
    throw new Error(`site must be an http or https address: ${JSON.stringify(site)}`);
  }
  if (url.search || url.hash || url.username || url.password) {
    throw new Error(`site must be a plain scheme, host and path: ${JSON.stringify(site)}`);
  }
  return site.replace(/\/+$/, '');
}

function checkBuild(build) {
  if (typeof build !== 'string' || !/^[A-Za-z0-9._-]+$/.test(build)) {
    throw new Error(`build id must be letters, digits, ".", "_" or "-": ${JSON.stringify(build)}`);
  }
  return build;
}

async function sha256Of(file) {
  const hash = createHash('sha256');
  for await (const chunk of createReadStream(file)) hash.update(chunk);
  return hash.digest('hex');
}

// Every regular file below `root`, as a relative path with "/" separators.
// Links are followed (staged files may link into installed packages), but a
// folder is never walked twice.
async function listFiles(root) {
  const found = [];
  const seen = new Set();
  async function walk(dir, rel) {
    const real = await realpath(dir);
    if (seen.has(real)) return;
    seen.add(real);
    for (const entry of await readdir(dir)) {
      const full = path.join(dir, entry);
      const relPath = rel ? `${rel}/${entry}` : entry;
      const info = await stat(full);
      if (info.isDirectory()) {
        await walk(full, relPath);
      } else if (info.isFile()) {
        found.push({ path: relPath, full, size: info.size });
      }
    }
  }
  await walk(root, '');
  return found;
}

export async function makeManifest({ dir, site, build = DEFAULT_BUILD }) {
  const cleanSite = checkSite(site);
  const cleanBuild = checkBuild(build);
  let info;
  try {
    info = await stat(dir);
  } catch {
    throw new Error(`no such folder: ${dir}`);
  }
  if (!info.isDirectory()) throw new Error(`not a folder: ${dir}`);

  const entries = await listFiles(dir);
  for (const entry of entries) {
    const bad = entry.path
      .split('/')
      .find((segment) => !SAFE_SEGMENT.test(segment) || segment === '.' || segment === '..');
    if (bad !== undefined) throw new Error(`file name not usable in an address: ${entry.path}`);
  }
  entries.sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));

  const files = {};
  for (const entry of entries) {
    files[entry.path] = { size: entry.size, sha256: await sha256Of(entry.full) };
  }
  return { site: cleanSite, build: cleanBuild, files };
}

export function manifestText(manifest) {
  return `${JSON.stringify(manifest)}\n`;
}

function parseArgs(argv) {
  const options = {};
  const names = { '--dir': 'dir', '--site': 'site', '--build': 'build', '--out': 'out' };
  for (let i = 0; i < argv.length; i += 2) {
    const name = names[argv[i]];
    if (!name || argv[i + 1] === undefined) throw new Error(`unknown or incomplete option: ${argv[i]}`);
    options[name] = argv[i + 1];
  }
  if (!options.dir || !options.site) throw new Error('--dir and --site are required');
  return options;
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const text = manifestText(await makeManifest(options));
  if (options.out) {
    await writeFile(options.out, text);
  } else {
    process.stdout.write(text);
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    process.stderr.write(`make-manifest: ${error.message}\n`);
    process.exitCode = 1;
  });
}
