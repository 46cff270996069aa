// Benchmark (not a test): a 1,000-page, ~50 MB PDF shown by this editor and by
// the pdf.js viewer of pdfjs-dist in the same Chromium, one fresh browser each,
// alternating. Reports the time to the first page drawn and the resident
// memory of the browser's processes after scrolling to the last page.
//   node bench/bench.mjs [--pages 1000] [--runs 3]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { PDFDocument, StandardFonts } from "pdf-lib";
import { startServer } from "../test/page/server.mjs";
import { launch } from "../test/page/browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const project = path.resolve(here, "..");
const argv = (name, d) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : d;
};
const PAGES = argv("--pages", 1000);
const RUNS = argv("--runs", 3);

// Each page: a heading, a paragraph and ~50 KB of uncompressed vector drawing,
// so the file is large in the way scanned-free reports and drawings are.
async function bigPdf(pages) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 0; i < pages; i++) {
    const page = doc.addPage([595, 842]);
    page.drawText(`Benchmark page ${i + 1} of ${pages}`, { x: 40, y: 790, size: 20, font });
    page.drawText("The quick brown fox jumps over the lazy dog. 0123456789", { x: 40, y: 760, size: 12, font });
    let ops = "q\n";
    let seed = i * 7919 + 1;
    const rnd = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
    while (ops.length < 50000) {
      ops += `${rnd().toFixed(3)} ${rnd().toFixed(3)} ${rnd().toFixed(3)} rg ${(40 + rnd() * 500).toFixed(2)} ${(40 + rnd() * 680).toFixed(2)} ${(2 + rnd() * 20).toFixed(2)} ${(2 + rnd() * 20).toFixed(2)} re f\n`;
    }
    ops += "Q\n";
    const ref = doc.context.register(doc.context.stream(ops));
    page.node.addContentStream(ref);
  }
  return doc.save({ useObjectStreams: false });
}

const PDFJS_PAGE = `<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="/pdfjs/web/pdf_viewer.css">
<style>html,body{margin:0;height:100%}#viewerContainer{position:absolute;inset:0;overflow:auto}</style></head>
<body><div id="viewerContainer"><div id="viewer" class="pdfViewer"></div></div>
<script type="module">
import * as pdfjsLib from "/pdfjs/build/pdf.mjs";
pdfjsLib.GlobalWorkerOptions.workerSrc = "/pdfjs/build/pdf.worker.mjs";
window.pdfjsLib = pdfjsLib;
window.viewerReady = import("/pdfjs/web/pdf_viewer.mjs").then((v) => (window.pdfjsViewer = v));
</script></body></html>`;

function rssOf(profile) {
  let total = 0;
  for (const pid of fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (!cmd.includes(profile)) continue;
      const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
      if (m) total += Number(m[1]) * 1024;
    } catch {}
  }
  return total;
}

async function runOurs(page) {
  return page.evaluate(async () => {
    const m = await window.loader;
    const bytes = new Uint8Array(await (await fetch("/big.pdf")).arrayBuffer());
    const t0 = performance.now();
    const root = document.getElementById("root");
    const h = await m.mount(root, { file: { data: bytes, name: "big.pdf" } });
    await h.ready;
    await new Promise((r) => {
      const check = () => (root.querySelector('.pdf-page[data-page="1"] canvas') ? r() : requestAnimationFrame(check));
      check();
    });
    const first = performance.now() - t0;
    const n = (await h.call("pdf.pages")).length;
    const scroller = root.querySelector(".pdf-scroll");
    for (let k = 1; k <= 20; k++) {
      scroller.scrollTop = (scroller.scrollHeight * k) / 20;
      await new Promise((r) => setTimeout(r, 50));
    }
    await h.call("pdf.goto", { page: n });
    await new Promise((r) => {
      const check = () => (root.querySelector(`.pdf-page[data-page="${n}"] canvas`) ? r() : setTimeout(check, 20));
      check();
    });
    return { first, end: performance.now() - t0, pages: n };
  });
}

async function runPdfjs(page) {
  return page.evaluate(async () => {
    const v = await window.viewerReady;
    const bytes = new Uint8Array(await (await fetch("/big.pdf")).arrayBuffer());
    const t0 = performance.now();
    const eventBus = new v.EventBus();
    const container = document.getElementById("viewerContainer");
    const linkService = new v.PDFLinkService({ eventBus });
    const viewer = new v.PDFViewer({ container, eventBus, linkService });
    linkService.setViewer(viewer);
    const rendered = new Map();
    const waitPage = (n) => new Promise((r) => (rendered.has(n) ? r() : rendered.set("w" + n, r)));
    eventBus.on("pagerendered", (e) => {
      rendered.set(e.pageNumber, true);
      rendered.get("w" + e.pageNumber)?.();
    });
    eventBus.on("pagesinit", () => (viewer.currentScaleValue = "page-width"));
    const doc = await window.pdfjsLib.getDocument({ data: bytes }).promise;
    viewer.setDocument(doc);
    linkService.setDocument(doc);
    await waitPage(1);
    const first = performance.now() - t0;
    const n = doc.numPages;
    for (let k = 1; k <= 20; k++) {
      container.scrollTop = (container.scrollHeight * k) / 20;
      await new Promise((r) => setTimeout(r, 50));
    }
    viewer.currentPageNumber = n;
    await waitPage(n);
    return { first, end: performance.now() - t0, pages: n };
  });
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "kavu-pdf-bench-"));
try {
  execFileSync(process.execPath, ["build.mjs", "--out", path.join(tmp, "editors")], { cwd: project, stdio: "pipe" });
  const t = Date.now();
  const big = await bigPdf(PAGES);
  console.log(`file: ${PAGES} pages, ${(big.length / 1e6).toFixed(1)} MB (made in ${((Date.now() - t) / 1000).toFixed(1)} s)`);
  const srv = await startServer({
    roots: [["/editors/", path.join(tmp, "editors")], ["/pdfjs/", path.join(project, "node_modules", "pdfjs-dist")]],
    extra: { "/big.pdf": ["application/pdf", Buffer.from(big)], "/pdfjs.html": ["text/html; charset=utf-8", PDFJS_PAGE] },
  });
  const results = { kavu: [], pdfjs: [] };
  for (let run = 0; run < RUNS; run++) {
    for (const which of ["kavu", "pdfjs"]) {
      const b = await launch();
      const page = await b.context.newPage();
      await page.goto(srv.base + (which === "kavu" ? "/host.html" : "/pdfjs.html"));
      const r = which === "kavu" ? await runOurs(page) : await runPdfjs(page);
      await page.waitForTimeout(500);
      r.rss = rssOf(b.profile);
      results[which].push(r);
      console.log(`${which} run ${run + 1}: first page ${r.first.toFixed(0)} ms, last page ${r.end.toFixed(0)} ms, RSS ${(r.rss / 1048576).toFixed(0)} MiB`);
      await b.close();
    }
  }
  const med = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];
  for (const k of ["kavu", "pdfjs"]) {
    const r = results[k];
    console.log(`${k} median: first page ${med(r.map((x) => x.first)).toFixed(0)} ms, RSS after the end ${(med(r.map((x) => x.rss)) / 1048576).toFixed(0)} MiB`);
  }
  srv.server.close();
} finally {
  fs.rmSync(tmp, { recursive: true, force: true });
}
