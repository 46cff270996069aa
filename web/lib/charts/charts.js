// Charts drawn into a canvas, for the grid and for slides: column and bar (clustered, stacked,
// percent), line, area, pie and doughnut, scatter; title, axes with number formats, legend.
// `data` holds each group's series as {name, cats, vals, xs} already read from the cells (or
// the cache); `format(value, code)` gives a number's text in a number format, where the editor
// has one.

const PT = 96 / 72;
const AXIS = '#bfbfbf';
const GRIDLINE = '#d9d9d9';
const TEXT = '#595959';

// A round step for about `count` intervals over span.
export function niceStep(span, count) {
  if (!(span > 0)) return 1;
  const raw = span / Math.max(1, count);
  const mag = 10 ** Math.floor(Math.log10(raw));
  const f = raw / mag;
  return (f <= 1 ? 1 : f <= 2 ? 2 : f <= 2.5 ? 2.5 : f <= 5 ? 5 : 10) * mag;
}

// The value axis' range and ticks, zero included as spreadsheet programs do for most charts.
export function valueScale(lo, hi, count, { min, max, zero = true } = {}) {
  if (!Number.isFinite(lo) || !Number.isFinite(hi)) { lo = 0; hi = 1; }
  if (zero) { lo = Math.min(lo, 0); hi = Math.max(hi, 0); }
  if (lo === hi) { hi = lo + 1; if (!zero) lo -= 1; }
  const step = niceStep(hi - lo, count);
  let a = min ?? Math.floor(lo / step + 1e-9) * step;
  let b = max ?? Math.ceil(hi / step - 1e-9) * step;
  if (b <= a) b = a + step;
  const ticks = [];
  for (let v = a, i = 0; v <= b + step * 1e-6 && i < 200; v = a + step * ++i) ticks.push(Math.abs(v) < step * 1e-9 ? 0 : v);
  return { min: a, max: b, ticks };
}

const color = (chart, s, i) => s.color && s.color !== 'none' ? s.color : chart.palette[i % chart.palette.length] || '#4472c4';
const lineColor = (chart, s, i) => (s.line && s.line !== 'none' ? s.line : null) || color(chart, s, i);
const pointColor = (chart, s, j) => (s.points.find((p) => p[0] === j) || [])[1] || chart.palette[j % chart.palette.length];

function general(v) {
  return Math.abs(v) >= 1e6 || (Math.abs(v) < 1e-4 && v !== 0) ? v.toExponential(1) : String(Number(v.toPrecision(10)));
}

// Without a number format engine: percentages and fixed decimals, else General.
function plainFormat(v, code) {
  const m = /^0(?:\.(0+))?(%?)$/.exec(code);
  if (!m) return general(v);
  const pct = m[2] === '%';
  return `${(pct ? v * 100 : v).toFixed(m[1] ? m[1].length : 0)}${pct ? '%' : ''}`;
}

function formatter(format) {
  return (v, code) => (!code || code === 'General' ? general(v) : format(v, code));
}

function font(px, bold = false) { return `${bold ? 'bold ' : ''}${px.toFixed(1)}px Calibri, Carlito, "Noto Sans CJK KR", sans-serif`; }

