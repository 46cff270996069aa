// The built editor mounted in Chromium through its entry module; every task is
// run through the editor's named operations and the saved PDF is read back by
// pdf-lib (or by PDFium where pdf-lib cannot read it: encryption).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { PDFDocument, PDFName as Name, StandardFonts } from "pdf-lib";

const PDFName = (n) => Name.of(n);
import { init } from "@embedpdf/pdfium";
import { startServer } from "./server.mjs";
import { launch } from "./browser.mjs";
import { textPdf, formPdf, koreanPdf, richFormPdf, linesPdf } from "../fixtures.mjs";
import { createEngine } from "../../src/engine.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const project = path.resolve(here, "../..");
let tmp, srv, browser, page;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "kavu-pdf-build-"));
  execFileSync(process.execPath, ["build.mjs", "--out", path.join(tmp, "editors"), "--remote-out", path.join(tmp, "remote")], { cwd: project, stdio: "pipe" });
  // The editors' shared catalogs sit beside the editors, as in the suite.
  const catalogs = path.resolve(project, "../../src/editors/i18n");
  srv = await startServer({ roots: [["/editors/i18n/", catalogs], ["/editors/", path.join(tmp, "editors")], ["/editors/", path.join(tmp, "remote", "editors")]] });
  browser = await launch();
  page = await browser.context.newPage();
  checker = createEngine(await init({ wasmBinary: fs.readFileSync(path.join(project, "node_modules/@embedpdf/pdfium/dist/pdfium.wasm")) }));
  page.on("pageerror", (e) => console.error("pageerror:", e.message));
});
after(async () => {
  await browser?.close();
  srv?.server.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

const b64 = (bytes) => Buffer.from(bytes).toString("base64");

// Mounts a fresh editor in a fresh host page; answers what `ready` did.
async function mount(bytes, name = "test.pdf", setup = "") {
  await page.goto(srv.base + "/host.html");
  return page.evaluate(
    async ({ data, name, setup }) => {
      if (setup) new Function(setup)();
      const m = await window.loader;
      const bin = data ? Uint8Array.from(atob(data), (c) => c.charCodeAt(0)) : null;
      window.events = [];
      const h = await m.mount(document.getElementById("root"), { storage: "local", storagePrefix: "kavu-web.pdf.", locale: "ko", file: bin ? { data: bin, name } : undefined });
      window.h = h;
      for (const type of ["dirtychange", "titlechange", "change", "error"]) h.on(type, (d) => window.events.push([type, d && (d.dirty ?? d.name ?? d.reason ?? d.message)]));
      try {
        await h.ready;
        return { ok: true };
      } catch (e) {
        return { ok: false, error: e.message };
      }
    },
    { data: bytes ? b64(bytes) : null, name, setup },
  );
}

async function exportPdf() {
  const data = await page.evaluate(async () => {
    const blob = await window.h.export("pdf");
    const b = new Uint8Array(await blob.arrayBuffer());
    let s = "";
    for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode(...b.subarray(i, i + 0x8000));
    return { type: blob.type, data: btoa(s) };
  });
  assert.equal(data.type, "application/pdf");
  return Buffer.from(data.data, "base64");
}
const call = (name, args) => page.evaluate(([n, a]) => window.h.call(n, a), [name, args]);
// A tool button, through the "more" menu when the tool row is folded.
async function tool(cmd) {
  if (!(await page.locator(`.pdf-tools button[data-cmd="${cmd}"]`).isVisible()) && (await page.locator(".pdf-more").isVisible())) await page.click(".pdf-more");
  await page.click(`button[data-cmd="${cmd}"]`);
}
// PDFium in Node, apart from the editor's, for making encrypted fixtures.
let checker = null;

test("opens a PDF, draws the first page with its text layer, thumbnails and search", async () => {
  const r = await mount(await textPdf(3), "three.pdf");
  assert.deepEqual(r, { ok: true });
  await page.waitForSelector('.pdf-page[data-page="1"] canvas');
  await page.waitForFunction(() => document.querySelector('.pdf-page[data-page="1"] .pdf-text')?.textContent.includes("Page 1 alpha"));
  assert.equal(await page.locator(".pdf-thumb").count(), 3);
  assert.equal(await page.evaluate(() => window.h.element.classList.contains("site-pdf-empty")), false);
  const hits = await call("pdf.search", { query: "ALPHA" });
  assert.equal(hits.length, 3);
  assert.equal(await page.locator(".pdf-page .pdf-hit").count() > 0, true);
  await page.click('button[data-cmd="next"]');
  assert.equal(await page.inputValue(".pdf-page-input"), "2");
  const info = await page.evaluate(() => window.h.info());
  assert.equal(info.name, "three.pdf");
  assert.equal(info.saved, true);
  assert.equal((await call("pdf.pages")).length, 3);
  // Selection of the text layer is the document's text.
  const selected = await page.evaluate(() => {
    const span = document.querySelector('.pdf-page[data-page="1"] .pdf-text span');
    const range = document.createRange();
    range.selectNodeContents(span);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return window.h.getSelection();
  });
  assert.equal(selected, "Page 1 alpha");
});

test("the welcome screen hides the navigation pane and opens the welcome document", async () => {
  const r = await mount(null);
  assert.deepEqual(r, { ok: true });
  assert.equal(await page.evaluate(() => window.h.element.classList.contains("site-pdf-empty")), true);
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector(".pdf-nav")).display), "none");
  await page.click('button[data-cmd="welcome"]');
  await page.waitForFunction(() => document.querySelectorAll(".pdf-page").length === 3);
  await page.waitForFunction(() => document.querySelector('.pdf-page[data-page="1"] .pdf-text')?.textContent.includes("환영"));
  assert.equal(await page.evaluate(() => window.h.element.classList.contains("site-pdf-empty")), false);
  // A new document returns to the welcome screen.
  await page.evaluate(() => window.h.newDocument());
  assert.equal(await page.evaluate(() => window.h.element.classList.contains("site-pdf-empty")), true);
  assert.equal(await page.locator(".pdf-page").count(), 0);
  // Offline on first use the shell serves its index page in place of the file.
  const offline = (r) => r.fulfill({ status: 200, contentType: "text/html", body: "<!doctype html><title>KAVU</title>" });
  await page.route("**/welcome.*.pdf", offline);
  await mount(null);
  await page.click('button[data-cmd="welcome"]');
  await page.waitForFunction(() => document.querySelector(".pdf-toast.is-error")?.textContent.includes("예제 문서를 받지 못했습니다"));
  // Back online, the next try fetches the file again.
  await page.unroute("**/welcome.*.pdf", offline);
  await page.click('button[data-cmd="welcome"]');
  await page.waitForFunction(() => document.querySelectorAll(".pdf-page").length === 3);
});

