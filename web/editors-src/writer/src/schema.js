// The editor's document schema. Every node and mark keeps what the engine needs to write the
// document back: `k`, the number of the original element (−1 for new content), `pk`/`rk` the
// original property elements, `p`/`r` the direct properties as flat keys.
import { Schema } from 'prosemirror-model';
import { paraCss, runCss } from './style.js';
import { emu } from './units.js';
import { tabAttr, tabSpecs } from './tabs.js';
import { floatDom, objectDom } from './floats.js';

// The document's styles and numbering as the view resolves them.
export class Styles {
  constructor(model = {}) {
    this.styles = model.styles || {};
    this.numbering = model.numbering || {};
  }
  para(id) {
    const all = this.styles.p || {};
    return all[id] || all[this.styles.def] || { p: {}, r: {} };
  }
  level(p) {
    const num = this.numbering[String(p.numId)];
    return num && p.numId ? num.lv[Math.min(8, Math.max(0, p.ilvl || 0))] || null : null;
  }
  // Paragraph properties merged: document defaults, style, list level, direct.
  resolve(p = {}) {
    const st = this.para(p.ps);
    const base = { ...(this.styles.dp || {}), ...(st.p || {}) };
    const merged = { ...base, ...p };
    const lvl = this.level(merged);
    const pp = lvl ? { ...base, ...(lvl.p || {}), ...p } : merged;
    // Tab stops add up: the style's, the list level's, then the paragraph's own.
    const tabs = [base.tabs, lvl && lvl.p && lvl.p.tabs, p.tabs].filter(Boolean);
    if (tabs.length > 1) pp.tabs = tabs.flat();
    return { p: pp, r: { ...(this.styles.dr || {}), ...(st.r || {}) }, level: lvl };
  }
  run(r = {}) {
    const cs = r.rs && this.styles.c && this.styles.c[r.rs] ? this.styles.c[r.rs].r : null;
    return cs ? { ...cs, ...r } : r;
  }
  tableBorders(attrs) {
    if (attrs.borders !== undefined && attrs.borders !== null) return !!attrs.borders;
    const t = this.styles.t && attrs.style && this.styles.t[attrs.style];
    return !!(t && t.borders);
  }
}

const inlineAtom = (extra = {}) => ({
  inline: true, group: 'inline', atom: true, selectable: true,
  attrs: { k: { default: -1 }, rk: { default: -1 }, r: { default: null }, ...extra },
});

