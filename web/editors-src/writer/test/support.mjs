// The writer in the real site: the served tree (KAVU_WEBROOT, else a fresh build) in Chromium,
// the editor mounted through the site's loader with its real engine.
import fs from 'node:fs';
import path from 'node:path';
import { useSite } from '../../../test/support/site.mjs';

// The corpus sits beside the checkout (a clone of its own or a worktree one folder deeper).
export const CORPUS = process.env.KAVU_CORPUS_DIR || ['../../../../../shared/corpus', '../../../../../../shared/corpus']
  .map((p) => path.resolve(path.dirname(new URL(import.meta.url).pathname), p)).find((p) => fs.existsSync(p)) || '';

export function writerSite() {
  const site = useSite();
  return {
    site,
    // A page with the writer mounted, the given file open.
    async mount(bytes, name, { width = 1200, height = 900 } = {}) {
      const { page, problems } = await site.koreanPage({ viewport: { width, height } });
      await page.goto(`${site.origin}/licenses`);
      await page.evaluate(async ([b64, n]) => {
        const loader = await import('/v/72f2c8a142/kit/embed.js');
        document.body.innerHTML = '';
        const root = document.createElement('div');
        root.style.cssText = 'position:fixed;inset:0';
        document.body.appendChild(root);
        const file = b64 ? { data: new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]), name: n } : undefined;
        window.handle = await loader.mount('writer', root, { locale: 'ko', file });
        await window.handle.ready;
      }, [bytes ? Buffer.from(bytes).toString('base64') : null, name]);
      await settle(page);
      return { page, problems };
    },
  };
}

// Waits until the layout stopped changing (two frames with the same page count).
export async function settle(page) {
  await page.waitForFunction(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))));
  let last = -1;
  for (let i = 0; i < 50; i++) {
    const n = await page.evaluate(() => document.querySelectorAll('.w-page').length);
    if (n === last && n > 0) return n;
    last = n;
    await page.waitForTimeout(100);
  }
  return last;
}

export async function exported(page, format = 'docx') {
  const b64 = await page.evaluate(async (f) => {
    const blob = await window.handle.export(f);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }, format);
  return Buffer.from(b64, 'base64');
}

export const corpusFile = (sub, name) => fs.readFileSync(path.join(CORPUS, sub, name));

// The caret (or a selection) put into the editor's text through the page's own selection.
export async function select(page, fromText, fromAt, toText = fromText, toAt = fromAt) {
  await page.evaluate(([a, i, b, j]) => {
    const node = (t) => {
      const walk = document.createTreeWalker(document.querySelector('.w-body'), NodeFilter.SHOW_TEXT);
      for (let n = walk.nextNode(); n; n = walk.nextNode()) if (n.textContent.includes(t)) return n;
      throw new Error(`no text ${t}`);
    };
    const range = document.createRange();
    const na = node(a), nb = node(b);
    range.setStart(na, na.textContent.indexOf(a) + i);
    range.setEnd(nb, nb.textContent.indexOf(b) + j);
    document.querySelector('.w-body').focus();
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  }, [fromText, fromAt, toText, toAt]);
  await page.waitForTimeout(150);
}