test("page tasks are saved into the PDF: rotate, delete, reorder, merge, extract", async () => {
  await mount(await textPdf(4), "pages.pdf");
  await call("pdf.rotate", { pages: [2], degrees: 90 });
  await call("pdf.delete", { pages: [4] });
  await call("pdf.reorder", { order: [3, 1, 2] });
  const other = await textPdf(2, "Other");
  const count = await page.evaluate((d) => window.h.call("pdf.merge", { data: Uint8Array.from(atob(d), (c) => c.charCodeAt(0)) }), b64(other));
  assert.equal(count, 5);
  assert.equal(await page.evaluate(() => window.h.isDirty()), true);
  const doc = await PDFDocument.load(await exportPdf());
  assert.equal(doc.getPageCount(), 5);
  const widths = doc.getPages().map((p) => Math.round(p.getWidth()));
  assert.deepEqual(widths, [320, 300, 310, 300, 310]);
  assert.deepEqual(doc.getPages().map((p) => p.getRotation().angle), [0, 0, 90, 0, 0]);

  const extracted = await page.evaluate(async () => {
    const blob = await window.h.call("pdf.extract", { pages: [3, 1] });
    return [...new Uint8Array(await blob.arrayBuffer())];
  });
  const ex = await PDFDocument.load(Uint8Array.from(extracted));
  assert.deepEqual(ex.getPages().map((p) => Math.round(p.getWidth())), [310, 320]);
  // Undo returns to the state before the merge.
  await page.evaluate(() => window.h.undo());
  assert.equal((await PDFDocument.load(await exportPdf())).getPageCount(), 3);
});

test("annotations, signature, form values and a line edit are saved", async () => {
  await mount(await formPdf(), "form.pdf");
  const fields = await call("pdf.formFields");
  assert.deepEqual(fields.map((f) => f.name), ["name", "agree", "city"]);
  await call("pdf.setField", { name: "name", value: "홍길동" });
  await call("pdf.setField", { name: "agree", value: true });
  await call("pdf.setField", { name: "city", value: "Busan" });
  await call("pdf.highlight", { page: 1, rects: [{ left: 40, top: 340, right: 200, bottom: 320 }], text: "확인" });
  await call("pdf.note", { page: 1, x: 300, y: 380, text: "메모입니다" });
  await call("pdf.sign", { page: 1, rect: { left: 200, bottom: 40, right: 360, top: 90 }, text: "Kim" });
  const doc = await PDFDocument.load(await exportPdf());
  const form = doc.getForm();
  assert.equal(form.getTextField("name").getText(), "홍길동");
  assert.equal(form.getCheckBox("agree").isChecked(), true);
  assert.deepEqual(form.getDropdown("city").getSelected(), ["Busan"]);
  const annots = doc.getPage(0).node.Annots().asArray().map((ref) => doc.context.lookup(ref));
  const names = annots.map((a) => String(a.lookup(PDFName("Subtype"))));
  assert.ok(names.includes("/Highlight"));
  assert.ok(names.includes("/Text"));
  const note = annots.find((a) => String(a.lookup(PDFName("Subtype"))) === "/Text");
  assert.equal(note.lookup(PDFName("Contents")).decodeText(), "메모입니다");
  // The signature is an image drawn into the page's content.
  const xobjects = doc.getPage(0).node.Resources().lookup(PDFName("XObject"));
  assert.ok(xobjects && xobjects.keys().length >= 1);

  // Line edit on a page of standard-font text.
  const plain = await PDFDocument.create();
  const font = await plain.embedFont(StandardFonts.Helvetica);
  plain.addPage([300, 200]).drawText("Total 100", { x: 20, y: 150, size: 14, font });
  await mount(await plain.save(), "edit.pdf");
  const obj = await call("pdf.textAt", { page: 1, index: 0 });
  assert.equal(obj.text, "Total 100");
  await call("pdf.editText", { page: 1, index: 0, text: "Total 250" });
  const text = (await call("pdf.text", { page: 1 })).text;
  assert.match(text, /Total 250/);
  const reread = await exportPdf();
  const pdfium = createEngine(await init({ wasmBinary: fs.readFileSync(path.join(project, "node_modules/@embedpdf/pdfium/dist/pdfium.wasm")) }));
  const hdoc = pdfium.load(reread);
  assert.match(pdfium.pageText(hdoc, 0).text, /Total 250/);
  pdfium.close(hdoc);
});

test("a password is added, asked for when opening, and removed", async () => {
  await mount(await textPdf(2), "secret.pdf");
  await call("pdf.setPassword", { user: "열쇠123" });
  const locked = await exportPdf();
  const pdfium = createEngine(await init({ wasmBinary: fs.readFileSync(path.join(project, "node_modules/@embedpdf/pdfium/dist/pdfium.wasm")) }));
  assert.throws(() => pdfium.load(locked), /암호가 필요합니다/);
  const hdoc = pdfium.load(locked, "열쇠123");
  assert.equal(pdfium.pageCount(hdoc), 2);
  pdfium.close(hdoc);

  // Opening it asks for the password, above a modal dialog the host shows meanwhile (the site's
  // loading dialog): a wrong one asks again.
  await page.goto(srv.base + "/host.html");
  await page.evaluate(async (data) => {
    const hostDialog = document.body.appendChild(document.createElement("dialog"));
    hostDialog.textContent = "loading";
    hostDialog.showModal();
    const m = await window.loader;
    window.h = await m.mount(document.getElementById("root"), { file: { data: Uint8Array.from(atob(data), (c) => c.charCodeAt(0)), name: "secret.pdf" } });
    window.readyState = window.h.ready.then(() => "ok", (e) => e.message);
  }, b64(locked));
  await page.fill(".pdf-dialog input[name=password]", "wrong");
  await page.click('.pdf-dialog [data-dialog="ok"]');
  await page.waitForFunction(() => document.querySelector(".pdf-dialog h3")?.textContent.includes("맞지 않습니다"));
  await page.fill(".pdf-dialog input[name=password]", "열쇠123");
  await page.click('.pdf-dialog [data-dialog="ok"]');
  assert.equal(await page.evaluate(() => window.readyState), "ok");
  await call("pdf.removePassword");
  const open = await PDFDocument.load(await exportPdf());
  assert.equal(open.isEncrypted, false);
  assert.equal(open.getPageCount(), 2);
  // In a tab in the background (inert) the prompt waits there and blocks nothing else.
  await page.goto(srv.base + "/host.html");
  await page.evaluate(async (data) => {
    const root = document.getElementById("root");
    root.inert = true;
    const other = document.body.appendChild(document.createElement("button"));
    other.id = "other";
    other.onclick = () => (other.textContent = "clicked");
    const m = await window.loader;
    m.mount(root, { file: { data: Uint8Array.from(atob(data), (c) => c.charCodeAt(0)), name: "secret.pdf" } });
  }, b64(locked));
  await page.waitForSelector(".pdf-dialog[open] input[name=password]", { state: "attached" });
  await page.click("#other");
  assert.equal(await page.textContent("#other"), "clicked");
});

