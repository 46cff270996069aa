// Characters of the Symbol and Wingdings fonts as the Unicode characters they draw. Documents
// keep such characters in the private use area (U+F020–U+F0FF) or as plain bytes in a run set in
// the symbol font; this system has neither font, so they are drawn as their Unicode look-alikes.

const WINGDINGS = {
  0x21: '✏', 0x22: '✂', 0x23: '✁', 0x28: '☎', 0x29: '✆', 0x2a: '✉', 0x36: '⌛', 0x37: '⌨',
  0x3e: '✇', 0x3f: '✍', 0x41: '✌', 0x45: '☜', 0x46: '☞', 0x47: '☝', 0x48: '☟', 0x49: '✋',
  0x4a: '☺', 0x4b: '😐', 0x4c: '☹', 0x4e: '☠', 0x4f: '⚐', 0x51: '✈', 0x52: '☼', 0x54: '❄',
  0x56: '✞', 0x58: '✠', 0x59: '✡', 0x5a: '☪', 0x5b: '☯', 0x5c: 'ॐ', 0x5d: '☸',
  0x6c: '●', 0x6d: '❍', 0x6e: '■', 0x6f: '□', 0x70: '◻', 0x71: '❑', 0x72: '❒', 0x73: '⬧',
  0x74: '⧫', 0x75: '◆', 0x76: '❖', 0x77: '⬥', 0x78: '⌧', 0x7a: '⌘',
  0x9e: '·', 0x9f: '•', 0xa0: '▪', 0xa1: '○', 0xa2: '⭕', 0xa4: '◉', 0xa5: '◎', 0xa7: '▪',
  0xa8: '◻', 0xaa: '✦', 0xab: '★', 0xac: '✶', 0xad: '✴', 0xae: '✹', 0xaf: '✵', 0xb1: '⌖',
  0xb2: '⟡', 0xb3: '⌑', 0xb5: '✪', 0xb6: '✰', 0xd5: '⌫', 0xd6: '⌦', 0xd8: '➢',
  0xdf: '←', 0xe0: '→', 0xe1: '↑', 0xe2: '↓', 0xe3: '↖', 0xe4: '↗', 0xe5: '↙', 0xe6: '↘',
  0xe8: '➔', 0xef: '⇦', 0xf0: '⇨', 0xf1: '⇧', 0xf2: '⇩', 0xf3: '⬄', 0xf4: '⇳', 0xf9: '▭',
  0xfa: '▫', 0xfb: '✗', 0xfc: '✓', 0xfd: '☒', 0xfe: '☑',
};
// The zodiac signs and the circled numbers run in order.
for (let i = 0; i < 12; i++) WINGDINGS[0x5e + i] = String.fromCodePoint(0x2648 + i);
for (let i = 0; i < 10; i++) {
  WINGDINGS[0x81 + i] = String.fromCodePoint(0x2460 + i);
  WINGDINGS[0x8c + i] = String.fromCodePoint(0x2776 + i);
}
WINGDINGS[0x80] = '⓪';
WINGDINGS[0x8b] = '⓿';

// Symbol: Latin letters stand for Greek ones, and the upper half holds arrows, suits and math.
const SYMBOL = {
  0x22: '∀', 0x24: '∃', 0x27: '∋', 0x2a: '∗', 0x2d: '−', 0x40: '≅', 0x5c: '∴', 0x5e: '⊥',
  0x60: '‾', 0x7e: '∼', 0xa1: 'ϒ', 0xa2: '′', 0xa3: '≤', 0xa4: '⁄', 0xa5: '∞', 0xa6: 'ƒ',
  0xa7: '♣', 0xa8: '♦', 0xa9: '♥', 0xaa: '♠', 0xab: '↔', 0xac: '←', 0xad: '↑', 0xae: '→',
  0xaf: '↓', 0xb0: '°', 0xb1: '±', 0xb2: '″', 0xb3: '≥', 0xb4: '×', 0xb5: '∝', 0xb6: '∂',
  0xb7: '•', 0xb8: '÷', 0xb9: '≠', 0xba: '≡', 0xbb: '≈', 0xbc: '…', 0xc5: '⊕', 0xc6: '∅',
  0xc7: '∩', 0xc8: '∪', 0xd1: '∇', 0xd5: '∏', 0xd6: '√', 0xd7: '⋅', 0xd8: '¬', 0xd9: '∧',
  0xda: '∨', 0xdb: '⇔', 0xdc: '⇐', 0xdd: '⇑', 0xde: '⇒', 0xdf: '⇓', 0xe0: '◊', 0xe5: '∑',
  0xf2: '∫',
};
const GREEK = 'ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ';
for (let i = 0; i < 26; i++) {
  SYMBOL[0x41 + i] = GREEK[i];
  SYMBOL[0x61 + i] = i === 9 ? 'ϕ' : i === 21 ? 'ϖ' : GREEK[i].toLowerCase();
}

const TABLES = [[/^wingdings$/i, WINGDINGS], [/^symbol$/i, SYMBOL]];

// The table of a font name, or null for an ordinary font.
export function symbolTable(font) {
  const f = String(font || '').trim();
  for (const [re, table] of TABLES) if (re.test(f)) return table;
  return null;
}

// `text` as drawn in `font`: a symbol font's codes become their look-alikes; private-use codes in
// any other font are taken as Symbol's (the commonest source of them), or a bullet.
export function symbolText(text, font) {
  const table = symbolTable(font);
  let out = '';
  for (const ch of String(text)) {
    const c = ch.codePointAt(0);
    const code = c >= 0xf020 && c <= 0xf0ff ? c - 0xf000 : c;
    if (table && code < 0x100) out += table[code] || (c >= 0xf000 ? '•' : ch);
    else if (c >= 0xf000 && c <= 0xf0ff) out += SYMBOL[code] || '•';
    else out += ch;
  }
  return out;
}
