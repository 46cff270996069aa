// The editor in Chromium with its real engine, mounted through its entry module by a small host.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openHost, startWorld, watch } from '../support.mjs';
import { initSync, HwpDocument } from '@rhwp/core';
import { CORPUS } from '../../tools/corpus.mjs';

const corpus = (n) => fs.readFileSync(path.join(CORPUS[n.endsWith('x') ? 1 : 0], n));
let world;
let page;
let problems;

before(async () => {
  initSync({ module: fs.readFileSync(new URL('../../node_modules/@rhwp/core/rhwp_bg.wasm', import.meta.url)) });
  world = await startWorld();
});
after(async () => { await world?.close(); });

async function mounted(name, data = name && corpus(name)) {
  page = await world.context.newPage();
  problems = watch(page);
  await openHost(page, world.origin);
  await page.evaluate(async ([b64, n]) => {
    const file = b64 ? { data: new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]), name: n } : undefined;
    await window.mountEditor({ file });
    await window.studio().firstPaint();
  }, [data ? data.toString('base64') : null, name]);
  return page.frame({ url: /\/hwp\/studio\/index\.html/ });
}

const state = () => page.evaluate(() => window.studio().state());
const read = () => page.evaluate(() => window.handle.read());

async function download(action) {
  const [dl] = await Promise.all([page.waitForEvent('download'), action()]);
  return { name: dl.suggestedFilename(), bytes: fs.readFileSync(await dl.path()) };
}

async function reopen(bytes, name) {
  return page.evaluate(async ([b64, n]) => {
    await window.handle.open(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]), n);
    return window.handle.read();
  }, [bytes.toString('base64'), name]);
}

// Composition as an input method sends it: marked text first, then the committed text.
async function compose(frame, steps, commit) {
  const cdp = await page.context().newCDPSession(page);
  await frame.focus('.hwp-input');
  for (const s of steps) await cdp.send('Input.imeSetComposition', { text: s, selectionStart: s.length, selectionEnd: s.length });
  await cdp.send('Input.insertText', { text: commit });
  await cdp.detach();
}

async function settled() {
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  await page.evaluate(() => window.studio().idle());
}

for (const name of ['hwpjs-basicsReport.hwp', 'hwpxlib-project-plan.hwpx']) {
  test(`${name}: pages are painted at the screen's pixel ratio, only those in view`, async () => {
    const frame = await mounted(name);
    const s = await state();
    assert.ok(s.pages >= 2);
    const shown = await frame.evaluate(() => Promise.all([...document.querySelectorAll('.hwp-page')].map(async (p, n) => {
      if (!p.querySelector('canvas')) return null;
      // Some ink: a painted page is not blank white.
      const img = await window.__kavuHwpStudio.shownPixels(n);
      let ink = 0;
      for (let i = 0; i < img.data.length; i += 4 * 97) if (img.data[i] < 200 && img.data[i + 3] > 0) ink++;
      return { ratio: img.width / p.getBoundingClientRect().width, ink };
    })));
    assert.ok(shown[0] && Math.abs(shown[0].ratio - 2) < 0.02, JSON.stringify(shown[0]));
    assert.ok(shown[0].ink > 0, 'page one has ink');
    if (s.pages > 3) assert.equal(shown.at(-1), null, 'the last page is not painted while out of view');
    await frame.evaluate(() => { const sc = document.querySelector('.hwp-scroller'); sc.scrollTop = sc.scrollHeight; });
    await page.waitForFunction(() => {
      const d = document.querySelector('iframe.kavu-frame').contentDocument;
      const all = d.querySelectorAll('.hwp-page');
      return all[all.length - 1].querySelector('canvas');
    });
    if (s.pages > 3) assert.equal(await frame.evaluate(() => !!document.querySelector('.hwp-page canvas') && !!document.querySelector('.hwp-page[data-page="0"] canvas')), false);
    assert.deepEqual(problems, [], world.missing.join(' '));
    await page.close();
  });
}

