// A large workbook comes in two steps. The engine first hands over the model with the cells of
// the first rows only, which is enough to draw the first screen; the other cells follow in parts
// that are taken in between frames. Until they are all in, what could change or read the whole
// workbook waits: calls from the host are held and input on the grid is refused (scrolling
// stays free).
export const HEAD_ROWS = 300;
const PER_PART = 20000;

// One turn of the event loop (a timer would be held back to 4 ms after a few turns).
const nextTask = () => new Promise((resolve) => {
  const ch = new MessageChannel();
  ch.port1.onmessage = () => { ch.port1.close(); resolve(); };
  ch.port2.postMessage(0);
});

// Takes the cells `eng.open(bytes, {headRows: HEAD_ROWS})` left out into `book`; `current()`
// says whether the book is still the open one, `onPart()` runs after each part.
export async function takeRest(book, eng, bytes, current, onPart) {
  if (!book.loading) return;
  try {
    const parts = await eng.rest(PER_PART);
    for (const { sheet, cells } of parts) {
      // Another document took its place: what waits for this one goes on (and finds it gone).
      if (!current()) { book.settle.resolve(); return; }
      book.sheets[sheet].add(JSON.parse(cells));
      onPart();
      await nextTask();
    }
    // A worker that was replaced meanwhile no longer holds the workbook: it is read again whole.
    if (current() && book.sheets.some((s) => s.waiting > 0)) {
      const { model } = await eng.open(bytes);
      model.sheets.forEach((s, i) => book.sheets[i].add(s.cells.filter((a) => a[0] >= HEAD_ROWS)));
      if (book.sheets.some((s) => s.waiting > 0)) throw new Error('the engine handed over fewer cells than it read');
      onPart();
    }
    book.loading = false;
    book.settle.resolve();
  } catch (e) {
    book.settle.reject(e);
    throw e;
  }
}

// The editor's interface with the calls that need the whole workbook held until it is in;
// once it is, they are made as they come (and answer as they always did).
export function holdWhileLoading(api, bookOf) {
  const held = (fn) => function call(...args) {
    const book = bookOf();
    return book && book.loading ? book.loaded.then(() => fn.apply(this, args)) : fn.apply(this, args);
  };
  for (const name of ['export', 'read', 'getSelection', 'execute', 'undo', 'redo', 'print']) {
    if (typeof api[name] === 'function') api[name] = held(api[name]);
  }
  for (const name of Object.keys(api.tools || {})) api.tools[name] = held(api.tools[name]);
  return api;
}

// Refuses input that edits or selects while the book is loading; scroll bars stay usable.
export function refuseInputWhileLoading(element, scroller, loading) {
  const refuse = (e) => {
    if (!loading()) return;
    if (e.target === scroller && (e.offsetX >= scroller.clientWidth || e.offsetY >= scroller.clientHeight)) return;
    e.preventDefault();
    e.stopPropagation();
  };
  for (const type of ['keydown', 'beforeinput', 'paste', 'cut', 'drop', 'pointerdown', 'mousedown', 'dblclick', 'contextmenu']) {
    element.addEventListener(type, refuse, true);
  }
}