test("a damaged file, a cut file and an unanswered password say what happened, in the interface language", async () => {
  // Nothing to recover: the editor stays up and says the file is damaged.
  const damaged = Buffer.from("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nendobj\ntrailer garbage");
  assert.deepEqual(await mount(damaged, "broken.pdf"), { ok: true });
  assert.equal(await page.textContent(".pdf-error p"), "broken.pdf: 손상되었거나 PDF가 아닌 파일이라 열 수 없습니다.");
  const r2 = await mount(Buffer.from("hello world"), "hello.pdf");
  assert.equal(r2.ok, false);
  assert.match(r2.error, /PDF 파일이 아닙니다/);
  // A file cut in half: the pages that are whole are recovered and said so.
  const full = await textPdf(6);
  const cut = full.slice(0, Math.floor(full.length / 2));
  assert.deepEqual(await mount(cut, "cut.pdf"), { ok: true });
  await page.waitForFunction(() => document.querySelector(".pdf-toast")?.textContent.includes("손상된 PDF를 고쳐 열었습니다. 3쪽을 살렸고 3쪽은 잃었습니다."));
  assert.equal((await call("pdf.pages")).length, 3);
  assert.match((await call("pdf.text", { page: 2 })).text, /Page 2 alpha/);

  // A password prompt cancelled in the English interface: the editor says a
  // password is needed and offers to ask again.
  const h = checker.load(full);
  checker.setPassword(h, "pw");
  const locked = checker.save(h);
  checker.close(h);
  await page.goto(srv.base + "/host.html");
  await page.evaluate(async (data) => {
    const m = await window.loader;
    window.h = await m.mount(document.getElementById("root"), { locale: "en", file: { data: Uint8Array.from(atob(data), (c) => c.charCodeAt(0)), name: "secret.pdf" } });
    window.readyState = window.h.ready.then(() => "ok", (e) => e.message);
  }, b64(locked));
  await page.click('.pdf-dialog [data-dialog="cancel"]');
  assert.equal(await page.evaluate(() => window.readyState), "ok");
  assert.equal(await page.textContent(".pdf-error p"), "secret.pdf: this PDF needs a password. Enter it to open the file.");
  await page.click('.pdf-error [data-error="password"]');
  await page.fill(".pdf-dialog input[name=password]", "pw");
  await page.click('.pdf-dialog [data-dialog="ok"]');
  await page.waitForFunction(() => document.querySelectorAll(".pdf-page").length === 6);
  assert.equal(await page.locator(".pdf-error").isVisible(), false);
});

test("the handle: tools, events, exports and read-only reading", async () => {
  await mount(await textPdf(2), "handle.pdf");
  const unknown = await page.evaluate(() => window.h.call("nope").catch((e) => [e.message, e.code]));
  assert.deepEqual(unknown, ["알 수 없는 도구: nope", -32601]);
  const formats = await page.evaluate(() => window.h.formats);
  assert.deepEqual(formats, ["pdf", "txt", "png", "md", "json-md"]);
  const outs = await page.evaluate(async () => {
    const out = {};
    for (const f of ["txt", "md", "json-md", "png"]) {
      const b = await window.h.export(f);
      out[f] = [b.type, f === "png" ? b.size > 1000 : await b.text()];
    }
    return out;
  });
  assert.match(outs.txt[1], /Page 1 alpha[\s\S]*Page 2 alpha/);
  assert.match(outs.md[1], /^# handle\n\n## 1\n\nPage 1 alpha/);
  assert.equal(JSON.parse(outs["json-md"][1]).pages.length, 2);
  assert.equal(outs["json-md"][0], "application/json");
  assert.deepEqual(outs.png, ["image/png", true]);
  assert.match(await page.evaluate(() => window.h.call("doc.capture")), /^iVBORw0KGgo/);

  await call("pdf.rotate", { pages: [1] });
  await call("pdf.rotate", { pages: [1] });
  await page.evaluate(() => window.h.acknowledgeSaved());
  const events = await page.evaluate(() => window.events.filter((e) => e[0] === "dirtychange"));
  assert.deepEqual(events, [["dirtychange", true], ["dirtychange", false]]);

  // Reading mode as the site sets it: the lock hides the tools and blocks the
  // user's input on the pages, while the kept controls (search here) stay usable.
  await page.evaluate(() => window.h.setInteractionLock(true, { chrome: "viewer", keep: ["zoom", "page", "prev", "next", "nav", "search"] }));
  assert.equal(await page.locator(".pdf-tools").isVisible(), false);
  assert.equal(await page.locator('button[data-cmd="next"]').isVisible(), true);
  await page.evaluate(() => window.h.on("interactionblocked", (d) => window.events.push(["blocked", d.type])));
  await page.focus(".pdf-scroll");
  await page.keyboard.press("PageDown");
  assert.deepEqual(await page.evaluate(() => window.events.filter((e) => e[0] === "blocked")), [["blocked", "keydown"]]);
  assert.equal(await page.inputValue(".pdf-page-input"), "1");
  await page.fill(".pdf-search", "alpha");
  await page.press(".pdf-search", "Enter");
  await page.waitForFunction(() => document.querySelector(".pdf-search-count").textContent === "1/2");
  // The pane goes to pages but does not reorder them while reading.
  await page.dragAndDrop('.pdf-thumb[data-index="1"]', '.pdf-thumb[data-index="0"]');
  await page.waitForTimeout(300);
  assert.deepEqual((await call("pdf.pages")).map((p) => p.w), [300, 310]);
  // Named operations still run under the lock; read-only refuses edits.
  await call("pdf.rotate", { pages: [2] });
  await page.evaluate(() => window.h.setReadOnly(true));
  const refused = await page.evaluate(() => window.h.call("pdf.delete", { pages: [1] }).then(() => "done", (e) => e.message));
  assert.match(refused, /읽기 전용/);
  const unsupported = await page.evaluate(() => window.h.execute("no-such").catch((e) => e.message));
  assert.match(unsupported, /알 수 없는 명령/);
  await page.evaluate(() => window.h.dispose());
  assert.equal(await page.locator(".pdf-app").count(), 0);
  await page.evaluate(() => window.h.setInteractionLock(false));
});

test("notebook store: the application store gets migrated.json on first start", async () => {
  const setup = `
    const files = new Map();
    window.noteCalls = [];
    const rec = (op, fn) => async (...a) => { window.noteCalls.push([op, a[0]]); return fn(...a); };
    window.KavuApp = { notes: Object.freeze({
      version: 1,
      readText: rec("readText", async (p) => files.has(p) ? files.get(p) : null),
      writeText: rec("writeText", async (p, t) => { files.set(p, t); }),
      readBytes: rec("readBytes", async (p) => files.has(p) ? files.get(p) : null),
      writeBytes: rec("writeBytes", async (p, b) => { files.set(p, b); }),
      list: rec("list", async () => []),
      remove: rec("remove", async (p) => { files.delete(p); }),
    }) };
    window.noteFiles = files;`;
  await mount(null, "x.pdf", setup);
  const info = await call("pdf.notebooks");
  assert.equal(info.kind, "app");
  const migrated = JSON.parse(await page.evaluate(() => window.noteFiles.get("migrated.json")));
  assert.equal(migrated.count, 0);
  assert.ok(!Number.isNaN(Date.parse(migrated.at)));

  // Pen mode, offered because notes are forced on: each stroke is an ink
  // annotation of the PDF in the chosen colour and width, and is kept in the
  // notebook of this PDF.
  const pdf = await textPdf(1);
  await mount(pdf, "pen.pdf", setup + `localStorage.setItem("kavu-pdf-note", "1");`);
  await page.click('button[data-cmd="pen"]');
  await page.waitForSelector('.pdf-page[data-page="1"] .pdf-ink');
  await page.click('.pdf-pen-color[data-color="#d93025"]');
  await page.selectOption(".pdf-pen-width", "4");
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("kavu-pdf-note-settings"))), { color: "#d93025", width: 4 });
  const box = await page.locator('.pdf-page[data-page="1"] .pdf-ink').boundingBox();
  const scale = box.width / 300;
  await page.mouse.move(box.x + 50 * scale, box.y + 50 * scale);
  await page.mouse.down();
  await page.mouse.move(box.x + 120 * scale, box.y + 80 * scale, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction(() => [...window.noteFiles.keys()].some((k) => k.endsWith("/pages/p1.json")));
  assert.equal(await page.evaluate(() => window.h.isDirty()), true);
  const inked = await PDFDocument.load(await exportPdf());
  const inkAnnots = inked.getPage(0).node.Annots().asArray().map((r) => inked.context.lookup(r));
  assert.deepEqual(inkAnnots.map((a) => String(a.get(PDFName("Subtype")))), ["/Ink"]);
  const [path0] = inkAnnots[0].lookup(PDFName("InkList")).asArray().map((r) => inked.context.lookup(r).asArray().map((n) => n.asNumber()));
  // From (50, 50) to (120, 80) in view points: y turns upward in page space (height 400).
  assert.ok(Math.abs(path0[0] - 50) < 2 && Math.abs(path0[1] - 350) < 2, String(path0.slice(0, 2)));
  assert.ok(Math.abs(path0.at(-2) - 120) < 2 && Math.abs(path0.at(-1) - 320) < 2, String(path0.slice(-2)));
  assert.deepEqual(inkAnnots[0].lookup(PDFName("C")).asArray().map((n) => Math.round(n.asNumber() * 255)), [217, 48, 37]);
  // Undo takes the stroke out of the PDF again.
  await page.evaluate(() => window.h.undo());
  assert.equal((await PDFDocument.load(await exportPdf())).getPage(0).node.Annots()?.size() ?? 0, 0);
  const stored = await page.evaluate(() => Object.fromEntries([...window.noteFiles].map(([k, v]) => [k, typeof v === "string" ? v : v.byteLength])));
  const book = Object.keys(stored).find((k) => k.endsWith("/meta.json")).split("/")[1];
  assert.match(book, /^pdf-[0-9a-f]{24}$/);
  const strokes = JSON.parse(stored[`books/${book}/pages/p1.json`]).strokes;
  assert.equal(strokes.length, 1);
  assert.ok(strokes[0].points.length >= 3);
  const source = JSON.parse(stored[`books/${book}/source.json`]);
  assert.equal(source.book, book);
  assert.match(source.hash, /^[0-9a-f]{64}$/);
  assert.ok(stored[`books/${book}/source.pdf`] > 0 && stored[`books/${book}/cover.jpg`] > 0);

  // Without the application store the page's IndexedDB is used.
  await mount(null);
  assert.equal((await call("pdf.notebooks")).kind, "indexeddb");
});