export function drawChart(ctx, chart, box, data, z, format = plainFormat) {
  const fmt = formatter(format);
  const { x, y, w, h } = box;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(x, y, w, h);
  ctx.strokeStyle = GRIDLINE;
  ctx.lineWidth = 1;
  ctx.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
  const groups = data.groups.filter((g) => g.series.length);
  const pad = 8 * z;
  let top = y + pad;
  let bottom = y + h - pad;
  let left = x + pad;
  let right = x + w - pad;
  // Title.
  let title = chart.title;
  if (!title && chart.autoTitle && groups.length === 1 && groups[0].series.length === 1) title = groups[0].series[0].name;
  if (title) {
    const px = 14 * PT * z;
    ctx.font = font(px);
    ctx.fillStyle = TEXT;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    for (const line of title.split('\n')) { ctx.fillText(line, x + w / 2, top, w - 2 * pad); top += px * 1.2; }
    top += 4 * z;
  }
  // Legend entries: the categories of a pie, else the series.
  const pie = groups.find((g) => g.type === 'pie' || g.type === 'doughnut');
  const entries = [];
  if (pie && groups.length === 1) {
    const s = pie.series[0];
    s.cats.forEach((c, j) => entries.push({ text: c, color: pointColor(chart, pie.src.series[0], j) }));
  } else {
    for (const g of groups) g.series.forEach((s, i) => entries.push({ text: s.name, color: g.type === 'line' || g.type === 'scatter' ? lineColor(chart, g.src.series[i], s.index) : color(chart, g.src.series[i], s.index), line: g.type === 'line' || g.type === 'scatter' }));
  }
  const lpx = 9 * PT * z;
  if (chart.legend && entries.length) {
    ctx.font = font(lpx);
    const sw = lpx * 0.8;
    const widths = entries.map((e) => ctx.measureText(e.text).width + sw + 6 * z);
    const place = (ex, ey, e) => {
      ctx.fillStyle = e.color;
      if (e.line) ctx.fillRect(ex, ey + lpx / 2 - 1 * z, sw, 2 * z); else ctx.fillRect(ex, ey + lpx * 0.1, sw, sw);
      ctx.fillStyle = TEXT;
      ctx.textAlign = 'left';
      ctx.textBaseline = 'top';
      ctx.fillText(e.text, ex + sw + 3 * z, ey);
    };
    if (chart.legend === 'r' || chart.legend === 'l' || chart.legend === 'tr') {
      const lw = Math.min(w * 0.4, Math.max(...widths) + 4 * z);
      const lh = entries.length * lpx * 1.4;
      let ey = (top + bottom) / 2 - lh / 2;
      const ex = chart.legend === 'l' ? left : right - lw;
      for (const e of entries) { place(ex, ey, e); ey += lpx * 1.4; }
      if (chart.legend === 'l') left += lw + 6 * z; else right -= lw + 6 * z;
    } else {
      const total = widths.reduce((a, b) => a + b, 0);
      const ey = chart.legend === 't' ? top : bottom - lpx * 1.2;
      let ex = x + w / 2 - Math.min(total, w) / 2;
      entries.forEach((e, i) => { place(ex, ey, e); ex += widths[i]; });
      if (chart.legend === 't') top += lpx * 1.6; else bottom -= lpx * 1.6;
    }
  }
  if (right - left < 10 || bottom - top < 10 || !groups.length) return;
  if (pie) { drawPie(ctx, chart, pie, { left, top, right, bottom }, z, fmt); return; }
  drawAxes(ctx, chart, groups, { left, top, right, bottom }, z, fmt);
}

function drawPie(ctx, chart, g, a, z, fmt) {
  const s = g.series[0];
  const src = g.src.series[0];
  const vals = s.vals.map((v) => (Number.isFinite(v) && v > 0 ? v : 0));
  const total = vals.reduce((p, v) => p + v, 0);
  const cx = (a.left + a.right) / 2;
  const cy = (a.top + a.bottom) / 2;
  const r = Math.max(1, Math.min(a.right - a.left, a.bottom - a.top) / 2 - 2 * z);
  const hole = g.type === 'doughnut' ? r * Math.min(0.9, Math.max(0.1, (g.hole || 50) / 100)) : 0;
  if (!(total > 0)) return;
  let ang = -Math.PI / 2 + ((g.angle || 0) * Math.PI) / 180;
  vals.forEach((v, j) => {
    const da = (v / total) * Math.PI * 2;
    ctx.beginPath();
    ctx.moveTo(cx + Math.cos(ang) * hole, cy + Math.sin(ang) * hole);
    ctx.arc(cx, cy, r, ang, ang + da);
    if (hole) ctx.arc(cx, cy, hole, ang + da, ang, true); else ctx.lineTo(cx, cy);
    ctx.closePath();
    ctx.fillStyle = pointColor(chart, src, j);
    ctx.fill();
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 1.5 * z;
    ctx.stroke();
    if (src.labels && v > 0) {
      const mid = ang + da / 2;
      const at = hole ? (r + hole) / 2 : r * 0.65;
      ctx.font = font(9 * PT * z);
      ctx.fillStyle = '#ffffff';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText(fmt(s.vals[j], s.format || 'General'), cx + Math.cos(mid) * at, cy + Math.sin(mid) * at);
    }
    ang += da;
  });
}

