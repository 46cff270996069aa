// The download page: the card for this device first, the scenes turning every 4 seconds and the
// change log with the latest five entries open.
import { initSiteHead } from './site-head.js';
import { hydrate, fmtText, escapeHtml } from './ui.js';
import { DESKTOP, CHANGES } from './desktop.js';
import { mountSamples } from './samples.js';

hydrate(document);
initSiteHead({ home: false });

const device = document.documentElement.getAttribute('data-device') || 'win';
const cards = document.getElementById('dl-cards');
if (cards) {
  const mine = cards.querySelector(`[data-device-card="${device}"]`);
  if (mine) {
    mine.classList.add('is-mine');
    cards.prepend(mine);
  }
  const set = (key, text) => cards.querySelectorAll(`[data-dl="${key}"]`).forEach((el) => { el.textContent = text; });
  set('version', fmtText(DESKTOP.beta ? '{{0}} 베타' : '{{0}}', DESKTOP.version));
  set('requirement', DESKTOP.requirement);
  cards.querySelectorAll('[data-dl="installer"]').forEach((a) => { a.href = DESKTOP.installer; });
}

const log = document.getElementById('dl-changes');
if (log) {
  log.innerHTML = CHANGES.map((c, i) => `<details${i < 5 ? ' open' : ''}><summary>${escapeHtml(c.version)} <time datetime="${escapeHtml(c.date)}">${escapeHtml(c.date)}</time></summary><ul>${c.items.map((it) => `<li>${escapeHtml(it)}</li>`).join('')}</ul></details>`).join('');
}

mountSamples(document.querySelector('[data-samples="download"]'), { every: 4000 });