test("through the toolbar: highlight the selection, draw and place a signature, add a note", async () => {
  await mount(await textPdf(1), "ui.pdf");
  await page.waitForFunction(() => document.querySelector('.pdf-page[data-page="1"] .pdf-text span'));
  await page.evaluate(() => {
    const span = document.querySelector('.pdf-page[data-page="1"] .pdf-text span');
    const range = document.createRange();
    range.selectNodeContents(span);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  });
  await page.click('button[data-cmd="highlight"]');
  await page.waitForFunction(() => window.h.isDirty());

  await page.click('button[data-cmd="sign"]');
  const pad = await page.locator(".pdf-sign-pad").boundingBox();
  await page.mouse.move(pad.x + 20, pad.y + 60);
  await page.mouse.down();
  await page.mouse.move(pad.x + 200, pad.y + 100, { steps: 8 });
  await page.mouse.up();
  await page.click('.pdf-dialog [data-dialog="ok"]');
  const pg = await page.locator('.pdf-page[data-page="1"]').boundingBox();
  await page.mouse.click(pg.x + pg.width / 2, pg.y + Math.min(pg.height * 0.8, 700));
  await page.waitForFunction(() => window.h.info().revision >= 3);

  await page.click('button[data-cmd="note"]');
  await page.mouse.click(pg.x + pg.width * 0.8, pg.y + 40);
  await page.fill(".pdf-dialog input[name=text]", "여기 확인");
  await page.click('.pdf-dialog [data-dialog="ok"]');
  await page.waitForFunction(() => window.h.info().revision >= 4);

  const doc = await PDFDocument.load(await exportPdf());
  const annots = doc.getPage(0).node.Annots().asArray().map((ref) => doc.context.lookup(ref));
  const hl = annots.find((a) => String(a.lookup(PDFName("Subtype"))) === "/Highlight");
  // The highlight covers the first line of text ("Page 1 alpha" at y = 350, size 18).
  const [x1, y1, x2, y2] = hl.lookup(PDFName("Rect")).asArray().map((n) => n.asNumber());
  assert.ok(x1 < 40 && x2 > 120 && y1 < 352 && y2 > 360, JSON.stringify([x1, y1, x2, y2]));
  const note = annots.find((a) => String(a.lookup(PDFName("Subtype"))) === "/Text");
  assert.equal(note.lookup(PDFName("Contents")).decodeText(), "여기 확인");
  const [nx, ny] = note.lookup(PDFName("Rect")).asArray().map((n) => n.asNumber());
  assert.ok(nx > 200 && ny > 350, JSON.stringify([nx, ny]));
  // The signature is an image drawn into the page.
  const xobjects = doc.getPage(0).node.Resources().lookup(PDFName("XObject"));
  assert.equal(xobjects.keys().length, 1);
});

test("Save downloads the PDF under its name; Save As marks the download", async () => {
  await mount(await textPdf(1), "keep.pdf");
  await call("pdf.rotate", { pages: [1] });
  const [save] = await Promise.all([page.waitForEvent("download"), page.click('button[data-cmd="save"]')]);
  assert.equal(save.suggestedFilename(), "keep.pdf");
  assert.equal((await PDFDocument.load(fs.readFileSync(await save.path()))).getPage(0).getRotation().angle, 90);
  assert.equal(await page.evaluate(() => window.h.isDirty()), false);
  assert.equal(await page.evaluate(() => window.__kavuSaveIntent ?? null), null);
  const [as] = await Promise.all([page.waitForEvent("download"), page.click('button[data-cmd="save-as"]')]);
  assert.equal(as.suggestedFilename(), "keep.pdf");
  assert.equal(await page.evaluate(() => window.__kavuSaveIntent), "save-as");
  assert.equal(await page.evaluate(() => typeof window.__kavuSaveIntentAt), "number");
});

