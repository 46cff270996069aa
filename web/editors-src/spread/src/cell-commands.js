// The ribbon's merge, unmerge, insert-cells and delete-cells commands. `api` gives the editor's
// state and its one-undo-step runner for changes of the sheet's structure.
import { coverMerges, geometry, merge, mergeList, shiftCells, shiftCellsProblem, unmerge, valuesLostByMerge } from './cells.js';

const ICONS = {
  merge: 'M3 5h18v14H3zM8 12h8M6 10l-2 2 2 2M18 10l2 2-2 2',
  unmerge: 'M3 5h18v14H3zM12 5v14M9 12H5M15 12h4',
  cellsAdd: 'M3 3h18v18H3zM9 9h6v6H9zM12 10v4M10 12h4',
  cellsDel: 'M3 3h18v18H3zM9 9h6v6H9zM10 12h4',
};

const INSERT_CHOICES = [['셀을 오른쪽으로 밀기', 'right'], ['셀을 아래로 밀기', 'down'], ['행 전체', 'rows'], ['열 전체', 'cols']];
const DELETE_CHOICES = [['셀을 왼쪽으로 밀기', 'left'], ['셀을 위로 밀기', 'up'], ['행 전체', 'rows'], ['열 전체', 'cols']];

export function cellCommands(api) {
  const { ctx, doc, element, menu } = api;

  function mergeSelection() {
    const sheet = api.sheet();
    const block = coverMerges(sheet, api.selBounds());
    if (block.r1 === block.r2 && block.c1 === block.c2) return false;
    // As common spreadsheet programs do: the user learns first that only one value stays.
    if (valuesLostByMerge(sheet, block).length && !doc.defaultView.confirm(ctx.t('병합하면 왼쪽 위 셀의 값만 남고 나머지 값은 지워집니다.'))) return false;
    const before = mergeList(sheet);
    return api.structural('merge', () => {
      for (const [r, c] of merge(sheet, block)) api.markEdited(sheet, r, c);
      api.push({ op: 'merges', sheet: api.index(sheet), text: mergeList(sheet) });
    }, (snap) => api.push({ op: 'merges', sheet: snap.sheets.indexOf(sheet), text: before }));
  }

  function unmergeSelection() {
    const sheet = api.sheet();
    const before = mergeList(sheet);
    return api.structural('unmerge', () => {
      if (!unmerge(sheet, api.selBounds())) return false;
      api.push({ op: 'merges', sheet: api.index(sheet), text: mergeList(sheet) });
    }, (snap) => api.push({ op: 'merges', sheet: snap.sheets.indexOf(sheet), text: before }));
  }

  // dir: right, down, left, up; rows and cols insert or delete whole ones.
  function shiftSelection(dir, insert) {
    if (dir === 'rows' || dir === 'cols') return api.insertOrDelete(dir === 'rows' ? 'row' : 'col', insert);
    const sheet = api.sheet();
    const block = api.selBounds();
    const problem = shiftCellsProblem(api.book(), sheet, block, dir);
    if (problem) { api.say(ctx.t(problem)); return false; }
    const before = mergeList(sheet);
    // Links, rule and validation ranges in the file move with the cells.
    const { axis, at, count, band } = geometry(block, dir);
    const shift = (i, n) => ({ op: 'shiftCells', sheet: i, at, count: n, text: `${axis} ${band[0]} ${band[1]}` });
    return api.structural(insert ? 'insert' : 'delete', () => {
      api.push(shift(api.index(sheet), count));
      const { touched, cells, names } = shiftCells(api.book(), sheet, block, dir);
      for (const [r, c] of touched) api.markEdited(sheet, r, c);
      api.markChanged({ cells, names });
      if (mergeList(sheet) !== before) api.push({ op: 'merges', sheet: api.index(sheet), text: mergeList(sheet) });
    }, (snap) => {
      api.push(shift(snap.sheets.indexOf(sheet), -count));
      if (mergeList(sheet) !== before) api.push({ op: 'merges', sheet: snap.sheets.indexOf(sheet), text: before });
    });
  }

  function choose(button, choices, insert) {
    menu.textContent = '';
    for (const [label, dir] of choices) {
      const b = doc.createElement('button');
      b.type = 'button';
      b.setAttribute('role', 'menuitem');
      b.dataset.shift = dir;
      b.textContent = ctx.t(label);
      b.addEventListener('click', () => { menu.hidden = true; shiftSelection(dir, insert); api.focus(); });
      menu.appendChild(b);
    }
    const box = element.getBoundingClientRect();
    const at = button.getBoundingClientRect();
    menu.hidden = false;
    menu.style.left = `${Math.min(at.left - box.left, box.width - menu.offsetWidth - 4)}px`;
    menu.style.top = `${at.bottom - box.top}px`;
    menu.querySelector('button').focus();
  }

  // The buttons join the ribbon after the row and column ones.
  const anchor = element.querySelector('[data-cmd="delete-cols"]');
  const made = [['merge', '셀 병합', ICONS.merge], ['unmerge', '셀 분할', ICONS.unmerge], ['insert-cells', '셀 삽입', ICONS.cellsAdd], ['delete-cells', '셀 삭제', ICONS.cellsDel]];
  let last = anchor;
  for (const [cmd, label, path] of made) {
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = 'ribbon-button';
    b.dataset.cmd = cmd;
    b.innerHTML = `<svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true"><path d="${path}" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"/></svg><span class="ribbon-label" data-t="${label}">${ctx.t(label)}</span>`;
    b.title = ctx.t(label);
    last.after(b);
    last = b;
  }
  element.querySelector('[data-cmd="merge"]').addEventListener('click', () => { mergeSelection(); api.focus(); });
  element.querySelector('[data-cmd="unmerge"]').addEventListener('click', () => { unmergeSelection(); api.focus(); });
  element.querySelector('[data-cmd="insert-cells"]').addEventListener('click', (e) => choose(e.currentTarget, INSERT_CHOICES, true));
  element.querySelector('[data-cmd="delete-cells"]').addEventListener('click', (e) => choose(e.currentTarget, DELETE_CHOICES, false));

  return {
    // execute('merge'|'unmerge') and execute('insert-cells'|'delete-cells', {shift}).
    execute(command, args = {}) {
      if (command === 'merge') return mergeSelection();
      if (command === 'unmerge') return unmergeSelection();
      const insert = command === 'insert-cells';
      const dir = args.shift || (insert ? 'down' : 'up');
      if (!(insert ? INSERT_CHOICES : DELETE_CHOICES).some(([, d]) => d === dir)) throw new Error(`${ctx.t('알 수 없는 방향')}: ${dir}`);
      return shiftSelection(dir, insert);
    },
  };
}
