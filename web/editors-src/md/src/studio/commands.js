// Formatting commands on the source: wrapping the selection in inline marks and toggling line
// prefixes. Each answers true when it changed something, as CodeMirror commands do.

import { EditorSelection } from '@codemirror/state';
import { ensureSyntaxTree } from '@codemirror/language';

/** Wraps each selection range in `mark` (or unwraps it when already wrapped). */
export function wrap(mark, placeholder = '') {
  return (view) => {
    const { state } = view;
    const tr = state.changeByRange((r) => {
      const before = state.sliceDoc(r.from - mark.length, r.from);
      const after = state.sliceDoc(r.to, r.to + mark.length);
      if (before === mark && after === mark) {
        return {
          changes: [{ from: r.from - mark.length, to: r.from }, { from: r.to, to: r.to + mark.length }],
          range: EditorSelection.range(r.from - mark.length, r.to - mark.length),
        };
      }
      const text = r.empty ? placeholder : state.sliceDoc(r.from, r.to);
      return {
        changes: { from: r.from, to: r.to, insert: mark + text + mark },
        range: EditorSelection.range(r.from + mark.length, r.from + mark.length + text.length),
      };
    });
    view.dispatch(state.update(tr, { scrollIntoView: true, userEvent: 'input.format' }));
    return true;
  };
}

/** Makes a link of the selection: [text](https://) with the address selected. */
export function link(view) {
  const { state } = view;
  const tr = state.changeByRange((r) => {
    const text = state.sliceDoc(r.from, r.to);
    const url = /^https?:\/\/\S+$/.test(text) ? text : 'https://';
    const label = url === text ? '' : text;
    const insert = `[${label}](${url})`;
    const urlFrom = r.from + label.length + 3;
    return { changes: { from: r.from, to: r.to, insert }, range: EditorSelection.range(urlFrom, urlFrom + url.length) };
  });
  view.dispatch(state.update(tr, { scrollIntoView: true, userEvent: 'input.format' }));
  return true;
}

const PREFIX = /^(\s*)(#{1,6}\s+|>\s?|[-*+]\s+\[[ xX]\]\s+|[-*+]\s+|\d+[.)]\s+)?/;

/**
 * Toggles a line prefix on every selected line: "# " … "###### ", "> ", "- ", "1. ", "- [ ] ".
 * A line that already has this prefix loses it; one with another prefix of the kind gets this one.
 */
export function linePrefix(prefix) {
  return (view) => {
    const { state } = view;
    const changes = [];
    const seen = new Set();
    let n = 0;
    for (const r of state.selection.ranges) {
      for (let pos = r.from; pos <= r.to;) {
        const line = state.doc.lineAt(pos);
        if (!seen.has(line.number)) {
          seen.add(line.number);
          const m = PREFIX.exec(line.text);
          const indent = m[1];
          const had = m[2] || '';
          const want = prefix === '1. ' ? `${++n}. ` : prefix;
          const same = had && had.replace(/\d+/, '1').trim() === prefix.replace(/\d+/, '1').trim();
          changes.push({ from: line.from + indent.length, to: line.from + indent.length + had.length, insert: same ? '' : want });
        }
        pos = line.to + 1;
      }
    }
    const set = state.changes(changes);
    // A selection keeps covering its whole lines, the new marks included.
    const selection = EditorSelection.create(state.selection.ranges.map((r) => (r.empty
      ? EditorSelection.cursor(set.mapPos(r.head, 1))
      : EditorSelection.range(set.mapPos(r.anchor, r.anchor <= r.head ? -1 : 1), set.mapPos(r.head, r.anchor <= r.head ? 1 : -1)))),
    state.selection.mainIndex);
    view.dispatch({ changes: set, selection, userEvent: 'input.format', scrollIntoView: true });
    return true;
  };
}

const blank = (line) => /^\s*$/.test(line.text);

// The last line of the top-level block (paragraph, table, fence, list…) holding `pos`: a block is
// inserted after it, never inside it, so inserting blocks in a row puts them one after another.
function blockEnd(state, pos) {
  const tree = ensureSyntaxTree(state, Math.min(state.doc.length, pos + 20000), 50);
  if (tree && tree.length >= pos) {
    let node = tree.resolveInner(state.doc.lineAt(pos).from, 1);
    while (node.parent && node.parent.name !== 'Document') node = node.parent;
    if (node.parent) return state.doc.lineAt(Math.max(node.to, pos));
  }
  // Without a parse (a plain state): the block runs to the next blank line.
  let line = state.doc.lineAt(pos);
  while (line.number < state.doc.lines && !blank(state.doc.line(line.number + 1))) line = state.doc.line(line.number + 1);
  return line;
}

/**
 * Inserts a block (a table, a rule, a diagram) after the block holding the cursor, set apart by
 * blank lines. `block.select` is the stretch of its text to select, so that typing replaces the
 * placeholder; without it the cursor goes to the line after the block.
 */
export function insertBlock(block) {
  const { text, select } = typeof block === 'string' ? { text: block } : block;
  return (view) => {
    const { state } = view;
    const { doc } = state;
    const here = doc.lineAt(state.selection.main.head);
    const at = blank(here) ? here.from : blockEnd(state, here.from).to;
    const before = doc.sliceString(Math.max(0, at - 2), at);
    const lead = at === 0 || before === '\n\n' ? '' : before.endsWith('\n') ? '\n' : '\n\n';
    // The block's own line break, and one more for a blank line before what follows; a document
    // that ends right after the block keeps its single final line break.
    const after = doc.sliceString(at, at + 2);
    const trail = { '': '\n', '\n': '', '\n\n': '' }[after] ?? (after[0] === '\n' ? '\n' : '\n\n');
    const insert = `${lead}${text}${trail}`;
    const start = at + lead.length;
    const selection = select
      ? { anchor: start + select[0], head: start + select[1] }
      : { anchor: Math.min(start + text.length + 1, doc.length + insert.length) };
    view.dispatch({ changes: { from: at, insert }, selection, userEvent: 'input.format', scrollIntoView: true });
    return true;
  };
}

const placeholder = (text, word) => ({ text, select: [text.indexOf(word), text.indexOf(word) + word.length] });
/** A two-by-two table in the interface language, its first header cell selected. */
export const tableBlock = (head, cell) => placeholder(`| ${head} | ${head} |\n| --- | --- |\n| ${cell} | ${cell} |`, head);
export const TABLE = tableBlock('제목', '내용');
export const DIAGRAM = placeholder('```mermaid\ngraph LR\n  A --> B\n```', 'A --> B');
export const FORMULA = placeholder('$$\nE = mc^2\n$$', 'E = mc^2');
export const RULE = { text: '---' };
