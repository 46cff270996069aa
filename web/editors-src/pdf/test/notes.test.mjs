// The notebook store's layout and the one-time migration, against a
// recording double of the application's notes interface.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { memoryFiles, notebookStore, migrate, openNotebookStore, checkId, MEMORY_MESSAGE } from "../src/notes.js";

function recordingNotes() {
  const map = new Map();
  const files = memoryFiles(map);
  const calls = [];
  const notes = { version: 1 };
  for (const op of ["readText", "writeText", "readBytes", "writeBytes", "list", "remove"]) {
    notes[op] = (...a) => (calls.push([op, a[0]]), files[op](...a));
  }
  return { notes, calls, map };
}

test("ids are checked before any file is touched", async () => {
  const { notes, calls } = recordingNotes();
  const store = notebookStore(notes, "app");
  for (const bad of ["", "a/b", "..", "x".repeat(65), "노트", "a b"]) {
    await assert.rejects(async () => store.putMeta(bad, {}), { message: "노트 id가 올바르지 않습니다: " + bad });
  }
  assert.equal(calls.length, 0);
  assert.equal(checkId("A-z_09"), "A-z_09");
  assert.equal(checkId("x".repeat(64)).length, 64);
});

test("a notebook is laid out as the notes folder expects", async () => {
  const { notes, map } = recordingNotes();
  const store = notebookStore(notes, "app");
  const pdf = new TextEncoder().encode("%PDF-1.4 test");
  await store.putMeta("b1", { title: "t" });
  await store.putLayout("b1", { pages: ["p1"] });
  await store.putTexts("b1", [{ text: "hi" }]);
  await store.putPage("b1", "p1", { strokes: [] });
  await store.putCover("b1", new Uint8Array([0xff, 0xd8]));
  const info = await store.putSource("b1", pdf, "2026-01-01T00:00:00.000Z");
  assert.deepEqual([...map.keys()].sort(), [
    "books/b1/cover.jpg", "books/b1/layout.json", "books/b1/meta.json", "books/b1/pages/p1.json", "books/b1/source.json", "books/b1/source.pdf", "books/b1/texts.json",
  ]);
  assert.deepEqual(info, { book: "b1", hash: createHash("sha256").update(pdf).digest("hex"), savedAt: "2026-01-01T00:00:00.000Z" });
  assert.deepEqual(JSON.parse(map.get("books/b1/source.json")), info);
  assert.deepEqual(await store.listBooks(), ["b1"]);
  assert.deepEqual(await store.listPages("b1"), ["p1"]);
  const folders = await store.updateFolders((list) => [...list, { id: "f1", name: "수업", parent: "root", order: 1 }]);
  assert.deepEqual(folders[0], { id: "root", name: "내 노트", parent: null, order: 0 });
  assert.equal(JSON.parse(map.get("folders.json")).length, 2);
});

test("migration copies valid notebooks once and writes migrated.json", async () => {
  const old = notebookStore(memoryFiles(), "indexeddb");
  await old.putMeta("keep", { title: "old" });
  await old.putPage("keep", "p1", { strokes: [1] });
  await old.putSource("keep", new Uint8Array([1, 2, 3]));
  await old.putMeta("dup", { title: "older" });
  await old.updateFolders((l) => [...l, { id: "f9", name: "x", parent: "root", order: 1 }]);
  await old.files.writeText("books/bad id/meta.json", "{}");
  const { notes, map } = recordingNotes();
  const app = notebookStore(notes, "app");
  await app.putMeta("dup", { title: "newer" });
  const rec = await migrate(app, old, { now: () => "T" });
  assert.deepEqual(rec, { at: "T", count: 1 });
  assert.equal(JSON.parse(map.get("migrated.json")).count, 1);
  assert.equal((await app.getMeta("dup")).title, "newer");
  assert.deepEqual(await app.getPage("keep", "p1"), { strokes: [1] });
  assert.ok(map.has("books/keep/source.pdf") && map.has("books/keep/source.json"));
  assert.deepEqual((await app.getFolders()).map((f) => f.id), ["root", "f9"]);
  assert.equal(await migrate(app, old), null);
});

test("opening: application store, then IndexedDB, then memory with its message", async () => {
  const { notes, map } = recordingNotes();
  const messages = [];
  const store = await openNotebookStore({ app: { notes }, indexedDB: undefined, notify: (m) => messages.push(m), log: () => {} });
  assert.equal(store.kind, "app");
  assert.deepEqual(JSON.parse(map.get("migrated.json")).count, 0);
  assert.deepEqual(messages, []);
  const partial = { notes: { readText() {}, writeText() {} } };
  const mem = await openNotebookStore({ app: partial, indexedDB: undefined, notify: (m) => messages.push(m), log: () => {} });
  assert.equal(mem.kind, "memory");
  assert.deepEqual(messages, [MEMORY_MESSAGE]);
});
