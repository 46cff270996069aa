// Tab stops as Word sets them: each tab character is a box whose width carries the text after
// it to the next stop (left, centre, right or decimal), drawn with the stop's leader.
import { twip } from './units.js';

const ALIGN = { left: 'l', start: 'l', num: 'l', center: 'c', right: 'r', end: 'r', decimal: 'd' };
const LEADERS = new Set(['dot', 'hyphen', 'underscore', 'heavy', 'middleDot']);

// The stops of a paragraph from its style chain and its own list (in that order): a later entry
// sets or clears the place it names. Bar tabs draw no stop. Answers [{pos, al, ldr}] in twips.
export function tabStops(list) {
  const at = new Map();
  for (const t of list || []) {
    const pos = Number(t.pos);
    if (!Number.isFinite(pos)) continue;
    if (t.val === 'clear') { at.delete(pos); continue; }
    const al = ALIGN[t.val];
    if (!al) continue;
    at.set(pos, { pos, al, ldr: LEADERS.has(t.ldr) ? t.ldr : '' });
  }
  return [...at.values()].sort((a, b) => a.pos - b.pos);
}

// The paragraph's stops as a data attribute the layout pass reads ("r9350dot l720").
export function tabAttr(p) {
  const stops = tabStops(p.tabs);
  const hang = p.hg ? `h${Math.round(p.il || 0)}` : '';
  const list = stops.map((s) => `${s.al}${Math.round(s.pos)}${s.ldr}`);
  if (hang) list.push(hang);
  return list.join(' ');
}

function parseAttr(s) {
  const stops = [];
  let hang = null;
  for (const part of (s || '').split(' ')) {
    const m = /^([lcrdh])(-?\d+)([a-zA-Z]*)$/.exec(part);
    if (!m) continue;
    if (m[1] === 'h') hang = twip(Number(m[2]));
    else stops.push({ pos: twip(Number(m[2])), al: m[1], ldr: m[3] });
  }
  return { stops, hang };
}

// The stop a tab starting at `x` (px from the paragraph's left edge) goes to. Stops the
// document sets come first; past the last of them, the default stops every `def` px. A hanging
// indent is a stop of its own (where the text after a list number starts).
export function nextStop(x, stops, hang, def) {
  let best = null;
  for (const s of stops) if (s.pos > x + 0.5) { best = s; break; }
  if (hang !== null && hang > x + 0.5 && (!best || hang < best.pos)) best = { pos: hang, al: 'l', ldr: '' };
  if (best) return best;
  const step = def > 1 ? def : 48;
  return { pos: (Math.floor((x + 0.5) / step) + 1) * step, al: 'l', ldr: '' };
}

// The width of a tab at `x` given its stop and the width of the text it aligns (up to the next
// tab, or, for a decimal stop, up to the decimal sign).
export function tabWidth(x, stop, after, beforeDecimal) {
  let w;
  if (stop.al === 'r') w = stop.pos - x - after;
  else if (stop.al === 'c') w = stop.pos - x - after / 2;
  else if (stop.al === 'd') w = stop.pos - x - (beforeDecimal ?? after);
  else w = stop.pos - x;
  return Math.max(0, w);
}

// The width of what a range covers on its first line.
function firstLineWidth(range, scale) {
  const rects = [...range.getClientRects()].filter((r) => r.width > 0 || r.height > 0);
  if (!rects.length) return 0;
  const top = rects[0].top, bottom = rects[0].bottom;
  let left = Infinity, right = -Infinity;
  for (const r of rects) {
    if (r.top >= bottom - 1 || r.bottom <= top + 1) continue; // another line
    left = Math.min(left, r.left);
    right = Math.max(right, r.right);
  }
  return right > left ? (right - left) / scale : 0;
}

// Sets the width of every tab under `root`. The n-th tabs of all paragraphs are placed in one
// round (reads, then writes), so the pass reflows once per tab of the longest tab line.
export function layoutTabs(root, def, scale = 1) {
  const tabs = root.querySelectorAll('.w-tab');
  if (!tabs.length) return;
  const paras = new Map();
  for (const tab of tabs) {
    const p = tab.closest('p');
    if (!p || !root.contains(p)) continue;
    let entry = paras.get(p);
    if (!entry) {
      if (getComputedStyle(p).direction === 'rtl') continue;
      entry = { p, tabs: [], ...parseAttr(p.dataset.tabs) };
      paras.set(p, entry);
    }
    entry.tabs.push(tab);
  }
  const list = [...paras.values()];
  const doc = root.ownerDocument;
  const range = doc.createRange();
  for (let round = 0; ; round++) {
    const writes = [];
    for (const e of list) {
      const tab = e.tabs[round];
      if (!tab) continue;
      const left = e.p.getBoundingClientRect().left;
      const x = (tab.getBoundingClientRect().left - left) / scale;
      const stop = nextStop(x, e.stops, e.hang, def);
      let after = 0, dec = null;
      if (stop.al !== 'l') {
        const next = e.tabs[round + 1];
        range.setStartAfter(tab);
        if (next) range.setEndBefore(next); else range.setEnd(e.p, e.p.childNodes.length);
        after = firstLineWidth(range, scale);
        if (stop.al === 'd') dec = decimalWidth(range, scale);
      }
      writes.push([tab, tabWidth(x, stop, after, dec), stop.ldr]);
    }
    if (!writes.length) break;
    for (const [tab, w, ldr] of writes) {
      tab.style.width = `${w.toFixed(2)}px`;
      if (ldr) tab.dataset.leader = ldr; else delete tab.dataset.leader;
    }
  }
  range.detach?.();
}

// Width of the text before the first decimal sign in a range (null when it has none).
function decimalWidth(range, scale) {
  const doc = range.startContainer.ownerDocument;
  const walker = doc.createTreeWalker(range.commonAncestorContainer.nodeType === 1 ? range.commonAncestorContainer : range.commonAncestorContainer.parentNode, 4);
  let node;
  while ((node = walker.nextNode())) {
    if (!range.intersectsNode(node)) continue;
    const from = node === range.startContainer ? range.startOffset : 0;
    const at = node.data.indexOf('.', from);
    if (at < 0 || (node === range.endContainer && at >= range.endOffset)) continue;
    const r = doc.createRange();
    r.setStart(range.startContainer, range.startOffset);
    r.setEnd(node, at);
    return firstLineWidth(r, scale);
  }
  return null;
}

// Text with its tab characters as tab boxes (for drawn-only markup: kept blocks, headers).
export function appendWithTabs(el, text) {
  const doc = el.ownerDocument;
  String(text).split('\t').forEach((s, i) => {
    if (i) el.appendChild(tabBox(doc));
    if (s) el.appendChild(doc.createTextNode(s));
  });
}

export function tabBox(doc) {
  const t = doc.createElement('span');
  t.className = 'w-tab';
  return t;
}

// The same as ProseMirror DOM output specs.
export function tabSpecs(text) {
  const out = [];
  String(text).split('\t').forEach((s, i) => {
    if (i) out.push(['span', { class: 'w-tab' }]);
    if (s) out.push(s);
  });
  return out;
}
