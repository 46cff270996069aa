// The site header: a pill once the page scrolls, the language buttons, the theme button (light,
// dark, system in turn), and, outside the home, search and open handed to the home page.
import theme, { nextMode } from './theme.js';
import { icon, hydrate } from './ui.js';

const MODE_ICON = { light: 'sun', dark: 'moon', system: 'auto' };
// The plain pages do not load the icon kit: their header buttons show these glyphs instead.
const GLYPH = { sun: '☀', moon: '☾', auto: '◐', search: '⌕', folder: '' };
const drawIcon = (name) => icon(name) || `<span aria-hidden="true">${GLYPH[name] || ''}</span>`;
const MODE_LABEL = { light: '화면 밝기: 밝게', dark: '화면 밝기: 어둡게', system: '화면 밝기: 시스템 설정' };

export function initSiteHead({ home = !!document.getElementById('view-home') } = {}) {
  const gh = document.getElementById('gh');
  if (!gh) return null;
  hydrate(gh);
  gh.querySelectorAll('[data-icon]').forEach((el) => { if (!el.childElementCount) el.innerHTML = drawIcon(el.dataset.icon); });

  const scroller = home ? document.getElementById('view-home') : null;
  const onScroll = () => {
    const y = scroller && scroller.scrollHeight > scroller.clientHeight ? scroller.scrollTop : window.scrollY;
    gh.classList.toggle('is-pill', y > 24);
  };
  window.addEventListener('scroll', onScroll, { passive: true });
  if (scroller) scroller.addEventListener('scroll', onScroll, { passive: true });
  onScroll();

  const paintLang = () => {
    const locale = window.KavuI18n ? window.KavuI18n.locale : document.documentElement.lang || 'ko';
    gh.querySelectorAll('[data-lang]').forEach((b) => b.setAttribute('aria-pressed', String(b.dataset.lang === locale)));
  };
  gh.querySelectorAll('[data-lang]').forEach((b) => b.addEventListener('click', () => {
    if (window.KavuI18n) window.KavuI18n.setLocale(b.dataset.lang).catch((e) => console.error(e));
  }));
  document.addEventListener('kavu-locale-change', paintLang);
  paintLang();

  const paintTheme = () => {
    const mode = theme.get().mode;
    gh.querySelectorAll('[data-theme-toggle]').forEach((b) => {
      b.innerHTML = drawIcon(MODE_ICON[mode] || 'sun');
      b.setAttribute('aria-label', MODE_LABEL[mode]);
      b.title = MODE_LABEL[mode];
      b.dataset.mode = mode;
    });
  };
  gh.querySelectorAll('[data-theme-toggle]').forEach((b) => b.addEventListener('click', () => {
    theme.set({ skin: 'simple', mode: nextMode(theme.get().mode) });
  }));
  document.addEventListener('kavu-theme-change', paintTheme);
  paintTheme();

  if (!home) {
    gh.querySelectorAll('[data-action="search"]').forEach((b) => b.addEventListener('click', () => { location.href = '/#search'; }));
    gh.querySelectorAll('[data-action="pick"]').forEach((b) => b.addEventListener('click', () => { location.href = '/#open'; }));
  }
  return gh;
}
