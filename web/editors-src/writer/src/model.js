// The engine's model (JSON) to the editor's document and back. A block the user did not touch
// is the very node object it was when opened (ProseMirror keeps unchanged nodes), so it goes
// back as {keep: k} and the engine copies its original XML; changed blocks go back in full.
import { boxCss, paraCss, runCss } from './style.js';
import { contexts } from './parabox.js';
import { emu } from './units.js';
import { appendWithTabs, tabAttr } from './tabs.js';
import { floatDom, objectDom } from './floats.js';

// The engine's inline items as the editor's inline nodes.
export function toInline(schema, items) {
  const out = [];
  for (const it of items || []) {
    const base = { k: it.k ?? -1, rk: it.rk ?? -1, r: it.r || null };
    switch (it.t) {
      case 'text': {
        const parts = String(it.s || '').split('\n');
        parts.forEach((s, i) => {
          if (i) out.push(schema.nodes.hard_break.create({ ...base, k: -1 }));
          s.split('\t').forEach((piece, j) => {
            if (j) out.push(schema.nodes.tab.create({ ...base, k: -1 }));
            if (piece) out.push(schema.text(piece, [schema.marks.run.create({ r: it.r || {}, rk: it.rk ?? -1, fc: it.fc || null })]));
          });
        });
        break;
      }
      case 'br': out.push(schema.nodes.hard_break.create(base)); break;
      case 'pb': out.push(schema.nodes.page_break.create({ ...base, kind: it.kind || 'page' })); break;
      case 'img': out.push(schema.nodes.image.create({ ...base, src: it.src || '', cx: it.cx || 0, cy: it.cy || 0, float: !!it.float, anchor: it.anchor || null, shape: it.shape || null, tx: it.tx || null })); break;
      case 'note': out.push(schema.nodes.note_ref.create({ ...base, kind: it.kind, id: it.id, n: it.n })); break;
      default:
        out.push(schema.nodes.keep_inline.create({ ...base, kind: it.kind || '', s: it.s || '', href: it.href || '', code: it.code || '', fld: it.fld || '', id: it.id || '', au: it.au || '', dt: it.dt || '', c: it.c || null }));
    }
  }
  return out;
}

export function toDoc(schema, model) {
  const pristine = new Set();
  const inline = (items) => toInline(schema, items);
  const blocks = (list) => {
    const out = [];
    for (const b of list || []) {
      let node;
      if (b.t === 'p') {
        node = schema.nodes.paragraph.create({ k: b.k, pk: b.pk ?? -1, p: b.p || {}, mark: b.mark || null, sect: b.sect ?? null, pm: b.pm || null, fc: b.fc || null }, inline(b.c));
      } else if (b.t === 'tbl') {
        node = table(b);
      } else {
        node = schema.nodes.keep_block.create({ k: b.k, item: b });
      }
      if (node) {
        pristine.add(node);
        out.push(node);
      }
    }
    return out;
  };
  const table = (b) => {
    // Vertically merged cells: the first cell spans the rows of its continuations.
    const rows = b.rows || [];
    const colOf = rows.map((row) => {
      let col = 0;
      return (row.c || []).map((c) => { const at = col; col += c.span || 1; return at; });
    });
    const rowNodes = rows.map((row, ri) => {
      const cells = (row.c || []).map((c, ci) => {
        let span = 1;
        if (c.vm === 'restart') {
          for (let r = ri + 1; r < rows.length; r++) {
            const idx = colOf[r].indexOf(colOf[ri][ci]);
            if (idx < 0 || rows[r].c[idx].vm !== 'continue') break;
            span++;
          }
        }
        const content = blocks(c.c);
        if (!content.length || content[content.length - 1].type.name !== 'paragraph') content.push(schema.nodes.paragraph.create());
        return schema.nodes.table_cell.create({ k: c.k, span: c.span || 1, vm: c.vm || '', rows: span, w: c.w || 0, shd: c.shd || null, borders: c.borders ?? null }, content);
      });
      if (!cells.length) return null;
      return schema.nodes.table_row.create({ k: row.k, hdr: !!row.hdr, rc: row.rc || null }, cells);
    }).filter(Boolean);
    if (!rowNodes.length) return schema.nodes.keep_block.create({ k: b.k, item: b });
    return schema.nodes.table.create({ k: b.k, grid: b.grid || [], style: b.style || null, borders: b.borders ?? null, jc: b.jc || null, ind: b.ind || 0 }, rowNodes);
  };
  const content = blocks(model.body);
  if (!content.length) content.push(schema.nodes.paragraph.create());
  return { doc: schema.nodes.doc.create(null, content), pristine };
}

