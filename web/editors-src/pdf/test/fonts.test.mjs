// Fonts for PDFs that do not embed theirs: a Korean CID font is drawn only
// once PDFium has been given a Korean font, and is asked for until then.
// A process of its own: fonts given to PDFium stay for the module's life.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { init } from "@embedpdf/pdfium";
import { createEngine } from "../src/engine.js";
import { koreanPdf, textPdf } from "./fixtures.mjs";

const nm = (p) => new URL("../node_modules/" + p, import.meta.url);
const engine = createEngine(await init({ wasmBinary: fs.readFileSync(nm("@embedpdf/pdfium/dist/pdfium.wasm")) }));

// Dark pixels in the band where the text is drawn.
function inked(img) {
  let n = 0;
  for (let i = 0; i < img.data.length; i += 4) if (img.data[i] < 128 && img.data[i + 1] < 128 && img.data[i + 2] < 128) n++;
  return n;
}

test("a non-embedded Korean font is drawn with the Korean font once given", async () => {
  let h = engine.load(koreanPdf());
  assert.equal(engine.pageText(h, 0).text, "한글글자");
  assert.equal(inked(engine.render(h, 0, 240, 120)), 0);
  assert.deepEqual(engine.wantedFonts(), [400]);
  engine.close(h);

  // A Latin document asks for nothing.
  const latin = engine.load(await textPdf(1));
  engine.render(latin, 0, 300, 400);
  engine.close(latin);

  assert.throws(() => engine.installFont(new TextEncoder().encode("<!doctype html><title>KAVU</title>")), /글꼴 파일이 아닙니다/);
  engine.installFont(fs.readFileSync(nm("@embedpdf/fonts-kr/fonts/NotoSansKR-Regular.otf")), { weight: 400 });
  assert.deepEqual(engine.wantedFonts(), []);
  h = engine.load(koreanPdf());
  const n = inked(engine.render(h, 0, 240, 120));
  assert.ok(n > 300, `${n} dark pixels`);
  engine.close(h);
});
