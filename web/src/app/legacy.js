// Where the editor layer is, and the conversion of old binary Office files (DOC, XLS, PPT) into
// Office Open XML copies through the shared legacy converter.

function editorsBase() {
  const meta = document.querySelector('meta[name="kavu-editors"]');
  const content = meta && meta.getAttribute('content');
  return new URL(content || '../editors/', content ? document.baseURI : import.meta.url).href;
}

export const EDITORS_BASE = editorsBase();

// What each old format becomes, and the texts of its notices (the site's catalog translates them).
export const LEGACY = Object.freeze({
  doc: Object.freeze({
    ext: /\.(doc|dot)$/i, to: 'docx', empty: 'DOC 변환 결과가 없습니다.',
    type: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
    busy: '{{0}}을(를) DOCX 사본으로 바꾸는 중…<small>옛 워드(DOC) 파일은 바꿔서 엽니다. 원본은 그대로입니다.</small>',
    doneIssues: 'DOC를 {{0}}로 바꿔 열었습니다.<small>변환 경고 {{1}}건 — 일부 서식이 다를 수 있습니다. 저장하면 DOCX로 내려받습니다.</small>',
    done: 'DOC를 {{0}}로 바꿔 열었습니다.<small>일부 서식이 다를 수 있습니다. 저장하면 DOCX로 내려받습니다.</small>',
    failed: 'DOC 파일을 바꾸지 못했습니다.<small>{{0}}</small>',
  }),
  xls: Object.freeze({
    ext: /\.(xls|xlt|cell)$/i, to: 'xlsx', empty: 'XLS 변환 결과가 없습니다.',
    type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
    busy: '{{0}}을(를) XLSX 사본으로 바꾸는 중…<small>옛 엑셀(XLS) 파일은 바꿔서 엽니다. 원본은 그대로입니다.</small>',
    doneIssues: 'XLS를 {{0}}로 바꿔 열었습니다.<small>변환 경고 {{1}}건 — 일부 서식이 다를 수 있습니다. 저장하면 XLSX로 내려받습니다.</small>',
    done: 'XLS를 {{0}}로 바꿔 열었습니다.<small>일부 서식이 다를 수 있습니다. 저장하면 XLSX로 내려받습니다.</small>',
    failed: 'XLS 파일을 바꾸지 못했습니다.<small>{{0}}</small>',
  }),
  ppt: Object.freeze({
    ext: /\.(ppt|pps|pot)$/i, to: 'pptx', empty: 'PPT 변환 결과가 없습니다.',
    type: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
    busy: '{{0}}을(를) PPTX 사본으로 바꾸는 중…<small>옛 파워포인트(PPT) 파일은 바꿔서 엽니다. 원본은 그대로입니다.</small>',
    doneIssues: 'PPT를 {{0}}로 바꿔 열었습니다.<small>변환 경고 {{1}}건 — 일부 서식이 다를 수 있습니다. 저장하면 PPTX로 내려받습니다.</small>',
    done: 'PPT를 {{0}}로 바꿔 열었습니다.<small>일부 서식이 다를 수 있습니다. 저장하면 PPTX로 내려받습니다.</small>',
    failed: 'PPT 파일을 바꾸지 못했습니다.<small>{{0}}</small>',
  }),
});

const CFB = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];

// The old format a spreadsheet or presentation file is in, by its name and first bytes: only a
// compound file named .xls/.xlt (or .cell, the Korean spreadsheet's older binary form, a BIFF8
// variant) or .ppt/.pps/.pot is converted (a ZIP under an old name is
// handed to the editor as it is, which reads it by content). Word files go through their own rules.
export function legacyKind(name, head) {
  if (!head || head.length < CFB.length || !CFB.every((b, i) => head[i] === b)) return null;
  if (LEGACY.xls.ext.test(name)) return 'xls';
  if (LEGACY.ppt.ext.test(name)) return 'ppt';
  return null;
}

export function convertedName(name, kind) {
  const { ext, to } = LEGACY[kind];
  return ext.test(name) ? name.replace(ext, `.${to}`) : `${name}.${to}`;
}

export function docxName(name) {
  return convertedName(name, 'doc');
}

async function fetchOk(url, kind) {
  const r = await fetch(url, { credentials: 'same-origin' });
  if (!r.ok) throw new Error('변환기를 받지 못했습니다.');
  if (kind === 'json') {
    // A missing file may come back as the site's page: that is no manifest either.
    try { return await r.json(); } catch { throw new Error('변환기를 받지 못했습니다.'); }
  }
  return kind === 'text' ? r.text() : new Uint8Array(await r.arrayBuffer());
}

// The converter client is a classic kit script that the pages do not load up front.
let clientScript = null;
function loadClientScript() {
  if (window.KavuLegacyClient) return Promise.resolve();
  if (!clientScript) {
    clientScript = new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = new URL('../kit/legacy-client.js', import.meta.url).href;
      s.onload = () => resolve();
      s.onerror = () => { clientScript = null; s.remove(); reject(new Error('변환기를 받지 못했습니다.')); };
      document.head.appendChild(s);
    });
  }
  return clientScript;
}

let client = null;

// The converter is found through the spreadsheet editor's manifest, which lists the shared copy.
async function converter() {
  if (!client) {
    client = (async () => {
      await loadClientScript();
      const Client = window.KavuLegacyClient;
      if (typeof Client !== 'function') throw new Error('변환기를 불러오지 못했습니다.');
      const manifestUrl = new URL('spread/manifest.json', EDITORS_BASE).href;
      const manifest = await fetchOk(manifestUrl, 'json');
      const assets = manifest.assets || {};
      if (!assets['legacy/core.wasm'] || !assets['legacy/worker.bundle.js']) throw new Error('변환기를 받지 못했습니다.');
      const [wasmBytes, workerSource] = await Promise.all([
        fetchOk(new URL(assets['legacy/core.wasm'], manifestUrl).href, 'bytes'),
        fetchOk(new URL(assets['legacy/worker.bundle.js'], manifestUrl).href, 'text'),
      ]);
      const c = new Client({ workerSource, wasmBytes, timeoutMs: 120000 });
      await c.init();
      return c;
    })();
    client.catch(() => { client = null; });
  }
  return client;
}

// Converts an old Office file into its Office Open XML copy; answers {file, issues}.
export async function convertLegacy(file, kind) {
  const { to, type, empty } = LEGACY[kind];
  const c = await converter();
  const bytes = new Uint8Array(await file.arrayBuffer());
  const result = await c.convert(bytes, { mode: 'best-effort', filename: file.name || 'input' });
  if (!result || result.error || !result.bytes || !result.bytes.length) throw new Error((result && result.error) || empty);
  const report = result.report || {};
  const issues = Array.isArray(report.issues) ? report.issues.length : Array.isArray(report) ? report.length : 0;
  return { file: new File([result.bytes], convertedName(file.name || `document.${kind}`, kind), { type }), issues };
}

export function convertDoc(file) {
  return convertLegacy(file, 'doc');
}
