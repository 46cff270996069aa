// Development aid (bench/strip.mjs): what drawing one typed line costs inside the engine, split
// into the engine's own work and the canvas calls it makes.
import init, { HwpDocument } from '@rhwp/core';
import { installCanvasShims } from '../src/shims.js';
import { registerFonts, useFonts, fontsFor } from '../src/fonts.js';

installCanvasShims(self);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// Every 2D context call counted and timed while `counting` is on.
const calls = new Map();
let counting = false;
const proto = OffscreenCanvasRenderingContext2D.prototype;
for (const k of Object.getOwnPropertyNames(proto)) {
  const d = Object.getOwnPropertyDescriptor(proto, k);
  if (typeof d.value === 'function') {
    const f = d.value;
    proto[k] = function (...a) {
      if (!counting) return f.apply(this, a);
      const t = performance.now();
      try { return f.apply(this, a); } finally { const c = calls.get(k) || [0, 0]; c[0]++; c[1] += performance.now() - t; calls.set(k, c); }
    };
  } else if (d.set) {
    Object.defineProperty(proto, k, { ...d, set(v) { if (!counting) { d.set.call(this, v); return; } const t = performance.now(); d.set.call(this, v); const c = calls.get(`=${k}`) || [0, 0]; c[0]++; c[1] += performance.now() - t; calls.set(`=${k}`, c); } });
  }
}

self.onmessage = async ({ data: { wasm, bytes, page, scale, fonts } }) => {
  await init({ module_or_path: wasm });
  const doc = new HwpDocument(new Uint8Array(bytes));
  // The web fonts, as the studio's worker has them.
  if (fonts && await registerFonts(self, fonts)) {
    const used = JSON.parse(doc.getDocumentInfo()).fontsUsed || [];
    useFonts(self, used);
    await fontsFor(doc.getPageText(page), used);
  }
  const canvas = new OffscreenCanvas(1, 1);
  canvas.getContext('2d', { willReadFrequently: true });
  const out = {};
  let t = performance.now();
  doc.renderPageToCanvas(page, canvas, scale);
  out.fullPage = performance.now() - t;
  const info = JSON.parse(doc.getPageInfo(page));
  // A caret in the middle of the page's body.
  const hit = JSON.parse(doc.hitTest(page, info.width / 2, 300));
  const pos = { s: hit.sectionIndex, p: hit.paragraphIndex, o: hit.charOffset };
  const rect = JSON.parse(doc.getCursorRect(pos.s, pos.p, pos.o));
  const strip = () => doc.renderPagePatchToCanvasFilteredWithProfile(page, canvas, scale, 'all', 'screen', 0, rect.y - rect.height * 0.6, info.width, rect.height * 2.2);
  const times = (fn, n = 15) => { const r = []; for (let i = 0; i < n; i++) { const a = performance.now(); fn(); r.push(performance.now() - a); } return median(r); };
  out.stripUnchanged = times(strip);
  // Just the caret's line (a quarter of its height above and below).
  const line = () => doc.renderPagePatchToCanvasFilteredWithProfile(page, canvas, scale, 'all', 'screen', 0, rect.y - rect.height * 0.25, info.width, rect.height * 1.5);
  out.lineUnchanged = times(line);
  calls.clear(); counting = true; line(); counting = false;
  out.lineGlyphs = calls.get('fillText')?.[0];
  out.fullUnchanged = times(() => doc.renderPageToCanvas(page, canvas, scale), 5);
  let off = pos.o;
  const edit = () => { const r = JSON.parse(doc.replaceBodyTextLocal(pos.s, pos.p, off, 0, 'x')); off = r.charOffset ?? off + 1; };
  out.edit = times(edit);
  out.editThenStrip = times(() => { edit(); strip(); });
  out.editThenLine = times(() => { edit(); line(); });
  // What the engine asks of the canvas for one strip.
  edit();
  calls.clear(); counting = true; t = performance.now(); strip(); out.countedStrip = performance.now() - t; counting = false;
  out.calls = [...calls].sort((a, b) => b[1][1] - a[1][1]).map(([k, [n, ms]]) => `${k} ${n}× ${ms.toFixed(2)} ms`);
  // The page-space layer tree: does the engine rebuild it for each strip?
  t = performance.now(); doc.getPageLayerTreeWithProfile(page, 'screen', true, true); out.layerTree = performance.now() - t;
  // Hand-over as the worker does it.
  const h = Math.ceil(rect.height * 2.2 * scale);
  out.handover = times(() => { const s = new OffscreenCanvas(canvas.width, h); s.getContext('2d').drawImage(canvas, 0, 100, canvas.width, h, 0, 0, canvas.width, h); s.transferToImageBitmap().close(); });
  self.postMessage(out);
};
