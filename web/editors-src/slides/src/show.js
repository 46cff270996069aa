// The slide show: the slides one at a time on the whole screen, hidden ones skipped. Keys, a
// click or a swipe go on; Escape ends the show where it is. Going on plays the next slide's
// stored transition (fade, push, wipe, cover, pull; others cut).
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

export function startShow({ doc, model, slides, media, from = 0, t, onEnd }) {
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
  doc.body.appendChild(overlay);
  let ended = false;
  let serial = 0;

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

  async function draw(forward = false) {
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
    for (const k of [...ready.keys()]) if (Math.abs(k - at) > 2) ready.delete(k);
    await prepare(at + 1);
    await prepare(at - 1);
  }

  function step(d) {
    const next = at + d;
    if (next >= order.length) return end();
    at = Math.max(0, next);
    draw(d > 0);
    return undefined;
  }

  function end() {
    if (ended) return;
    ended = true;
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
  return { end, next: () => step(1), prev: () => step(-1), get index() { return order[at]; } };
}
