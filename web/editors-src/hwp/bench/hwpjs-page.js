// hwp.js showing a document, for the benchmark's anchor: time until its first page is painted,
// from the document's bytes in hand (`ms`), and from the page's start, its script's load
// included but not the document's fetch (`fromStart`), as the editor's time includes its own.
import { Viewer } from 'hwp.js';

window.showDocument = async (url) => {
  const f0 = performance.now();
  const data = new Uint8Array(await (await fetch(url)).arrayBuffer());
  const t0 = performance.now();
  // eslint-disable-next-line no-new
  new Viewer(document.getElementById('viewer'), data, { type: 'array' });
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const end = performance.now();
  return { ms: end - t0, fromStart: end - (t0 - f0) };
};
// hwpjs.html#<address>: shown as soon as the script runs.
if (location.hash) window.shown = window.showDocument(location.hash.slice(1));
