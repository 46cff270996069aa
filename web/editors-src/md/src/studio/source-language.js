// The Markdown grammar the source view paints with: the same parser and token tags as the full
// Markdown support (GitHub's tables, task lists and strike-through, sub- and superscript, emoji),
// without the HTML, CSS and JavaScript languages that support embeds, its folding and its keys.
// Those weigh more than the grammar itself and join right after the first paint (source-extras.js).

import { Language, defineLanguageFacet, languageDataProp } from '@codemirror/language';
import { parser, GFM, Subscript, Superscript, Emoji } from '@lezer/markdown';

const data = defineLanguageFacet({ commentTokens: { block: { open: '<!--', close: '-->' } } });

export const sourceMarkdown = new Language(data, parser.configure([GFM, Subscript, Superscript, Emoji, {
  props: [languageDataProp.add({ Document: data })],
}]), [], 'markdown');
