// Pagination: the editable text is one column; gap widgets push what follows a page break to the
// next page, and the pages (paper, headers, footers, the footnotes of each page) are drawn behind
// the column. Gaps go between blocks, between the lines of a paragraph (widow and orphan control,
// keep-lines-together) and between table rows (the header rows repeated after the gap).
// Each pass lays the column out without gaps first, so every position measured is the text's
// own and a single pass gives the pages.
import { Plugin, PluginKey } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { twip } from './units.js';
import { renderBlocks } from './model.js';

export const layoutKey = new PluginKey('writer-layout');
export const PAGE_GAP = 16;
// The short rule above a page's footnotes and the room it takes.
const NOTE_RULE = 14;

// Page geometry in CSS pixels from a section's properties (A4 with 1-inch margins by default).
export function pageGeometry(sect = {}) {
  const w = twip(sect.w || 11906), h = twip(sect.h || 16838);
  const m = (v, d) => twip(v ?? d);
  const g = { w, h, mt: Math.abs(m(sect.mt, 1440)), mb: Math.abs(m(sect.mb, 1440)), ml: m(sect.ml, 1440), mr: m(sect.mr, 1440), mh: m(sect.mh, 720), mf: m(sect.mf, 720) };
  g.content = Math.max(48, g.h - g.mt - g.mb);
  return g;
}

// The columns of a section: x from the text area's left edge and width, in CSS pixels. Equal
// columns share the text width less the spaces; unequal ones list their own widths.
export function columnsOf(sect = {}, geo = pageGeometry(sect)) {
  const text = geo.w - geo.ml - geo.mr;
  const list = Array.isArray(sect.colList) && sect.colList.length > 1 ? sect.colList : null;
  const n = list ? list.length : Math.max(1, Math.min(45, Math.floor(sect.cols || 1)));
  if (n < 2) return [{ x: 0, w: text }];
  const out = [];
  if (list) {
    let x = 0;
    for (const c of list) { const w = twip(c.w); out.push({ x, w }); x += w + twip(c.sp || 0); }
    return out;
  }
  const space = twip(sect.colSpace ?? 720);
  const w = Math.max(8, (text - space * (n - 1)) / n);
  for (let i = 0; i < n; i++) out.push({ x: i * (w + space), w });
  return out;
}

export function layoutPlugin() {
  return new Plugin({
    key: layoutKey,
    state: {
      init: () => ({ deco: DecorationSet.empty }),
      apply(tr, value) {
        const next = tr.getMeta(layoutKey);
        if (next) return next;
        return { deco: value.deco.map(tr.mapping, tr.doc) };
      },
    },
    props: { decorations: (state) => layoutKey.getState(state).deco },
  });
}

function gapWidget(height, index) {
  return () => {
    const el = document.createElement('div');
    el.className = 'w-gap';
    el.setAttribute('contenteditable', 'false');
    el.style.height = `${height.toFixed(2)}px`;
    el.dataset.page = String(index);
    return el;
  };
}

// Between two rows: a row holding the gap and a copy of the table's header rows.
function rowGapWidget(height, index, tableDom, cols, repeat) {
  return () => {
    const doc = tableDom.ownerDocument;
    const tr = doc.createElement('tr');
    tr.className = 'w-gap w-row-gap';
    tr.setAttribute('contenteditable', 'false');
    tr.dataset.page = String(index);
    const td = doc.createElement('td');
    td.colSpan = Math.max(1, cols);
    const space = doc.createElement('div');
    space.style.height = `${height.toFixed(2)}px`;
    td.appendChild(space);
    const heads = repeat ? [...tableDom.querySelectorAll(':scope > tbody > tr[data-hdr="1"]')] : [];
    if (heads.length) {
      const copy = doc.createElement('table');
      copy.className = `${tableDom.className} w-hdr-copy`;
      const colgroup = tableDom.querySelector(':scope > colgroup');
      if (colgroup) copy.appendChild(colgroup.cloneNode(true));
      const body = doc.createElement('tbody');
      for (const h of heads) body.appendChild(h.cloneNode(true));
      copy.appendChild(body);
      td.appendChild(copy);
    }
    tr.appendChild(td);
    return tr;
  };
}

