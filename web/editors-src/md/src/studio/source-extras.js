// What the source view gains after its first paint: the full Markdown support (embedded HTML,
// folding, list continuation, code blocks in their own languages), find and replace, closing
// brackets and the marks on other matches of the selection.

import { keymap } from '@codemirror/view';
import { search, searchKeymap, highlightSelectionMatches } from '@codemirror/search';
import { closeBrackets, closeBracketsKeymap } from '@codemirror/autocomplete';
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { languages } from '@codemirror/language-data';

export { openSearchPanel, closeSearchPanel, searchPanelOpen } from '@codemirror/search';

export const fullMarkdown = () => markdown({ base: markdownLanguage, addKeymap: true, codeLanguages: languages });

// Their keys come before the editor's default keys (Backspace between brackets, Escape in the
// find panel), as one key map would order them.
export const editingExtras = () => [
  closeBrackets(), highlightSelectionMatches(), search({ top: true }), keymap.of([...closeBracketsKeymap, ...searchKeymap]),
];
