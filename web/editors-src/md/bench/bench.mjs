// Benchmark (not a test): a 100,000-line Markdown file in the Markdown editor and in CodeMirror 6
// alone, in the same Chromium run: time to first paint and median keystroke-to-paint latency.
// Prints the figures and the ratios (editor / CodeMirror alone); the first paint also against
// CodeMirror's page with its own navigation and script load counted, as the editor's are.
// Each run starts a fresh browser (empty HTTP and code caches), so the first mount is truly
// uncached; the server answers as the application's page scheme does (see test/support/server.mjs),
// so the later mounts in the same page get what a user's second and third documents get.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { build } from '../build.mjs';
import { startServer } from '../test/support/server.mjs';
import { launch } from '../test/support/browser.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const LINES = 100000;
const KEYS = 40;
const RUNS = 3;

function document100k() {
  const out = [];
  let n = 0;
  while (out.length < LINES) {
    n++;
    out.push(`## Section ${n}`, '', `Paragraph ${n} with **bold**, *italic*, \`code\` and a [link](https://example.com/${n}).`,
      'A second line of the same paragraph that runs on for a while to wrap in narrow windows.', '',
      `- item ${n}.1`, `- item ${n}.2`, `  - nested ${n}`, '', '```js', `const v${n} = ${n};`, '```', '',
      '| a | b |', '| - | - |', `| ${n} | ${n * 2} |`, '');
  }
  return out.slice(0, LINES).join('\n') + '\n';
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const load = () => os.loadavg()[0].toFixed(1);

// Mounts the editor on the file in the host page and times it to the first painted text.
const MOUNT = async () => {
  const blob = await (await fetch('/cm/doc.md')).blob();
  if (window.handle) window.handle.dispose();
  const t0 = performance.now();
  await window.mountEditor({ file: { data: blob, name: 'big.md' } });
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return performance.now() - t0;
};

// Installs, in the editor's document, a recorder of keydown-to-next-paint times.
const RECORDER = `(() => {
  window.__lat = [];
  document.addEventListener('keydown', (e) => {
    const t = e.timeStamp;
    requestAnimationFrame(() => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => window.__lat.push(performance.now() - t);
      ch.port2.postMessage(0);
    });
  }, true);
})()`;

async function typeKeys(page, target, gap) {
  await target.evaluate(RECORDER);
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(i % 8 === 7 ? 'Backspace' : 'KeyX');
    await page.waitForTimeout(gap);
  }
  await page.waitForTimeout(300);
  return target.evaluate(() => window.__lat.slice());
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-md-bench-'));
  const layer = path.join(work, 'editors');
  await build(layer);
  const cmDir = path.join(work, 'cm');
  await esbuild.build({ entryPoints: [path.join(HERE, 'cm-alone.js')], bundle: true, minify: true, format: 'esm', outfile: path.join(cmDir, 'cm.js'), logLevel: 'warning' });
  fs.writeFileSync(path.join(cmDir, 'cm.html'), '<!doctype html><meta charset="utf-8"><style>html,body{margin:0;height:100%}#root{position:absolute;inset:0;display:flex}#root>.cm-editor{flex:1}</style><script type="module" src="cm.js"></script><div id="root"></div>');
  fs.writeFileSync(path.join(cmDir, 'doc.md'), document100k());
  const server = await startServer({ '/v/a4a9fbe748/editors/': layer, '/host/': path.join(HERE, '..', '..', '..', 'lib', 'editor-kit', 'test-host'), '/cm/': cmDir }, { cache: 'application' });
  const results = { md: { paint: [], warm: [], warm3: [], keys: [], keysPreview: [] }, cm: { paint: [], loaded: [], keys: [], keysPreview: [] } };
  const loads = [];
  let version = '';
  try {
    for (let run = 0; run < RUNS; run++) {
      const before = load();
      const browser = await launch();
      version = browser.context.browser()?.version?.() || version;
      try {
        // CodeMirror alone.
        let page = await browser.context.newPage();
        await page.goto(`${server.origin}/cm/cm.html`);
        await page.waitForFunction(() => window.mountCm);
        const cm = await page.evaluate(async () => {
          const text = await (await fetch('/cm/doc.md')).text();
          const t0 = performance.now();
          window.mountCm(text);
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          return { paint: performance.now() - t0, loaded: window.cmLoadedAt };
        });
        results.cm.paint.push(cm.paint);
        // The same page with its own navigation and script load counted (the file's fetch is not).
        results.cm.loaded.push(cm.loaded + cm.paint);
        await page.evaluate(() => { const v = window.cmView; v.dispatch({ selection: { anchor: v.state.doc.line(50000).from }, scrollIntoView: true }); v.focus(); });
        results.cm.keys.push(...await typeKeys(page, page.mainFrame(), 100));
        results.cm.keysPreview.push(...await typeKeys(page, page.mainFrame(), 400));
        await page.close();

        // The Markdown editor, side by side with its live view (its default): first in a browser
        // that has never seen its files, then twice more in the same page, as a user's next
        // documents. Each editor is let finish what it does after its first paint (its live view)
        // before the next is mounted, so that its work is not counted against the next.
        page = await browser.context.newPage();
        await page.goto(`${server.origin}/host/host.html?product=md`);
        await page.waitForFunction(() => window.mountEditor);
        await page.evaluate(() => window.hostReady);
        const settle = async () => {
          await page.frame({ url: /studio/ }).waitForSelector('.markdown-body .md-sec', { timeout: 60000 });
          await page.waitForTimeout(1500);
        };
        results.md.paint.push(await page.evaluate(MOUNT));
        await settle();
        results.md.warm.push(await page.evaluate(MOUNT));
        await settle();
        // By the third load Chromium has the scripts' compiled code cached beside them as well.
        results.md.warm3.push(await page.evaluate(MOUNT));
        const frame = page.frame({ url: /studio/ });
        await frame.click('.cm-content');
        await page.keyboard.press('Control+Home');
        await page.evaluate(() => window.handle.execute('view:split'));
        await frame.evaluate(() => document.querySelector('.cm-content').focus());
        results.md.keys.push(...await typeKeys(page, frame, 100));
        results.md.keysPreview.push(...await typeKeys(page, frame, 400));
        await page.close();
      } finally {
        await browser.close();
      }
      loads.push(`${before} → ${load()}`);
    }
  } finally {
    await server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  const row = (label, a, b) => console.log(`${label.padEnd(44)} md ${a.toFixed(1).padStart(8)} ms   cm6 ${b.toFixed(1).padStart(8)} ms   ratio ${(a / b).toFixed(2)}`);
  // Per-run ratios of one run's own pair, so the spread is not that of the load alone.
  const spread = (label, md, cm) => {
    const r = md.map((v, i) => v / cm[i]).sort((a, b) => a - b);
    console.log(`  ${label}: per-run ratios ${r.map((v) => v.toFixed(2)).join(', ')}`);
  };
  console.log(`${LINES} lines, ${RUNS} runs, ${KEYS} keys per run, Chromium ${version}, load (1 min) per run ${loads.join('; ')}`);
  row('time to first paint, uncached (median)', median(results.md.paint), median(results.cm.paint));
  spread('uncached', results.md.paint, results.cm.paint);
  row('time to first paint, files cached (median)', median(results.md.warm), median(results.cm.paint));
  spread('cached', results.md.warm, results.cm.paint);
  row('the same, third document (code cached)', median(results.md.warm3), median(results.cm.paint));
  spread('third', results.md.warm3, results.cm.paint);
  row('first paint against CodeMirror with its page load', median(results.md.paint), median(results.cm.loaded));
  row('keystroke to paint, 100 ms apart (median)', median(results.md.keys), median(results.cm.keys));
  row('keystroke to paint, 400 ms apart (median)', median(results.md.keysPreview), median(results.cm.keysPreview));
}

await main();
