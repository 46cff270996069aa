// Display formulas on the slides the studio exports: pictures drawn as the view draws them, sharp
// enough to print, in place of their linear text; inline formulas and unreadable TeX stay text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { unzipSync, strFromU8 } from 'fflate';
import { useStudio } from '../support/studio.mjs';

const s = useStudio();

const DOC = `# Formulas

## Display

Before the sum, with $x^2$ inline.

$$
\\sum_{k=1}^{n} k^3 = \\left(\\frac{n(n+1)}{2}\\right)^2
$$

\`\`\`math
\\int_0^1 \\sqrt{t}\\,dt
\`\`\`

## Broken

$$
\\notacommand{q}
$$
`;

const EMU_PER_PX = 9525; // 914400 EMU an inch, 96 CSS pixels an inch

// Each slide's text and its pictures ({png bytes, width and height on the slide in CSS pixels}).
function slides(files) {
  const names = Object.keys(files).filter((f) => /^ppt\/slides\/slide\d+\.xml$/.test(f))
    .sort((a, b) => Number(/(\d+)\.xml$/.exec(a)[1]) - Number(/(\d+)\.xml$/.exec(b)[1]));
  return names.map((f) => {
    const xml = strFromU8(files[f]);
    const rels = strFromU8(files[f.replace('slides/', 'slides/_rels/') + '.rels']);
    const text = [...xml.matchAll(/<a:t>([^<]*)<\/a:t>/g)].map((m) => m[1]).join(' ');
    const pictures = [...xml.matchAll(/<p:pic>[\s\S]*?<\/p:pic>/g)].map(([pic]) => {
      const id = /r:embed="([^"]+)"/.exec(pic)[1];
      const target = new RegExp(`Id="${id}"[^>]*Target="\\.\\./media/([^"]+)"`).exec(rels)
        || new RegExp(`Target="\\.\\./media/([^"]+)"[^>]*Id="${id}"`).exec(rels);
      const [, cx, cy] = /<a:ext cx="(\d+)" cy="(\d+)"/.exec(pic);
      return { png: Buffer.from(files[`ppt/media/${target[1]}`]), w: Number(cx) / EMU_PER_PX, h: Number(cy) / EMU_PER_PX };
    });
    return { text, pictures };
  });
}

const pngSize = (b) => [b.readUInt32BE(16), b.readUInt32BE(20)];

// A PNG read back in the page: the share of dark pixels (a picture, not a blank box) and the
// longest run of dark pixels in a row, as a share of the width (a fraction bar: the formula
// typeset, not its text laid out in a line).
const ink = (png) => s.page.evaluate(async (b64) => {
  const img = new Image();
  img.src = `data:image/png;base64,${b64}`;
  await img.decode();
  const c = document.createElement('canvas');
  [c.width, c.height] = [img.naturalWidth, img.naturalHeight];
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  const d = g.getImageData(0, 0, c.width, c.height).data;
  let dark = 0;
  let bar = 0;
  for (let y = 0; y < c.height; y++) {
    let run = 0;
    for (let x = 0; x < c.width; x++) {
      const i = (y * c.width + x) * 4;
      run = d[i + 3] > 128 && d[i] < 100 ? run + 1 : 0;
      if (run) dark++;
      bar = Math.max(bar, run);
    }
  }
  return { dark: dark / (c.width * c.height), bar: bar / c.width };
}, png.toString('base64'));

test('display formulas become sharp pictures on their slide; inline and unreadable ones stay text', async () => {
  await s.fresh(null);
  await s.openText(DOC, 'formulas.md');
  const bytes = await s.exported('pptx');
  const all = slides(unzipSync(bytes));
  const display = all.find((x) => /Display/.test(x.text));
  const broken = all.find((x) => /Broken/.test(x.text));

  assert.equal(display.pictures.length, 2, 'the $$ formula and the math block');
  for (const [name, p] of [['sum', display.pictures[0]], ['integral', display.pictures[1]]]) {
    const [pw, ph] = pngSize(p.png);
    assert.ok(pw / p.w >= 3 && ph / p.h >= 3, `${name}: ${pw}×${ph} pixels for ${p.w}×${p.h} on the slide (300 dpi)`);
    assert.ok(p.w > 40 && p.w < 864 && p.h > 20 && p.h < 360, `${name}: sized to the formula, ${p.w}×${p.h}`);
    const { dark } = await ink(p.png);
    assert.ok(dark > 0.01 && dark < 0.5, `${name}: drawn (${dark} of the pixels dark)`);
  }
  const { bar } = await ink(display.pictures[0].png);
  assert.ok(bar > 0.15, `the sum's fraction bar is drawn (longest dark row ${bar} of the width)`);
  assert.ok(display.pictures[0].w > display.pictures[1].w, 'the longer formula is the wider picture');

  assert.match(display.text, /Before the sum/);
  assert.match(display.text, /x²/, 'the inline formula in its linear form');
  assert.ok(!/∑|∫|√|frac|sum_/.test(display.text), `no linear copy of a drawn formula: ${display.text}`);

  assert.equal(broken.pictures.length, 0);
  assert.match(broken.text, /notacommand/, 'TeX that cannot be drawn keeps its text');
  await s.page.close();

  // LibreOffice as an independent reader: the two pictures on the second slide at print
  // resolution, no formula text beside them.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-md-pptx-math-'));
  try {
    fs.writeFileSync(path.join(dir, 'formulas.pptx'), bytes);
    execFileSync('soffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', dir, path.join(dir, 'formulas.pptx')],
      { stdio: 'ignore', timeout: 180000 });
    const pdf = path.join(dir, 'formulas.pdf');
    const images = execFileSync('pdfimages', ['-list', pdf]).toString().split('\n').slice(2).map((l) => l.trim().split(/\s+/))
      .filter((c) => c[2] === 'image').map((c) => ({ page: Number(c[0]), ppi: Number(c[12]) }));
    assert.deepEqual(images.map((i) => i.page), [2, 2]);
    assert.ok(images.every((i) => i.ppi >= 290), `pictures at print resolution: ${images.map((i) => i.ppi)}`);
    const text = execFileSync('pdftotext', ['-f', '2', '-l', '2', pdf, '-']).toString();
    assert.ok(/Before the sum/.test(text) && !/∑|∫|√/.test(text), text);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
