// Builds the editor once per test run into a temporary editor layer.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { build } from '../../build.mjs';

let built = null;
export function builtLayer() {
  if (!built) {
    built = (async () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-md-layer-'));
      process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
      await build(dir);
      return dir;
    })();
  }
  return built;
}