test('Korean typed through the input method is committed exactly, undone, redone and saved as HWP', async () => {
  const frame = await mounted('hwplib-merging-cell.hwp');
  const before = await read();
  await compose(frame, ['ㅎ', '하', '한'], '한');
  await compose(frame, ['ㄱ', '그', '글'], '글');
  await frame.focus('.hwp-input');
  await page.keyboard.type('ok');
  await settled();
  const typed = await read();
  assert.ok(typed.startsWith('한글ok'), JSON.stringify(typed.slice(0, 20)));
  assert.equal(typed.replace('한글ok', ''), before);
  assert.equal(await page.evaluate(() => window.handle.isDirty()), true);
  await page.keyboard.press('Control+z');
  await settled();
  assert.ok(!(await read()).startsWith('한글ok'));
  await page.keyboard.press('Control+y');
  await settled();
  assert.ok((await read()).startsWith('한글ok'));
  const saved = await download(() => frame.click('button[data-cmd="file:save"]'));
  assert.equal(saved.name, 'hwplib-merging-cell.hwp');
  assert.ok(saved.bytes.subarray(0, 4).equals(Buffer.from([0xd0, 0xcf, 0x11, 0xe0])), 'an HWP compound file');
  assert.equal(await page.evaluate(() => window.handle.isDirty()), false);
  assert.ok((await reopen(saved.bytes, 'again.hwp')).startsWith('한글ok'));
  assert.deepEqual(problems, []);
  await page.close();
});

test('selection, bold, find and the hwpx save of a .hwpx name', async () => {
  const frame = await mounted('hwpxlib-MultiColumn.hwpx');
  await frame.focus('.hwp-input');
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('Control+b');
  await settled();
  const bold = await page.evaluate(() => window.studio().execute('noop').catch((e) => e.message));
  assert.match(bold, /noop/);
  const props = await frame.evaluate(() => document.querySelector('button[data-cmd="format:bold"]').getAttribute('aria-pressed'));
  assert.equal(props, 'true');
  await page.keyboard.press('Control+f');
  const word = (await read()).match(/[\p{L}\p{N}]{2,}/u)[0];
  await frame.fill('.hwp-find-q', word);
  await frame.press('.hwp-find-q', 'Enter');
  await settled();
  const sel = await page.evaluate(() => window.handle.getSelection());
  assert.equal(sel.text, word);
  const saved = await download(() => frame.click('button[data-cmd="file:save"]'));
  assert.equal(saved.name, 'hwpxlib-MultiColumn.hwpx');
  assert.equal(saved.bytes.subarray(0, 2).toString(), 'PK');
  await page.close();
});

test('what a save would lose is asked before writing, and declining writes nothing', async () => {
  const frame = await mounted('renamed.hwpx', corpus('hwplib-finding-all-field.hwp'));
  let downloads = 0;
  page.on('download', () => { downloads++; });
  let asked = '';
  page.once('dialog', (d) => { asked = d.message(); d.dismiss(); });
  await frame.click('button[data-cmd="file:save"]');
  for (let i = 0; i < 200 && !asked; i++) await page.waitForTimeout(100);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
  assert.match(asked, /이 문서를 저장하면 다음 내용이 바뀌거나 빠집니다/);
  assert.match(asked, /글 내용이 달라집니다/);
  assert.equal(downloads, 0);
  await page.close();
});

