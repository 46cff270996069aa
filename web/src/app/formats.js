// The one place that lists what the site opens. Everything else (the file input's accept list,
// the drop box text, the chooser filters, engine routing) is derived from these two tables.

export const RAILS = Object.freeze([
  { key: 'writer', name: 'KAVU Writer', kind: '문서', formats: ['hwp', 'hwpx', 'docx', 'doc', 'md', 'jtd'] },
  { key: 'spread', name: 'KAVU Spread', kind: '표 계산', formats: ['xlsx', 'xls', 'csv', 'ods'] },
  { key: 'present', name: 'KAVU Present', kind: '발표', formats: ['pptx', 'ppt', 'odp'] },
  { key: 'pdf', name: 'KAVU PDF', kind: 'PDF', formats: ['pdf'] },
].map(Object.freeze));

const family = (rail, engine, name, keep, convert, note = '', homeNote = '') =>
  Object.freeze({ rail, engine, name, keep: Object.freeze(keep), convert: Object.freeze(convert), note, homeNote });

export const FAMILIES = Object.freeze([
  family('writer', 'hwp', '한글', ['hwp', 'hwpx'], []),
  family('writer', 'writer', '워드', ['docx', 'dotx', 'docm', 'dotm'], ['doc', 'dot'], 'DOC·DOT는 DOCX 사본으로 엽니다'),
  family('writer', 'md', 'Markdown',
    ['md', 'markdown', 'mdown', 'mkd', 'mkdn', 'mdwn', 'mdtxt', 'mdtext', 'mdx'], [], '원문 그대로 저장합니다'),
  family('writer', 'jtd', '이치타로', ['jtd', 'jtt', 'jtdc', 'jttc'], [], 'DOCX로도 저장할 수 있습니다'),
  family('writer', 'writer', '오픈 문서 (문서)', [], ['odt', 'ott']),
  family('writer', 'writer', '텍스트와 웹', [], ['txt', 'rtf', 'html', 'htm', 'hml']),
  family('spread', 'spread', '한셀', ['cell'], []),
  family('spread', 'spread', '엑셀', ['xlsx', 'xlsm', 'xlsb', 'xltx', 'xltm'], ['xls', 'xlt'], 'XLS·XLT는 XLSX 사본으로 엽니다'),
  family('spread', 'spread', 'CSV와 TSV', [], ['csv', 'tsv'], 'CSV로 내보낼 수도 있습니다'),
  family('spread', 'spread', '오픈 문서 (표)', [], ['ods', 'ots']),
  family('present', 'slides', '한쇼', ['show'], []),
  family('present', 'slides', '파워포인트', ['pptx', 'pptm', 'ppsx', 'ppsm', 'potx', 'potm'], ['ppt', 'pps', 'pot'],
    'PPT·PPS·POT는 PPTX 사본으로 엽니다'),
  family('present', 'slides', '오픈 문서 (발표)', [], ['odp', 'otp']),
  family('present', 'slides', 'Office 테마', [], ['thmx'], '발표 자료에 테마를 입힙니다', '발표 자료에 테마로 입혀져요.'),
  family('pdf', 'pdf', 'PDF', ['pdf'], [], '확장자가 없어도 PDF면 알아봅니다'),
]);

const extsOf = (f) => [...f.keep, ...f.convert];

export const EXT = Object.freeze(Object.fromEntries(FAMILIES.flatMap((f) => extsOf(f).map((e) => [e, f.engine]))));

export const COUNT = Object.freeze(Object.fromEntries(
  RAILS.map((r) => [r.key, FAMILIES.filter((f) => f.rail === r.key).reduce((n, f) => n + extsOf(f).length, 0)])));

export const TOTAL = Object.keys(EXT).length;

export const ACCEPT = Object.keys(EXT).map((e) => '.' + e).join(',');

export function acceptFor(key) {
  const exts = FAMILIES.filter((f) => f.rail === key || f.engine === key).flatMap(extsOf);
  return exts.length ? exts.map((e) => '.' + e).join(',') : ACCEPT;
}

export const FORMATS_TEXT = RAILS.map((r) => r.formats.map((f) => f.toUpperCase()).join('·')).join(' · ');
