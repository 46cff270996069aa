// Positions as the engine answers them: {sectionIndex, paragraphIndex, charOffset} in the body,
// with cellPath (and cellParaIndex) inside a table cell, where paragraphIndex is the paragraph
// that holds the table.

const cellPara = (p) => (p.cellPath ? p.cellPath[p.cellPath.length - 1].cellParaIndex : -1);
const cellOf = (p) => (p.cellPath ? p.cellPath[p.cellPath.length - 1].cellIndex : -1);

// Cells of a table come in their order in the table, each after the body text before it.
export function comparePos(a, b) {
  return (a.sectionIndex - b.sectionIndex) || (a.paragraphIndex - b.paragraphIndex)
    || (cellOf(a) - cellOf(b)) || (cellPara(a) - cellPara(b)) || (a.charOffset - b.charOffset);
}

export function samePara(a, b) {
  return a.sectionIndex === b.sectionIndex && a.paragraphIndex === b.paragraphIndex && cellPara(a) === cellPara(b);
}

export function orderRange(a, b) {
  return comparePos(a, b) <= 0 ? [a, b] : [b, a];
}

// The table a position stands in (its cell path without the last cell and paragraph), '' outside.
function tableOf(p) {
  if (!p.cellPath) return '';
  const path = p.cellPath.map((c) => `${c.controlIndex}.${c.cellIndex}`);
  return `${p.sectionIndex}:${p.parentParaIndex ?? p.paragraphIndex}:${path.slice(0, -1).join('/')}:${p.cellPath.at(-1).controlIndex}`;
}

/** Whether both positions stand in one cell (in any of its paragraphs). */
export function sameCell(a, b) {
  return !!a.cellPath && !!b.cellPath && tableOf(a) === tableOf(b) && a.cellPath.at(-1).cellIndex === b.cellPath.at(-1).cellIndex;
}

/** Whether the positions stand in two different cells of one table: a selection of cells. */
export function acrossCells(a, b) {
  return !!a.cellPath && !!b.cellPath && tableOf(a) === tableOf(b) && a.cellPath.at(-1).cellIndex !== b.cellPath.at(-1).cellIndex;
}
