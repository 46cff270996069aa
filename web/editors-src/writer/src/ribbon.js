// The ribbon: file, clipboard-free formatting, paragraph, styles, insert and view groups.
// Pressed toggles carry aria-pressed; labels come from the editor catalog.
import { runPropsAt, paraPropsAt, findList } from './commands.js';
import { inTable } from './tables.js';
import { currentSetup, PAPER } from './pagesetup.js';
import { REVIEW_BUTTONS } from './review.js';

const SIZES = [8, 9, 10, 10.5, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72];
const FONTS = ['맑은 고딕', '바탕', '굴림', '돋움', 'Malgun Gothic', 'Calibri', 'Cambria', 'Times New Roman', 'Arial', 'MS Mincho', 'Meiryo'];

export function buildRibbon({ ctx, host, view, env, run }) {
  const doc = host.ownerDocument;
  const labelled = [];
  const group = (name) => {
    const g = doc.createElement('div');
    g.className = 'ribbon-group w-group';
    const rows = doc.createElement('div');
    rows.className = 'ribbon-rows';
    const label = doc.createElement('div');
    label.className = 'ribbon-group-name';
    labelled.push([label, name, 'text']);
    g.append(rows, label);
    host.appendChild(g);
    return rows;
  };
  const button = (parent, { label, glyph, command, arg, toggle, keep }) => {
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = 'ribbon-button w-btn';
    b.dataset.command = command;
    if (keep) b.dataset.kavuKeep = keep;
    const icon = doc.createElement('span');
    icon.className = 'w-glyph';
    if (ICONS[glyph]) icon.innerHTML = ICONS[glyph];
    else icon.textContent = glyph;
    b.appendChild(icon);
    labelled.push([b, label, 'title']);
    if (toggle) b.setAttribute('aria-pressed', 'false');
    b.addEventListener('mousedown', (e) => e.preventDefault()); // keep the document's selection
    b.addEventListener('click', () => Promise.resolve(run(command, typeof arg === 'function' ? arg() : arg)).catch((e) => ctx.emit('error', e)));
    parent.appendChild(b);
    return b;
  };
  const select = (parent, label, options, onChange) => {
    const s = doc.createElement('select');
    s.className = 'w-select';
    labelled.push([s, label, 'title']);
    for (const [value, text] of options) {
      const o = doc.createElement('option');
      o.value = value;
      o.textContent = text;
      s.appendChild(o);
    }
    s.addEventListener('change', () => Promise.resolve(onChange(s.value)).catch((e) => ctx.emit('error', e)));
    parent.appendChild(s);
    return s;
  };

  const file = group('파일');
  const save = ctx.saveButton();
  save.classList.add('w-save');
  file.appendChild(save);
  button(file, { label: '실행 취소 (Ctrl+Z)', glyph: '↶', command: 'undo' });
  button(file, { label: '다시 실행 (Ctrl+Y)', glyph: '↷', command: 'redo' });
  const printBtn = button(file, { label: '인쇄', glyph: 'print', command: 'print-document' });
  printBtn.dataset.kavuAction = 'print';

  const font = group('글꼴');
  const fontSel = select(font, '글꼴', FONTS.map((f) => [f, f]), (v) => run('font', v));
  const sizeSel = select(font, '글자 크기', SIZES.map((s) => [String(s), String(s)]), (v) => run('font-size', Number(v)));
  const bold = button(font, { label: '굵게 (Ctrl+B)', glyph: 'B', command: 'bold', toggle: true });
  const italic = button(font, { label: '기울임꼴 (Ctrl+I)', glyph: 'I', command: 'italic', toggle: true });
  const underline = button(font, { label: '밑줄 (Ctrl+U)', glyph: 'U', command: 'underline', toggle: true });
  const strike = button(font, { label: '취소선', glyph: 'S', command: 'strike', toggle: true });
  bold.classList.add('w-b'); italic.classList.add('w-i'); underline.classList.add('w-u'); strike.classList.add('w-s');
  const color = doc.createElement('input');
  color.type = 'color';
  color.className = 'w-color';
  labelled.push([color, '글자 색', 'title']);
  color.addEventListener('change', () => run('color', color.value));
  font.appendChild(color);

  const para = group('단락');
  const aligns = [
    button(para, { label: '왼쪽 맞춤', glyph: 'align-left', command: 'align-left', toggle: true }),
    button(para, { label: '가운데 맞춤', glyph: 'align-center', command: 'align-center', toggle: true }),
    button(para, { label: '오른쪽 맞춤', glyph: 'align-right', command: 'align-right', toggle: true }),
    button(para, { label: '양쪽 맞춤', glyph: 'align-justify', command: 'align-justify', toggle: true }),
  ];
  const bullets = button(para, { label: '글머리 기호', glyph: '•', command: 'bullets', toggle: true });
  const numbers = button(para, { label: '번호 매기기', glyph: '1.', command: 'numbering', toggle: true });

  const stylesGroup = group('스타일');
  const styleSel = select(stylesGroup, '스타일', [], (v) => run('style', v));

  const insert = group('삽입');
  button(insert, { label: '표', glyph: 'table', command: 'insert-table', arg: { rows: 2, cols: 3 } });
  button(insert, { label: '쪽 나누기', glyph: 'page-break', command: 'page-break' });
  button(insert, { label: '머리글', glyph: 'header', command: 'header-add' });
  button(insert, { label: '바닥글', glyph: 'footer', command: 'footer-add' });
  button(insert, { label: '쪽 번호', glyph: '#', command: 'insert-page-number' });
  button(insert, { label: '그림', glyph: 'picture', command: 'insert-picture' });

  const setup = group('페이지 설정');
  const paperSel = select(setup, '용지 크기', Object.keys(PAPER).map((k) => [k, k]), (v) => run('page-setup', { size: v }));
  const orientSel = select(setup, '용지 방향', [['portrait', '세로'], ['landscape', '가로']], (v) => run('page-setup', { orient: v }));
  const marginSel = select(setup, '여백', [['normal', '보통'], ['narrow', '좁게'], ['moderate', '중간'], ['wide', '넓게']], (v) => run('page-setup', { margins: v }));
  paperSel.dataset.setup = 'size';
  orientSel.dataset.setup = 'orient';
  marginSel.dataset.setup = 'margins';
  for (const sel of [orientSel, marginSel]) for (const o of sel.options) labelled.push([o, o.textContent, 'text']);

  const tableGroup = group('표');
  const tableButtons = [
    button(tableGroup, { label: '위에 행 삽입', glyph: 'row-above', command: 'table-row-above' }),
    button(tableGroup, { label: '아래에 행 삽입', glyph: 'row-below', command: 'table-row-below' }),
    button(tableGroup, { label: '행 삭제', glyph: 'row-delete', command: 'table-row-delete' }),
    button(tableGroup, { label: '왼쪽에 열 삽입', glyph: 'col-left', command: 'table-col-left' }),
    button(tableGroup, { label: '오른쪽에 열 삽입', glyph: 'col-right', command: 'table-col-right' }),
    button(tableGroup, { label: '열 삭제', glyph: 'col-delete', command: 'table-col-delete' }),
    button(tableGroup, { label: '셀 병합', glyph: 'merge', command: 'table-merge' }),
    button(tableGroup, { label: '셀 분할', glyph: 'split', command: 'table-split' }),
  ];

  const reviewGroup = group('검토');
  for (const b of REVIEW_BUTTONS) button(reviewGroup, b);

  const editing = group('편집');
  button(editing, { label: '찾기 (Ctrl+F)', glyph: 'find', command: 'find' });
  button(editing, { label: '바꾸기 (Ctrl+H)', glyph: 'replace', command: 'replace' });

  const viewGroup = group('보기');
  button(viewGroup, { label: '축소', glyph: '−', command: 'zoom-out', keep: 'zoom' });
  button(viewGroup, { label: '확대', glyph: '+', command: 'zoom-in', keep: 'zoom' });

  const api = {
    setStyles(styles) {
      styleSel.textContent = '';
      const list = Object.entries((styles && styles.p) || {}).filter(([, s]) => s.name);
      // Headings and the body style first, as Word's gallery shows them.
      list.sort(([, a], [, b]) => rank(a.name) - rank(b.name) || a.name.localeCompare(b.name));
      for (const [id, s] of list.slice(0, 40)) {
        const o = doc.createElement('option');
        o.value = id;
        o.textContent = ctx.t(displayName(s.name));
        styleSel.appendChild(o);
      }
    },
    refresh(state) {
      const r = runPropsAt(state, env.styles);
      const p = paraPropsAt(state, env.styles);
      const press = (b, on) => b.setAttribute('aria-pressed', on ? 'true' : 'false');
      press(bold, !!r.b);
      press(italic, !!r.i);
      press(underline, !!r.u && r.u !== 'none');
      press(strike, !!r.s);
      const jc = p.jc === 'both' || p.jc === 'distribute' ? 'justify' : p.jc === 'center' ? 'center' : p.jc === 'right' || p.jc === 'end' ? 'right' : 'left';
      aligns.forEach((b, i) => press(b, ['left', 'center', 'right', 'justify'][i] === jc));
      press(bullets, !!p.numId && p.numId === findList(env.styles.numbering, true));
      press(numbers, !!p.numId && p.numId === findList(env.styles.numbering, false));
      const size = r.sz ? r.sz / 2 : 10;
      if (![...sizeSel.options].some((o) => Number(o.value) === size)) {
        const o = doc.createElement('option');
        o.value = String(size);
        o.textContent = String(size);
        sizeSel.appendChild(o);
      }
      sizeSel.value = String(size);
      const face = r.fe || r.fa || '';
      if (face && ![...fontSel.options].some((o) => o.value === face)) {
        const o = doc.createElement('option');
        o.value = face;
        o.textContent = face;
        fontSel.appendChild(o);
      }
      fontSel.value = face;
      const table = inTable(state);
      for (const b of tableButtons) b.disabled = !table;
      const now = currentSetup(env.section ? env.section() : {});
      paperSel.value = now.size;
      orientSel.value = now.orient;
      marginSel.value = now.margins;
      const ps = (p.own && p.own.ps) || (env.styles.styles && env.styles.styles.def) || '';
      if ([...styleSel.options].some((o) => o.value === ps)) styleSel.value = ps;
    },
    relabel() {
      for (const [el, text, how] of labelled) {
        const s = ctx.t(text);
        if (how === 'text') el.textContent = s;
        else {
          el.title = s;
          el.setAttribute('aria-label', s);
        }
      }
    },
  };
  api.relabel();
  return api;
}

