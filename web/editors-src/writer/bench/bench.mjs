// Speed of the Word-processing editor against anchors measured in the same run:
//   - a docx of about 300 pages (text, tables, pictures; made here), opened in the editor through
//     the real site: time to the first page painted, against LibreOffice's headless load of the
//     same file (soffice --convert-to odt, process start included);
//   - typing on page 200 of it: keystroke to the next frame painted (the frame that holds the
//     edit and its layout), median and 95th percentile, against the same on a one-page document;
//     and Enter and Backspace there (a paragraph split and joined), median and 95th percentile.
// Usage: KAVU_WEBROOT=<built tree> node bench/bench.mjs [--paragraphs 2500] [--runs 3] [--keys 40]
//        [--typing-only]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { zipSync, strToU8 } from 'fflate';
import { png } from '../test/fixture.mjs';
import { startServer } from '../../../test/support/server.mjs';
import { launch } from '../../../test/support/browser.mjs';
import { open as openIn, caretOnPage, typeKeys, median, p95 } from './harness.mjs';

const arg = (name, def) => { const i = process.argv.indexOf(name); return i > 0 ? process.argv[i + 1] : def; };
const paragraphs = Number(arg('--paragraphs', 2500));
const runs = Number(arg('--runs', 3));
const keys = Number(arg('--keys', 40));
const webroot = process.env.KAVU_WEBROOT;
// Typing alone (no LibreOffice anchor, no first-page figure): for quick rounds while working.
const typingOnly = process.argv.includes('--typing-only');

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

const SENTENCES = [
  '문서 편집기는 쪽을 인쇄되는 모습 그대로 보여 주어야 합니다.',
  'The quick brown fox jumps over the lazy dog while the report is being written.',
  '표와 그림이 섞인 긴 문서에서도 글자를 치는 대로 바로 화면에 나타나야 합니다.',
  'Each section of the report states its findings, its sources and the next steps.',
  '회의 결과는 다음 주까지 정리하여 모든 부서에 공유하기로 하였습니다.',
];
const text = (i) => Array.from({ length: 5 }, (_, k) => SENTENCES[(i + k) % SENTENCES.length]).join(' ');
const run = (s, rpr = '') => `<w:r>${rpr ? `<w:rPr>${rpr}</w:rPr>` : ''}<w:t xml:space="preserve">${s}</w:t></w:r>`;

export function bigDocx(count) {
  const body = [];
  for (let i = 0; i < count; i++) {
    if (i % 50 === 0) body.push(`<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr>${run(`${i / 50 + 1}장. 보고서의 한 부분`)}</w:p>`);
    body.push(`<w:p>${run(text(i))}${i % 7 === 3 ? run(' 강조한 문장도 있습니다.', '<w:b/>') : ''}</w:p>`);
    if (i % 20 === 10) {
      const rows = Array.from({ length: 8 }, (_, r) => `<w:tr>${[0, 1, 2].map((c) => `<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr><w:p>${run(r === 0 ? `항목 ${c + 1}` : `${i}-${r}-${c} 값`)}</w:p></w:tc>`).join('')}</w:tr>`);
      body.push(`<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/><w:tblBorders><w:top w:val="single" w:sz="4"/><w:left w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/><w:right w:val="single" w:sz="4"/><w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>${rows.join('')}</w:tbl>`);
    }
    if (i % 25 === 5) {
      body.push(`<w:p><w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="${320 * 9525}" cy="${160 * 9525}"/><wp:docPr id="${i + 1}" name="그림 ${i + 1}"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr><pic:cNvPr id="${i + 1}" name="p"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rP${i % 3}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${320 * 9525}" cy="${160 * 9525}"/></a:xfrm><a:prstGeom prst="rect"/></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>`);
    }
  }
  const files = {
    '[Content_Types].xml': '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>',
    '_rels/.rels': '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    'word/_rels/document.xml.rels': `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rS" Type="${R}/styles" Target="styles.xml"/>${[0, 1, 2].map((k) => `<Relationship Id="rP${k}" Type="${R}/image" Target="media/p${k}.png"/>`).join('')}</Relationships>`,
    'word/styles.xml': `<?xml version="1.0" encoding="UTF-8"?><w:styles xmlns:w="${W}"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Sans" w:eastAsia="Noto Sans CJK KR"/><w:sz w:val="22"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:pPr><w:keepNext/><w:spacing w:before="240"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style></w:styles>`,
    'word/document.xml': `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="${W}" xmlns:r="${R}" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body>${body.join('')}<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720"/></w:sectPr></w:body></w:document>`,
  };
  [[320, 160], [300, 150], [280, 140]].forEach(([w, h], k) => { files[`word/media/p${k}.png`] = png(w, h); });
  const entries = {};
  for (const [name, v] of Object.entries(files)) entries[name] = typeof v === 'string' ? strToU8(v) : new Uint8Array(v);
  return Buffer.from(zipSync(entries));
}


if (process.argv[1] && import.meta.url === `file://${path.resolve(process.argv[1])}`) {
  if (!webroot) { console.error('usage: KAVU_WEBROOT=… node bench/bench.mjs'); process.exit(2); }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-writer-bench-'));
  const big = path.join(work, 'big.docx');
  fs.writeFileSync(big, bigDocx(paragraphs));
  const small = bigDocx(4);

  const libreoffice = () => {
    const t0 = performance.now();
    execFileSync('soffice', [`-env:UserInstallation=file://${work}/profile`, '--headless', '--convert-to', 'odt', '--outdir', path.join(work, 'lo'), big], { stdio: 'ignore' });
    return performance.now() - t0;
  };

  const server = await startServer({ root: webroot });
  const browser = await launch();
  const page = await (await browser.newContext({ viewport: { width: 1280, height: 900 } })).newPage();
  await page.goto(`${server.origin}/licenses`);

  const lo = [], first = [], bigKeys = [], bigSplits = [], smallKeys = [];
  let pages = 0;
  for (let i = 0; i < runs; i++) {
    if (!typingOnly) lo.push(libreoffice());
    const r = await openIn(page, fs.readFileSync(big));
    first.push(r.first);
    pages = r.pages;
    await caretOnPage(page, 200);
    bigKeys.push(...await typeKeys(page, keys));
    // A paragraph split and joined again: every page after it moves and back.
    bigSplits.push(...await typeKeys(page, Math.max(2, keys >> 1), ['Enter', 'Backspace']));
    await openIn(page, small);
    await caretOnPage(page, 1);
    smallKeys.push(...await typeKeys(page, keys));
  }
  await browser.close();
  await server.close();
  fs.rmSync(work, { recursive: true, force: true });
  console.log(JSON.stringify({
    paragraphs, pages, runs, load: os.loadavg()[0].toFixed(1),
    ...(typingOnly ? {} : { libreofficeLoadMs: Math.round(median(lo)), firstPageMs: Math.round(median(first)), firstPageRatio: +(median(first) / median(lo)).toFixed(3) }),
    typingPage200MedianMs: +median(bigKeys).toFixed(1), typingPage200P95Ms: +p95(bigKeys).toFixed(1),
    enterBackspacePage200MedianMs: +median(bigSplits).toFixed(1), enterBackspacePage200P95Ms: +p95(bigSplits).toFixed(1),
    typingOnePageMedianMs: +median(smallKeys).toFixed(1), typingOnePageP95Ms: +p95(smallKeys).toFixed(1),
    typingRatio: +(median(bigKeys) / median(smallKeys)).toFixed(2),
  }));
}
