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
// Faces with the same metrics as common document fonts (so lines break where they did), named
// outright rather than left to the browser's own substitution.
const METRIC = {
  calibri: 'Carlito', cambria: 'Caladea', 'times new roman': 'Liberation Serif', times: 'Liberation Serif',
  arial: 'Liberation Sans', helvetica: 'Liberation Sans', 'courier new': 'Liberation Mono', courier: 'Liberation Mono',
};

export function fontFamily(r) {
  const names = [];
  const add = (f) => {
    if (!f) return;
    names.push(quote(f));
    const same = METRIC[String(f).trim().toLowerCase()];
    if (same) names.push(quote(same));
  };
  // A run naming only its East Asian font keeps its paragraph's Latin one for Latin text.
  if (r.fa) add(r.fa);
  else names.push('var(--w-fa, "Liberation Serif")');
  if (r.fe && r.fe !== r.fa) add(r.fe);
  // Faces the document names but this system lacks fall back to the same kind of face.
  const face = `${r.fa || ''} ${r.fe || ''}`;
  if (MONO.test(face)) names.push('"Liberation Mono"', '"DejaVu Sans Mono"', 'monospace');
  else if (SERIF.test(r.fa || r.fe || '')) names.push('"Liberation Serif"', '"DejaVu Serif"', '"Noto Serif CJK KR"', 'serif');
  else names.push('"Liberation Sans"');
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
  else if (r.rpos) css.push(`vertical-align:${halfPoint(r.rpos).toFixed(2)}px`);
  // Expanded or condensed spacing; a width scale is drawn as the spacing that gives the run
  // about its scaled width (the browser cannot stretch text that wraps).
  const spacing = (r.spc ? twip(r.spc) : 0);
  const scale = r.sw && r.sw !== 100 ? (r.sw / 100 - 1) * 0.5 : 0;
  if (spacing || scale) css.push(`letter-spacing:${scale ? `calc(${spacing.toFixed(2)}px + ${scale.toFixed(3)}em)` : `${spacing.toFixed(2)}px`}`);
  return css.join(';');
}

// Paragraph borders and shading. Word draws a paragraph's left and right borders outside its
// text (into the indent), its top and bottom ones between the space before/after and the text,
// and runs one box round consecutive paragraphs with the same borders; `ctx.prev`/`ctx.next`
// say the paragraph joins its neighbour's box, `ctx.noBefore`/`ctx.noAfter` that contextual
// spacing takes away its space before/after.
const LINE_OFF = new Set(['', 'nil', 'none']);
const pt = (v) => (Number(v) || 0) * 96 / 72;

function borderSide(b) {
  if (!b || LINE_OFF.has(b.val || '')) return null;
  const w = Math.max(1, pt((b.sz || 4) / 8));
  return { w: b.val === 'double' ? w * 3 : w, line: w, sp: pt(b.sp), color: b.color ? `#${b.color}` : '#000', double: b.val === 'double' };
}

