// Document operations against PDFium in Node, checked with pdf-lib.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { init } from "@embedpdf/pdfium";
import { PDFDocument, PDFDict, PDFName } from "pdf-lib";
import { createEngine } from "../src/engine.js";
import { textPdf, formPdf } from "./fixtures.mjs";

const engine = createEngine(await init({ wasmBinary: fs.readFileSync(new URL("../node_modules/@embedpdf/pdfium/dist/pdfium.wasm", import.meta.url)) }));

test("sizes follow rotation; text runs and search hits carry page-space boxes", async () => {
  const h = engine.load(await textPdf(2));
  engine.rotatePages(h, [1], 90);
  assert.deepEqual(engine.pageSizes(h), [{ w: 300, h: 400, rot: 0 }, { w: 400, h: 310, rot: 1 }]);
  const { text, runs } = engine.pageText(h, 0);
  assert.match(text, /Page 1 alpha/);
  assert.equal(runs[0].text, "Page 1 alpha");
  assert.ok(runs[0].left > 25 && runs[0].top > runs[0].bottom);
  const hits = engine.search(h, "QUICK");
  assert.deepEqual(hits.map((x) => x.page), [0, 1]);
  assert.equal(hits[0].rects.length, 1);
  engine.close(h);
});

test("page operations refuse bad input and keep the document whole", async () => {
  const h = engine.load(await textPdf(3));
  const cases = [
    () => engine.deletePages(h, [0, 1, 2]),
    () => engine.deletePages(h, [3]),
    () => engine.deletePages(h, []),
    () => engine.reorderPages(h, [0, 0, 1]),
    () => engine.reorderPages(h, [0, 1]),
    () => engine.rotatePages(h, [-1], 90),
  ];
  for (const c of cases) assert.throws(c);
  assert.equal(engine.pageCount(h), 3);
  engine.reorderPages(h, [2, 0, 1]);
  engine.rotatePages(h, [0, 1], -90);
  const doc = await PDFDocument.load(engine.save(h));
  assert.deepEqual(doc.getPages().map((p) => [Math.round(p.getWidth()), p.getRotation().angle]), [[320, 270], [300, 270], [310, 0]]);
  engine.close(h);
});

test("merging inserts every page of the other PDF where asked", async () => {
  const h = engine.load(await textPdf(2));
  assert.equal(engine.mergeDocument(h, await textPdf(3, "Other"), "", 1), 3);
  const texts = [0, 1, 2, 3, 4].map((i) => engine.pageText(h, i).text.split("\r")[0]);
  assert.deepEqual(texts, ["Page 1 alpha", "Other 1 alpha", "Other 2 alpha", "Other 3 alpha", "Page 2 alpha"]);
  assert.throws(() => engine.mergeDocument(h, new TextEncoder().encode("%PDF-1.4 nothing")), /손상/);
  assert.equal(engine.pageCount(h), 5);
  engine.close(h);
});

test("form fields of every kind are filled and read back by pdf-lib", async () => {
  const h = engine.load(await formPdf());
  engine.setField(h, "name", "김하나 Kim");
  engine.setField(h, "agree", true);
  engine.setField(h, "city", "Busan");
  assert.throws(() => engine.setField(h, "city", "Tokyo"), /없는 선택지/);
  assert.throws(() => engine.setField(h, "missing", "x"), /찾을 수 없습니다/);
  const form = (await PDFDocument.load(engine.save(h))).getForm();
  assert.equal(form.getTextField("name").getText(), "김하나 Kim");
  assert.equal(form.getCheckBox("agree").isChecked(), true);
  assert.deepEqual(form.getDropdown("city").getSelected(), ["Busan"]);
  engine.setField(h, "agree", false);
  assert.equal(engine.formFields(h).find((f) => f.name === "agree").checked, false);
  engine.close(h);
});

test("encryption round trip and errors for damaged files", async () => {
  const h = engine.load(await textPdf(1));
  engine.setPassword(h, "pw");
  const locked = engine.save(h);
  engine.close(h);
  assert.throws(() => engine.load(locked), (e) => e.code === "password");
  assert.throws(() => engine.load(locked, "nope"), (e) => e.code === "password");
  const h2 = engine.load(locked, "pw");
  engine.removePassword(h2);
  const open = await PDFDocument.load(engine.save(h2));
  assert.equal(open.isEncrypted, false);
  engine.close(h2);
  for (const bad of [new Uint8Array(0), new TextEncoder().encode("%PDF-1.7\ngarbage"), (await textPdf(1)).slice(0, 200)]) {
    assert.throws(() => engine.load(bad), /손상되었거나 PDF가 아닌 파일입니다/);
  }
});

