// The live view. A document is rendered in sections (split at headings once it is long), each
// cached by its text, so typing re-renders only the section being edited; sections are rendered
// in short slices, those in view first, so a long document never freezes the editor. Diagrams
// are drawn when they come into view, with mermaid loaded on first use.

import DOMPurify from 'dompurify';
import { render, sanitize, splitSections, isOutside } from '../render.js';

const LARGE = 1500;     // lines: below this the document is one section (footnotes and
                        // references resolve across the whole text)
const SLICE_MS = 12;

let mermaidModule = null;
function loadMermaid() {
  if (!mermaidModule) {
    mermaidModule = import('mermaid').then((m) => m.default);
    mermaidModule.catch(() => { mermaidModule = null; });
  }
  return mermaidModule;
}

export function createPreview({ article, scroller, t, onError }) {
  const purify = DOMPurify(window);
  let sections = []; // [{text, line, el, done}]
  let pass = 0;
  let theme = 'light';
  const svgCache = new Map();
  let diagramSeq = 0;

  const observer = new IntersectionObserver((entries) => {
    for (const e of entries) if (e.isIntersecting) { observer.unobserve(e.target); drawDiagram(e.target); }
  }, { root: scroller, rootMargin: '400px 0px' });

  async function drawDiagram(box, { force } = {}) {
    if (box.dataset.drawn && !force) return;
    const src = box.querySelector('.md-mermaid-src');
    if (!src) return;
    const code = src.textContent;
    const key = `${theme}\n${code}`;
    box.dataset.drawn = '1';
    try {
      let svg = svgCache.get(key);
      if (!svg) {
        const mermaid = await loadMermaid();
        mermaid.initialize({ startOnLoad: false, securityLevel: 'strict', theme: theme === 'dark' ? 'dark' : 'default', fontFamily: 'inherit' });
        ({ svg } = await mermaid.render(`md-diagram-${++diagramSeq}`, code));
        svgCache.set(key, svg);
      }
      if (!box.isConnected) return;
      let out = box.querySelector('.md-mermaid-svg');
      if (!out) { out = document.createElement('div'); out.className = 'md-mermaid-svg'; box.appendChild(out); }
      out.innerHTML = svg;
      box.classList.add('is-drawn');
      box.classList.remove('is-failed');
    } catch (e) {
      box.classList.add('is-failed');
      box.title = `${t('도표를 그리지 못했습니다')}: ${e && e.message ? e.message : e}`;
      const stray = document.getElementById(`dmd-diagram-${diagramSeq}`); // mermaid's leftover
      if (stray) stray.remove();
    }
  }

  function fill(sec) {
    sec.el.innerHTML = sanitize(render(sec.text), purify);
    sec.el.classList.remove('is-pending');
    sec.el.style.minHeight = '';
    sec.done = true;
    sec.el.querySelectorAll('.md-mermaid').forEach((b) => observer.observe(b));
  }

  // Sections near the top of the view first.
  function order() {
    const top = scroller.scrollTop;
    const bottom = top + scroller.clientHeight * 2;
    const near = [];
    const far = [];
    for (const s of sections) {
      if (s.done) continue;
      const y = s.el.offsetTop;
      (y + s.el.offsetHeight >= top - 200 && y <= bottom ? near : far).push(s);
    }
    return near.concat(far);
  }

  /** Renders the text; answers a promise that settles when every section is drawn. */
  function update(text) {
    const mine = ++pass;
    const parts = text.split('\n').length > LARGE ? splitSections(text) : [{ line: 0, text }];
    const pool = new Map();
    for (const s of sections) {
      if (!pool.has(s.text)) pool.set(s.text, []);
      pool.get(s.text).push(s);
    }
    const next = parts.map((p) => {
      const reuse = pool.get(p.text);
      const old = reuse && reuse.pop();
      if (old) { old.line = p.line; return old; }
      const el = document.createElement('div');
      el.className = 'md-sec is-pending';
      el.style.minHeight = `${Math.min(p.text.split('\n').length, 4000) * 1.1}em`;
      return { text: p.text, line: p.line, el, done: false };
    });
    for (const list of pool.values()) for (const s of list) s.el.remove();
    let ref = article.firstChild;
    for (const s of next) {
      s.el.dataset.base = String(s.line);
      if (s.el !== ref) article.insertBefore(s.el, ref);
      else ref = ref.nextSibling;
    }
    while (ref) { const n = ref.nextSibling; ref.remove(); ref = n; }
    sections = next;
    return new Promise((resolve) => {
      const step = () => {
        if (mine !== pass) { resolve(false); return; }
        const start = performance.now();
        const todo = order();
        for (const s of todo) {
          try { fill(s); } catch (e) { s.el.textContent = s.text; s.done = true; onError(e); }
          if (performance.now() - start > SLICE_MS) break;
        }
        if (sections.every((s) => s.done)) resolve(true);
        else setTimeout(step, 0);
      };
      step();
    });
  }

  /** Draws every section and diagram now (printing and exporting need the whole document). */
  async function complete() {
    for (const s of sections) if (!s.done) fill(s);
    await Promise.all([...article.querySelectorAll('.md-mermaid')].map((b) => drawDiagram(b)));
  }

  // Source line of an element: its section's first line plus its own offset there.
  function lineOf(el) {
    const sec = el.closest('.md-sec');
    return Number(sec ? sec.dataset.base : 0) + Number(el.dataset.line || 0);
  }

  function blocks() {
    return [...article.querySelectorAll('.md-sec > [data-line]')];
  }

  /** Scrolls so that source line `line` is at the top. */
  function scrollToLine(line) {
    const list = blocks();
    if (!list.length) return;
    let lo = 0;
    let hi = list.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (lineOf(list[mid]) <= line) lo = mid; else hi = mid - 1;
    }
    const el = list[lo];
    const nextEl = list[lo + 1];
    const l0 = lineOf(el);
    const base = scroller.getBoundingClientRect().top - scroller.scrollTop;
    const y0 = el.getBoundingClientRect().top - base;
    let y = y0;
    if (nextEl && line > l0) {
      const l1 = lineOf(nextEl);
      const y1 = nextEl.getBoundingClientRect().top - base;
      if (l1 > l0) y = y0 + ((y1 - y0) * (line - l0)) / (l1 - l0);
    }
    scroller.scrollTop = Math.max(0, y - 8);
  }

  /** The source line shown at the top of the view. */
  function topLine() {
    const list = blocks();
    const top = scroller.getBoundingClientRect().top;
    for (const el of list) {
      if (el.getBoundingClientRect().bottom > top + 1) return lineOf(el);
    }
    return 0;
  }

  // Links: footnotes and headings move within the view, outside addresses go to the system
  // (the application's bridge answers first when it is there); nothing navigates the page.
  article.addEventListener('click', (e) => {
    const a = e.target.closest && e.target.closest('a[href]');
    if (!a || !article.contains(a)) return;
    const href = a.getAttribute('href');
    if (e.defaultPrevented) return;
    e.preventDefault();
    if (href.startsWith('#')) {
      let id = href.slice(1);
      try { id = decodeURIComponent(id); } catch { /* keep it */ }
      const target = article.querySelector(`[id="${CSS.escape(id)}"]`);
      if (target) target.scrollIntoView({ block: 'start' });
    } else if (isOutside(href)) {
      window.open(a.href, '_blank', 'noopener,noreferrer');
    }
  });

  return {
    update,
    complete,
    scrollToLine,
    topLine,
    setTheme(mode) {
      if (mode === theme) return;
      theme = mode;
      article.querySelectorAll('.md-mermaid.is-drawn').forEach((b) => drawDiagram(b, { force: true }));
    },
    /** Sanitised HTML of the whole document with the drawn diagrams, for the HTML export. */
    async html(text) {
      const box = document.createElement('div');
      box.innerHTML = sanitize(render(text), purify);
      const diagrams = [...box.querySelectorAll('.md-mermaid')];
      for (const d of diagrams) {
        const host = document.createElement('div');
        host.className = 'md-mermaid';
        host.innerHTML = d.innerHTML;
        host.style.cssText = 'position:absolute;left:-10000px;top:0;width:800px';
        document.body.appendChild(host);
        const saved = theme;
        theme = 'light';
        await drawDiagram(host, { force: true });
        theme = saved;
        const svg = host.querySelector('.md-mermaid-svg');
        if (svg) { d.innerHTML = ''; d.appendChild(svg); }
        host.remove();
      }
      return box.innerHTML;
    },
    dispose() { observer.disconnect(); pass++; },
  };
}
