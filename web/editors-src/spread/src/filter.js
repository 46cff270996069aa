// Auto filters: a range whose first row holds the headers, and per column the values left
// shown (as the cells display them; "" stands for blank cells). Rows of the range matching
// every column's list stay, the others are hidden.

// The values of column c shown in the filter's rows, sorted, "" (blanks) last.
export function columnValues(sheet, book, filter, c) {
  const seen = new Set();
  for (let r = filter.r1 + 1; r <= filter.r2; r++) {
    const shown = book.display(sheet.get(r, c));
    seen.add(shown ? shown.text : '');
  }
  const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
  return [...seen].sort((a, b) => (a === '' ? 1 : b === '' ? -1 : collator.compare(a, b)));
}

// Rows of the filter's range that its criteria hide.
export function filteredRows(sheet, book, filter) {
  const hidden = new Set();
  const cols = Object.entries(filter.cols || {});
  if (!cols.length) return hidden;
  for (let r = filter.r1 + 1; r <= filter.r2; r++) {
    for (const [offset, values] of cols) {
      const shown = book.display(sheet.get(r, filter.c1 + Number(offset)));
      if (!values.includes(shown ? shown.text : '')) { hidden.add(r); break; }
    }
  }
  return hidden;
}
