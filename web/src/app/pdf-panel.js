// The PDF editor's navigation pane is empty while its welcome screen shows; hide it until a
// document is open. `root` is the PDF editor's root element; the welcome screen marks it with
// the class "site-pdf-empty".
const STYLE_ID = 'kavu-pdf-panel';
const RULE = '.site-pdf-empty .pdf-nav { display: none !important; }';

export function installPdfPanelRule(doc = document) {
  if (doc.getElementById(STYLE_ID)) return;
  const style = doc.createElement('style');
  style.id = STYLE_ID;
  style.textContent = RULE;
  (doc.head || doc.documentElement).appendChild(style);
}
