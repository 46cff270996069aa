// The slide show: the slides one at a time on the whole screen, hidden ones skipped. Keys, a
// click or a swipe go on; Escape ends the show where it is. Going on plays the next slide's
// stored transition (fade, push, wipe, cover, pull; others cut) and then, click by click, its
// animations (appear, fade, fly, wipe, zoom coming in or going out; grow, spin, pulse).
import { renderSlide, slideMedia } from './render.js';

// Keyframes for the slide coming in and the one going out, per kind and direction (the way the
// slides move: "l" is towards the left).
const AWAY = { l: ['0', '-100%'], r: ['0', '100%'], u: ['0', '-100%'], d: ['0', '100%'] };
const FROM = { l: ['100%', '0'], r: ['-100%', '0'], u: ['100%', '0'], d: ['-100%', '0'] };
const CLIP = { l: 'inset(0 0 0 100%)', r: 'inset(0 100% 0 0)', u: 'inset(100% 0 0 0)', d: 'inset(0 0 100% 0)' };

export function transitionFrames(tr) {
  const dir = ['l', 'r', 'u', 'd'].includes(tr.dir) ? tr.dir : 'l';
  const axis = dir === 'u' || dir === 'd' ? 'Y' : 'X';
  const move = ([a, b]) => [{ transform: `translate${axis}(${a})` }, { transform: `translate${axis}(${b})` }];
  switch (tr.type) {
    case 'fade': return { incoming: [{ opacity: 0 }, { opacity: 1 }] };
    case 'push': return { incoming: move(FROM[dir]), outgoing: move(AWAY[dir]) };
    case 'cover': return { incoming: move(FROM[dir]) };
    case 'pull': return { outgoing: move(AWAY[dir]) };
    case 'wipe': return { incoming: [{ clipPath: CLIP[dir] }, { clipPath: 'inset(0 0 0 0)' }] };
    default: return null;
  }
}

// The click steps of a slide's animations: effects before the first click start with the slide.
export function animationSteps(list) {
  const steps = [[]];
  for (const a of list || []) {
    if (a.start === 'click') steps.push([]);
    steps[steps.length - 1].push(a);
  }
  return steps;
}

const WIPE = { down: 'inset(0 0 100% 0)', up: 'inset(100% 0 0 0)', left: 'inset(0 100% 0 0)', right: 'inset(0 0 0 100%)' };

// Keyframes of one effect, written as an entrance (an exit plays them backwards). Sizes are in
// the slide's points, the units of its drawing.
export function effectFrames(a, size) {
  const far = { left: `translate(${-size.w}px, 0)`, right: `translate(${size.w}px, 0)`, top: `translate(0, ${-size.h}px)`, bottom: `translate(0, ${size.h}px)` };
  switch (a.effect) {
    case 'fade': return [{ opacity: 0 }, { opacity: 1 }];
    case 'fly': return [{ transform: far[a.dir] || far.bottom }, { transform: 'translate(0, 0)' }];
    case 'wipe': return [{ clipPath: WIPE[a.dir] || WIPE.left }, { clipPath: 'inset(0 0 0 0)' }];
    case 'zoom': return [{ transform: 'scale(0)', opacity: 0 }, { transform: 'scale(1)', opacity: 1 }];
    case 'grow': return [{ transform: 'scale(1)' }, { transform: 'scale(1.5)' }];
    case 'spin': return [{ transform: 'rotate(0deg)' }, { transform: 'rotate(360deg)' }];
    case 'pulse': return [{ transform: 'scale(1)' }, { transform: 'scale(1.1)' }, { transform: 'scale(1)' }];
    default: return [{ opacity: 0 }, { opacity: 0, offset: 0.999 }, { opacity: 1 }]; // appear
  }
}

