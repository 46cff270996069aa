// The updater's page API: `window.__KAVU__.updater`. Each member invokes one
// of the updater plugin's commands; without the page global it does nothing.
(() => {
  "use strict";
  const kavu = window.__KAVU__;
  const ipc = window.__KAVU_IPC__;
  if (!kavu || !ipc || typeof ipc.extend !== "function") return;
  const call = (command, args) => kavu.core.invoke("plugin:updater|" + command, args || {});
  ipc.extend("updater", {
    check: (options) => call("check", options),
    download: (options) => call("download", options),
    install: (options) => call("install", options),
    downloadAndInstall: (options) => call("download_and_install", options),
  });
})();