// The edits the engine applies: kept blocks by number, changed ones in full. A number is used
// once: a paragraph split in two keeps its element (and section break) in one half only.
export function toEdits(doc, pristine) {
  const used = new Set();
  const claim = (k) => {
    if (k === undefined || k === null || k < 0 || used.has(k)) return -1;
    used.add(k);
    return k;
  };
  const inline = (node) => {
    const out = [];
    node.forEach((child) => {
      const a = child.attrs || {};
      if (child.isText || child.type.name === 'tab') {
        const mark = child.marks.find((m) => m.type.name === 'run');
        const r = mark ? mark.attrs.r : (child.isText ? {} : a.r || {});
        const rk = mark ? mark.attrs.rk : (child.isText ? -1 : a.rk ?? -1);
        const s = child.isText ? child.text : '\t';
        // fx: a tracked formatting change on this run was accepted or rejected.
        const fx = mark ? !!mark.attrs.fx : false;
        const last = out[out.length - 1];
        if (last && last.t === 'text' && last.rk === rk && !!last.fx === fx && JSON.stringify(last.r) === JSON.stringify(r)) last.s += s;
        else out.push(fx ? { t: 'text', s, r, rk, fx } : { t: 'text', s, r, rk });
        return;
      }
      const base = { k: a.k, rk: a.rk, r: a.r || {} };
      switch (child.type.name) {
        case 'hard_break': out.push({ t: 'br', ...base }); break;
        case 'page_break': out.push({ t: 'pb', ...base }); break;
        case 'image':
          // A new picture, or one resized, goes in full; others are copied by number.
          if (a.k < 0 || a.rs) out.push({ t: 'img', ...base, src: a.src, cx: a.cx, cy: a.cy });
          else out.push({ t: 'image', ...base });
          break;
        default:
          if (a.k >= 0) out.push({ t: child.type.name, ...base });
          // A field inserted here (a page number) is written as a new simple field.
          else if (child.type.name === 'keep_inline' && a.kind === 'fldSimple') out.push({ t: 'field', code: a.code, s: a.s, r: a.r || {}, rk: a.rk });
      }
    });
    return out;
  };
  const block = (node) => {
    if (pristine.has(node) && node.attrs.k >= 0 && !used.has(node.attrs.k)) {
      used.add(node.attrs.k);
      return { keep: node.attrs.k };
    }
    const a = node.attrs;
    if (node.type.name === 'paragraph') {
      const k = claim(a.k);
      const out = { t: 'p', k, pk: k >= 0 ? a.pk : -1, p: a.p || {}, c: inline(node) };
      // A paragraph's tracked formatting or mark change that was decided.
      if (a.fx) out.fx = true;
      if (a.mx) out.mx = true;
      return out;
    }
    if (node.type.name === 'table') {
      const rows = [];
      node.forEach((row) => {
        const cells = [];
        row.forEach((cell) => {
          const c = [];
          cell.forEach((b) => { const e = block(b); if (e) c.push(e); });
          const out = { k: claim(cell.attrs.k), w: cell.attrs.w, c };
          // A cell whose span or merge changed has its properties written anew.
          if (cell.attrs.tcx) Object.assign(out, { tcx: true, span: cell.attrs.span || 1, vm: cell.attrs.vm || '' });
          cells.push(out);
        });
        rows.push(row.attrs.rx ? { k: claim(row.attrs.k), c: cells, rx: true } : { k: claim(row.attrs.k), c: cells });
      });
      return { t: 'tbl', k: claim(a.k), grid: a.grid, gridx: !!a.gridx, rows };
    }
    if (node.type.name === 'keep_block' && a.k >= 0) return { keep: claim(a.k) };
    return null;
  };
  const body = [];
  doc.forEach((node) => { const e = block(node); if (e && !(e.keep === -1)) body.push(e); });
  return { body };
}