// Bar, line, area and scatter groups over one pair of axes.
function drawAxes(ctx, chart, groups, a, z, fmt) {
  const horizontal = groups.some((g) => g.type === 'bar' && g.dir === 'bar');
  const scatter = groups.every((g) => g.type === 'scatter');
  const ncat = Math.max(1, ...groups.flatMap((g) => g.series.map((s) => Math.max(s.vals.length, s.cats.length))));
  const cats = (groups.flatMap((g) => g.series).find((s) => s.cats.some((c) => c !== '')) || { cats: [] }).cats;
  // The value range of every group, with stacking applied.
  let lo = Infinity;
  let hi = -Infinity;
  const stacks = new Map();
  for (const g of groups) {
    const stacked = g.grouping === 'stacked' || g.grouping === 'percentStacked';
    const pct = g.grouping === 'percentStacked';
    g.bars = g.series.map(() => []);
    const sums = [];
    if (pct) for (let j = 0; j < ncat; j++) sums[j] = g.series.reduce((p, s) => p + Math.abs(Number.isFinite(s.vals[j]) ? s.vals[j] : 0), 0) || 1;
    const pos = new Array(ncat).fill(0);
    const neg = new Array(ncat).fill(0);
    g.series.forEach((s, i) => {
      for (let j = 0; j < ncat; j++) {
        let v = s.vals[j];
        if (!Number.isFinite(v)) { g.bars[i][j] = null; continue; }
        if (pct) v /= sums[j];
        let from = 0;
        if (stacked) {
          if (v >= 0 || g.type !== 'bar') { from = pos[j]; pos[j] += v; } else { from = neg[j]; neg[j] += v; }
        }
        g.bars[i][j] = [from, from + v];
        lo = Math.min(lo, from, from + v);
        hi = Math.max(hi, from, from + v);
      }
    });
    stacks.set(g, pct);
  }
  const valAxis = chart.axes.find((x) => x.kind === 'val' && !(scatter && (x.pos === 'b' || x.pos === 't'))) || {};
  const catAxis = chart.axes.find((x) => x !== valAxis && x.kind !== 'ser') || {};
  const pct = [...stacks.values()].some(Boolean);
  const code = (valAxis.linked || !valAxis.format ? groups[0].series[0].format : valAxis.format) || (pct ? '0%' : 'General');
  const lpx = 9 * PT * z;
  ctx.font = font(lpx);
  const plotLen = horizontal ? a.right - a.left : a.bottom - a.top;
  const vs = valueScale(lo, hi, Math.max(2, Math.floor(plotLen / (horizontal ? 70 * z : 32 * z))), { min: valAxis.min, max: valAxis.max, zero: !scatter });
  // x values of a scatter chart on their own value scale.
  let xs = null;
  if (scatter) {
    const all = groups.flatMap((g) => g.series.flatMap((s) => s.xs.filter(Number.isFinite)));
    xs = valueScale(Math.min(...all), Math.max(...all), Math.max(2, Math.floor((a.right - a.left) / (70 * z))), { min: catAxis.min, max: catAxis.max, zero: false });
  }
  const valueLabels = vs.ticks.map((v) => fmt(v, code));
  const xCode = scatter ? ((catAxis.linked || !catAxis.format) ? 'General' : catAxis.format) : null;
  const catLabels = scatter ? xs.ticks.map((v) => fmt(v, xCode)) : Array.from({ length: ncat }, (_, j) => {
    const c = cats[j];
    if (c === undefined || c === '') return String(j + 1);
    const n = Number(c);
    return catAxis.format && !catAxis.linked && c !== '' && Number.isFinite(n) ? fmt(n, catAxis.format) : c;
  });
  // Room for the labels and axis titles.
  const valW = Math.max(...valueLabels.map((t) => ctx.measureText(t).width)) + 6 * z;
  const catW = Math.max(...catLabels.map((t) => ctx.measureText(t).width)) + 6 * z;
  let { left, top, right, bottom } = a;
  const titleFor = (ax) => (ax && ax.title) || '';
  if (titleFor(valAxis)) { if (horizontal) bottom -= lpx * 1.4; else left += lpx * 1.4; }
  if (titleFor(catAxis)) { if (horizontal) left += lpx * 1.4; else bottom -= lpx * 1.4; }
  if (horizontal) { left += catW; bottom -= lpx * 1.5; } else { left += valW; bottom -= lpx * 1.5; }
  top += lpx / 2;
  right -= horizontal ? valW / 2 : 4 * z;
  if (right - left < 4 || bottom - top < 4) return;
  const reversed = !!valAxis.reversed;
  const vpos = (v) => {
    const f = (v - vs.min) / (vs.max - vs.min);
    const g = reversed ? 1 - f : f;
    return horizontal ? left + g * (right - left) : bottom - g * (bottom - top);
  };
  const band = (horizontal ? bottom - top : right - left) / ncat;
  // Categories run left to right, and bottom to top on a horizontal bar chart.
  const cpos = (j) => (horizontal ? bottom - (j + 0.5) * band : left + (j + 0.5) * band);
  const xpos = (v) => left + ((v - xs.min) / (xs.max - xs.min)) * (right - left);
  // Grid lines and value labels.
  ctx.lineWidth = 1;
  ctx.fillStyle = TEXT;
  vs.ticks.forEach((v, i) => {
    const p = Math.round(vpos(v)) + 0.5;
    if (valAxis.grid !== false) {
      ctx.strokeStyle = GRIDLINE;
      ctx.beginPath();
      if (horizontal) { ctx.moveTo(p, top); ctx.lineTo(p, bottom); } else { ctx.moveTo(left, p); ctx.lineTo(right, p); }
      ctx.stroke();
    }
    if (valAxis.deleted) return;
    ctx.fillStyle = TEXT;
    if (horizontal) { ctx.textAlign = 'center'; ctx.textBaseline = 'top'; ctx.fillText(valueLabels[i], p, bottom + 3 * z); } else { ctx.textAlign = 'right'; ctx.textBaseline = 'middle'; ctx.fillText(valueLabels[i], left - 4 * z, p); }
  });
  // The category axis line at zero and its labels.
  ctx.strokeStyle = AXIS;
  ctx.beginPath();
  const zero = Math.round(vpos(Math.max(vs.min, Math.min(vs.max, 0)))) + 0.5;
  if (scatter) { ctx.moveTo(left, zero); ctx.lineTo(right, zero); } else if (horizontal) { ctx.moveTo(zero, top); ctx.lineTo(zero, bottom); } else { ctx.moveTo(left, zero); ctx.lineTo(right, zero); }
  ctx.stroke();
  if (!catAxis.deleted) {
    ctx.fillStyle = TEXT;
    if (scatter) {
      xs.ticks.forEach((v, i) => { ctx.textAlign = 'center'; ctx.textBaseline = 'top'; ctx.fillText(catLabels[i], xpos(v), bottom + 3 * z); });
    } else {
      const every = horizontal ? Math.max(1, Math.ceil((lpx * 1.2) / band)) : Math.max(1, Math.ceil((catW) / band));
      for (let j = 0; j < ncat; j += every) {
        if (horizontal) { ctx.textAlign = 'right'; ctx.textBaseline = 'middle'; ctx.fillText(catLabels[j], left - 4 * z, cpos(j)); } else { ctx.textAlign = 'center'; ctx.textBaseline = 'top'; ctx.fillText(catLabels[j], cpos(j), bottom + 3 * z, band * every); }
      }
    }
  }
  // Axis titles.
  ctx.fillStyle = TEXT;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'bottom';
  const vTitle = titleFor(valAxis);
  const cTitle = titleFor(catAxis);
  const sideTitle = horizontal ? cTitle : vTitle;
  const footTitle = horizontal ? vTitle : cTitle;
  if (footTitle) { ctx.textBaseline = 'bottom'; ctx.fillText(footTitle, (left + right) / 2, a.bottom); }
  if (sideTitle) {
    ctx.save();
    ctx.translate(a.left + lpx, (top + bottom) / 2);
    ctx.rotate(-Math.PI / 2);
    ctx.textBaseline = 'bottom';
    ctx.fillText(sideTitle, 0, 0);
    ctx.restore();
  }
  // The series; data labels go on top of everything.
  const labels = [];
  const barGroups = groups.filter((g) => g.type === 'bar');
  for (const g of barGroups) {
    const stacked = g.grouping === 'stacked' || g.grouping === 'percentStacked';
    const n = stacked ? 1 : g.series.length;
    const gap = Math.max(0, Math.min(500, g.gap ?? 150)) / 100;
    const overlap = stacked ? 1 : Math.max(-1, Math.min(1, (g.overlap || 0) / 100));
    const bw = band / (n - (n - 1) * overlap + gap);
    g.series.forEach((s, i) => {
      ctx.fillStyle = color(chart, g.src.series[i], s.index);
      const k = stacked ? 0 : i;
      g.bars[i].forEach((b, j) => {
        if (!b) return;
        // Series run away from the axis' start: upwards on a horizontal bar chart.
        const c0 = horizontal ? cpos(j) + band / 2 - (gap * bw) / 2 - (k + 1) * bw + k * bw * overlap : cpos(j) - band / 2 + (gap * bw) / 2 + k * bw * (1 - overlap);
        const v0 = vpos(b[0]);
        const v1 = vpos(b[1]);
        if (horizontal) ctx.fillRect(Math.min(v0, v1), c0, Math.abs(v1 - v0), bw);
        else ctx.fillRect(c0, Math.min(v0, v1), bw, Math.abs(v1 - v0));
        if (g.src.series[i].labels) labels.push(horizontal ? [v1 + (v1 >= v0 ? 3 : -3) * z, c0 + bw / 2, s.vals[j], v1 >= v0 ? 'left' : 'right', 'middle'] : [c0 + bw / 2, v1 - (v1 <= v0 ? 2 : -2) * z, s.vals[j], 'center', v1 <= v0 ? 'bottom' : 'top']);
      });
    });
  }
  for (const g of groups.filter((x) => x.type === 'area')) {
    g.series.forEach((s, i) => {
      const pts = g.bars[i];
      ctx.beginPath();
      let started = false;
      pts.forEach((b, j) => { if (!b) return; const px = cpos(j); if (!started) { ctx.moveTo(px, vpos(b[0])); started = true; } ctx.lineTo(px, vpos(b[1])); });
      for (let j = pts.length - 1; j >= 0; j--) if (pts[j]) ctx.lineTo(cpos(j), vpos(pts[j][0]));
      ctx.closePath();
      ctx.fillStyle = color(chart, g.src.series[i], s.index);
      ctx.fill();
    });
  }
  for (const g of groups.filter((x) => x.type === 'line' || x.type === 'scatter' || x.type === 'radar')) {
    g.series.forEach((s, i) => {
      const src = g.src.series[i];
      const col = lineColor(chart, src, s.index);
      const pts = [];
      if (g.type === 'scatter') s.vals.forEach((v, j) => { if (Number.isFinite(v) && Number.isFinite(s.xs[j])) pts.push([xpos(s.xs[j]), vpos(v), v]); });
      else g.bars[i].forEach((b, j) => { if (b) pts.push([cpos(j), vpos(b[1]), s.vals[j]]); });
      ctx.strokeStyle = col;
      ctx.lineWidth = 2.25 * z;
      ctx.lineJoin = 'round';
      if (src.line !== 'none') {
        ctx.beginPath();
        pts.forEach(([px, py], k) => (k ? ctx.lineTo(px, py) : ctx.moveTo(px, py)));
        ctx.stroke();
      }
      if (src.markers) {
        ctx.fillStyle = col;
        const m = 2.5 * z;
        for (const [px, py] of pts) { ctx.beginPath(); ctx.arc(px, py, m, 0, Math.PI * 2); ctx.fill(); }
      }
      if (src.labels) for (const [px, py, v] of pts) labels.push([px, py - 4 * z, v, 'center', 'bottom']);
    });
  }
  ctx.font = font(lpx);
  ctx.fillStyle = TEXT;
  for (const [lx, ly, v, align, base] of labels) {
    ctx.textAlign = align;
    ctx.textBaseline = base;
    ctx.fillText(fmt(v, groups[0].series[0].format || 'General'), lx, ly);
  }
}

// The series as the chart part cached them, for documents without cells to read (slides).
export function cachedChartData(chart, seriesName = (i) => `계열${i + 1}`) {
  let index = 0;
  const groups = chart.groups.map((g) => ({
    ...g,
    src: g,
    series: g.series.map((s) => {
      const vals = s.val.map((v) => (v === null ? NaN : v));
      const xs = g.type === 'scatter' && !s.cat.length ? vals.map((_, j) => j + 1) : s.catNum || s.cat.map(Number);
      return { name: s.name || seriesName(index), vals, cats: s.cat, xs, format: s.format, index: index++ };
    }),
  }));
  return { groups };
}