test("through the toolbar: reorder by dragging a thumbnail, fill the form, lock with a password", async () => {
  await mount(await textPdf(3), "drag.pdf");
  await page.waitForSelector('.pdf-thumb[data-index="2"]');
  await page.dragAndDrop('.pdf-thumb[data-index="2"]', '.pdf-thumb[data-index="0"]');
  await page.waitForFunction(() => window.h.info().revision >= 2);
  const order = (await PDFDocument.load(await exportPdf())).getPages().map((p) => Math.round(p.getWidth()));
  assert.deepEqual(order, [320, 300, 310]);

  await mount(await formPdf(), "form-ui.pdf");
  await page.click('button[data-cmd="form"]');
  await page.fill('.pdf-dialog input[name="name"]', "Lee");
  await page.check('.pdf-dialog input[name="agree"]');
  await page.selectOption('.pdf-dialog select[name="city"]', "Busan");
  await page.click('.pdf-dialog [data-dialog="ok"]');
  await page.waitForFunction(() => window.h.isDirty());
  const form = (await PDFDocument.load(await exportPdf())).getForm();
  assert.equal(form.getTextField("name").getText(), "Lee");
  assert.equal(form.getCheckBox("agree").isChecked(), true);
  assert.deepEqual(form.getDropdown("city").getSelected(), ["Busan"]);

  await page.click('button[data-cmd="lock"]');
  await page.fill('.pdf-dialog input[name="user"]', "a1");
  await page.fill('.pdf-dialog input[name="again"]', "a2");
  await page.click('.pdf-dialog [data-dialog="ok"]');
  await page.waitForFunction(() => document.querySelector(".pdf-toast.is-error")?.textContent.includes("두 암호가 같지 않습니다"));
  await page.click('button[data-cmd="lock"]');
  await page.fill('.pdf-dialog input[name="user"]', "a1");
  await page.fill('.pdf-dialog input[name="again"]', "a1");
  await page.click('.pdf-dialog [data-dialog="ok"]');
  await page.waitForFunction(() => document.querySelector(".pdf-toast")?.textContent.includes("저장하면 암호가 걸립니다"));
  const locked = await exportPdf();
  await assert.rejects(PDFDocument.load(locked), /encrypted/i);
});

test("a PDF naming a Korean font it does not embed is drawn with the remote Korean font", async () => {
  const fonts = [];
  const seen = (req) => req.url().includes("/fonts/") && fonts.push(new URL(req.url()).pathname);
  page.on("request", seen);
  await mount(koreanPdf(), "korean.pdf");
  // Dark pixels where the text stands, once the font has come and the page is drawn again.
  await page.waitForFunction(() => {
    const c = document.querySelector('.pdf-page[data-page="1"] canvas.pdf-canvas');
    if (!c) return false;
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] < 128 && d[i + 1] < 128 && d[i + 2] < 128) n++;
    return n > 200;
  }, null, { timeout: 20000 });
  page.off("request", seen);
  assert.deepEqual(fonts, ["/editors/pdf/fonts/NotoSansKR-Regular.otf"]);
  assert.deepEqual(await page.evaluate(() => window.h.fontState()), { loaded: ["Noto Sans KR"], pending: [] });
  assert.match((await call("pdf.text", { page: 1 })).text, /한글글자/);
});

test("printing draws every page at print resolution into a frame and prints it", async () => {
  await mount(await textPdf(3), "print.pdf");
  // The frame's print is replaced as soon as the frame exists: it reports what would be printed.
  await page.evaluate(() => {
    window.printed = null;
    new MutationObserver((list) => {
      for (const m of list) for (const n of m.addedNodes) {
        if (!n.classList?.contains("pdf-print-frame")) continue;
        n.contentWindow.print = () => {
          const imgs = [...n.contentDocument.images];
          window.printed = imgs.map((i) => [i.naturalWidth, i.naturalHeight, i.style.width]);
        };
      }
    }).observe(document.body, { childList: true });
    window.print = () => (window.printed = "page window");
  });
  await page.click('button[data-cmd="print"]');
  await page.waitForFunction(() => window.printed);
  // 300 dpi: a page 300 points wide is 1250 pixels; each printed at its size in points.
  assert.deepEqual(await page.evaluate(() => window.printed), [[1250, 1667, "300pt"], [1292, 1667, "310pt"], [1333, 1667, "320pt"]]);
  await page.waitForFunction(() => !document.querySelector(".pdf-print-frame"));
  // The site prints through execute("print"); a denied print does nothing.
  await page.evaluate(() => (window.printed = null));
  await page.evaluate(() => window.h.execute("print"));
  assert.equal((await page.evaluate(() => window.printed)).length, 3);
  await page.evaluate(() => {
    window.printed = null;
    window.h.setPermissions({ print: false });
  });
  assert.equal(await page.locator('button[data-cmd="print"]').isVisible(), false);
  await page.evaluate(() => window.h.execute("print"));
  assert.equal(await page.evaluate(() => window.printed), null);
});

test("every text of the toolbar, dialogs and messages follows the editor language", async () => {
  await mount(await textPdf(2), "english.pdf", `localStorage.setItem("kavu-pdf-note", "1");`);
  assert.equal(await page.evaluate(() => window.h.setLocale("en")), "en");
  // Korean left anywhere in the editor's own markup: texts, tips, labels and placeholders,
  // hidden parts included; the document's own text layer and name are not the editor's.
  const korean = () =>
    page.evaluate(() => {
      const out = [];
      const hangul = /[\uac00-\ud7a3]/;
      for (const el of window.h.element.querySelectorAll("*")) {
        if (el.closest(".pdf-text, .pdf-title")) continue;
        for (const n of el.childNodes) if (n.nodeType === 3 && hangul.test(n.data)) out.push(n.data);
        for (const a of ["title", "aria-label", "placeholder"]) if (hangul.test(el.getAttribute(a) || "")) out.push(`${a}=${el.getAttribute(a)}`);
      }
      return out;
    });
  assert.deepEqual(await korean(), []);
  assert.equal(await page.getAttribute('button[data-cmd="save"]', "title"), "Save (Ctrl+S)");
  assert.equal(await page.textContent('button[data-cmd="delete-page"]'), "Delete page");
  for (const cmd of ["lock", "sign", "extract"]) {
    await tool(cmd);
    await page.waitForSelector(".pdf-dialog:not([hidden])");
    assert.deepEqual(await korean(), [], cmd);
    await page.click('.pdf-dialog [data-dialog="cancel"]');
  }
  // Messages, also those of the engine that name what they refer to.
  await tool("highlight");
  await page.waitForFunction(() => document.querySelector(".pdf-toast.is-error")?.textContent === "Select the text to highlight first.");
  await tool("extract");
  await page.fill('.pdf-dialog input[name="pages"]', "7");
  await page.click('.pdf-dialog [data-dialog="ok"]');
  await page.waitForFunction(() => document.querySelector(".pdf-toast.is-error")?.textContent === "Invalid page range: 7");
  // The other editor languages cover the same texts.
  for (const lang of ["ja", "zh-CN"]) {
    await page.evaluate((l) => window.h.setLocale(l), lang);
    assert.deepEqual(await korean(), [], lang);
  }
  // And back to Korean.
  await page.evaluate(() => window.h.setLocale("ko"));
  assert.equal(await page.getAttribute('button[data-cmd="save"]', "title"), "저장 (Ctrl+S)");
  assert.equal(await page.getAttribute(".pdf-search", "placeholder"), "찾기");
});

const pdftotext = (bytes) => {
  const file = path.join(tmp, "check.pdf");
  fs.writeFileSync(file, bytes);
  return execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" });
};

test("an operation that fails changes nothing: a refused line edit is neither applied nor saved", async () => {
  const plain = await PDFDocument.create();
  const font = await plain.embedFont(StandardFonts.Helvetica);
  plain.addPage([300, 200]).drawText("Total 100", { x: 20, y: 150, size: 14, font });
  await mount(await plain.save(), "refused.pdf");
  // Helvetica has no Korean glyphs: the edit is refused...
  const err = await page.evaluate(() => window.h.call("pdf.editText", { page: 1, index: 0, text: "합계 100" }).then(() => null, (e) => e.message));
  assert.match(err, /이 글꼴로는 글자를 고칠 수 없습니다/);
  // ...and the document is exactly as it was: shown, saved and in its history.
  assert.match((await call("pdf.text", { page: 1 })).text, /^Total 100/);
  assert.equal(await page.evaluate(() => window.h.isDirty()), false);
  assert.match(pdftotext(await exportPdf()), /Total 100/);
  await call("pdf.rotate", { pages: [1] });
  await page.evaluate(() => window.h.undo());
  assert.equal(await page.evaluate(() => window.h.undo()), false);
  assert.match(pdftotext(await exportPdf()), /Total 100/);
  // An undo asked for while an edit is still running undoes that edit, once it is done.
  const undone = await page.evaluate(() => Promise.all([window.h.call("pdf.rotate", { pages: [1] }), window.h.undo()]).then((r) => r[1]));
  assert.equal(undone, true);
  assert.equal((await call("pdf.pages"))[0].rot, 0);
});

