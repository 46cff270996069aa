// List labels ("1.", "a)", "•") drawn before list paragraphs, counted through the document as
// Word counts them: per list, per level, deeper levels restarting after a shallower item.
import { Plugin, PluginKey } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { runCss } from './style.js';
import { twip } from './units.js';
import { changedParagraph } from './layout.js';
import { symbolText } from './symbols.js';

const key = new PluginKey('writer-lists');

const ROMAN = [[1000, 'm'], [900, 'cm'], [500, 'd'], [400, 'cd'], [100, 'c'], [90, 'xc'], [50, 'l'], [40, 'xl'], [10, 'x'], [9, 'ix'], [5, 'v'], [4, 'iv'], [1, 'i']];
const roman = (n) => { let s = ''; for (const [v, r] of ROMAN) while (n >= v) { s += r; n -= v; } return s; };
const letters = (n) => { let s = ''; while (n > 0) { n--; s = String.fromCharCode(97 + (n % 26)) + s; n = Math.floor(n / 26); } return s; };
const GANADA = '가나다라마바사아자차카타파하';

export function formatNumber(n, fmt) {
  switch (fmt) {
    case 'lowerLetter': return letters(n);
    case 'upperLetter': return letters(n).toUpperCase();
    case 'lowerRoman': return roman(n);
    case 'upperRoman': return roman(n).toUpperCase();
    case 'decimalZero': return n < 10 ? `0${n}` : String(n);
    case 'ganada': case 'koreanDigital': return GANADA[(n - 1) % GANADA.length];
    case 'decimalEnclosedCircle': return n <= 20 ? String.fromCodePoint(0x245f + n) : String(n);
    case 'none': return '';
    default: return String(n);
  }
}


export function labels(doc, styles) {
  const out = [];
  const counters = new Map(); // numId -> [9 counters]
  doc.descendants((node, pos) => {
    if (node.type.name !== 'paragraph') return true;
    const { p, level } = styles.resolve(node.attrs.p);
    if (!level || !p.numId) return false;
    const ilvl = Math.min(8, Math.max(0, p.ilvl || 0));
    const num = styles.numbering[String(p.numId)];
    const abstract = num ? num.a : String(p.numId);
    let c = counters.get(abstract);
    if (!c) { c = new Array(9).fill(0); c.started = new Array(9).fill(false); counters.set(abstract, c); }
    for (let l = 0; l < 9; l++) {
      const start = (num && num.lv[l] && num.lv[l].start) ?? 1;
      if (l === ilvl) c[l] = c.started[l] ? c[l] + 1 : start;
      if (l === ilvl) c.started[l] = true;
      if (l > ilvl) c.started[l] = false;
      // A level skipped over counts as begun at its start: its next item is the second.
      if (l < ilvl && !c.started[l]) { c[l] = start; c.started[l] = true; }
    }
    let text;
    if (level.fmt === 'bullet') text = symbolText(level.text ?? '•', level.r && level.r.fa);
    else {
      text = String(level.text ?? `%${ilvl + 1}.`).replace(/%([1-9])/g, (m, d) => {
        const l = Number(d) - 1;
        const lv = num && num.lv[l];
        return formatNumber(c.started[l] ? c[l] : ((lv && lv.start) ?? 1), l === ilvl ? level.fmt : (lv && lv.fmt));
      });
    }
    // A symbol font's name would only make the browser look for a font it lacks.
    const r = level.r && level.r.fa && text !== level.text ? { ...level.r, fa: undefined } : level.r || {};
    out.push({ pos: pos + 1, text, pic: level.fmt === 'bullet' ? level.pic || '' : '', hanging: twip(p.hg || 0), css: runCss(r) });
    return false;
  });
  return out;
}

export function listPlugin(env) {
  const build = (doc) => DecorationSet.create(doc, labels(doc, env.styles).map((l) => Decoration.widget(l.pos, () => {
    const el = document.createElement('span');
    el.className = 'w-list-label';
    el.setAttribute('contenteditable', 'false');
    const url = l.pic && env.mediaUrl ? env.mediaUrl(l.pic) : '';
    if (url) {
      // A picture bullet stands as tall as the text.
      const img = document.createElement('img');
      img.src = url;
      img.alt = '';
      img.style.cssText = 'height:0.8em;width:auto;vertical-align:baseline';
      el.appendChild(img);
    } else el.textContent = l.text;
    el.style.cssText = `${l.css};min-width:${Math.max(l.hanging, 8).toFixed(1)}px`;
    return el;
  }, { side: -1, key: `${l.text}|${l.pic}|${l.hanging}|${l.css}`, ignoreSelection: true })));
  return new Plugin({
    key,
    state: {
      init: (_, state) => build(state.doc),
      // Text typed into one paragraph leaves every number as it was.
      apply: (tr, old) => (!tr.docChanged ? old : changedParagraph(tr) >= 0 ? old.map(tr.mapping, tr.doc) : build(tr.doc)),
    },
    props: { decorations: (state) => key.getState(state) },
  });
}
