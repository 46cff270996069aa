// Touch preferences: ribbon folding and the opening mode. Shown only on touch devices.
const KEYS = { ribbonFold: 'kavu-suite-ribbon-fold', openMode: 'kavu-suite-open-mode' };

function read(name) {
  let raw = null;
  try { raw = localStorage.getItem(KEYS[name]); } catch { raw = null; }
  if (name === 'ribbonFold') return raw === 'on';
  return raw === 'edit' ? 'edit' : 'read';
}

function paint() {
  document.documentElement.classList.toggle('m-pin', !read('ribbonFold'));
}

export function get(name) {
  if (!(name in KEYS)) throw new Error(`알 수 없는 설정: ${name}`);
  return read(name);
}

export function set(name, value) {
  if (!(name in KEYS)) throw new Error(`알 수 없는 설정: ${name}`);
  const stored = name === 'ribbonFold' ? (value ? 'on' : 'off') : (value === 'edit' ? 'edit' : 'read');
  try { localStorage.setItem(KEYS[name], stored); } catch { /* private mode: applies for this page */ }
  paint();
  const now = read(name);
  document.dispatchEvent(new CustomEvent('kavu-prefs-change', { detail: { name, value: now } }));
  return now;
}

paint();
window.KavuSuitePrefs = Object.freeze({ get, set });
export default window.KavuSuitePrefs;
