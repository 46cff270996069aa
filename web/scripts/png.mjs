// A small deterministic raster painter for the suite icons: the mark is four rounded squares in
// the product colours, drawn with 4x supersampling and written as PNG (and ICO with a PNG inside).
import zlib from 'node:zlib';

const CRC_TABLE = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});

function crc32(buf) {
  let c = -1;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

export function encodePng(width, height, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0;
    Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(raw, y * (width * 4 + 1) + 1);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export function encodeIco(pngs) {
  const head = Buffer.alloc(6 + 16 * pngs.length);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(pngs.length, 4);
  let offset = head.length;
  pngs.forEach(({ size, png }, i) => {
    const e = 6 + i * 16;
    head[e] = size >= 256 ? 0 : size;
    head[e + 1] = size >= 256 ? 0 : size;
    head.writeUInt16LE(1, e + 4);
    head.writeUInt16LE(32, e + 6);
    head.writeUInt32LE(png.length, e + 8);
    head.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([head, ...pngs.map((p) => p.png)]);
}

const hex = (c) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));

export const PRODUCT_COLOURS = ['#004fc0', '#006530', '#a70168', '#af0029'];

function insideRounded(x, y, rx, ry, w, h, r) {
  if (x < rx || y < ry || x > rx + w || y > ry + h) return false;
  const cx = Math.min(Math.max(x, rx + r), rx + w - r);
  const cy = Math.min(Math.max(y, ry + r), ry + h - r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

// shapes: [{x, y, w, h, r, colour}] in pixels.
export function paint(width, height, shapes, background = null) {
  const S = 4;
  const rgba = new Uint8Array(width * height * 4);
  const fills = shapes.map((s) => ({ ...s, rgb: hex(s.colour) }));
  const bg = background ? hex(background) : null;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < S; sy++) {
        for (let sx = 0; sx < S; sx++) {
          const px = x + (sx + 0.5) / S;
          const py = y + (sy + 0.5) / S;
          let hit = bg;
          for (const f of fills) {
            if (insideRounded(px, py, f.x, f.y, f.w, f.h, f.r)) hit = f.rgb;
          }
          if (hit) { r += hit[0]; g += hit[1]; b += hit[2]; a += 255; }
        }
      }
      const n = S * S;
      const o = (y * width + x) * 4;
      const cover = a / 255;
      rgba[o] = cover ? Math.round(r / cover) : 0;
      rgba[o + 1] = cover ? Math.round(g / cover) : 0;
      rgba[o + 2] = cover ? Math.round(b / cover) : 0;
      rgba[o + 3] = Math.round(a / n);
    }
  }
  return rgba;
}

// The suite mark inside the square (x, y, size) of a canvas, in pixels.
export function markShapes(x, y, size) {
  const gap = size * 0.08;
  const cell = (size - gap) / 2;
  return PRODUCT_COLOURS.map((colour, i) => ({
    x: x + (i % 2) * (cell + gap),
    y: y + Math.floor(i / 2) * (cell + gap),
    w: cell,
    h: cell,
    r: cell * 0.28,
    colour,
  }));
}