// The section of every top-level block: a paragraph carrying a section break ends its section.
function sectionsOf(doc) {
  const out = [];
  let s = 0;
  doc.forEach((node) => {
    out.push(s);
    if (node.type.name === 'paragraph' && node.attrs.sect !== null && node.attrs.sect !== undefined) s = node.attrs.sect + 1;
  });
  return out;
}

// Line boxes of a paragraph, top to bottom, in column coordinates.
function lineBoxes(dom, top0, scale, padTop, padBottom) {
  const range = dom.ownerDocument.createRange();
  range.selectNodeContents(dom);
  // Floating objects and their text are not lines of the paragraph.
  const floats = [...dom.querySelectorAll('.w-float, .w-float-obj')].map((f) => f.getBoundingClientRect());
  const inFloat = (r) => floats.some((f) => r.left >= f.left - 1 && r.right <= f.right + 1 && r.top >= f.top - 1 && r.bottom <= f.bottom + 1);
  const rects = [...range.getClientRects()].filter((r) => r.height > 0 && r.width >= 0 && !inFloat(r))
    .map((r) => ({ top: (r.top - top0) / scale, bottom: (r.bottom - top0) / scale }))
    .sort((a, b) => a.top - b.top || a.bottom - b.bottom);
  const lines = [];
  for (const r of rects) {
    const last = lines[lines.length - 1];
    const mid = (r.top + r.bottom) / 2;
    if (last && mid < last.bottom) { last.bottom = Math.max(last.bottom, r.bottom); last.top = Math.min(last.top, r.top); }
    else if (last && r.top < last.bottom - 1 && r.bottom <= last.bottom + 1) continue;
    else lines.push({ top: r.top, bottom: r.bottom });
  }
  const box = dom.getBoundingClientRect();
  const blockTop = (box.top - top0) / scale + padTop, blockBottom = (box.bottom - top0) / scale - padBottom;
  // Line boxes meet half-way between the glyph boxes (the leading split above and below).
  return lines.map((l, i) => ({
    glyph: l.top,
    top: i === 0 ? Math.min(l.top, blockTop) : (lines[i - 1].bottom + l.top) / 2,
    bottom: i === lines.length - 1 ? Math.max(l.bottom, blockBottom) : (l.bottom + lines[i + 1].top) / 2,
  }));
}

// Even line boxes for a paragraph whose lines cannot be read without laying it out.
function evenLines(dom, box, padTop, padBottom) {
  const cs = getComputedStyle(dom);
  const top = box.top + padTop, bottom = box.bottom - padBottom;
  const lh = parseFloat(cs.lineHeight) || (parseFloat(cs.fontSize) || 13) * 1.2;
  const n = Math.max(1, Math.round((bottom - top) / lh));
  const h = (bottom - top) / n;
  return Array.from({ length: n }, (_, k) => ({ glyph: top + k * h, top: k === 0 ? box.top : top + k * h, bottom: k === n - 1 ? box.bottom : top + (k + 1) * h }));
}

// The first position of a paragraph whose character starts at or below `y`.
function posAtLine(view, from, to, y, top0, scale) {
  let lo = from, hi = to;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    let top;
    try { top = (view.coordsAtPos(mid, 1).top - top0) / scale; } catch { top = -Infinity; }
    if (top >= y - 0.5) hi = mid; else lo = mid + 1;
  }
  return lo;
}

// The one top-level paragraph a transaction changed inside (its text, not its properties), or
// -1: typing is such a change, and it leaves list numbers and (often) the pages as they were.
export function changedParagraph(tr) {
  const a = tr.before, b = tr.doc;
  if (a.childCount !== b.childCount) return -1;
  let found = -1;
  for (let i = 0; i < a.childCount; i++) {
    const x = a.child(i), y = b.child(i);
    if (x === y) continue;
    if (found >= 0 || x.type !== y.type || x.type.name !== 'paragraph' || JSON.stringify(x.attrs) !== JSON.stringify(y.attrs)) return -1;
    found = i;
  }
  return found;
}

