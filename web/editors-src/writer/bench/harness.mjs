// Browser-side steps shared by the benchmark and the keystroke profile: a document opened in a
// fresh editor through the site's loader, and the caret put on a page with every keystroke's
// latency (key event to the end of the frame that paints it) recorded in window.__lat.

// Opens the file: time to the first page with its text painted, and the page count once the
// layout stopped changing.
export const open = (page, bytes) => page.evaluate(async (data) => {
  const loader = await import('/v/72f2c8a142/kit/embed.js');
  if (window.h) await window.h.dispose?.();
  document.body.innerHTML = '<div id="host" style="position:fixed;inset:0"></div>';
  const h = await loader.mount('writer', document.getElementById('host'), { locale: 'ko' });
  await h.ready;
  window.h = h;
  const blob = new Blob([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))]);
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const t0 = performance.now();
  const opening = h.open(blob, 'big.docx');
  let first = null;
  let last = -1, same = 0;
  for (;;) {
    await frame();
    if (first === null && document.querySelector('.w-pages .w-page') && document.querySelector('.w-body p')?.textContent) first = performance.now() - t0;
    const n = document.querySelectorAll('.w-pages > .w-page:not(.w-measure)').length;
    same = n === last ? same + 1 : 0;
    last = n;
    if (first !== null && same >= 5) break;
  }
  await opening;
  return { first, pages: last };
}, bytes.toString('base64'));

// The caret into the first longer paragraph a little below the top of page `n`, scrolled to the
// middle of the view; keystrokes from now on record their latency.
export const caretOnPage = (page, n) => page.evaluate((want) => {
  const pages = [...document.querySelectorAll('.w-pages > .w-page:not(.w-measure)')];
  const target = pages[Math.min(want, pages.length) - 1];
  target.scrollIntoView({ block: 'start' });
  const top = target.getBoundingClientRect().top;
  const para = [...document.querySelectorAll('.w-body > p')].find((p) => { const r = p.getBoundingClientRect(); return r.top > top + 100 && p.textContent.length > 20; });
  para.scrollIntoView({ block: 'center' });
  const walk = document.createTreeWalker(para, NodeFilter.SHOW_TEXT);
  const node = walk.nextNode();
  const r = document.createRange();
  r.setStart(node, 10);
  document.querySelector('.w-body').focus();
  getSelection().removeAllRanges();
  getSelection().addRange(r);
  window.__lat = [];
  if (!window.__latListening) {
    window.__latListening = true;
    document.addEventListener('keydown', (e) => {
      const t0 = e.timeStamp;
      const done = new MessageChannel();
      done.port1.onmessage = () => window.__lat.push(performance.now() - t0);
      requestAnimationFrame(() => done.port2.postMessage(0));
    }, { capture: true });
  }
}, n);

// `count` keys (letters with a space now and then, or the given ones) 80 ms apart; answers the
// latencies recorded.
export async function typeKeys(page, count, keys = ['KeyA', 'KeyA', 'KeyA', 'KeyA', 'KeyA', 'Space']) {
  await page.waitForTimeout(500);
  for (let i = 0; i < count; i++) {
    await page.keyboard.press(keys[i % keys.length]);
    await page.waitForTimeout(80);
  }
  await page.waitForTimeout(500);
  return page.evaluate(() => window.__lat);
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];
