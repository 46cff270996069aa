// Entry module of the Markdown editor ("md/md.embed.js"). The editor runs its own studio page in
// a same-origin frame inside the editor root (the toolkit's frame editor); this module hands the
// studio its host (settings, language, theme and the save path) and answers the site's handle.

import { defineEditor } from '../../../lib/editor-kit/index.js';
import { STUDIO_FILES, mountStudio, openSuiteFile, preloadStudio, studioHandle, studioHost } from '../../../lib/editor-kit/frame-editor.js';

const VERSION = '0.1.1';
const FORMATS = ['md', 'html', 'docx', 'pptx', 'txt', 'original'];

export const { product, version, variant, preload, mount } = defineEditor({
  product: 'md',
  version: VERSION,
  entryUrl: import.meta.url,
  formats: FORMATS,
  preload() {
    // Warm the page cache with the studio page and the files it loads first, so that the frame
    // of a later mount finds them there.
    return preloadStudio(import.meta.url, STUDIO_FILES);
  },
  async create(ctx) {
    const doc = ctx.element.ownerDocument;
    const host = studioHost(ctx, {
      catalog: ctx.catalog || ctx.t || null,
      storage: ctx.storage || (ctx.scope && ctx.scope.storage) || null,
      // Saving and exporting go through the toolkit, which marks the document saved only once
      // the host has it on disk, and keeps exports away from the document's own file.
      save: ({ saveAs } = {}) => ctx.save({ saveAs: !!saveAs }).catch((e) => ctx.emit('error', e)),
      exportAs: (format) => ctx.exportFile(format),
      // A file dropped on the studio: documents of any product open through the toolkit (here,
      // or in a tab of their own); anything else is not taken in as text.
      openFile: openSuiteFile(ctx, doc),
    });
    const { frame, studio } = await mountStudio(ctx, {
      key: '__kavuMdHost', title: 'Markdown 문서 편집기', host, className: 'kavu-md-frame',
    });

    return {
      ...studioHandle(studio, frame),
      open: (bytes, name, o) => studio.open(bytes, name, o),
      newDocument: () => studio.newDocument(),
      rename: (name) => studio.rename(name),
      untitledName: () => ctx.t('새 문서.md'),
      export: async (format) => {
        const bytes = await studio.export(format);
        return format === 'original' ? new Blob([bytes], { type: 'text/markdown' }) : bytes;
      },
      execute: (command) => studio.execute(command),
      setReadOnly: (on) => studio.setReadOnly(on),
      setInteractionLock: (on, o) => studio.setInteractionLock(on, o),
      applyTheme: (theme) => studio.applyTheme(theme),
      applyLocale: (lang, catalog) => studio.applyLocale(lang, catalog),
      applyView: (v) => studio.applyView(v),
    };
  },
});
