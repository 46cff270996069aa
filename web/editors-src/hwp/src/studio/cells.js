// Cells of a table on the clipboard, as spreadsheets and word processors exchange them: tab
// separated text (a value holding a tab, a line break or a quote is quoted, its quotes doubled)
// and an HTML table. A grid is {rows, cols, cells: [{row, col, rowSpan, colSpan, text}]}, rows
// and columns counted from the grid's top left; a value's paragraphs are joined by "\n".

/** The grid as rows of values; a merged cell's value stands at its top left, the rest empty. */
export function valuesOf(grid) {
  const out = Array.from({ length: grid.rows }, () => Array(grid.cols).fill(''));
  for (const c of grid.cells) if (out[c.row] && c.col < grid.cols) out[c.row][c.col] = c.text;
  return out;
}

export function tsvOf(grid) {
  const quote = (v) => (/[\t\n\r"]/.test(v) ? `"${v.replace(/"/g, '""')}"` : v);
  return valuesOf(grid).map((row) => row.map(quote).join('\t')).join('\n');
}

const escapeHtml = (s) => s.replace(/[&<>"]/g, (ch) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[ch]));

export function htmlOf(grid) {
  const rows = Array.from({ length: grid.rows }, () => []);
  for (const c of [...grid.cells].sort((a, b) => a.row - b.row || a.col - b.col)) {
    const span = `${c.rowSpan > 1 ? ` rowspan="${c.rowSpan}"` : ''}${c.colSpan > 1 ? ` colspan="${c.colSpan}"` : ''}`;
    rows[c.row]?.push(`<td${span}>${c.text.split('\n').map(escapeHtml).join('<br>')}</td>`);
  }
  return `<table border="1" style="border-collapse:collapse">${rows.map((r) => `<tr>${r.join('')}</tr>`).join('')}</table>`;
}

/** Tab separated text as rows of values; null without a tab (lines of plain text stay paragraphs). */
export function rowsOfTsv(text) {
  const s = String(text).replace(/\r\n?/g, '\n').replace(/\n$/, '');
  if (!s.includes('\t')) return null;
  const rows = [[]];
  let v = '';
  for (let i = 0; i < s.length; i++) {
    const ch = s[i];
    if (ch === '"' && v === '') {
      // A quoted value runs to the quote not doubled.
      let j = i + 1;
      for (; j < s.length; j++) {
        if (s[j] === '"' && s[j + 1] === '"') { v += '"'; j++; } else if (s[j] === '"') break; else v += s[j];
      }
      i = j;
    } else if (ch === '\t') { rows.at(-1).push(v); v = ''; } else if (ch === '\n') { rows.at(-1).push(v); v = ''; rows.push([]); } else v += ch;
  }
  rows.at(-1).push(v);
  return rows;
}

/** The first table of an HTML fragment as rows of values (a spanned cell's value at its top left); null without one. */
export function rowsOfHtml(html, parser = new DOMParser()) {
  const table = parser.parseFromString(html, 'text/html').querySelector('table');
  if (!table) return null;
  const rows = [];
  const taken = new Set();
  [...table.rows].forEach((tr, r) => {
    rows[r] ||= [];
    let c = 0;
    for (const td of tr.cells) {
      while (taken.has(`${r},${c}`)) c++;
      // Line breaks and paragraphs inside a cell stay lines of its value.
      td.querySelectorAll('br').forEach((br) => br.replaceWith('\n'));
      td.querySelectorAll('p, div').forEach((p) => { if (p.nextSibling) p.append('\n'); });
      rows[r][c] = td.textContent.replace(/\u00a0/g, ' ').replace(/^\s+|\s+$/g, '');
      for (let i = 0; i < (td.rowSpan || 1); i++) for (let j = 0; j < (td.colSpan || 1); j++) taken.add(`${r + i},${c + j}`);
      c += td.colSpan || 1;
    }
  });
  return rows.map((row) => Array.from(row, (v) => v ?? ''));
}
