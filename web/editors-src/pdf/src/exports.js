// Text exports of a PDF: plain text, Markdown and the suite's JSON form of
// Markdown. Each takes the pages' extracted texts in order.

export const EXPORT_TYPES = {
  pdf: "application/pdf",
  txt: "text/plain;charset=utf-8",
  png: "image/png",
  md: "text/markdown;charset=utf-8",
  "json-md": "application/json",
};

export function isPdfBytes(bytes) {
  // Some producers put a few bytes of junk before the header; readers accept
  // the header within the first kilobyte.
  const head = new TextDecoder("latin1").decode(bytes.subarray(0, 1024));
  return head.includes("%PDF-");
}

export function baseName(name) {
  const file = String(name || "document").split(/[\\/]/).pop();
  const dot = file.lastIndexOf(".");
  return dot > 0 ? file.slice(0, dot) : file || "document";
}

const clean = (text) => String(text || "").replace(/\r\n?/g, "\n").replace(/[ \t]+\n/g, "\n").trim();

export function exportText(pages) {
  return pages.map(clean).join("\n\f\n") + "\n";
}

// Markdown special characters at line starts would turn plain PDF text into
// headings or lists; they are escaped.
function mdLine(line) {
  return line.replace(/^(\s*)([#>*+-]|\d+\.)(\s)/, "$1\\$2$3").replace(/([`*_[\]])/g, "\\$1");
}

export function pageMarkdown(text) {
  return clean(text)
    .split(/\n{2,}/)
    .map((para) => para.split("\n").map(mdLine).join("  \n"))
    .filter(Boolean)
    .join("\n\n");
}

export function exportMarkdown(name, pages) {
  const parts = ["# " + mdLine(baseName(name))];
  pages.forEach((text, i) => {
    parts.push(`## ${i + 1}`);
    const body = pageMarkdown(text);
    if (body) parts.push(body);
  });
  return parts.join("\n\n") + "\n";
}

export function exportJsonMd(name, pages) {
  return {
    format: "json-md",
    version: 1,
    title: baseName(name),
    markdown: exportMarkdown(name, pages),
    pages: pages.map((text, i) => ({ page: i + 1, markdown: pageMarkdown(text) })),
  };
}
