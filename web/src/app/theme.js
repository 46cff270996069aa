// The site's handle on the theme. The kit publishes KavuTheme on the page; the site takes it off
// the global object before any editor starts, so that every editor applies its own theme.
const fallback = {
  get: () => ({ skin: 'simple', mode: 'light' }),
  resolved: () => 'light',
  set: (v) => ({ skin: 'simple', mode: (v && v.mode) || 'light' }),
  apply: () => ({ skin: 'simple', mode: 'light' }),
};

const theme = window.KavuTheme || fallback;
try {
  delete window.KavuTheme;
} catch {
  window.KavuTheme = undefined;
}

export const MODES = ['light', 'dark', 'system'];

// light -> dark -> system -> light
export function nextMode(mode) {
  const i = MODES.indexOf(mode);
  return MODES[(i + 1) % MODES.length];
}

export default theme;
