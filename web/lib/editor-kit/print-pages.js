// Printing pages as pictures through a hidden frame of the editor's own: each page one picture at
// its paper's size, one page per sheet of paper, then the frame's print(). The web view prints
// the frame alone, so the editor around it never reaches the paper; the frame and the pictures
// go a moment after the print dialog returns.
//
//   printPages(document, {
//     count,                       // pages
//     picture: async (i) => blob,  // page i drawn (PNG, JPEG …)
//     size: (i) => ({width, height}),  // page i on paper, CSS lengths ("210mm", "595pt"); height optional
//     paper: {width, height},      // the paper every page shares, when it is one (CSS lengths)
//     className,                   // the frame's class, for the editor's own tests
//   })  // → true once print() was called
export async function printPages(doc, { count, picture, size, paper = null, className = '' }) {
  const frame = doc.createElement('iframe');
  if (className) frame.className = className;
  frame.title = 'print';
  frame.setAttribute('aria-hidden', 'true');
  frame.style.cssText = 'position:fixed;width:0;height:0;border:0;left:-10px;top:-10px';
  doc.body.append(frame);
  const urls = [];
  try {
    const d = frame.contentDocument;
    d.open();
    d.write(`<!doctype html><html><head><style>@page{${paper ? `size:${paper.width} ${paper.height};` : ''}margin:0}body{margin:0}img{display:block;page-break-after:always;break-after:page}img:last-child{page-break-after:auto;break-after:auto}</style></head><body></body></html>`);
    d.close();
    for (let i = 0; i < count; i++) {
      const blob = await picture(i);
      const img = d.createElement('img');
      urls.push((img.src = URL.createObjectURL(blob)));
      const s = size(i);
      img.style.width = s.width;
      if (s.height) img.style.height = s.height;
      await img.decode().catch(() => undefined);
      d.body.append(img);
    }
    frame.contentWindow.focus();
    frame.contentWindow.print();
    return true;
  } finally {
    setTimeout(() => {
      frame.remove();
      urls.forEach((u) => URL.revokeObjectURL(u));
    }, 1000);
  }
}
