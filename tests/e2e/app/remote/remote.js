// Served by the test's loopback site and checked against the manifest.
window.__E2E_REMOTE_RAN__ = true;