test('a new document is HWPX; md and json-md exports carry its text', async () => {
  await mounted(null);
  await page.evaluate(() => window.handle.newDocument());
  const frame = page.frame({ url: /\/hwp\/studio\/index\.html/ });
  await frame.focus('.hwp-input');
  await page.keyboard.type('Hello # world');
  await settled();
  const out = await page.evaluate(async () => {
    const md = await (await window.handle.export('md')).text();
    const j = JSON.parse(await (await window.handle.export('json-md')).text());
    const hwpx = await window.handle.export('hwpx');
    return { md, j, type: hwpx.type, info: window.handle.info(), fmt: window.handle.formats };
  });
  assert.equal(out.type, 'application/hwp+zip');
  assert.match(out.md, /Hello # world/);
  assert.equal(out.j.format, 'json-md');
  assert.match(out.j.markdown, /Hello # world/);
  assert.deepEqual(out.fmt, ['hwp', 'hwpx', 'md', 'json-md']);
  await page.close();
});

test('after a Save As to a new name, exports and the next save take that name', async () => {
  const frame = await mounted('report.hwp', corpus('hwpjs-basicsReport.hwp'));
  page.on('dialog', (d) => d.accept());
  // The host reports where the Save As wrote, as the application does.
  await page.evaluate(() => window.handle.acknowledgeSaved({ name: '보고서 사본.hwpx' }));
  const cases = [
    ['md', () => frame.evaluate(() => document.querySelector('[data-format="md"]').click()), '보고서 사본.md'],
    ['json-md', () => frame.evaluate(() => document.querySelector('[data-format="json-md"]').click()), '보고서 사본.json'],
    ['save', () => frame.click('button[data-cmd="file:save"]'), '보고서 사본.hwpx'],
  ];
  for (const [what, act, name] of cases) assert.equal((await download(act)).name, name, what);
  await page.close();
});

// Typed keys redraw only the stretch they changed; whatever is on screen must still equal a
// fresh drawing of the page, also when a line wraps and the next paragraph moves down.
const pageMismatch = (i) => page.evaluate(async (n) => {
  const studio = window.studio();
  const win = document.querySelector('iframe.kavu-frame').contentWindow;
  const shown = await studio.shownPixels(n);
  const [png] = await studio.renderImages({ scale: studio.state().zoom * win.devicePixelRatio, pages: [n + 1] });
  const fresh = new OffscreenCanvas(shown.width, shown.height);
  fresh.getContext('2d').drawImage(await createImageBitmap(png), 0, 0);
  const a = shown.data;
  const b = fresh.getContext('2d').getImageData(0, 0, shown.width, shown.height).data;
  let differ = 0;
  for (let k = 0; k < a.length; k += 4) if (Math.abs(a[k] - b[k]) + Math.abs(a[k + 1] - b[k + 1]) + Math.abs(a[k + 2] - b[k + 2]) > 24) differ++;
  return differ / (a.length / 4);
}, i);

test('typing redraws what changed, the page still equals a fresh drawing, and a typed run is one undo step', async () => {
  await mounted(null);
  await page.evaluate(() => window.handle.newDocument());
  const frame = page.frame({ url: /\/hwp\/studio\/index\.html/ });
  await frame.focus('.hwp-input');
  await page.keyboard.type('first paragraph');
  await page.keyboard.press('Enter');
  await page.keyboard.type('second paragraph');
  await page.keyboard.press('ArrowUp');
  await settled();
  const before = await read();
  const at = (await state()).caret;
  assert.equal(at.paragraphIndex, 0);
  // Long enough to wrap the first paragraph onto a second line, then two keys taken back.
  await page.keyboard.type('W'.repeat(90));
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await settled();
  const typed = await read();
  const lines = typed.split('\n');
  assert.equal(lines[0], before.split('\n')[0].slice(0, at.charOffset) + 'W'.repeat(88) + before.split('\n')[0].slice(at.charOffset));
  assert.equal(lines[1], 'second paragraph');
  const mismatch = await pageMismatch(0);
  assert.ok(mismatch < 0.0005, `the page on screen differs from a fresh drawing in ${mismatch * 100}% of its pixels`);
  // Once typing pauses the document is laid out again; the page stays the same.
  await page.evaluate(() => new Promise((r) => setTimeout(r, 900)));
  await settled();
  assert.ok(await pageMismatch(0) < 0.0005);
  await page.keyboard.press('Control+z');
  await settled();
  assert.equal(await read(), before);
  assert.ok(await pageMismatch(0) < 0.0005);
  await page.keyboard.press('Control+y');
  await settled();
  assert.equal(await read(), typed);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a file of another product dropped in the studio goes to the site; an HWPX picked through Open opens here', async () => {
  const frame = await mounted('hwpjs-basicsReport.hwp');
  await page.addScriptTag({ url: '/kit/document-loading.js' });
  const before = await read();
  const handed = await page.evaluate(() => new Promise((resolve) => {
    window.handle.on('hostmessage', (m) => { m.port.postMessage({ ok: true }); resolve({ type: m.type, name: m.name, size: m.bytes.length }); });
    const w = document.querySelector('iframe.kavu-frame').contentWindow;
    const dt = new w.DataTransfer();
    dt.items.add(new w.File(['hello'], '메모.docx'));
    w.document.querySelector('.hwp-scroller').dispatchEvent(new w.DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }));
  assert.deepEqual(handed, { type: 'kavu-writer-route-file', name: '메모.docx', size: 5 });
  assert.equal(await read(), before);
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), frame.click('button[data-cmd="file:open"]')]);
  assert.match(await frame.evaluate(() => document.querySelector('.hwp-picker').accept), /\.hwpx.*\.docx|\.docx.*\.hwpx/);
  await chooser.setFiles({ name: 'plan.hwpx', mimeType: 'application/octet-stream', buffer: corpus('hwpxlib-project-plan.hwpx') });
  await page.waitForFunction(() => window.events.some((e) => e.type === 'titlechange' && e.d.name === 'plan.hwpx'));
  assert.notEqual(await read(), before);
  assert.deepEqual(problems, []);
  await page.close();
});