// Lays the column out and answers the breaks (gap widgets) and the pages with their section,
// geometry and footnotes.
// With `laid` (the elements the browser lays out for this pass; the others may stand in with
// their remembered size), a paragraph outside it that a page boundary falls in is not searched
// for its lines: it is split at the boundary as if a line ended there and listed in `unlaid`,
// to be laid out for another pass.
//
// `lines` (a WeakMap the caller keeps between passes of the same text width) remembers each
// paragraph element's lines and line starts relative to its top; they are read again only when
// the element is in `changed` (its DOM changed since) or holds another node or height.
export function measure(view, model, env, notes, laid = null, lines = null, changed = null) {
  const sections = (model.sections && model.sections.length ? model.sections : [{}]);
  const geoOf = (s) => pageGeometry(sections[Math.min(s, sections.length - 1)] || {});
  const col = view.dom;
  const colBox = col.getBoundingClientRect();
  const scale = colBox.width && col.offsetWidth ? colBox.width / col.offsetWidth : 1;
  const padTop = parseFloat(getComputedStyle(col).paddingTop) || 0;
  const top0 = colBox.top + padTop * scale;
  const rectOf = (dom) => { const r = dom.getBoundingClientRect(); return { top: (r.top - top0) / scale, bottom: (r.bottom - top0) / scale }; };

  const blocks = [];
  view.state.doc.forEach((node, offset) => blocks.push({ node, offset }));
  const sectOf = sectionsOf(view.state.doc);

  // Footnote references by their height in the column.
  const refs = [];
  view.state.doc.descendants((node, pos) => {
    if (node.type.name === 'note_ref' && node.attrs.kind === 'fn') {
      try { refs.push({ y: (view.coordsAtPos(pos, 1).top - top0) / scale, id: String(node.attrs.id), n: node.attrs.n }); } catch { /* not drawn */ }
    }
    return true;
  });
  refs.sort((a, b) => a.y - b.y);
  const noteHeight = (id) => notes.height(id);

  const pages = [];
  const breaks = [];
  let added = 0; // gap heights placed above the current point
  let pageTop = 0; // the current page's top on the canvas
  const colsOf = (s) => columnsOf(sections[Math.min(s, sections.length - 1)] || {});
  // A page's text flows through the columns of its section: `cs` is where the current column's
  // text starts in the column flow, `off` how far below the page's text top the columns begin.
  const page = (sect, geo, start) => ({ sect, geo, start, notes: [], cols: colsOf(sect), col: 0, cs: start, off: 0, used: 0, sets: [] });
  const shifts = [];
  const columnOf = new Map();
  const heights = new Array(blocks.length).fill(-1);
  const tops = new Array(blocks.length).fill(0);
  const unlaid = [];
  let cur = page(sectOf[0] || 0, geoOf(sectOf[0] || 0), 0);
  const firstMt = cur.geo.mt;
  pages.push(cur);
  // Room the page's footnotes take when its text reaches `bottom`.
  const notesUpTo = (bottom) => {
    let h = 0;
    for (const r of refs) {
      if (r.y < cur.start - 0.5) continue;
      if (r.y >= bottom) break;
      h += noteHeight(r.id);
    }
    return h ? h + NOTE_RULE : 0;
  };
  const usedAt = (bottom) => bottom - cur.cs + cur.off;
  const fits = (bottom) => usedAt(bottom) + notesUpTo(bottom) <= cur.geo.content + 0.5;
  // The next column of the page at column height `y`, when the section has one.
  const nextColumn = (y) => {
    if (cur.col + 1 >= cur.cols.length) return false;
    cur.col++;
    cur.cs = y;
    return true;
  };
  // The next page (after a blank one when `blank`): its text starts at the column height the
  // gap brings the text to.
  const turn = (sect, blank) => {
    let nextTop = pageTop + cur.geo.h + PAGE_GAP;
    if (blank) {
      pages.push({ ...page(sect, geoOf(sect), Infinity), blank: true });
      nextTop += geoOf(sect).h + PAGE_GAP;
    }
    pageTop = nextTop;
    return nextTop + geoOf(sect).mt - firstMt;
  };
  // A page break before column height `y` (the text's own), made by a gap at `pos`; `row` for a
  // break between table rows, with the height of the header rows repeated after it.
  const newPage = (pos, y, sect, row = null, blank = false) => {
    const want = turn(sect, blank);
    const height = Math.max(0, want - (y + added));
    const hdr = row && row.repeat ? row.hdr : 0;
    breaks.push({ pos, height, row });
    added += height + hdr;
    cur = page(sect, geoOf(sect), want - added);
    pages.push(cur);
  };
  // A page break inside a kept block (between the paragraphs of a content control): a spacer
  // put before its child `el` once the pass is done.
  const inner = [];
  const innerPage = (el, y) => {
    const want = turn(cur.sect, false);
    const height = Math.max(0, want - (y + added));
    inner.push({ el, height });
    added += height;
    cur = page(cur.sect, geoOf(cur.sect), want - added);
    pages.push(cur);
  };
  // Text that cannot be split and is taller than what remains runs over the following pages.
  const overflow = (bottom) => {
    while (bottom - cur.start > cur.geo.content + 0.5) {
      const want = turn(cur.sect, false);
      cur = page(cur.sect, cur.geo, want - added);
      pages.push(cur);
    }
  };

  let forceNext = false, forceCol = false;
  // Where each block is drawn when it sits in a column other than its flow's place.
  const place = (i, bottom) => {
    const dx = cur.cols[cur.col].x, dy = cur.start + cur.off - cur.cs;
    if (Math.abs(dx) > 0.01 || Math.abs(dy) > 0.01) shifts.push({ i, offset: blocks[i].offset, size: blocks[i].node.nodeSize, dx, dy });
    cur.used = Math.max(cur.used, usedAt(bottom));
    if (cur.cols.length > 1) {
      columnOf.set(blocks[i].node, cur.col);
      const set = cur.sets[cur.sets.length - 1];
      if (set && set.off === cur.off && set.cols === cur.cols) set.bottom = Math.max(set.bottom, cur.used);
      else cur.sets.push({ off: cur.off, bottom: cur.used, cols: cur.cols, sep: !!(sections[cur.sect] || {}).colSep });
    }
  };
  for (let i = 0; i < blocks.length; i++) {
    const { node, offset } = blocks[i];
    const dom = view.nodeDOM(offset);
    if (!dom || dom.nodeType !== 1) continue;
    const box = rectOf(dom);
    heights[i] = box.bottom - box.top;
    tops[i] = box.top;
    const atTop = box.top <= cur.cs + 0.5;
    const isPara = node.type.name === 'paragraph';
    const { p } = isPara ? env.styles.resolve(node.attrs.p) : { p: {} };
    const sect = sectOf[i];
    // Section starts, page breaks before and page breaks inside paragraphs.
    let force = forceNext;
    forceNext = false;
    let blank = false;
    let colBreak = forceCol;
    forceCol = false;
    if (sect !== cur.sect) {
      const type = (sections[sect] || {}).type || 'nextPage';
      if (type === 'continuous') {
        // The new section's columns begin below what the page holds so far.
        cur.sect = sect;
        cur.cols = colsOf(sect);
        cur.col = 0;
        cur.off = cur.used;
        cur.cs = box.top;
      } else force = true;
      // Odd and even section starts keep their side, with a blank page between when needed.
      if (type === 'oddPage' || type === 'evenPage') blank = (type === 'oddPage') !== ((pages.length + 1) % 2 === 1);
    }
    let pbFirst = false, pbAny = false, cbFirst = false, cbAny = false;
    if (isPara) {
      node.forEach((c, off) => {
        if (c.type.name !== 'page_break') return;
        if (c.attrs.kind === 'column') { cbAny = true; if (off === 0) cbFirst = true; } else { pbAny = true; if (off === 0) pbFirst = true; }
      });
    }
    if ((p.pbb || pbFirst) && !atTop) force = true;
    // A column break moves on to the next column; from the last one (or without columns) it
    // starts a page.
    if ((colBreak || cbFirst) && !force && !atTop && !nextColumn(box.top)) force = true;
    if (force && (!atTop || sect !== cur.sect || blank)) newPage(offset, box.top, sect, null, blank);
    else if (force) { cur.sect = sect; cur.cols = colsOf(sect); }
    if (pbAny && !pbFirst) forceNext = true;
    if (cbAny && !cbFirst) forceCol = true;
    const multi = cur.cols.length > 1;

    // Space after a paragraph may hang below the page's last line.
    const after = isPara ? twip(p.sa || 0) : 0;
    const bottom = box.bottom - after;
    if (multi) {
      // In columns a block moves whole to the next column (or page) when it does not fit; one
      // taller than a column stays where it starts.
      if (!fits(bottom) && box.top > cur.cs + 0.5) {
        if (!nextColumn(box.top)) newPage(offset, box.top, cur.sect);
      }
      place(i, bottom);
      continue;
    }
    // A kept block of several paragraphs (a content control, a table of contents) breaks
    // between them, and after one that holds a page break.
    if (node.type.name === 'keep_block' && dom.children.length && (!fits(bottom) || dom.querySelector(':scope > [data-pb]'))) {
      const kids = [...dom.children].map((el) => ({ el, pb: el.hasAttribute('data-pb'), ...rectOf(el) }));
      kids.forEach((kid, j) => {
        const turnHere = j > 0 && (kids[j - 1].pb || (!fits(kid.bottom) && kid.top > cur.start + 0.5));
        if (turnHere) innerPage(kid.el, kid.top);
        else if (j === 0 && !fits(kid.bottom) && box.top > cur.start + 0.5) newPage(offset, box.top, cur.sect);
        if (!fits(kid.bottom)) overflow(kid.bottom);
      });
      if (kids[kids.length - 1].pb) forceNext = true;
      place(i, bottom);
      continue;
    }
    if (fits(bottom)) {
      // Keep-with-next: the paragraph moves with the first line of what follows it.
      if (p.kn && i + 1 < blocks.length && box.top > cur.start + 0.5) {
        const nextDom = view.nodeDOM(blocks[i + 1].offset);
        if (nextDom && nextDom.nodeType === 1) {
          const nb = rectOf(nextDom);
          const nextLine = Math.min(nb.bottom - nb.top, 40);
          if (!fits(box.bottom + nextLine) && box.bottom - box.top + nextLine <= cur.geo.content) newPage(offset, box.top, cur.sect);
        }
      }
      place(i, bottom);
      continue;
    }
    if (isPara) {
      // A skipped paragraph's lines are taken as even: its height shared by as many lines as
      // its line height gives.
      const guessing = laid && !laid.has(dom) && !dom.classList.contains('w-laid');
      if (guessing) unlaid.push(dom);
      const h = box.bottom - box.top;
      let known = lines && !guessing && !(changed && changed.has(dom)) && !dom.classList.contains('w-float-zone') ? lines.get(dom) : null;
      if (known && (known.node !== node || Math.abs(known.h - h) > 0.01)) known = null;
      let paraLines;
      if (known) paraLines = known.lines.map((l) => ({ glyph: l.glyph + box.top, top: l.top + box.top, bottom: l.bottom + box.top }));
      else {
        paraLines = guessing ? evenLines(dom, box, twip(p.sb || 0), after) : lineBoxes(dom, top0, scale, twip(p.sb || 0), after);
        if (lines && !guessing) {
          known = { node, h, lines: paraLines.map((l) => ({ glyph: l.glyph - box.top, top: l.top - box.top, bottom: l.bottom - box.top })), starts: new Map() };
          lines.set(dom, known);
        }
      }
      const startOf = (at) => {
        if (known && known.starts.has(at)) return offset + known.starts.get(at);
        const pos = posAtLine(view, offset + 1, offset + node.nodeSize - 1, paraLines[at].glyph, top0, scale);
        if (known) known.starts.set(at, pos - offset);
        return pos;
      };
      const wc = p.wc !== false;
      let first = 0; // the first line on the current page
      for (;;) {
        const rest = paraLines.length - first;
        let k = 0;
        while (k < rest && fits(paraLines[first + k].bottom)) k++;
        if (k >= rest) break;
        const onTop = (first === 0 ? box.top : paraLines[first].top) <= cur.start + 2;
        const fitting = k;
        if (p.kl && first === 0 && !onTop && box.bottom - box.top <= cur.geo.content) k = 0;
        else if (wc) {
          if (rest - k < 2) k = rest - 2; // no last line alone at the top of a page
          if (first === 0 && k < 2) k = 0; // no first line alone at the foot of one
        }
        if (k <= 0) {
          if (!onTop) { newPage(offset, box.top, cur.sect); continue; }
          k = Math.max(1, fitting);
        }
        const at = first + k;
        // Glyph boxes of neighbouring lines may overlap; the line's own glyph top finds its start.
        const pos = guessing ? offset + 1 + at : startOf(at);
        if (!guessing && (pos <= offset + 1 || pos >= offset + node.nodeSize - 1)) { overflow(paraLines[paraLines.length - 1].bottom); break; }
        newPage(pos, paraLines[at].top, cur.sect);
        first = at;
      }
      place(i, bottom);
      continue;
    }
    if (node.type.name === 'table') {
      const tbody = dom.querySelector(':scope > tbody') || dom;
      const rows = [];
      let pos = offset + 1;
      node.forEach((row) => { rows.push({ pos, node: row }); pos += row.nodeSize; });
      const rowDoms = [...tbody.children].filter((el) => el.tagName === 'TR' && !el.classList.contains('w-gap'));
      if (rowDoms.length !== rows.length) { overflow(box.bottom); continue; }
      const boxes = rowDoms.map(rectOf);
      let hdr = 0;
      for (let r = 0; r < rows.length && rows[r].node.attrs.hdr; r++) hdr = boxes[r].bottom - boxes[0].top;
      const cols = Math.max(1, ...rows.map((r) => { let n = 0; r.node.forEach((c) => { n += c.attrs.span || 1; }); return n; }));
      let first = 0;
      for (;;) {
        let k = 0;
        while (first + k < rows.length && fits(boxes[first + k].bottom)) k++;
        if (first + k >= rows.length) break;
        const onTop = (first === 0 ? box.top : boxes[first].top) <= cur.start + 2;
        if (k === 0 && !onTop && first === 0) { newPage(offset, box.top, cur.sect); continue; }
        if (k === 0) { overflow(boxes[first].bottom); first++; continue; }
        const at = first + k;
        // Header rows repeat on the next page when rows other than headers follow.
        const repeat = hdr > 0 && hdr < cur.geo.content / 2 && !rows[at].node.attrs.hdr;
        newPage(rows[at].pos, boxes[at].top, cur.sect, { hdr, dom, cols, repeat });
        first = at;
      }
      place(i, bottom);
      continue;
    }
    // Anything else moves whole, and runs over when taller than a page.
    if (!atTop) newPage(offset, box.top, cur.sect);
    overflow(bottom);
    place(i, bottom);
  }
  // The footnotes of each page.
  for (const r of refs) {
    let page = pages[0];
    for (const pg of pages) if (!pg.blank && pg.start <= r.y + 0.5) page = pg;
    page.notes.push(r);
  }
  return { breaks, pages, shifts, columnOf, top0, scale, heights, tops, unlaid, inner };
}

