// Formatting commands on a plain editor state (no view needed).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EditorState, EditorSelection } from '@codemirror/state';
import { wrap, link, linePrefix, insertBlock } from '../src/studio/commands.js';

function run(cmd, doc, from, to = from) {
  const view = {
    state: EditorState.create({ doc, selection: EditorSelection.single(from, to), extensions: EditorState.allowMultipleSelections.of(true) }),
    dispatch(...specs) { this.state = (specs[0] && specs[0].state ? specs[0] : this.state.update(...specs)).state; },
  };
  cmd(view);
  const r = view.state.selection.main;
  return [view.state.doc.toString(), view.state.sliceDoc(r.from, r.to)];
}

test('formatting commands wrap, unwrap and toggle line marks', () => {
  const cases = [
    ['bold wraps the selection', wrap('**'), 'a word b', 2, 6, ['a **word** b', 'word']],
    ['bold again unwraps it', wrap('**'), 'a **word** b', 4, 8, ['a word b', 'word']],
    ['code on an empty selection leaves the cursor inside', wrap('`'), 'ab', 1, 1, ['a``b', '']],
    ['a link selects its address', link, 'see docs', 4, 8, ['see [docs](https://)', 'https://']],
    ['a selected address becomes the target', link, 'https://x.org', 0, 13, ['[](https://x.org)', 'https://x.org']],
    ['heading on a line', linePrefix('## '), 'title', 0, 0, ['## title', '']],
    ['heading again removes it', linePrefix('## '), '## title', 3, 3, ['title', '']],
    ['another heading level replaces it', linePrefix('## '), '# title', 2, 2, ['## title', '']],
    ['numbering counts the selected lines', linePrefix('1. '), 'a\nb\nc', 0, 5, ['1. a\n2. b\n3. c', '1. a\n2. b\n3. c']],
    ['a task list replaces bullets', linePrefix('- [ ] '), '- a', 0, 0, ['- [ ] a', '']],
    ['quotes keep the indent', linePrefix('> '), '  a', 0, 0, ['  > a', '']],
    ['a block goes after the line', insertBlock('---'), 'text', 2, 2, ['text\n\n---\n', '']],
  ];
  for (const [name, cmd, doc, from, to, want] of cases) assert.deepEqual(run(cmd, doc, from, to), want, name);
});