const BUILT_IN = { Normal: '표준', 'heading 1': '제목 1', 'heading 2': '제목 2', 'heading 3': '제목 3', 'heading 4': '제목 4', Title: '제목', Subtitle: '부제', 'List Paragraph': '목록 단락', Quote: '인용' };
const displayName = (name) => BUILT_IN[name] || name;
function rank(name) {
  if (name === 'Normal') return 0;
  if (name === 'Title') return 1;
  const h = /^heading (\d)$/i.exec(name);
  return h ? 1 + Number(h[1]) : 20;
}

// Line icons (16 px, drawn in the text colour).
const lines = (rows) => `<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.5">${rows.map(([x1, x2], i) => `<line x1="${x1}" y1="${3 + i * 3.3}" x2="${x2}" y2="${3 + i * 3.3}"/>`).join('')}</svg>`;
const grid = (extra, path) => `<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.3"><path d="${path}"/>${extra}</svg>`;
const ICONS = {
  'align-left': lines([[1, 15], [1, 10], [1, 15], [1, 10]]),
  'align-center': lines([[1, 15], [4, 12], [1, 15], [4, 12]]),
  'align-right': lines([[1, 15], [6, 15], [1, 15], [6, 15]]),
  'align-justify': lines([[1, 15], [1, 15], [1, 15], [1, 15]]),
  print: '<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.3"><rect x="4" y="1.5" width="8" height="4"/><rect x="1.5" y="5.5" width="13" height="6" rx="1"/><rect x="4" y="9.5" width="8" height="5"/></svg>',
  table: '<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.3"><rect x="1.5" y="2.5" width="13" height="11"/><line x1="1.5" y1="6.5" x2="14.5" y2="6.5"/><line x1="1.5" y1="10" x2="14.5" y2="10"/><line x1="6" y1="2.5" x2="6" y2="13.5"/><line x1="10.3" y1="2.5" x2="10.3" y2="13.5"/></svg>',
  'row-above': grid('<path d="M8 1v5M5.5 3.5h5"/>', 'M1.5 8.5h13v6h-13z M1.5 11.5h13'),
  'row-below': grid('<path d="M8 10v5M5.5 12.5h5"/>', 'M1.5 1.5h13v6h-13z M1.5 4.5h13'),
  'row-delete': grid('<path d="M5 11l6 4M11 11l-6 4"/>', 'M1.5 1.5h13v8h-13z M1.5 5.5h13'),
  'col-left': grid('<path d="M1 8h5M3.5 5.5v5"/>', 'M8.5 1.5h6v13h-6z M11.5 1.5v13'),
  'col-right': grid('<path d="M10 8h5M12.5 5.5v5"/>', 'M1.5 1.5h6v13h-6z M4.5 1.5v13'),
  'col-delete': grid('<path d="M11 5l4 6M15 5l-4 6"/>', 'M1.5 1.5h8v13h-8z M5.5 1.5v13'),
  header: grid('<path d="M3.5 4.5h9"/>', 'M1.5 1.5h13v13h-13z M1.5 7h13'),
  footer: grid('<path d="M3.5 11.5h9"/>', 'M1.5 1.5h13v13h-13z M1.5 9h13'),
  split: grid('<path d="M8 2.5v11M1.5 8h13"/>', 'M1.5 2.5h13v11h-13z'),
  merge: grid('<path d="M4 8h8M10 6l2 2-2 2M6 6l-2 2 2 2"/>', 'M1.5 2.5h13v11h-13z'),
  find: '<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.5"><circle cx="6.5" cy="6.5" r="4.5"/><line x1="10" y1="10" x2="14.5" y2="14.5"/></svg>',
  replace: '<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.4"><path d="M2 5h9l-2.5-2.5M14 11H5l2.5 2.5"/></svg>',
  picture: '<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.3"><rect x="1.5" y="2.5" width="13" height="11" rx="1"/><circle cx="5.5" cy="6" r="1.3"/><path d="M2 12l4-4 3 3 2-2 3.5 3.5"/></svg>',
  'page-break': '<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.3"><path d="M3 1.5v4h10v-4M3 14.5v-4h10v4"/><line x1="1" y1="8" x2="15" y2="8" stroke-dasharray="2 1.5"/></svg>',
};
