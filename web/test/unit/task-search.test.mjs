// The task finder's catalogue and search, in the three languages of the site.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { CATEGORIES, TASKS, POPULAR } from '../../src/app/tasks.js';
import { searchTasks, MAX_HITS } from '../../src/app/task-search.js';

// The site's own translation rows: Korean, English, Japanese.
const rows = ['site.tsv', 'app.tsv'].flatMap((f) => fs.readFileSync(fileURLToPath(new URL(`../../src/i18n/${f}`, import.meta.url)), 'utf8')
  .split('\n').filter((l) => l && !l.startsWith('#')).map((l) => l.split('\t')));
const translator = (col) => {
  const map = new Map(rows.map((r) => [r[0], r[col]]));
  return (s) => map.get(s) ?? s;
};
const ids = (list) => list.map((x) => x.id);

test('the catalogue: 18 tasks in 5 categories, three of them make a document', () => {
  assert.deepEqual(CATEGORIES.map((c) => c.key), ['', 'open', 'new', 'pdf', 'out']);
  assert.equal(TASKS.length, 18);
  assert.deepEqual(TASKS.filter((x) => x.make).map((x) => x.id), ['new-doc', 'new-sheet', 'new-deck']);
  assert.deepEqual(POPULAR, ['hwp', 'sign', 'excel', 'merge', 'new-doc']);
  for (const x of TASKS) {
    assert.ok(['writer', 'spread', 'present', 'pdf'].includes(x.product), x.id);
    for (const text of [x.title, x.desc, x.words, ...x.steps]) {
      assert.notEqual(translator(1)(text), text, `${x.id}: "${text}" has no English row`);
    }
  }
});

test('search: every word must match; popular when empty; categories filter; at most 8 hits', () => {
  assert.deepEqual(ids(searchTasks('')), POPULAR);
  assert.deepEqual(ids(searchTasks('', { category: 'new' })), ['new-doc', 'new-sheet', 'new-deck']);
  assert.deepEqual(ids(searchTasks('PDF 서명')), ['sign']);
  assert.deepEqual(ids(searchTasks('한글 고치기')), ['hwp']);
  assert.deepEqual(ids(searchTasks('pdf', { category: 'out' })), ['to-pdf']);
  assert.equal(searchTasks('pdf').length, MAX_HITS);
  assert.deepEqual(searchTasks('없는말'), []);
});

test('search in English and Japanese through translations and synonyms', () => {
  const en = translator(1);
  const ja = translator(2);
  assert.equal(searchTasks('merge', { translate: en })[0].id, 'merge');
  assert.equal(searchTasks('Sign a PDF', { translate: en })[0].id, 'sign');
  assert.equal(searchTasks('password', { translate: en })[0].id, 'lock');
  assert.equal(searchTasks('署名', { translate: ja })[0].id, 'sign');
  assert.equal(searchTasks('スライドショー', { translate: ja })[0].id, 'show');
  // Synonyms of another language still find the task in a Korean page.
  assert.equal(searchTasks('OCR')[0].id, 'ocr');
});
