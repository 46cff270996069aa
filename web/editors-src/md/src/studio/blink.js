// The caret blinks by a timer instead of CodeMirror's CSS animation. WebKit steps an endless
// animation at the display's frame rate even when it only changes twice a second, so a focused
// editor left alone kept its window redrawing sixty times a second; two toggles a second cost
// two small repaints. The cycle is CodeMirror's own (1200 ms); the caret shows at once whenever
// the selection moves or the document changes, and, as GTK's own text fields do, it stops
// blinking and stays shown after ten seconds without either, so an untouched window costs nothing.
import { EditorView, ViewPlugin } from '@codemirror/view';

const HALF_CYCLE_MS = 600;
const BLINK_FOR_MS = 10000;
const OFF = 'cm-blink-off';

const theme = EditorView.theme({
  // Beats the animation name CodeMirror writes on the layer itself at every selection change.
  '&.cm-focused > .cm-scroller > .cm-cursorLayer': { animation: 'none !important' },
  [`&.cm-focused > .cm-scroller > .cm-cursorLayer.${OFF}`]: { visibility: 'hidden' },
});

const blinker = ViewPlugin.fromClass(class {
  constructor(view) {
    this.view = view;
    this.timer = 0;
    this.restart();
  }

  update(u) {
    if (u.focusChanged || u.selectionSet || u.docChanged) this.restart();
  }

  restart() {
    clearInterval(this.timer);
    this.timer = 0;
    const layer = this.view.scrollDOM.querySelector(':scope > .cm-cursorLayer');
    if (!layer) return;
    layer.classList.remove(OFF);
    if (!this.view.hasFocus) return;
    let left = Math.ceil(BLINK_FOR_MS / HALF_CYCLE_MS);
    this.timer = setInterval(() => {
      const off = layer.classList.toggle(OFF);
      if (--left <= 0 && !off) {
        clearInterval(this.timer);
        this.timer = 0;
      }
    }, HALF_CYCLE_MS);
  }

  destroy() {
    clearInterval(this.timer);
  }
});

export function timerBlink() {
  return [theme, blinker];
}