test("the form dialog shows every field's current value and label and writes back only changes; fields fill on the page", async () => {
  await mount(await richFormPdf(), "rich.pdf");
  await tool("form");
  // The dialog opens once the worker has listed the fields.
  await page.waitForSelector('.pdf-dialog select[name="plan"]');
  const dialog = await page.evaluate(() => {
    const d = document.querySelector(".pdf-dialog");
    return {
      labels: [...d.querySelectorAll(".pdf-form > label > span, legend > span")].map((s) => s.textContent),
      plan: d.querySelector('select[name="plan"]').value,
      size: d.querySelector('input[name="size"]:checked')?.value,
      radios: d.querySelectorAll('input[type=radio][name="size"]').length,
      memo: d.querySelector('textarea[name="memo"]')?.value,
    };
  });
  assert.deepEqual(dialog, { labels: ["성명", "memo", "요금제", "size", "agree"], plan: "Pro", size: "M", radios: 3, memo: "first line\nsecond line" });
  await page.fill('.pdf-dialog input[name="f1.name"]', "Kim");
  await page.click('.pdf-dialog [data-dialog="ok"]');
  await page.waitForFunction(() => window.h.isDirty());
  let form = (await PDFDocument.load(await exportPdf())).getForm();
  assert.equal(form.getTextField("f1.name").getText(), "Kim");
  assert.deepEqual(form.getDropdown("plan").getSelected(), ["Pro"]);
  assert.equal(form.getRadioGroup("size").getSelected(), "M");
  assert.equal(form.getTextField("memo").getText(), "first line\nsecond line");

  // On the page: a click turns the check box and a radio button on; a text
  // field is typed into where it stands.
  const spot = (name, k = 0) => page.locator(`.pdf-field[aria-label="${name}"]`).nth(k);
  await spot("agree").click();
  await page.waitForFunction(() => window.h.info().revision >= 3);
  await page.waitForSelector('.pdf-field[aria-label="size"]');
  // The next field is typed into at once: the page drawn again after the radio button's fill
  // must not take the input away.
  const layer = await page.$('.pdf-page[data-page="1"] .pdf-fields');
  await spot("size", 2).click();
  await spot("성명").click();
  await page.waitForFunction((el) => !el.isConnected, layer);
  await page.fill(".pdf-field-input", "Lee");
  await page.press(".pdf-field-input", "Enter");
  await page.waitForFunction(() => window.h.info().revision >= 5);
  form = (await PDFDocument.load(await exportPdf())).getForm();
  assert.equal(form.getCheckBox("agree").isChecked(), true);
  assert.equal(form.getRadioGroup("size").getSelected(), "L");
  assert.equal(form.getTextField("f1.name").getText(), "Lee");
  assert.deepEqual(form.getDropdown("plan").getSelected(), ["Pro"]);
});

test("copy gives lines as they read and select all takes the document's text, not the toolbar's", async () => {
  await mount(await linesPdf(), "lines.pdf");
  await page.waitForFunction(() => document.querySelectorAll('.pdf-page[data-page="1"] .pdf-text span').length === 3);
  await page.focus(".pdf-scroll");
  await page.keyboard.press("Control+A");
  const copied = () =>
    page.evaluate(() => {
      const ev = new ClipboardEvent("copy", { clipboardData: new DataTransfer(), bubbles: true, cancelable: true });
      document.querySelector(".pdf-text span").dispatchEvent(ev);
      return ev.clipboardData.getData("text/plain");
    });
  await page.waitForFunction(() => window.h.getSelection().length > 0);
  assert.equal(await page.evaluate(() => getSelection().toString().includes(document.querySelector('[data-cmd="print"]').textContent)), false);
  // The word broken by a hyphen at the line's end is joined again.
  assert.equal(await copied(), "Abstract Syntax Notation One\n(ASN.1) is a recognition standard");
  // Parts of two lines: [first span, offset, last span, offset] → the copy.
  const parts = [
    [0, 25, 1, 7, "One\n(ASN.1)"],
    [1, 13, 2, 6, "recognition"],
    [1, 13, 1, 19, "recog-"],
  ];
  for (const [s0, a, s1, b, want] of parts) {
    await page.evaluate(([s0, a, s1, b]) => {
      const spans = document.querySelectorAll(".pdf-text span");
      const r = document.createRange();
      r.setStart(spans[s0].firstChild, a);
      r.setEnd(spans[s1].firstChild, b);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
    }, [s0, a, s1, b]);
    assert.equal(await copied(), want);
  }
  // The text export reads the same way.
  assert.match(await page.evaluate(async () => (await window.h.export("txt")).text()), /is a recognition standard/);
});

test("a highlight covers exactly the selected characters", async () => {
  await mount(await textPdf(1), "exact.pdf");
  await page.waitForFunction(() => document.querySelector('.pdf-page[data-page="1"] .pdf-text span'));
  // "alpha" of "Page 1 alpha" (Helvetica 18 pt at x = 30).
  await page.evaluate(() => {
    const span = document.querySelector('.pdf-page[data-page="1"] .pdf-text span');
    const r = document.createRange();
    r.setStart(span.firstChild, 7);
    r.setEnd(span.firstChild, 12);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
  });
  await tool("highlight");
  await page.waitForFunction(() => window.h.isDirty());
  const doc = await PDFDocument.load(await exportPdf());
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const from = 30 + font.widthOfTextAtSize("Page 1 ", 18);
  const to = 30 + font.widthOfTextAtSize("Page 1 alpha", 18);
  const hl = doc.context.lookup(doc.getPage(0).node.Annots().get(0));
  const q = hl.lookup(PDFName("QuadPoints")).asArray().map((n) => n.asNumber());
  const xs = [q[0], q[2], q[4], q[6]];
  assert.ok(Math.abs(Math.min(...xs) - from) < 1.5 && Math.abs(Math.max(...xs) - to) < 1.5, JSON.stringify({ xs, from, to }));
  const ys = [q[1], q[3], q[5], q[7]];
  assert.ok(Math.min(...ys) > 345 && Math.max(...ys) < 370, JSON.stringify(ys));
});