// Header, footer, note and kept-block contents drawn as plain markup (they are not edited).
// `fields` gives PAGE and NUMPAGES their values on the page being drawn.
export function renderBlocks(doc, blocks, env, fields = null) {
  const frag = doc.createDocumentFragment();
  // Paragraphs next to each other share border boxes and contextual spacing.
  const list = blocks || [];
  const ctx = new Map();
  for (let i = 0; i < list.length;) {
    let j = i;
    while (j < list.length && list[j].t === 'p') j++;
    if (j > i) {
      const run = list.slice(i, j);
      contexts(run.map((b) => env.styles.resolve(b.p || {}).p), (env.styles.styles && env.styles.styles.def) || '')
        .forEach((c, n) => { if (c) ctx.set(run[n], c); });
    }
    i = Math.max(j, i + 1);
  }
  for (const b of list) {
    if (b.t === 'p') {
      const { p, r } = env.styles.resolve(b.p || {});
      const el = doc.createElement('p');
      el.setAttribute('style', paraCss(p, r, b.mark) + (ctx.has(b) ? `;${boxCss(p, ctx.get(b))}` : ''));
      const tabs = tabAttr(p);
      if (tabs) el.dataset.tabs = tabs;
      renderInline(el, b.c, env, fields);
      // A page break inside kept content, for the layout to turn the page after it.
      if ((b.c || []).some((it) => it.t === 'pb' && it.kind !== 'column')) el.dataset.pb = '1';
      if (!el.firstChild) el.appendChild(doc.createElement('br'));
      frag.appendChild(el);
    } else if (b.t === 'tbl') {
      const t = doc.createElement('table');
      t.className = env.styles.tableBorders(b) ? 'w-tbl w-borders' : 'w-tbl';
      for (const row of b.rows || []) {
        const tr = doc.createElement('tr');
        for (const c of row.c || []) {
          if (c.vm === 'continue') continue;
          const td = doc.createElement('td');
          if (c.span > 1) td.colSpan = c.span;
          if (c.shd) td.style.backgroundColor = `#${c.shd}`;
          td.appendChild(renderBlocks(doc, c.c, env, fields));
          tr.appendChild(td);
        }
        t.appendChild(tr);
      }
      frag.appendChild(t);
    } else if (b.c) {
      frag.appendChild(renderBlocks(doc, b.c, env, fields));
    }
  }
  return frag;
}

function renderInline(el, items, env, fields) {
  const doc = el.ownerDocument;
  let code = null; // the field code being read, then the field whose result is shown
  let result = null;
  for (const it of items || []) {
    if (it.t === 'keep' && it.kind === 'fldChar') {
      if (it.fld === 'begin') { code = ''; result = null; }
      else if (it.fld === 'separate') { result = fieldValue(code, fields); code = null; if (result !== null) { const s = doc.createElement('span'); s.textContent = result; el.appendChild(s); } }
      else if (it.fld === 'end') { code = null; result = null; }
      continue;
    }
    if (code !== null) { if (it.code) code += it.code; continue; }
    if (result !== null) continue; // the stored result is replaced by the live value
    if (it.t === 'keep' && it.kind === 'fldSimple') {
      const v = fieldValue(it.code, fields);
      const s = doc.createElement('span');
      appendWithTabs(s, v !== null ? v : it.s || '');
      el.appendChild(s);
      continue;
    }
    const span = doc.createElement('span');
    const css = runCss(env.styles.run(it.r || {}));
    if (css) span.setAttribute('style', css);
    if (it.t === 'text' || (it.t === 'keep' && it.s)) appendWithTabs(span, it.s || '');
    else if (it.t === 'br') span.appendChild(doc.createElement('br'));
    else if (it.t === 'img') {
      if (it.anchor) span.appendChild(floatDom(doc, it, env));
      else if (it.src || it.shape) span.appendChild(objectDom(doc, it, env));
    } else if (it.t === 'note' || it.t === 'noteref') {
      const sup = doc.createElement('sup');
      sup.textContent = it.n ? String(it.n) : (env.noteNumber || '');
      span.appendChild(sup);
    } else continue;
    el.appendChild(span);
  }
}

