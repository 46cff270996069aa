// The fill handle's arithmetic: what a source block becomes when it is dragged over more cells.
// A run of numbers continues its trend, dates step by days or whole months, names of weekdays
// and months (English, Korean, Japanese) go on round their list, text ending in a number counts
// on, formulas are copied with their relative references moved, anything else repeats.
import { MAX_COLS, MAX_ROWS } from './model.js';
import { copyFormula } from './shift.js';

const LISTS = [
  ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'],
  ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'],
  ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'],
  ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'],
  ['일', '월', '화', '수', '목', '금', '토'],
  ['일요일', '월요일', '화요일', '수요일', '목요일', '금요일', '토요일'],
  ['1월', '2월', '3월', '4월', '5월', '6월', '7월', '8월', '9월', '10월', '11월', '12월'],
  ['1분기', '2분기', '3분기', '4분기'],
  ['子', '丑', '寅', '卯', '辰', '巳', '午', '未', '申', '酉', '戌', '亥'],
  ['甲', '乙', '丙', '丁', '戊', '己', '庚', '辛', '壬', '癸'],
  ['日', '月', '火', '水', '木', '金', '土'],
  ['日曜日', '月曜日', '火曜日', '水曜日', '木曜日', '金曜日', '土曜日'],
  ['1月', '2月', '3月', '4月', '5月', '6月', '7月', '8月', '9月', '10月', '11月', '12月'],
  ['睦月', '如月', '弥生', '卯月', '皐月', '水無月', '文月', '葉月', '長月', '神無月', '霜月', '師走'],
];

// The list a text belongs to and its place: {list, i, caseOf}, or null.
function inList(text) {
  const t = String(text).trim();
  for (const list of LISTS) {
    const i = list.findIndex((x) => x.toLowerCase() === t.toLowerCase());
    if (i >= 0) return { list, i, caseOf: t === t.toUpperCase() && t !== t.toLowerCase() ? 'upper' : t === t.toLowerCase() && t !== t.toUpperCase() ? 'lower' : null };
  }
  return null;
}
const cased = (s, how) => (how === 'upper' ? s.toUpperCase() : how === 'lower' ? s.toLowerCase() : s);

const TRAILING = /^(.*?)(\d+)(\D*)$/;
const mod = (a, n) => ((a % n) + n) % n;

// Day numbers (1900 system; the 1904 one only moves the epoch) to calendar parts and back.
function toYmd(serial, date1904) {
  const ms = Math.round((Math.floor(serial) + (date1904 ? 1462 : 0)) * 86400000) + Date.UTC(1899, 11, 30);
  const d = new Date(ms);
  return { y: d.getUTCFullYear(), m: d.getUTCMonth(), d: d.getUTCDate() };
}
function fromYmd({ y, m, d }, date1904) {
  const last = new Date(Date.UTC(y, m + 1, 0)).getUTCDate();
  return (Date.UTC(y, m, Math.min(d, last)) - Date.UTC(1899, 11, 30)) / 86400000 - (date1904 ? 1462 : 0);
}

// Least squares over (0, v0), (1, v1) …: the trend the run follows.
function trend(values) {
  const n = values.length;
  const mx = (n - 1) / 2;
  const my = values.reduce((a, b) => a + b, 0) / n;
  let sxy = 0;
  let sxx = 0;
  values.forEach((v, i) => { sxy += (i - mx) * (v - my); sxx += (i - mx) ** 2; });
  const slope = sxx ? sxy / sxx : 0;
  return (i) => my + slope * (i - mx);
}
const tidy = (x) => Number(x.toPrecision(15));