test("search brings the match into view and clearing it removes the marks; Ctrl+Y redoes, Ctrl+= / Ctrl+- / Ctrl+wheel zoom", async () => {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 0; i < 5; i++) doc.addPage([300, 1200]).drawText(i === 3 ? "needle here" : "hay", { x: 30, y: 40, size: 14, font });
  await mount(await doc.save(), "needle.pdf");
  await page.fill(".pdf-search", "needle");
  await page.press(".pdf-search", "Enter");
  await page.waitForSelector('.pdf-page[data-page="4"] .pdf-hit');
  const seen = await page.evaluate(() => {
    const hit = document.querySelector(".pdf-hit").getBoundingClientRect();
    const view = document.querySelector(".pdf-scroll").getBoundingClientRect();
    return hit.top >= view.top && hit.bottom <= view.bottom;
  });
  assert.equal(seen, true);
  await page.fill(".pdf-search", "");
  assert.equal(await page.locator(".pdf-hit").count(), 0);
  assert.equal(await page.textContent(".pdf-search-count"), "");

  await call("pdf.rotate", { pages: [1] });
  await page.focus(".pdf-scroll");
  await page.keyboard.press("Control+Z");
  await page.waitForFunction(() => window.h.call("pdf.pages").then((p) => p[0].rot === 0));
  await page.keyboard.press("Control+Y");
  await page.waitForFunction(() => window.h.call("pdf.pages").then((p) => p[0].rot === 1));
  const width = () => page.evaluate(() => document.querySelector('.pdf-page[data-page="2"]').getBoundingClientRect().width);
  const w0 = await width();
  await page.keyboard.press("Control+=");
  const w1 = await width();
  await page.keyboard.press("Control+-");
  await page.keyboard.press("Control+-");
  const w2 = await width();
  const box = await page.locator(".pdf-scroll").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + 100);
  await page.keyboard.down("Control");
  await page.mouse.wheel(0, -300);
  await page.keyboard.up("Control");
  await page.waitForFunction((w) => document.querySelector('.pdf-page[data-page="2"]').getBoundingClientRect().width > w * 1.2, w2);
  assert.ok(w1 > w0 * 1.1 && w2 < w0, JSON.stringify([w0, w1, w2]));
});

test("notes and highlights are selected, moved, edited and deleted on the page", async () => {
  await mount(await textPdf(1), "marks.pdf");
  await call("pdf.note", { page: 1, x: 200, y: 300, text: "처음" });
  await call("pdf.highlight", { page: 1, rects: [{ left: 30, top: 370, right: 130, bottom: 350 }] });
  await page.waitForSelector('.pdf-annot[data-kind="highlight"]');
  const scale = (await page.locator('.pdf-page[data-page="1"]').boundingBox()).width / 300;
  // Drag the highlight 40 points to the right.
  const hb = await page.locator('.pdf-annot[data-kind="highlight"]').boundingBox();
  await page.mouse.move(hb.x + 10, hb.y + 5);
  await page.mouse.down();
  await page.mouse.move(hb.x + 10 + 40 * scale, hb.y + 5, { steps: 4 });
  await page.mouse.up();
  await page.waitForFunction(() => window.h.info().revision >= 4);
  // A double click edits the note's text.
  await page.waitForSelector('.pdf-annot[data-kind="note"]');
  await page.dblclick('.pdf-annot[data-kind="note"]');
  await page.fill(".pdf-dialog input[name=text]", "고친 메모");
  await page.click('.pdf-dialog [data-dialog="ok"]');
  await page.waitForFunction(() => window.h.info().revision >= 5);
  // The highlight's comment is edited from the bar under it.
  await page.waitForSelector('.pdf-annot[data-kind="highlight"]');
  await page.click('.pdf-annot[data-kind="highlight"]');
  await page.click('.pdf-mark-bar [data-mark="edit"]');
  await page.fill(".pdf-dialog input[name=text]", "형광펜 메모");
  await page.click('.pdf-dialog [data-dialog="ok"]');
  await page.waitForFunction(() => window.h.info().revision >= 6);
  let doc = await PDFDocument.load(await exportPdf());
  let annots = doc.getPage(0).node.Annots().asArray().map((r) => doc.context.lookup(r));
  const kind = (a) => String(a.lookup(PDFName("Subtype")));
  const hl = annots.find((a) => kind(a) === "/Highlight");
  const [x1, , x2] = hl.lookup(PDFName("Rect")).asArray().map((n) => n.asNumber());
  assert.ok(Math.abs(x1 - 70) < 2 && Math.abs(x2 - 170) < 2, JSON.stringify([x1, x2]));
  const q = hl.lookup(PDFName("QuadPoints")).asArray().map((n) => n.asNumber());
  assert.ok(Math.abs(q[0] - 70) < 2, JSON.stringify(q));
  assert.equal(annots.find((a) => kind(a) === "/Text").lookup(PDFName("Contents")).decodeText(), "고친 메모");
  assert.equal(hl.lookup(PDFName("Contents")).decodeText(), "형광펜 메모");
  // Selected by a click, deleted with the Delete key.
  await page.waitForSelector('.pdf-annot[data-kind="note"]');
  await page.click('.pdf-annot[data-kind="note"]');
  await page.keyboard.press("Delete");
  // A click may count as a move of no distance and a revision of its own: wait for the note to go.
  await page.waitForSelector('.pdf-annot[data-kind="note"]', { state: "detached" });
  await page.waitForFunction(() => window.h.info().revision >= 7);
  doc = await PDFDocument.load(await exportPdf());
  annots = doc.getPage(0).node.Annots().asArray().map((r) => doc.context.lookup(r));
  assert.deepEqual(annots.map(kind), ["/Highlight"]);
});

