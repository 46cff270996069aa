// How a document looks beside Word's drawing of it: paragraph borders and shading (one box round
// paragraphs with the same borders), contextual spacing, character spacing, symbol-font and
// picture bullets, and the document's default font.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite } from './support.mjs';
import { docx, para, png } from './fixture.mjs';

const w = writerSite();
const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';

// No font in the defaults: Word sets such text in Times New Roman.
const styles = `<?xml version="1.0" encoding="UTF-8"?><w:styles xmlns:w="${W}"><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults>`
  + '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:pPr><w:spacing w:after="300"/></w:pPr></w:style>'
  + '<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/><w:basedOn w:val="Normal"/><w:pPr><w:ind w:left="720"/><w:contextualSpacing/></w:pPr></w:style></w:styles>';
const numbering = `<?xml version="1.0" encoding="UTF-8"?><w:numbering xmlns:w="${W}" xmlns:v="urn:schemas-microsoft-com:vml" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">`
  + '<w:numPicBullet w:numPicBulletId="0"><w:pict><v:shape style="width:9pt;height:9pt"><v:imagedata r:id="rB"/></v:shape></w:pict></w:numPicBullet>'
  + '<w:abstractNum w:abstractNumId="0">'
  + '<w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="&#xF0B7;"/><w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr><w:rPr><w:rFonts w:ascii="Symbol" w:hAnsi="Symbol"/></w:rPr></w:lvl>'
  + '<w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/><w:lvlText w:val="&#xF0FC;"/><w:pPr><w:ind w:left="1440" w:hanging="360"/></w:pPr><w:rPr><w:rFonts w:ascii="Wingdings" w:hAnsi="Wingdings"/></w:rPr></w:lvl>'
  + '<w:lvl w:ilvl="2"><w:numFmt w:val="bullet"/><w:lvlText w:val="&#xF0D8;"/><w:lvlPicBulletId w:val="0"/><w:pPr><w:ind w:left="2160" w:hanging="360"/></w:pPr><w:rPr><w:rFonts w:ascii="Wingdings" w:hAnsi="Wingdings"/></w:rPr></w:lvl>'
  + '</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>';

const border = '<w:pBdr><w:top w:val="single" w:sz="12" w:space="4" w:color="FF0000"/><w:bottom w:val="single" w:sz="12" w:space="4" w:color="FF0000"/><w:left w:val="single" w:sz="12" w:space="4" w:color="FF0000"/></w:pBdr><w:shd w:val="clear" w:color="auto" w:fill="DDEEFF"/>';
const item = (text, lvl) => para(text, `<w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="${lvl}"/><w:numId w:val="1"/></w:numPr>`);
const body = [
  para('Plain first'),
  para('Boxed one', border),
  para('Boxed two', border),
  para('After the box'),
  item('Symbol bullet', 0),
  item('Wingdings bullet', 1),
  item('Picture bullet', 2),
  para('Wide', '', '<w:spacing w:val="60"/>'),
  para('Narrow', '', '<w:w w:val="50"/>'),
].join('');

const file = docx(body, {
  extra: {
    'word/styles.xml': styles,
    'word/numbering.xml': numbering,
    'word/_rels/numbering.xml.rels': '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rB" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/bullet.png"/></Relationships>',
    'word/media/bullet.png': png(12, 12),
  },
});

