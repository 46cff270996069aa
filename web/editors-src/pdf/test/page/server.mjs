// A tiny static server on loopback for the page tests and the benchmark:
// /editors/ serves the built editor, with the remote files laid over it the
// way the shell serves them, and /host.html mounts the editor.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";

const TYPES = {
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".pdf": "application/pdf",
  ".html": "text/html; charset=utf-8",
  ".otf": "font/otf",
  ".traineddata": "application/octet-stream",
};

export const HOST_PAGE = `<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>host</title>
<style>html,body{margin:0;height:100%}#root{height:100vh}</style></head><body><div id="root"></div>
<script type="module">
window.loader = import("/editors/pdf/pdf.embed.js").then((m) => { window.entry = m; return m; });
</script></body></html>`;

export function startServer({ roots, extra = {} }) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    if (url.pathname === "/host.html") {
      res.writeHead(200, { "content-type": TYPES[".html"] });
      return res.end(HOST_PAGE);
    }
    if (extra[url.pathname]) {
      const [type, body] = extra[url.pathname];
      res.writeHead(200, { "content-type": type });
      return res.end(body);
    }
    for (const [prefix, dir] of roots) {
      if (!url.pathname.startsWith(prefix)) continue;
      const rel = decodeURIComponent(url.pathname.slice(prefix.length));
      const file = path.join(path.resolve(dir), rel);
      if (!file.startsWith(path.resolve(dir) + path.sep)) continue;
      if (fs.existsSync(file) && fs.statSync(file).isFile()) {
        res.writeHead(200, { "content-type": TYPES[path.extname(file)] || "application/octet-stream" });
        return fs.createReadStream(file).pipe(res);
      }
    }
    res.writeHead(404);
    res.end("not found");
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ server, base: `http://127.0.0.1:${server.address().port}` })));
}
