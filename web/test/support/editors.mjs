// Test editors that only a test server serves: one engine per product, each bundled with the
// editor toolkit like a real one into a temporary folder, and the overlays that put them where
// the site looks for the editor layer.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundleEditor } from '../../scripts/build.mjs';

export const EDITORS = '/v/a4a9fbe748/editors/';
// The toolkit's entry, for engine sources written by the tests.
export const KIT = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'lib', 'editor-kit', 'index.js');

// source(product) answers an engine module's text; answers {overlays, dir} with dir the folder
// that holds each product's bundle (removed when the process ends).
export async function bundleTestEditors(products, source, { name = 'kavu-test-editors-' } = {}) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), name));
  process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
  const overlays = {};
  for (const product of products) {
    const entry = path.join(work, `${product}.src.js`);
    fs.writeFileSync(entry, source(product));
    await bundleEditor({ product, version: '0.0.0-test', entry, editorsDir: path.join(work, 'editors') });
    overlays[`${EDITORS}${product}/`] = path.join(work, 'editors', product);
  }
  return { overlays, dir: path.join(work, 'editors') };
}
