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

  // The slides next to the one shown are drawn ahead into layers of the stage, their pictures
  // decoded first, while the current one shows: moving on only changes which layer is seen
  // (opacity and transforms, done by the compositor), with no layout or decoding in the step.
  const layers = new Map(); // position in the show -> its layer in the stage
  const preparing = new Map(); // position -> the drawing under way
  const near = (pos) => Math.abs(pos - at) <= 1;
  function prepare(pos) {
    if (pos < 0 || pos >= order.length || layers.has(pos)) return Promise.resolve();
    if (!preparing.has(pos)) {
      const slide = slides[order[pos]];
      const parts = slideMedia(model, slide);
      preparing.set(pos, media.load(parts).then(() => (media.decode ? media.decode(parts) : null)).then(() => {
        preparing.delete(pos);
        if (ended || layers.has(pos) || (!near(pos) && pos !== at)) return;
        const l = doc.createElement('div');
        l.className = 'sl-show-layer is-waiting';
        l.appendChild(renderSlide(doc, model, slide, media));
        stage.appendChild(l);
        layers.set(pos, l);
        l.getBoundingClientRect(); // laid out now, not in the frame of a step
      }));
    }
    return preparing.get(pos);
  }

  // Layers far from the one shown go (not one still leaving in a transition).
  function drop() {
    for (const [pos, l] of layers) {
      if (near(pos) || l === current || l.classList.contains('is-leaving')) continue;
      l.remove();
      layers.delete(pos);
    }
  }

  // After a step, once its transition is over and the page is idle: the neighbours are drawn
  // and the presenter's next slide with them. The show says when it is ready for the next step.
  let idleJob = 0;
  function afterStep(mine) {
    const idle = (fn) => (typeof requestIdleCallback === 'function' ? requestIdleCallback(fn, { timeout: 300 }) : setTimeout(fn, 30));
    const settled = () => new Promise((r) => setTimeout(r, 120));
    Promise.all(playing.map((a) => a.finished.catch(() => {}))).then(settled).then(() => idle(async () => {
      if (mine !== serial || ended) return;
      await prepare(at + 1);
      await prepare(at - 1);
      if (mine !== serial || ended) return;
      presenterNext();
      // Ready once the new layers have been painted too.
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      await frame();
      await frame();
      if (mine === serial && !ended) overlay.dataset.ready = '1';
    }));
  }

  async function draw(forward = false, backward = false) {
    const mine = ++serial;
    delete overlay.dataset.ready;
    if (!layers.has(at)) await prepare(at);
    if (mine !== serial || ended || !layers.has(at)) return;
    // A transition still running ends at once when the show moves on.
    for (const a of playing) a.finish();
    playing = [];
    const tr = forward && slides[order[at]].transition;
    const frames = tr && tr.dur > 0 && transitionFrames(tr);
    const old = current;
    const next = layers.get(at);
    current = next;
    delete overlay.dataset.transition;
    next.classList.remove('is-waiting', 'is-leaving', 'is-behind');
    next.classList.add('is-current');
    if (old && old !== next) {
      old.classList.remove('is-current');
      if (frames && typeof next.animate === 'function') {
        const timing = { duration: tr.dur, easing: 'ease-in-out', fill: 'both' };
        old.classList.add('is-leaving');
        if (frames.incoming) playing.push(next.animate(frames.incoming, timing));
        if (frames.outgoing) {
          // The slide going away is drawn above one that only comes in from behind it.
          if (!frames.incoming) old.classList.add('is-behind');
          playing.push(old.animate(frames.outgoing, timing));
        }
        overlay.dataset.transition = tr.type;
        const done = playing.slice();
        Promise.all(done.map((a) => a.finished.catch(() => {}))).then(() => {
          old.classList.remove('is-leaving', 'is-behind');
          if (old !== current) old.classList.add('is-waiting');
          for (const a of done) a.cancel();
          if (playing.every((a) => done.includes(a))) { playing = []; delete overlay.dataset.transition; }
          drop();
        });
      } else old.classList.add('is-waiting');
    }
    drop();
    overlay.dataset.slide = String(order[at] + 1);
    const done = !forward && backward;
    settle(done);
    if (!done) { if (steps[0].length) play(); else stepAt = 1; }
    overlay.dataset.step = String(stepAt);
    presenter();
    afterStep(mine);
  }

  function presenter() {
    if (panel.hidden) return;
    panel.querySelector('.sl-presenter-where').textContent = `${at + 1} / ${order.length}`;
    panel.querySelector('.sl-presenter-notes').textContent = slides[order[at]].notes || '';
  }

  // The presenter's next slide is drawn with the neighbours, not in the step.
  function presenterNext() {
    if (panel.hidden) return;
    const next = panel.querySelector('.sl-presenter-next');
    const upcoming = at + 1 < order.length ? slides[order[at + 1]] : null;
    const want = upcoming ? String(order[at + 1] + 1) : '';
    if (next.dataset.slide === want && next.firstChild) return;
    next.dataset.slide = want;
    next.replaceChildren(...(upcoming ? [renderSlide(doc, model, upcoming, media)] : []));
    if (!upcoming) next.textContent = t('슬라이드 쇼의 끝');
  }

  function togglePresenter() {
    panel.hidden = !panel.hidden;
    overlay.classList.toggle('has-presenter', !panel.hidden);
    presenter();
    presenterNext();
  }

  function step(d) {
    // Clicks play the slide's animations before the show moves on.
    if (d > 0 && stepAt < steps.length) { play(); return undefined; }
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
  // Fonts are ready before the first slide, so that no step waits for one.
  const fonts = doc.fonts && doc.fonts.ready ? doc.fonts.ready.catch(() => {}) : Promise.resolve();
  fonts.then(() => draw());
  return { end, next: () => step(1), prev: () => step(-1), presenter: togglePresenter, get index() { return order[at]; }, get step() { return stepAt; } };
}
