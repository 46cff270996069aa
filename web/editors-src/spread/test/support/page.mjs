// The spreadsheet editor mounted alone in a page of the real site, with saves caught as bytes:
// shared by the editing page tests.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { unzip } from './zip.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const CORPUS = process.env.KAVU_CORPUS_DIR || ['../../../../../../shared/corpus', '../../../../../../../shared/corpus']
  .map((p) => path.resolve(HERE, p)).find((p) => fs.existsSync(p)) || '';

// `fresh` runs once the blank page is up, before the editor mounts (e.g. to forget the page's
// earlier complaints).
export function editorPage(site, page, { fresh = () => {} } = {}) {
  async function mount(bytes, name) {
    await page.goto('about:blank');
    await page.goto(`${site.origin}/licenses`);
    fresh();
    await page.evaluate(async ([b64, fileName]) => {
      document.body.innerHTML = '<div id="host" style="position:fixed;inset:0"></div>';
      const loader = await import('/v/72f2c8a142/kit/embed.js');
      window.saved = [];
      const data = b64 ? Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)) : null;
      window.editor = await loader.mount('spread', document.getElementById('host'), {
        locale: 'ko',
        file: data ? { data: new Blob([data]), name: fileName } : undefined,
        onDownload: async (blob, n) => {
          const buf = new Uint8Array(await blob.arrayBuffer());
          let s = '';
          for (let i = 0; i < buf.length; i += 0x8000) s += String.fromCharCode(...buf.subarray(i, i + 0x8000));
          window.saved.push({ name: n, type: blob.type, b64: btoa(s) });
          return { ok: true, status: 'saved' };
        },
      });
      await window.editor.ready;
    }, [bytes ? bytes.toString('base64') : null, name]);
  }
  // Ctrl+S from the grid; answers the saved package's parts as a Map of Buffers.
  async function save() {
    await page.click('.sp-scroll', { position: { x: 500, y: 400 } });
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.saved.length > 0);
    const s = await page.evaluate(() => window.saved.pop());
    const bytes = Buffer.from(s.b64, 'base64');
    return { bytes, parts: unzip(bytes) };
  }
  return {
    mount,
    save,
    exec: (command, args) => page.evaluate(([c, a]) => window.editor.execute(c, a), [command, args]),
    get: (ref) => page.evaluate((r) => window.editor.call('sheet.get', { ref: r }), ref),
    set: (ref, value) => page.evaluate(([r, v]) => window.editor.call('sheet.set', { ref: r, value: v }), [ref, value]),
    status: () => page.$eval('.sp-status', (e) => e.textContent).catch(() => ''),
  };
}

// LibreOffice, as a reader independent of ours: the workbook converted by it to xlsx again,
// as parts, or null when it is not installed.
export function libreOfficeReads(bytes, name = 'book.xlsx') {
  try { execFileSync('which', ['soffice'], { stdio: 'ignore' }); } catch { return null; }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-lo-'));
  try {
    fs.mkdirSync(path.join(dir, 'in'));
    fs.writeFileSync(path.join(dir, 'in', name), bytes);
    execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/profile`, '--convert-to', 'xlsx:Calc MS Excel 2007 XML', '--outdir', path.join(dir, 'out'), path.join(dir, 'in', name)],
      { stdio: 'ignore', timeout: 180000 });
    return unzip(fs.readFileSync(path.join(dir, 'out', name.replace(/\.\w+$/, '.xlsx'))));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
