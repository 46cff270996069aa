// The spreadsheet editor: ribbon row, formula bar, the canvas grid, sheet tabs and status bar.
// The workbook's bytes stay as they were opened; edits are kept per cell and handed to the
// engine, which patches them into the original package when saving.
import { Book, MAX_COLS, MAX_ROWS } from './model.js';
import { HEAD_ROWS, holdWhileLoading, refuseInputWhileLoading, takeRest } from './loading.js';
import { Grid } from './grid.js';
import { CalcClient, EngineClient } from './client.js';
import { numberEditText, parseEntry, parseTsv, toTsv } from './input.js';
import { cellName, parseCell, rangeName } from './refs.js';
import { workbookPackage } from './blank.js';
import { delimitedToWorkbook, encodeText } from './csv.js';
import { formatGeneral } from './numfmt.js';
import { Feed } from './precedents.js';
import { currentRegion, looksLikeHeader, sortChanges } from './sort.js';
import { findAll, matcher, searchedText } from './find.js';
import { cellCommands } from './cell-commands.js';
import { headerSizing } from './sizes.js';
import { objectEditing } from './objects.js';
import { fillHandle } from './fill-handle.js';
import { formatRibbon } from './format-ribbon.js';
import { addSheet, deleteSheet, freeSheetName, moveSheet, renameSheet, sheetNameProblem, shiftProblem, shiftSheet } from './structure.js';
import { shiftSpan } from './shift.js';
import { columnValues, filteredRows } from './filter.js';
import { chartData, paintObjects, Pictures } from './drawings.js';
import { openPreview, printNameTexts } from './print.js';

export const FORMATS = ['xlsx', 'cell', 'xltx', 'xlsm', 'xltm', 'xlsb', 'ods', 'ots', 'md', 'json-md', 'csv'];
const MIME_TYPES = {
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  xltx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.template',
  xlsm: 'application/vnd.ms-excel.sheet.macroEnabled.12',
  xltm: 'application/vnd.ms-excel.template.macroEnabled.12',
  xlsb: 'application/vnd.ms-excel.sheet.binary.macroEnabled.12',
  // The Korean spreadsheet program's package is typed as a macro-enabled workbook.
  cell: 'application/vnd.ms-excel.sheet.macroEnabled.12',
  ods: 'application/vnd.oasis.opendocument.spreadsheet',
  ots: 'application/vnd.oasis.opendocument.spreadsheet-template',
};
const ZIP = [0x50, 0x4b, 0x03, 0x04];
const CFB = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
const key = (r, c) => r * MAX_COLS + c;

const ICON = {
  save: 'M5 3h11l3 3v15H5zM8 3v6h8V3M8 14h8v7H8z',
  undo: 'M9 14 4 9l5-5M4 9h10a6 6 0 0 1 0 12h-3',
  redo: 'm15 14 5-5-5-5M20 9H10a6 6 0 0 0 0 12h3',
  print: 'M6 9V3h12v6M6 18H4v-7h16v7h-2M6 14h12v7H6z',
  bold: 'M7 4h6a4 4 0 0 1 0 8H7zm0 8h7a4 4 0 0 1 0 8H7z',
  freeze: 'M3 3h18v18H3zM3 9h18M9 3v18',
  sortUp: 'M7 20V4M3 8l4-4 4 4M14 6h7M14 11h5M14 16h3',
  sortDown: 'M7 4v16M3 16l4 4 4-4M14 6h3M14 11h5M14 16h7',
  filter: 'M3 4h18l-7 8v6l-4 2v-8z',
  find: 'M10.5 17a6.5 6.5 0 1 0 0-13 6.5 6.5 0 0 0 0 13zM15.5 15.5 21 21',
  rowAdd: 'M3 4h18v6H3zM3 14h18v6H3zM12 11v2',
  rowDel: 'M3 4h18v6H3zM3 14h18v6H3zM9 17h6',
  colAdd: 'M4 3h6v18H4zM14 3h6v18h-6z',
  colDel: 'M4 3h6v18H4zM14 3h6v18h-6zM15 12h4',
};
function svg(name) {
  return `<svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true"><path d="${ICON[name]}" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"/></svg>`;
}

function cloneCell(c) { return c ? { ...c } : null; }

