// The studio's title row and ribbon. Large buttons and the two-row groups use the class names of
// the suite's shared ribbon styles; buttons a permission can hide carry data-kavu-action.

import { GLYPHS, icon as svgIcon } from '../../../../lib/editor-kit/icon.js';

const ICONS = {
  ...GLYPHS,
  open: 'M4 19V5h6l2 2h8v12zM4 11h16',
  undo: 'M9 14L4 9l5-5M4 9h11a5 5 0 0 1 0 10h-3',
  redo: 'M15 14l5-5-5-5M20 9H9a5 5 0 0 0 0 10h3',
  zoomIn: 'M11 18a7 7 0 1 1 0-14 7 7 0 0 1 0 14zM16 16l4 4M8 11h6M11 8v6',
  zoomOut: 'M11 18a7 7 0 1 1 0-14 7 7 0 0 1 0 14zM16 16l4 4M8 11h6',
  fit: 'M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5',
  table: 'M4 5h16v14H4zM4 10h16M4 15h16M9 5v14M15 5v14',
  picture: 'M4 5h16v14H4zM4 16l5-5 4 4 3-3 4 4M15 9h.01',
  footnote: 'M5 6h10M5 10h10M5 14h6M17 13v5M15 15h4',
  rowAbove: 'M4 11h16v8H4zM4 15h16M12 3v6M9 6h6',
  rowBelow: 'M4 5h16v8H4zM4 9h16M12 15v6M9 18h6',
  colLeft: 'M11 4h8v16h-8zM15 4v16M3 12h6M6 9v6',
  colRight: 'M5 4h8v16H5zM9 4v16M15 12h6M18 9v6',
  rowDelete: 'M4 5h16v8H4zM4 9h16M9 16l6 5M15 16l-6 5',
  colDelete: 'M5 4h8v16H5zM9 4v16M16 9l5 6M21 9l-5 6',
  merge: 'M4 5h16v14H4zM8 12h8M14 10l2 2-2 2M10 10l-2 2 2 2',
  split: 'M4 5h16v14H4zM12 5v14M7 12h3M17 12h-3',
  borders: 'M4 4h16v16H4zM12 4v16M4 12h16',
  shade: 'M4 4h16v16H4zM4 4l16 16M10 4l10 10M4 10l10 10',
  pageSetup: 'M6 3h9l4 4v14H6zM15 3v4h4M9 12h7M9 16h7',
  header: 'M5 3h14v18H5zM8 7h8',
  footer: 'M5 3h14v18H5zM8 17h8',
  more: 'M6 12h.01M12 12h.01M18 12h.01',
};

const icon = (name) => svgIcon(ICONS[name]);

const SIZES = [8, 9, 10, 10.5, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48, 72];
const EXPORTS = [['hwp', '한글 문서 (.hwp)'], ['hwpx', '한글 문서 (.hwpx)'], ['md', 'Markdown (.md)'], ['json-md', 'JSON Markdown (.json)']];

