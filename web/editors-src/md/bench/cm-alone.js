// The baseline: CodeMirror 6 alone with Markdown highlighting, showing the same text.
import { EditorState } from '@codemirror/state';
import { EditorView, keymap, drawSelection, highlightActiveLine } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { markdown } from '@codemirror/lang-markdown';
import { syntaxHighlighting, defaultHighlightStyle } from '@codemirror/language';

// When the page's script began to run, from the start of its navigation.
window.cmLoadedAt = performance.now();

window.mountCm = (text) => {
  const view = new EditorView({
    parent: document.getElementById('root'),
    state: EditorState.create({
      doc: text,
      extensions: [history(), drawSelection(), highlightActiveLine(), markdown(), syntaxHighlighting(defaultHighlightStyle),
        EditorView.lineWrapping, keymap.of([...historyKeymap, ...defaultKeymap])],
    }),
  });
  window.cmView = view;
  return view;
};
