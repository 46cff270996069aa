// The task finder's catalogue: what people come to do, in their words. Each task names its
// product, category, the formats it takes, search words (translated with the page) and extra
// synonyms per language, and the steps, which name the editors' own menus.

export const CATEGORIES = Object.freeze([
  Object.freeze({ key: '', label: '전체' }),
  Object.freeze({ key: 'open', label: '열어서 고치기' }),
  Object.freeze({ key: 'new', label: '새로 만들기' }),
  Object.freeze({ key: 'pdf', label: 'PDF 작업' }),
  Object.freeze({ key: 'out', label: '발표·내보내기' }),
]);

const PICK = '파일을 고릅니다';

const task = (id, product, category, title, desc, chips, words, synonyms, steps, make = false) => Object.freeze({
  id, product, category, title, desc, chips: Object.freeze(chips), words,
  synonyms: Object.freeze(synonyms), steps: Object.freeze(steps), make,
});

export const TASKS = Object.freeze([
  task('hwp', 'writer', 'open', '한글 문서 고치기', '한글(HWP·HWPX) 문서를 열어 바로 고칩니다', ['HWP', 'HWPX'],
    '한글 한컴 아래아 편집 수정', { en: ['hangul', 'hancom', 'korean', 'edit'], ja: ['ハングル', '韓国語', '編集'] },
    [PICK, '고친 뒤 [저장]을 누릅니다']),
  task('word', 'writer', 'open', '워드 문서 고치기', 'Word 문서(DOCX·DOC)를 열어 고칩니다', ['DOCX', 'DOC'],
    '워드 문서 편집 수정', { en: ['word', 'docx', 'doc', 'edit'], ja: ['ワード', '文書', '編集'] },
    [PICK, '고친 뒤 [저장]을 누릅니다']),
  task('excel', 'spread', 'open', '엑셀 표 고치기', '엑셀 통합 문서(XLSX·XLS·CSV)를 열어 고칩니다', ['XLSX', 'XLS', 'CSV'],
    '엑셀 표 스프레드시트 시트 수정', { en: ['excel', 'spreadsheet', 'sheet', 'xlsx', 'csv'], ja: ['エクセル', '表計算', 'シート'] },
    [PICK, '고친 뒤 [저장]을 누릅니다']),
  task('ppt', 'present', 'open', '파워포인트 고치기', '발표 자료(PPTX·PPT)를 열어 고칩니다', ['PPTX', 'PPT'],
    '파워포인트 피피티 슬라이드 발표 수정', { en: ['powerpoint', 'ppt', 'slides', 'deck'], ja: ['パワーポイント', 'スライド', 'プレゼン'] },
    [PICK, '고친 뒤 [저장]을 누릅니다']),
  task('pdf-text', 'pdf', 'open', 'PDF 글자 고치기', 'PDF 안의 글자를 바로 고칩니다', ['PDF'],
    '피디에프 글자 텍스트 수정 편집', { en: ['pdf', 'text', 'edit', 'typo'], ja: ['文字', 'テキスト', '編集'] },
    [PICK, '[편집]에서 [텍스트]를 누릅니다']),
  task('new-doc', 'writer', 'new', '새 문서 쓰기', '빈 문서에서 글을 씁니다', ['HWPX', 'DOCX', 'MD'],
    '새 문서 글쓰기 작성', { en: ['new', 'document', 'write', 'blank'], ja: ['新規', '文書', '作成'] },
    [], true),
  task('new-sheet', 'spread', 'new', '새 표 만들기', '빈 통합 문서에서 표를 만듭니다', ['XLSX'],
    '새 표 엑셀 시트 만들기', { en: ['new', 'sheet', 'spreadsheet', 'table'], ja: ['新規', '表', 'シート'] },
    [], true),
  task('new-deck', 'present', 'new', '새 발표 자료 만들기', '빈 발표 자료에서 슬라이드를 만듭니다', ['PPTX'],
    '새 발표 슬라이드 피피티 만들기', { en: ['new', 'presentation', 'slides', 'deck'], ja: ['新規', 'プレゼン', 'スライド'] },
    [], true),
  task('sign', 'pdf', 'pdf', 'PDF에 서명하기', 'PDF에 손글씨 서명이나 도장을 넣습니다', ['PDF'],
    '서명 사인 도장 전자서명', { en: ['sign', 'signature', 'stamp'], ja: ['署名', 'サイン', 'はんこ'] },
    [PICK, '[서명]을 누르고 넣을 곳을 고릅니다']),
  task('merge', 'pdf', 'pdf', 'PDF 합치기', '여러 PDF를 하나로 합칩니다', ['PDF'],
    '합치기 병합 묶기', { en: ['merge', 'combine', 'join'], ja: ['結合', 'まとめる'] },
    [PICK, '[페이지]에서 [파일 추가]를 누릅니다']),
  task('extract', 'pdf', 'pdf', '페이지 빼내기·지우기', 'PDF에서 페이지를 빼내거나 지웁니다', ['PDF'],
    '페이지 추출 삭제 분리 나누기', { en: ['extract', 'delete', 'split', 'pages'], ja: ['抽出', '削除', '分割', 'ページ'] },
    [PICK, '[페이지]에서 페이지를 고릅니다']),
  task('form', 'pdf', 'pdf', '양식 채우기', 'PDF 신청서와 양식 칸을 채웁니다', ['PDF'],
    '양식 서식 신청서 입력', { en: ['form', 'fill', 'application'], ja: ['フォーム', '記入', '申請書'] },
    [PICK, '칸을 눌러 채운 뒤 저장합니다']),
  task('note', 'pdf', 'pdf', '메모·형광펜 달기', 'PDF에 메모와 형광펜을 답니다', ['PDF'],
    '메모 주석 형광펜 밑줄', { en: ['note', 'comment', 'highlight', 'annotate'], ja: ['メモ', '注釈', '蛍光ペン'] },
    [PICK, '[주석]에서 도구를 고릅니다']),
  task('ocr', 'pdf', 'pdf', '스캔 문서 글자 인식', '스캔한 PDF의 글자를 읽어 검색할 수 있게 합니다', ['PDF'],
    '스캔 글자 인식 문자 인식', { en: ['ocr', 'scan', 'recognize', 'text'], ja: ['スキャン', '文字認識', 'OCR'] },
    [PICK, '[도구]에서 [글자 인식]을 누릅니다']),
  task('lock', 'pdf', 'pdf', 'PDF 암호 걸기·풀기', 'PDF에 암호를 걸거나 풉니다', ['PDF'],
    '암호 비밀번호 잠금 보안', { en: ['password', 'encrypt', 'lock', 'unlock'], ja: ['パスワード', '暗号', 'ロック'] },
    [PICK, '[도구]에서 [암호]를 누릅니다']),
  task('show', 'present', 'out', '슬라이드 쇼로 발표하기', '발표 자료를 전체 화면으로 발표합니다', ['PPTX', 'PPT'],
    '슬라이드 쇼 발표 전체 화면', { en: ['slideshow', 'present', 'fullscreen'], ja: ['スライドショー', '発表', '全画面'] },
    [PICK, '[슬라이드 쇼]를 누릅니다']),
  task('to-pdf', 'writer', 'out', '문서를 PDF로 저장', '문서를 PDF로 내려받습니다', ['HWP', 'DOCX'],
    '변환 내보내기 피디에프 저장', { en: ['convert', 'export', 'pdf', 'save'], ja: ['変換', '書き出し', '保存'] },
    [PICK, '[파일]에서 [PDF로 내보내기]를 누릅니다']),
  task('to-img', 'spread', 'out', '표를 이미지로 저장', '표를 그림 파일로 내려받습니다', ['XLSX', 'PNG'],
    '이미지 그림 캡처 내보내기', { en: ['image', 'picture', 'png', 'export'], ja: ['画像', '書き出し', 'PNG'] },
    [PICK, '[파일]에서 [이미지로 내보내기]를 누릅니다']),
]);

export const POPULAR = Object.freeze(['hwp', 'sign', 'excel', 'merge', 'new-doc']);

export const taskById = (id) => TASKS.find((x) => x.id === id) || null;