// The browser lays out only the blocks near the view: with `w-cv` on the column, every other
// paragraph is skipped (content-visibility) and stands in with the size it had when last drawn,
// so a keystroke costs the layout of one screen, not of the whole document. Blocks that hold a
// floating object, or that one reaches into, are always laid out: contained, their text could
// not flow round it. These are few, so they are marked by decorations.
export function floatZones(view, result) {
  const out = [];
  let reach = -Infinity; // the lowest floating object's bottom so far, in column coordinates
  let i = -1;
  if (!view.dom.querySelector('.w-float, .w-float-obj')) return out;
  view.state.doc.forEach((node, offset) => {
    i++;
    if (!(result.heights[i] >= 0)) return;
    const floats = view.nodeDOM(offset).querySelectorAll('.w-float, .w-float-obj');
    for (const f of floats) reach = Math.max(reach, (f.getBoundingClientRect().bottom - result.top0) / result.scale);
    if (floats.length || result.tops[i] < reach + 0.5) out.push(Decoration.node(offset, offset + node.nodeSize, { class: 'w-laid w-float-zone' }));
  });
  return out;
}

// The blocks among `elements` (top-level nodes' elements) marked to be laid out.
export function laidBlocks(view, elements) {
  const out = [];
  if (!elements.size) return out;
  view.state.doc.forEach((node, offset) => {
    if (elements.has(view.nodeDOM(offset))) out.push(Decoration.node(offset, offset + node.nodeSize, { class: 'w-laid' }));
  });
  return out;
}

