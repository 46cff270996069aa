// Floating pictures, text boxes and shapes (wp:anchor). Square, tight and through wrapping are
// CSS floats whose wrap area (shape-outside) is the object's box plus its distances from text,
// so lines flow round it; top-and-bottom takes the whole column width; "none" sits over or
// under the text without moving it. Offsets from a page or its margins are known only once
// the pages are, so the layout sets them afterwards (`placeFloats`).
import { emu } from './units.js';

const px = (v) => `${v.toFixed(2)}px`;

// Horizontal place in px from the text column's left edge.
export function floatX(anchor, w, geo) {
  const h = anchor.h || {};
  const text = geo.w - geo.ml - geo.mr;
  let start = 0, area = text;
  switch (h.rel) {
    case 'page': start = -geo.ml; area = geo.w; break;
    case 'leftMargin': start = -geo.ml; area = geo.ml; break;
    case 'rightMargin': start = text; area = geo.mr; break;
    default: break; // margin, column, character, inside/outside margin
  }
  if (h.al) {
    if (h.al === 'right' || h.al === 'outside') return start + area - w;
    if (h.al === 'center') return start + (area - w) / 2;
    return start;
  }
  return start + emu(h.off || 0);
}

// Vertical place: from the anchor's own line for paragraph and line offsets (known now); from
// the page, given where the page's text starts in the column, otherwise.
export function floatY(anchor, hgt, geo, pageStart = null) {
  const v = anchor.v || {};
  if (!v.rel || v.rel === 'paragraph' || v.rel === 'line') return { y: emu(v.off || 0), page: false };
  if (pageStart === null) return { y: 0, page: true };
  let start = pageStart, area = geo.content;
  if (v.rel === 'page' || v.rel === 'topMargin') { start = pageStart - geo.mt; area = v.rel === 'page' ? geo.h : geo.mt; }
  if (v.rel === 'bottomMargin') { start = pageStart + geo.content; area = geo.mb; }
  let y = start + emu(v.off || 0);
  if (v.al === 'bottom' || v.al === 'outside') y = start + area - hgt;
  else if (v.al === 'center') y = start + (area - hgt) / 2;
  else if (v.al) y = start;
  return { y, page: true };
}

// The drawn object itself: a picture, or a preset shape with its text.
export function objectDom(doc, attrs, env) {
  const w = emu(attrs.cx), h = emu(attrs.cy);
  const url = attrs.src ? env.mediaUrl(attrs.src) : '';
  let el;
  if (url) {
    el = doc.createElement('img');
    el.src = url;
    el.draggable = false;
    el.className = 'w-img';
  } else if (attrs.shape) {
    el = shapeDom(doc, attrs.shape, w, h);
    if (attrs.tx) {
      const box = doc.createElement('div');
      box.className = 'w-txbx';
      box.appendChild(env.renderBlocks(attrs.tx));
      el.appendChild(box);
    }
  } else {
    el = doc.createElement('span');
    el.className = 'w-img w-missing';
  }
  el.style.width = px(w);
  el.style.height = px(h);
  return el;
}

const SVG = 'http://www.w3.org/2000/svg';

