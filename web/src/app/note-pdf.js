// A picture PDF: one page per picture, each JPEG drawn over its whole page. Pages without a
// picture are blank (a new notebook). Sizes are in PDF points.
const enc = (s) => Uint8Array.from(s, (c) => c.charCodeAt(0) & 0xff);
const num = (v) => (Math.round(v * 100) / 100).toString();

// pages: [{width, height, jpeg?: Uint8Array, pixels?: {width, height}}]
export function picturePdf(pages) {
  if (!Array.isArray(pages) || !pages.length) throw new Error('쪽이 없는 PDF는 만들 수 없습니다.');
  const chunks = [];
  const offsets = [];
  let length = 0;
  const push = (bytes) => { chunks.push(bytes); length += bytes.length; };
  const object = (n, parts) => {
    offsets[n] = length;
    push(enc(`${n} 0 obj\n`));
    for (const p of parts) push(typeof p === 'string' ? enc(p) : p);
    push(enc('\nendobj\n'));
  };
  push(enc('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n'));
  const kids = pages.map((_, i) => `${3 + i * 3} 0 R`).join(' ');
  object(1, ['<< /Type /Catalog /Pages 2 0 R >>']);
  object(2, [`<< /Type /Pages /Kids [${kids}] /Count ${pages.length} >>`]);
  pages.forEach((p, i) => {
    const w = Number(p.width);
    const h = Number(p.height);
    if (!(w > 0 && h > 0)) throw new Error(`쪽 ${i + 1}의 크기가 올바르지 않습니다.`);
    const page = 3 + i * 3;
    const image = p.jpeg && p.jpeg.length ? p : null;
    const draw = image ? `q ${num(w)} 0 0 ${num(h)} 0 0 cm /Im0 Do Q` : '';
    const resources = image ? `/Resources << /XObject << /Im0 ${page + 2} 0 R >> >> ` : '';
    object(page, [`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${num(w)} ${num(h)}] ${resources}/Contents ${page + 1} 0 R >>`]);
    object(page + 1, [`<< /Length ${draw.length} >>\nstream\n${draw}\nendstream`]);
    if (image) {
      const px = image.pixels || { width: Math.round(w), height: Math.round(h) };
      object(page + 2, [`<< /Type /XObject /Subtype /Image /Width ${px.width} /Height ${px.height} /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ${image.jpeg.length} >>\nstream\n`, image.jpeg, '\nendstream']);
    } else {
      object(page + 2, ['null']);
    }
  });
  const count = 3 + pages.length * 3;
  const xref = length;
  let table = `xref\n0 ${count}\n0000000000 65535 f \n`;
  for (let n = 1; n < count; n++) table += `${String(offsets[n]).padStart(10, '0')} 00000 n \n`;
  push(enc(`${table}trailer\n<< /Size ${count} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`));
  const out = new Uint8Array(length);
  let at = 0;
  for (const c of chunks) { out.set(c, at); at += c.length; }
  return out;
}