export function applyLayout(view, result, widths) {
  const moved = (result.shifts || []).map((m) => Decoration.node(m.offset, m.offset + m.size, { style: `transform:translate(${m.dx.toFixed(2)}px,${m.dy.toFixed(2)}px)` }));
  const deco = DecorationSet.create(view.state.doc, widths.concat(moved, floatZones(view, result), result.breaks.map((b, i) => (b.row
    ? Decoration.widget(b.pos, rowGapWidget(b.height, i + 1, b.row.dom, b.row.cols, b.row.repeat), { side: -1, key: `rgap-${i}-${b.height.toFixed(1)}-${b.row.repeat}`, ignoreSelection: true })
    : Decoration.widget(b.pos, gapWidget(b.height, i + 1), { side: -1, key: `gap-${i}-${b.height.toFixed(1)}`, ignoreSelection: true })))));
  view.dispatch(view.state.tr.setMeta(layoutKey, { deco }).setMeta('addToHistory', false));
  for (const { el, height } of result.inner || []) {
    const gap = el.ownerDocument.createElement('div');
    gap.className = 'w-gap w-inner-gap';
    gap.style.height = `${height.toFixed(2)}px`;
    if (el.parentNode) el.parentNode.insertBefore(gap, el);
  }
}

// Blocks of a section whose pages are wider or narrower than the first section's take that
// section's text width (pages are drawn with their left edges in line).
export function sectionWidths(doc, model, lastColumn = null) {
  const sections = model.sections || [];
  if (sections.length < 2 && !(sections[0] && (sections[0].cols > 1 || sections[0].colList))) return [];
  const g0 = pageGeometry(sections[0] || {});
  const sectOf = sectionsOf(doc);
  const out = [];
  let i = 0;
  doc.forEach((node, offset) => {
    const s = sectOf[i++];
    const g = pageGeometry(sections[Math.min(s, sections.length - 1)] || {});
    const cols = columnsOf(sections[Math.min(s, sections.length - 1)] || {}, g);
    const c = cols[Math.min(cols.length - 1, (lastColumn && lastColumn.get(node)) || 0)];
    const left = g.ml - g0.ml, right = (g0.w - g0.mr) - (g.w - g.mr) + (g.w - g.ml - g.mr - c.w);
    if (Math.abs(left) < 0.5 && Math.abs(right) < 0.5) return;
    out.push(Decoration.node(offset, offset + node.nodeSize, { style: `margin-left:${left.toFixed(2)}px;margin-right:${right.toFixed(2)}px` }));
  });
  return out;
}