test("pen strokes become one standard ink annotation that pdf-lib reads and PDFium draws", async () => {
  const h = engine.load(await textPdf(1));
  const blank = engine.render(h, 0, 300, 400);
  const strokes = [[[40, 100], [80, 140], [120, 100]], [[40, 60], [120, 60]]];
  engine.addInk(h, 0, strokes, { color: [255, 0, 0, 255], width: 3 });
  for (const bad of [[], [[]], [[[1, "x"]]], null]) assert.throws(() => engine.addInk(h, 0, bad), /그은 선이 없습니다/);
  assert.deepEqual(engine.annotations(h, 0).map((a) => a.subtype), [15]);
  const doc = await PDFDocument.load(engine.save(h));
  const annot = doc.context.lookup(doc.getPage(0).node.Annots().get(0));
  assert.equal(String(annot.get(PDFName.of("Subtype"))), "/Ink");
  const inkList = annot.lookup(PDFName.of("InkList")).asArray().map((s) => doc.context.lookup(s).asArray().map((n) => Math.round(n.asNumber())));
  assert.deepEqual(inkList, [[40, 100, 80, 140, 120, 100], [40, 60, 120, 60]]);
  assert.ok(annot.get(PDFName.of("AP")), "an appearance stream");
  // Drawn in red where there was white before.
  const img = engine.render(h, 0, 300, 400);
  let red = 0;
  for (let i = 0; i < img.data.length; i += 4) if (img.data[i] > 200 && img.data[i + 1] < 80 && blank.data[i + 1] > 200) red++;
  assert.ok(red > 100, `${red} red pixels`);
  engine.close(h);
});

test("recognised text shares one small font per document, also after the document is read again", async () => {
  const base = await textPdf(3);
  const words = [{ text: "안녕하세요", left: 30, right: 130, bottom: 100, top: 120 }, { text: "KAVU 문서", left: 30, right: 130, bottom: 60, top: 80 }];
  const more = [{ text: "다음 쪽, ©2026", left: 30, right: 130, bottom: 140, top: 160 }];
  const fontsOf = async (bytes) => {
    const doc = await PDFDocument.load(bytes);
    return doc.context.enumerateIndirectObjects().filter(([, o]) => o instanceof PDFDict && String(o.get(PDFName.of("FontName"))).includes("KavuRecognisedText")).length;
  };
  // [pages recognised in one sitting, then after saving and reading again, words there] → fonts in the file
  const cases = [
    [[0, 1, 2], [], words, 1],
    [[0], [1, 0], more, 1],
    [[0], [2], [{ text: "漢字", left: 30, right: 90, bottom: 20, top: 40 }], 2],
  ];
  for (const [first, later, laterWords, fonts] of cases) {
    let h = engine.load(base);
    for (const p of first) engine.addTextLayer(h, p, words);
    let saved = engine.save(h);
    engine.close(h);
    h = engine.load(saved);
    for (const p of later) engine.addTextLayer(h, p, laterWords);
    saved = engine.save(h);
    engine.close(h);
    assert.equal(await fontsOf(saved), fonts, JSON.stringify([first, later]));
    assert.ok(saved.length - base.length < 8000 * fonts, `${saved.length - base.length} bytes`);
    const file = path.join(os.tmpdir(), `kavu-ocr-${process.pid}.pdf`);
    fs.writeFileSync(file, saved);
    const text = execFileSync("pdftotext", [file, "-"], { encoding: "utf8" });
    fs.rmSync(file);
    assert.equal(text.split("안녕하세요").length - 1, first.length);
    for (const w of later.length ? laterWords : []) assert.equal(text.split(w.text).length - 1, later.length, w.text);
  }
});

test("a file cut short is recovered as far as its pages are whole", async () => {
  const full = await textPdf(6);
  const cases = [
    [0.9, 6, undefined],
    [0.5, 3, 3],
    [0.05, 0, undefined],
  ];
  for (const [part, pages, lost] of cases) {
    const cut = full.slice(0, Math.floor(full.length * part));
    if (!pages) {
      assert.throws(() => engine.load(cut), /손상되었거나 PDF가 아닌 파일입니다/);
      continue;
    }
    const h = engine.load(cut);
    assert.equal(engine.pageCount(h), pages, String(part));
    assert.equal(h.recovered.lost, lost);
    assert.match(engine.pageText(h, 0).text, /Page 1 alpha/);
    // What was recovered saves as a sound PDF.
    assert.equal((await PDFDocument.load(engine.save(h))).getPageCount(), pages);
    engine.close(h);
  }
});
