// Tracked changes and comments in the real site: shown in their authors' colours with change bars
// and balloons, decided from the ribbon's review group one at a time, over the selection or all
// at once (each one undoable step), and saved without the records of what was decided.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writerSite, exported, select } from './support.mjs';
import { docx, para, parts, partText } from './fixture.mjs';

const w = writerSite();
const W14 = 'http://schemas.microsoft.com/office/word/2010/wordml';
const COMMENTS = `<?xml version="1.0" encoding="UTF-8"?><w:comments xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:w14="${W14}"><w:comment w:id="0" w:author="김민지" w:date="2026-12-01T09:30:00Z" w:initials="김"><w:p w14:paraId="11111111"><w:r><w:t>근거를 확인해 주세요</w:t></w:r></w:p></w:comment><w:comment w:id="1" w:author="Ann Lee" w:date="2026-12-02T10:15:00Z"><w:p w14:paraId="22222222"><w:r><w:t>확인했습니다</w:t></w:r></w:p></w:comment></w:comments>`;
const EXTENDED = '<?xml version="1.0" encoding="UTF-8"?><w15:commentsEx xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml"><w15:commentEx w15:paraId="11111111" w15:done="0"/><w15:commentEx w15:paraId="22222222" w15:paraIdParent="11111111" w15:done="0"/></w15:commentsEx>';
const rel = (id, type, target) => `<Relationship Id="${id}" Type="${type}" Target="${target}"/>`;

