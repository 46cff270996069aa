// Handwritten notes on tablets. Only where notes are possible: the query parameter "note" or the
// stored "kavu-pdf-note" forces them on ("1", "on") or off ("0", "off"); otherwise an iPad (or a
// Mac platform with touch) or an Android tablet. Then the root gets "note-ok", the tab bar a
// "노트하기" button that turns the shown document into a picture PDF opened as a notebook in
// the PDF editor, the site home a "노트 열기" button, and `KavuSuiteNote` offers `open` (the
// notebooks kept so far) and `create` (a new blank notebook).
import * as ed from './editors.js';
import { t, fmt, fmtText, toast, choose, escapeHtml } from './ui.js';
import { picturePdf } from './note-pdf.js';

const NOTE_KEY = 'kavu-pdf-note';
const ENGINES = new Set(['writer', 'hwp', 'slides', 'spread']);
const SCALE = { spread: 1.5 };
const PX_TO_PT = 0.75;
const A4 = { width: 595.28, height: 841.89 };
const NOTES_DB = 'kavu-pdf-notes';
const MAX_LISTED = 8;
const root = document.documentElement;

function forced() {
  let v = new URLSearchParams(location.search).get('note');
  if (v === null) {
    try { v = localStorage.getItem(NOTE_KEY); } catch { v = null; }
  }
  if (v === '1' || v === 'on') return true;
  if (v === '0' || v === 'off') return false;
  return null;
}

export function notesPossible() {
  const f = forced();
  if (f !== null) return f;
  const ua = navigator.userAgent || '';
  const touch = navigator.maxTouchPoints || 0;
  if (/iPad/.test(ua) || (/Mac/.test(navigator.platform || '') && touch > 1)) return true;
  const short = Math.min(screen.width || 0, screen.height || 0);
  return /Android/i.test(ua) && touch > 0 && short >= 600;
}

const message = (err) => (err && err.message) || String(err);
// File names for notebook PDFs: no folder parts or characters file systems refuse.
const fileSafe = (s) => String(s || '').replace(/[\\/:*?"<>|\u0000-\u001f]+/g, '_').trim();
const baseName = (name) => fileSafe(String(name || '').replace(/\.[^./\\]+$/, '')) || t('노트');

function whenReady(key) {
  return new Promise((resolve, reject) => {
    const check = (snap) => {
      const tab = snap.tabs.find((x) => x.key === key);
      if (!tab) return reject(new Error(t('탭이 닫혔습니다.')));
      if (tab.failed) return reject(new Error(t('PDF 편집기를 열지 못했습니다.')));
      if (tab.loading) return false;
      resolve(ed.handleOfKey(key));
      return true;
    };
    if (check(ed.snapshot()) !== false) return;
    const stop = ed.onChange((snap) => { if (check(snap) !== false) stop(); });
  });
}

// ---------------------------------------------------------------- pictures

async function toBlob(item) {
  const v = item && (item.blob || item.data || item.image || item);
  if (v instanceof Blob) return v;
  if (typeof v === 'string') return (await fetch(v)).blob();
  if (v instanceof ArrayBuffer || ArrayBuffer.isView(v)) return new Blob([v]);
  if (typeof HTMLCanvasElement !== 'undefined' && v instanceof HTMLCanvasElement) {
    return new Promise((resolve) => v.toBlob(resolve, 'image/png'));
  }
  if (typeof ImageBitmap !== 'undefined' && v instanceof ImageBitmap) return v;
  throw new Error(t('쪽 그림을 읽지 못했습니다.'));
}

// One page picture as a JPEG on white, with its page size in points.
async function pagePicture(item, scale) {
  const source = await toBlob(item);
  const bitmap = source instanceof ImageBitmap ? source : await createImageBitmap(source);
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const g = canvas.getContext('2d');
  g.fillStyle = '#fff';
  g.fillRect(0, 0, canvas.width, canvas.height);
  g.drawImage(bitmap, 0, 0);
  const jpeg = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.9));
  if (!jpeg) throw new Error(t('쪽 그림을 만들지 못했습니다.'));
  return {
    width: (bitmap.width / scale) * PX_TO_PT,
    height: (bitmap.height / scale) * PX_TO_PT,
    jpeg: new Uint8Array(await jpeg.arrayBuffer()),
    pixels: { width: bitmap.width, height: bitmap.height },
  };
}

// ---------------------------------------------------------------- notebooks

// A PDF tab to work in: the shown one when it is an untouched PDF tab, else a new one.
async function pdfTab() {
  const snap = ed.snapshot();
  const shown = snap.tabs.find((x) => x.key === snap.activeKey);
  const key = shown && shown.id === 'pdf' && shown.pristine && !shown.dirty ? shown.key : await ed.newDocument('pdf');
  if (!key) throw new Error(t('PDF 편집기를 열지 못했습니다.'));
  return key;
}

async function openAsNotebook(bytes, name) {
  const file = new File([bytes], name, { type: 'application/pdf' });
  const target = await pdfTab();
  ed.activate(target);
  const key = await ed.openFile(file, { from: target });
  if (!key) throw new Error(t('PDF 편집기를 열지 못했습니다.'));
  const handle = await whenReady(key);
  await handle.ready;
  await handle.call('pdf.pen', { on: true });
  return key;
}

