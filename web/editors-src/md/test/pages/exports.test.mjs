// Word, slide and text exports made by the studio in Chromium: diagrams drawn by mermaid and the
// document's pictures go in as pictures, formulas as equations, hidden markup never.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { unzipSync, strFromU8 } from 'fflate';
import { useStudio } from '../support/studio.mjs';

const s = useStudio();

const DATA_PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAIAAADwyuo0AAAAEElEQVR4nGOQkzsBRwzIHABkaggh4UPC6AAAAABJRU5ErkJggg==';
const DOC = `# Report

Intro <script>window.leak = "secret-script-body"</script> text.

<style>p { color: red } /* secret-style-body */</style>

![served picture](/fixtures/picture.png)

![inline picture](${DATA_PNG})

![nowhere](missing-picture.png)

$$
\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}
$$

\`\`\`mermaid
graph LR
  Start --> Finish
\`\`\`
`;

const pngSize = (b) => [b.readUInt32BE(16), b.readUInt32BE(20)];

test('Word export from the studio: the drawn diagram and the pictures embedded, the formula an equation', async () => {
  await s.fresh(null);
  await s.openText(DOC, 'report.md');
  const files = unzipSync(await s.exported('docx'));
  const xml = strFromU8(files['word/document.xml']);
  assert.ok(!/secret-|window\.leak|graph LR|Start --&gt;/.test(xml), 'no script or style body, no diagram source');
  assert.match(xml, /<m:oMath>[\s\S]*<m:nary>[\s\S]*∑[\s\S]*<m:f>/, 'the sum and the fraction as an equation');
  const media = Object.keys(files).filter((f) => f.startsWith('word/media/')).sort();
  const pngs = media.filter((f) => f.endsWith('.png')).map((f) => pngSize(Buffer.from(files[f])));
  // The served picture (40 × 20), the inline one (4 × 2) and the diagram's fallback, drawn at twice its size.
  assert.deepEqual(pngs.filter(([w]) => w <= 40).sort(), [[4, 2], [40, 20]]);
  assert.equal(pngs.length, 3);
  const svg = media.find((f) => f.endsWith('.svg'));
  assert.ok(svg, 'the diagram as SVG');
  assert.match(strFromU8(files[svg]), /Start[\s\S]*Finish/);
  assert.ok(!/foreignObject/.test(strFromU8(files[svg])), 'labels are SVG text');
  assert.match(xml, /nowhere/, 'a picture that cannot be read keeps its description');
  await s.page.close();
});

test('slide and text exports from the studio: pictures on the slides, formulas drawn or readable, no hidden markup', async () => {
  await s.fresh(null);
  await s.openText(DOC, 'report.md');
  const files = unzipSync(await s.exported('pptx'));
  const slides = Object.keys(files).filter((f) => /^ppt\/slides\/slide\d+\.xml$/.test(f));
  const text = slides.map((f) => strFromU8(files[f])).join('');
  assert.ok(!/secret-|window\.leak|graph LR/.test(text));
  assert.ok(!/∑/.test(text), 'the display formula is drawn, not written');
  assert.equal(Object.keys(files).filter((f) => /^ppt\/media\/.+\.png$/.test(f)).length, 4, 'two pictures, the diagram and the formula');
  const txt = (await s.exported('txt')).toString();
  assert.ok(!/secret-|window\.leak/.test(txt));
  assert.match(txt, /∑_\(i = 1\)ⁿ ?i = \(n\(n \+ 1\)\)\/2/);
  await s.page.close();
});