export function boxCss(p, ctx = {}) {
  const sb = ctx.noBefore ? 0 : twip(p.sb || 0), sa = ctx.noAfter ? 0 : twip(p.sa || 0);
  const bd = p.pbdr || {};
  const top = ctx.prev ? borderSide(bd.between) : borderSide(bd.top);
  const bottom = ctx.next ? null : borderSide(bd.bottom);
  const left = borderSide(bd.left), right = borderSide(bd.right);
  const padL = twip(p.il || 0) + (left ? left.sp + left.w : 0), padR = twip(p.ir || 0) + (right ? right.sp + right.w : 0);
  const padT = sb + (top ? top.sp + top.w : 0), padB = sa + (bottom ? bottom.sp + bottom.w : 0);
  const css = [`padding-top:${padT.toFixed(2)}px`, `padding-bottom:${padB.toFixed(2)}px`];
  if (padL) css.push(`padding-left:${padL.toFixed(2)}px`);
  if (padR) css.push(`padding-right:${padR.toFixed(2)}px`);
  if (left) css.push(`margin-left:${(-(left.sp + left.w)).toFixed(2)}px`);
  if (right) css.push(`margin-right:${(-(right.sp + right.w)).toFixed(2)}px`);
  // The box: inside the borders, or the indented text area; joined paragraphs' boxes meet.
  const y0 = ctx.prev ? 0 : sb, y1 = ctx.next ? 0 : sa;
  const x0 = left ? 0 : twip(p.il || 0), x1 = right ? 0 : twip(p.ir || 0);
  const layers = [];
  const rect = (color, x, y, w, h) => layers.push({ img: `linear-gradient(${color},${color})`, pos: `${x} ${y}`, size: `${w} ${h}` });
  const px = (v) => `${v.toFixed(2)}px`;
  const span = (a, b) => `calc(100% - ${px(a + b)})`;
  const lines = (side, draw) => { if (!side) return; draw(0, side.line); if (side.double) draw(side.line * 2, side.line); };
  lines(top, (o, w) => rect(top.color, px(x0), px(sb + o), span(x0, x1), px(w)));
  lines(bottom, (o, w) => rect(bottom.color, px(x0), `calc(100% - ${px(sa + o)})`, span(x0, x1), px(w)));
  lines(left, (o, w) => rect(left.color, px(o), px(y0), px(w), span(y0, y1)));
  lines(right, (o, w) => rect(right.color, `calc(100% - ${px(o)})`, px(y0), px(w), span(y0, y1)));
  if (p.pshd) rect(`#${p.pshd}`, px(x0), px(y0), span(x0, x1), span(y0, y1));
  if (layers.length) {
    css.push(`background-image:${layers.map((l) => l.img).join(',')}`, `background-position:${layers.map((l) => l.pos).join(',')}`,
      `background-size:${layers.map((l) => l.size).join(',')}`, 'background-repeat:no-repeat');
  } else if (ctx.prev !== undefined) css.push('background-image:none');
  return css.join(';');
}

// Line spacing: "auto" is a multiple of single spacing (240), others are twips.
export function paraCss(p, r, mark = null) {
  const css = [];
  const first = p.hg ? -twip(p.hg) : twip(p.fl || 0);
  if (first) css.push(`text-indent:${first.toFixed(2)}px`);
  css.push(boxCss(p));
  const size = halfPoint((r && r.sz) || 20);
  if (p.ln && (p.lr === 'exact' || p.lr === 'atLeast')) {
    css.push(`line-height:${Math.max(twip(p.ln), p.lr === 'atLeast' ? size * 1.15 : 0).toFixed(2)}px`);
  } else {
    css.push(`line-height:${(((p.ln || 240) / 240) * 1.17).toFixed(3)}`);
  }
  const jc = { both: 'justify', distribute: 'justify', center: 'center', right: 'right', end: 'right', left: 'left', start: 'left' }[p.jc];
  if (jc) css.push(`text-align:${jc}`);
  if (p.bidi) css.push('direction:rtl');
  if (r && r.fa) css.push(`--w-fa:${quote(r.fa)}${METRIC[String(r.fa).trim().toLowerCase()] ? `, ${quote(METRIC[String(r.fa).trim().toLowerCase()])}` : ''}`);
  const run = runCss(r).replace('font-size:var(--w-run-size)', '');
  if (run) css.push(run);
  if (!r || !r.sz) css.push(`font-size:${size.toFixed(2)}px`);
  // Word sizes a line by what is on it; the paragraph mark's size stands for the line's own.
  if (mark && mark.sz && mark.sz !== ((r && r.sz) || 20)) css.push(`--w-run-size:${size.toFixed(2)}px`, `font-size:${halfPoint(mark.sz).toFixed(2)}px`);
  else css.push(`--w-run-size:${size.toFixed(2)}px`);
  return css.join(';');
}