test('in English, Japanese and Chinese the ribbon, its menus and the find bar carry no Korean', async () => {
  for (const locale of ['en', 'ja', 'zh-CN']) {
    page = await world.context.newPage();
    problems = watch(page);
    await openHost(page, world.origin);
    await page.evaluate(async (l) => { await window.mountEditor({ locale: l }); await window.studio().firstPaint(); }, locale);
    const frame = page.frame({ url: /\/hwp\/studio\/index\.html/ });
    const korean = await frame.evaluate(() => [...document.querySelectorAll('.hwp-ribbon [title], .hwp-ribbon .ribbon-group-name, .hwp-ribbon .ribbon-label, .hwp-menu button, .hwp-find input, .hwp-find button, .hwp-status')]
      .map((e) => `${e.title || ''} ${e.placeholder || ''} ${e.textContent || ''}`).filter((s) => /[가-힣]/.test(s)));
    assert.deepEqual(korean, [], locale);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test('the ribbon keeps to one row at 1280 and 900 px; groups that do not fit work from the "more" panel', async () => {
  const frame = await mounted('hwpjs-basicsReport.hwp');
  const layout = () => frame.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => {
    const ribbon = document.querySelector('.hwp-ribbon');
    const tops = [...ribbon.children].filter((g) => !g.hidden).map((g) => Math.round(g.getBoundingClientRect().top));
    r({ rows: new Set(tops).size, fits: ribbon.scrollWidth <= ribbon.clientWidth, folded: document.querySelectorAll('.hwp-overflow .ribbon-group').length });
  }))));
  for (const [width, folds] of [[1280, false], [900, true]]) {
    await page.setViewportSize({ width, height: 900 });
    const l = await layout();
    assert.equal(l.rows, 1, `${width} px: ${JSON.stringify(l)}`);
    assert.equal(l.fits, true, `${width} px: ${JSON.stringify(l)}`);
    if (folds) assert.ok(l.folded > 0, `${width} px: ${JSON.stringify(l)}`);
  }
  // The view group, last in the row, is folded at 900 px and still zooms from the panel.
  const zoom = (await state()).zoom;
  await frame.click('.hwp-more');
  await frame.click('.hwp-overflow .hwp-zoomIn');
  await page.waitForFunction((z) => window.studio().state().zoom > z, zoom);
  assert.equal(await frame.evaluate(() => document.querySelector('.hwp-overflow').hidden), false, 'the panel stays open for the next click');
  await frame.click('.hwp-page');
  assert.equal(await frame.evaluate(() => document.querySelector('.hwp-overflow').hidden), true);
  await page.setViewportSize({ width: 1280, height: 900 });
  assert.deepEqual(problems, []);
});

