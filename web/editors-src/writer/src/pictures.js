// Pictures the user adds (file chooser, paste, drag in) as inline pictures, and resizing a
// picture by the handles at its corners with its proportions kept. New pictures' bytes wait in
// `added` until the document is saved; the engine writes them as media parts.
import { NodeSelection, Selection } from 'prosemirror-state';
import { emu } from './units.js';

const EMU = 9525; // per CSS pixel
const TYPES = [
  [[0x89, 0x50, 0x4e, 0x47], 'png', 'image/png'],
  [[0xff, 0xd8, 0xff], 'jpeg', 'image/jpeg'],
  [[0x47, 0x49, 0x46, 0x38], 'gif', 'image/gif'],
  [[0x42, 0x4d], 'bmp', 'image/bmp'],
];

export function pictureType(bytes) {
  for (const [sig, ext, mime] of TYPES) if (sig.every((b, i) => bytes[i] === b)) return { ext, mime };
  return null;
}

// A picture's size in EMU: its own pixels, made smaller (never larger) to fit the text area.
export function fitSize(w, h, maxW, maxH) {
  const k = Math.min(1, maxW / w, maxH / h);
  return { cx: Math.round(w * k) * EMU, cy: Math.round(h * k) * EMU };
}

export function pictureStore() {
  const added = new Map(); // part name -> bytes
  return {
    added,
    // The media the edits name, base64, for the pictures the document still holds.
    media(doc) {
      const used = new Set();
      doc.descendants((n) => { if (n.type.name === 'image' && n.attrs.k < 0) used.add(n.attrs.src); return true; });
      const out = {};
      for (const [name, bytes] of added) if (used.has(name)) out[name] = base64(bytes);
      return out;
    },
  };
}

function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

// Reads picture files and inserts them at the selection (or at `pos`). A file that is no
// picture is refused by name; the others still go in.
export async function insertPictures(view, files, { store, media, geo, t, pos = null }) {
  const refused = [];
  const nodes = [];
  for (const file of files) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const type = pictureType(bytes);
    if (!type) { refused.push(file.name || '?'); continue; }
    const name = `word/media/kavu-${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}.${type.ext}`;
    const blob = new Blob([bytes], { type: type.mime });
    let size;
    try {
      const bitmap = await createImageBitmap(blob);
      size = { w: bitmap.width, h: bitmap.height };
      bitmap.close();
    } catch {
      refused.push(file.name || '?');
      continue;
    }
    store.added.set(name, bytes);
    media.set(name, URL.createObjectURL(blob));
    const g = geo();
    const { cx, cy } = fitSize(size.w, size.h, g.w - g.ml - g.mr, g.content);
    nodes.push(view.state.schema.nodes.image.create({ k: -1, src: name, cx, cy }));
  }
  if (nodes.length) {
    let tr = view.state.tr;
    if (pos !== null) tr = tr.setSelection(Selection.near(tr.doc.resolve(pos)));
    for (const n of nodes) tr = tr.replaceSelectionWith(n, false);
    view.dispatch(tr.scrollIntoView());
  }
  if (refused.length) throw new Error(`${t('그림 파일이 아닙니다')}: ${refused.join(', ')}`);
  return nodes.length;
}

// Handles round the selected inline picture; dragging one resizes it with its proportions.
export function resizeHandles({ view, host, readOnly }) {
  const doc = host.ownerDocument;
  const box = doc.createElement('div');
  box.className = 'w-resize';
  box.hidden = true;
  for (const corner of ['nw', 'ne', 'sw', 'se']) {
    const h = doc.createElement('span');
    h.className = `w-handle w-handle-${corner}`;
    h.dataset.corner = corner;
    box.appendChild(h);
  }
  host.appendChild(box);
  let target = null; // { pos, node, el }
  const zoom = () => (host.offsetWidth ? host.getBoundingClientRect().width / host.offsetWidth : 1) || 1;
  const place = () => {
    const v = view();
    const sel = v.state.selection;
    target = null;
    if (!(sel instanceof NodeSelection) || sel.node.type.name !== 'image' || sel.node.attrs.anchor || readOnly()) { box.hidden = true; return; }
    const el = v.nodeDOM(sel.from);
    if (!el || !el.getBoundingClientRect) { box.hidden = true; return; }
    target = { pos: sel.from, node: sel.node, el };
    const r = el.getBoundingClientRect(), o = host.getBoundingClientRect(), z = zoom();
    box.hidden = false;
    box.style.cssText = `left:${((r.left - o.left) / z).toFixed(1)}px;top:${((r.top - o.top) / z).toFixed(1)}px;width:${(r.width / z).toFixed(1)}px;height:${(r.height / z).toFixed(1)}px`;
  };
  box.addEventListener('pointerdown', (e) => {
    const corner = e.target.dataset && e.target.dataset.corner;
    if (!corner || !target) return;
    e.preventDefault();
    const start = { x: e.clientX, w: emu(target.node.attrs.cx), h: emu(target.node.attrs.cy) };
    const ratio = start.h / (start.w || 1);
    const sign = corner.endsWith('e') ? 1 : -1;
    let w = start.w;
    const move = (m) => {
      w = Math.max(8, Math.round(start.w + sign * (m.clientX - start.x) / zoom()));
      box.style.width = `${w.toFixed(1)}px`;
      box.style.height = `${(w * ratio).toFixed(1)}px`;
    };
    const up = () => {
      doc.removeEventListener('pointermove', move);
      doc.removeEventListener('pointerup', up);
      const v = view();
      const node = v.state.doc.nodeAt(target.pos);
      if (!node || node.type.name !== 'image' || Math.abs(w - start.w) < 0.5) { place(); return; }
      const cx = Math.round(w * EMU), cy = Math.round(w * ratio * EMU);
      const tr = v.state.tr.setNodeMarkup(target.pos, null, { ...node.attrs, cx, cy, rs: true });
      v.dispatch(tr.setSelection(NodeSelection.create(tr.doc, target.pos)));
    };
    doc.addEventListener('pointermove', move);
    doc.addEventListener('pointerup', up);
  });
  return { place };
}