const body = [
  // 0: an insertion by Ann and a deletion by Bo in one paragraph.
  '<w:p><w:r><w:t xml:space="preserve">앞 </w:t></w:r><w:ins w:id="1" w:author="Ann Lee" w:date="2026-12-01T00:00:00Z"><w:r><w:rPr><w:b/></w:rPr><w:t>넣은 글</w:t></w:r></w:ins><w:r><w:t xml:space="preserve"> 가운데 </w:t></w:r><w:del w:id="2" w:author="Bo Kim" w:date="2026-12-02T00:00:00Z"><w:r><w:delText>지운 글</w:delText></w:r></w:del><w:r><w:t xml:space="preserve"> 뒤</w:t></w:r></w:p>',
  // 1: a formatting change (was italic, now bold) and a comment anchored on a word.
  '<w:p><w:commentRangeStart w:id="0"/><w:r><w:rPr><w:b/><w:rPrChange w:id="3" w:author="Ann Lee"><w:rPr><w:i/></w:rPr></w:rPrChange></w:rPr><w:t>서식</w:t></w:r><w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r><w:r><w:t xml:space="preserve"> 바뀐 단락</w:t></w:r></w:p>',
  // 2: its paragraph mark deleted (accepting joins it with the next one).
  '<w:p><w:pPr><w:rPr><w:del w:id="4" w:author="Bo Kim" w:date="2026-12-03T00:00:00Z"/></w:rPr></w:pPr><w:r><w:t xml:space="preserve">이어질 </w:t></w:r></w:p>',
  para('다음 단락'),
  para('바뀌지 않은 단락'),
  // A table with a row inserted by Ann and one deleted by Bo.
  '<w:tbl><w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>행 1</w:t></w:r></w:p></w:tc></w:tr>'
    + '<w:tr><w:trPr><w:ins w:id="7" w:author="Ann Lee"/></w:trPr><w:tc><w:p><w:r><w:t>넣은 행</w:t></w:r></w:p></w:tc></w:tr>'
    + '<w:tr><w:trPr><w:cantSplit/><w:del w:id="8" w:author="Bo Kim"/></w:trPr><w:tc><w:p><w:r><w:t>지운 행</w:t></w:r></w:p></w:tc></w:tr></w:tbl>',
  // 5: text inserted by Ann and then deleted by Bo.
  '<w:p><w:r><w:t xml:space="preserve">겹친 </w:t></w:r><w:ins w:id="5" w:author="Ann Lee"><w:r><w:t xml:space="preserve">넣고 </w:t></w:r><w:del w:id="6" w:author="Bo Kim"><w:r><w:delText>지운</w:delText></w:r></w:del></w:ins></w:p>',
].join('');
const file = docx(body, {
  rels: [rel('rC', 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments', 'comments.xml'),
    rel('rX', 'http://schemas.microsoft.com/office/2011/relationships/commentsExtended', 'commentsExtended.xml')],
  extra: { 'word/comments.xml': COMMENTS, 'word/commentsExtended.xml': EXTENDED },
});

const press = (page, command) => page.click(`.w-ribbon button[data-command="${command}"]`);
const shown = (page) => page.evaluate(() => ({
  ins: [...document.querySelectorAll('.w-body .w-ins')].map((e) => [e.textContent, getComputedStyle(e).color, getComputedStyle(e).textDecorationLine]),
  del: [...document.querySelectorAll('.w-body .w-del')].map((e) => [e.textContent, getComputedStyle(e).color, getComputedStyle(e).textDecorationLine]),
  format: [...document.querySelectorAll('.w-body .w-fmtchange')].map((e) => e.textContent).join(''),
  pilcrows: document.querySelectorAll('.w-body .w-pilcrow.w-pm-del').length,
  bars: document.querySelectorAll('.w-change-bar').length,
  paragraphs: [...document.querySelectorAll('.w-body > p')].map((p) => p.textContent.replace(/¶/g, '')),
  rows: [...document.querySelectorAll('.w-column .w-body table.w-tbl tr')].map((tr) => `${tr.textContent}${tr.className ? `:${tr.className}` : ''}`),
}));

test('tracked changes and comments are shown: authors\' colours, change bars, balloons with replies', async () => {
  const { page, problems } = await w.mount(file, 'review.docx');
  const s = await shown(page);
  assert.deepEqual(s.ins.map((i) => [i[0], i[2]]), [['넣은 글', 'underline'], ['넣고 ', 'underline']]);
  assert.deepEqual(s.del.map((i) => [i[0], i[2]]), [['지운 글', 'line-through']]);
  assert.notEqual(s.ins[0][1], s.del[0][1], 'two authors, two colours');
  assert.equal(s.format, '서식');
  assert.equal(s.pilcrows, 1);
  assert.ok(s.bars >= 3, 'a bar beside each changed paragraph');
  // The bars stand in the left margin, outside the text.
  const inMargin = await page.evaluate(() => {
    const text = document.querySelector('.w-body').getBoundingClientRect().left;
    return [...document.querySelectorAll('.w-change-bar')].every((b) => b.getBoundingClientRect().right < text);
  });
  assert.ok(inMargin);
  const balloons = await page.evaluate(() => [...document.querySelectorAll('.w-balloon')].map((b) => ({
    text: b.innerText, replies: b.querySelectorAll('.w-reply').length,
    right: b.getBoundingClientRect().left >= document.querySelector('.w-page').getBoundingClientRect().right,
  })));
  assert.equal(balloons.length, 1, 'the reply sits inside its comment\'s balloon');
  assert.match(balloons[0].text, /김민지[\s\S]*2026-12-01 09:30[\s\S]*근거를 확인해 주세요[\s\S]*Ann Lee[\s\S]*2026-12-02 10:15[\s\S]*확인했습니다/);
  assert.equal(balloons[0].replies, 1);
  assert.ok(balloons[0].right, 'balloons stand beside the page');
  assert.equal(await page.evaluate(() => document.querySelector('.w-cmt').textContent), '서식');
  assert.deepEqual(problems, []);
  await page.close();
});

test('changes are accepted or rejected one at a time, over the selection and all at once, and saved', async () => {
  const { page, problems } = await w.mount(file, 'review.docx');
  // One change: the insertion at the caret is accepted and the caret moves on to the deletion.
  await select(page, '앞 ', 2);
  await press(page, 'review-accept');
  let s = await shown(page);
  assert.deepEqual(s.ins.map((i) => i[0]), ['넣고 '], 'only the insertion at the caret');
  assert.equal(s.paragraphs[0], '앞 넣은 글 가운데 지운 글 뒤');
  const sel = await page.evaluate(() => window.handle.getSelection());
  assert.equal(sel.to - sel.from, 1, 'the next change (the deletion) is selected');
  // ... and that deletion rejected: its text stays as ordinary text.
  await press(page, 'review-reject');
  s = await shown(page);
  assert.deepEqual(s.del, []);
  assert.equal(s.paragraphs[0], '앞 넣은 글 가운데 지운 글 뒤');
  // Undo brings the deletion back, one step per decision.
  await page.keyboard.press('Control+z');
  assert.equal((await shown(page)).del.length, 1);
  await page.keyboard.press('Control+y');
  assert.equal((await shown(page)).del.length, 0);
  // The selection: over paragraph 1 only, the formatting change rejected (italic again).
  await select(page, '서식', 0, ' 바뀐 단락', 6);
  await press(page, 'review-reject');
  s = await shown(page);
  assert.equal(s.format, '');
  assert.equal(s.pilcrows, 1, 'the change outside the selection stays');
  assert.equal(await page.evaluate(() => getComputedStyle([...document.querySelectorAll('.w-body > p')][1].querySelector('span[data-r]')).fontStyle), 'italic');
  // All the rest: the deleted paragraph mark is accepted and its paragraph runs on.
  await press(page, 'review-accept-all');
  s = await shown(page);
  assert.equal(s.pilcrows, 0);
  assert.equal(s.bars, 0);
  assert.deepEqual(s.paragraphs.slice(2), ['이어질 다음 단락', '바뀌지 않은 단락', '겹친 넣고 '], 'a deletion inside an insertion is accepted with it');
  assert.deepEqual(s.rows, ['행 1', '넣은 행'], 'the deleted row goes, the inserted one stays');

  const bytes = await exported(page);
  const xml = partText(bytes, 'word/document.xml');
  for (const gone of ['<w:ins ', '<w:del ', 'w:delText', 'w:rPrChange', '<w:trPr>']) assert.ok(!xml.includes(gone), gone);
  assert.match(xml, /<w:r><w:rPr><w:b\/><\/w:rPr><w:t[^>]*>넣은 글<\/w:t><\/w:r>/, 'the accepted insertion keeps its run');
  assert.match(xml, /<w:r><w:t[^>]*> 가운데 지운 글 뒤<\/w:t><\/w:r>/, 'the rejected deletion is ordinary text');
  assert.match(xml, /<w:rPr><w:i\/><\/w:rPr><w:t[^>]*>서식<\/w:t>/);
  assert.match(xml, /<w:t[^>]*>이어질 다음 단락<\/w:t>/, 'the paragraph runs on into the next');
  assert.ok(xml.includes(para('바뀌지 않은 단락')), 'an untouched paragraph keeps its bytes');
  assert.ok(xml.includes('<w:commentRangeStart w:id="0"/>') && xml.includes('<w:commentReference w:id="0"/>'), 'the comment stays anchored');
  const saved = parts(bytes), original = parts(file);
  for (const name of Object.keys(original)) if (name !== 'word/document.xml') assert.deepEqual(Buffer.from(saved[name]), Buffer.from(original[name]), name);
  assert.deepEqual(problems, []);
  await page.close();
});

test('reject all gives the text before the changes', async () => {
  const { page, problems } = await w.mount(file, 'review.docx');
  await press(page, 'review-reject-all');
  const s = await shown(page);
  assert.deepEqual([s.ins.length, s.del.length, s.format, s.pilcrows, s.bars], [0, 0, '', 0, 0]);
  assert.deepEqual(s.paragraphs.slice(0, 4), ['앞  가운데 지운 글 뒤', '서식 바뀐 단락', '이어질 ', '다음 단락']);
  assert.equal(s.paragraphs[5], '겹친 ');
  assert.deepEqual(s.rows, ['행 1', '지운 행']);
  const xml = partText(await exported(page), 'word/document.xml');
  assert.ok(!xml.includes('넣은 글') && !xml.includes('<w:del ') && !xml.includes('w:rPrChange') && !xml.includes('넣은 행'));
  assert.ok(xml.includes('<w:trPr><w:cantSplit/></w:trPr>'), 'a kept row keeps its other properties');
  assert.deepEqual(problems, []);
  await page.close();
});
