// The benchmarks' 100-page document, written by the engine: paragraphs of Korean and Latin text.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { initSync, HwpDocument } from '@rhwp/core';

const HERE = path.dirname(fileURLToPath(import.meta.url));

export function hundredPages() {
  initSync({ module: fs.readFileSync(path.join(HERE, '..', 'node_modules', '@rhwp', 'core', 'rhwp_bg.wasm')) });
  const d = HwpDocument.createEmpty();
  d.createBlankDocument();
  d.beginBatch();
  const line = (n) => `${n}. 한글 문서 편집기의 성능을 재는 문단입니다. The quick brown fox jumps over the lazy dog ${n}. `.repeat(3);
  for (let p = 0; p < 1000; p++) {
    if (p > 0) d.splitParagraph(0, p - 1, d.getParagraphLength(0, p - 1));
    d.insertText(0, p, 0, line(p + 1));
  }
  d.endBatch();
  const pages = d.pageCount();
  const bytes = Buffer.from(d.exportHwp());
  d.free();
  return { bytes, pages };
}
