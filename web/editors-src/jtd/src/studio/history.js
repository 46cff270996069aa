// Undo steps of the editable document. A step keeps the content and the selection from before
// it. Typing (or deleting) on from where the previous edit of the same kind left the caret
// carries on that step; any other edit, or the caret put elsewhere, starts a new one. The
// browser's own undo groups by what happens between keys, so two runs of the same keys could
// undo differently.

const RUNS = new Set(['type', 'delete']);

// What a beforeinput event's type does, for grouping.
export function editKind(inputType) {
  if (/^insert(Text|CompositionText|ReplacementText)$/.test(inputType)) return 'type';
  if (/^delete(Content|Word|SoftLine|HardLine)(Backward|Forward)?$/.test(inputType) && !/^deleteBy/.test(inputType)) return 'delete';
  return inputType || 'edit';
}

export function createHistory(root) {
  const undoStack = [];
  const redoStack = [];
  let run = null; // {kind, caret}: the step the next edit may carry on

  // A point as [paragraph index, characters before it in that paragraph].
  function point(node, offset) {
    let top = node;
    while (top && top.parentNode !== root) top = top.parentNode;
    if (!top) return node === root ? [offset, 0] : null;
    const r = document.createRange();
    r.setStart(top, 0);
    r.setEnd(node, offset);
    return [[...root.children].indexOf(top), r.toString().length];
  }
  function place([p, chars]) {
    const top = root.children[Math.min(p, root.children.length - 1)];
    if (!top) return [root, 0];
    const walker = document.createTreeWalker(top, NodeFilter.SHOW_TEXT);
    let left = chars;
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (left <= n.data.length) return [n, left];
      left -= n.data.length;
    }
    return [top, top.childNodes.length];
  }
  function selection() {
    const sel = document.getSelection();
    if (!sel || !sel.rangeCount || !root.contains(sel.anchorNode)) return null;
    const r = sel.getRangeAt(0);
    const start = point(r.startContainer, r.startOffset);
    const end = point(r.endContainer, r.endOffset);
    return start && end ? { start, end } : null;
  }
  const state = () => ({ html: root.innerHTML, sel: selection() });
  function restore(s) {
    root.innerHTML = s.html;
    if (!s.sel) return;
    const r = document.createRange();
    r.setStart(...place(s.sel.start));
    r.setEnd(...place(s.sel.end));
    const sel = document.getSelection();
    sel.removeAllRanges();
    sel.addRange(r);
  }
  const same = (a, b) => !!a && !!b && a[0] === b[0] && a[1] === b[1];
  const caret = () => {
    const s = selection();
    return s && same(s.start, s.end) ? s.start : null;
  };

  return {
    // Before an edit of this kind changes the document.
    before(kind) {
      if (!(run && RUNS.has(kind) && run.kind === kind && same(caret(), run.caret))) undoStack.push(state());
      redoStack.length = 0;
      run = { kind, caret: null };
    },
    // After it: where the caret was left, for the next edit to carry on from.
    after() { if (run) run.caret = caret(); },
    undo() {
      const s = undoStack.pop();
      if (!s) return false;
      redoStack.push(state());
      restore(s);
      run = null;
      return true;
    },
    redo() {
      const s = redoStack.pop();
      if (!s) return false;
      undoStack.push(state());
      restore(s);
      run = null;
      return true;
    },
    reset() {
      undoStack.length = 0;
      redoStack.length = 0;
      run = null;
    },
  };
}
