// The web fonts that stand in for the fonts HWP documents name. Each free face is registered
// under the HWP names it replaces, so that the engine's own font requests find it; the faces
// come in Unicode slices, and only the slices a page's text needs are loaded before it is painted.

// HWP font name -> [free family, weight]. Serif (명조, 바탕 and 궁서) -> Nanum Myeongjo; sans
// (돋움, 굴림, 고딕) -> Nanum Gothic, the heavy headline faces -> Nanum Gothic ExtraBold.
export const SERIF = 'Nanum Myeongjo';
export const SANS = 'Nanum Gothic';
export const FONT_MAP = {
  '함초롬바탕': [SERIF, 400], '한컴바탕': [SERIF, 400], '바탕': [SERIF, 400], '바탕체': [SERIF, 400],
  '궁서': [SERIF, 400], '궁서체': [SERIF, 400], '한양신명조': [SERIF, 400], '신명조': [SERIF, 400],
  'HY신명조': [SERIF, 400], 'HY명조': [SERIF, 400], '명조': [SERIF, 400], '휴먼명조': [SERIF, 400],
  '나눔명조': [SERIF, 400], 'Batang': [SERIF, 400], 'Times New Roman': [SERIF, 400],
  '함초롬돋움': [SANS, 400], '한컴돋움': [SANS, 400], '돋움': [SANS, 400], '돋움체': [SANS, 400],
  '굴림': [SANS, 400], '굴림체': [SANS, 400], '맑은 고딕': [SANS, 400], 'Malgun Gothic': [SANS, 400],
  '한양중고딕': [SANS, 400], 'HY중고딕': [SANS, 400], '나눔고딕': [SANS, 400], '고딕': [SANS, 400],
  '휴먼고딕': [SANS, 400], 'Dotum': [SANS, 400], 'Gulim': [SANS, 400], 'Arial': [SANS, 400],
  'HY헤드라인M': [SANS, 800], 'HY견고딕': [SANS, 800], '한양견고딕': [SANS, 800], 'HY견명조': [SERIF, 800],
};

/** The free family and weight for an HWP font name; unknown names follow their kind. */
export function faceFor(name) {
  if (FONT_MAP[name]) return FONT_MAP[name];
  return /명조|바탕|궁서|serif|batang|myeongjo/i.test(name) ? [SERIF, 400] : [SANS, 400];
}

let manifest = null;
/** The faces of the fonts manifest, once read: {base, faces}. */
export const fontManifest = () => manifest;
const registered = new Set(); // HWP names with faces registered under them

/** Reads the fonts' manifest; a text answer (the index page, offline on first use) means none. */
export async function registerFonts(scope, base) {
  const r = await fetch(new URL('manifest.json', base));
  if (!r.ok) throw new Error(`fonts manifest ${r.status}`);
  const m = await r.json().catch(() => null);
  if (!m || !Array.isArray(m.faces)) return false;
  manifest = { base, faces: m.faces };
  return true;
}

// Registers, under each HWP font name a document uses, the slices of the free face standing in
// for it: its regular weight (or the heavy one for headline fonts) and its bold.
export function useFonts(scope, names) {
  // A worker without a font set (older engines) draws in the system's fonts.
  if (!manifest || !scope.fonts) return;
  for (const name of names || []) {
    if (registered.has(name)) continue;
    registered.add(name);
    const [free, weight] = faceFor(name);
    for (const face of manifest.faces) {
      if (face.family !== free) continue;
      let as = null;
      if (face.weight === weight) as = '400';
      else if (face.weight === 700 && weight !== 800) as = '700';
      if (!as) continue;
      scope.fonts.add(new FontFace(name, `url(${new URL(face.file, manifest.base).href})`, {
        weight: as, unicodeRange: face.unicodeRange || 'U+0-10FFFF', display: 'swap',
      }));
    }
  }
}

// Loads the slices a page's text needs in the fonts the document uses; failures leave the fallback.
// Answers whether any slice was newly loaded.
export async function fontsFor(text, names, scope = self) {
  if (!manifest || !text || !scope.fonts) return false;
  const sample = [...new Set(String(text))].join('');
  const jobs = [];
  for (const n of names || []) {
    if (!registered.has(n)) continue;
    for (const w of ['400', '700']) {
      const spec = `${w} 16px "${n}"`;
      if (scope.fonts.check(spec, sample)) continue;
      jobs.push(scope.fonts.load(spec, sample).then((faces) => faces.length > 0, () => false));
    }
  }
  return (await Promise.all(jobs)).some(Boolean);
}
