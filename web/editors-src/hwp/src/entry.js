// Entry module of the HWP editor ("hwp/hwp.embed.js"). The editor runs its studio page in a
// same-origin frame inside the editor root; the frame finds its embedding settings on its
// element, and this module answers the site's handle through the studio.

import { defineEditor } from '../../../lib/editor-kit/index.js';
import { STUDIO_AND_ENGINE_FILES, attachStudio, preloadStudio, studioHandle, studioHost } from '../../../lib/editor-kit/frame-editor.js';

const VERSION = '0.1.2';
const FORMATS = ['hwp', 'hwpx', 'md', 'json-md'];
const LOSS_TEXT = '이 문서를 저장하면 다음 내용이 바뀌거나 빠집니다';

/** The format a document of this name is saved in: HWPX for .hwpx names, else HWP. */
export function saveFormatFor(name, source = 'hwp') {
  if (/\.hwpx$/i.test(name || '')) return 'hwpx';
  if (/\.hwp$/i.test(name || '')) return 'hwp';
  return source;
}

function describeLosses(losses) {
  return losses.slice(0, 8).map((l) => `• ${l.message || l.description || l.kind || JSON.stringify(l)}`).join('\n')
    + (losses.length > 8 ? `\n… (${losses.length - 8})` : '');
}

export const { product, version, variant, preload, mount } = defineEditor({
  product: 'hwp',
  version: VERSION,
  entryUrl: import.meta.url,
  formats: FORMATS,
  preload() {
    return preloadStudio(import.meta.url, STUDIO_AND_ENGINE_FILES);
  },
  async create(ctx) {
    const hwpOpts = ctx.options.hwp || {};
    const params = hwpOpts.fonts === 'system' ? { fonts: 'system' } : {};
    let studio = null;
    let fileName = '';
    let source = 'hwpx';
    const scopeStorage = ctx.scope && ctx.scope.storage;
    const host = studioHost(ctx, {
      catalog: ctx.t,
      storage: scopeStorage,
      fontsSystem: hwpOpts.fonts === 'system',
      renderer: ['canvas2d', 'canvaskit'].includes(hwpOpts.renderer) ? hwpOpts.renderer : 'auto',
      save: ({ saveAs } = {}) => saveNow(!!saveAs).catch((e) => ctx.emit('error', e)),
      // A file chosen or dropped inside the studio: the toolkit opens it here, or hands a file of
      // another product (or any file while this document has unsaved changes) to the site,
      // which opens it in a tab of its own.
      openFile: (file) => ctx.openFile(file, file.name).then(() => true, (e) => { ctx.emit('error', e); return false; }),
      // The toolkit names an export after the tab's current name, which follows a Save As.
      exportAs: async (format) => {
        const { bytes } = await studio.export(format);
        await ctx.exportFile(format, { blob: new Blob([bytes], { type: MIME[format] }) });
      },
    });
    const MIME = { hwp: 'application/x-hwp', hwpx: 'application/hwp+zip', md: 'text/markdown', 'json-md': 'application/json' };

    // What the engine cannot keep is said before the file is written, and the user may stop.
    async function saveNow(saveAs) {
      const format = saveFormatFor(fileName, source);
      const { losses } = await studio.export(format);
      if (losses.length) {
        const win = frame.contentWindow || window;
        if (!win.confirm(`${ctx.t(LOSS_TEXT)}:\n\n${describeLosses(losses)}\n\n${ctx.t('그래도 저장할까요?')}`)) return false;
      }
      const saved = await ctx.save({ saveAs, format, name: fileName || undefined });
      if (saved && saved.ok) studio.saved();
      return saved;
    }

    const frame = ctx.frame('studio/index.html', { title: 'HWP 문서 편집기', params });
    frame.setAttribute('allow', 'clipboard-read; clipboard-write');
    frame.style.cssText = 'display:block;width:100%;height:100%;border:0';
    // The studio's embedding settings, read by the page inside the frame.
    studio = await attachStudio(frame, 'kavuEmbed', host, {
      src: () => frame.src,
      fields: {
        autosave: !!ctx.options.autosave,
        chrome: (ctx.options.ui && ctx.options.ui.chrome) || '',
        storage: ctx.options.storage === 'local' ? 'local' : 'memory',
        storagePrefix: `${(ctx.scope && ctx.scope.prefix) || 'kavu-embed:hwp:'}studio:`,
        onDownload: ctx.options.onDownload || null,
        theme: ctx.theme,
        interactionLock: null,
        blockedEvents: null,
      },
    });
    studio.applyTheme(ctx.theme);
    if (ctx.options.ui && ctx.options.ui.chrome === 'headerless') studio.setHeader(false);

    return {
      ...studioHandle(studio, frame),
      async open(bytes, name) {
        await studio.open(bytes, name);
        fileName = name;
        source = /\.hwpx$/i.test(name) || (bytes[0] === 0x50 && bytes[1] === 0x4b) ? 'hwpx' : 'hwp';
        ctx.setTitle(name.replace(/\.[^.]*$/, ''), name);
      },
      async newDocument() {
        await studio.newDocument('새 문서.hwpx');
        fileName = '새 문서.hwpx';
        source = 'hwpx';
        ctx.setTitle('새 문서', fileName);
      },
      // A Save As to another name: later saves go to that file, in its format.
      rename(name) {
        fileName = name;
      },
      saveFormat: (name) => saveFormatFor(name || fileName, source),
      async export(format) {
        const { bytes } = await studio.export(format);
        return new Blob([bytes], { type: MIME[format] });
      },
      async exportWithReport(format) {
        const { bytes, losses } = await studio.export(format);
        return { blob: new Blob([bytes], { type: MIME[format] }), report: { losses } };
      },
      execute: (command, args) => studio.execute(command, args),
      setReadOnly: (on, o) => studio.setReadOnly(on, o),
      setInteractionLock(on, o = {}) {
        frame.kavuEmbed.interactionLock = on ? o : null;
        frame.kavuEmbed.blockedEvents = on && Array.isArray(o.events) ? o.events : null;
        studio.setInteractionLock(on, o);
      },
      applyTheme: (theme) => { frame.kavuEmbed.theme = theme; studio.applyTheme(theme); },
      applyLocale: (lang, catalog) => studio.applyLocale(lang, catalog || ctx.t),
      applyView: (v) => studio.applyView(v),
      imageSources: () => studio.imageSources(),
      renderImages: (o) => studio.renderImages(o),
      capture: (o) => studio.capture(o),
      fontState: () => ({ loaded: [], pending: [] }),
      fonts: async ({ family, offset = 0, limit = 40 } = {}) => {
        const all = (await studio.fonts()).map((f) => ({ family: f })).filter((f) => !family || f.family === family);
        return { items: all.slice(offset, offset + limit), total: all.length };
      },
      ensureFont: async () => true,
      tools: { 'hwp.pageCount': () => studio.pageCount(), 'hwp.state': () => studio.state() },
    };
  },
});
