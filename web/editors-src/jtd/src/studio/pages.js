// A4 pages for the editable column: the page sheets are painted behind it, and a paragraph that
// would run into a page's lower margin (or that starts with a page break) is pushed to the top
// of the next page. A paragraph longer than a page runs across the gap.

export const PAGE = { width: 794, height: 1123, gap: 24, margin: 96 };
const PERIOD = PAGE.height + PAGE.gap;

/**
 * Lays out `root`'s paragraphs on pages and answers the number of pages. Positions are read once
 * with the pushes in place, and only pushes that change are written: a keystroke that leaves the
 * paragraph's height alone then changes no other paragraph, so a long document is not laid out
 * again from the top on every key.
 */
export function paginate(root) {
  const blocks = [...root.children];
  const boxes = blocks.map((b) => ({ b, top: b.offsetTop, height: b.offsetHeight, had: parseFloat(b.style.marginTop) || 0 }));
  let had = 0; // the pushes in place down to here, as read
  let shift = 0; // the pushes worked out down to here
  let end = 0;
  for (const { b, top: shownTop, height, had: own } of boxes) {
    had += own;
    const top = shownTop - had + shift; // where it starts with the pushes before it, without its own
    const page = Math.floor(top / PERIOD);
    const contentTop = page * PERIOD + PAGE.margin;
    const contentBottom = page * PERIOD + PAGE.height - PAGE.margin;
    const broken = b.dataset && b.dataset.pageBreak === '1' && top > contentTop + 1;
    const crosses = top + height > contentBottom && top > contentTop + 1 && height <= contentBottom - contentTop;
    // A paragraph starting in the gap or the lower margin moves down as well.
    const push = broken || crosses || top > contentBottom ? (page + 1) * PERIOD + PAGE.margin - top : 0;
    if (Math.abs(push - own) > 0.01) b.style.marginTop = push ? `${push}px` : '';
    shift += push;
    end = top + push + height;
  }
  const pages = Math.max(1, Math.floor(Math.max(0, end - 1) / PERIOD) + 1);
  const minHeight = `${pages * PERIOD - PAGE.gap}px`;
  if (root.style.minHeight !== minHeight) root.style.minHeight = minHeight;
  return pages;
}
