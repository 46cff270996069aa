// Word properties (the engine's flat keys) as CSS. A paragraph carries its style's run
// properties, so that its runs inherit them; a run carries its character style and direct
// formatting only.
import { twip, halfPoint } from './units.js';

const HIGHLIGHT = {
  yellow: '#ffff00', green: '#00ff00', cyan: '#00ffff', magenta: '#ff00ff', blue: '#0000ff', red: '#ff0000',
  darkBlue: '#000080', darkCyan: '#008080', darkGreen: '#008000', darkMagenta: '#800080', darkRed: '#800000',
  darkYellow: '#808000', darkGray: '#808080', lightGray: '#c0c0c0', black: '#000000', white: '#ffffff',
};

const quote = (f) => `"${String(f).replace(/["\\]/g, '')}"`;

// Fonts: the document's own names first, then faces this system has for Korean and Japanese text.
const SERIF = /times|cambria|georgia|garamond|book antiqua|palatino|century|serif|mincho|明朝|batang|바탕|명조|myeongjo|gungsuh|궁서|song|sun/i;
const MONO = /courier|consolas|mono|gothiccoding/i;

export function fontFamily(r) {
  const names = [];
  if (r.fa) names.push(quote(r.fa));
  if (r.fe && r.fe !== r.fa) names.push(quote(r.fe));
  // Faces the document names but this system lacks fall back to the same kind of face.
  const face = `${r.fa || ''} ${r.fe || ''}`;
  if (MONO.test(face)) names.push('"DejaVu Sans Mono"', 'monospace');
  else if (SERIF.test(r.fa || r.fe || '')) names.push('"Liberation Serif"', '"DejaVu Serif"', '"Noto Serif CJK KR"', 'serif');
  names.push('"Noto Sans CJK KR"', '"Noto Sans KR"', '"Malgun Gothic"', '"Apple SD Gothic Neo"', 'sans-serif');
  return names.join(', ');
}

export function runCss(r) {
  if (!r) return '';
  const css = [];
  if (r.fa || r.fe) css.push(`font-family:${fontFamily(r)}`);
  // A run without a size of its own takes its paragraph style's (the paragraph itself is set
  // in the size of its mark, which gives empty lines and the line strut their height).
  if (r.sz) css.push(`font-size:${halfPoint(r.sz).toFixed(2)}px`);
  else css.push('font-size:var(--w-run-size)');
  if (r.b !== undefined) css.push(`font-weight:${r.b ? 700 : 400}`);
  if (r.i !== undefined) css.push(`font-style:${r.i ? 'italic' : 'normal'}`);
  const deco = [];
  if (r.u && r.u !== 'none') deco.push('underline');
  if (r.s || r.ds) deco.push('line-through');
  if (r.u !== undefined || r.s !== undefined) css.push(`text-decoration:${deco.join(' ') || 'none'}`);
  if (r.u === 'double') css.push('text-decoration-style:double');
  if (r.color) css.push(`color:#${r.color}`);
  if (r.hl && HIGHLIGHT[r.hl]) css.push(`background-color:${HIGHLIGHT[r.hl]}`);
  else if (r.shd) css.push(`background-color:#${r.shd}`);
  if (r.caps) css.push('text-transform:uppercase');
  if (r.sc) css.push('font-variant:small-caps');
  if (r.vanish) css.push('display:none');
  if (r.va === 'superscript') css.push('vertical-align:super;font-size:smaller');
  if (r.va === 'subscript') css.push('vertical-align:sub;font-size:smaller');
  return css.join(';');
}

// Line spacing: "auto" is a multiple of single spacing (240), others are twips.
export function paraCss(p, r, mark = null) {
  const css = [];
  const left = twip(p.il || 0);
  const first = p.hg ? -twip(p.hg) : twip(p.fl || 0);
  if (left) css.push(`padding-left:${left.toFixed(2)}px`);
  if (p.ir) css.push(`padding-right:${twip(p.ir).toFixed(2)}px`);
  if (first) css.push(`text-indent:${first.toFixed(2)}px`);
  css.push(`padding-top:${twip(p.sb || 0).toFixed(2)}px`, `padding-bottom:${twip(p.sa || 0).toFixed(2)}px`);
  const size = halfPoint((r && r.sz) || 20);
  if (p.ln && (p.lr === 'exact' || p.lr === 'atLeast')) {
    css.push(`line-height:${Math.max(twip(p.ln), p.lr === 'atLeast' ? size * 1.15 : 0).toFixed(2)}px`);
  } else {
    css.push(`line-height:${(((p.ln || 240) / 240) * 1.17).toFixed(3)}`);
  }
  const jc = { both: 'justify', distribute: 'justify', center: 'center', right: 'right', end: 'right', left: 'left', start: 'left' }[p.jc];
  if (jc) css.push(`text-align:${jc}`);
  if (p.bidi) css.push('direction:rtl');
  if (p.pshd) css.push(`background-color:#${p.pshd}`);
  const run = runCss(r).replace('font-size:var(--w-run-size)', '');
  if (run) css.push(run);
  if (!r || !r.sz) css.push(`font-size:${size.toFixed(2)}px`);
  // Word sizes a line by what is on it; the paragraph mark's size stands for the line's own.
  if (mark && mark.sz && mark.sz !== ((r && r.sz) || 20)) css.push(`--w-run-size:${size.toFixed(2)}px`, `font-size:${halfPoint(mark.sz).toFixed(2)}px`);
  else css.push(`--w-run-size:${size.toFixed(2)}px`);
  return css.join(';');
}