test('tables, a picture, a footnote, page set-up, header, footer and a style reach the saved HWP and HWPX', async () => {
  await mounted(null);
  await page.evaluate(() => window.handle.newDocument());
  const frame = page.frame({ url: /\/hwp\/studio\/index\.html/ });
  const run = (cmd, arg) => page.evaluate(([c, a]) => window.studio().execute(c, a), [cmd, arg]);
  await frame.focus('.hwp-input');
  await page.keyboard.type('Title');
  await run('format:style', 2);
  await page.keyboard.press('End');
  assert.equal(await page.evaluate(async () => {
    const c = new OffscreenCanvas(40, 20);
    c.getContext('2d').fillRect(0, 0, 40, 20);
    return window.studio().execute('insert:picture', new File([await c.convertToBlob()], 'dot.png', { type: 'image/png' }));
  }), true);
  assert.equal(await run('insert:footnote', 'a note'), true);
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  assert.equal(await run('insert:table', { rows: 2, cols: 3 }), true);
  await settled();
  assert.ok((await state()).caret.cellPath, 'the caret stands in the new table');
  await page.keyboard.type('cell');
  for (const cmd of ['table:row-below', 'table:col-right']) assert.equal(await run(cmd), true, cmd);
  assert.equal(await run('table:borders', 'thick'), true);
  assert.equal(await run('table:shade', '#ffff00'), true);
  await page.keyboard.press('Shift+ArrowDown');
  await settled();
  assert.equal(await run('table:merge'), true);
  await run('page:setup', { landscape: true, marginLeft: 5669 });
  await run('page:header', 'HEAD TEXT');
  await run('page:footer', 'FOOT TEXT');
  await settled();
  for (const format of ['hwp', 'hwpx']) {
    const bytes = Buffer.from(await page.evaluate(async (f) => [...new Uint8Array(await (await window.handle.export(f)).arrayBuffer())], format));
    const doc = new HwpDocument(new Uint8Array(bytes));
    try {
      const controls = JSON.parse(doc.getControls());
      const table = controls.find((c) => c.ctrlId === 'tbl');
      assert.ok(table, `${format}: a table`);
      assert.deepEqual(JSON.parse(doc.getTableDimensions(0, table.para, table.controlIndex)), { rowCount: 3, colCount: 4, cellCount: 11 }, format);
      const cell = JSON.parse(doc.getCellProperties(0, table.para, table.controlIndex, 0));
      assert.equal(cell.borderTop.width, 3, `${format}: thick borders`);
      assert.equal(cell.fillColor, '#ffff00', `${format}: shading`);
      assert.ok(controls.some((c) => c.ctrlId === 'gso' || /그림/.test(c.userDesc)), `${format}: a picture`);
      const note = controls.find((c) => c.ctrlId === 'fn');
      assert.ok(note && JSON.parse(doc.getFootnoteInfo(0, note.para, note.controlIndex)).texts[0].startsWith('a note'), `${format}: the footnote`);
      const def = JSON.parse(doc.getPageDef(0));
      assert.equal(def.landscape, true);
      assert.equal(def.marginLeft, 5669);
      assert.equal(JSON.parse(doc.getHeaderFooter(0, true, 0)).text, 'HEAD TEXT');
      assert.equal(JSON.parse(doc.getHeaderFooter(0, false, 0)).text, 'FOOT TEXT');
      assert.equal(JSON.parse(doc.getStyleAt(0, 0)).id, 2);
    } finally {
      doc.free();
    }
  }
  assert.deepEqual(problems, []);
  await page.close();
});

// A point given in page units (96 to the inch) on page `i`, in the test page's coordinates.
async function pagePoint(frame, i, x, y) {
  const at = await frame.evaluate(([n, px, py]) => {
    const z = window.__kavuHwpStudio.state().zoom;
    const sc = document.querySelector('.hwp-scroller');
    let r = document.querySelector(`.hwp-page[data-page="${n}"]`).getBoundingClientRect();
    // Brought into view first: a press outside the window reaches nothing.
    if (r.top + py * z > sc.clientHeight - 40) {
      sc.scrollTop += r.top + py * z - sc.clientHeight / 2;
      r = document.querySelector(`.hwp-page[data-page="${n}"]`).getBoundingClientRect();
    }
    return { x: r.left + px * z, y: r.top + py * z };
  }, [i, x, y]);
  const f = await page.evaluate(() => document.querySelector('iframe.kavu-frame').getBoundingClientRect().toJSON());
  return { x: f.x + at.x, y: f.y + at.y };
}

// A real mouse drag on the first page between two points in page units.
async function drag(frame, [x0, y0], [x1, y1]) {
  const from = await pagePoint(frame, 0, x0, y0);
  const to = await pagePoint(frame, 0, x1, y1);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}

// In the 7 × 7 table of 80 × 45 unit cells from (113, 132): a drag from cell (0, 0) to cell
// (1, 1), until the four cells are shown chosen (once the engine has answered where they are).
async function dragFirstCells(frame) {
  await drag(frame, [150, 155], [230, 200]);
  await frame.waitForFunction(() => document.querySelectorAll('.hwp-cell-sel').length === 4);
  await settled();
}

// What a copy puts on the clipboard: {text, html}.
const copy = (frame) => frame.evaluate(() => {
  const dt = new DataTransfer();
  document.querySelector('.hwp-input').dispatchEvent(new ClipboardEvent('copy', { clipboardData: dt, bubbles: true, cancelable: true }));
  return { text: dt.getData('text/plain'), html: dt.getData('text/html') };
});

// The document saved in each format, read back by the engine.
async function savedBoth(check) {
  for (const format of ['hwp', 'hwpx']) {
    const bytes = Buffer.from(await page.evaluate(async (f) => [...new Uint8Array(await (await window.handle.export(f)).arrayBuffer())], format));
    const doc = new HwpDocument(new Uint8Array(bytes));
    try { check(doc, format); } finally { doc.free(); }
  }
}

