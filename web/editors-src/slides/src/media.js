// Pictures of the open package as object addresses, fetched from the engine once each.
const TYPES = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', svg: 'image/svg+xml', webp: 'image/webp', tif: 'image/tiff', tiff: 'image/tiff' };

export class Media {
  constructor(client) {
    this.client = client;
    this.urls = new Map(); // part -> address or null (cannot be shown)
    this.loading = new Map();
  }

  url(part) {
    return this.urls.get(part) || null;
  }

  load(parts) {
    return Promise.all(parts.map((p) => {
      if (this.urls.has(p)) return null;
      if (!this.loading.has(p)) {
        const ext = (/\.([^.]+)$/.exec(p) || [0, ''])[1].toLowerCase();
        const type = TYPES[ext];
        const job = !type ? Promise.resolve(null) : this.client.request({ op: 'part', name: p }).then(
          (r) => (r.bytes ? URL.createObjectURL(new Blob([r.bytes], { type })) : null), () => null);
        this.loading.set(p, job.then((u) => { this.urls.set(p, u); this.loading.delete(p); }));
      }
      return this.loading.get(p);
    }));
  }

  // Pictures decoded ahead of their drawing (the show's next slides), so that no frame waits on it.
  decode(parts) {
    if (typeof Image === 'undefined') return Promise.resolve();
    return Promise.all(parts.map((p) => {
      const u = this.urls.get(p);
      if (!u) return null;
      const img = new Image();
      img.src = u;
      return img.decode().catch(() => null);
    }));
  }

  // A picture made in the editor, before the engine has it.
  put(part, blob) {
    const old = this.urls.get(part);
    if (old) URL.revokeObjectURL(old);
    this.urls.set(part, URL.createObjectURL(blob));
  }

  reset() {
    for (const u of this.urls.values()) if (u) URL.revokeObjectURL(u);
    this.urls.clear();
    this.loading.clear();
  }
}