// The shown document's pages, rendered to pictures and bound into a notebook.
export async function noteFromDocument() {
  const info = ed.activeInfo();
  if (!info || !ENGINES.has(info.id) || !info.handle) {
    toast(t('노트로 만들 문서가 없습니다.'), { error: true });
    return false;
  }
  const scale = SCALE[info.id] || 2;
  const notice = toast(t('쪽을 그림으로 바꾸는 중…'), { ms: 120000 });
  try {
    const items = await info.handle.renderImages({ scale });
    if (!Array.isArray(items) || !items.length) throw new Error(t('그릴 쪽이 없습니다.'));
    const pages = [];
    for (const item of items) pages.push(await pagePicture(item, scale));
    return await openAsNotebook(picturePdf(pages), `${baseName(info.name)}.pdf`);
  } catch (err) {
    toast(fmt('노트를 만들지 못했습니다.<small>{{0}}</small>', message(err)), { error: true });
    return false;
  } finally {
    notice.close();
  }
}

export async function create() {
  try {
    return await openAsNotebook(picturePdf([A4]), t('새 노트') + '.pdf');
  } catch (err) {
    toast(fmt('노트를 만들지 못했습니다.<small>{{0}}</small>', message(err)), { error: true });
    return false;
  }
}

// The notebook files: the application's notes store, else the page's store of the PDF editor.
function notebookFiles(kind) {
  const app = window.KavuApp && window.KavuApp.notes;
  if (kind === 'app' && app) return { readText: (p) => app.readText(p), readBytes: (p) => app.readBytes(p) };
  if (kind !== 'idb' || !window.indexedDB) return null;
  const get = (p) => new Promise((resolve, reject) => {
    const req = indexedDB.open(NOTES_DB);
    req.onsuccess = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains('files')) { db.close(); resolve(null); return; }
      const r = db.transaction('files', 'readonly').objectStore('files').get(p);
      r.onsuccess = () => { db.close(); resolve(r.result ?? null); };
      r.onerror = () => { db.close(); reject(r.error); };
    };
    req.onerror = () => reject(req.error);
  });
  return {
    readText: async (p) => { const v = await get(p); return v == null ? null : typeof v === 'string' ? v : new TextDecoder().decode(v); },
    readBytes: async (p) => { const v = await get(p); return v == null ? null : typeof v === 'string' ? new TextEncoder().encode(v) : new Uint8Array(v); },
  };
}

// The notebooks kept so far: the user picks one and it opens in the PDF editor with the pen on.
export async function open() {
  try {
    const key = await pdfTab();
    ed.activate(key);
    const handle = await whenReady(key);
    await handle.ready;
    const store = await handle.call('pdf.notebooks');
    if (!store) throw new Error(t('필기를 보관할 곳이 없습니다.'));
    const ids = (store.books || []).filter((id) => /^[A-Za-z0-9_-]{1,64}$/.test(id));
    if (!ids.length) {
      toast(t('아직 노트가 없습니다. 문서에서 노트하기를 눌러 시작해 보세요.'));
      return false;
    }
    const files = notebookFiles(store.kind);
    if (!files) throw new Error(t('이 창에서는 노트를 열 수 없습니다.'));
    const books = [];
    for (const id of ids.slice(0, MAX_LISTED)) {
      let meta = null;
      try { meta = JSON.parse((await files.readText(`books/${id}/meta.json`)) || 'null'); } catch { meta = null; }
      books.push({ id, title: (meta && (meta.title || meta.name)) || id });
    }
    const chosen = await choose({
      title: escapeHtml(t('노트 열기')),
      body: escapeHtml(fmtText('노트 {{0}}개', ids.length)),
      buttons: [...books.map((b) => ({ label: b.title, value: b.id })), { label: t('취소'), value: 'cancel' }],
    });
    const book = books.find((b) => b.id === chosen);
    if (!book) return false;
    const bytes = await files.readBytes(`books/${book.id}/source.pdf`);
    if (!bytes) throw new Error(fmtText('{{0}}의 원본 PDF가 없습니다.', book.title));
    return await openAsNotebook(bytes, (fileSafe(book.title) || t('노트')) + '.pdf');
  } catch (err) {
    toast(fmt('노트를 열지 못했습니다.<small>{{0}}</small>', message(err)), { error: true });
    return false;
  }
}

// ---------------------------------------------------------------- start

function addButtons() {
  const spacer = document.querySelector('#tabbar .tab-spacer');
  if (spacer && !document.getElementById('tab-note')) {
    const b = document.createElement('button');
    b.type = 'button';
    b.id = 'tab-note';
    b.className = 'tab-note';
    b.textContent = t('노트하기');
    b.hidden = true;
    b.addEventListener('click', () => noteFromDocument());
    spacer.after(b);
    const paint = () => {
      const info = ed.activeInfo();
      b.hidden = !(info && ENGINES.has(info.id) && info.handle);
    };
    ed.onChange(paint);
    paint();
  }
  const hero = document.querySelector('#content .hero-text');
  if (hero && !hero.querySelector('.note-open')) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'note-open';
    b.textContent = t('노트 열기');
    b.addEventListener('click', () => open());
    hero.appendChild(b);
  }
}

export function initNotes() {
  if (!notesPossible()) return false;
  root.classList.add('note-ok');
  addButtons();
  window.KavuSuiteNote = Object.freeze({ open, create });
  return true;
}