export function buildRibbon({ el, t, run }) {
  const labelled = [];
  // 'noop': a button that only opens its own menu or panel.
  const go = (cmd, arg) => () => { if (cmd !== 'noop') Promise.resolve(run(cmd, arg)).catch((e) => console.error(e)); };

  const button = (key, label, cmd, { large = false, shortcut = '', action = '', toggle = false, arg } = {}) => {
    const b = el('button', {
      type: 'button',
      class: `ribbon-button hwp-${key}${large ? ' is-large' : ''}`,
      'data-cmd': cmd,
      'data-kavu-action': action || false,
      'aria-pressed': toggle ? 'false' : false,
      onclick: go(cmd, arg),
    }, [icon(key)]);
    if (large) b.append(el('span', { class: 'ribbon-label' }));
    labelled.push({ b, label, shortcut, large });
    return b;
  };
  const group = (nameKo, rows) => {
    const name = el('span', { class: 'ribbon-group-name' });
    labelled.push({ b: name, label: nameKo, text: true });
    return el('div', { class: 'ribbon-group' }, [...rows, name]);
  };

  const fileName = el('span', { id: 'filename', class: 'hwp-filename' });
  const open = button('open', '열기', 'file:open', { large: true, shortcut: 'Ctrl+O', action: 'open' });
  const save = button('save', '저장', 'file:save', { large: true, shortcut: 'Ctrl+S', action: 'download' });
  const print = button('print', '인쇄', 'file:print', { large: true, shortcut: 'Ctrl+P', action: 'print' });
  const menu = el('div', { class: 'hwp-menu', role: 'menu', hidden: true });
  const items = EXPORTS.map(([f, label]) => {
    const b = el('button', { type: 'button', role: 'menuitem', 'data-format': f, onclick: () => { menu.hidden = true; go('file:export', f)(); } });
    labelled.push({ b, label, text: true });
    return b;
  });
  menu.append(...items);
  const exportBtn = button('export', '내보내기', 'noop', { large: true, action: 'download' });
  exportBtn.onclick = () => { menu.hidden = !menu.hidden; };
  document.addEventListener('pointerdown', (e) => { if (!exportBtn.parentElement.contains(e.target)) menu.hidden = true; });
  const undo = button('undo', '되돌리기', 'edit:undo', { shortcut: 'Ctrl+Z' });
  const redo = button('redo', '다시 실행', 'edit:redo', { shortcut: 'Ctrl+Y' });

  const bold = button('bold', '굵게', 'format:bold', { shortcut: 'Ctrl+B', toggle: true });
  const italic = button('italic', '기울임', 'format:italic', { shortcut: 'Ctrl+I', toggle: true });
  const underline = button('underline', '밑줄', 'format:underline', { shortcut: 'Ctrl+U', toggle: true });
  const strike = button('strike', '취소선', 'format:strike', { toggle: true });
  const size = el('select', { class: 'hwp-size', onchange: (e) => go('format:size', e.target.value)() });
  for (const s of SIZES) size.append(el('option', { value: String(s), text: String(s) }));
  labelled.push({ b: size, label: '글자 크기' });
  const color = el('input', { type: 'color', class: 'hwp-color', value: '#000000', onchange: (e) => go('format:color', e.target.value)() });
  labelled.push({ b: color, label: '글자 색' });
  const aligns = ['left', 'center', 'right', 'justify'].map((a) =>
    button(a, { left: '왼쪽 정렬', center: '가운데 정렬', right: '오른쪽 정렬', justify: '양쪽 정렬' }[a], 'format:align', { arg: a, toggle: true }));

  const find = button('find', '찾기', 'edit:find', { large: true, shortcut: 'Ctrl+F' });
  find.setAttribute('data-kavu-keep', 'search');
  const zoomOut = button('zoomOut', '축소', 'view:zoom-out', { shortcut: 'Ctrl+-' });
  const zoomIn = button('zoomIn', '확대', 'view:zoom-in', { shortcut: 'Ctrl+=' });
  const fit = button('fit', '폭 맞춤', 'view:fit-width');
  for (const b of [zoomOut, zoomIn, fit]) b.setAttribute('data-kavu-keep', 'zoom');
  const zoomBox = el('select', { class: 'hwp-zoom', 'data-kavu-keep': 'zoom', onchange: (e) => go('view:zoom', e.target.value)() });
  for (const z of [50, 75, 90, 100, 125, 150, 200, 300]) zoomBox.append(el('option', { value: String(z), text: `${z}%` }));
  labelled.push({ b: zoomBox, label: '확대/축소' });

  const style = el('select', { class: 'hwp-style', onchange: (e) => go('format:style', e.target.value)() });
  labelled.push({ b: style, label: '스타일' });

  const table = button('table', '표', 'insert:table', { large: true });
  const picture = button('picture', '그림', 'insert:picture', { large: true });
  const footnote = button('footnote', '각주', 'insert:footnote');
  const rowAbove = button('rowAbove', '위에 줄 추가', 'table:row-above');
  const rowBelow = button('rowBelow', '아래에 줄 추가', 'table:row-below');
  const colLeft = button('colLeft', '왼쪽에 칸 추가', 'table:col-left');
  const colRight = button('colRight', '오른쪽에 칸 추가', 'table:col-right');
  const rowDelete = button('rowDelete', '줄 지우기', 'table:row-delete');
  const colDelete = button('colDelete', '칸 지우기', 'table:col-delete');
  const merge = button('merge', '셀 합치기', 'table:merge');
  const split = button('split', '셀 나누기', 'table:split');
  const borders = button('borders', '셀 테두리', 'table:borders', { arg: 'all' });
  const noBorders = button('borders', '테두리 없음', 'table:borders', { arg: 'none' });
  noBorders.classList.add('is-none');
  const shade = el('input', { type: 'color', class: 'hwp-shade', value: '#ffffff', onchange: (e) => go('table:shade', e.target.value)() });
  labelled.push({ b: shade, label: '셀 배경색' });
  const pageSetup = button('pageSetup', '편집 용지', 'page:setup', { large: true });
  const header = button('header', '머리말', 'page:header');
  const footer = button('footer', '꼬리말', 'page:footer');

  const row = (...c) => el('div', { class: 'ribbon-row' }, c);
  const groups = [
    group('파일', [open, save, print, el('div', { class: 'hwp-export-box' }, [exportBtn, menu])]),
    group('편집', [el('div', { class: 'ribbon-rows' }, [row(undo), row(redo)])]),
    group('글자', [el('div', { class: 'ribbon-rows' }, [row(size, color), row(bold, italic, underline, strike)])]),
    group('문단', [el('div', { class: 'ribbon-rows' }, [row(aligns[0], aligns[1], aligns[2], aligns[3]), row(style)])]),
    group('삽입', [table, picture, el('div', { class: 'ribbon-rows' }, [row(footnote)])]),
    group('표', [el('div', { class: 'ribbon-rows' }, [row(rowAbove, rowBelow, colLeft, colRight, merge, borders, shade), row(rowDelete, colDelete, split, noBorders)])]),
    group('쪽', [pageSetup, el('div', { class: 'ribbon-rows' }, [row(header), row(footer)])]),
    group('찾기', [find]),
    group('보기', [el('div', { class: 'ribbon-rows' }, [row(zoomOut, zoomBox, zoomIn), row(fit)])]),
  ];
  // Groups that do not fit in one row move, from the last on, into the panel of a "more" button
  // at the row's end, where they keep their controls.
  const more = button('more', '더 보기', 'noop');
  more.setAttribute('aria-haspopup', 'true');
  more.setAttribute('aria-expanded', 'false');
  const overflow = el('div', { class: 'hwp-overflow', role: 'group', hidden: true });
  const moreBox = el('div', { class: 'hwp-more-box', hidden: true }, [more, overflow]);
  const showOverflow = (on) => { overflow.hidden = !on; more.setAttribute('aria-expanded', String(on)); };
  more.onclick = () => showOverflow(overflow.hidden);
  document.addEventListener('pointerdown', (e) => { if (!moreBox.contains(e.target)) showOverflow(false); });
  const ribbon = el('div', { class: 'hwp-ribbon', role: 'toolbar' }, [...groups, moreBox]);
  const element = el('header', { id: 'menu-bar', class: 'hwp-titlebar' }, [fileName, ribbon]);
  function fitRow() {
    const open = !overflow.hidden;
    overflow.hidden = true;
    moreBox.hidden = true;
    for (const g of groups) ribbon.insertBefore(g, moreBox);
    if (ribbon.scrollWidth > ribbon.clientWidth) {
      moreBox.hidden = false;
      for (let i = groups.length - 1; i > 0 && ribbon.scrollWidth > ribbon.clientWidth; i--) overflow.prepend(groups[i]);
    }
    overflow.hidden = !open || moreBox.hidden;
  }
  new ResizeObserver(() => fitRow()).observe(element);

  return {
    element,
    setName(n, isDirty) { fileName.textContent = n + (isDirty ? ' ●' : ''); },
    relabel() {
      for (const { b, label, shortcut, large, text } of labelled) {
        const l = t(label);
        if (text) { b.textContent = l; continue; }
        const title = shortcut ? `${l} (${shortcut})` : l;
        b.title = title;
        b.setAttribute('aria-label', title);
        if (large) b.querySelector('.ribbon-label').textContent = l;
      }
      fitRow();
    },
    setZoom(pct) {
      if (![...zoomBox.options].some((o) => o.value === String(pct))) {
        [...zoomBox.options].filter((o) => o.dataset.custom).forEach((o) => o.remove());
        const o = el('option', { value: String(pct), text: `${pct}%`, 'data-custom': '1' });
        zoomBox.prepend(o);
      }
      zoomBox.value = String(pct);
    },
    setStyles(list) {
      style.replaceChildren(...list.map((st) => el('option', { value: String(st.id), text: st.name })));
    },
    reflectStyle(id) { style.value = String(id); },
    reflect(p) {
      if (!p) return;
      bold.setAttribute('aria-pressed', String(!!p.bold));
      italic.setAttribute('aria-pressed', String(!!p.italic));
      underline.setAttribute('aria-pressed', String(!!p.underline));
      strike.setAttribute('aria-pressed', String(!!p.strikethrough));
      if (p.fontSize) {
        const pt = p.fontSize / 100;
        if (![...size.options].some((o) => Number(o.value) === pt)) size.append(el('option', { value: String(pt), text: String(pt) }));
        size.value = String(pt);
      }
      if (p.textColor) color.value = p.textColor;
    },
  };
}
