// Editing in the studio through its own buttons, view and panels, in Chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useStudio, fixture } from '../support/studio.mjs';

const s = useStudio();
const quiet = () => s.problems.filter((p) => !/status of 404/.test(p));

test('insert buttons: typing after a table fills its first cell, blocks in a row stand apart', async () => {
  const frame = await s.fresh(null);
  await frame.click('.cm-content');
  await s.page.keyboard.type('Intro');
  await frame.click('button.md-table');
  await s.page.keyboard.type('Hello');
  await frame.click('button.md-formula');
  await s.page.keyboard.type('a^2');
  await frame.click('button.md-diagram');
  await frame.click('button.md-table');
  assert.equal(await s.text(), [
    'Intro', '', '| Hello | 제목 |', '| --- | --- |', '| 내용 | 내용 |', '', '$$', 'a^2', '$$', '',
    '```mermaid', 'graph LR', '  A --> B', '```', '', '| 제목 | 제목 |', '| --- | --- |', '| 내용 | 내용 |', '',
  ].join('\n'));
  // The view shows one table, one formula, one diagram and a second table: nothing nested.
  await frame.waitForFunction(() => document.querySelectorAll('.markdown-body table').length === 2, null, { timeout: 10000 });
  assert.deepEqual(await frame.evaluate(() => ['table', '.katex-display', '.md-mermaid'].map((q) => document.querySelectorAll(`.markdown-body ${q}`).length)), [2, 1, 1]);
  assert.equal(await frame.textContent('.markdown-body table th'), 'Hello');
  assert.deepEqual(quiet(), []);
  await s.page.close();

  // The placeholders are written in the interface language.
  const en = await s.fresh(null, { locale: 'en' });
  await en.click('.cm-content');
  await en.click('button.md-table');
  assert.equal(await s.text(), '| Heading | Heading |\n| --- | --- |\n| Text | Text |\n');
  await s.page.close();
});

test('task boxes tick in the view and in the source, but not while reading', async () => {
  const frame = await s.fresh(null);
  await s.openText('# Tasks\n\n- [ ] first\n- [x] second\n  - [ ] nested\n\n> 1. [ ] quoted\n');
  const boxes = '.markdown-body input.task-list-item-checkbox';
  await frame.waitForSelector(`${boxes}:not([disabled])`);
  const box = (i) => frame.locator(boxes).nth(i);
  await box(0).click();
  await frame.waitForFunction(() => document.querySelectorAll('.markdown-body input.task-list-item-checkbox:checked').length === 2);
  await box(1).click();
  await box(2).click();
  await box(3).click();
  await frame.waitForFunction(() => document.querySelectorAll('.markdown-body input.task-list-item-checkbox:checked').length === 3);
  assert.equal(await s.text(), '# Tasks\n\n- [x] first\n- [ ] second\n  - [x] nested\n\n> 1. [x] quoted\n');
  assert.equal(await s.page.evaluate(() => handle.isDirty()), true);

  await s.page.evaluate(() => handle.setReadOnly(true));
  assert.equal(await box(0).isDisabled(), true);
  await box(0).click({ force: true });
  assert.equal(await s.text(), '# Tasks\n\n- [x] first\n- [ ] second\n  - [x] nested\n\n> 1. [x] quoted\n');
  assert.deepEqual(quiet(), []);
  await s.page.close();
});

