// The mouse on the spreadsheet's grid and the print preview's form, for the page tests.

// The mouse at grid coordinates: (0, 0) is the grid box's top-left corner, where the headers
// meet. Call `at()` once the editor is mounted.
export function gridMouse(page) {
  let origin = [0, 0];
  const move = (x, y, o) => page.mouse.move(origin[0] + x, origin[1] + y, o);
  return {
    async at() { origin = await page.$eval('.sp-grid', (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top]; }); },
    move,
    click: (x, y, o) => page.mouse.click(origin[0] + x, origin[1] + y, o),
    dblclick: (x, y) => page.mouse.dblclick(origin[0] + x, origin[1] + y),
    // Pressed at one point, moved in steps, let go at another.
    async drag(x0, y0, x1, y1) {
      await move(x0, y0);
      await page.mouse.down();
      await move((x0 + x1) / 2, (y0 + y1) / 2, { steps: 4 });
      await move(x1, y1, { steps: 4 });
      await page.mouse.up();
    },
  };
}

// The print preview's page count, and one of its fields set as the user would.
export const printCount = (page) => page.$eval('.sp-print .sp-print-count', (o) => o.value);
export async function setPrintField(page, name, value) {
  await page.evaluate(([n, v]) => {
    const f = document.querySelector('.sp-print form').elements[n];
    if (f.type === 'checkbox') f.checked = v; else f.value = v;
    f.dispatchEvent(new Event('change', { bubbles: true }));
  }, [name, value]);
}
