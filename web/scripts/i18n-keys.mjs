// Lists the Korean texts that the served site and kit show: the text and labelled attributes of
// the built pages, and the Korean string literals of the site and kit scripts (template literals
// become patterns with {{0}}, {{1}} …). The catalogs must translate every one of them.
import fs from 'node:fs';
import path from 'node:path';

const HANGUL = /[\u1100-\u11ff\u3131-\u318e\uac00-\ud7a3]/;
const ATTRS = ['title', 'aria-label', 'placeholder', 'alt'];

const decode = (s) => s.replace(/&(amp|lt|gt|quot|#39);/g, (m, e) => ({ amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'" })[e]);

export function htmlTexts(html) {
  const out = new Set();
  const body = html.replace(/<script[\s\S]*?<\/script>/g, '').replace(/<style[\s\S]*?<\/style>/g, '');
  for (const m of body.matchAll(/>([^<]+)</g)) {
    const text = decode(m[1]).trim();
    if (HANGUL.test(text)) out.add(text.replace(/\s+/g, ' '));
  }
  for (const a of ATTRS) {
    for (const m of body.matchAll(new RegExp(`\\s${a}="([^"]*)"`, 'g'))) {
      const text = decode(m[1]).trim();
      if (HANGUL.test(text)) out.add(text);
    }
  }
  return out;
}

export function scriptTexts(code) {
  const texts = new Set();
  const patterns = new Set();
  // Comments hold Korean too, but nobody sees them.
  const src = code.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`\\])\/\/.*$/gm, '$1');
  for (const m of src.matchAll(/'((?:[^'\\\n]|\\.)*)'|"((?:[^"\\\n]|\\.)*)"|`((?:[^`\\]|\\.)*)`/g)) {
    if (m[3] !== undefined) {
      if (!HANGUL.test(m[3])) continue;
      let n = 0;
      const p = m[3].replace(/\$\{[^}]*\}/g, () => `{{${n++}}}`).replace(/\\n/g, '\n');
      (n ? patterns : texts).add(p);
    } else {
      const s = (m[1] ?? m[2]).replace(/\\'/g, "'").replace(/\\"/g, '"').replace(/\\n/g, '\n');
      if (!HANGUL.test(s)) continue;
      (/\{\{\d+\}\}/.test(s) ? patterns : texts).add(s);
    }
  }
  return { texts, patterns };
}

// Texts in HTML fragments (notices with <small>) are translated piece by piece by the runtime,
// so the pieces are what the catalog needs.
function splitHtml(s) {
  if (!/<[a-z/]/i.test(s)) return [s];
  return s.split(/<[^>]+>/).map((x) => x.trim()).filter((x) => HANGUL.test(x));
}

export function collect(root) {
  const texts = new Set();
  const patterns = new Set();
  for (const name of fs.readdirSync(root).filter((f) => f.endsWith('.html')).sort()) {
    for (const t of htmlTexts(fs.readFileSync(path.join(root, name), 'utf8'))) texts.add(t);
  }
  const site = fs.readdirSync(path.join(root, 'v'))[0] === undefined ? [] : ['app', 'kit'];
  for (const layer of site) {
    const dir = path.join(root, 'v', '72f2c8a142', layer);
    for (const name of fs.readdirSync(dir).filter((f) => f.endsWith('.js')).sort()) {
      const r = scriptTexts(fs.readFileSync(path.join(dir, name), 'utf8'));
      r.texts.forEach((t) => splitHtml(t).forEach((x) => (/\{\{\d+\}\}/.test(x) ? patterns : texts).add(x)));
      r.patterns.forEach((p) => splitHtml(p).forEach((x) => (/\{\{\d+\}\}/.test(x) ? patterns : texts).add(x)));
    }
  }
  const manifest = JSON.parse(fs.readFileSync(path.join(root, 'site.webmanifest'), 'utf8'));
  if (HANGUL.test(manifest.description)) texts.add(manifest.description);
  return { texts: [...texts].sort(), patterns: [...patterns].sort() };
}

if (process.argv[1] && process.argv[1].endsWith('i18n-keys.mjs')) {
  const r = collect(process.argv[2]);
  for (const t of r.texts) console.log('T\t' + JSON.stringify(t));
  for (const p of r.patterns) console.log('P\t' + JSON.stringify(p));
}