test('cells chosen by dragging across a table, and text inside one cell, take character formatting into the saved HWP and HWPX', async () => {
  const frame = await mounted('hwplib-merging-cell.hwp');
  await dragFirstCells(frame);
  await page.keyboard.press('Control+b');
  await settled();
  // Inside one cell: its first two characters in italics.
  const inCell = await pagePoint(frame, 0, 150 + 80 * 3, 155);
  await page.mouse.click(inCell.x, inCell.y);
  await page.waitForFunction(() => window.studio().state().caret?.cellPath?.[0].cellIndex === 3);
  await page.keyboard.press('Home');
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('Shift+ArrowRight');
  await settled();
  const chosen = await state();
  assert.deepEqual([chosen.anchor.charOffset, chosen.caret.charOffset, chosen.caret.cellPath[0].cellIndex], [0, 2, 3], 'Home in a cell goes to its start');
  await page.keyboard.press('Control+i');
  await settled();
  assert.equal(await frame.evaluate(() => document.querySelector('button[data-cmd="format:italic"]').getAttribute('aria-pressed')), 'true');
  const props = (doc, cell, off = 0) => JSON.parse(doc.getCellCharPropertiesAtByPath(0, 0, JSON.stringify([{ controlIndex: 2, cellIndex: cell, cellParaIndex: 0 }]), off));
  await savedBoth((doc, format) => {
    for (const [cell, bold] of [[0, true], [1, true], [7, true], [8, true], [2, false], [14, false]]) {
      assert.equal(props(doc, cell).bold, bold, `${format}: cell ${cell} bold ${bold}`);
    }
    assert.equal(props(doc, 3, 0).italic, true, `${format}: italic inside cell 3`);
    assert.equal(props(doc, 3, 2).italic, false, `${format}: the third character of cell 3 stays upright`);
  });
  assert.deepEqual(problems, []);
  await page.close();
});

test('header and footnote text is edited where it stands and reaches the saved HWP and HWPX', async () => {
  // Header: a double press on it, typing (with a Korean composition), a deletion, Escape.
  let frame = await mounted('hwp2hwpx-header_footer.hwp');
  const before = JSON.parse(new HwpDocument(new Uint8Array(corpus('hwp2hwpx-header_footer.hwp'))).getHeaderFooter(0, true, 2)).text;
  const head = await pagePoint(frame, 0, 300, 80);
  await page.mouse.dblclick(head.x, head.y);
  await page.waitForFunction(() => window.studio().state().area);
  const area = (await state()).area;
  assert.equal(area && area.kind, 'header');
  await frame.focus('.hwp-input');
  await page.keyboard.type('Xy');
  await compose(frame, ['ㅁ', '머'], '머');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.type('!');
  await settled();
  await page.keyboard.press('Escape');
  assert.equal((await state()).area, null);
  const want = `${before.slice(0, area.offset)}X!y${before.slice(area.offset)}`;
  await savedBoth((doc, format) => assert.equal(JSON.parse(doc.getHeaderFooter(0, true, 2)).text, want, format));
  await page.close();

  // Footnote: a press on its text, typing, a new paragraph in it.
  frame = await mounted('hwp2hwpx-footnote_endnote.hwp');
  const note = await pagePoint(frame, 0, 200, 1000);
  await page.mouse.click(note.x, note.y);
  await page.waitForFunction(() => window.studio().state().area);
  const fn = (await state()).area;
  assert.equal(fn && fn.kind, 'footnote');
  await compose(frame, ['ㄱ', '가', '각'], '각');
  await compose(frame, ['ㅈ', '주'], '주');
  // A commit can reach the page later than the keys sent after it here.
  await page.waitForFunction((o) => window.studio().state().area.offset === o, fn.offset + 2);
  await page.keyboard.press('Enter');
  await page.keyboard.type('2');
  await settled();
  const original = JSON.parse(new HwpDocument(new Uint8Array(corpus('hwp2hwpx-footnote_endnote.hwp'))).getFootnoteInfo(0, fn.paraIdx, fn.controlIdx)).texts[0];
  await savedBoth((doc, format) => {
    const texts = JSON.parse(doc.getFootnoteInfo(0, fn.paraIdx, fn.controlIdx)).texts;
    assert.deepEqual(texts, [`${original.slice(0, fn.offset)}각주`, `2${original.slice(fn.offset)}`], format);
  });
  assert.deepEqual(problems, []);
  await page.close();
});

