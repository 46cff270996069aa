// Notebooks of the pen mode. A notebook is a folder of small JSON records and
// two binary files; the same layout is kept on three backends that all offer
// the six file operations of the application's notes interface:
// the application's notes folder, the page's IndexedDB database, or memory.

export const IDB_NAME = "kavu-pdf-notes";
export const IDB_VERSION = 2;
export const MEMORY_MESSAGE = "이 브라우저 창에서는 필기를 기기에 보관할 수 없습니다. 내보내기로 저장해 주세요.";
export const MIGRATED_MESSAGE = "브라우저 저장소에 있던 노트 {{0}}개를 앱 내부 저장소로 옮겼습니다.";
const OPS = ["readText", "writeText", "readBytes", "writeBytes", "list", "remove"];
const ROOT_FOLDER = { id: "root", name: "내 노트", parent: null, order: 0 };

export function checkId(id) {
  if (typeof id !== "string" || !/^[A-Za-z0-9_-]{1,64}$/.test(id)) {
    throw new Error("노트 id가 올바르지 않습니다: " + id);
  }
  return id;
}

export function offersAllOps(notes) {
  return !!notes && OPS.every((op) => typeof notes[op] === "function");
}

// A file tree kept in a Map, path → text or bytes.
export function memoryFiles(map = new Map()) {
  const norm = (p) => String(p).split("/").filter(Boolean).join("/");
  return {
    async readText(p) {
      const v = map.get(norm(p));
      return v == null ? null : typeof v === "string" ? v : new TextDecoder().decode(v);
    },
    async writeText(p, text) {
      map.set(norm(p), String(text));
    },
    async readBytes(p) {
      const v = map.get(norm(p));
      if (v == null) return null;
      return (typeof v === "string" ? new TextEncoder().encode(v) : v.slice()).buffer;
    },
    async writeBytes(p, bytes) {
      map.set(norm(p), new Uint8Array(bytes).slice());
    },
    async list(p) {
      const base = norm(p);
      const prefix = base ? base + "/" : "";
      const names = new Set();
      for (const k of map.keys()) {
        if (k.startsWith(prefix) && k.length > prefix.length) names.add(k.slice(prefix.length).split("/")[0]);
      }
      return [...names].filter((n) => !n.startsWith(".")).sort();
    },
    async remove(p) {
      const base = norm(p);
      for (const k of [...map.keys()]) if (k === base || k.startsWith(base + "/")) map.delete(k);
    },
  };
}

// The same file tree in IndexedDB: one object store "files", keyed by path.
export function idbFiles(indexedDB = globalThis.indexedDB) {
  const opened = new Promise((resolve, reject) => {
    if (!indexedDB) return reject(new Error("IndexedDB 없음"));
    const req = indexedDB.open(IDB_NAME, IDB_VERSION);
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains("files")) db.createObjectStore("files");
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error || new Error("IndexedDB를 열지 못했습니다"));
    req.onblocked = () => reject(new Error("IndexedDB가 다른 창에서 쓰이고 있습니다"));
  });
  const run = (mode, fn) =>
    opened.then(
      (db) =>
        new Promise((resolve, reject) => {
          const tx = db.transaction("files", mode);
          const out = fn(tx.objectStore("files"));
          tx.oncomplete = () => resolve(out.result);
          tx.onerror = () => reject(tx.error);
          tx.onabort = () => reject(tx.error || new Error("IndexedDB 작업이 취소되었습니다"));
        }),
    );
  const norm = (p) => String(p).split("/").filter(Boolean).join("/");
  const files = {
    ready: opened,
    async readText(p) {
      const v = await run("readonly", (s) => s.get(norm(p)));
      return v == null ? null : typeof v === "string" ? v : new TextDecoder().decode(v);
    },
    writeText: (p, text) => run("readwrite", (s) => s.put(String(text), norm(p))).then(() => undefined),
    async readBytes(p) {
      const v = await run("readonly", (s) => s.get(norm(p)));
      if (v == null) return null;
      return (typeof v === "string" ? new TextEncoder().encode(v) : new Uint8Array(v).slice()).buffer;
    },
    writeBytes: (p, bytes) => run("readwrite", (s) => s.put(new Uint8Array(bytes).slice(), norm(p))).then(() => undefined),
    async list(p) {
      const base = norm(p);
      const prefix = base ? base + "/" : "";
      const keys = await run("readonly", (s) => s.getAllKeys());
      const names = new Set();
      for (const k of keys) if (k.startsWith(prefix) && k.length > prefix.length) names.add(k.slice(prefix.length).split("/")[0]);
      return [...names].filter((n) => !n.startsWith(".")).sort();
    },
    async remove(p) {
      const base = norm(p);
      const keys = await run("readonly", (s) => s.getAllKeys());
      await run("readwrite", (s) => {
        for (const k of keys) if (k === base || k.startsWith(base + "/")) s.delete(k);
        return {};
      });
    },
  };
  return files;
}