function fieldValue(code, fields) {
  if (!fields || !code) return null;
  const name = code.trim().split(/\s+/)[0].toUpperCase();
  if (name === 'PAGE') return String(fields.page);
  if (name === 'NUMPAGES' || name === 'SECTIONPAGES') return String(fields.pages);
  return null;
}

// Plain text of the document (the txt export, doc.read and the word count).
export function docText(doc) {
  const lines = [];
  const walk = (node) => {
    node.forEach((child) => {
      if (child.type.name === 'paragraph') {
        let s = '';
        child.forEach((i) => {
          if (i.isText) s += i.text;
          else if (i.type.name === 'hard_break') s += '\n';
          else if (i.type.name === 'tab') s += '\t';
          else if (i.type.name === 'keep_inline' && i.attrs.s) s += i.attrs.s;
        });
        lines.push(s);
      } else if (child.type.name === 'keep_block') {
        collect(child.attrs.item, lines);
      } else {
        walk(child);
      }
    });
  };
  walk(doc);
  return lines.join('\n');
}

function collect(item, lines) {
  for (const b of (item && item.c) || []) {
    if (b.t === 'p') lines.push((b.c || []).map((i) => i.s || '').join(''));
    else if (b.t === 'tbl') for (const r of b.rows || []) for (const c of r.c || []) collect(c, lines);
    else collect(b, lines);
  }
}

// The editor's document back into the engine's block form (for drawing an edited header or
// footer on every page it belongs to).
export function toBlocks(doc) {
  const inline = (node) => {
    const out = [];
    node.forEach((c) => {
      const a = c.attrs || {};
      if (c.isText) {
        const mark = c.marks.find((m) => m.type.name === 'run');
        out.push({ t: 'text', s: c.text, r: mark ? mark.attrs.r : {} });
      } else if (c.type.name === 'hard_break') out.push({ t: 'br', r: a.r || {} });
      else if (c.type.name === 'tab') out.push({ t: 'text', s: '\t', r: a.r || {} });
      else if (c.type.name === 'image') out.push({ t: 'img', src: a.src, cx: a.cx, cy: a.cy, anchor: a.anchor, shape: a.shape, tx: a.tx, r: a.r || {} });
      else if (c.type.name === 'note_ref') out.push({ t: 'note', kind: a.kind, id: a.id, n: a.n, r: a.r || {} });
      else if (c.type.name === 'keep_inline') out.push({ t: 'keep', kind: a.kind, s: a.s, href: a.href, code: a.code, fld: a.fld, r: a.r || {} });
    });
    return out;
  };
  const blocks = (node) => {
    const out = [];
    node.forEach((b) => {
      if (b.type.name === 'paragraph') out.push({ t: 'p', p: b.attrs.p || {}, c: inline(b) });
      else if (b.type.name === 'table') {
        const rows = [];
        b.forEach((row) => { const c = []; row.forEach((cell) => c.push({ span: cell.attrs.span, vm: cell.attrs.vm, shd: cell.attrs.shd, c: blocks(cell) })); rows.push({ c }); });
        out.push({ t: 'tbl', grid: b.attrs.grid, borders: b.attrs.borders, style: b.attrs.style, rows });
      } else if (b.type.name === 'keep_block') out.push(b.attrs.item);
    });
    return out;
  };
  return blocks(doc);
}