export async function buildEditor(ctx) {
  const { element, t } = ctx;
  const doc = element.ownerDocument;
  element.innerHTML = `
    <div class="sp-ribbon" role="toolbar">
      <span class="sp-save-slot"></span>
      <button type="button" class="ribbon-button" data-cmd="undo">${svg('undo')}<span class="ribbon-label" data-t="실행 취소"></span></button>
      <button type="button" class="ribbon-button" data-cmd="redo">${svg('redo')}<span class="ribbon-label" data-t="다시 실행"></span></button>
      <span class="sp-sep"></span>
      <button type="button" class="ribbon-button" data-cmd="freeze">${svg('freeze')}<span class="ribbon-label" data-t="틀 고정"></span></button>
      <span class="sp-sep"></span>
      <button type="button" class="ribbon-button" data-cmd="sort-asc">${svg('sortUp')}<span class="ribbon-label" data-t="오름차순 정렬"></span></button>
      <button type="button" class="ribbon-button" data-cmd="sort-desc">${svg('sortDown')}<span class="ribbon-label" data-t="내림차순 정렬"></span></button>
      <button type="button" class="ribbon-button" data-cmd="filter">${svg('filter')}<span class="ribbon-label" data-t="필터"></span></button>
      <button type="button" class="ribbon-button" data-cmd="find">${svg('find')}<span class="ribbon-label" data-t="찾기 및 바꾸기"></span></button>
      <span class="sp-sep"></span>
      <button type="button" class="ribbon-button" data-cmd="insert-rows">${svg('rowAdd')}<span class="ribbon-label" data-t="행 삽입"></span></button>
      <button type="button" class="ribbon-button" data-cmd="delete-rows">${svg('rowDel')}<span class="ribbon-label" data-t="행 삭제"></span></button>
      <button type="button" class="ribbon-button" data-cmd="insert-cols">${svg('colAdd')}<span class="ribbon-label" data-t="열 삽입"></span></button>
      <button type="button" class="ribbon-button" data-cmd="delete-cols">${svg('colDel')}<span class="ribbon-label" data-t="열 삭제"></span></button>
      <span class="sp-sep"></span>
      <button type="button" class="ribbon-button" data-action="print" data-kavu-action="print">${svg('print')}<span class="ribbon-label" data-t="인쇄 미리 보기"></span></button>
    </div>
    <div class="sp-fbar">
      <input class="sp-name" aria-label="" data-t-label="이름 상자" spellcheck="false">
      <span class="sp-fx">fx</span>
      <input class="sp-formula" aria-label="" data-t-label="수식 입력줄" spellcheck="false">
    </div>
    <div class="sp-grid">
      <canvas class="sp-canvas"></canvas>
      <div class="sp-scroll"><div class="sp-spacer"></div></div>
      <textarea class="sp-input" data-kavu-doc spellcheck="false" autocomplete="off" aria-label=""></textarea>
    </div>
    <div class="sp-bottom">
      <button type="button" class="sp-add-sheet" data-t-label="시트 추가" aria-label="">+</button>
      <div class="sp-tabs" role="tablist"></div>
      <div class="sp-status" aria-live="polite"></div>
      <label class="sp-zoom"><span data-t="확대/축소"></span>
        <select><option value="0.5">50%</option><option value="0.75">75%</option><option value="1" selected>100%</option><option value="1.25">125%</option><option value="1.5">150%</option><option value="2">200%</option></select>
      </label>
    </div>
    <div class="sp-message" hidden></div>
    <div class="sp-menu" role="menu" hidden></div>
    <form class="sp-filter" hidden>
      <label class="sp-check"><input type="checkbox" name="all"><span data-t="모두 선택"></span></label>
      <div class="sp-filter-values"></div>
      <div class="sp-find-buttons"><button type="submit" data-t="확인"></button><button type="button" data-filter="cancel" data-t="취소"></button></div>
    </form>
    <form class="sp-find" hidden>
      <label><span data-t="찾을 내용"></span><input name="find" spellcheck="false" autocomplete="off"></label>
      <label class="sp-replace-row"><span data-t="바꿀 내용"></span><input name="replace" spellcheck="false" autocomplete="off"></label>
      <label class="sp-check"><input type="checkbox" name="case"><span data-t="대/소문자 구분"></span></label>
      <label class="sp-check"><input type="checkbox" name="whole"><span data-t="셀 내용 전체 일치"></span></label>
      <div class="sp-find-buttons">
        <button type="submit" data-find="next" data-t="다음 찾기"></button>
        <button type="button" class="sp-replace-row" data-find="one" data-t="바꾸기"></button>
        <button type="button" class="sp-replace-row" data-find="all" data-t="모두 바꾸기"></button>
        <button type="button" data-find="close" data-t="닫기"></button>
      </div>
      <output class="sp-find-result" aria-live="polite"></output>
    </form>`;
  const $ = (s) => element.querySelector(s);
  const save = ctx.saveButton();
  save.classList.add('ribbon-button');
  $('.sp-save-slot').replaceWith(save);
  const nameBox = $('.sp-name');
  const formulaBar = $('.sp-formula');
  const gridBox = $('.sp-grid');
  const canvas = $('.sp-canvas');
  const scroller = $('.sp-scroll');
  const spacer = $('.sp-spacer');
  const input = $('.sp-input');
  const tabs = $('.sp-tabs');
  const status = $('.sp-status');
  const message = $('.sp-message');

  const view = { sheet: null, book: null, sel: { r: 0, c: 0, r2: 0, c2: 0 }, active: { r: 0, c: 0 }, scroll: { x: 0, y: 0 }, zoom: 1, editing: false };
  const grid = new Grid(canvas, view);
  let book = null;
  let sheetIndex = 0;
  let original = null; // the package as opened (or last saved)
  let docName = '';
  let edits = new Map(); // Sheet -> Set of cell keys changed since opening
  let structure = []; // structure edits since opening, in order, for the engine's save
  let textFormat = null; // {encoding, bom, sep} of separated text as it was opened
  let newStyles = []; // {base, code}: styles made for typed dates, percentages …
  const undoStack = [];
  const redoStack = [];
  let readOnly = false;
  let client = null;
  let calc = null; // the formula engine, once a workbook is open
  let feed = null; // what the formula engine holds of the open workbook
  let calcQueue = Promise.resolve(); // recalculations in flight; a save waits for them
  let calcMisses = new Set(); // formula cells whose value the engine computes otherwise than the file says
  let calcStats = null;
  let editing = null; // {r, c, fromBar}
  let tabStart = -1; // the column a run of Tab moves began in: Enter returns there

  function applyLocaleTexts() {
    element.querySelectorAll('[data-t]').forEach((n) => { n.textContent = ctx.t(n.getAttribute('data-t')); });
    element.querySelectorAll('[data-t-label]').forEach((n) => n.setAttribute('aria-label', ctx.t(n.getAttribute('data-t-label'))));
    input.setAttribute('aria-label', ctx.t('셀 입력'));
    element.querySelectorAll('button[data-cmd], button[data-action]').forEach((b) => {
      const label = b.querySelector('.ribbon-label');
      if (label) b.title = label.textContent;
    });
  }
  applyLocaleTexts();
  void t;

  // ---- drawing ------------------------------------------------------------------------------

  let frame = 0;
  function paint() {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      grid.render();
      placeInput();
    });
  }

  // Pictures and charts of the open workbook, painted over the cells; charts read their cells
  // at every paint, so an edited cell redraws them.
  let pictures = null;
  function showObjects(model, media) {
    if (pictures) pictures.dispose();
    pictures = new Pictures(media, paint);
    model.sheets.forEach((s, i) => { book.sheets[i].objects = s.objects || []; book.sheets[i].page = s.page || null; });
    // A chart's values are read once a frame, whatever the number of panes it crosses.
    const read = new WeakMap();
    const data = (s, chart) => {
      const hit = read.get(chart);
      if (hit && hit.frame === grid.frames) return hit.data;
      const fresh = chartData(book, chart, ctx.t);
      read.set(chart, { frame: grid.frames, data: fresh });
      return fresh;
    };
    grid.paintObjects = (c, p) => paintObjects(c, p, view.sheet, view.zoom, pictures, data, objectEdits.selected());
  }

  function layout() {
    const w = gridBox.clientWidth;
    const h = gridBox.clientHeight;
    if (w && h && (w !== grid.width || h !== grid.height || (window.devicePixelRatio || 1) !== grid.dpr)) grid.resize(w, h);
    if (view.sheet) {
      const s = view.sheet;
      const z = view.zoom;
      // The scrolling area covers the used range and a margin, and grows as the user moves on.
      const rows = Math.min(MAX_ROWS, Math.max(s.maxRow + 200, view.active.r + 100, 1000));
      const cols = Math.min(MAX_COLS, Math.max(s.maxCol + 30, view.active.c + 20, 60));
      spacer.style.width = `${grid.headerW + (s.cols.pos(cols) - s.cols.pos(s.freeze.cols)) * z + grid.frozen().fx}px`;
      spacer.style.height = `${grid.headerH + (s.rows.pos(rows) - s.rows.pos(s.freeze.rows)) * z + grid.frozen().fy}px`;
    }
    paint();
  }
  const ro = new ResizeObserver(layout);
  ro.observe(gridBox);

  scroller.addEventListener('scroll', () => {
    view.scroll.x = scroller.scrollLeft;
    view.scroll.y = scroller.scrollTop;
    if (view.sheet && scroller.scrollTop + scroller.clientHeight > spacer.offsetHeight - 200) layout();
    paint();
  });

  function showSheet(i) {
    commitEdit();
    sheetIndex = i;
    view.sheet = book.sheets[i];
    view.book = book;
    view.sel = { r: 0, c: 0, r2: 0, c2: 0 };
    view.active = { r: 0, c: 0 };
    scroller.scrollTop = 0;
    scroller.scrollLeft = 0;
    view.scroll = { x: 0, y: 0 };
    renderTabs();
    layout();
    updateBars();
  }

  // Tabs of the visible sheets. The buttons are kept while the sheets they stand for are the
  // same (a double-click's first click selects the tab and must not replace it).
  function renderTabs() {
    const shown = book.sheets.filter((s) => s.state === 'visible');
    const kept = tabs.children.length === shown.length && shown.every((s, k) => tabs.children[k].sheet === s);
    if (!kept) {
      tabs.textContent = '';
      for (const s of shown) {
        const b = doc.createElement('button');
        b.type = 'button';
        b.className = 'sp-tab';
        b.setAttribute('role', 'tab');
        b.sheet = s;
        const at = () => book.sheets.indexOf(s);
        b.addEventListener('click', () => { if (at() !== sheetIndex) showSheet(at()); focusGrid(); });
        b.addEventListener('dblclick', () => beginRename(at(), b));
        b.addEventListener('contextmenu', (e) => { e.preventDefault(); showSheet(at()); sheetMenu(at(), e.clientX, e.clientY); });
        tabs.appendChild(b);
      }
    }
    for (const b of tabs.children) {
      b.textContent = b.sheet.name;
      b.style.borderBottomColor = b.sheet.tab || '';
      b.setAttribute('aria-selected', String(book.sheets.indexOf(b.sheet) === sheetIndex));
    }
  }

  // ---- selection and status -----------------------------------------------------------------

  function selBounds() {
    const s = view.sel;
    return { r1: Math.min(s.r, s.r2), r2: Math.max(s.r, s.r2), c1: Math.min(s.c, s.c2), c2: Math.max(s.c, s.c2) };
  }

  function cellText(cell) {
    if (!cell) return '';
    if (cell.f) return `=${cell.f}`;
    if (cell.t === 'b') return cell.v ? 'TRUE' : 'FALSE';
    if (cell.t === 'n' && book.isDate(cell.s)) return book.display(cell).text;
    if (cell.t === 'n') return numberEditText(cell.v);
    return cell.v == null ? '' : String(cell.v);
  }

  function updateBars() {
    if (!view.sheet) return;
    const { r1, r2, c1, c2 } = selBounds();
    nameBox.value = rangeName(view.sel);
    if (!editing || !editing.fromBar) formulaBar.value = cellText(view.sheet.get(view.active.r, view.active.c));
    // Sum, average and count of the selection's numbers (up to a reasonable area).
    let sum = 0;
    let nums = 0;
    let count = 0;
    if ((r2 - r1 + 1) * (c2 - c1 + 1) > 1) {
      for (const [k, cell] of view.sheet.cells) {
        const r = Math.floor(k / MAX_COLS);
        const c = k % MAX_COLS;
        if (r < r1 || r > r2 || c < c1 || c > c2 || !cell || cell.t === '') continue;
        count++;
        if (cell.t === 'n') { sum += Number(cell.v); nums++; }
      }
    }
    status.textContent = count > 0
      ? `${ctx.t('평균')}: ${nums ? formatGeneral(sum / nums) : '0'}   ${ctx.t('개수')}: ${count}   ${ctx.t('합계')}: ${formatGeneral(sum)}`
      : '';
    if (!editing) paint();
  }

  function scrollIntoView(r, c) {
    const s = view.sheet;
    const z = view.zoom;
    const { fx, fy } = grid.frozen();
    const visW = grid.width - grid.headerW - fx;
    const visH = grid.height - grid.headerH - fy;
    if (c >= s.freeze.cols) {
      const x = (s.cols.pos(c) - s.cols.pos(s.freeze.cols)) * z;
      const w = s.cols.sizeOf(c) * z;
      if (x < scroller.scrollLeft) scroller.scrollLeft = x;
      else if (x + w > scroller.scrollLeft + visW) scroller.scrollLeft = x + w - visW;
    }
    if (r >= s.freeze.rows) {
      const y = (s.rows.pos(r) - s.rows.pos(s.freeze.rows)) * z;
      const h = s.rows.sizeOf(r) * z;
      if (y < scroller.scrollTop) scroller.scrollTop = y;
      else if (y + h > scroller.scrollTop + visH) {
        layout();
        scroller.scrollTop = y + h - visH;
      }
    }
    view.scroll.x = scroller.scrollLeft;
    view.scroll.y = scroller.scrollTop;
  }

  function select(r, c, extend = false) {
    if (!extend && c !== view.active.c + 1 && c !== view.active.c - 1) tabStart = -1;
    r = Math.max(0, Math.min(MAX_ROWS - 1, r));
    c = Math.max(0, Math.min(MAX_COLS - 1, c));
    if (extend) { view.sel.r2 = r; view.sel.c2 = c; } else {
      view.active = { r, c };
      const m = view.sheet.mergeAt.get(key(r, c));
      view.sel = m ? { r: m.r1, c: m.c1, r2: m.r2, c2: m.c2 } : { r, c, r2: r, c2: c };
      if (m) view.active = { r: m.r1, c: m.c1 };
    }
    scrollIntoView(r, c);
    updateBars();
    paint();
  }

  // The edge of the data in a direction, as Ctrl+arrow finds it.
  function dataEdge(r, c, dr, dc) {
    const s = view.sheet;
    const filled = (rr, cc) => { const x = s.get(rr, cc); return !!x && x.t !== ''; };
    const limitR = Math.min(MAX_ROWS - 1, s.maxRow + 1);
    const limitC = Math.min(MAX_COLS - 1, s.maxCol + 1);
    let rr = r;
    let cc = c;
    const step = () => { rr += dr; cc += dc; };
    const inside = () => rr >= 0 && cc >= 0 && rr <= (dr > 0 ? limitR : MAX_ROWS - 1) && cc <= (dc > 0 ? limitC : MAX_COLS - 1);
    const here = filled(r, c);
    step();
    if (!inside()) return { r: Math.max(0, Math.min(dr > 0 ? MAX_ROWS - 1 : r, rr)), c: Math.max(0, Math.min(dc > 0 ? MAX_COLS - 1 : c, cc)) };
    if (here && filled(rr, cc)) {
      while (inside() && filled(rr + dr, cc + dc)) step();
      return { r: rr, c: cc };
    }
    while (inside() && !filled(rr, cc)) step();
    if (!inside()) return { r: dr > 0 ? MAX_ROWS - 1 : dr < 0 ? 0 : r, c: dc > 0 ? MAX_COLS - 1 : dc < 0 ? 0 : c };
    return { r: rr, c: cc };
  }

  // ---- changing cells -----------------------------------------------------------------------

  function markEdited(i, r, c) {
    const sheet = typeof i === 'number' ? book.sheets[i] : i;
    if (!edits.has(sheet)) edits.set(sheet, new Set());
    edits.get(sheet).add(key(r, c));
  }

  // changes: [{r, c, after}] on the current sheet; one undo step.
  function apply(changes, label = 'edit') {
    if (readOnly || !changes.length) return;
    const s = view.sheet;
    const step = { sheet: s, label, cells: [] };
    for (const ch of changes) {
      const before = cloneCell(s.get(ch.r, ch.c));
      s.set(ch.r, ch.c, ch.after);
      markEdited(sheetIndex, ch.r, ch.c);
      step.cells.push({ r: ch.r, c: ch.c, before, after: cloneCell(ch.after) });
    }
    undoStack.push(step);
    redoStack.length = 0;
    recalc(sheetIndex, step.cells.map((x) => [x.r, x.c, x.after]));
    ctx.setDirty(true);
    ctx.changed('edit');
    updateBars();
    paint();
  }

  function replay(step, which) {
    if (step.structure) { step[which === 'before' ? 'undo' : 'redo'](); return; }
    const s = step.sheet;
    const index = book.sheets.indexOf(s);
    if (index < 0) return;
    for (const x of step.cells) {
      s.set(x.r, x.c, cloneCell(x[which]));
      markEdited(s, x.r, x.c);
    }
    recalc(index, step.cells.map((x) => [x.r, x.c, x[which]]));
    if (index !== sheetIndex) showSheet(index);
    const first = step.cells[0];
    if (first) select(first.r, first.c);
    ctx.setDirty(true);
    updateBars();
    paint();
  }

  function undo() {
    commitEdit();
    const step = undoStack.pop();
    if (!step) return false;
    replay(step, 'before');
    redoStack.push(step);
    return true;
  }
  function redo() {
    const step = redoStack.pop();
    if (!step) return false;
    replay(step, 'after');
    undoStack.push(step);
    return true;
  }

  // A style like `base` but with another number format, made once per pair.
  function styleWithFormat(base, code) {
    const found = newStyles.find((n) => n.base === base && n.code === code);
    if (found) return found.id;
    const xf = { ...book.xf(base) };
    const id = book.styles.xfs.length;
    let nf = Object.entries(book.styles.numFmts).find(([, v]) => v === code);
    const made = !nf;
    if (!nf) {
      const used = Object.keys(book.styles.numFmts).map(Number);
      const nid = Math.max(163, ...used) + 1;
      book.styles.numFmts[nid] = code;
      nf = [String(nid), code];
    }
    xf.nf = Number(nf[0]);
    book.styles.xfs.push(xf);
    newStyles.push({ base, code, id, nf: xf.nf, made });
    return id;
  }

  function entryCell(text, r, c) {
    const old = view.sheet.get(r, c);
    const parsed = parseEntry(text, { date1904: book.date1904 });
    const s = old ? old.s || 0 : view.sheet.styleOf(r, c);
    if (!parsed) return s ? { s, t: '', v: null, f: null } : null;
    let style = s;
    if (parsed.fmt && book.code(s) === 'General') style = styleWithFormat(s, parsed.fmt);
    return { s: style, t: parsed.t, v: parsed.v, f: parsed.f || null };
  }

  // ---- in-cell editing ----------------------------------------------------------------------

  function placeInput() {
    if (!view.sheet) return;
    const { r, c } = view.active;
    const s = view.sheet;
    const m = s.mergeAt.get(key(r, c));
    const x = grid.colX(m ? m.c1 : c);
    const y = grid.rowY(m ? m.r1 : r);
    const w = m ? (s.cols.pos(m.c2 + 1) - s.cols.pos(m.c1)) * view.zoom : s.cols.sizeOf(c) * view.zoom;
    const h = m ? (s.rows.pos(m.r2 + 1) - s.rows.pos(m.r1)) * view.zoom : s.rows.sizeOf(r) * view.zoom;
    input.style.left = `${Math.max(grid.headerW, x)}px`;
    input.style.top = `${Math.max(grid.headerH, y)}px`;
    input.style.minWidth = `${Math.max(20, w)}px`;
    input.style.height = `${Math.max(16, h)}px`;
    if (editing) {
      const cell = s.get(r, c);
      input.style.font = `${((book.font(cell ? cell.s : 0).size || 11) * 96 / 72 * view.zoom).toFixed(1)}px ${book.font(cell ? cell.s : 0).name}, sans-serif`;
    }
  }

  function beginEdit(initial, { fromBar = false, keep = false } = {}) {
    if (readOnly || editing) return;
    const { r, c } = view.active;
    editing = { r, c, fromBar };
    view.editing = true;
    element.classList.add('sp-is-editing');
    if (!keep) input.value = initial ?? cellText(view.sheet.get(r, c));
    if (!fromBar) formulaBar.value = input.value;
    placeInput();
    paint();
  }

  function cancelEdit() {
    if (!editing) return;
    editing = null;
    view.editing = false;
    element.classList.remove('sp-is-editing');
    input.value = '';
    updateBars();
    paint();
  }

  function commitEdit() {
    if (!editing) return false;
    const { r, c, fromBar } = editing;
    const text = fromBar ? formulaBar.value : input.value;
    editing = null;
    view.editing = false;
    element.classList.remove('sp-is-editing');
    input.value = '';
    const before = view.sheet.get(r, c);
    if (text !== cellText(before)) apply([{ r, c, after: entryCell(text, r, c) }], 'typing');
    updateBars();
    return true;
  }

  function focusGrid() {
    if (doc.activeElement !== input) input.focus({ preventScroll: true });
  }

  input.addEventListener('input', () => {
    if (!editing) beginEdit(null, { keep: true });
    if (!editing) { input.value = ''; return; } // read-only: typing changes nothing
    formulaBar.value = input.value;
    ctx.setDirty(true);
  });
  input.addEventListener('compositionstart', () => { if (!editing) beginEdit('', {}); });

  formulaBar.addEventListener('focus', () => { if (!editing && !readOnly) beginEdit(formulaBar.value, { fromBar: true }); });
  formulaBar.addEventListener('input', () => { if (editing) input.value = formulaBar.value; });
  formulaBar.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); commitEdit(); select(view.active.r + 1, view.active.c); focusGrid(); }
    if (e.key === 'Escape') { e.preventDefault(); cancelEdit(); focusGrid(); }
  });
  nameBox.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    const [a, b] = nameBox.value.split(':');
    const p = parseCell(a);
    const q = b ? parseCell(b) : p;
    if (p && q) { select(p.r, p.c); if (b) select(q.r, q.c, true); }
    focusGrid();
  });

  function move(dr, dc, e) {
    tabStart = -1;
    const extend = e.shiftKey;
    const from = extend ? { r: view.sel.r2, c: view.sel.c2 } : view.active;
    let to;
    if (e.ctrlKey || e.metaKey) to = dataEdge(from.r, from.c, dr, dc);
    else {
      // Skip hidden rows and columns, and step over merged areas.
      let r = from.r + dr;
      let c = from.c + dc;
      const s = view.sheet;
      const m = s.mergeAt.get(key(from.r, from.c));
      if (m && !extend) { if (dr > 0) r = m.r2 + 1; if (dc > 0) c = m.c2 + 1; }
      while (r > 0 && r < MAX_ROWS - 1 && dr && s.rows.sizeOf(r) === 0) r += dr;
      while (c > 0 && c < MAX_COLS - 1 && dc && s.cols.sizeOf(c) === 0) c += dc;
      to = { r, c };
    }
    select(to.r, to.c, extend);
  }

  function tabMove(back) {
    if (tabStart < 0) tabStart = view.active.c;
    const c = view.active.c + (back ? -1 : 1);
    select(view.active.r, c);
    tabStart = Math.min(tabStart, view.active.c);
  }
  function enterMove(back) {
    const c = tabStart >= 0 ? tabStart : view.active.c;
    tabStart = -1;
    select(view.active.r + (back ? -1 : 1), c);
  }

  function pageRows() {
    return Math.max(1, Math.floor((grid.height - grid.headerH) / (view.sheet.rows.size0 * view.zoom)) - 1);
  }

  input.addEventListener('keydown', (e) => {
    if (e.isComposing || e.keyCode === 229) return;
    const ctrl = e.ctrlKey || e.metaKey;
    if (editing) {
      if (e.key === 'Enter' && e.altKey) {
        e.preventDefault();
        const at = input.selectionStart;
        input.value = `${input.value.slice(0, at)}\n${input.value.slice(input.selectionEnd)}`;
        input.selectionStart = input.selectionEnd = at + 1;
        formulaBar.value = input.value;
        return;
      }
      if (e.key === 'Enter' || e.key === 'Tab') {
        e.preventDefault();
        commitEdit();
        if (e.key === 'Enter') enterMove(e.shiftKey);
        else tabMove(e.shiftKey);
        return;
      }
      if (e.key === 'Escape') { e.preventDefault(); cancelEdit(); return; }
      if (!editing.f2 && ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'].includes(e.key) && !input.value.startsWith('=')) {
        e.preventDefault();
        commitEdit();
        move(e.key === 'ArrowUp' ? -1 : e.key === 'ArrowDown' ? 1 : 0, e.key === 'ArrowLeft' ? -1 : e.key === 'ArrowRight' ? 1 : 0, e);
      }
      return;
    }
    const arrows = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
    if (arrows[e.key]) { e.preventDefault(); move(...arrows[e.key], e); return; }
    switch (e.key) {
      case 'Enter': e.preventDefault(); enterMove(e.shiftKey); return;
      case 'Tab': e.preventDefault(); tabMove(e.shiftKey); return;
      case 'Home': e.preventDefault(); if (ctrl) select(view.sheet.freeze.rows, view.sheet.freeze.cols, e.shiftKey); else select(view.active.r, 0, e.shiftKey); return;
      case 'End': if (ctrl) { e.preventDefault(); select(view.sheet.maxRow, view.sheet.maxCol, e.shiftKey); } return;
      case 'PageDown': e.preventDefault(); select(view.active.r + pageRows(), view.active.c, e.shiftKey); return;
      case 'PageUp': e.preventDefault(); select(view.active.r - pageRows(), view.active.c, e.shiftKey); return;
      case 'F2': e.preventDefault(); beginEdit(); editing.f2 = true; input.selectionStart = input.selectionEnd = input.value.length; return;
      case 'Delete': e.preventDefault(); clearSelection(); return;
      case 'Backspace': e.preventDefault(); beginEdit(''); return;
      case 'Escape': return;
      default: break;
    }
    if (e.key === ' ' && ctrl && !e.shiftKey) { e.preventDefault(); view.sel = { r: 0, c: view.active.c, r2: MAX_ROWS - 1, c2: view.active.c }; updateBars(); return; }
    if (e.key === ' ' && e.shiftKey && !ctrl) { e.preventDefault(); view.sel = { r: view.active.r, c: 0, r2: view.active.r, c2: MAX_COLS - 1 }; updateBars(); return; }
    if (ctrl && !e.altKey) {
      const k = e.key.toLowerCase();
      if (k === 'f' || k === 'h') { e.preventDefault(); openFind(k === 'h'); return; }
      if (k === 'z') { e.preventDefault(); if (e.shiftKey) redo(); else undo(); } else if (k === 'y') { e.preventDefault(); redo(); } else if (k === 'a') {
        e.preventDefault();
        view.sel = { r: 0, c: 0, r2: MAX_ROWS - 1, c2: MAX_COLS - 1 };
        updateBars();
      }
    }
  });

  function clearSelection() {
    const { r1, r2, c1, c2 } = selBounds();
    const changes = [];
    for (const [k, cell] of view.sheet.cells) {
      const r = Math.floor(k / MAX_COLS);
      const c = k % MAX_COLS;
      if (r < r1 || r > r2 || c < c1 || c > c2 || cell.t === '') continue;
      changes.push({ r, c, after: cell.s ? { s: cell.s, t: '', v: null, f: null } : null });
    }
    apply(changes, 'clear');
  }

  // ---- clipboard ----------------------------------------------------------------------------

  function selectionRows() {
    const { r1, r2, c1, c2 } = selBounds();
    const rows = [];
    const lastR = Math.min(r2, view.sheet.maxRow);
    const lastC = Math.min(c2, view.sheet.maxCol);
    for (let r = r1; r <= lastR; r++) {
      const row = [];
      for (let c = c1; c <= lastC; c++) {
        const shown = book.display(view.sheet.get(r, c));
        row.push(shown ? shown.text : '');
      }
      rows.push(row);
    }
    return rows;
  }

  const escHtml = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  input.addEventListener('copy', (e) => {
    if (editing) return;
    e.preventDefault();
    const rows = selectionRows();
    e.clipboardData.setData('text/plain', toTsv(rows));
    e.clipboardData.setData('text/html', `<table>${rows.map((r) => `<tr>${r.map((v) => `<td>${escHtml(v)}</td>`).join('')}</tr>`).join('')}</table>`);
  });
  input.addEventListener('cut', (e) => {
    if (editing) return;
    e.preventDefault();
    e.clipboardData.setData('text/plain', toTsv(selectionRows()));
    clearSelection();
  });
  input.addEventListener('paste', (e) => {
    if (editing || readOnly) return;
    e.preventDefault();
    let text = e.clipboardData.getData('text/plain');
    const html = e.clipboardData.getData('text/html');
    if (!text && html) {
      const t2 = new DOMParser().parseFromString(html, 'text/html');
      text = [...t2.querySelectorAll('tr')].map((tr) => [...tr.children].map((td) => td.textContent).join('\t')).join('\n');
    }
    pasteText(text);
  });

  function pasteText(text) {
    const rows = parseTsv(text.replace(/\n$/, ''));
    const { r1, c1 } = selBounds();
    const changes = [];
    rows.forEach((row, i) => row.forEach((v, j) => {
      const r = r1 + i;
      const c = c1 + j;
      if (r < MAX_ROWS && c < MAX_COLS) changes.push({ r, c, after: entryCell(v, r, c) });
    }));
    apply(changes, 'paste');
    if (rows.length) {
      view.sel = { r: r1, c: c1, r2: r1 + rows.length - 1, c2: c1 + Math.max(...rows.map((r) => r.length)) - 1 };
      updateBars();
    }
  }

  // ---- pointer ------------------------------------------------------------------------------

  let dragging = false;
  scroller.addEventListener('pointerdown', (e) => {
    if (!view.sheet || e.button !== 0) return;
    const rect = gridBox.getBoundingClientRect();
    const x = e.clientX - rect.left;
    const y = e.clientY - rect.top;
    if (x > scroller.clientWidth || y > scroller.clientHeight) return; // the scroll bars
    const filterCol = grid.filterButtonAt(x, y);
    if (filterCol >= 0 && !readOnly) { e.preventDefault(); commitEdit(); openFilterMenu(filterCol, e.clientX, e.clientY); return; }
    const h = grid.hit(x, y);
    if (editing && editing.fromBar === false && input.value.startsWith('=') && !h.header) {
      // A reference picked with the mouse while writing a formula.
      e.preventDefault();
      const ref = cellName(h.r, h.c);
      input.setRangeText(ref, input.selectionStart, input.selectionEnd, 'end');
      formulaBar.value = input.value;
      input.focus();
      return;
    }
    commitEdit();
    if (h.header === 'corner') view.sel = { r: 0, c: 0, r2: MAX_ROWS - 1, c2: MAX_COLS - 1 };
    else if (h.header === 'col' || h.header === 'row') {
      // Whole columns or rows: Shift or a drag along the header takes in several.
      const i = h.header === 'col' ? h.c : h.r;
      selectWhole(h.header, e.shiftKey ? (h.header === 'col' ? view.active.c : view.active.r) : i, i, !e.shiftKey);
      dragging = h.header;
      scroller.setPointerCapture(e.pointerId);
    } else {
      select(h.r, h.c, e.shiftKey);
      dragging = true;
      scroller.setPointerCapture(e.pointerId);
    }
    updateBars();
    e.preventDefault();
    focusGrid();
  });
  scroller.addEventListener('pointermove', (e) => {
    if (!dragging) return;
    const rect = gridBox.getBoundingClientRect();
    const h = grid.hit(e.clientX - rect.left, e.clientY - rect.top);
    if (dragging === 'col') { if (h.c !== view.sel.c2) { view.sel.c2 = h.c; updateBars(); } return; }
    if (dragging === 'row') { if (h.r !== view.sel.r2) { view.sel.r2 = h.r; updateBars(); } return; }
    if (h.r !== view.sel.r2 || h.c !== view.sel.c2) { view.sel.r2 = h.r; view.sel.c2 = h.c; updateBars(); }
  });
  // Whole columns (kind 'col') or rows from a to b; `move` puts the active cell at a.
  function selectWhole(kind, a, b = a, move = true) {
    if (move) view.active = kind === 'col' ? { r: 0, c: a } : { r: a, c: 0 };
    view.sel = kind === 'col' ? { r: 0, c: a, r2: MAX_ROWS - 1, c2: b } : { r: a, c: 0, r2: b, c2: MAX_COLS - 1 };
    updateBars();
  }
  scroller.addEventListener('pointerup', () => { dragging = false; });
  const filler = fillHandle({
    scroller, gridBox, grid, view, input, book: () => book, apply, selBounds, updateBars, paint, focus: focusGrid, readOnly: () => readOnly,
  });
  scroller.addEventListener('dblclick', (e) => {
    const rect = gridBox.getBoundingClientRect();
    const h = grid.hit(e.clientX - rect.left, e.clientY - rect.top);
    if (!h.header) { beginEdit(); focusGrid(); }
  });

  // ---- ribbon -------------------------------------------------------------------------------

  element.querySelector('[data-cmd="undo"]').addEventListener('click', () => { undo(); focusGrid(); });
  element.querySelector('[data-cmd="redo"]').addEventListener('click', () => { redo(); focusGrid(); });
  element.querySelector('[data-cmd="freeze"]').addEventListener('click', () => { toggleFreeze(); focusGrid(); });
  element.querySelector('[data-cmd="sort-asc"]').addEventListener('click', () => { sortSelection({ descending: false }); focusGrid(); });
  element.querySelector('[data-cmd="sort-desc"]').addEventListener('click', () => { sortSelection({ descending: true }); focusGrid(); });
  element.querySelector('[data-cmd="find"]').addEventListener('click', () => openFind(true));
  element.querySelector('[data-cmd="filter"]').addEventListener('click', () => { toggleFilter(); focusGrid(); });
  for (const [cmd, axis, insert] of [['insert-rows', 'row', true], ['delete-rows', 'row', false], ['insert-cols', 'col', true], ['delete-cols', 'col', false]]) {
    element.querySelector(`[data-cmd="${cmd}"]`).addEventListener('click', () => { insertOrDelete(axis, insert); focusGrid(); });
  }
  element.querySelector('.sp-add-sheet').addEventListener('click', () => { guarded(() => addSheetAt()); focusGrid(); });
  element.querySelector('[data-action="print"]').addEventListener('click', () => printPreview());
  element.querySelector('.sp-zoom select').addEventListener('change', (e) => { view.zoom = Number(e.target.value) || 1; layout(); focusGrid(); });

  function toggleFreeze() {
    const s = view.sheet;
    if (s.freeze.rows || s.freeze.cols) s.freeze = { rows: 0, cols: 0 };
    else s.freeze = { rows: view.active.r, cols: view.active.c };
    layout();
  }

  // ---- rows, columns and sheets ------------------------------------------------------------

  // What a structure change can alter in the page, kept whole for its undo (cells are never
  // changed in place, so copies of the maps are enough).
  function snapshot() {
    return {
      sheets: book.sheets.slice(),
      names: book.names.map((n) => ({ ...n })),
      tables: book.tables,
      edits: new Map([...edits].map(([sh, set]) => [sh, new Set(set)])),
      each: new Map(book.sheets.map((sh) => [sh, {
        name: sh.name, state: sh.state, tab: sh.tab, filter: sh.filter, cells: new Map(sh.cells), merges: sh.merges, mergeAt: sh.mergeAt,
        rows: new Map(sh.rows.custom), cols: new Map(sh.cols.custom), rowStyle: sh.rowStyle, colStyle: sh.colStyle, maxRow: sh.maxRow, maxCol: sh.maxCol,
      }])),
      active: book.sheets[sheetIndex],
    };
  }
  function restore(snap) {
    book.sheets = snap.sheets.slice();
    book.names = snap.names.map((n) => ({ ...n }));
    book.tables = snap.tables;
    edits = new Map([...snap.edits].map(([sh, set]) => [sh, new Set(set)]));
    for (const [sh, x] of snap.each) {
      Object.assign(sh, { name: x.name, state: x.state, tab: x.tab, filter: x.filter, cells: new Map(x.cells), merges: x.merges, mergeAt: x.mergeAt, rowStyle: x.rowStyle, colStyle: x.colStyle, maxRow: x.maxRow, maxCol: x.maxCol });
      sh.rows.custom = new Map(x.rows);
      sh.rows.dirty = true;
      sh.cols.custom = new Map(x.cols);
      sh.cols.dirty = true;
    }
  }

  // Runs a structure change as one undo step. `change` makes it and records its edits for the
  // engine; after an undo has restored the page's model, `inverse(snapshotBefore)` records the
  // edits that take the file back (the engine never rewrites formulas: their text in the file
  // is the original one again once the page's marks are restored).
  function structural(label, change, inverse) {
    if (readOnly || !book) return false;
    commitEdit();
    keepMisses();
    const before = snapshot();
    const first = structure.length;
    if (change() === false) return false;
    const done = structure.slice(first);
    let after = null;
    undoStack.push({
      structure: true,
      label,
      undo: () => {
        after = snapshot();
        restore(before);
        inverse(before);
        book.names.forEach((n, i) => structure.push({ op: 'name', count: i, text: n.value }));
        afterStructure(before.active);
      },
      redo: () => { restore(after); structure.push(...done); afterStructure(after.active); },
    });
    redoStack.length = 0;
    afterStructure(book.sheets[sheetIndex]);
    return true;
  }

  function afterStructure(active) {
    let i = book.sheets.indexOf(active);
    if (i < 0 || book.sheets[i].state !== 'visible') i = Math.max(0, book.sheets.findIndex((x) => x.state === 'visible'));
    ctx.setDirty(true);
    ctx.changed('edit');
    startCalc({ moved: true });
    const keep = { sel: { ...view.sel }, active: { ...view.active } };
    showSheet(i);
    if (book.sheets[i] === active) { view.sel = keep.sel; view.active = keep.active; updateBars(); }
  }

  function markChanged({ cells, names }) {
    for (const [sh, r, c] of cells) markEdited(sh, r, c);
    for (const [i, text] of names) structure.push({ op: 'name', count: i, text });
  }

  function shiftEdits(sheet, axis, at, count) {
    const set = edits.get(sheet);
    if (!set) return;
    const moved = new Set();
    for (const k of set) {
      const r = Math.floor(k / MAX_COLS);
      const c = k % MAX_COLS;
      const span = shiftSpan(axis === 'row' ? r : c, axis === 'row' ? r : c, at, count);
      if (span) moved.add(axis === 'row' ? key(span[0], c) : key(r, span[0]));
    }
    edits.set(sheet, moved);
  }

  // Inserts (count > 0) or deletes (count < 0) rows or columns of the current sheet.
  function shiftRowsCols(axis, at, count) {
    const sheet = view.sheet;
    const op = `${count > 0 ? 'insert' : 'delete'}${axis === 'row' ? 'Rows' : 'Cols'}`;
    const inverseOp = `${count > 0 ? 'delete' : 'insert'}${axis === 'row' ? 'Rows' : 'Cols'}`;
    return structural(count > 0 ? 'insert' : 'delete', () => {
      structure.push({ op, sheet: book.sheets.indexOf(sheet), at, count: Math.abs(count) });
      shiftEdits(sheet, axis, at, count);
      markChanged(shiftSheet(book, sheet, axis, at, count));
    }, (snap) => {
      structure.push({ op: inverseOp, sheet: snap.sheets.indexOf(sheet), at, count: Math.abs(count) });
      // Deleted rows or columns come back empty in the file: their cells are written again, and
      // their sizes where they had their own.
      if (count > 0) return;
      const sizes = axis === 'row' ? sheet.rows : sheet.cols;
      sizing.record(sheet, axis, [...sizes.custom].filter(([i]) => i >= at && i < at - count));
      for (const k of sheet.cells.keys()) {
        const r = Math.floor(k / MAX_COLS);
        const c = k % MAX_COLS;
        const i = axis === 'row' ? r : c;
        if (i >= at && i < at - count) markEdited(sheet, r, c);
      }
    });
  }

  function insertOrDelete(axis, insert) {
    const { r1, r2, c1, c2 } = selBounds();
    const at = axis === 'row' ? r1 : c1;
    const n = axis === 'row' ? r2 - r1 + 1 : c2 - c1 + 1;
    if (n >= (axis === 'row' ? MAX_ROWS : MAX_COLS)) return false;
    const problem = shiftProblem(book, view.sheet, axis, at, insert ? n : -n);
    if (problem) { status.textContent = ctx.t(problem); return false; }
    return shiftRowsCols(axis, at, insert ? n : -n);
  }

  const cellOps = cellCommands({
    ctx, doc, element, menu: element.querySelector('.sp-menu'), book: () => book, sheet: () => view.sheet, index: (sh) => book.sheets.indexOf(sh),
    selBounds, structural, markEdited, markChanged, insertOrDelete, push: (e) => structure.push(e), say: (m) => { status.textContent = m; }, focus: focusGrid,
  });

  const sizing = headerSizing({
    ctx, doc, element, menu: element.querySelector('.sp-menu'), scroller, gridBox, grid, view, book: () => book, undoStack, redoStack,
    push: (e) => structure.push(e), commit: commitEdit, layout, readOnly: () => readOnly, say: (m) => { status.textContent = m; }, focus: focusGrid, selectWhole,
  });

  const objectEdits = objectEditing({
    ctx, scroller, gridBox, grid, view, input, book: () => book, undoStack, redoStack, push: (e) => structure.push(e), commit: commitEdit, paint, readOnly: () => readOnly, focus: focusGrid,
  });

  const formats = formatRibbon({
    ctx, doc, element, book: () => book, sheet: () => view.sheet, selBounds, active: () => view.active, apply, newStyles: () => newStyles, readOnly: () => readOnly, focus: focusGrid,
  });

  function problemText(p) { return p ? ctx.t(p) : null; }

  function addSheetAt(at = book.sheets.length, name = freeSheetName(book)) {
    const problem = sheetNameProblem(book, name);
    if (problem) throw new Error(problemText(problem));
    return structural('sheet', () => {
      structure.push({ op: 'addSheet', at, text: name });
      addSheet(book, at, name);
      sheetIndex = at;
    }, () => {
      structure.push({ op: 'deleteSheet', sheet: at });
    });
  }

  function renameSheetAt(i, name) {
    const sheet = book.sheets[i];
    name = String(name ?? '').trim();
    if (!sheet || name === sheet.name) return false;
    const problem = sheetNameProblem(book, name, sheet);
    if (problem) throw new Error(problemText(problem));
    const from = sheet.name;
    return structural('sheet', () => {
      structure.push({ op: 'renameSheet', sheet: i, text: name });
      markChanged(renameSheet(book, sheet, name));
    }, () => {
      structure.push({ op: 'renameSheet', sheet: i, text: from });
    });
  }

  function moveSheetTo(from, to) {
    if (from === to || to < 0 || to >= book.sheets.length || !book.sheets[from]) return false;
    return structural('sheet', () => {
      structure.push({ op: 'moveSheet', sheet: from, at: to });
      moveSheet(book, from, to);
      sheetIndex = to;
    }, () => {
      structure.push({ op: 'moveSheet', sheet: to, at: from });
    });
  }

  function setSheetState(i, state) {
    const sheet = book.sheets[i];
    if (!sheet || sheet.state === state) return false;
    // A workbook always shows at least one sheet.
    if (state !== 'visible' && book.sheets.filter((x) => x.state === 'visible' && x !== sheet).length === 0) throw new Error(ctx.t('보이는 시트가 하나는 있어야 합니다.'));
    const from = sheet.state;
    return structural('sheet', () => {
      structure.push({ op: 'sheetState', sheet: i, text: state });
      sheet.state = state;
    }, () => {
      structure.push({ op: 'sheetState', sheet: i, text: from });
    });
  }

  // Deleting a sheet cannot be undone (as in other spreadsheet programs): the history goes.
  function deleteSheetAt(i) {
    if (readOnly || !book.sheets[i]) return false;
    if (book.sheets.filter((x, j) => j !== i && x.state === 'visible').length === 0) throw new Error(ctx.t('보이는 시트가 하나는 있어야 합니다.'));
    commitEdit();
    keepMisses();
    const active = book.sheets[sheetIndex];
    structure.push({ op: 'deleteSheet', sheet: i });
    const { sheet, ...changed } = deleteSheet(book, i);
    edits.delete(sheet);
    markChanged(changed);
    undoStack.length = 0;
    redoStack.length = 0;
    afterStructure(active === sheet ? book.sheets[Math.max(0, i - 1)] : active);
    return true;
  }

  // Sheet commands from the interface: a refusal is shown, never thrown at the user.
  function guarded(fn) {
    try { return fn(); } catch (e) { status.textContent = e.message; return false; }
  }

  function beginRename(i, tab) {
    if (readOnly) return;
    const field = doc.createElement('input');
    field.className = 'sp-tab-name';
    field.value = book.sheets[i].name;
    field.setAttribute('aria-label', ctx.t('시트 이름'));
    tab.replaceWith(field);
    field.focus();
    field.select();
    let done = false;
    const finish = (commit) => {
      if (done) return;
      done = true;
      if (commit) guarded(() => renameSheetAt(i, field.value));
      renderTabs();
      focusGrid();
    };
    field.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); finish(true); }
      if (e.key === 'Escape') { e.preventDefault(); finish(false); }
    });
    field.addEventListener('blur', () => finish(true));
  }

  // The tab's colour, from the system's colour picker; one undo step.
  function setTabColor(i, color) {
    const sheet = book.sheets[i];
    const before = sheet.tab || '';
    const argb = (c) => (c ? `FF${c.replace('#', '').toUpperCase()}` : '');
    if (color && !/^#[0-9a-f]{6}$/i.test(color)) throw new Error(`${ctx.t('색이 올바르지 않습니다')}: ${color}`);
    return structural('sheet', () => {
      sheet.tab = color || '';
      structure.push({ op: 'tabColor', sheet: i, text: argb(sheet.tab) });
    }, (snap) => structure.push({ op: 'tabColor', sheet: snap.sheets.indexOf(sheet), text: argb(before) }));
  }
  function pickTabColor(i) {
    const field = doc.createElement('input');
    field.type = 'color';
    field.value = /^#[0-9a-f]{6}$/i.test(book.sheets[i].tab) ? book.sheets[i].tab : '#4472c4';
    field.addEventListener('change', () => guarded(() => setTabColor(i, field.value)));
    field.click();
  }

  const menu = element.querySelector('.sp-menu');
  function sheetMenu(i, x, y) {
    if (readOnly) return;
    const hidden = book.sheets.filter((sh) => sh.state === 'hidden');
    const items = [
      ['이름 바꾸기', () => beginRename(i, tabs.querySelector('[aria-selected="true"]'))],
      ['삭제', () => { if (doc.defaultView.confirm(ctx.t('이 시트를 삭제하면 되돌릴 수 없습니다.'))) deleteSheetAt(i); }],
      ['숨기기', () => setSheetState(i, 'hidden')],
      ['탭 색', () => pickTabColor(i)],
      ...hidden.map((sh) => [`${ctx.t('숨기기 취소')}: ${sh.name}`, () => setSheetState(book.sheets.indexOf(sh), 'visible'), true]),
      ['왼쪽으로 이동', () => moveSheetTo(i, i - 1)],
      ['오른쪽으로 이동', () => moveSheetTo(i, i + 1)],
    ];
    menu.textContent = '';
    for (const [label, run, literal] of items) {
      const b = doc.createElement('button');
      b.type = 'button';
      b.setAttribute('role', 'menuitem');
      b.textContent = literal ? label : ctx.t(label);
      b.addEventListener('click', () => { menu.hidden = true; guarded(run); });
      menu.appendChild(b);
    }
    const box = element.getBoundingClientRect();
    menu.hidden = false;
    menu.style.left = `${Math.min(x - box.left, box.width - menu.offsetWidth - 4)}px`;
    menu.style.top = `${Math.max(0, y - box.top - menu.offsetHeight)}px`;
    menu.querySelector('button').focus();
  }
  doc.addEventListener('pointerdown', (e) => { if (!menu.hidden && !menu.contains(e.target)) menu.hidden = true; });
  menu.addEventListener('keydown', (e) => { if (e.key === 'Escape') { menu.hidden = true; focusGrid(); } });

  // ---- auto filter --------------------------------------------------------------------------

  function toggleFilter() {
    const sheet = view.sheet;
    if (!sheet) return false;
    if (sheet.filter) return setFilter(null);
    let area = selBounds();
    if (area.r1 === area.r2 && area.c1 === area.c2) area = currentRegion(sheet, view.active.r, view.active.c);
    area = { ...area, r2: Math.min(area.r2, Math.max(sheet.maxRow, area.r1)), c2: Math.min(area.c2, Math.max(sheet.maxCol, area.c1)) };
    return setFilter({ ...area, cols: null });
  }

  const filterEntries = (f) => (f && f.cols ? Object.entries(f.cols).map(([o, v]) => [Number(o), v]) : []);

  // Sets (or with null removes) the current sheet's filter: rows it hides are hidden, rows of
  // the range it no longer hides are shown again.
  function setFilter(next) {
    const sheet = view.sheet;
    const was = sheet.filter;
    const range = next || was;
    if (!range) return false;
    const want = next ? filteredRows(sheet, book, next) : new Set();
    const changes = [];
    for (let r = range.r1 + 1; r <= range.r2; r++) {
      const hidden = sheet.rows.sizeOf(r) === 0;
      if (hidden !== want.has(r)) changes.push([r, want.has(r)]);
    }
    const heights = new Map(changes.map(([r]) => [r, sheet.rows.sizeOf(r)]));
    const index = () => book.sheets.indexOf(sheet);
    return structural('filter', () => {
      structure.push({ op: 'autoFilter', sheet: index(), text: next ? rangeName({ r: next.r1, c: next.c1, r2: next.r2, c2: next.c2 }) : '', filters: filterEntries(next) });
      if (changes.length) structure.push({ op: 'rowsHidden', sheet: index(), rows: changes });
      sheet.filter = next;
      for (const [r, hide] of changes) sheet.rows.set(r, hide ? 0 : (sheet.rows.custom.get(r) === 0 ? sheet.rows.size0 : heights.get(r)));
    }, () => {
      structure.push({ op: 'autoFilter', sheet: index(), text: was ? rangeName({ r: was.r1, c: was.c1, r2: was.r2, c2: was.c2 }) : '', filters: filterEntries(was) });
      if (changes.length) structure.push({ op: 'rowsHidden', sheet: index(), rows: changes.map(([r, h]) => [r, !h]) });
    });
  }

  // Shows only the rows whose column c displays one of `values` ("" for blanks); all values
  // (or null) clears the column's condition.
  function filterColumn(c, values) {
    const f = view.sheet.filter;
    if (!f || c < f.c1 || c > f.c2) return false;
    const cols = { ...(f.cols || {}) };
    const all = columnValues(view.sheet, book, f, c);
    if (!values || all.every((v) => values.includes(v))) delete cols[c - f.c1]; else cols[c - f.c1] = [...values];
    return setFilter({ ...f, cols: Object.keys(cols).length ? cols : null });
  }

  const filterForm = element.querySelector('.sp-filter');
  function openFilterMenu(c, x, y) {
    const f = view.sheet.filter;
    const values = columnValues(view.sheet, book, f, c);
    const shown = f.cols && f.cols[c - f.c1];
    const list = filterForm.querySelector('.sp-filter-values');
    list.textContent = '';
    for (const v of values) {
      const label = doc.createElement('label');
      label.className = 'sp-check';
      const box = doc.createElement('input');
      box.type = 'checkbox';
      box.value = v;
      box.checked = !shown || shown.includes(v);
      const text = doc.createElement('span');
      text.textContent = v === '' ? ctx.t('(빈 셀)') : v;
      label.append(box, text);
      list.appendChild(label);
    }
    const boxes = () => [...list.querySelectorAll('input')];
    filterForm.elements.all.checked = boxes().every((b) => b.checked);
    filterForm.dataset.col = String(c);
    const box = element.getBoundingClientRect();
    filterForm.hidden = false;
    filterForm.style.left = `${Math.max(0, Math.min(x - box.left, box.width - filterForm.offsetWidth - 4))}px`;
    filterForm.style.top = `${Math.max(0, Math.min(y - box.top + 8, box.height - filterForm.offsetHeight - 4))}px`;
    filterForm.elements.all.focus();
  }
  filterForm.addEventListener('change', (e) => {
    const list = [...filterForm.querySelectorAll('.sp-filter-values input')];
    if (e.target.name === 'all') list.forEach((b) => { b.checked = e.target.checked; });
    else filterForm.elements.all.checked = list.every((b) => b.checked);
  });
  filterForm.addEventListener('submit', (e) => {
    e.preventDefault();
    const chosen = [...filterForm.querySelectorAll('.sp-filter-values input')].filter((b) => b.checked).map((b) => b.value);
    filterForm.hidden = true;
    filterColumn(Number(filterForm.dataset.col), chosen);
    focusGrid();
  });
  filterForm.addEventListener('click', (e) => { if (e.target.closest('[data-filter="cancel"]')) { filterForm.hidden = true; focusGrid(); } });
  filterForm.addEventListener('keydown', (e) => { if (e.key === 'Escape') { filterForm.hidden = true; focusGrid(); } });

  // ---- sort ---------------------------------------------------------------------------------

  // Sorts the selection (a single cell: its current region) by the active cell's column; the
  // header row is guessed unless told.
  function sortSelection({ descending = false, header } = {}) {
    commitEdit();
    if (readOnly || !view.sheet) return false;
    const s = view.sheet;
    let area = selBounds();
    if (area.r1 === area.r2 && area.c1 === area.c2) area = currentRegion(s, view.active.r, view.active.c);
    area = { ...area, r2: Math.min(area.r2, s.maxRow), c2: Math.min(area.c2, s.maxCol) };
    if (area.r2 <= area.r1) return false;
    const keyCol = Math.max(area.c1, Math.min(area.c2, view.active.c));
    const withHeader = header ?? looksLikeHeader(s, area, keyCol);
    apply(sortChanges(s, area, keyCol, { descending, header: withHeader }), 'sort');
    view.sel = { r: area.r1, c: area.c1, r2: area.r2, c2: area.c2 };
    updateBars();
    return true;
  }

  // ---- find and replace -----------------------------------------------------------------------

  const findForm = element.querySelector('.sp-find');
  const findResult = findForm.querySelector('.sp-find-result');
  const findOptions = () => ({ matchCase: findForm.elements.case.checked, wholeCell: findForm.elements.whole.checked });
  const textOf = (cell) => searchedText(cell, cell && book.display(cell) ? book.display(cell).text : '');

  function openFind(replace) {
    commitEdit();
    findForm.hidden = false;
    findForm.classList.toggle('sp-with-replace', !!replace && !readOnly);
    findResult.value = '';
    const field = findForm.elements.find;
    field.focus();
    field.select();
  }
  function closeFind() {
    findForm.hidden = true;
    focusGrid();
  }

  function findNext(text = findForm.elements.find.value, options = findOptions()) {
    if (!text || !view.sheet) return null;
    const [hit] = findAll(view.sheet, matcher(text, options), textOf, view.active);
    findResult.value = hit ? '' : ctx.t('찾는 내용이 없습니다.');
    if (hit) select(hit.r, hit.c);
    return hit ? cellName(hit.r, hit.c) : null;
  }

  // The cell's new content with every match replaced, or null when nothing matches.
  function replacedCell(cell, r, c, re, by) {
    const text = textOf(cell);
    if (text === null) return null;
    re.lastIndex = 0;
    if (!re.test(text)) return null;
    re.lastIndex = 0;
    return entryCell(text.replace(re, () => by), r, c);
  }

  function replaceOne(text = findForm.elements.find.value, by = findForm.elements.replace.value, options = findOptions()) {
    if (readOnly || !text || !view.sheet) return null;
    const { r, c } = view.active;
    const after = replacedCell(view.sheet.get(r, c), r, c, matcher(text, options), by);
    if (after !== null) apply([{ r, c, after }], 'replace');
    return findNext(text, options);
  }

  function replaceAll(text = findForm.elements.find.value, by = findForm.elements.replace.value, options = findOptions()) {
    if (readOnly || !text || !view.sheet) return 0;
    const re = matcher(text, options);
    const changes = [];
    for (const { r, c } of findAll(view.sheet, re, textOf)) {
      const after = replacedCell(view.sheet.get(r, c), r, c, re, by);
      if (after !== null) changes.push({ r, c, after });
    }
    apply(changes, 'replace');
    findResult.value = changes.length ? ctx.t.format('{{0}}곳을 바꿨습니다', [changes.length]) : ctx.t('찾는 내용이 없습니다.');
    return changes.length;
  }

  findForm.addEventListener('submit', (e) => { e.preventDefault(); findNext(); });
  findForm.addEventListener('click', (e) => {
    const b = e.target.closest('button[data-find]');
    if (!b) return;
    if (b.dataset.find === 'one') replaceOne();
    else if (b.dataset.find === 'all') replaceAll();
    else if (b.dataset.find === 'close') closeFind();
  });
  findForm.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.preventDefault(); closeFind(); } });

  // The print preview over the editor: the sheet's pages by its page set-up, which the preview
  // changes and the next save writes into the file.
  let preview = null;
  const pageEdits = new Set(); // sheets whose page set-up or print names changed since opening
  function printPreview() {
    if (!view.sheet) return null;
    if (preview) preview.close();
    commitEdit();
    preview = openPreview({
      element, t: ctx.t, book, index: sheetIndex, readOnly, selection: selBounds(), file: docName, locale: ctx.locale,
      objects: (c, p, s, z) => paintObjects(c, p, s, z, pictures, (sh, chart) => chartData(book, chart, ctx.t)),
      // The print area and titles stay with the sheet (not in the workbook's names, whose order
      // the structure edits rely on) and are written as names when saving.
      onSetup: (setup, ranges) => {
        const s = view.sheet;
        s.page = setup;
        s.printRanges = ranges;
        pageEdits.add(s);
        ctx.setDirty(true);
        ctx.changed('edit');
      },
      onClose: () => { preview = null; focusGrid(); },
    });
    return preview;
  }
  function pageEditList() {
    return [...pageEdits].filter((s) => book.sheets.includes(s)).map((s) => {
      const texts = printNameTexts(s.name, s.printRanges);
      return { sheet: book.sheets.indexOf(s), setup: s.page, area: texts.area, titles: texts.titles };
    });
  }

  // ---- documents ----------------------------------------------------------------------------

  function showMessage(text) {
    message.hidden = !text;
    message.textContent = text || '';
  }

  async function engine() {
    if (!client) {
      const [url, module] = await Promise.all([ctx.scope.assets.url('worker.js'), ctx.scope.assets.wasm('sheet.wasm')]);
      client = new EngineClient(url, module);
    }
    await client.start();
    return client;
  }

  async function openBytes(bytes, name) {
    // Separated text is read into a workbook of its own; saving writes it back as text.
    let text = null;
    if (/\.(csv|tsv)$/i.test(name || '')) {
      const made = delimitedToWorkbook(bytes, name);
      bytes = made.bytes;
      text = { encoding: made.encoding, bom: made.bom, sep: made.sep };
    }
    // An old binary workbook (xls, or the older "cell" form) is converted to a copy by the site
    // before it reaches the editor; handed over as it is, it is refused with the way to open it.
    if (CFB.every((b, i) => bytes[i] === b)) throw new Error(ctx.t('이전 이진 형식의 표 문서(xls·cell)입니다. 앱에서 열면 XLSX 사본으로 바꿔 엽니다.'));
    if (!ZIP.every((b, i) => bytes[i] === b)) throw new Error(ctx.t('이 파일은 표 문서(xlsx)가 아닙니다.'));
    const eng = await engine();
    const { model, media } = await eng.open(bytes, { headRows: HEAD_ROWS });
    commitEdit();
    cancelEdit();
    book = new Book(model);
    showObjects(model, media);
    sizing.opened(model, book);
    objectEdits.reset();
    original = bytes.slice();
    textFormat = text;
    docName = name;
    edits = new Map();
    structure = [];
    pageEdits.clear();
    if (preview) preview.close();
    newStyles = [];
    undoStack.length = 0;
    redoStack.length = 0;
    showMessage('');
    startCalc();
    const first = book.sheets[book.active] && book.sheets[book.active].state === 'visible' ? book.active : Math.max(0, book.sheets.findIndex((s) => s.state === 'visible'));
    showSheet(first);
    const opened = book;
    takeRest(book, eng, bytes, () => opened === book, paint).catch((e) => showMessage(`${ctx.t('표 문서를 열지 못했습니다')}: ${e.message}`));
  }

  // ---- formulas ----------------------------------------------------------------------------

  const calcKey = (s, r, c) => `${s}:${r}:${c}`;
  const sameValue = (t, v, cell) => {
    if (!cell || cell.t !== t) return false;
    if (t === 'n') return Math.abs(Number(cell.v) - v) <= 1e-9 * Math.max(1, Math.abs(v));
    return String(cell.v) === String(v);
  };

  async function calcEngine() {
    if (!calc) {
      const [url, module] = await Promise.all([ctx.scope.assets.url('calc.js'), ctx.scope.assets.wasm('ironcalc.wasm')]);
      calc = new CalcClient(url, module);
    }
    return calc;
  }

  // Cells moved by a structure change lose their place in `calcMisses`; the file values the
  // engine could not reproduce are marked on the cells themselves before they move.
  function keepMisses() {
    for (const k of calcMisses) {
      const [s, r, c] = k.split(':').map(Number);
      const cell = book.sheets[s] && book.sheets[s].get(r, c);
      if (cell) cell.kept = true;
    }
  }

  // Hands the open workbook to the formula engine; its results are compared with the values the
  // file holds, which stay what is shown until an edit changes their inputs. After rows, columns
  // or sheets moved (`moved`), the inputs of any formula may have changed: every result the
  // engine agreed with before is taken, and only the values it could not reproduce stay.
  function startCalc({ moved = false } = {}) {
    const opened = book;
    calcMisses = new Set();
    calcStats = null;
    calcQueue = (async () => {
      const eng = await calcEngine();
      // The grid is painted first (a hidden page paints no frames: not waiting long for one);
      // then the formulas and the cells they read go to the engine, the grid holds the rest.
      await new Promise((r) => { requestAnimationFrame(() => setTimeout(r, 0)); setTimeout(r, 100); });
      await opened.loaded;
      if (opened !== book) return;
      feed = new Feed(book);
      const sheets = feed.initial();
      const names = book.names.filter((n) => !n.hidden && !/^_xlnm\./.test(n.name)).map((n) => ({ name: n.name, value: n.value, sheet: n.sheet }));
      const r = await eng.load(sheets, names, book.tables, book.date1904);
      if (opened !== book) return;
      let equal = 0;
      let taken = 0;
      for (const [s, row, col, t, v] of r.values) {
        const cell = book.sheets[s].get(row, col);
        if (sameValue(t, v, cell)) equal++;
        else if (moved && cell && cell.f && !cell.kept) {
          book.sheets[s].set(row, col, { ...cell, t, v });
          markEdited(s, row, col);
          equal++;
          taken++;
        } else calcMisses.add(calcKey(s, row, col));
      }
      calcStats = { formulas: r.values.length, equal };
      if (taken) { updateBars(); paint(); }
    })().catch((e) => { calc = null; console.warn('formula engine', e); });
  }

  function recalc(sheet, cells) {
    if (!calc) return;
    const opened = book;
    const batch = cells.map(([r, c, cell]) => [sheet, r, c, cell ? cell.t : '', cell ? cell.v : null, cell ? cell.f : null]);
    calcQueue = calcQueue.then(async () => {
      if (!calc || opened !== book || !feed || feed.book !== book) return;
      const r = await calc.set([...feed.before(batch), ...batch]);
      if (opened !== book) return;
      for (const [s, row, col, t, v] of r.values) {
        const cell = book.sheets[s].get(row, col);
        if (!cell || !cell.f) continue;
        // A formula the engine could not reproduce keeps the file's value; the program that
        // opens the saved file recalculates it.
        if (calcMisses.has(calcKey(s, row, col)) && !batch.some((b) => b[0] === s && b[1] === row && b[2] === col)) continue;
        calcMisses.delete(calcKey(s, row, col));
        if (sameValue(t, v, cell)) continue;
        book.sheets[s].set(row, col, { ...cell, t, v, kept: false });
        markEdited(s, row, col);
      }
      updateBars();
      paint();
    }).catch((e) => console.warn('formula engine', e));
  }

  function collectEdits() {
    const out = [];
    for (const [s, set] of edits) {
      const i = book.sheets.indexOf(s);
      if (i < 0) continue;
      const cells = [];
      for (const k of set) {
        const r = Math.floor(k / MAX_COLS);
        const c = k % MAX_COLS;
        const cell = s.get(r, c);
        if (!cell || cell.t === '') cells.push([r, c, 'clear', null, null, cell ? cell.s || 0 : 0]);
        else {
          const v = cell.t === 'b' ? (cell.v ? 1 : 0) : cell.t === 'n' ? Number(cell.v) : String(cell.v ?? '');
          cells.push([r, c, cell.t === 'd' ? 's' : cell.t, v, cell.f || null, cell.s || 0]);
        }
      }
      if (cells.length) out.push({ sheet: i, cells });
    }
    return out;
  }

  async function exportXlsx(format) {
    commitEdit();
    const eng = await engine();
    await calcQueue;
    const hasFormulas = book.sheets.some((s) => [...s.cells.values()].some((c) => c.f));
    const changed = collectEdits();
    const bytes = await eng.save(original, changed, {
      // Values the formula engine could not bring up to date are recalculated by the next
      // program that opens the file.
      fullCalc: changed.length > 0 && hasFormulas && (!calc || !calcStats || calcMisses.size > 0),
      format,
      dropVba: book.macros && (format === 'xlsx' || format === 'xltx'),
      newStyles: newStyles.map((n) => ({ base: n.base, nf: n.nf, code: n.made ? n.code : '', font: n.font || '', fill: n.fill || '', border: n.border || '', alignment: n.alignment })),
      structure: [...structure, ...objectEdits.removals()],
      pages: pageEditList(),
    });
    return new Blob([bytes], { type: MIME_TYPES[format] });
  }

  function usedRows(s) {
    const rows = [];
    for (let r = 0; r <= s.maxRow; r++) {
      const row = [];
      for (let c = 0; c <= s.maxCol; c++) {
        const shown = book.display(s.get(r, c));
        row.push(shown ? shown.text : '');
      }
      rows.push(row);
    }
    return rows;
  }

  function markdown() {
    const mdCell = (v) => String(v).replace(/\|/g, '\\|').replace(/\n/g, '<br>');
    return book.sheets.filter((s) => s.kind === 'worksheet').map((s) => {
      const rows = usedRows(s);
      if (!rows.length || s.cells.size === 0) return `## ${s.name}\n`;
      const head = rows[0];
      const lines = [`## ${s.name}`, '', `| ${head.map(mdCell).join(' | ')} |`, `|${head.map(() => ' --- ').join('|')}|`];
      for (const r of rows.slice(1)) lines.push(`| ${r.map(mdCell).join(' | ')} |`);
      return `${lines.join('\n')}\n`;
    }).join('\n');
  }

  refuseInputWhileLoading(element, scroller, () => !!book && book.loading);
  return holdWhileLoading({
    async start() { await engine(); },
    async open(bytes, name) {
      showMessage('');
      try {
        await openBytes(bytes, name);
      } catch (e) {
        showMessage(`${ctx.t('표 문서를 열지 못했습니다')}: ${e.message}`);
        throw e;
      }
    },
    async newDocument() {
      await openBytes(workbookPackage({ sheetName: 'Sheet1' }), '');
    },
    untitledName: () => ctx.t('새 통합 문서.xlsx'),
    saveFormat(name) {
      const ext = (/\.([^.]+)$/.exec(name || '') || [])[1];
      const e = ext ? ext.toLowerCase() : '';
      return ['xlsx', 'cell', 'xltx', 'xlsm', 'xltm', 'xlsb', 'csv', 'ods', 'ots'].includes(e) ? e : e === 'tsv' ? 'csv' : 'xlsx';
    },
    async export(format) {
      if (!book) throw new Error(ctx.t('열린 문서가 없습니다.'));
      // The engine writes OpenDocument and binary workbooks anew from any workbook; an Office
      // package is only ever patched, so one opened from OpenDocument has none to patch.
      if (format === 'ods' || format === 'ots' || format === 'xlsb') return exportXlsx(format);
      if (['xlsx', 'cell', 'xltx', 'xlsm', 'xltm'].includes(format)) {
        if (book.flavour === 'ods') throw new Error(ctx.t('OpenDocument 표 문서에서 연 내용은 아직 이 형식으로 저장할 수 없습니다. CSV로 내보내 주세요.'));
        if (book.flavour === 'xlsb') throw new Error(ctx.t('이진 통합 문서(xlsb)에서 연 내용은 아직 이 형식으로 저장할 수 없습니다. ODS나 CSV로 내보내 주세요.'));
        return exportXlsx(format);
      }
      if (format === 'csv') {
        commitEdit();
        // Separated text is written back in its own encoding and separator; a workbook
        // exported as text gets UTF-8 with a byte-order mark and commas.
        const { encoding, bom, sep } = textFormat || { encoding: 'utf-8', bom: true, sep: ',' };
        const body = `${toTsv(usedRows(view.sheet), sep)}\r\n`;
        let bytes;
        try {
          bytes = encodeText(body, encoding, bom);
        } catch (e) {
          if (!e.character) throw e;
          throw new Error(ctx.t.format('"{{0}}" 문자는 이 파일의 인코딩({{1}})으로 저장할 수 없습니다. 다른 이름으로 xlsx로 저장해 주세요.', [e.character, encoding]));
        }
        const charset = encoding === 'euc-kr' ? 'cp949' : encoding;
        return new Blob([bytes], { type: `${sep === '\t' ? 'text/tab-separated-values' : 'text/csv'};charset=${charset}` });
      }
      if (format === 'md') return new Blob([markdown()], { type: 'text/markdown' });
      if (format === 'json-md') return new Blob([JSON.stringify({ format: 'markdown', name: docName, markdown: markdown() })], { type: 'application/json' });
      throw new Error(`이 형식으로 내보낼 수 없습니다: ${format}`);
    },
    read() {
      if (!book) return { sheets: [] };
      return { name: docName, sheets: book.sheets.map((s) => ({ name: s.name, rows: usedRows(s) })) };
    },
    getSelection() {
      return { sheet: view.sheet ? view.sheet.name : null, range: rangeName(view.sel), values: view.sheet ? selectionRows() : [] };
    },
    tools: {
      'sheet.set': ({ ref, value, sheet } = {}) => {
        if (sheet !== undefined && book.sheets[sheet]) showSheet(sheet);
        const p = parseCell(ref);
        if (!p) throw new Error(`셀 주소가 올바르지 않습니다: ${ref}`);
        apply([{ r: p.r, c: p.c, after: entryCell(String(value ?? ''), p.r, p.c) }], 'tool');
        return { ref: cellName(p.r, p.c) };
      },
      'sheet.recalcStats': async () => {
        await calcQueue;
        return { ...(calcStats || {}), misses: [...calcMisses] };
      },
      'sheet.get': ({ ref } = {}) => {
        const p = parseCell(ref);
        if (!p) throw new Error(`셀 주소가 올바르지 않습니다: ${ref}`);
        const cell = view.sheet.get(p.r, p.c);
        const shown = book.display(cell);
        return { ref: cellName(p.r, p.c), value: cell ? cell.v : null, formula: cell && cell.f ? `=${cell.f}` : null, text: shown ? shown.text : '' };
      },
    },
    async execute(command, args = {}) {
      const selectRef = (ref) => { if (!ref) return; const [a, b] = String(ref).split(':'); const p = parseCell(a); const q = parseCell(b || a); if (p && q) { select(p.r, p.c); select(q.r, q.c, true); } };
      const sheetAt = (a) => { const i = a.name !== undefined ? book.sheets.findIndex((x) => x.name === a.name) : sheetIndex; if (i < 0) throw new Error(`${ctx.t('시트가 없습니다')}: ${a.name}`); return i; };
      switch (command) {
        case 'cell:set': return this.tools['sheet.set'](args);
        case 'undo': return undo();
        case 'redo': return redo();
        case 'freeze': toggleFreeze(); return true;
        case 'print': printPreview(); return true;
        case 'sort': return sortSelection({ descending: !!args.descending, header: args.header });
        case 'filter': return toggleFilter();
        case 'filter:column': { const p = parseCell(`${args.column}1`); return p ? filterColumn(p.c, args.values ?? null) : false; }
        case 'insert-rows': case 'delete-rows': case 'insert-cols': case 'delete-cols': {
          const [verb, what] = command.split('-');
          selectRef(args.ref);
          return insertOrDelete(what === 'rows' ? 'row' : 'col', verb === 'insert');
        }
        case 'merge': case 'unmerge': case 'insert-cells': case 'delete-cells': {
          selectRef(args.ref);
          return cellOps.execute(command, args);
        }
        case 'fill-down': case 'fill-right': selectRef(args.ref); return filler.fillDown(command === 'fill-down');
        case 'fill': { // {from: "A1:A2", to: "A1:A10"}: as the fill handle dragged from one to the other
          const [from, to] = [args.from, args.to].map((r) => { const [a, b] = String(r).split(':'); const p = parseCell(a); const q = parseCell(b || a); return p && q && { r1: p.r, c1: p.c, r2: q.r, c2: q.c }; });
          if (!from || !to) throw new Error(`${ctx.t('잘못된 범위')}: ${args.from} ${args.to}`);
          return filler.fill(from, to, !!args.ctrl);
        }
        case 'format': selectRef(args.ref); return formats.execute(args);
        // {ref: "B:D" or "3:5", width (characters) or height (points)}; -fit, -hide, -unhide
        case 'col-width': case 'row-height': case 'col-fit': case 'row-fit': case 'col-hide': case 'row-hide': case 'col-unhide': case 'row-unhide':
          return sizing.execute(command, args);
        // {name | index, x, y, w, h}: pixels at 100 %
        case 'object:place': case 'object:delete': case 'object:select': return objectEdits.execute(command, args);
        case 'sheet:add': return addSheetAt(args.at ?? book.sheets.length, args.name ?? freeSheetName(book));
        case 'sheet:rename': return renameSheetAt(sheetAt(args), args.to);
        case 'sheet:delete': return deleteSheetAt(sheetAt(args));
        case 'sheet:move': return moveSheetTo(sheetAt(args), Number(args.to));
        case 'sheet:hide': return setSheetState(sheetAt(args), 'hidden');
        case 'sheet:unhide': return setSheetState(sheetAt(args), 'visible');
        case 'sheet:tab-color': return setTabColor(sheetAt(args), args.color || '');
        case 'find': return findNext(String(args.text ?? ''), args);
        case 'replace-all': return replaceAll(String(args.text ?? ''), String(args.by ?? ''), args);
        case 'select': { const p = parseCell(args.ref); if (p) select(p.r, p.c); return !!p; }
        case 'sheet:show': { const i = book.sheets.findIndex((s) => s.name === args.name); if (i >= 0) showSheet(i); return i >= 0; }
        default: throw new Error(`알 수 없는 명령: ${command}`);
      }
    },
    undo: () => undo(),
    redo: () => redo(),
    setReadOnly(on) { readOnly = !!on; if (on) cancelEdit(); formulaBar.readOnly = readOnly; },
    setInteractionLock(on) { if (on) cancelEdit(); },
    applyLocale() { applyLocaleTexts(); updateBars(); },
    focus() { focusGrid(); },
    print: () => printPreview(),
    rename(name) { docName = name; },
    acknowledgeSaved() {},
    capture() {
      const data = canvas.toDataURL('image/png');
      return data.slice(data.indexOf(',') + 1);
    },
    dispose() {
      ro.disconnect();
      if (frame) cancelAnimationFrame(frame);
      if (client) client.dispose();
    },
  }, () => book);
}
