// Fixtures made by an independent PDF library, so the editor's own writer
// never grades itself.
import { PDFDocument, StandardFonts, rgb } from "pdf-lib";

export async function textPdf(pages = 3, label = "Page") {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 0; i < pages; i++) {
    const page = doc.addPage([300 + i * 10, 400]);
    page.drawText(`${label} ${i + 1} alpha`, { x: 30, y: 350, size: 18, font, color: rgb(0, 0, 0) });
    page.drawText("The quick brown fox", { x: 30, y: 300, size: 12, font });
  }
  return doc.save({ useObjectStreams: false });
}

export async function formPdf() {
  const doc = await PDFDocument.create();
  const page = doc.addPage([400, 400]);
  const form = doc.getForm();
  const name = form.createTextField("name");
  name.addToPage(page, { x: 50, y: 300, width: 200, height: 24 });
  const agree = form.createCheckBox("agree");
  agree.addToPage(page, { x: 50, y: 250, width: 16, height: 16 });
  const city = form.createDropdown("city");
  city.addOptions(["Seoul", "Busan"]);
  city.addToPage(page, { x: 50, y: 200, width: 120, height: 24 });
  return doc.save({ useObjectStreams: false });
}
