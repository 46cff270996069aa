// The smallest host: loads the entry module and mounts it on request, the way the site does.
import * as md from '/v/a4a9fbe748/editors/md/md.embed.js';

window.mdEntry = md;
window.mountMd = async (options = {}) => {
  const root = document.getElementById('root');
  const handle = await md.mount(root, {
    theme: { skin: 'simple', mode: 'light' }, locale: 'ko', storage: 'local', storagePrefix: 'kavu-web.md.', ...options,
  });
  window.events = [];
  for (const type of ['ready', 'change', 'dirtychange', 'titlechange', 'error', 'interactionblocked', 'dispose']) {
    handle.on(type, (d) => window.events.push({ type, d: d && d.message ? d.message : d }));
  }
  window.handle = handle;
  await handle.ready;
  return true;
};
window.studio = () => document.querySelector('.kavu-md-frame').contentWindow;