test('headings get ids: a table of contents moves the view, and the HTML export keeps them', async () => {
  const frame = await s.fresh(null);
  const filler = Array.from({ length: 80 }, (_, i) => `Paragraph ${i} of the opening.`).join('\n\n');
  await s.openText(`# 목차\n\n- [Last part](#last-part)\n- [둘째 장: 끝](#둘째-장-끝)\n\n${filler}\n\n## Last part\n\n${filler}\n\n## 둘째 장: 끝!\n\n${filler}\n\n## Last part\n`);
  await frame.waitForSelector('.markdown-body h2#last-part');
  assert.deepEqual(await frame.evaluate(() => [...document.querySelectorAll('.markdown-body [id]')].filter((e) => /^H\d$/.test(e.tagName)).map((e) => e.id)),
    ['목차', 'last-part', '둘째-장-끝', 'last-part-1']);
  const inView = (sel) => frame.evaluate((q) => {
    const r = document.querySelector(q).getBoundingClientRect();
    const pane = document.querySelector('.md-preview').getBoundingClientRect();
    return r.top >= pane.top - 1 && r.top < pane.top + 40;
  }, sel);
  assert.equal(await inView('.markdown-body h2#last-part'), false);
  // Checked after the editor beside it has settled: its own scrolling must not pull the view away.
  await frame.click('.markdown-body a[href="#last-part"]');
  await s.page.waitForTimeout(600);
  assert.equal(await inView('.markdown-body h2#last-part'), true);
  await frame.evaluate(() => { document.querySelector('.md-preview').scrollTop = 0; });
  await frame.click('.markdown-body li:nth-child(2) a');
  await s.page.waitForTimeout(600);
  assert.equal(await inView('.markdown-body [id="둘째-장-끝"]'), true);
  assert.equal(frame.url().includes('#'), false, 'the frame never navigates');

  const html = (await s.exported('html')).toString();
  assert.match(html, /<h2 [^>]*id="last-part"[^>]*>Last part<\/h2>/);
  assert.match(html, /<h2 [^>]*id="둘째-장-끝"/);
  assert.match(html, /<a href="#last-part">Last part<\/a>/);
  assert.deepEqual(quiet(), []);
  await s.page.close();
});