export function makeSchema(env) {
  return new Schema({
    nodes: {
      doc: { content: 'block+' },
      paragraph: {
        group: 'block',
        content: 'inline*',
        attrs: { k: { default: -1 }, pk: { default: -1 }, p: { default: {} }, mark: { default: null }, sect: { default: null }, pm: { default: null }, fc: { default: null }, fx: { default: false }, mx: { default: false } },
        parseDOM: [{ tag: 'p', getAttrs: (dom) => ({ p: JSON.parse(dom.getAttribute('data-p') || '{}') }) },
          { tag: 'h1,h2,h3,h4,h5,h6,div,li' }],
        toDOM(node) {
          const { p, r } = env.styles.resolve(node.attrs.p);
          const attrs = { style: paraCss(p, r, node.attrs.mark), 'data-p': JSON.stringify(node.attrs.p) };
          if (p.pbb) attrs['data-pbb'] = '1';
          const tabs = tabAttr(p);
          if (tabs) attrs['data-tabs'] = tabs;
          if (p.kn) attrs['data-kn'] = '1';
          if (p.ol !== undefined && p.ol < 9) attrs['data-ol'] = String(p.ol);
          return ['p', attrs, 0];
        },
      },
      table: {
        group: 'block',
        content: 'table_row+',
        isolating: true,
        attrs: { k: { default: -1 }, grid: { default: [] }, style: { default: null }, borders: { default: null }, jc: { default: null }, ind: { default: 0 }, gridx: { default: false } },
        parseDOM: [{ tag: 'table' }],
        toDOM(node) {
          const cls = env.styles.tableBorders(node.attrs) ? 'w-tbl w-borders' : 'w-tbl';
          const cols = node.attrs.grid.map((w) => ['col', { style: `width:${(w / 15).toFixed(1)}px` }]);
          const style = node.attrs.jc === 'center' ? 'margin-left:auto;margin-right:auto' : (node.attrs.ind ? `margin-left:${(node.attrs.ind / 15).toFixed(1)}px` : '');
          return ['table', { class: cls, style }, ['colgroup', ...cols], ['tbody', 0]];
        },
      },
      table_row: {
        content: 'table_cell+',
        attrs: { k: { default: -1 }, hdr: { default: false }, rc: { default: null }, rx: { default: false } },
        parseDOM: [{ tag: 'tr' }],
        toDOM: (node) => ['tr', node.attrs.hdr ? { 'data-hdr': '1' } : {}, 0],
      },
      table_cell: {
        content: 'block+',
        isolating: true,
        attrs: { k: { default: -1 }, span: { default: 1 }, vm: { default: '' }, rows: { default: 1 }, w: { default: 0 }, shd: { default: null }, borders: { default: null }, tcx: { default: false } },
        parseDOM: [{ tag: 'td' }, { tag: 'th' }],
        toDOM(node) {
          const a = {};
          if (node.attrs.span > 1) a.colspan = String(node.attrs.span);
          if (node.attrs.rows > 1) a.rowspan = String(node.attrs.rows);
          const style = [];
          if (node.attrs.shd) style.push(`background-color:#${node.attrs.shd}`);
          if (node.attrs.vm === 'continue') style.push('display:none');
          if (style.length) a.style = style.join(';');
          return ['td', a, 0];
        },
      },
      // Blocks the editor shows but keeps whole (content controls, custom XML ...).
      keep_block: {
        group: 'block', atom: true, selectable: true,
        attrs: { k: { default: -1 }, item: { default: null } },
        toDOM: (node) => env.renderKeptBlock(node.attrs.item),
      },
      text: { group: 'inline' },
      hard_break: {
        ...inlineAtom(), selectable: false,
        parseDOM: [{ tag: 'br' }],
        toDOM: () => ['br'],
      },
      // A tab character: a box the layout widens to the next tab stop.
      tab: {
        ...inlineAtom(), selectable: false,
        leafText: () => '\t',
        parseDOM: [{ tag: 'span.w-tab' }],
        toDOM: () => ['span', { class: 'w-tab' }],
      },
      page_break: {
        ...inlineAtom({ kind: { default: 'page' } }),
        toDOM: () => ['span', { class: 'w-pb', contenteditable: 'false' }],
      },
      image: {
        ...inlineAtom({ src: { default: '' }, cx: { default: 0 }, cy: { default: 0 }, float: { default: false }, anchor: { default: null }, shape: { default: null }, tx: { default: null }, rs: { default: false } }),
        parseDOM: [{ tag: 'img[src]', getAttrs: (dom) => ({ k: -1, src: '', cx: dom.width * 9525, cy: dom.height * 9525 }) }],
        toDOM(node) {
          if (node.attrs.anchor) return floatDom(document, node.attrs, env);
          if (node.attrs.shape) return objectDom(document, node.attrs, env);
          const w = emu(node.attrs.cx), h = emu(node.attrs.cy);
          const url = env.mediaUrl(node.attrs.src);
          const style = `width:${w.toFixed(1)}px;height:${h.toFixed(1)}px`;
          return url ? ['img', { src: url, style, class: 'w-img', draggable: 'false' }] : ['span', { class: 'w-img w-missing', style }];
        },
      },
      note_ref: {
        ...inlineAtom({ kind: { default: 'fn' }, id: { default: '' }, n: { default: 0 } }),
        toDOM: (node) => ['sup', { class: 'w-note', 'data-note': `${node.attrs.kind}:${node.attrs.id}` }, String(node.attrs.n)],
      },
      // Inline elements kept whole: hyperlinks, fields, tracked changes, bookmarks ...
      keep_inline: {
        ...inlineAtom({ kind: { default: '' }, s: { default: '' }, href: { default: '' }, code: { default: '' }, fld: { default: '' }, id: { default: '' }, au: { default: '' }, dt: { default: '' }, c: { default: null } }),
        toDOM(node) {
          const { kind, s, href } = node.attrs;
          const style = runCss(env.styles.run(node.attrs.r || {}));
          if (!s) return ['span', { class: 'w-mark', 'data-kind': kind }];
          const cls = `w-keep w-${kind}`;
          if (kind === 'hyperlink') return ['a', { class: cls, style, title: href }, ...tabSpecs(s)];
          return ['span', { class: cls, style }, ...tabSpecs(s)];
        },
      },
    },
    marks: {
      run: {
        attrs: { r: { default: {} }, rk: { default: -1 }, fc: { default: null }, fx: { default: false } },
        parseDOM: [{ tag: 'span[data-r]', getAttrs: (dom) => ({ r: JSON.parse(dom.getAttribute('data-r')), rk: -1 }) }],
        toDOM: (mark) => ['span', { style: runCss(env.styles.run(mark.attrs.r)), 'data-r': JSON.stringify(mark.attrs.r) }, 0],
      },
    },
  });
}
