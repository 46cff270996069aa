// Page set-up from the ribbon: paper size, orientation and margins, applied to every section
// of the document (as Word's "whole document"). Sizes and margins in twips.
export const PAPER = { A4: [11906, 16838], A3: [16838, 23811], B5: [10318, 14570], Letter: [12240, 15840], Legal: [12240, 20160] };
// Top/bottom and left/right margins of Word's presets.
export const MARGINS = { normal: [1440, 1440], narrow: [720, 720], moderate: [1440, 1080], wide: [1440, 2880] };

// What the first section has, by the presets' names ('' where it matches none).
export function currentSetup(sect = {}) {
  const w = sect.w || 11906, h = sect.h || 16838;
  const short = Math.min(w, h), long = Math.max(w, h);
  const size = Object.keys(PAPER).find((k) => Math.abs(PAPER[k][0] - short) < 20 && Math.abs(PAPER[k][1] - long) < 20) || '';
  const [tb, lr] = [sect.mt ?? 1440, sect.ml ?? 1440];
  const margins = Object.keys(MARGINS).find((k) => MARGINS[k][0] === Math.abs(tb) && MARGINS[k][1] === lr && (sect.mr ?? 1440) === lr) || '';
  return { size, orient: w > h ? 'landscape' : 'portrait', margins };
}

// Applies a change ({size}, {orient} or {margins}) to the model's sections and answers the
// page properties the engine writes, or null for a change it does not know.
export function pageSetup(model, change) {
  const sections = model.sections && model.sections.length ? model.sections : (model.sections = [{}]);
  const now = currentSetup(sections[0]);
  const size = change.size ?? now.size;
  const orient = change.orient ?? now.orient;
  if (change.size !== undefined && !PAPER[change.size]) return null;
  if (change.margins !== undefined && !MARGINS[change.margins]) return null;
  if (change.orient !== undefined && change.orient !== 'portrait' && change.orient !== 'landscape') return null;
  const out = {};
  if (change.size !== undefined || change.orient !== undefined) {
    let [w, h] = PAPER[size] || [Math.min(sections[0].w || 11906, sections[0].h || 16838), Math.max(sections[0].w || 11906, sections[0].h || 16838)];
    if (orient === 'landscape') [w, h] = [h, w];
    Object.assign(out, { w, h, orient });
  }
  if (change.margins !== undefined) {
    const [tb, lr] = MARGINS[change.margins];
    Object.assign(out, { mt: tb, mb: tb, ml: lr, mr: lr });
  }
  for (const s of sections) {
    Object.assign(s, out);
    if (out.orient) s.landscape = out.orient === 'landscape';
    delete s.orient;
  }
  return out;
}