export function startShow({ doc, model, slides, media, from = 0, t, onEnd, presenterView = false }) {
  const order = slides.map((s, i) => i).filter((i) => !slides[i].hidden);
  if (!order.length) return null;
  let at = Math.max(0, order.findIndex((i) => i >= from));
  const overlay = doc.createElement('div');
  overlay.className = 'sl-show';
  overlay.tabIndex = -1;
  overlay.setAttribute('role', 'dialog');
  overlay.setAttribute('aria-label', t('슬라이드 쇼'));
  const stage = doc.createElement('div');
  let playing = [];
  let current = null; // the layer of the slide shown (or coming in)
  stage.className = 'sl-show-stage';
  overlay.appendChild(stage);
  // The presenter's panel inside the show: the time since the show began, where it is, the
  // next slide and the current slide's notes. V shows and hides it.
  const panel = doc.createElement('aside');
  panel.className = 'sl-presenter';
  panel.hidden = !presenterView;
  panel.innerHTML = '<div class="sl-presenter-head"><span class="sl-presenter-timer">00:00</span> <span class="sl-presenter-where"></span></div><div class="sl-presenter-next"></div><div class="sl-presenter-notes"></div>';
  overlay.appendChild(panel);
  overlay.classList.toggle('has-presenter', presenterView);
  const began = Date.now();
  const clock = (ms) => { const sec = Math.floor(ms / 1000); return `${String(Math.floor(sec / 60)).padStart(2, '0')}:${String(sec % 60).padStart(2, '0')}`; };
  const timer = setInterval(() => { panel.querySelector('.sl-presenter-timer').textContent = clock(Date.now() - began); }, 1000);
  doc.body.appendChild(overlay);
  let ended = false;
  let serial = 0;
  let steps = [[]]; // the current slide's animation steps
  let stepAt = 0; // steps played so far
  let effects = []; // effects running

  const size = { w: model.size.cx / 12700, h: model.size.cy / 12700 };
  const shapeEl = (id) => current && current.querySelector(`.slide-own > [data-id="${id}"]`);

  // A slide comes in before its effects (shapes that come in later are hidden), or, going back,
  // as they leave it.
  function settle(done) {
    for (const a of effects) a.finish();
    effects = [];
    const list = slides[order[at]].animations || [];
    steps = animationSteps(list);
    stepAt = done ? steps.length : 0;
    const firstOf = new Map();
    const lastOf = new Map();
    for (const a of list) { if (!firstOf.has(a.id)) firstOf.set(a.id, a); lastOf.set(a.id, a); }
    for (const [id, first] of firstOf) {
      const el = shapeEl(id);
      if (!el) continue;
      for (const x of el.getAnimations ? el.getAnimations() : []) x.cancel();
      const last = lastOf.get(id);
      const shown = done ? last.cls !== 'exit' : first.cls !== 'entr';
      el.style.visibility = shown ? '' : 'hidden';
    }
    overlay.dataset.step = String(stepAt);
  }

  // Plays the next click step: each effect after its delay, for its duration.
  function play() {
    for (const a of effects) a.finish();
    effects = [];
    const step = steps[stepAt++] || [];
    overlay.dataset.step = String(stepAt);
    for (const a of step) {
      const el = shapeEl(a.id);
      if (!el || typeof el.animate !== 'function') continue;
      Object.assign(el.style, { transformBox: 'fill-box', transformOrigin: 'center' });
      const frames = effectFrames(a, size);
      const exit = a.cls === 'exit';
      const anim = el.animate(exit ? [...frames].reverse().map((f) => ({ ...f, offset: f.offset === undefined ? undefined : 1 - f.offset })) : frames,
        { duration: Math.max(1, a.dur), delay: a.delay || 0, fill: a.cls === 'emph' && a.effect !== 'grow' ? 'none' : exit ? 'forwards' : 'both', easing: 'ease-out' });
      if (a.cls === 'entr') el.style.visibility = '';
      if (exit) anim.finished.then(() => { el.style.visibility = 'hidden'; anim.cancel(); }, () => {});
      effects.push(anim);
    }
  }

  // The slides next to the one shown are drawn ahead, so that moving on only swaps them in.
  const ready = new Map(); // position in the show -> drawn slide
  async function prepare(pos) {
    if (pos < 0 || pos >= order.length || ready.has(pos)) return;
    const slide = slides[order[pos]];
    await media.load(slideMedia(model, slide));
    if (!ended && !ready.has(pos)) ready.set(pos, renderSlide(doc, model, slide, media));
  }

  function layer(svg) {
    const l = doc.createElement('div');
    l.className = 'sl-show-layer';
    l.appendChild(svg);
    return l;
  }

  async function draw(forward = false, backward = false) {
    const mine = ++serial;
    if (!ready.has(at)) await prepare(at);
    if (mine !== serial || ended) return;
    // A transition still running ends at once when the show moves on.
    for (const a of playing) a.finish();
    playing = [];
    for (const l of [...stage.children]) if (l !== current) l.remove();
    const tr = forward && slides[order[at]].transition;
    const frames = tr && tr.dur > 0 && transitionFrames(tr);
    const old = current;
    const next = layer(ready.get(at));
    current = next;
    delete overlay.dataset.transition;
    if (frames && old && typeof next.animate === 'function') {
      stage.appendChild(next);
      const timing = { duration: tr.dur, easing: 'ease-in-out', fill: 'both' };
      if (frames.incoming) playing.push(next.animate(frames.incoming, timing));
      if (frames.outgoing) {
        // The slide going away is drawn above one that only comes in from behind it.
        if (!frames.incoming) stage.insertBefore(next, old);
        playing.push(old.animate(frames.outgoing, timing));
      }
      overlay.dataset.transition = tr.type;
      const done = playing.slice();
      Promise.all(done.map((a) => a.finished.catch(() => {}))).then(() => {
        if (old !== current) old.remove();
        for (const a of done) a.cancel();
        if (playing.every((a) => done.includes(a))) { playing = []; delete overlay.dataset.transition; }
      });
    } else {
      stage.replaceChildren(next);
    }
    overlay.dataset.slide = String(order[at] + 1);
    const done = !forward && backward;
    settle(done);
    if (!done) { if (steps[0].length) play(); else stepAt = 1; }
    overlay.dataset.step = String(stepAt);
    presenter();
    for (const k of [...ready.keys()]) if (Math.abs(k - at) > 2) ready.delete(k);
    await prepare(at + 1);
    await prepare(at - 1);
  }

  function presenter() {
    if (panel.hidden) return;
    panel.querySelector('.sl-presenter-where').textContent = `${at + 1} / ${order.length}`;
    panel.querySelector('.sl-presenter-notes').textContent = slides[order[at]].notes || '';
    const next = panel.querySelector('.sl-presenter-next');
    const upcoming = at + 1 < order.length ? slides[order[at + 1]] : null;
    next.dataset.slide = upcoming ? String(order[at + 1] + 1) : '';
    next.replaceChildren(...(upcoming ? [renderSlide(doc, model, upcoming, media)] : []));
    if (!upcoming) next.textContent = t('슬라이드 쇼의 끝');
  }

  function togglePresenter() {
    panel.hidden = !panel.hidden;
    overlay.classList.toggle('has-presenter', !panel.hidden);
    presenter();
  }

  function step(d) {
    // Clicks play the slide's animations before the show moves on.
    if (d > 0 && stepAt < steps.length) { play(); presenter(); return undefined; }
    const next = at + d;
    if (next >= order.length) return end();
    at = Math.max(0, next);
    draw(d > 0, d < 0);
    return undefined;
  }

  function end() {
    if (ended) return;
    ended = true;
    clearInterval(timer);
    for (const a of effects) a.cancel();
    overlay.remove();
    doc.removeEventListener('keydown', onKey, true);
    doc.removeEventListener('fullscreenchange', onFull);
    if (doc.fullscreenElement) doc.exitFullscreen().catch(() => {});
    onEnd(order[Math.min(at, order.length - 1)]);
  }

  function onKey(e) {
    const k = e.key;
    if (['ArrowRight', 'ArrowDown', 'PageDown', ' ', 'Enter', 'n', 'N'].includes(k)) step(1);
    else if (['ArrowLeft', 'ArrowUp', 'PageUp', 'Backspace', 'p', 'P'].includes(k)) step(-1);
    else if (k === 'Home') { at = 0; draw(); }
    else if (k === 'End') { at = order.length - 1; draw(); }
    else if (k === 'Escape') end();
    else if (k === 'v' || k === 'V') togglePresenter();
    else return;
    e.preventDefault();
    e.stopPropagation();
  }

  function onFull() {
    if (!doc.fullscreenElement && overlay.dataset.full === '1') end();
  }

  let touchX = null;
  overlay.addEventListener('click', () => step(1));
  overlay.addEventListener('contextmenu', (e) => { e.preventDefault(); step(-1); });
  overlay.addEventListener('touchstart', (e) => { touchX = e.touches[0].clientX; }, { passive: true });
  overlay.addEventListener('touchend', (e) => {
    if (touchX === null) return;
    const dx = e.changedTouches[0].clientX - touchX;
    touchX = null;
    if (Math.abs(dx) > 40) step(dx < 0 ? 1 : -1);
  });
  doc.addEventListener('keydown', onKey, true);
  doc.addEventListener('fullscreenchange', onFull);
  if (overlay.requestFullscreen) {
    overlay.requestFullscreen().then(() => { overlay.dataset.full = '1'; }, () => {});
  }
  overlay.focus();
  draw();
  return { end, next: () => step(1), prev: () => step(-1), presenter: togglePresenter, get index() { return order[at]; }, get step() { return stepAt; } };
}
