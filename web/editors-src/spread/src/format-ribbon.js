// The ribbon's format controls: font face and size, bold, italic, underline, strike-through,
// text and fill colours, borders, alignment, wrapping, rotation, the number format picker and
// more or fewer decimals. Each applies to the selection as one undo step.
import { MAX_COLS } from './model.js';
import { NUMBER_FORMATS, stepDecimals, styleWith } from './format.js';

const FONTS = ['맑은 고딕', '돋움', '굴림', '바탕', '궁서', 'Calibri', 'Arial', 'Times New Roman', 'Courier New', 'Meiryo', 'MS Gothic'];
const SIZES = [8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72];
const BORDERS = [['테두리', ''], ['모든 테두리', 'all'], ['바깥쪽 테두리', 'outline'], ['굵은 바깥쪽 테두리', 'thick'], ['아래쪽 테두리', 'bottom'], ['테두리 없음', 'none']];
const ROTATIONS = [['텍스트 방향', ''], ['회전 없음', 0], ['시계 반대 방향 각도', 45], ['시계 방향 각도', 135], ['세로 위로 회전', 90], ['세로 아래로 회전', 180]];
// Formatting empty cells creates them; past this many only cells that exist are formatted.
const EMPTY_LIMIT = 50000;

export function formatRibbon(api) {
  const { ctx, doc, element } = api;
  const opt = (v, label) => `<option value="${v}">${label}</option>`;
  const button = (fmt, label, text) => `<button type="button" class="ribbon-button sp-fmt" data-fmt="${fmt}" data-t-label="${label}" aria-label="${ctx.t(label)}" title="${ctx.t(label)}">${text}</button>`;
  const group = doc.createElement('span');
  group.className = 'sp-format';
  group.innerHTML = `
    <select data-fmt="font-name" data-t-label="글꼴" aria-label="${ctx.t('글꼴')}">${FONTS.map((f) => opt(f, f)).join('')}</select>
    <select data-fmt="font-size" data-t-label="글꼴 크기" aria-label="${ctx.t('글꼴 크기')}">${SIZES.map((s) => opt(s, s)).join('')}</select>
    ${button('bold', '굵게', '<b>B</b>')}${button('italic', '기울임꼴', '<i>I</i>')}${button('underline', '밑줄', '<u>U</u>')}${button('strike', '취소선', '<s>S</s>')}
    <label class="sp-color" title="${ctx.t('글꼴 색')}"><span>A</span><input type="color" data-fmt="color" data-t-label="글꼴 색" aria-label="${ctx.t('글꼴 색')}" value="#ff0000"></label>
    <label class="sp-color" title="${ctx.t('채우기 색')}"><span>▦</span><input type="color" data-fmt="fill" data-t-label="채우기 색" aria-label="${ctx.t('채우기 색')}" value="#ffff00"></label>
    <select data-fmt="border" data-t-label="테두리" aria-label="${ctx.t('테두리')}">${BORDERS.map(([l, v]) => opt(v, ctx.t(l))).join('')}</select>
    ${button('left', '왼쪽 맞춤', '⯇')}${button('center', '가운데 맞춤', '≡')}${button('right', '오른쪽 맞춤', '⯈')}${button('wrap', '텍스트 줄 바꿈', '↵')}
    <select data-fmt="rotation" data-t-label="텍스트 방향" aria-label="${ctx.t('텍스트 방향')}">${ROTATIONS.map(([l, v]) => opt(v, ctx.t(l))).join('')}</select>
    <select data-fmt="number" data-t-label="표시 형식" aria-label="${ctx.t('표시 형식')}">${NUMBER_FORMATS.map(([l, code]) => opt(code.replace(/"/g, '&quot;'), ctx.t(l))).join('')}</select>
    ${button('more-decimals', '자릿수 늘림', '.0+')}${button('fewer-decimals', '자릿수 줄임', '.0−')}`;
  element.querySelector('[data-action="print"]').before(group);

  const sheet = () => api.sheet();
  const book = () => api.book();

  // Every cell of the selection that is to be formatted, as [r, c].
  function targets() {
    const { r1, r2, c1, c2 } = api.selBounds();
    const s = sheet();
    const out = [];
    if ((r2 - r1 + 1) * (c2 - c1 + 1) <= EMPTY_LIMIT) {
      for (let r = r1; r <= r2; r++) for (let c = c1; c <= c2; c++) out.push([r, c]);
      return out;
    }
    for (const k of s.cells.keys()) {
      const r = Math.floor(k / MAX_COLS);
      const c = k % MAX_COLS;
      if (r >= r1 && r <= r2 && c >= c1 && c <= c2) out.push([r, c]);
    }
    return out;
  }

  // change(r, c, base) -> the change for that cell, or null.
  function format(change) {
    if (api.readOnly() || !sheet()) return false;
    const s = sheet();
    const made = [];
    for (const [r, c] of targets()) {
      const cell = s.get(r, c);
      const base = cell ? cell.s || 0 : s.styleOf(r, c);
      const ch = change(r, c, base);
      if (!ch) continue;
      const style = styleWith(book(), api.newStyles(), base, ch);
      if (style === base) continue;
      made.push({ r, c, after: cell ? { ...cell, s: style } : { s: style, t: '', v: null, f: null } });
    }
    api.apply(made, 'format');
    return made.length > 0;
  }

  const active = () => { const a = api.active(); const c = sheet().get(a.r, a.c); return c ? c.s || 0 : sheet().styleOf(a.r, a.c); };
  const toggleFont = (key) => {
    const now = book().font(active())[key];
    const value = key === 'u' ? (now && now !== 'none' ? 'none' : 'single') : !now;
    return format(() => ({ font: { [key]: value } }));
  };

  function borders(kind) {
    const { r1, r2, c1, c2 } = api.selBounds();
    const thin = ['thin', ''];
    return format((r, c, base) => {
      const old = book().border(base) || [null, null, null, null];
      if (kind === 'none') return { border: [null, null, null, null] };
      if (kind === 'all') return { border: [thin, thin, thin, thin] };
      if (kind === 'bottom') return r === r2 ? { border: [old[0], old[1], old[2], thin] } : null;
      const edge = kind === 'thick' ? ['medium', ''] : thin;
      if (r !== r1 && r !== r2 && c !== c1 && c !== c2) return null;
      return { border: [c === c1 ? edge : old[0], c === c2 ? edge : old[1], r === r1 ? edge : old[2], r === r2 ? edge : old[3]] };
    });
  }

  const run = {
    'font-name': (v) => format(() => ({ font: { name: v } })),
    'font-size': (v) => format(() => ({ font: { size: Number(v) } })),
    bold: () => toggleFont('b'),
    italic: () => toggleFont('i'),
    underline: () => toggleFont('u'),
    strike: () => toggleFont('strike'),
    color: (v) => format(() => ({ font: { color: v } })),
    fill: (v) => format(() => ({ fill: v || null })),
    border: (v) => borders(v),
    left: () => format(() => ({ align: { h: 'left' } })),
    center: () => format(() => ({ align: { h: 'center' } })),
    right: () => format(() => ({ align: { h: 'right' } })),
    wrap: () => { const on = !book().xf(active()).wrap; return format(() => ({ align: { wrap: on } })); },
    rotation: (v) => format(() => ({ align: { rot: Number(v) } })),
    number: (v) => format(() => ({ nf: v })),
    'more-decimals': () => format((r, c, base) => ({ nf: stepDecimals(book().code(base), 1) })),
    'fewer-decimals': () => format((r, c, base) => ({ nf: stepDecimals(book().code(base), -1) })),
  };

  for (const control of group.querySelectorAll('[data-fmt]')) {
    const name = control.dataset.fmt;
    const fire = () => {
      if (control.tagName === 'SELECT' && control.value === '' ) return;
      run[name](control.value);
      if (name === 'border' || name === 'rotation') control.value = '';
      api.focus();
    };
    control.addEventListener(control.tagName === 'BUTTON' ? 'click' : 'change', fire);
  }

  return {
    // execute('format', {bold: true} | {fill: '#ffff00'} | {number: '0.00'} …): the ribbon's
    // controls by name, with their values.
    execute(args = {}) {
      let done = false;
      for (const [name, value] of Object.entries(args)) {
        if (name === 'ref') continue;
        if (!run[name]) throw new Error(`${ctx.t('알 수 없는 서식')}: ${name}`);
        done = run[name](value) || done;
      }
      return done;
    },
  };
}
