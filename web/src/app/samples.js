// Drawn sample screens: small mock-ups of the four editors in plain markup, used instead of
// pictures on the home and the download page so they follow the theme and the language.
import { mark } from './ui.js';

const lines = (n, cls = 'ln') => Array.from({ length: n }, (_, i) => `<i class="${cls}" style="width:${60 + ((i * 37) % 35)}%"></i>`).join('');

const SCENES = [
  {
    product: 'writer',
    title: '회의록.hwpx',
    body: () => `<div class="sm-page"><b class="sm-h">주간 회의록</b>${lines(7)}</div>`,
  },
  {
    product: 'spread',
    title: '예산.xlsx',
    body: () => {
      const cells = Array.from({ length: 24 }, (_, i) => `<i class="sm-cell${i < 4 ? ' is-head' : ''}">${i >= 4 && i % 4 === 3 ? (i * 1250).toLocaleString('en-US') : ''}</i>`).join('');
      return `<div class="sm-grid">${cells}</div>`;
    },
  },
  {
    product: 'present',
    title: '발표.pptx',
    body: () => `<div class="sm-slides"><div class="sm-slide is-big"><b class="sm-h">올해의 계획</b>${lines(3)}</div><div class="sm-strip">${'<i class="sm-thumb"></i>'.repeat(4)}</div></div>`,
  },
  {
    product: 'pdf',
    title: '계약서.pdf',
    body: () => `<div class="sm-page">${lines(6)}<span class="sm-sign">서명</span></div>`,
  },
];

function sceneHtml(s) {
  return `<figure class="sm-scene" data-app="${s.product}">
  <div class="sm-title">${mark(s.product, { size: 16 })}<span>${s.title}</span></div>
  <div class="sm-ribbon">${'<i></i>'.repeat(8)}</div>
  <div class="sm-body">${s.body()}</div>
</figure>`;
}

export function sceneCount() {
  return SCENES.length;
}

// Draws the scenes into `host` and shows one at a time, advancing every `every` ms while the host
// is visible; hovering pauses, and so does a preference for reduced motion.
export function mountSamples(host, { every = 4000 } = {}) {
  if (!host) return null;
  host.innerHTML = SCENES.map(sceneHtml).join('');
  const scenes = [...host.querySelectorAll('.sm-scene')];
  let index = 0;
  let hovered = false;
  let visible = true;
  const reduced = window.matchMedia ? window.matchMedia('(prefers-reduced-motion: reduce)') : { matches: false };
  const show = (i) => {
    index = (i + scenes.length) % scenes.length;
    scenes.forEach((s, k) => s.classList.toggle('is-on', k === index));
    host.dataset.scene = String(index);
  };
  show(0);
  host.addEventListener('mouseenter', () => { hovered = true; });
  host.addEventListener('mouseleave', () => { hovered = false; });
  if ('IntersectionObserver' in window) {
    new IntersectionObserver((entries) => { visible = entries.some((e) => e.isIntersecting); }).observe(host);
  }
  const timer = setInterval(() => {
    if (hovered || !visible || reduced.matches || document.hidden) return;
    show(index + 1);
  }, every);
  return { show, get index() { return index; }, stop: () => clearInterval(timer) };
}
