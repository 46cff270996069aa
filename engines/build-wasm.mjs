// Builds the engines' WebAssembly modules with Debian's Emscripten (emcmake + CMake, the same
// CMakeLists.txt as the native build) and places them in the served editor layer under
// content-hashed names:
//   editors/legacy/core.<hash>.wasm            the legacy converter module
//   editors/legacy/worker.bundle.<hash>.js     its runtime and the worker protocol, one classic script
// and lists them in the manifests that name the shared converter (spread and slides). The build
// folder (default <repo>/build-engines-wasm, or $KAVU_ENGINES_WASM_DIR) is kept between runs so
// only changed sources compile again; a lock folder keeps two builds from sharing it at once.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const ENGINES = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.dirname(ENGINES);
const LEGACY_USERS = ['spread', 'slides', 'writer'];

function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

async function withLock(dir, fn) {
  const lock = `${dir}.lock`;
  fs.mkdirSync(path.dirname(lock), { recursive: true });
  for (let waited = 0; ; waited += 500) {
    try {
      fs.mkdirSync(lock);
      break;
    } catch (e) {
      if (e.code !== 'EEXIST') throw e;
      // A build that died holding the lock: nothing builds for 30 minutes.
      const age = Date.now() - fs.statSync(lock, { throwIfNoEntry: false })?.mtimeMs;
      if (age > 30 * 60 * 1000) fs.rmSync(lock, { recursive: true, force: true });
      if (waited > 40 * 60 * 1000) throw new Error(`engines: ${lock} is held by another build`);
      await sleep(500);
    }
  }
  try {
    return await fn();
  } finally {
    fs.rmSync(lock, { recursive: true, force: true });
  }
}

function run(cmd, args, env) {
  execFileSync(cmd, args, { cwd: ENGINES, stdio: ['ignore', 'inherit', 'inherit'], env });
}

// Builds one engine's WebAssembly target (e.g. `kavu_legacy_wasm`) and returns its outputs,
// `<output>.wasm` and the runtime `<output>.js` (e.g. output 'legacy/core'), read from the shared
// build folder. The editors' own builds call this for their engines.
export async function compileWasm(target, output, { buildDir = process.env.KAVU_ENGINES_WASM_DIR || path.join(ROOT, 'build-engines-wasm') } = {}) {
  // Debian's Emscripten needs its own copy of acorn for optimised links.
  const env = { ...process.env, NODE_PATH: ['/usr/share/nodejs', process.env.NODE_PATH].filter(Boolean).join(path.delimiter) };
  await withLock(buildDir, async () => {
    if (!fs.existsSync(path.join(buildDir, 'build.ninja'))) {
      try {
        run('emcmake', ['cmake', '-S', ENGINES, '-B', buildDir, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release'], env);
      } catch (e) {
        fs.rmSync(buildDir, { recursive: true, force: true });
        throw new Error(`engines: configuring the WebAssembly build failed (is Debian's emscripten installed? scripts/install-deps.sh): ${e.message}`);
      }
    }
    run('cmake', ['--build', buildDir, '--target', target], env);
  });
  return {
    wasm: fs.readFileSync(path.join(buildDir, `${output}.wasm`)),
    runtime: fs.readFileSync(path.join(buildDir, `${output}.js`), 'utf8'),
  };
}

// The third-party code compiled into the modules, for the licence notices: zlib from Debian's
// source package, read from the build folder the module was built in (its LICENSE file).
export function engineComponents({ buildDir = process.env.KAVU_ENGINES_WASM_DIR || path.join(ROOT, 'build-engines-wasm') } = {}) {
  const dir = path.join(buildDir, 'third_party', 'zlib');
  const header = fs.readFileSync(path.join(dir, 'zlib.h'), 'utf8');
  const version = /#define ZLIB_VERSION "([^"]+)"/.exec(header)?.[1];
  if (!version || !fs.existsSync(path.join(dir, 'LICENSE'))) throw new Error(`engines: no zlib licence in ${dir}`);
  return [{ name: 'zlib', version, license: 'Zlib', dir }];
}

// An engine's worker script: the module's runtime, the shared request protocol, then the
// engine's operations (engines/<engine>/wasm/worker.js).
export function engineWorker(runtime, engine) {
  const prelude = fs.readFileSync(path.join(ENGINES, 'core', 'wasm', 'worker-prelude.js'), 'utf8');
  const ops = fs.readFileSync(path.join(ENGINES, engine, 'wasm', 'worker.js'), 'utf8');
  return `${runtime.trimEnd()}\n;\n${prelude.trimEnd()}\n;\n${ops}`;
}

// The converter's worker script.
export function workerBundle(runtime) {
  return engineWorker(runtime, 'legacy');
}

export async function buildEngines({ editorsDir, contentHash, builtAt }) {
  const { wasm, runtime } = await compileWasm('kavu_legacy_wasm', 'legacy/core');
  const worker = Buffer.from(workerBundle(runtime));
  const legacy = path.join(editorsDir, 'legacy');
  fs.mkdirSync(legacy, { recursive: true });
  const files = {
    'legacy/core.wasm': [`core.${contentHash(wasm)}.wasm`, wasm],
    'legacy/worker.bundle.js': [`worker.bundle.${contentHash(worker)}.js`, worker],
  };
  for (const [name, data] of Object.values(files)) fs.writeFileSync(path.join(legacy, name), data);
  // The editors that use the shared converter name it in their manifests; until an editor's own
  // build has written its manifest, a manifest with only these entries stands in.
  const index = JSON.parse(fs.readFileSync(path.join(editorsDir, 'index.json'), 'utf8'));
  for (const product of LEGACY_USERS) {
    const file = path.join(editorsDir, product, 'manifest.json');
    const manifest = fs.existsSync(file)
      ? JSON.parse(fs.readFileSync(file, 'utf8'))
      : { product, variant: 'editor', version: index[product].version, entry: `${product}.embed.js`, assets: {}, sizes: {}, builtAt };
    for (const [logical, [name, data]] of Object.entries(files)) {
      manifest.assets[logical] = `../legacy/${name}`;
      manifest.sizes[`../legacy/${name}`] = data.length;
    }
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, JSON.stringify(manifest, null, 2) + '\n');
  }
  return Object.fromEntries(Object.entries(files).map(([k, [name]]) => [k, `legacy/${name}`]));
}