test('borders, shading, contextual spacing, character spacing, bullets and the default font are drawn as Word draws them', async () => {
  const { page, problems } = await w.mount(file, 'look.docx');
  const seen = await page.evaluate(() => {
    const ps = [...document.querySelectorAll('.w-body > p')];
    const byText = (t) => ps.find((p) => p.textContent.includes(t));
    const box = (t) => {
      const p = byText(t);
      const cs = getComputedStyle(p);
      const r = p.getBoundingClientRect();
      const textRange = document.createRange();
      textRange.selectNodeContents(p.querySelector('span:not(.w-list-label)') || p);
      return {
        top: r.top, bottom: r.bottom, left: r.left, textLeft: textRange.getBoundingClientRect().left,
        textTop: textRange.getBoundingClientRect().top, textBottom: textRange.getBoundingClientRect().bottom,
        layers: cs.backgroundImage.split('linear-gradient').length - 1,
        padTop: parseFloat(cs.paddingTop), padBottom: parseFloat(cs.paddingBottom),
        font: cs.fontFamily, spacing: cs.letterSpacing, align: cs.textAlign,
      };
    };
    const label = (t) => {
      const l = byText(t).querySelector('.w-list-label');
      return { text: l.textContent, img: !!l.querySelector('img[src^="blob:"]') };
    };
    const run = (t) => { const s = [...byText(t).querySelectorAll('span')].find((x) => x.textContent === t); return getComputedStyle(s).letterSpacing; };
    return {
      first: box('Plain first'), one: box('Boxed one'), two: box('Boxed two'), after: box('After the box'),
      items: ['Symbol bullet', 'Wingdings bullet', 'Picture bullet'].map(box),
      labels: ['Symbol bullet', 'Wingdings bullet', 'Picture bullet'].map(label),
      wide: run('Wide'), narrow: run('Narrow'), plain: run('Plain first'),
    };
  });
  // The first paragraph, drawn before any other, takes the document's styles too.
  assert.match(seen.first.font, /^"Times New Roman", "Liberation Serif"/);
  assert.notEqual(seen.first.align, 'justify');
  assert.equal(seen.first.padBottom, 20);
  // One box: a top border, shading and a left border on the first; the bottom border, no
  // space between, on the second (its space before and after inside the box).
  assert.equal(seen.one.layers, 3, 'top, left, shading');
  assert.equal(seen.two.layers, 3, 'bottom, left, shading');
  assert.ok(Math.abs(seen.two.top - seen.one.bottom) < 0.5, 'the two boxed paragraphs touch');
  // The left border sits outside the text: text stays at the indent, the box reaches left of it.
  assert.ok(Math.abs(seen.one.textLeft - seen.first.textLeft) < 0.5, 'boxed text keeps its indent');
  assert.ok(seen.first.left - seen.one.left > 6, 'left border and its space drawn in the margin');
  // Top border: 1.5 pt line + 4 pt space above the text; the bottom one on the second paragraph.
  assert.ok(seen.one.padTop >= 7.3 && seen.one.padTop < 8.5, `top pad ${seen.one.padTop}`);
  assert.ok(seen.two.padBottom >= 20 + 7.3, `bottom pad ${seen.two.padBottom}`);
  assert.equal(seen.one.padBottom, 20, 'the space after stays inside the joined box');
  // Contextual spacing: list items of one style have no space between them; the last keeps its after.
  assert.equal(seen.items[0].padBottom, 0);
  assert.equal(seen.items[1].padTop, 0);
  assert.equal(seen.items[1].padBottom, 0);
  assert.ok(Math.abs(seen.items[1].top - seen.items[0].bottom) < 0.5);
  assert.equal(seen.items[2].padBottom, 20, 'the item before a paragraph of another style keeps its space after');
  assert.deepEqual(seen.labels.map((l) => [l.text, l.img]), [['•', false], ['✓', false], ['', true]]);
  // Expanded by 3 pt (4 px); condensed to half width.
  assert.equal(seen.wide, '4px');
  assert.ok(parseFloat(seen.narrow) < -3, `narrow spacing ${seen.narrow}`);
  assert.equal(seen.plain, 'normal');
  assert.deepEqual(problems, []);
});

// Content controls are kept as they are, yet their paragraphs still break across pages: a cover
// control ending in a page break starts the next page, and a long one (a table of contents)
// runs on over the next pages inside their text areas.
test('kept content controls break between their paragraphs and after a page break inside them', async () => {
  const sdt = (inner) => `<w:sdt><w:sdtPr><w:id w:val="1"/></w:sdtPr><w:sdtContent>${inner}</w:sdtContent></w:sdt>`;
  const lines = Array.from({ length: 70 }, (_, i) => para(`Contents line ${i + 1}`)).join('');
  const file2 = docx(para('Cover') + sdt(`${para('')}<w:p><w:r><w:br w:type="page"/></w:r></w:p>`) + sdt(lines) + para('After the contents'));
  const { page, problems } = await w.mount(file2, 'controls.docx');
  const seen = await page.evaluate(() => {
    const pages = [...document.querySelectorAll('.w-pages > .w-page:not(.w-measure)')].map((p) => p.getBoundingClientRect());
    const pageOf = (r) => pages.findIndex((p) => r.top >= p.top - 1 && r.bottom <= p.bottom + 1);
    const ps = [...document.querySelectorAll('.w-body p')].filter((p) => /Contents line|After the contents/.test(p.textContent));
    // 1440 twips = 96 px margins.
    const inside = ps.every((p) => { const r = p.getBoundingClientRect(); const g = pages[pageOf(r)]; return g && r.top >= g.top + 95 && r.bottom <= g.bottom - 95; });
    return { pages: pages.length, first: pageOf(ps[0].getBoundingClientRect()), last: pageOf(ps[ps.length - 1].getBoundingClientRect()), inside };
  });
  assert.equal(seen.first, 1, 'the contents start on the second page');
  assert.ok(seen.last >= 2, `the contents run on to a third page (last on ${seen.last + 1})`);
  assert.equal(seen.pages, seen.last + 1);
  assert.ok(seen.inside, 'every line inside a text area');
  assert.deepEqual(problems, []);
});