function shapeDom(doc, shape, w, h) {
  const el = doc.createElement('span');
  el.className = 'w-shape';
  el.dataset.prst = shape.prst || 'rect';
  const svg = doc.createElementNS(SVG, 'svg');
  svg.setAttribute('width', w.toFixed(1));
  svg.setAttribute('height', h.toFixed(1));
  svg.setAttribute('viewBox', `0 0 ${w.toFixed(1)} ${h.toFixed(1)}`);
  const lw = shape.lw ? Math.max(0.75, emu(shape.lw)) : 1;
  const i = lw / 2;
  let node;
  const poly = (pts) => { node = doc.createElementNS(SVG, 'polygon'); node.setAttribute('points', pts.map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`).join(' ')); };
  switch (shape.prst) {
    case 'ellipse':
      node = doc.createElementNS(SVG, 'ellipse');
      node.setAttribute('cx', w / 2); node.setAttribute('cy', h / 2);
      node.setAttribute('rx', Math.max(0, w / 2 - i)); node.setAttribute('ry', Math.max(0, h / 2 - i));
      break;
    case 'triangle': poly([[w / 2, i], [w - i, h - i], [i, h - i]]); break;
    case 'rtTriangle': poly([[i, i], [w - i, h - i], [i, h - i]]); break;
    case 'diamond': poly([[w / 2, i], [w - i, h / 2], [w / 2, h - i], [i, h / 2]]); break;
    case 'rightArrow': poly([[i, h * 0.25], [w * 0.6, h * 0.25], [w * 0.6, i], [w - i, h / 2], [w * 0.6, h - i], [w * 0.6, h * 0.75], [i, h * 0.75]]); break;
    case 'leftArrow': poly([[w - i, h * 0.25], [w * 0.4, h * 0.25], [w * 0.4, i], [i, h / 2], [w * 0.4, h - i], [w * 0.4, h * 0.75], [w - i, h * 0.75]]); break;
    case 'line': case 'straightConnector1':
      node = doc.createElementNS(SVG, 'line');
      node.setAttribute('x1', 0); node.setAttribute('y1', 0); node.setAttribute('x2', w); node.setAttribute('y2', h);
      break;
    default:
      node = doc.createElementNS(SVG, 'rect');
      node.setAttribute('x', i); node.setAttribute('y', i);
      node.setAttribute('width', Math.max(0, w - lw)); node.setAttribute('height', Math.max(0, h - lw));
      if (shape.prst === 'roundRect') node.setAttribute('rx', Math.min(w, h) / 6);
  }
  const isLine = shape.prst === 'line' || shape.prst === 'straightConnector1';
  node.setAttribute('fill', !isLine && shape.fill ? `#${shape.fill}` : 'none');
  node.setAttribute('stroke', shape.line ? `#${shape.line}` : (isLine ? '#000' : 'none'));
  node.setAttribute('stroke-width', lw.toFixed(2));
  svg.appendChild(node);
  el.appendChild(svg);
  return el;
}

// An anchored object in the text: its wrap box and the object inside it.
export function floatDom(doc, attrs, env) {
  const a = attrs.anchor || {};
  const geo = env.geo();
  const w = emu(attrs.cx), h = emu(attrs.cy);
  const [dt, db, dl, dr] = (a.dist || [0, 0, 0, 0]).map((d) => emu(d));
  const x = floatX(a, w, geo);
  const text = geo.w - geo.ml - geo.mr;
  const { y } = floatY(a, h, geo);
  const box = doc.createElement('span');
  const wrap = a.wrap || 'none';
  box.className = `w-float w-wrap-${wrap}`;
  box.dataset.anchor = JSON.stringify({ v: a.v || {}, h, x });
  const obj = objectDom(doc, attrs, env);
  obj.classList.add('w-float-obj');
  obj.style.left = px(0);
  box.appendChild(obj);
  if (wrap === 'none') {
    // Over or under the text: out of the flow, placed from the column's left edge.
    box.style.cssText = `left:${px(geo.ml + x)};z-index:${a.behind ? -1 : 3}`;
  } else if (wrap === 'tb') {
    box.style.cssText = `float:left;clear:both;width:${px(text)};shape-outside:inset(max(0px, calc(var(--dy) - ${px(dt)})) 0 0 0)`;
    obj.style.left = px(Math.max(0, x));
  } else if (x + w / 2 <= text / 2) {
    // Text goes to the wider side: right of an object in the column's left half ...
    box.style.cssText = `float:left;width:${px(Math.max(0, x) + w + dr)};shape-outside:inset(max(0px, calc(var(--dy) - ${px(dt)})) 0 0 ${px(Math.max(0, x - dl))})`;
    obj.style.left = px(Math.max(0, x));
  } else {
    // ... and left of one in its right half.
    const right = Math.min(text, x + w);
    box.style.cssText = `float:right;width:${px(text - right + w + dl)};shape-outside:inset(max(0px, calc(var(--dy) - ${px(dt)})) 0 0 0)`;
    obj.style.left = px(dl);
  }
  if (wrap !== 'none') box.style.height = `calc(var(--dy) + ${px(h + db)})`;
  setDy(box, y);
  return box;
}

export function setDy(box, dy) {
  box.style.setProperty('--dy', px(Math.max(0, dy)));
  box.style.marginTop = dy < 0 ? px(dy) : '';
  box.dataset.dy = dy.toFixed(2);
}

// Objects placed from a page or its margins: each goes where its page wants it. Answers whether
// any moved (the pages must then be laid out again).
export function placeFloats(root, pages, top0, scale) {
  let moved = false;
  for (const box of root.querySelectorAll('.w-float')) {
    let info;
    try { info = JSON.parse(box.dataset.anchor || '{}'); } catch { continue; }
    if (!info.v || !info.v.rel || info.v.rel === 'paragraph' || info.v.rel === 'line') continue;
    const dy = Number(box.dataset.dy) || 0;
    const natural = (box.getBoundingClientRect().top - top0) / scale - Math.min(0, dy);
    let page = pages[0];
    for (const p of pages) if (!p.blank && p.start <= natural + 0.5) page = p;
    const want = floatY({ v: info.v }, info.h, page.geo, page.start).y - natural;
    if (Math.abs(want - dy) > 0.5) { setDy(box, want); moved = true; }
  }
  return moved;
}