test("a signature is shown where it will land and sized by dragging; the pad has Clear and the name field below it", async () => {
  await mount(await textPdf(1), "sign.pdf");
  await tool("sign");
  const pad = await page.locator(".pdf-sign-pad").boundingBox();
  const typed = await page.locator('.pdf-dialog input[name="typed"]').boundingBox();
  assert.ok(typed.y > pad.y + pad.height - 1, "the name field is below the pad");
  await page.mouse.move(pad.x + 20, pad.y + 60);
  await page.mouse.down();
  await page.mouse.move(pad.x + 200, pad.y + 100, { steps: 5 });
  await page.mouse.up();
  await page.click('.pdf-dialog [data-sign="clear"]');
  await page.click('.pdf-dialog [data-dialog="ok"]');
  await page.waitForFunction(() => document.querySelector(".pdf-toast.is-error")?.textContent.includes("서명을 그리거나 이름을 입력해 주세요"));
  await tool("sign");
  const pad2 = await page.locator(".pdf-sign-pad").boundingBox();
  await page.mouse.move(pad2.x + 4, pad2.y + 40);
  await page.mouse.down();
  await page.mouse.move(pad2.x + pad2.width - 4, pad2.y + 60, { steps: 8 });
  await page.mouse.up();
  await page.click('.pdf-dialog [data-dialog="ok"]');
  const pg = await page.locator('.pdf-page[data-page="1"]').boundingBox();
  const scale = pg.width / 300;
  await page.mouse.move(pg.x + 100 * scale, pg.y + 200 * scale);
  await page.waitForSelector(".pdf-sign-ghost:not([hidden])");
  const ghost = await page.locator(".pdf-sign-ghost").boundingBox();
  assert.ok(Math.abs(ghost.width - 160 * scale) < 2 && Math.abs(ghost.x + ghost.width / 2 - (pg.x + 100 * scale)) < 2);
  // Dragged 120 points wide from (40, 200).
  await page.mouse.move(pg.x + 40 * scale, pg.y + 200 * scale);
  await page.mouse.down();
  await page.mouse.move(pg.x + 160 * scale, pg.y + 220 * scale, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction(() => window.h.isDirty());
  const bytes = await exportPdf();
  const hdoc = checker.load(bytes);
  const img = checker.render(hdoc, 0, 300, 400);
  checker.close(hdoc);
  // The signature's ink lies between x = 40 and 160 points.
  let minX = 300, maxX = 0;
  for (let y = 150; y < 300; y++) for (let x = 0; x < 300; x++) {
    const i = (y * 300 + x) * 4;
    if (img.data[i + 2] > 90 && img.data[i] < 80) {
      minX = Math.min(minX, x);
      maxX = Math.max(maxX, x);
    }
  }
  assert.ok(minX >= 38 && maxX <= 162 && maxX - minX > 60, JSON.stringify([minX, maxX]));
});

test("page commands act on the chosen thumbnails; a merge goes where it is asked", async () => {
  await mount(await textPdf(4), "choose.pdf");
  await page.waitForSelector('.pdf-thumb[data-index="3"]');
  await page.click('.pdf-thumb[data-index="0"]');
  await page.click('.pdf-thumb[data-index="2"]', { modifiers: ["Control"] });
  await tool("rotate-right");
  await page.waitForFunction(() => window.h.isDirty());
  let doc = await PDFDocument.load(await exportPdf());
  assert.deepEqual(doc.getPages().map((p) => p.getRotation().angle), [0, 0, 90, 0].map((_, i) => (i === 0 || i === 2 ? 90 : 0)));
  await page.click('.pdf-thumb[data-index="1"]');
  await page.click('.pdf-thumb[data-index="3"]', { modifiers: ["Shift"] });
  await tool("delete-page");
  await page.waitForFunction(() => document.querySelectorAll(".pdf-thumb").length === 1);
  await page.setInputFiles(".pdf-file >> nth=1", { name: "other.pdf", mimeType: "application/pdf", buffer: Buffer.from(await textPdf(2, "Other")) });
  await page.selectOption('.pdf-dialog select[name="at"]', "start");
  await page.click('.pdf-dialog [data-dialog="ok"]');
  await page.waitForFunction(() => document.querySelectorAll(".pdf-thumb").length === 3);
  doc = await PDFDocument.load(await exportPdf());
  const texts = pdftotext(await exportPdf()).split("\f").map((s) => s.trim().split("\n")[0].trim());
  assert.deepEqual(texts.slice(0, 3), ["Other 1 alpha", "Other 2 alpha", "Page 1 alpha"]);

  // Pages that all fit the view: the first one, clicked in the pane, is what the tools act on
  // (the page the view counts as current is the last), and Delete in the pane deletes the chosen pages.
  const small = await PDFDocument.create();
  const font = await small.embedFont(StandardFonts.Helvetica);
  for (let i = 1; i <= 3; i++) small.addPage([200, 60]).drawText(`Small ${i}`, { x: 10, y: 20, size: 12, font });
  await mount(await small.save(), "small.pdf");
  await page.selectOption(".pdf-zoom", "0.5");
  await page.waitForSelector('.pdf-thumb[data-index="2"]');
  await page.click('.pdf-thumb[data-index="0"]');
  await tool("rotate-right");
  await page.waitForFunction(() => window.h.isDirty());
  doc = await PDFDocument.load(await exportPdf());
  assert.deepEqual(doc.getPages().map((p) => p.getRotation().angle), [90, 0, 0]);
  await page.click('.pdf-thumb[data-index="1"]');
  await page.keyboard.press("Delete");
  await page.waitForFunction(() => document.querySelectorAll(".pdf-thumb").length === 2);
  assert.deepEqual(pdftotext(await exportPdf()).split("\f").map((s) => s.trim()).filter(Boolean), ["Small 1", "Small 3"]);
  // A choice belongs to its document: after another is opened the tools act on its current page.
  await page.click('.pdf-thumb[data-index="1"]');
  await page.evaluate((data) => window.h.open(Uint8Array.from(atob(data), (c) => c.charCodeAt(0)), "next.pdf"), b64(await small.save()));
  await page.waitForFunction(() => document.querySelectorAll(".pdf-thumb").length === 3);
  await call("pdf.goto", { page: 3 });
  await tool("rotate-right");
  await page.waitForFunction(() => window.h.isDirty());
  doc = await PDFDocument.load(await exportPdf());
  assert.deepEqual(doc.getPages().map((p) => p.getRotation().angle), [0, 0, 90]);
  assert.equal(await page.inputValue(".pdf-page-input"), "3");
});

test("a narrow window folds the tools into one menu; page buttons are large; fit width ignores one turned page", async () => {
  await mount(await textPdf(3), "narrow.pdf");
  await page.setViewportSize({ width: 900, height: 700 });
  try {
    await page.waitForFunction(() => document.querySelector(".pdf-app").classList.contains("is-narrow"));
    const rows = await page.evaluate(() => [document.querySelector(".pdf-bar").offsetHeight, document.querySelector(".pdf-tools").offsetHeight]);
    assert.ok(rows[0] < 52 && rows[1] === 0, JSON.stringify(rows));
    await page.click(".pdf-more");
    assert.equal(await page.locator('.pdf-tools button[data-cmd="rotate-right"]').isVisible(), true);
    await page.click('.pdf-tools button[data-cmd="rotate-right"]');
    assert.equal(await page.locator(".pdf-tools").isVisible(), false);
    await page.waitForFunction(() => window.h.isDirty());
    for (const cmd of ["prev", "next"]) {
      const b = await page.locator(`button[data-cmd="${cmd}"]`).boundingBox();
      assert.ok(b.width >= 32 && b.height >= 32, `${cmd} ${b.width}x${b.height}`);
    }
    // Page 1 is now landscape; fit width keeps fitting the portrait pages.
    await page.selectOption(".pdf-zoom", "width");
    const w = await page.evaluate(() => [document.querySelector('.pdf-page[data-page="3"]').offsetWidth, document.querySelector(".pdf-scroll").clientWidth]);
    assert.ok(w[0] > w[1] - 60, JSON.stringify(w));
  } finally {
    await page.setViewportSize({ width: 1200, height: 900 });
  }
  // English at 1280 px keeps every tool on one row.
  await page.setViewportSize({ width: 1280, height: 900 });
  try {
    await page.evaluate(() => window.h.setLocale("en"));
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => document.querySelector(".pdf-app").classList.contains("is-narrow")), false);
    assert.ok((await page.evaluate(() => document.querySelector(".pdf-tools").offsetHeight)) < 52);
  } finally {
    await page.setViewportSize({ width: 1200, height: 900 });
  }
});

test("a long document shows its first page before all page sizes are known, then lays out the real sizes", async () => {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 0; i < 80; i++) doc.addPage(i === 59 ? [800, 300] : [300, 400]).drawText(`Long ${i + 1}`, { x: 20, y: 20, size: 14, font });
  await mount(await doc.save(), "long.pdf");
  const sizes = await call("pdf.pages");
  assert.equal(sizes.length, 80);
  assert.deepEqual(sizes[59], { w: 800, h: 300, rot: 0 });
  await page.waitForFunction(() => {
    const el = document.querySelector('.pdf-page[data-page="60"]');
    return Math.abs(el.offsetWidth / el.offsetHeight - 800 / 300) < 0.02;
  });
  await call("pdf.goto", { page: 60 });
  await page.waitForFunction(() => document.querySelector('.pdf-page[data-page="60"] .pdf-text')?.textContent.includes("Long 60"));
});
