// A small static server on loopback for the page tests and the benchmark: the built editor
// layer under /v/a4a9fbe748/editors/, the test host pages under /host/, and the packages'
// folder under /node_modules/ (the benchmark's plain CodeMirror page).
//
// By default nothing may be kept (`no-store`), so every test loads what it is served. With
// { cache: 'application' } the answers are those the application's page scheme gives: no
// Cache-Control, no validators. The engine under the application keeps a subresource of its own
// scheme for the life of the web process without asking again, and loads every document anew;
// Chromium keeps nothing without a header, so the files under a versioned /v/<build-id>/ path
// (whose contents never change under that path) are told to be kept for good (`immutable`), and
// documents are sent as the application sends them.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.woff2': 'font/woff2', '.woff': 'font/woff',
  '.ttf': 'font/ttf', '.md': 'text/markdown; charset=utf-8', '.svg': 'image/svg+xml',
};

export async function startServer(mounts, { cache = 'none' } = {}) {
  const keep = (pathname, file) => cache === 'application' && /^\/v\/[0-9a-f]+\//.test(pathname) && path.extname(file) !== '.html';
  const requests = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const seen = { path: url.pathname, status: 200 };
    requests.push(seen);
    const mount = Object.keys(mounts).filter((m) => url.pathname.startsWith(m)).sort((a, b) => b.length - a.length)[0];
    if (!mount) { seen.status = 404; res.writeHead(404).end('not found'); return; }
    const root = path.resolve(mounts[mount]);
    const file = path.resolve(root, decodeURIComponent(url.pathname.slice(mount.length)));
    if (!file.startsWith(root + path.sep) && file !== root) { res.writeHead(403).end(); return; }
    fs.readFile(file, (err, data) => {
      if (err) { seen.status = 404; res.writeHead(404).end('not found'); return; }
      const headers = { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' };
      if (keep(url.pathname, file)) headers['cache-control'] = 'public, max-age=31536000, immutable';
      else if (cache !== 'application') headers['cache-control'] = 'no-store';
      res.writeHead(200, headers);
      res.end(data);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, requests, close: () => new Promise((r) => server.close(r)) };
}