export async function sha256Hex(bytes) {
  const digest = await globalThis.crypto.subtle.digest("SHA-256", bytes);
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

const parseJson = (text, fallback) => {
  if (text == null) return fallback;
  try {
    return JSON.parse(text);
  } catch {
    return fallback;
  }
};

// The notebook store over one file backend.
export function notebookStore(files, kind) {
  const book = (id) => "books/" + checkId(id);
  let folderQueue = Promise.resolve();
  const store = {
    kind,
    files,
    async listBooks() {
      return (await files.list("books")).filter((n) => /^[A-Za-z0-9_-]{1,64}$/.test(n));
    },
    async getMeta(id) {
      return parseJson(await files.readText(book(id) + "/meta.json"), null);
    },
    putMeta: (id, meta) => files.writeText(book(id) + "/meta.json", JSON.stringify({ ...meta, id })),
    async getLayout(id) {
      return parseJson(await files.readText(book(id) + "/layout.json"), null);
    },
    putLayout: (id, layout) => files.writeText(book(id) + "/layout.json", JSON.stringify(layout)),
    async getTexts(id) {
      return parseJson(await files.readText(book(id) + "/texts.json"), []);
    },
    putTexts: (id, texts) => files.writeText(book(id) + "/texts.json", JSON.stringify(texts)),
    async listPages(id) {
      return (await files.list(book(id) + "/pages")).filter((n) => n.endsWith(".json")).map((n) => n.slice(0, -5));
    },
    async getPage(id, pageId) {
      return parseJson(await files.readText(book(id) + "/pages/" + checkId(pageId) + ".json"), null);
    },
    putPage: (id, pageId, ink) => files.writeText(book(id) + "/pages/" + checkId(pageId) + ".json", JSON.stringify(ink)),
    getCover: (id) => files.readBytes(book(id) + "/cover.jpg"),
    putCover: (id, jpeg) => files.writeBytes(book(id) + "/cover.jpg", jpeg),
    getSource: (id) => files.readBytes(book(id) + "/source.pdf"),
    async getSourceInfo(id) {
      return parseJson(await files.readText(book(id) + "/source.json"), null);
    },
    async putSource(id, pdf, savedAt = new Date().toISOString()) {
      const bytes = new Uint8Array(pdf);
      await files.writeBytes(book(id) + "/source.pdf", bytes);
      const info = { book: id, hash: await sha256Hex(bytes), savedAt };
      await files.writeText(book(id) + "/source.json", JSON.stringify(info));
      return info;
    },
    removeBook: (id) => files.remove(book(id)),
    async getFolders() {
      const list = parseJson(await files.readText("folders.json"), null);
      if (!Array.isArray(list) || !list.length || list[0].id !== "root") {
        return [ROOT_FOLDER, ...(Array.isArray(list) ? list.filter((f) => f && f.id !== "root") : [])];
      }
      return list;
    },
    // Folders change one at a time: read, change, write, then the next change.
    updateFolders(change) {
      const next = folderQueue.then(async () => {
        const list = await store.getFolders();
        const out = (await change(list)) || list;
        await files.writeText("folders.json", JSON.stringify(out));
        return out;
      });
      folderQueue = next.catch(() => undefined);
      return next;
    },
  };
  return store;
}

// Copies the notebooks of an older browser store into the application store,
// once: "migrated.json" marks that it happened.
export async function migrate(app, old, { now = () => new Date().toISOString() } = {}) {
  if ((await app.files.readText("migrated.json")) != null) return null;
  const present = new Set(await app.listBooks());
  let count = 0;
  for (const id of old ? await old.listBooks() : []) {
    if (!/^[A-Za-z0-9_-]{1,64}$/.test(id) || present.has(id)) continue;
    const base = "books/" + id;
    const copy = async (path, binary) => {
      if (binary) {
        const b = await old.files.readBytes(path);
        if (b != null) await app.files.writeBytes(path, b);
      } else {
        const t = await old.files.readText(path);
        if (t != null) await app.files.writeText(path, t);
      }
    };
    for (const pageId of await old.listPages(id)) await copy(base + "/pages/" + pageId + ".json");
    await copy(base + "/layout.json");
    await copy(base + "/source.pdf", true);
    await copy(base + "/source.json");
    await copy(base + "/texts.json");
    await copy(base + "/cover.jpg", true);
    await copy(base + "/meta.json");
    count++;
  }
  if (old) {
    const folders = (await old.getFolders()).filter((f) => f.id !== "root");
    if (folders.length) {
      await app.updateFolders((list) => {
        const known = new Set(list.map((f) => f.id));
        return [...list, ...folders.filter((f) => !known.has(f.id))];
      });
    }
  }
  const record = { at: now(), count };
  await app.files.writeText("migrated.json", JSON.stringify(record));
  return record;
}

// Opens the store the editor uses: the application's notes folder when the
// page bridge offers it, else IndexedDB, else memory (with its message).
export async function openNotebookStore({ app = globalThis.KavuApp, indexedDB = globalThis.indexedDB, notify = () => {}, log = console.warn } = {}) {
  const openIdb = async () => {
    const files = idbFiles(indexedDB);
    await files.ready;
    return notebookStore(files, "indexeddb");
  };
  if (app && offersAllOps(app.notes)) {
    try {
      const store = notebookStore(app.notes, "app");
      await store.files.list("");
      let old = null;
      try {
        old = await openIdb();
      } catch {
        old = null;
      }
      try {
        const done = await migrate(store, old);
        if (done && done.count > 0) notify(MIGRATED_MESSAGE, [done.count]);
      } catch (e) {
        log("[kavu-pdf] 노트 옮기기 실패", e);
      }
      return store;
    } catch (e) {
      log("[kavu-pdf] 앱 노트 저장소를 열지 못했습니다", e);
    }
  }
  try {
    return await openIdb();
  } catch {
    notify(MEMORY_MESSAGE);
    return notebookStore(memoryFiles(), "memory");
  }
}
