// Pieces of the editors that run their studio page in a same-origin frame inside the editor root
// (the entry module builds the frame, hands the studio its host and answers the site's handle).

/** How long the entry waits for the studio page to attach before the mount fails. */
export const STUDIO_TIMEOUT = 30000;

/** The host members every studio gets: its settings and the way back to the site's events. */
export function studioHost(ctx, members) {
  return {
    locale: ctx.locale,
    theme: ctx.theme,
    dirty: (d) => ctx.setDirty(d),
    changed: (reason) => ctx.changed(reason),
    error: (e) => ctx.emit('error', e),
    blocked: (type) => ctx.emit('interactionblocked', { type }),
    ...members,
  };
}

/**
 * A file chosen or dropped inside the studio: documents of any product the suite opens go through
 * the toolkit (here, or in a tab of their own); anything else is refused (false).
 */
export function openSuiteFile(ctx, doc) {
  return (file) => {
    const opening = doc.defaultView && doc.defaultView.KavuOfficeOpening;
    if (!opening || !opening.productFor(file.name, null)) return Promise.resolve(false);
    return ctx.openFile(file, file.name).then(() => true, (e) => { ctx.emit('error', e); return false; });
  };
}

/**
 * Puts `frame[key]` (with `fields`) where the studio page finds it and resolves with what the page's
 * `attach(startStudio)` starts, `startStudio(host)`. A page that never attaches, or calls `fail`,
 * rejects; `src()` names the page in the timeout's error.
 */
export function attachStudio(frame, key, host, { src, fields = {}, timeout = STUDIO_TIMEOUT }) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`편집기 파일을 받지 못했습니다 (0): ${src()}`)), timeout);
    frame[key] = {
      ...fields,
      attach(startStudio) {
        clearTimeout(timer);
        try { resolve(startStudio(host)); } catch (e) { reject(e); }
      },
      fail(e) { clearTimeout(timer); reject(e); },
    };
  });
}

/**
 * The studio of a frame editor: its page ("studio/index.html" beside the entry, with `lang` always)
 * in a same-origin frame filling the editor root, allowed the clipboard, with the host put where
 * the page finds it (`frame[key]`, see `attachStudio`). Resolves {frame, studio} once the page has
 * attached and the studio is ready (a studio's `ready` promise, when it has one, is awaited).
 */
export async function mountStudio(ctx, { key, title, host, fields, params, className }) {
  const frame = ctx.frame('studio/index.html', { title, alwaysLang: true, params });
  if (className) frame.className = className;
  frame.setAttribute('allow', 'clipboard-read; clipboard-write');
  frame.style.cssText = 'display:block;width:100%;height:100%;border:0;background:transparent';
  const studio = await attachStudio(frame, key, host, { src: () => frame.src, fields });
  await studio.ready;
  return { frame, studio };
}

/** The handle members every frame editor forwards to its studio unchanged. */
export function studioHandle(studio, frame) {
  return {
    read: () => studio.read(),
    getSelection: () => studio.getSelection(),
    undo: () => studio.undo(),
    redo: () => studio.redo(),
    setHeader: (o) => studio.setHeader(o === true || (!!o && o.visible !== false)),
    setPermissions: (p) => studio.setPermissions(p),
    setWatermark: (text) => studio.setWatermark(text),
    acknowledgeSaved: () => studio.saved(),
    focus: () => { frame.focus(); studio.focus(); },
    print: () => studio.print(),
    dispose: () => { studio.dispose(); frame.remove(); },
  };
}

/** Files a studio page names that preloading fetches: its scripts and style sheets. */
export const STUDIO_FILES = /(?:src|href)="([^"]+\.(?:js|css))"/g;
/** ... and also its engine and worker, named in the page's meta elements. */
export const STUDIO_AND_ENGINE_FILES = /(?:src|href|content)="([^"]+\.(?:js|css|wasm))"/g;

/**
 * Warms the page cache with the studio page beside `entryUrl` and the files it names (`files`, a
 * global pattern whose first group is the address), so that a later mount's frame finds them.
 */
export function preloadStudio(entryUrl, files) {
  const page = new URL('studio/index.html', entryUrl);
  const get = (u) => fetch(u, { credentials: 'same-origin' });
  return get(page.href).then((r) => (r.ok ? r.text() : ''))
    .then((html) => Promise.all([...html.matchAll(files)]
      .map((m) => get(new URL(m[1], page).href).then((r) => r.arrayBuffer()))))
    .catch(() => {});
}
