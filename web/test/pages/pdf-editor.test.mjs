// The PDF editor inside the real site, opened and saved through the bridge as the application
// does: a file that cannot be read as it is, or whose password is not given, says what happened in
// the interface language (not that the editor failed to load), and a refused edit never reaches
// the file on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { useSite } from '../support/site.mjs';
import { bridgePage, openThroughBridge as openDoc } from '../support/bridge-page.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const E2E = path.join(HERE, '..', '..', '..', 'tests', 'e2e');
const site = useSite();

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kavu-pdf-site-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
const ONE = path.join(E2E, 'bridge-fixture.pdf');
const SIX = path.join(scratch, 'six.pdf');
execFileSync('pdfunite', [ONE, ONE, ONE, ONE, ONE, ONE, SIX]);
const bytesOf = (file) => [...fs.readFileSync(file)];
const textOf = (bytes) => {
  const file = path.join(scratch, `t${Date.now()}.pdf`);
  fs.writeFileSync(file, Buffer.from(bytes));
  return execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
};

// A method of a tab's editor handle (a Blob answered as its bytes).
const handle = (s, key, method, ...args) => s.page.evaluate(async ([k, m, a]) => {
  const src = [...document.scripts].map((x) => x.src).find((u) => /\/app\/[^/]+\.js$/.test(u));
  const h = (await import(new URL('editors.js', src).href)).handleOfKey(k);
  const r = await h[m](...a);
  return r instanceof Blob ? [...new Uint8Array(await r.arrayBuffer())] : r;
}, [key, method, args]);
const tool = (s, key, name, args = {}) => handle(s, key, 'call', name, args);

test('a damaged file and an unanswered password say what happened, in the interface language', async () => {
  const s = await bridgePage(site, { url: '/?lang=en' });
  const whole = bytesOf(SIX);
  const plain = await openDoc(s, '/home/u/plain.pdf', bytesOf(ONE));
  await s.page.locator(`#editor-${plain} .pdf-page canvas`).first().waitFor();
  // A locked copy made by the editor itself.
  await tool(s, plain, 'pdf.setPassword', { user: 'sesame' });
  const locked = await handle(s, plain, 'export', 'pdf');

  const shown = (key) => s.page.evaluate((k) => ({
    error: document.querySelector(`#editor-${k} .pdf-error:not([hidden])`)?.textContent || '',
    failed: !!document.querySelector(`#editor-${k} .ed-fail`),
    pages: document.querySelectorAll(`#editor-${k} .pdf-page`).length,
  }), key);

  // [name, bytes, what the tab shows]
  const cases = [
    ['cut.pdf', whole.slice(0, 400), /cut\.pdf: the file is damaged or not a PDF and cannot be opened/],
    ['half.pdf', whole.slice(0, Math.floor(whole.length * 0.6)), null],
  ];
  for (const [name, bytes, message] of cases) {
    const key = await openDoc(s, `/home/u/${name}`, bytes);
    if (message) {
      await s.page.waitForFunction((k) => document.querySelector(`#editor-${k} .pdf-error:not([hidden])`), key);
      const got = await shown(key);
      assert.match(got.error, message, name);
      assert.equal(got.failed, false, name);
    } else {
      // What PDFium can still read is shown, and the user is told part was lost.
      await s.page.locator(`#editor-${key} .pdf-page canvas`).first().waitFor();
      const got = await shown(key);
      assert.ok(got.pages >= 1 && got.pages < 6, JSON.stringify(got));
      assert.match(await s.page.locator(`#editor-${key} .pdf-toast`).textContent(), /The PDF was damaged: \d pages were recovered, \d were lost\./);
    }
  }

  // The password prompt, cancelled: the tab says a password is needed and offers to enter it.
  await s.reply({
    'plugin:kavu-native|import_uri': { ok: { path: '/tmp/kavu/in/locked.pdf', name: 'locked.pdf', size: locked.length, mime: '', writable: true, ms: 1 } },
    read_temp: { bytes: locked },
  });
  await s.page.evaluate(() => KavuApp.openUri('/home/u/locked.pdf'));
  const dialog = s.page.locator('.pdf-dialog:not([hidden]) input[type=password]');
  await dialog.waitFor();
  await s.page.locator('.pdf-dialog:not([hidden]) [data-dialog="cancel"]').click();
  const key = await s.page.evaluate(() => KavuSuiteTabs.snapshot().activeKey);
  await s.page.waitForFunction((k) => document.querySelector(`#editor-${k} .pdf-error:not([hidden])`), key);
  const got = await shown(key);
  assert.match(got.error, /locked\.pdf: this PDF needs a password\. Enter it to open the file\./);
  assert.equal(got.failed, false);
  await s.page.locator(`#editor-${key} [data-error="password"]`).click();
  await s.page.fill('.pdf-dialog:not([hidden]) input[type=password]', 'sesame');
  await s.page.locator('.pdf-dialog:not([hidden]) [data-dialog="ok"]').click();
  await s.page.locator(`#editor-${key} .pdf-page canvas`).first().waitFor();
  assert.equal((await shown(key)).error, '');
  await s.context.close();
});

test('a refused line edit is neither shown nor saved; the edit after it is undone alone', async () => {
  const s = await bridgePage(site, { replies: { write_temp: { ok: '/tmp/kavu/out/t' }, 'plugin:kavu-native|export_to_uri': { ok: null } } });
  const key = await openDoc(s, '/home/u/bridge.pdf', bytesOf(ONE));
  await s.page.locator(`#editor-${key} .pdf-page canvas`).first().waitFor();
  const before = textOf(bytesOf(ONE)).trim();
  // Helvetica, not embedded, has no Korean: the edit is refused.
  const err = await tool(s, key, 'pdf.editText', { page: 1, index: 0, text: '한글 Bridge' }).then(() => null, (e) => e.message);
  assert.match(err, /이 글꼴로는 글자를 고칠 수 없습니다/);
  assert.equal((await tool(s, key, 'pdf.text', { page: 1 })).text.trim(), before);
  assert.equal(await s.page.evaluate((k) => KavuSuiteTabs.snapshot().tabs.find((x) => x.key === k).dirty, key), false);

  await s.page.locator(`#editor-${key} [data-cmd="rotate-right"]`).click();
  await s.page.waitForFunction((k) => KavuSuiteTabs.snapshot().tabs.find((x) => x.key === k).dirty, key);
  await s.page.locator(`#editor-${key} [data-cmd="save"]`).click();
  await s.page.waitForFunction((k) => !KavuSuiteTabs.snapshot().tabs.find((x) => x.key === k).dirty, key);
  const saved = (await s.calls('write_temp')).at(-1).args.bytes;
  assert.equal(textOf(saved).trim(), before);
  assert.match(Buffer.from(saved).toString('latin1'), /\/Rotate 90/);
  // One step of history: the rotation.
  const undo = () => handle(s, key, 'undo');
  assert.equal(await undo(), true);
  assert.equal(await undo(), false);
  assert.deepEqual(s.problems, []);
  await s.context.close();
});
