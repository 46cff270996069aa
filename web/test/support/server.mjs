// A loopback server for the built tree that answers the way the application's page scheme does:
// the path is cut at "?" or "#", one trailing "/" removed and percent-decoded, then looked up as
// the key, key + ".html", key + "/index.html" and finally "/index.html"; the content type comes
// from ".svg", else the file's signature, else the extension table.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const EXT_TYPES = {
  css: 'text/css', less: 'text/css', sass: 'text/css', styl: 'text/css',
  csv: 'text/csv', html: 'text/html', ico: 'image/vnd.microsoft.icon',
  js: 'text/javascript', mjs: 'text/javascript', json: 'application/json',
  jsonld: 'application/ld+json', mp4: 'video/mp4', bin: 'application/octet-stream',
  rtf: 'application/rtf', svg: 'image/svg+xml', txt: 'text/plain',
};

const SIGNATURES = [
  [[0x00, 0x61, 0x73, 0x6d], 'application/wasm'],
  [[0x89, 0x50, 0x4e, 0x47], 'image/png'],
  [[0x00, 0x00, 0x01, 0x00], 'image/vnd.microsoft.icon'],
  [[0x77, 0x4f, 0x46, 0x32], 'application/font-woff'],
  [[0x77, 0x4f, 0x46, 0x46], 'application/font-woff'],
  [[0x00, 0x01, 0x00, 0x00], 'application/font-sfnt'],
  [[0x4f, 0x54, 0x54, 0x4f], 'application/font-sfnt'],
  [[0x25, 0x50, 0x44, 0x46], 'application/pdf'],
];

function sniff(bytes) {
  for (const [sig, type] of SIGNATURES) if (sig.every((b, i) => bytes[i] === b)) return type;
  const head = bytes.subarray(0, 64).toString('latin1').trimStart().toLowerCase();
  if (head.startsWith('<!doctype html') || head.startsWith('<html')) return 'text/html';
  return null;
}

export function contentType(p, bytes) {
  if (p.endsWith('.svg')) return EXT_TYPES.svg;
  const sniffed = sniff(bytes);
  if (sniffed) return sniffed;
  const dot = p.lastIndexOf('.');
  return (dot >= 0 && EXT_TYPES[p.slice(dot + 1)]) || 'text/html';
}

export function requestPath(url) {
  let p = url.split(/[?#]/)[0];
  if (p.endsWith('/')) p = p.slice(0, -1);
  try {
    p = Buffer.from(decodeURIComponent(p), 'utf8').toString('utf8');
  } catch {
    p = p.replace(/%([0-9a-f]{2})/gi, (m, h) => String.fromCharCode(parseInt(h, 16)));
  }
  if (!p) return 'index.html';
  return p.startsWith('/') ? p.slice(1) : p;
}

// root: the built tree; overlays: {"/prefix/": folder} for test-only files and for the remote
// files as the shell serves them once fetched; a file an overlay lacks comes from the tree.
export function startServer({ root, overlays = {} }) {
  const lookup = (key) => {
    for (const [prefix, dir] of Object.entries(overlays)) {
      const hit = key.startsWith(prefix) ? read(path.join(dir, key.slice(prefix.length)), dir) : null;
      if (hit) return hit;
    }
    return read(path.join(root, key), root);
  };
  const read = (file, base) => {
    const full = path.resolve(file);
    if (!full.startsWith(path.resolve(base) + path.sep)) return null;
    try {
      return fs.statSync(full).isFile() ? fs.readFileSync(full) : null;
    } catch {
      return null;
    }
  };
  const requests = [];
  const server = http.createServer((req, res) => {
    const p = requestPath(req.url);
    requests.push(req.url);
    const key = p.startsWith('/') ? p : '/' + p;
    const bytes = lookup(key) || lookup(`${key}.html`) || lookup(`${key}/index.html`) || lookup('/index.html');
    if (!bytes) {
      res.writeHead(500).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': contentType(p, bytes),
      'Access-Control-Allow-Origin': req.headers.origin || '*',
      'Cache-Control': 'no-store',
    });
    res.end(bytes);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        origin: `http://127.0.0.1:${port}`,
        requests,
        close: () => new Promise((r) => server.close(() => r())),
      });
    });
  });
}
