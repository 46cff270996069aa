// The WebKit presentation fix on a real layout engine: shifts move into margins and alignment;
// the application pages start it for presentation tabs on WebKit, beside the PDF panel rule.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useSite } from '../support/site.mjs';
import { bundleTestEditors } from '../support/editors.mjs';
import { phoneEngineSource } from '../fixtures/phone-engine.mjs';

const site = useSite({
  overlays: async () => (await bundleTestEditors(['slides'], phoneEngineSource, { name: 'kavu-slides-editors-' })).overlays,
});

test('relative paragraphs and glyphs inside foreign objects lose their shift, once', async () => {
  const page = await site.browser.newPage();
  await page.goto(site.origin + '/licenses.html');
  const got = await page.evaluate(async () => {
    const { watchSlides } = await import('/v/72f2c8a142/app/webkit-slides.js');
    const host = document.createElement('div');
    host.innerHTML = `<svg width="400" height="300"><foreignObject width="400" height="300">
      <div xmlns="http://www.w3.org/1999/xhtml"><p class="slide-paragraph" style="position:relative;top:12px;margin:4px 0 6px">a</p>
      <span class="kavu-line-glyph" style="position:relative;top:-3px">b</span></div></foreignObject></svg>
      <p class="slide-paragraph" style="position:relative;top:5px">outside</p>`;
    document.body.append(host);
    watchSlides(host);
    const p = host.querySelector('foreignObject .slide-paragraph');
    const g = host.querySelector('.kavu-line-glyph');
    const first = [p.style.position, p.style.top, p.style.marginTop, p.style.marginBottom, g.style.position, g.style.lineHeight, g.style.verticalAlign];
    // The editor shifts the paragraph again: the fix starts from the first margins.
    p.style.position = 'relative';
    p.style.top = '20px';
    await new Promise((r) => setTimeout(r, 50));
    const again = [p.style.marginTop, p.style.marginBottom];
    const outside = host.querySelector(':scope > p').style.position;
    return { first, again, outside };
  });
  assert.deepEqual(got.first, ['static', '', '16px', '-6px', 'static', '0', '3px']);
  assert.deepEqual(got.again, ['24px', '-14px']);
  assert.equal(got.outside, 'relative');
  await page.close();
});

test('the application pages watch presentation tabs on WebKit only and hide an empty PDF panel', async () => {
  for (const [vendor, fixed] of [['Apple Computer, Inc.', 'static'], ['Google Inc.', 'relative']]) {
    const { context, page } = await site.koreanPage({ native: false });
    await context.addInitScript((v) => Object.defineProperty(Navigator.prototype, 'vendor', { get: () => v }), vendor);
    await page.goto(site.origin + '/');
    await page.waitForFunction(() => window.KavuSuiteTabs);
    const got = await page.evaluate(async () => {
      const key = await window.KavuSuiteTabs.open(new File(['x'], 'deck.pptx'));
      const host = document.getElementById(`editor-${key}`);
      host.querySelector('.editor-mount').insertAdjacentHTML('beforeend', `<svg width="200" height="100"><foreignObject width="200" height="100">
        <p xmlns="http://www.w3.org/1999/xhtml" class="slide-paragraph" style="position:relative;top:12px">a</p></foreignObject></svg>
        <div class="site-pdf-empty"><nav class="pdf-nav">pages</nav></div>`);
      await new Promise((r) => setTimeout(r, 50));
      return [host.querySelector('.slide-paragraph').style.position, getComputedStyle(host.querySelector('.pdf-nav')).display];
    });
    assert.deepEqual(got, [fixed, 'none'], vendor);
    await context.close();
  }
});