test('in a header and a footnote: mouse and Shift selection, Up/Down/Home/End, formatting from the ribbon, reaching the saved HWP and HWPX', async () => {
  let frame = await mounted('hwp2hwpx-header_footer.hwp');
  const head = await pagePoint(frame, 0, 300, 80);
  await page.mouse.dblclick(head.x, head.y);
  await page.waitForFunction(() => window.studio().state().area);
  const at = async () => { await settled(); const a = (await state()).area; return [a.para, a.offset]; };
  const ribbon = async (cmd) => { await frame.click(`button[data-cmd="${cmd}"]`); await settled(); await frame.focus('.hwp-input'); };
  await frame.focus('.hwp-input');
  // "header2", then a second paragraph typed under it.
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('second line');
  await page.keyboard.press('ArrowUp');
  assert.equal((await at())[0], 0, 'Up goes to the paragraph above');
  await page.keyboard.press('Home');
  assert.deepEqual(await at(), [0, 0], 'Home goes to the line start');
  await page.keyboard.press('Shift+End');
  assert.deepEqual(await at(), [0, 7], 'Shift+End goes to the line end');
  assert.ok(await frame.evaluate(() => document.querySelectorAll('.hwp-sel').length > 0), 'the selection is shown');
  await ribbon('format:bold');
  await page.keyboard.press('ArrowDown');
  assert.equal((await at())[0], 1, 'Down goes to the paragraph below');
  await page.keyboard.press('End');
  for (let i = 0; i < 4; i++) await page.keyboard.press('Shift+ArrowLeft');
  assert.deepEqual(await at(), [1, 7]);
  await ribbon('format:italic');
  // A drag over the start of the first line (from x 113.4, y 76 to 88) chooses its first characters.
  await drag(frame, [113.6, 82], [131, 82]);
  const [, k] = await at();
  const { areaAnchor: a } = await state();
  assert.ok(a.para === 0 && a.offset < k && k < 7, `the drag chose characters at the line's start (${a.offset} to ${k})`);
  await page.keyboard.press('Control+u');
  await page.keyboard.press('Control+a');
  await settled();
  assert.equal((await copy(frame)).text, 'header2\nsecond line', 'Ctrl+A in a header chooses all of it');
  await page.keyboard.press('Escape');
  const props = (doc, para, off) => JSON.parse(doc.getCharPropertiesInHeaderFooter(0, true, 2, para, off));
  await savedBoth((doc, format) => {
    assert.deepEqual([0, 1].map((i) => JSON.parse(doc.getHeaderFooterParaInfo(0, true, 2, i)).text), ['header2', 'second line'], format);
    for (const [para, off, key, want] of [[0, 0, 'bold', true], [0, 6, 'bold', true], [1, 0, 'bold', false], [1, 6, 'italic', false], [1, 7, 'italic', true],
      [1, 10, 'italic', true], [0, a.offset, 'underline', true], [0, k - 1, 'underline', true], [0, k, 'underline', false]]) {
      assert.equal(props(doc, para, off)[key], want, `${format}: paragraph ${para} offset ${off} ${key}`);
    }
  });
  assert.deepEqual(problems, []);
  await page.close();

  // A footnote: Shift+arrows choose, the copy carries the chosen text, typing replaces it;
  // formatting there is refused with a message (the engine has no call for it).
  frame = await mounted('hwp2hwpx-footnote_endnote.hwp');
  const note = await pagePoint(frame, 0, 200, 1000);
  await page.mouse.click(note.x, note.y);
  await page.waitForFunction(() => window.studio().state().area?.kind === 'footnote');
  const fn = (await state()).area;
  await frame.focus('.hwp-input');
  for (let i = 0; i < 3; i++) await page.keyboard.press('Shift+ArrowLeft');
  await settled();
  const copied = (await copy(frame)).text;
  const original = JSON.parse(new HwpDocument(new Uint8Array(corpus('hwp2hwpx-footnote_endnote.hwp'))).getFootnoteInfo(0, fn.paraIdx, fn.controlIdx)).texts[0];
  assert.equal(copied, original.slice(fn.offset - 3, fn.offset));
  await page.keyboard.press('Control+b');
  await frame.waitForFunction(() => document.querySelector('.hwp-message').textContent !== '');
  await page.keyboard.type('X');
  await settled();
  await savedBoth((doc, format) => {
    assert.deepEqual(JSON.parse(doc.getFootnoteInfo(0, fn.paraIdx, fn.controlIdx)).texts, [`${original.slice(0, fn.offset - 3)}X${original.slice(fn.offset)}`], format);
  });
  assert.deepEqual(problems, []);
  await page.close();
});

