// The engine paints through the names of the page's canvas interface. A worker has the same
// drawing interface under OffscreenCanvas, so those names are pointed at it; pictures, which the
// engine hands over as data addresses to an Image, are decoded into bitmaps here.

const bitmaps = new Map(); // source address -> ImageBitmap, or null while decoding
const pending = new Set();

class WorkerImage {
  constructor() { this._src = ''; this.onload = null; this.onerror = null; }
  get src() { return this._src; }
  set src(url) {
    this._src = String(url);
    if (bitmaps.has(this._src)) return;
    bitmaps.set(this._src, null);
    const job = fetch(this._src).then((r) => r.blob()).then((b) => createImageBitmap(b))
      .then((bmp) => { bitmaps.set(this._src, bmp); }, () => { bitmaps.set(this._src, false); })
      .finally(() => pending.delete(job));
    pending.add(job);
  }
  get bitmap() { return bitmaps.get(this._src) || null; }
  get complete() { return bitmaps.get(this._src) !== null && bitmaps.has(this._src); }
  get naturalWidth() { const b = this.bitmap; return b ? b.width : 0; }
  get naturalHeight() { const b = this.bitmap; return b ? b.height : 0; }
  get width() { return this.naturalWidth; }
  get height() { return this.naturalHeight; }
}

// A font string the worker's canvas resolved before a web font's slice arrived goes on resolving
// to the fallback, on any canvas of the worker. Once fonts arrive, every string set is made new
// by a family no system has, at the end of its list, where it is never reached.
let fontGeneration = 0;
const GENERATION = /,\s*"?kavu-fonts-\d+"?$/;
/** Web fonts arrived: font strings set from now on are resolved afresh. */
export function fontsArrived() { fontGeneration++; }

function freshFonts(proto, g) {
  const font = Object.getOwnPropertyDescriptor(proto, 'font');
  Object.defineProperty(proto, 'font', {
    ...font,
    set(v) {
      const base = String(v).replace(GENERATION, '');
      font.set.call(this, fontGeneration ? `${base}, "kavu-fonts-${fontGeneration}"` : base);
    },
  });
  g.fonts?.addEventListener?.('loadingdone', fontsArrived);
}

export function imagesPending() { return pending.size > 0; }
export function whenImagesSettle() { return Promise.allSettled([...pending]); }

// The second argument names other canvas and context classes the engine may be handed: [canvas, context].
export function installCanvasShims(g, [canvasClass, contextClass] = []) {
  if (typeof g.OffscreenCanvas !== 'function') return false;
  const either = (a, b) => ({ [Symbol.hasInstance]: (o) => o instanceof a || (!!b && o instanceof b) });
  if (typeof g.HTMLCanvasElement === 'undefined') g.HTMLCanvasElement = either(g.OffscreenCanvas, canvasClass);
  if (typeof g.CanvasRenderingContext2D === 'undefined') g.CanvasRenderingContext2D = either(g.OffscreenCanvasRenderingContext2D, contextClass);
  if (typeof g.Image === 'undefined') g.Image = WorkerImage;
  const proto = g.OffscreenCanvasRenderingContext2D.prototype;
  const draw = proto.drawImage;
  proto.drawImage = function drawImage(img, ...rest) {
    if (img instanceof WorkerImage) {
      const b = img.bitmap;
      if (!b) return undefined;
      return draw.call(this, b, ...rest);
    }
    return draw.call(this, img, ...rest);
  };
  freshFonts(proto, g);
  const pattern = proto.createPattern;
  proto.createPattern = function createPattern(img, rep) {
    if (img instanceof WorkerImage) return img.bitmap ? pattern.call(this, img.bitmap, rep) : null;
    return pattern.call(this, img, rep);
  };
  return true;
}