// Takes every gap out so that the column can be measured as the text lays itself out.
export function clearLayout(view, widths) {
  view.dom.querySelectorAll('.w-inner-gap').forEach((n) => n.remove());
  view.dispatch(view.state.tr.setMeta(layoutKey, { deco: DecorationSet.create(view.state.doc, widths) }).setMeta('addToHistory', false));
}

// Footnote heights, measured once per document and text width.
export function noteMeasurer(host, model, env) {
  const cache = new Map();
  let box = null;
  return {
    height(id) {
      if (cache.has(id)) return cache.get(id);
      const blocks = model.notes && model.notes.fn && model.notes.fn[id];
      if (!blocks) { cache.set(id, 0); return 0; }
      if (!box) {
        box = host.ownerDocument.createElement('div');
        box.className = 'w-page w-measure';
        const geo = pageGeometry((model.sections && model.sections[0]) || {});
        box.style.cssText = `visibility:hidden;top:0;width:${(geo.w - geo.ml - geo.mr).toFixed(2)}px;height:auto`;
        host.appendChild(box);
      }
      const el = host.ownerDocument.createElement('div');
      el.className = 'w-fnote';
      el.appendChild(renderBlocks(host.ownerDocument, blocks, env));
      box.appendChild(el);
      const h = el.getBoundingClientRect().height / (box.getBoundingClientRect().width / box.offsetWidth || 1);
      el.remove();
      cache.set(id, h);
      return h;
    },
    dispose() { if (box) box.remove(); box = null; },
  };
}

