// The welcome document: a short PDF of our own that shows what the editor does
// and gives something to try each task on (text to search and highlight, a
// form to fill, a place to sign).
import { PDFDocument, rgb } from "pdf-lib";
import fontkit from "@pdf-lib/fontkit";

const FIXED_DATE = new Date(Date.UTC(2026, 0, 1));

const PAGES = [
  {
    title: "KAVU PDF에 오신 것을 환영합니다",
    lines: [
      "이 문서는 KAVU PDF 편집기로 무엇을 할 수 있는지 보여 줍니다.",
      "PDF는 이 기기 안에서만 열고 고칩니다. 어디에도 올리지 않습니다.",
      "",
      "보기: 확대·축소, 폭 맞춤, 쪽 맞춤, 페이지 번호, 미리보기 창",
      "찾기: 위의 찾기 칸에 '환영'을 입력하고 Enter를 누르세요.",
      "고르기: 글자를 끌어서 고르고 복사하거나 형광펜을 칠하세요.",
      "",
      "Welcome to KAVU PDF. Search, select, highlight and sign right here.",
    ],
  },
  {
    title: "페이지 정리와 서명",
    lines: [
      "돌리기: 이 페이지를 ↻ 단추로 돌려 보세요.",
      "지우기·빼내기: 필요 없는 페이지는 지우고, 필요한 페이지만 빼내세요.",
      "순서 바꾸기: 왼쪽 미리보기를 끌어서 옮기세요.",
      "합치기: 다른 PDF를 뒤에 이어 붙입니다.",
      "서명: 서명을 그리거나 이름을 입력한 뒤 아래 칸에 놓으세요.",
    ],
    sign: true,
  },
  {
    title: "양식, 메모, 글자 인식, 암호",
    lines: [
      "양식 채우기: 아래 칸에 이름을 넣고 동의에 표시하세요.",
      "메모: 메모 단추를 누른 뒤 페이지를 누르면 메모가 달립니다.",
      "글자 인식: 스캔한 페이지의 글자를 알아보아 찾을 수 있게 합니다.",
      "암호: PDF에 암호를 걸거나 풉니다.",
      "내보내기: PDF, TXT, PNG, Markdown으로 저장합니다.",
    ],
    form: true,
  },
];

export async function makeWelcomePdf(fontBytes) {
  const doc = await PDFDocument.create({ updateMetadata: false });
  doc.registerFontkit(fontkit);
  // Whole font: subsetting this CFF-flavoured font drops the Hangul outlines.
  const font = await doc.embedFont(fontBytes, { subset: false });
  doc.setTitle("KAVU PDF 둘러보기");
  doc.setProducer("KAVU PDF");
  doc.setCreator("KAVU PDF");
  doc.setCreationDate(FIXED_DATE);
  doc.setModificationDate(FIXED_DATE);
  const accent = rgb(0.85, 0.19, 0.15);
  PAGES.forEach((p, i) => {
    const page = doc.addPage([595, 842]);
    page.drawRectangle({ x: 0, y: 782, width: 595, height: 60, color: accent });
    page.drawText("KAVU PDF", { x: 40, y: 805, size: 22, font, color: rgb(1, 1, 1) });
    page.drawText(p.title, { x: 40, y: 730, size: 20, font, color: rgb(0.1, 0.1, 0.12) });
    let y = 690;
    for (const line of p.lines) {
      if (line) page.drawText(line, { x: 40, y, size: 12, font, color: rgb(0.2, 0.2, 0.24) });
      y -= 24;
    }
    if (p.sign) {
      page.drawRectangle({ x: 40, y: 360, width: 260, height: 90, borderColor: accent, borderWidth: 1 });
      page.drawText("서명", { x: 48, y: 432, size: 10, font, color: accent });
    }
    if (p.form) {
      const form = doc.getForm();
      page.drawText("이름", { x: 40, y: 456, size: 12, font });
      const name = form.createTextField("이름");
      name.addToPage(page, { x: 90, y: 450, width: 220, height: 24 });
      page.drawText("동의", { x: 40, y: 416, size: 12, font });
      const agree = form.createCheckBox("동의");
      agree.addToPage(page, { x: 90, y: 412, width: 16, height: 16 });
    }
    page.drawText(`${i + 1} / ${PAGES.length}`, { x: 530, y: 30, size: 10, font, color: rgb(0.5, 0.5, 0.5) });
  });
  return doc.save({ useObjectStreams: false });
}
