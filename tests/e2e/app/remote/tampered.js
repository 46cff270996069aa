// The site serves this file with one word changed after the manifest was made.
window.__E2E_TAMPERED__ = "listed";
