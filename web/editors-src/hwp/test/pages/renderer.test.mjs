// The two ways of drawing pages, the browser's canvas and CanvasKit, through the real site and
// engine: the renderer setting reaches the studio, and both draw the same page alike.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openHost, startWorld, watch } from '../support.mjs';
import { CORPUS } from '../../tools/corpus.mjs';

const corpus = (n) => fs.readFileSync(path.join(CORPUS[n.endsWith('x') ? 1 : 0], n));
let world;

before(async () => { world = await startWorld(); });
after(async () => { await world?.close(); });

// Mounts `name` with the given embedding options and answers the first page's pixels as the
// studio shows them, with what the studio says it draws with.
async function firstPage(name, options) {
  const page = await world.context.newPage();
  const problems = watch(page);
  await openHost(page, world.origin);
  const shot = await page.evaluate(async ([b64, n, o]) => {
    const data = new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]);
    await window.mountEditor({ file: { data, name: n }, ...o });
    await window.studio().firstPaint();
    await window.studio().idle();
    // Web fonts that arrive after the first paint repaint it: wait until the pixels hold still.
    const frame = document.querySelector('iframe.kavu-frame').contentDocument;
    let last = '';
    for (let i = 0; i < 40; i++) {
      await new Promise((r) => setTimeout(r, 250));
      const c = await window.studio().shownPixels(0);
      if (!c) continue;
      const px = c.data;
      let sum = 0;
      for (let j = 0; j < px.length; j += 4 * 13) sum = (sum * 31 + px[j]) % 1e9;
      const now = `${c.width}x${c.height}:${sum}`;
      if (now === last) {
        // Dark pixels (text, lines) as a mask, carried out as a string.
        const m = new Uint8Array(c.width * c.height);
        for (let j = 0; j < m.length; j++) {
          const a = px[j * 4 + 3] / 255;
          const lum = (0.3 * px[j * 4] + 0.59 * px[j * 4 + 1] + 0.11 * px[j * 4 + 2]) * a + 255 * (1 - a);
          m[j] = lum < 140 ? 49 : 48;
        }
        return { width: c.width, height: c.height, css: frame.querySelector('.hwp-page[data-page="0"]').getBoundingClientRect().width, ink: new TextDecoder().decode(m), state: window.studio().state() };
      }
      last = now;
    }
    throw new Error('the first page never held still');
  }, [corpus(name).toString('base64'), name, options]);
  await page.close();
  return { ...shot, problems };
}

const ink = (shot) => Uint8Array.from(Buffer.from(shot.ink, 'latin1'), (v) => v - 48);

// The share of `a`'s ink with ink of `b` within `r` device pixels.
function covered(a, b, width, height, r) {
  let n = 0;
  let hit = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (!a[y * width + x]) continue;
      n++;
      let found = false;
      for (let dy = -r; dy <= r && !found; dy++) {
        const yy = y + dy;
        if (yy < 0 || yy >= height) continue;
        for (let dx = -r; dx <= r; dx++) {
          const xx = x + dx;
          if (xx >= 0 && xx < width && b[yy * width + xx]) { found = true; break; }
        }
      }
      if (found) hit++;
    }
  }
  return { n, share: n ? hit / n : 1 };
}

// A table of Latin text and lines; a page of Korean text with tables; a large bold title in
// "나눔고딕", whose web font arrives after the page was first drawn in a fallback.
for (const name of ['hwplib-merging-cell.hwp', 'hwpxlib-project-plan.hwpx', 'hwpjs-basicsReport.hwp']) {
  test(`${name}: CanvasKit and the browser's canvas draw the first page alike, at the pixel ratio`, async () => {
    const a = await firstPage(name, { hwp: { renderer: 'canvas2d' } });
    const b = await firstPage(name, { hwp: { renderer: 'canvaskit' } });
    assert.equal(a.state.renderer, 'canvas2d');
    assert.equal(b.state.renderer, 'canvaskit');
    assert.deepEqual([b.width, b.height], [a.width, a.height]);
    assert.ok(Math.abs(b.width / b.css - 2) < 0.02, `drawn at the pixel ratio: ${b.width / b.css}`);
    const ma = ink(a);
    const mb = ink(b);
    const ab = covered(ma, mb, a.width, a.height, 2);
    const ba = covered(mb, ma, a.width, a.height, 2);
    assert.ok(ab.n > 2000, `the page has text: ${ab.n} dark pixels`);
    // Glyph edges differ by a pixel between the two rasterisers; a glyph missing or moved by
    // more than two device pixels leaves ink uncovered.
    assert.ok(ab.share > 0.97 && ba.share > 0.97, `ink covered: ${ab.share.toFixed(4)} / ${ba.share.toFixed(4)}`);
    assert.ok(Math.abs(ab.n - ba.n) / ab.n < 0.12, `as much ink: ${ab.n} / ${ba.n}`);
    assert.deepEqual([...a.problems, ...b.problems], []);
  });
}

test('the renderer setting reaches the studio: "auto" and unknown values take the browser\'s canvas; CanvasKit needs the web fonts', async () => {
  const cases = [
    [{}, 'canvas2d'],
    [{ hwp: { renderer: 'auto' } }, 'canvas2d'],
    [{ hwp: { renderer: 'webgl' } }, 'canvas2d'],
    [{ hwp: { renderer: 'canvaskit' } }, 'canvaskit'],
    // CanvasKit reaches no system font: with fonts=system the browser's canvas draws.
    [{ hwp: { renderer: 'canvaskit', fonts: 'system' } }, 'canvas2d'],
  ];
  for (const [options, want] of cases) {
    world.requests.length = 0;
    const page = await world.context.newPage();
    await openHost(page, world.origin);
    const got = await page.evaluate(async ([b64, o]) => {
      await window.mountEditor({ file: { data: new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]), name: 'a.hwp' }, ...o });
      await window.studio().firstPaint();
      return window.studio().state().renderer;
    }, [corpus('hwplib-finding-all-field.hwp').toString('base64'), options]);
    const asked = world.requests.filter((r) => /canvaskit\.[0-9a-f]+\.wasm$/.test(r)).length;
    assert.equal(got, want, JSON.stringify(options));
    // CanvasKit's module is fetched only when it draws.
    assert.equal(asked > 0, want === 'canvaskit', `${JSON.stringify(options)}: canvaskit fetched ${asked}×`);
    await page.close();
  }
});