test('code blocks are coloured by their language, in the view, the source and the HTML export', async () => {
  const frame = await s.fresh(null);
  await s.openText('# Code\n\n```js\nconst answer = "yes"; // why\n```\n\n```\nplain block\n```\n');
  await frame.waitForSelector('.markdown-body pre code .tok-keyword');
  const colours = await frame.evaluate(() => {
    const code = document.querySelector('.markdown-body pre code');
    const c = (q) => getComputedStyle(code.querySelector(q)).color;
    return { keyword: c('.tok-keyword'), string: c('.tok-string'), comment: c('.tok-comment'), plain: getComputedStyle(code).color, text: code.textContent };
  });
  assert.equal(colours.text, 'const answer = "yes"; // why\n');
  assert.equal(new Set([colours.keyword, colours.string, colours.comment, colours.plain]).size, 4, JSON.stringify(colours));
  assert.equal(await frame.locator('.markdown-body pre code').nth(1).evaluate((e) => e.children.length), 0, 'no language: plain');
  await frame.waitForSelector('.cm-line .tok-kw');
  assert.equal(await frame.textContent('.cm-line .tok-kw'), 'const');
  const html = (await s.exported('html')).toString();
  assert.match(html, /<span class="tok-keyword">const<\/span>/);
  assert.match(html, /\.tok-keyword\{color:/);
  assert.deepEqual(quiet(), []);
  await s.page.close();
});

test('the source view edits, colours and finds before the rest of its support has arrived', async () => {
  // The module that joins after the first paint is held back until the checks below are done.
  let release;
  const held = new Promise((r) => { release = r; });
  const frame = await s.fresh(null, {}, {
    prepare: (page) => page.route(/\/studio\/source-extras\.[0-9a-f]{10}\.js$/, async (route) => { await held; await route.continue(); }),
  });
  await s.openText('# Title\n\n```js\nconst a = 1;\n```\n');
  await frame.waitForSelector('.cm-line .tok-h1');
  assert.equal(await frame.locator('.cm-line .tok-kw').count(), 0, 'code blocks get their language later');
  await frame.click('.cm-content');
  await s.page.keyboard.press('Control+End');
  await s.page.keyboard.type('x');
  await s.page.keyboard.press('Control+f');
  assert.equal(await frame.locator('.cm-search').count(), 0);
  release();
  // The find asked for before is shown once the panel's module is there.
  await frame.waitForSelector('.cm-search');
  await frame.waitForSelector('.cm-line .tok-kw');
  await frame.click('.cm-content');
  await s.page.keyboard.press('Control+End');
  await s.page.keyboard.type('(');
  assert.equal(await s.text(), '# Title\n\n```js\nconst a = 1;\n```\nx()');
  assert.deepEqual(quiet(), []);
  await s.page.close();
});

test('the find and replace panel speaks the interface language', async () => {
  // [language, find field, replace field, the panel's buttons, its check boxes]
  const cases = [
    ['ko', '찾기', '바꾸기', ['다음', '이전', '모두', '바꾸기', '모두 바꾸기'], ['대소문자 구분', '정규식', '단어 단위']],
    ['en', 'Find', 'Replace', ['Next', 'Previous', 'All', 'Replace', 'Replace all'], ['Match case', 'Regular expression', 'Whole word']],
    ['ja', '検索', '置換', ['次へ', '前へ', 'すべて', '置換', 'すべて置換'], ['大文字と小文字を区別', '正規表現', '単語単位']],
    ['zh-CN', '查找', '替换', ['下一个', '上一个', '全部', '替换', '全部替换'], ['区分大小写', '正则表达式', '全字匹配']],
  ];
  const panel = (frame) => frame.evaluate(() => {
    const p = document.querySelector('.cm-search');
    return [p.querySelector('[name=search]').placeholder, p.querySelector('[name=replace]').placeholder,
      [...p.querySelectorAll('button:not([name=close])')].map((b) => b.textContent),
      [...p.querySelectorAll('label')].map((l) => l.textContent.trim()), p.querySelector('[name=close]').getAttribute('aria-label')];
  });
  for (const [locale, find, replace, buttons, checks] of cases) {
    const frame = await s.fresh('sample.md', { locale });
    await frame.click('.cm-content');
    await s.page.keyboard.press('Control+f');
    await frame.waitForSelector('.cm-search');
    const [f, r, b, c, close] = await panel(frame);
    assert.deepEqual([f, r, b, c], [find, replace, buttons, checks], locale);
    assert.notEqual(close, 'close', `${locale}: the close button is named in the language`);
    await s.page.close();
  }
  // Switching the language with the panel open rebuilds it in the new one.
  const frame = await s.fresh('sample.md', { locale: 'en' });
  await frame.click('button.md-find');
  await frame.waitForSelector('.cm-search');
  await s.page.evaluate(() => handle.setLocale('ko'));
  await frame.waitForFunction(() => document.querySelector('.cm-search [name=search]').placeholder === '찾기');
  assert.deepEqual((await panel(frame))[2], cases[0][3]);
  await s.page.close();
});

test('legacy Korean and Japanese files open readable, save byte for byte, and reopen in another encoding', async () => {
  let frame = await s.fresh('cp949.md');
  assert.match(await s.text(), /^# 회의록 똠방각하\n\n- 첫째 항목: 한글 텍스트\n- 둘째: 값 ￦1,000\n/);
  const status = () => frame.textContent('.md-enc');
  assert.equal(await status(), 'CP949 (EUC-KR) · CRLF');
  // Typed text is written in the file's encoding; everything else keeps its bytes.
  await frame.click('.cm-content');
  await s.page.keyboard.press('Control+End');
  await s.page.keyboard.type('추가');
  let saved = await s.download(() => frame.click('button.md-save'));
  assert.equal(saved.bytes.toString('hex'), Buffer.concat([fixture('cp949.md'), Buffer.from('c3dfb0a1', 'hex')]).toString('hex'));
  // A character the encoding cannot hold: nothing is written, the document stays unsaved, the user is told.
  await s.page.keyboard.type('—');
  let downloads = 0;
  s.page.on('download', () => { downloads += 1; });
  await frame.click('button.md-save');
  await frame.waitForSelector('.md-banner:not([hidden])');
  assert.match(await frame.textContent('.md-banner'), /파일의 인코딩으로 저장할 수 없는 글자가 있습니다 \(CP949 \(EUC-KR\)\): —/);
  await s.page.waitForTimeout(300);
  assert.equal(downloads, 0);
  assert.equal(await s.page.evaluate(() => handle.isDirty()), true);
  // Reopening waits for a save; after undoing the dash, the file reads as UTF-8 and back.
  await frame.click('button.md-enc');
  assert.equal(await frame.isDisabled('.md-enc-menu [data-encoding="utf-8"]'), true);
  await frame.click('.cm-content');
  await s.page.keyboard.press('Backspace');
  assert.equal(await s.page.evaluate(() => handle.isDirty()), false, 'back to the saved text');
  await frame.click('button.md-enc');
  await frame.click('.md-enc-menu [data-encoding="utf-8"]');
  assert.equal(await status(), 'UTF-8 (UTF-8 아님) · CRLF');
  assert.match(await s.text(), /\ufffd/);
  saved = await s.download(() => s.page.keyboard.press('Control+s'));
  assert.equal(saved.bytes.toString('hex'), Buffer.concat([fixture('cp949.md'), Buffer.from('c3dfb0a1', 'hex')]).toString('hex'));
  await frame.click('button.md-enc');
  await frame.click('.md-enc-menu [data-encoding="euc-kr"]');
  assert.match(await s.text(), /똠방각하[\s\S]*추가$/);
  await s.page.close();

  frame = await s.fresh('sjis.md', { locale: 'ja' });
  assert.equal(await s.text(), '# 議事録\n\nこんにちは、世界。ｶﾀｶﾅ もあります。\n\n- 項目 end\n');
  assert.equal(await frame.textContent('.md-enc'), 'Shift_JIS · LF');
  await frame.click('.cm-content');
  await s.page.keyboard.press('Control+End');
  await s.page.keyboard.type('終わり');
  saved = await s.download(() => frame.click('button.md-save'));
  assert.equal(saved.bytes.toString('hex'), Buffer.concat([fixture('sjis.md'), Buffer.from('8f4982ed82e8', 'hex')]).toString('hex'));
  assert.deepEqual(quiet(), []);
  await s.page.close();
});

test('a binary file named .md opens with a warning and saves unchanged', async () => {
  const frame = await s.fresh('binary.md', { locale: 'en' });
  await frame.waitForSelector('.md-banner:not([hidden])');
  assert.match(await frame.textContent('.md-banner'), /does not look like a text document/);
  const saved = await s.download(() => frame.click('button.md-save'));
  assert.ok(saved.bytes.equals(fixture('binary.md')));
  await s.openText('# fine\n');
  assert.equal(await frame.isHidden('.md-banner'), true, 'the next file is judged on its own');
  await s.page.close();
});

test('narrow windows fold the buttons into one menu; wide English windows wrap nothing', async () => {
  // [window width, language, folded commands wanted?]
  for (const [width, locale, folds] of [[900, 'ko', true], [700, 'en', true], [1280, 'en', false]]) {
    const frame = await s.fresh('sample.md', { locale }, { viewport: { width, height: 700 } });
    await s.page.waitForTimeout(100);
    const row = await frame.evaluate(() => {
      const bar = document.getElementById('titlebar');
      const box = bar.getBoundingClientRect();
      const shown = [...bar.querySelectorAll('button')].filter((b) => b.getClientRects().length && !b.closest('[role=menu]'));
      return {
        fits: bar.scrollWidth <= bar.clientWidth,
        oneLine: shown.every((b) => { const r = b.getBoundingClientRect(); return r.top >= box.top && r.bottom <= box.bottom && r.height <= 32; }),
        labels: [...bar.querySelectorAll('.md-label')].filter((l) => l.getClientRects().length).every((l) => l.getClientRects().length === 1 && l.getBoundingClientRect().height < 24),
        more: !document.querySelector('button.md-more').hidden,
        folded: [...document.querySelectorAll('.md-btn.md-over')].map((b) => b.dataset.cmd),
      };
    });
    assert.deepEqual([row.fits, row.oneLine, row.labels, row.more], [true, true, true, folds], `${width} ${locale}`);
    if (folds) {
      await frame.click('button.md-more');
      const items = await frame.evaluate(() => [...document.querySelectorAll('.md-more-menu [role=menuitem]')].map((b) => [b.dataset.cmd, b.textContent]));
      assert.deepEqual(items.map((i) => i[0]).sort(), [...row.folded].sort());
      assert.ok(items.every(([, label]) => label.length > 0));
      // The last buttons go first; from the menu they do what they do in the row.
      assert.ok(row.folded.includes('diagram'), JSON.stringify(row.folded));
      await frame.click('.md-more-menu [data-cmd="diagram"]');
      assert.equal(await frame.isHidden('.md-more-menu'), true);
      assert.match(await s.text(), /```mermaid\ngraph LR/);
    } else assert.deepEqual(row.folded, []);
    await s.page.close();
  }
});
