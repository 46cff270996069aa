// Pure modules: geometry, exports and the handle contract.
import { test } from "node:test";
import assert from "node:assert/strict";
import { toView, toPage, layoutPages, visibleRange, fitScale } from "../src/geometry.js";
import { exportText, exportMarkdown, exportJsonMd, isPdfBytes, baseName } from "../src/exports.js";
import { createEvents, createTools, createHandle, fetchAsset, normaliseOptions, createScope } from "../src/contract.js";

test("page and view coordinates are inverse for every rotation", () => {
  for (const rot of [0, 1, 2, 3]) {
    const page = rot % 2 ? { w: 400, h: 300, rot } : { w: 300, h: 400, rot };
    for (const [x, y] of [[0, 0], [10, 380], [299, 1]]) {
      const v = toView(page, x, y, 1.5);
      const back = toPage(page, v.x, v.y, 1.5);
      assert.ok(Math.abs(back.x - x) < 1e-9 && Math.abs(back.y - y) < 1e-9, `rot ${rot}`);
      assert.ok(v.x >= 0 && v.x <= page.w * 1.5 && v.y >= 0 && v.y <= page.h * 1.5);
    }
  }
  assert.deepEqual(toView({ w: 300, h: 400, rot: 0 }, 0, 400, 1), { x: 0, y: 0 });
});

test("visible range over a thousand pages", () => {
  const sizes = Array.from({ length: 1000 }, () => ({ w: 600, h: 800 }));
  const layout = layoutPages(sizes, 0.5, 10);
  assert.equal(layout.height, 10 + 1000 * 410);
  assert.deepEqual(visibleRange(layout, sizes, 0.5, 0, 900), [0, 2]);
  assert.deepEqual(visibleRange(layout, sizes, 0.5, 410 * 500 + 5, 410 * 500 + 300), [500, 500]);
  assert.deepEqual(visibleRange(layout, sizes, 0.5, layout.height - 50, layout.height), [999, 999]);
  assert.equal(fitScale({ w: 600, h: 800 }, { width: 648, height: 448 }, "width"), 1);
  assert.equal(fitScale({ w: 600, h: 800 }, { width: 648, height: 448 }, "page"), 0.5);
});

test("text exports", () => {
  const pages = ["# Title\r\nline  \r\n\r\nnext *x*", ""];
  assert.equal(exportText(pages), "# Title\nline\n\nnext *x*\n\f\n\n");
  assert.equal(exportMarkdown("a/b/report.final.pdf", pages), "# report.final\n\n## 1\n\n\\# Title  \nline\n\nnext \\*x\\*\n\n## 2\n");
  const j = exportJsonMd("r.pdf", pages);
  assert.equal(j.format, "json-md");
  assert.deepEqual(j.pages.map((p) => p.page), [1, 2]);
  assert.equal(isPdfBytes(new TextEncoder().encode("\n\n%PDF-1.4")), true);
  assert.equal(isPdfBytes(new TextEncoder().encode("PK\u0003\u0004")), false);
  assert.equal(baseName("noext"), "noext");
});

test("events: dirtychange only on change; unsubscribe works", () => {
  const ev = createEvents();
  const seen = [];
  const off = ev.on("dirtychange", (d) => seen.push(d.dirty));
  ev.emit("dirtychange", { dirty: false });
  ev.emit("dirtychange", { dirty: true });
  ev.emit("dirtychange", { dirty: true });
  ev.emit("dirtychange", { dirty: false });
  off();
  ev.emit("dirtychange", { dirty: true });
  assert.deepEqual(seen, [true, false]);
});

test("tools, handle and options", async () => {
  const tools = createTools({ "doc.info": () => ({ a: 1 }) }, { "pdf.x": ({ v }) => v * 2, "doc.info": () => "own" });
  assert.deepEqual(await tools.call("doc.info"), { a: 1 });
  assert.equal(await tools.call("pdf.x", { v: 4 }), 8);
  await assert.rejects(tools.call("zzz"), (e) => e.message === "알 수 없는 도구: zzz" && e.code === -32601);
  const ev = createEvents();
  let disposedSeen = 0;
  ev.on("dispose", () => disposedSeen++);
  const h = createHandle({ product: "pdf", version: "0.1.3", element: {}, formats: ["pdf"], events: ev, impl: { ready: Promise.resolve(), call: tools.call, tools: tools.tools } });
  assert.throws(() => h.undo(), /undo\(\)/);
  assert.throws(() => h.execute("x"), /이 제품은 execute\(\) 를 지원하지 않습니다\./);
  assert.equal(h.variant, "editor");
  h.dispose();
  h.dispose();
  assert.equal(disposedSeen, 1);
  assert.equal(h.setInteractionLock(true), false);
  assert.equal(normaliseOptions({ ui: { header: false } }).ui.chrome, "headerless");
  const scope = createScope({ theme: { mode: "dark" } });
  assert.equal(scope.storage.getItem("kavu-office-theme"), '{"skin":"simple","mode":"dark"}');
  assert.equal(scope.storage.getItem("kavu-office-locale"), "ko");
});

test("asset fetches are shared, copied, and retried after a failure", async () => {
  let calls = 0;
  let fail = true;
  const fake = async () => {
    calls++;
    if (fail) return { ok: false, status: 404 };
    return { ok: true, arrayBuffer: async () => new Uint8Array([1, 2, 3]).buffer };
  };
  await assert.rejects(fetchAsset("http://127.0.0.1/a.wasm", fake), /편집기 파일을 받지 못했습니다 \(404\): http:\/\/127.0.0.1\/a.wasm/);
  await new Promise((r) => setTimeout(r, 0));
  fail = false;
  const [a, b] = await Promise.all([fetchAsset("http://127.0.0.1/a.wasm", fake), fetchAsset("http://127.0.0.1/a.wasm", fake)]);
  assert.equal(calls, 2);
  a[0] = 9;
  assert.equal(b[0], 1);
});
