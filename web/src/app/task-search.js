// The task finder: search over the catalogue in the page's language (and, through the synonyms,
// in the others), and the finder dialog itself.
import { CATEGORIES, TASKS, POPULAR, taskById } from './tasks.js';

export const MAX_HITS = 8;

const norm = (s) => String(s || '').toLowerCase().normalize('NFC');

function haystack(task, translate) {
  const parts = [task.title, task.desc, task.words, translate(task.title), translate(task.desc), translate(task.words), task.id, ...task.chips];
  for (const list of Object.values(task.synonyms)) parts.push(...list);
  return norm(parts.join(' '));
}

// Every word of the query must occur in the task's texts; a word in the title counts double, so
// the tasks named for the query come first. At most MAX_HITS.
export function searchTasks(query, { category = '', translate = (s) => s } = {}) {
  const words = norm(query).split(/\s+/).filter(Boolean);
  const pool = TASKS.filter((x) => !category || x.category === category);
  if (!words.length) {
    return category ? pool.slice(0, MAX_HITS) : POPULAR.map(taskById);
  }
  const scored = [];
  for (const task of pool) {
    const hay = haystack(task, translate);
    if (!words.every((w) => hay.includes(w))) continue;
    const title = norm(`${task.title} ${translate(task.title)}`);
    const score = words.reduce((n, w) => n + (title.includes(w) ? 2 : 1), 0);
    scored.push({ task, score });
  }
  scored.sort((a, b) => b.score - a.score);
  return scored.slice(0, MAX_HITS).map((x) => x.task);
}

// The finder dialog. `choose(task)` does what the task says (the app's job).
export function initTaskFinder({ translate, mark, onChoose }) {
  const palette = document.getElementById('palette');
  const input = document.getElementById('q');
  const cats = document.getElementById('cats');
  const results = document.getElementById('results');
  if (!palette || !input || !cats || !results) return null;
  let category = '';
  let hits = [];
  let index = 0;
  let opener = null;

  const paintCats = () => {
    cats.textContent = '';
    for (const c of CATEGORIES) {
      const b = document.createElement('button');
      b.type = 'button';
      b.setAttribute('role', 'tab');
      b.dataset.cat = c.key;
      b.textContent = translate(c.label);
      b.setAttribute('aria-selected', String(c.key === category));
      b.tabIndex = -1;
      b.addEventListener('click', () => { category = c.key; paint(); input.focus(); });
      cats.appendChild(b);
    }
  };

  const paint = () => {
    paintCats();
    hits = searchTasks(input.value, { category, translate });
    if (index >= hits.length) index = 0;
    results.textContent = '';
    hits.forEach((task, i) => {
      const row = document.createElement('button');
      row.type = 'button';
      row.className = 'task';
      row.id = `task-${task.id}`;
      row.setAttribute('role', 'option');
      row.setAttribute('aria-selected', String(i === index));
      row.dataset.task = task.id;
      row.dataset.rail = task.product;
      row.innerHTML = `<span class="task-mark">${mark(task.product)}</span><span class="task-text"><b></b><small></small></span><span class="task-chips"></span>`;
      row.querySelector('b').textContent = translate(task.title);
      row.querySelector('small').textContent = translate(task.desc);
      row.querySelector('.task-chips').textContent = task.chips.join(' · ');
      row.addEventListener('click', () => choose(task));
      row.addEventListener('mousemove', () => { if (index !== i) { index = i; mark2(); } });
      results.appendChild(row);
    });
    if (hits.length) input.setAttribute('aria-activedescendant', `task-${hits[index].id}`);
    else input.removeAttribute('aria-activedescendant');
  };

  const mark2 = () => {
    results.querySelectorAll('.task').forEach((r, i) => r.setAttribute('aria-selected', String(i === index)));
    const cur = hits[index];
    if (cur) {
      input.setAttribute('aria-activedescendant', `task-${cur.id}`);
      results.children[index]?.scrollIntoView({ block: 'nearest' });
    }
  };

  const close = () => {
    if (palette.hidden) return;
    palette.hidden = true;
    document.removeEventListener('pointerdown', outside, true);
    if (opener && opener.isConnected) opener.focus();
  };

  const outside = (e) => { if (!palette.contains(e.target)) close(); };

  const open = () => {
    opener = document.activeElement;
    palette.hidden = false;
    input.value = '';
    category = '';
    index = 0;
    paint();
    input.focus();
    document.addEventListener('pointerdown', outside, true);
  };

  const choose = (task) => {
    close();
    onChoose(task);
  };

  input.addEventListener('input', () => { index = 0; paint(); });
  palette.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') { e.preventDefault(); close(); return; }
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!hits.length) return;
      index = (index + (e.key === 'ArrowDown' ? 1 : hits.length - 1)) % hits.length;
      mark2();
      return;
    }
    if (e.key === 'Enter') {
      e.preventDefault();
      if (hits[index]) choose(hits[index]);
      return;
    }
    if (e.key === 'Tab') {
      e.preventDefault();
      const i = CATEGORIES.findIndex((c) => c.key === category);
      const n = CATEGORIES.length;
      category = CATEGORIES[(i + (e.shiftKey ? n - 1 : 1)) % n].key;
      index = 0;
      paint();
      input.focus();
    }
  });
  document.addEventListener('kavu-locale-change', () => { if (!palette.hidden) paint(); });
  return { open, close, isOpen: () => !palette.hidden };
}
