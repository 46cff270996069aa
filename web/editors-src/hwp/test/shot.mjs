// Development aid: the first page as each renderer draws it (/tmp/shot-<renderer>.png), and what
// drawing pages cost with each (the worker's own timings of its "draw" requests).
import { openHost, startWorld, watch } from './support.mjs';
import fs from 'node:fs';
const w = await startWorld();
for (const r of ['canvas2d', 'canvaskit', 'canvas2d', 'canvaskit']) {
  const page = await w.context.newPage();
  const problems = watch(page);
  await openHost(page, w.origin);
  const b64 = fs.readFileSync(process.argv[2]).toString('base64');
  const [url, got, draws] = await page.evaluate(async ([d, n, r]) => {
    await window.mountEditor({ file: { data: new Blob([Uint8Array.from(atob(d), (c) => c.charCodeAt(0))]), name: n }, hwp: { renderer: r } });
    await window.studio().firstPaint();
    await new Promise((res) => setTimeout(res, 4000));
    await window.studio().trace();
    // Zooming redraws the pages in view: each zoom step is timed.
    for (const z of [1.1, 1.2, 1.3, 1.0, 0.9]) {
      window.studio().applyView({ zoom: z });
      await new Promise((res) => setTimeout(res, 700));
      await window.studio().idle();
    }
    const t = (await window.studio().trace()).filter((e) => e[0] === 'draw').map((e) => e[1]);
    const img = await window.studio().shownPixels(0);
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    c.getContext('2d').putImageData(img, 0, 0);
    return [c.toDataURL('image/png'), window.studio().state().renderer, t];
  }, [b64, process.argv[2].split('/').pop(), r]);
  draws.sort((a, b) => a - b);
  console.log(r, got, `draws ${draws.length}, median ${draws[draws.length >> 1]?.toFixed(1)} ms`, problems);
  fs.writeFileSync(`/tmp/shot-${r}.png`, Buffer.from(url.split(',')[1], 'base64'));
  await page.close();
}
await w.close();
