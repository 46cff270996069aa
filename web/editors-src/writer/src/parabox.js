// What a paragraph's look takes from its neighbours: one border box round consecutive paragraphs
// with the same borders, and contextual spacing (no space between paragraphs of one style).
// Each paragraph is drawn alone by the schema; this plugin restyles those whose neighbours
// change that.
import { Plugin, PluginKey } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { boxCss } from './style.js';
import { changedParagraph } from './layout.js';

const key = new PluginKey('writer-parabox');

const sameBox = (a, b) => !!a.pbdr && !!b.pbdr && JSON.stringify(a.pbdr) === JSON.stringify(b.pbdr) &&
  (a.il || 0) === (b.il || 0) && (a.ir || 0) === (b.ir || 0);

// The context of each paragraph in a run of sibling paragraphs (resolved properties `ps`), as
// boxCss takes it; null where the neighbours change nothing.
export function contexts(list, defaultStyle = '') {
  const style = (p) => p.ps || defaultStyle;
  return list.map((p, i) => {
    const prev = list[i - 1], next = list[i + 1];
    const ctx = {
      prev: !!prev && sameBox(prev, p),
      next: !!next && sameBox(p, next),
      noBefore: !!p.cs && !!prev && style(prev) === style(p),
      noAfter: !!p.cs && !!next && style(next) === style(p),
    };
    return ctx.prev || ctx.next || ctx.noBefore || ctx.noAfter ? ctx : null;
  });
}

function build(doc, styles) {
  const decos = [];
  const def = (styles.styles && styles.styles.def) || '';
  const walk = (node, start) => {
    let run = [];
    const flush = () => {
      if (!run.length) return;
      const ctx = contexts(run.map((r) => r.p), def);
      run.forEach((r, i) => { if (ctx[i]) decos.push(Decoration.node(r.pos, r.pos + r.size, { style: boxCss(r.p, ctx[i]) })); });
      run = [];
    };
    node.forEach((child, offset) => {
      const pos = start + offset;
      if (child.type.name === 'paragraph') {
        run.push({ pos, size: child.nodeSize, p: styles.resolve(child.attrs.p).p });
        return;
      }
      flush();
      if (!child.isLeaf && !child.isTextblock) walk(child, pos + 1);
    });
    flush();
  };
  walk(doc, 0);
  return DecorationSet.create(doc, decos);
}

export function paraBoxPlugin(env) {
  return new Plugin({
    key,
    state: {
      init: (_, state) => build(state.doc, env.styles),
      // Typing inside one paragraph leaves its neighbours as they were.
      apply: (tr, old) => (!tr.docChanged ? old : changedParagraph(tr) >= 0 ? old.map(tr.mapping, tr.doc) : build(tr.doc, env.styles)),
    },
    props: { decorations: (state) => key.getState(state) },
  });
}
