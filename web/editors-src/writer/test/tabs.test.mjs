// Tab stops and leaders as Word places them: the paragraph's and its style's stops, the
// document's default stop, left/centre/right/decimal alignment, leaders, and a typed tab saved.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite, exported } from './support.mjs';
import { docx, partText } from './fixture.mjs';

const w = writerSite();
const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const tabs = (...stops) => `<w:tabs>${stops.map(([val, pos, ldr]) => `<w:tab w:val="${val}"${ldr ? ` w:leader="${ldr}"` : ''} w:pos="${pos}"/>`).join('')}</w:tabs>`;
const line = (ppr, ...pieces) => `<w:p><w:pPr>${ppr}</w:pPr>${pieces.map((s, i) => `${i ? '<w:r><w:tab/></w:r>' : ''}<w:r><w:t xml:space="preserve">${s}</w:t></w:r>`).join('')}</w:p>`;
const styles = `<?xml version="1.0" encoding="UTF-8"?><w:styles xmlns:w="${W}"><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style><w:style w:type="paragraph" w:styleId="TOC1"><w:name w:val="toc 1"/><w:basedOn w:val="Normal"/><w:pPr><w:tabs><w:tab w:val="right" w:leader="dot" w:pos="9026"/></w:tabs></w:pPr></w:style></w:styles>`;

// Each case: the paragraph, the text whose place is checked, which edge of it, and where that
// edge must be (px from the text column's left edge; 15 twips to the pixel).
const CASES = [
  ['default stop of the document (800 twips)', line('', 'ab', 'DEF'), 'DEF', 'left', 800 / 15],
  ['default stops continue past the text', line('', 'a', 'b', 'GHI'), 'GHI', 'left', 1600 / 15],
  ['left stop', line(tabs(['left', 2880]), '', 'LEFT'), 'LEFT', 'left', 2880 / 15],
  ['centre stop', line(tabs(['center', 4513]), 'x', 'CENTRE'), 'CENTRE', 'centre', 4513 / 15],
  ['right stop of the style with a dot leader (a contents line)', line('<w:pStyle w:val="TOC1"/>', 'Chapter one', '17'), '17', 'right', 9026 / 15],
  ['decimal stop', line(tabs(['decimal', 4000]), 'Total', '1234.50'), '1234', 'right', 4000 / 15],
  ['a stop the paragraph clears falls back to the next', line(`<w:pStyle w:val="TOC1"/>${tabs(['clear', 9026], ['right', 6000, 'hyphen'])}`, 'x', 'CLR'), 'CLR', 'right', 6000 / 15],
  ['hanging indent is a stop of its own', line('<w:ind w:left="1440" w:hanging="720"/>', '1.', 'HANG'), 'HANG', 'left', 1440 / 15],
];

const file = docx(CASES.map((c) => c[1]).join(''), {
  rels: ['<Relationship Id="rT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>'],
  extra: { 'word/styles.xml': styles, 'word/settings.xml': `<?xml version="1.0" encoding="UTF-8"?><w:settings xmlns:w="${W}"><w:defaultTabStop w:val="800"/></w:settings>` },
});

test('tabs go to the paragraph\'s, the style\'s and the default stops, aligned and with leaders', async () => {
  const { page, problems } = await w.mount(file, 'tabs.docx');
  const placed = await page.evaluate((cases) => cases.map(([, , text, edge]) => {
    const body = document.querySelector('.w-body');
    const walk = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      const at = n.data.indexOf(text);
      if (at < 0) continue;
      const r = document.createRange();
      r.setStart(n, at);
      r.setEnd(n, at + text.length);
      const box = r.getBoundingClientRect();
      const p = n.parentElement.closest('p');
      const left = p.getBoundingClientRect().left;
      const tab = [...p.querySelectorAll('.w-tab')].pop();
      const x = edge === 'left' ? box.left : edge === 'right' ? box.right : (box.left + box.right) / 2;
      return { x: x - left, leader: tab ? tab.dataset.leader || '' : null };
    }
    return null;
  }), CASES);
  CASES.forEach(([name, , , , want], i) => {
    assert.ok(placed[i], name);
    assert.ok(Math.abs(placed[i].x - want) < 1.5, `${name}: at ${placed[i].x.toFixed(1)} px, wanted ${want.toFixed(1)}`);
  });
  assert.equal(placed[4].leader, 'dot');
  assert.equal(placed[6].leader, 'hyphen');
  assert.equal(placed[0].leader, '');
  assert.deepEqual(problems, []);
});

test('the Tab key types a tab that is saved as one, the paragraph\'s stops kept', async () => {
  const { page, problems } = await w.mount(file, 'tabs.docx');
  await page.evaluate(() => {
    const walk = document.createTreeWalker(document.querySelector('.w-body'), NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      if (!n.data.includes('Total')) continue;
      const range = document.createRange();
      range.setStart(n, n.data.indexOf('Total') + 5);
      document.querySelector('.w-body').focus();
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return;
    }
  });
  await page.keyboard.press('Tab');
  await page.keyboard.insertText('X');
  await page.waitForTimeout(300);
  const xml = partText(await exported(page), 'word/document.xml');
  assert.match(xml, /<w:tabs><w:tab w:val="decimal" w:pos="4000"\/><\/w:tabs>.*Total<\/w:t><w:tab\/><w:t xml:space="preserve">X<\/w:t>/);
  // Every other paragraph is the very element it was.
  assert.ok(xml.includes('<w:t xml:space="preserve">Chapter one</w:t></w:r><w:r><w:tab/></w:r>'));
  assert.deepEqual(problems, []);
});