test('cells chosen across a table are copied as tab separated text and an HTML table, and paste into another table and another program', async () => {
  const frame = await mounted('hwplib-merging-cell.hwp');
  // Cells (0, 0) to (1, 1) of the table, whose cells hold "row,column".
  await dragFirstCells(frame);
  const copied = await copy(frame);
  assert.equal(copied.text, '0,0\t0,1\n1,0\t1,1');
  // Another program: an HTML editor takes the table in as a table.
  const other = await page.evaluate((html) => {
    const box = document.createElement('div');
    box.contentEditable = 'true';
    document.body.append(box);
    box.focus();
    document.execCommand('insertHTML', false, html);
    return [...box.querySelectorAll('tr')].map((tr) => [...tr.cells].map((td) => td.textContent));
  }, copied.html);
  assert.deepEqual(other, [['0,0', '0,1'], ['1,0', '1,1']]);
  // Pasted at cell (4, 4) as copied here, and at cell (6, 5) as a spreadsheet's text, whose
  // third value would fall outside the table.
  const paste = async (row, col, data) => {
    const p = await pagePoint(frame, 0, 150 + 80 * col, 155 + 45 * row);
    await page.mouse.click(p.x, p.y);
    await page.waitForFunction((c) => window.studio().state().caret?.cellPath?.[0].cellIndex === c, row * 7 + col);
    await frame.evaluate((d) => {
      const dt = new DataTransfer();
      for (const [k, v] of Object.entries(d)) dt.setData(k, v);
      document.querySelector('.hwp-input').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
    }, data);
    await settled();
  };
  await paste(4, 4, { 'text/plain': copied.text, 'text/html': copied.html });
  await paste(6, 5, { 'text/plain': 'a\tb\tc\r\n' });
  const path = (c) => JSON.stringify([{ controlIndex: 2, cellIndex: c, cellParaIndex: 0 }]);
  const text = (doc, r, c) => doc.getTextInCellByPath(0, 0, path(r * 7 + c), 0, doc.getCellParagraphLengthByPath(0, 0, path(r * 7 + c)));
  await savedBoth((doc, format) => {
    for (const [r, c, want] of [[4, 4, '0,0'], [4, 5, '0,1'], [5, 4, '1,0'], [5, 5, '1,1'], [4, 6, '4,6'], [6, 4, '6,4'], [6, 5, 'a'], [6, 6, 'b'], [0, 0, '0,0']]) {
      assert.equal(text(doc, r, c), want, `${format}: cell (${r}, ${c})`);
    }
    assert.equal(JSON.parse(doc.getTableCellBboxesByPath(0, 0, path(0))).length, 49, `${format}: the table keeps its 49 cells`);
  });
  assert.deepEqual(problems, []);
  await page.close();
});

test('pasting HTML keeps its text; copying a selection gives text and HTML', async () => {
  const frame = await mounted('tika-testHWP_5.0.hwp');
  const before = await read();
  await frame.evaluate(() => {
    const dt = new DataTransfer();
    dt.setData('text/html', '<p><b>붙여넣은</b> 글</p>');
    dt.setData('text/plain', '붙여넣은 글');
    document.querySelector('.hwp-input').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  await settled();
  const after = await read();
  assert.ok(after.replace(/\s+/g, '').includes('붙여넣은글'), JSON.stringify(after));
  assert.equal(after.replace(/\s+/g, '').replace('붙여넣은글', ''), before.replace(/\s+/g, ''));
  await frame.focus('.hwp-input');
  await page.keyboard.press('Control+a');
  await settled();
  const copied = await copy(frame);
  assert.ok(copied.text.includes('붙여넣은'), JSON.stringify(copied));
  assert.match(copied.html, /붙여넣은/);
  await page.close();
});

test('with fonts=system the studio asks for no web font', async () => {
  const start = world.requests.length;
  page = await world.context.newPage();
  await openHost(page, world.origin);
  const b64 = corpus('hwpjs-basicsReport.hwp').toString('base64');
  const src = await page.evaluate(async (d) => {
    await window.mountEditor({ hwp: { fonts: 'system' }, file: { data: new Blob([Uint8Array.from(atob(d), (c) => c.charCodeAt(0))]), name: 'a.hwp' } });
    await window.studio().firstPaint();
    return document.querySelector('iframe.kavu-frame').src;
  }, b64);
  assert.equal(new URL(src).searchParams.get('fonts'), 'system');
  assert.deepEqual(world.requests.slice(start).filter((r) => r.includes('/fonts/')), []);
  await page.close();
});