export function canvasHeight(pages) {
  return pages.reduce((h, p) => h + p.geo.h + PAGE_GAP, 0);
}

// The paper behind the column: page boxes with their headers, footers and footnotes.
export function drawPages(layer, pages, model, env) {
  const doc = layer.ownerDocument;
  for (const old of [...layer.children]) if (!old.classList.contains('w-measure')) old.remove();
  const sections = model.sections || [];
  const count = pages.length;
  // Headers and footers: a section without its own takes the previous section's.
  const part = (kind, page, sect) => {
    for (let s = sect; s >= 0; s--) {
      const refs = (sections[s] && sections[s][kind]) || {};
      const first = (sections[sect] || {}).titlePg && page.firstOfSection;
      let key = first ? refs.first : (model.evenOdd && page.number % 2 === 0 ? refs.even : refs.default);
      if (first && !key && s === sect) return null;
      if (key && model.parts && model.parts[key]) return { key, blocks: model.parts[key] };
      if (first || (model.evenOdd && page.number % 2 === 0)) { if (refs.first !== undefined || refs.even !== undefined || refs.default !== undefined) return null; }
      else if (refs.default !== undefined) return null;
    }
    return null;
  };
  let top = 0;
  let lastSect = -1;
  pages.forEach((pg, i) => {
    const geo = pg.geo;
    const info = { number: i + 1, firstOfSection: pg.sect !== lastSect };
    lastSect = pg.sect;
    const page = doc.createElement('div');
    page.className = 'w-page';
    page.style.cssText = `top:${top.toFixed(2)}px;width:${geo.w.toFixed(2)}px;height:${geo.h.toFixed(2)}px`;
    page.dataset.page = String(i + 1);
    top += geo.h + PAGE_GAP;
    const fields = { page: i + 1, pages: count };
    if (!pg.blank) {
      for (const [kind, cls, edge, at] of [['hdr', 'w-hdr', 'top', geo.mh], ['ftr', 'w-ftr', 'bottom', geo.mf]]) {
        const found = part(kind, info, pg.sect);
        if (!found) continue;
        const blocks = found.blocks;
        const el = doc.createElement('div');
        el.className = cls;
        el.dataset.part = found.key;
        el.style.cssText = `${edge}:${at.toFixed(2)}px;left:${geo.ml.toFixed(2)}px;right:${geo.mr.toFixed(2)}px`;
        el.appendChild(renderBlocks(doc, blocks, env, fields));
        page.appendChild(el);
      }
      // Lines between columns, as tall as the longest column of their section on the page.
      for (const set of pg.sets || []) {
        if (!set.sep) continue;
        for (let c = 1; c < set.cols.length; c++) {
          const a = set.cols[c - 1], b = set.cols[c];
          const line = doc.createElement('div');
          line.className = 'w-col-sep';
          line.style.cssText = `left:${(geo.ml + (a.x + a.w + b.x) / 2).toFixed(2)}px;top:${(geo.mt + set.off).toFixed(2)}px;height:${Math.max(0, set.bottom - set.off).toFixed(2)}px`;
          page.appendChild(line);
        }
      }
      const notes = pg.notes.filter((r) => model.notes && model.notes.fn && model.notes.fn[r.id]);
      if (notes.length) {
        const el = doc.createElement('div');
        el.className = 'w-fnotes';
        el.style.cssText = `bottom:${geo.mb.toFixed(2)}px;left:${geo.ml.toFixed(2)}px;right:${geo.mr.toFixed(2)}px`;
        for (const r of notes) {
          const one = doc.createElement('div');
          one.className = 'w-fnote';
          one.appendChild(renderBlocks(doc, model.notes.fn[r.id], { ...env, noteNumber: String(r.n) }, fields));
          el.appendChild(one);
        }
        page.appendChild(el);
      }
    }
    layer.appendChild(page);
  });
}
