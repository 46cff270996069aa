// Where the editor layer is, and the DOC-to-DOCX conversion through the shared legacy converter.

function editorsBase() {
  const meta = document.querySelector('meta[name="kavu-editors"]');
  const content = meta && meta.getAttribute('content');
  return new URL(content || '../editors/', content ? document.baseURI : import.meta.url).href;
}

export const EDITORS_BASE = editorsBase();

const WORD_EXT = /\.(doc|dot)$/i;

export function docxName(name) {
  return WORD_EXT.test(name) ? name.replace(WORD_EXT, '.docx') : `${name}.docx`;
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

// Converts an old Word file into a DOCX File; answers {file, issues}.
export async function convertDoc(file) {
  const c = await converter();
  const bytes = new Uint8Array(await file.arrayBuffer());
  const result = await c.convert(bytes, { mode: 'best-effort', filename: file.name || 'input' });
  if (!result || result.error || !result.bytes || !result.bytes.length) throw new Error((result && result.error) || 'DOC 변환 결과가 없습니다.');
  const report = result.report || {};
  const issues = Array.isArray(report.issues) ? report.issues.length : Array.isArray(report) ? report.length : 0;
  const type = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
  return { file: new File([result.bytes], docxName(file.name || 'document.doc'), { type }), issues };
}
