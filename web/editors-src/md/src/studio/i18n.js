// The studio's own texts, written in Korean and looked up by that text. The shared editor
// catalog, when the page has one for the language, is asked first.

const TEXTS = {
  en: {
    '저장': 'Save', '저장 (Ctrl+S)': 'Save (Ctrl+S)', '다른 이름으로 저장': 'Save As', '내보내기': 'Export',
    '인쇄': 'Print', '찾기': 'Find', '원문': 'Source', '나란히': 'Side by side', '미리보기': 'Preview',
    '읽기': 'Reading', '굵게': 'Bold', '기울임': 'Italic', '취소선': 'Strikethrough', '코드': 'Code',
    '링크': 'Link', '제목': 'Heading', '글머리 목록': 'Bulleted list', '번호 목록': 'Numbered list',
    '할 일 목록': 'Task list', '인용': 'Quote', '표': 'Table', '수식': 'Formula', '도표': 'Diagram',
    '줄': 'Ln', '칸': 'Col', '단어': 'words', '글자': 'characters', '저장 안 함': 'Not saved',
    '새 문서.md': 'New document.md', 'Markdown 원문 (.md)': 'Markdown source (.md)',
    '웹 페이지 (.html)': 'Web page (.html)', 'Word 문서 (.docx)': 'Word document (.docx)',
    '프레젠테이션 (.pptx)': 'Presentation (.pptx)', '텍스트 (.txt)': 'Plain text (.txt)',
    '원본 파일 그대로': 'Original file as opened', '도표를 그리지 못했습니다': 'Could not draw the diagram',
    '읽기 전용': 'Read only', '보기 방식': 'View', '서식': 'Formatting', 'UTF-8 아님': 'not UTF-8',
    '알 수 없는 명령': 'Unknown command', '원문 그대로 저장합니다': 'Saves the source exactly as it is',
  },
  ja: {
    '저장': '保存', '저장 (Ctrl+S)': '保存 (Ctrl+S)', '다른 이름으로 저장': '名前を付けて保存', '내보내기': 'エクスポート',
    '인쇄': '印刷', '찾기': '検索', '원문': 'ソース', '나란히': '左右に並べる', '미리보기': 'プレビュー',
    '읽기': '閲覧', '굵게': '太字', '기울임': '斜体', '취소선': '取り消し線', '코드': 'コード',
    '링크': 'リンク', '제목': '見出し', '글머리 목록': '箇条書き', '번호 목록': '番号付きリスト',
    '할 일 목록': 'タスクリスト', '인용': '引用', '표': '表', '수식': '数式', '도표': '図',
    '줄': '行', '칸': '列', '단어': '語', '글자': '文字', '저장 안 함': '未保存',
    '새 문서.md': '新規文書.md', 'Markdown 원문 (.md)': 'Markdown ソース (.md)',
    '웹 페이지 (.html)': 'Web ページ (.html)', 'Word 문서 (.docx)': 'Word 文書 (.docx)',
    '프레젠테이션 (.pptx)': 'プレゼンテーション (.pptx)', '텍스트 (.txt)': 'テキスト (.txt)',
    '원본 파일 그대로': '開いたときの元ファイル', '도표를 그리지 못했습니다': '図を描画できませんでした',
    '읽기 전용': '読み取り専用', '보기 방식': '表示', '서식': '書式', 'UTF-8 아님': 'UTF-8 以外',
    '알 수 없는 명령': '不明なコマンド', '원문 그대로 저장합니다': 'ソースをそのまま保存します',
  },
  'zh-CN': {
    '저장': '保存', '저장 (Ctrl+S)': '保存 (Ctrl+S)', '다른 이름으로 저장': '另存为', '내보내기': '导出',
    '인쇄': '打印', '찾기': '查找', '원문': '源文', '나란히': '并排', '미리보기': '预览',
    '읽기': '阅读', '굵게': '粗体', '기울임': '斜体', '취소선': '删除线', '코드': '代码',
    '링크': '链接', '제목': '标题', '글머리 목록': '项目符号列表', '번호 목록': '编号列表',
    '할 일 목록': '任务列表', '인용': '引用', '표': '表格', '수식': '公式', '도표': '图表',
    '줄': '行', '칸': '列', '단어': '词', '글자': '字符', '저장 안 함': '未保存',
    '새 문서.md': '新文档.md', 'Markdown 원문 (.md)': 'Markdown 源文 (.md)',
    '웹 페이지 (.html)': '网页 (.html)', 'Word 문서 (.docx)': 'Word 文档 (.docx)',
    '프레젠테이션 (.pptx)': '演示文稿 (.pptx)', '텍스트 (.txt)': '纯文本 (.txt)',
    '원본 파일 그대로': '打开时的原始文件', '도표를 그리지 못했습니다': '无法绘制图表',
    '읽기 전용': '只读', '보기 방식': '视图', '서식': '格式', 'UTF-8 아님': '非 UTF-8',
    '알 수 없는 명령': '未知命令', '원문 그대로 저장합니다': '按原文保存',
  },
};

/**
 * A lookup for a language, asking the shared catalog first: either its data ({catalog}) or a
 * lookup function that answers the text itself when it has no translation.
 */
export function translator(lang, shared) {
  const own = TEXTS[lang] || {};
  if (typeof shared === 'function') {
    return (s) => { const v = shared(s); return v !== s ? v : own[s] || s; };
  }
  const cat = (shared && shared.catalog) || {};
  return (s) => (Object.prototype.hasOwnProperty.call(cat, s) ? cat[s] : own[s] || s);
}
