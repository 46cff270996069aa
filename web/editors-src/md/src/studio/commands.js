// Formatting commands on the source: wrapping the selection in inline marks and toggling line
// prefixes. Each answers true when it changed something, as CodeMirror commands do.

import { EditorSelection } from '@codemirror/state';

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

/** Inserts a block (a table, a rule, a diagram) on its own lines after the cursor's line. */
export function insertBlock(text) {
  return (view) => {
    const { state } = view;
    const line = state.doc.lineAt(state.selection.main.head);
    const lead = line.length ? '\n\n' : '';
    const insert = `${lead}${text}\n`;
    view.dispatch({
      changes: { from: line.to, insert },
      selection: { anchor: line.to + lead.length },
      userEvent: 'input.format',
      scrollIntoView: true,
    });
    return true;
  };
}

export const TABLE = '| 제목 | 제목 |\n| --- | --- |\n| 내용 | 내용 |';
export const DIAGRAM = '```mermaid\ngraph LR\n  A --> B\n```';
export const FORMULA = '$$\nE = mc^2\n$$';
