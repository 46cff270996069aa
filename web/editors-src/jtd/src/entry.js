// Entry module of the Ichitaro (JTD) reader-editor ("jtd/jtd.embed.js"). The editor runs its
// studio page in a same-origin frame inside the editor root (the toolkit's frame editor); this
// module gives the studio its host (settings, language, theme, the save path) and answers the handle.

import { defineEditor } from '../../../lib/editor-kit/index.js';
import { STUDIO_AND_ENGINE_FILES, mountStudio, openSuiteFile, preloadStudio, studioHandle, studioHost } from '../../../lib/editor-kit/frame-editor.js';

const VERSION = '0.3.1';
const FORMATS = ['jtd', 'docx', 'txt', 'html', 'md', 'original'];
const TYPES = {
  jtd: 'application/x-js-taro',
  original: 'application/x-js-taro',
  txt: 'text/plain;charset=utf-8',
  html: 'text/html;charset=utf-8',
  md: 'text/markdown;charset=utf-8',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
};
const JTD_OTHER = /\.(jtdc|jtt|jttc)$/i;

export const { product, version, variant, preload, mount } = defineEditor({
  product: 'jtd',
  version: VERSION,
  entryUrl: import.meta.url,
  formats: FORMATS,
  preload() {
    // The studio page and the files it names (its script, style sheet, engine and worker) go
    // into the page cache, so a later mount's frame finds them there.
    return preloadStudio(import.meta.url, STUDIO_AND_ENGINE_FILES);
  },
  async create(ctx) {
    let studio = null;
    const host = studioHost(ctx, {
      catalog: ctx.catalog || ctx.t || null,
      storage: ctx.storage || (ctx.scope && ctx.scope.storage) || null,
      // Saves and exports go through the toolkit: a save counts only once the host has the
      // file on disk, and an export never touches the document's own file.
      // A .jtdc, .jtt or .jttc is saved as a .jtd beside it, chosen in the save panel, so the
      // compressed file or the template is never overwritten by a plain document.
      save: ({ saveAs } = {}) => {
        const other = studio && JTD_OTHER.test(studio.name);
        return ctx.save(other ? { saveAs: true, name: studio.name.replace(JTD_OTHER, '.jtd') } : { saveAs: !!saveAs })
          .catch((e) => { if (!(e && e.name === 'AbortError')) ctx.emit('error', e); });
      },
      exportAs: (format) => ctx.exportFile(format),
      openFile: openSuiteFile(ctx, ctx.element.ownerDocument),
    });
    const mounted = await mountStudio(ctx, { key: '__kavuJtdHost', title: 'JTD 문서 편집기', host });
    const { frame } = mounted;
    studio = mounted.studio;

    return {
      ...studioHandle(studio, frame),
      open: (bytes, name, o) => studio.open(bytes, name, o),
      newDocument: () => studio.newDocument(),
      rename: (name) => studio.rename(name),
      untitledName: () => ctx.t('새 문서.jtd'),
      export: async (format) => {
        const f = format || FORMATS[0];
        if (!FORMATS.includes(f)) throw new Error(`이 형식으로 내보낼 수 없습니다: ${f}`);
        return new Blob([await studio.export(f)], { type: TYPES[f] });
      },
      tools: studio.tools,
      execute: (command, args) => studio.execute(command, args),
      setReadOnly: (on) => studio.setReadOnly(on),
      setInteractionLock: (on, o) => studio.setInteractionLock(on, o),
      applyTheme: (theme) => studio.applyTheme(theme),
      applyLocale: (lang, catalog) => studio.applyLocale(lang, catalog),
    };
  },
});
