// What every test page shares: the run's settings (window.__E2E__, written by
// the test into /e2e-config.js) and a way to tell the test what happened,
// by POSTing to its loopback server. Reports carry the window's label.
(() => {
  "use strict";
  const config = window.__E2E__;
  const kavu = window.__KAVU__;
  const label = kavu.window.getCurrentWindow().label;
  const report = (kind, data = {}) =>
    fetch(`http://127.0.0.1:${config.port}/report`, {
      method: "POST",
      body: JSON.stringify({ label, kind, ...data }),
    }).catch((error) => console.error("[e2e] the report did not reach the test:", String(error)));
  // A command's outcome as data, never thrown; a call that hangs counts too.
  const settle = (command, args) =>
    Promise.race([
      kavu.core.invoke(command, args).then(
        (value) => ({ resolved: value === undefined ? null : value }),
        (error) => ({ rejected: String(error) }),
      ),
      new Promise((resolve) => setTimeout(() => resolve({ timeout: true }), 10000)),
    ]);
  window.E2E = Object.freeze({ config, kavu, label, report, settle });
})();
