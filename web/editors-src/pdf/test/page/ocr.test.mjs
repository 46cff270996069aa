// Text recognition of a scanned page: the page is a picture only, and after
// recognition its Korean and English words are found by search.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { PDFDocument, rgb } from "pdf-lib";
import fontkit from "@pdf-lib/fontkit";
import { startServer } from "./server.mjs";
import { launch } from "./browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const project = path.resolve(here, "../..");
let tmp, srv, browser, page;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "kavu-pdf-ocr-"));
  execFileSync(process.execPath, ["build.mjs", "--out", path.join(tmp, "editors"), "--remote-out", path.join(tmp, "remote")], { cwd: project, stdio: "pipe" });
  srv = await startServer({ roots: [["/editors/", path.join(tmp, "editors")], ["/editors/", path.join(tmp, "remote", "editors")]] });
  browser = await launch();
  page = await browser.context.newPage();
});
after(async () => {
  await browser?.close();
  srv?.server.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

async function vectorPage() {
  const doc = await PDFDocument.create();
  doc.registerFontkit(fontkit);
  const font = await doc.embedFont(fs.readFileSync(path.join(project, "node_modules/@embedpdf/fonts-kr/fonts/NotoSansKR-Regular.otf")), { subset: false });
  const p = doc.addPage([500, 300]);
  p.drawText("안녕하세요 반갑습니다", { x: 40, y: 200, size: 28, font, color: rgb(0, 0, 0) });
  p.drawText("Hello scanned world", { x: 40, y: 120, size: 28, font, color: rgb(0, 0, 0) });
  return doc.save();
}

async function mount(bytes, name) {
  await page.goto(srv.base + "/host.html");
  return page.evaluate(async ({ data, name }) => {
    const m = await window.loader;
    window.h = await m.mount(document.getElementById("root"), { file: { data: Uint8Array.from(atob(data), (c) => c.charCodeAt(0)), name } });
    await window.h.ready;
  }, { data: Buffer.from(bytes).toString("base64"), name });
}

test("recognised words of a scanned page become searchable text", { timeout: 240000 }, async () => {
  await mount(await vectorPage(), "vector.pdf");
  const png = await page.evaluate(async () => [...new Uint8Array(await (await window.h.export("png")).arrayBuffer())]);
  const scan = await PDFDocument.create();
  const img = await scan.embedPng(Uint8Array.from(png));
  scan.addPage([500, 300]).drawImage(img, { x: 0, y: 0, width: 500, height: 300 });
  const scanBytes = await scan.save();
  await mount(scanBytes, "scan.pdf");
  assert.equal((await page.evaluate(() => window.h.call("pdf.text", { page: 1 }))).text, "");
  const result = await page.evaluate(() => window.h.call("pdf.ocr", { page: 1 }));
  assert.ok(result.words >= 4, JSON.stringify(result));
  const ko = await page.evaluate(() => window.h.call("pdf.search", { query: "안녕하세요" }));
  const en = await page.evaluate(() => window.h.call("pdf.search", { query: "scanned" }));
  assert.equal(ko.length, 1);
  assert.equal(en.length, 1);
  // The words sit where they are on the picture: the Korean line is above the English one.
  assert.ok(ko[0].rects[0].bottom > en[0].rects[0].top);
  // The text layer's font carries only the recognised characters.
  const saved = await page.evaluate(async () => (await window.h.export("pdf")).size);
  assert.ok(saved - scanBytes.length < 20000, `${saved - scanBytes.length} bytes added`);
});

const HTML = { status: 200, contentType: "text/html", body: "<!doctype html><title>KAVU</title>" };
// Offline on first use the shell answers a path with its index page or an
// error; any one missing file must end in the message, never in a wait.
const MISSING = [
  ["every file answered by the index page", () => HTML],
  ["language data answered by the index page", (url) => (url.includes("/lang/") ? HTML : null)],
  ["one language answered 502", (url) => (url.endsWith("/kor.traineddata") ? { status: 502, body: "Bad Gateway" } : null)],
  ["core answered 404", (url) => (/tesseract-core[^/]*\.js$/.test(url) ? { status: 404, body: "Not Found" } : null)],
  ["core answered by the index page", (url) => (/tesseract-core[^/]*\.js$/.test(url) ? HTML : null)],
  // The connection drops between the check and the worker's own download.
  ["language data gone after its check", (url, seen) => (url.endsWith("/eng.traineddata") && seen > 1 ? { status: 502, body: "Bad Gateway" } : null)],
  ["language data never answered", (url) => (url.endsWith("/kor.traineddata") ? "hang" : null)],
];

for (const [name, answer] of MISSING) {
  test(`without its files (${name}), recognition says the files could not be loaded`, { timeout: 120000 }, async () => {
    await mount(await vectorPage(), "offline.pdf");
    const seen = new Map();
    await page.route("**/editors/pdf/ocr/**", (r) => {
      const url = r.request().url();
      seen.set(url, (seen.get(url) || 0) + 1);
      const a = answer(url, seen.get(url));
      return a === "hang" ? undefined : a ? r.fulfill(a) : r.continue();
    });
    try {
      const err = await page.evaluate(() => window.h.call("pdf.ocr", { page: 1 }).then(() => null, (e) => e.message));
      assert.equal(err, "글자 인식 파일을 받지 못했습니다. 인터넷 연결을 확인해 주세요.");
    } finally {
      await page.unroute("**/editors/pdf/ocr/**");
    }
  });
}