// A generator for one line of the source: next(k) answers the cell k steps past its end (k < 0
// before its start), given the source cells in order, or {kind: 'copy'} to repeat them.
// `series` false repeats them; `ctrl` (the key held while dragging) swaps copying and counting,
// as common spreadsheet programs do: a single number is copied unless it is held.
function lineGenerator(cells, { series, ctrl, isDate, date1904 }) {
  const n = cells.length;
  const repeat = () => ({ kind: 'copy' });
  if (!series || cells.some((c) => !c || c.f || c.t === '')) return repeat;
  const kinds = cells.map((c) => {
    if (c.t === 'n') return isDate(c.s) ? 'date' : 'number';
    if (c.t === 's' && inList(c.v)) return 'list';
    if (c.t === 's' && TRAILING.test(c.v)) return 'counted';
    return 'other';
  });
  const kind = kinds[0];
  if (kind === 'other' || kinds.some((k) => k !== kind)) return repeat;
  if (ctrl !== (kind === 'number' && n === 1)) return repeat;
  const last = cells[n - 1];
  const at = (k) => (k > 0 ? n - 1 + k : k); // the index on the run's own line
  if (kind === 'number') {
    if (n === 1) return (k) => ({ ...last, v: tidy(Number(last.v) + k) }); // held: counts by one
    const f = trend(cells.map((c) => Number(c.v)));
    return (k) => ({ ...last, v: tidy(f(at(k))) });
  }
  if (kind === 'date') {
    const ymd = cells.map((c) => toYmd(Number(c.v), date1904));
    const months = ymd.map((x) => x.y * 12 + x.m);
    const step = n > 1 ? months[1] - months[0] : 0;
    // Whole months apart on the same day, or each on its month's last day (then they stay there).
    const monthEnd = ymd.every((x) => x.d === new Date(Date.UTC(x.y, x.m + 1, 0)).getUTCDate());
    const day = monthEnd ? 31 : ymd[0].d;
    const monthly = n > 1 && step !== 0 && (monthEnd || ymd.every((x) => x.d === day)) && months.every((m, i) => m - months[0] === i * step);
    if (monthly) {
      return (k) => {
        const m = months[0] + at(k) * step;
        return { ...last, v: fromYmd({ y: Math.floor(m / 12), m: mod(m, 12), d: day }, date1904) };
      };
    }
    if (n === 1) return (k) => ({ ...last, v: Number(last.v) + k });
    const f = trend(cells.map((c) => Number(c.v)));
    return (k) => ({ ...last, v: Math.round(f(at(k))) });
  }
  if (kind === 'list') {
    const found = cells.map((c) => inList(c.v));
    if (found.some((x) => x.list !== found[0].list)) return repeat;
    const len = found[0].list.length;
    const step = n > 1 ? mod(found[1].i - found[0].i, len) : 1;
    if (found.some((x, i) => mod(x.i - found[0].i, len) !== mod(i * step, len))) return repeat;
    return (k) => ({ ...last, v: cased(found[0].list[mod(found[0].i + at(k) * step, len)], found[0].caseOf) });
  }
  // Text ending in a number ("Item 9", "3분기"): the number counts on, its width kept.
  const parts = cells.map((c) => TRAILING.exec(c.v));
  if (parts.some((p) => p[1] !== parts[0][1] || p[3] !== parts[0][3])) return repeat;
  const nums = parts.map((p) => Number(p[2]));
  const step = n > 1 ? nums[1] - nums[0] : 1;
  if (nums.some((x, i) => x !== nums[0] + i * step)) return repeat;
  const width = parts[0][2].length;
  return (k) => {
    const v = Math.abs(nums[0] + at(k) * step);
    return { ...last, v: `${parts[0][1]}${String(v).padStart(width, '0')}${parts[0][3]}` };
  };
}

// The changes that fill `target` (which extends `source` on one side) from it:
// [{r, c, after}]. opts: {series (default true), ctrl, isDate(style), date1904}.
export function fillChanges(sheet, source, target, opts = {}) {
  const down = target.r2 > source.r2;
  const up = target.r1 < source.r1;
  const right = target.c2 > source.c2;
  const left = target.c1 < source.c1;
  const vertical = down || up;
  if (!down && !up && !right && !left) return [];
  const changes = [];
  const lines = vertical ? [source.c1, source.c2] : [source.r1, source.r2];
  const along = vertical ? [source.r1, source.r2] : [source.c1, source.c2];
  const span = vertical ? (down ? [source.r2 + 1, target.r2] : [target.r1, source.r1 - 1]) : (right ? [source.c2 + 1, target.c2] : [target.c1, source.c1 - 1]);
  const isDate = opts.isDate || (() => false);
  for (let line = lines[0]; line <= lines[1]; line++) {
    const at = (i) => (vertical ? [i, line] : [line, i]);
    const cells = [];
    for (let i = along[0]; i <= along[1]; i++) cells.push(sheet.get(...at(i)) || null);
    const allEmpty = cells.every((c) => !c);
    const next = lineGenerator(cells.map((c) => c || { s: 0, t: '', v: null, f: null }), { series: opts.series !== false, ctrl: !!opts.ctrl, isDate, date1904: opts.date1904 });
    for (let i = span[0]; i <= span[1]; i++) {
      const k = i > along[1] ? i - along[1] : i - along[0];
      const [r, c] = at(i);
      if (r >= MAX_ROWS || c >= MAX_COLS) continue;
      if (allEmpty) { if (sheet.get(r, c)) changes.push({ r, c, after: null }); continue; }
      // The source cell this one repeats, and how far it moved.
      const from = along[0] + mod(i - along[0], along[1] - along[0] + 1);
      const src = sheet.get(...at(from));
      let after;
      if (src && src.f) {
        const [fr, fc] = at(from);
        after = { s: src.s || 0, t: src.t, v: src.v, f: copyFormula(src.f, r - fr, c - fc) };
      } else {
        const made = next(k);
        after = made.kind === 'copy' ? (src ? { s: src.s || 0, t: src.t, v: src.v, f: null } : null) : { s: made.s || 0, t: made.t, v: made.v, f: null };
      }
      if (after && after.t === '' && !after.s) after = null;
      changes.push({ r, c, after });
    }
  }
  return changes;
}

// Ctrl+D and Ctrl+R: the selection's first row (column) copied over the rest of it, or, when one
// row (column) is selected, the one above (to the left) copied into it.
export function fillDownOrRight(sheet, sel, down) {
  const block = { ...sel };
  if (down && block.r1 === block.r2) { if (block.r1 === 0) return []; block.r1 -= 1; }
  if (!down && block.c1 === block.c2) { if (block.c1 === 0) return []; block.c1 -= 1; }
  const source = down ? { ...block, r2: block.r1 } : { ...block, c2: block.c1 };
  return fillChanges(sheet, source, block, { series: false });
}
