// The built tree the page tests serve: KAVU_WEBROOT when the caller built it already, else a
// fresh build in a temporary folder.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { build } from '../../scripts/build.mjs';

let pending = null;

export function builtTree() {
  if (!pending) {
    pending = (async () => {
      if (process.env.KAVU_WEBROOT && fs.existsSync(path.join(process.env.KAVU_WEBROOT, 'index.html'))) {
        return process.env.KAVU_WEBROOT;
      }
      const out = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-web-'));
      await build({ out });
      process.on('exit', () => fs.rmSync(out, { recursive: true, force: true }));
      return out;
    })();
  }
  return pending;
}
