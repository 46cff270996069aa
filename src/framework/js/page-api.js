// The page global of the desktop framework: `window.__KAVU__`. It is put into
// every frame before the page's own scripts and is the only way a page talks
// to the native side: commands (JSON or raw bytes, over the page scheme),
// events, the current window, the application's name and version.
(() => {
  "use strict";
  if (window.__KAVU__) return;

  const CALL_BASE = "kavu://app/__kavu_ipc__/";
  // Taken now, before any page script could replace them.
  const fetchNative = window.fetch.bind(window);
  const HeadersNative = window.Headers;
  const JSONparse = JSON.parse;
  const JSONstringify = JSON.stringify;
  const freeze = Object.freeze;
  const define = Object.defineProperty;

  const boot = window.__KAVU_IPC__;
  const label = boot && typeof boot.label === "string" ? boot.label : "";

  const errorText = (error) => {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  };

  const asBytes = (value) => {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return null;
  };

  async function invoke(cmd, args = {}, options = {}) {
    const headers = {};
    const given = (options && options.headers) || {};
    const list =
      given instanceof HeadersNative ? [...given.entries()]
      : Array.isArray(given) ? given
      : Object.entries(given);
    for (const [name, value] of list) headers[name] = String(value);

    const bytes = asBytes(args);
    let body;
    if (bytes) {
      headers["Content-Type"] = "application/octet-stream";
      body = bytes;
    } else {
      headers["Content-Type"] = "application/json";
      body = JSONstringify(args === undefined ? {} : args);
    }

    let response;
    try {
      response = await fetchNative(CALL_BASE + encodeURIComponent(String(cmd)), {
        method: "POST",
        headers,
        body,
        cache: "no-store",
      });
    } catch (error) {
      throw errorText(error);
    }
    const kind = response.headers.get("x-kavu-reply");
    if (response.ok && kind === "bytes") return await response.arrayBuffer();
    const text = await response.text();
    let value;
    try {
      value = text === "" ? null : JSONparse(text);
    } catch (error) {
      throw response.ok ? errorText(error) : text;
    }
    if (response.ok) return value;
    throw typeof value === "string" ? value : JSONstringify(value);
  }

  // Listeners by event name. Every event that reaches a page was sent to its
  // window or to all windows, so both kinds of listener hear it.
  const windowListeners = new Map();
  const globalListeners = new Map();

  const addListener = (table, event, handler) => {
    if (typeof handler !== "function") throw new TypeError("handler must be a function");
    const name = String(event);
    let set = table.get(name);
    if (!set) table.set(name, (set = new Set()));
    const entry = { handler };
    set.add(entry);
    return () => {
      set.delete(entry);
      if (set.size === 0 && table.get(name) === set) table.delete(name);
    };
  };

  const removeListener = (table, event, handler) => {
    const set = table.get(String(event));
    if (!set) return;
    for (const entry of set) if (entry.handler === handler) set.delete(entry);
    if (set.size === 0) table.delete(String(event));
  };

  const dispatch = (event, payload) => {
    const name = String(event);
    const message = freeze({ event: name, payload });
    for (const table of [windowListeners, globalListeners]) {
      const set = table.get(name);
      if (!set) continue;
      for (const entry of [...set]) {
        try {
          entry.handler(message);
        } catch (error) {
          console.error("[kavu] listener of " + name + " failed:", error);
        }
      }
    }
  };

  const event = freeze({
    listen: (name, handler) => Promise.resolve(addListener(globalListeners, name, handler)),
    unlisten: (name, handler) => removeListener(globalListeners, name, handler),
  });

  const windowCommand = (command, args) => invoke("plugin:window|" + command, args);

  const currentWindow = freeze({
    label,
    listen: (name, handler) => Promise.resolve(addListener(windowListeners, name, handler)),
    unlisten: (name, handler) => removeListener(windowListeners, name, handler),
    setTitle: (title) => windowCommand("set_title", { title: String(title) }),
    startDragging: () => windowCommand("start_dragging"),
    toggleMaximize: () => windowCommand("toggle_maximize"),
    minimize: () => windowCommand("minimize"),
    isMaximized: () => windowCommand("is_maximized"),
    close: () => windowCommand("close"),
  });

  const app = freeze({
    getVersion: () => invoke("plugin:app|version"),
    getName: () => invoke("plugin:app|name"),
  });

  // Members that other framework scripts add later (the updater's API).
  const extensions = new Map();

  const api = {
    core: freeze({ invoke }),
    event,
    window: freeze({ getCurrentWindow: () => currentWindow }),
    app,
  };
  define(api, "updater", { enumerable: true, get: () => extensions.get("updater") });

  define(window, "__KAVU_IPC__", {
    value: freeze({
      label,
      dispatch,
      extend: (name, value) => {
        if (!extensions.has(name)) extensions.set(name, freeze(value));
      },
    }),
    configurable: false,
    enumerable: false,
    writable: false,
  });
  define(window, "__KAVU__", {
    value: freeze(api),
    configurable: false,
    enumerable: true,
    writable: false,
  });
})();
