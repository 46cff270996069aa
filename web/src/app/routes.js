// Route data of the site: one entry per page the site can start on. The titles double as window
// titles, so they are kept exactly as published.

export const SITE = 'https://kavu.example';

export const COMPANY = Object.freeze({
  name: 'KAVU',
  legalName: 'KAVU',
  url: SITE,
  email: 'support@kavu.example',
  logo: SITE + '/icons/icon-512.png',
});

const route = (r) => Object.freeze({ ...r, keywords: Object.freeze(r.keywords), features: Object.freeze(r.features) });

export const ROUTES = Object.freeze({
  home: route({
    key: 'home',
    path: '/',
    page: 'index.html',
    name: 'KAVU Suite',
    title: 'KAVU Suite — 설치 없이 쓰는 무료 웹 오피스 | 한글·워드·엑셀·PPT·PDF 편집',
    description: '한글, 워드, 엑셀, 파워포인트, PDF 문서를 열고 고치고 저장합니다. 문서는 이 기기 안에서만 다룹니다.',
    heading: '문서는 여기서 열고, 여기서 고칩니다',
    lead: '한글·워드·엑셀·파워포인트·PDF를 하나의 창에서 다룹니다. 파일은 서버로 보내지 않습니다.',
    keywords: ['웹 오피스', '한글', 'HWP', '워드', 'DOCX', '엑셀', 'XLSX', '파워포인트', 'PPTX', 'PDF'],
    features: ['문서는 기기 안에서만 처리', '원래 형식 그대로 저장', '한 창에서 여러 문서를 탭으로'],
  }),
  writer: route({
    key: 'writer',
    path: '/writer',
    page: 'writer.html',
    name: 'KAVU Writer',
    title: 'KAVU Writer — 한글(HWP)·워드(DOCX) 문서 무료 온라인 편집 | KAVU Suite',
    description: '한글(HWP·HWPX), 워드(DOCX), Markdown, 이치타로 문서를 열어 고치고 원래 형식으로 저장합니다.',
    heading: '한글도 워드도, 고친 그대로 저장',
    lead: 'HWP·HWPX와 DOCX를 원래 형식으로 저장합니다. 옛 DOC 파일은 DOCX 사본으로 엽니다.',
    keywords: ['한글 편집', 'HWP', 'HWPX', '워드 편집', 'DOCX', 'Markdown', '이치타로'],
    features: ['HWP·HWPX 편집', 'DOCX 편집', 'Markdown 편집', 'PDF로 저장'],
  }),
  spread: route({
    key: 'spread',
    path: '/spread',
    page: 'spread.html',
    name: 'KAVU Spread',
    title: 'KAVU Spread — 엑셀(XLSX) 파일 무료 온라인 편집 | KAVU Suite',
    description: '엑셀(XLSX), 한셀(CELL), CSV 파일을 열어 수식과 서식을 고치고 저장합니다.',
    heading: '표 계산을 가볍게',
    lead: 'XLSX와 한셀 문서를 그대로 고치고, CSV로 내보낼 수도 있습니다.',
    keywords: ['엑셀 편집', 'XLSX', '한셀', 'CSV', '표 계산'],
    features: ['수식과 서식', 'CSV 가져오기·내보내기', '옛 XLS는 XLSX 사본으로'],
  }),
  present: route({
    key: 'present',
    path: '/present',
    page: 'present.html',
    name: 'KAVU Present',
    title: 'KAVU Present — 파워포인트(PPTX) 무료 온라인 편집·발표 | KAVU Suite',
    description: '파워포인트(PPTX)와 한쇼(SHOW) 발표 자료를 열어 고치고 슬라이드 쇼로 발표합니다.',
    heading: '고치고 바로 발표',
    lead: 'PPTX와 한쇼 문서를 고치고, 그 자리에서 슬라이드 쇼로 보여 줍니다.',
    keywords: ['파워포인트 편집', 'PPTX', '한쇼', '슬라이드 쇼', '발표'],
    features: ['슬라이드 편집', '슬라이드 쇼', '옛 PPT는 PPTX 사본으로'],
  }),
  pdf: route({
    key: 'pdf',
    path: '/pdf',
    page: 'pdf.html',
    name: 'KAVU PDF',
    title: 'KAVU PDF — PDF 서명·합치기·편집 무료 온라인 | KAVU Suite',
    description: 'PDF에 서명하고, 파일을 합치고, 페이지를 정리하고, 양식을 채웁니다.',
    heading: 'PDF 작업을 한곳에서',
    lead: '서명, 합치기, 페이지 정리, 양식 채우기, 글자 인식까지 기기 안에서 합니다.',
    keywords: ['PDF 편집', 'PDF 서명', 'PDF 합치기', 'PDF 양식', 'OCR'],
    features: ['서명', '합치기·나누기', '양식 채우기', '글자 인식'],
  }),
});

export const ROUTE_ORDER = Object.freeze(['home', 'writer', 'spread', 'present', 'pdf']);

// The route for a path's first part ("/writer", "/writer.html", "/pdf/"): anything else is home.
export function routeFor(path) {
  const first = String(path || '').replace(/^\/+/, '').split(/[/?#]/)[0].replace(/\.html$/, '');
  return ROUTES[first] && first !== 'home' ? ROUTES[first] : ROUTES.home;
}
