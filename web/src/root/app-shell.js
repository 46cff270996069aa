/* KAVU Suite application home: a compact home (tiles, Open, recent documents, settings) in place
   of the site's marketing home, plus the window dressing the native side needs from the page (bar
   colours, title-row colours inside editor frames, window shape classes). It works only through
   the site's hooks and `KavuApp`; without `KavuApp` (a browser) it does nothing. */
(function () {
  'use strict';
  const app = window.KavuApp;
  if (!app) return;

  const t = (ko) => app.t(ko);
  const root = document.documentElement;
  const $ = (id) => document.getElementById(id);
  const esc = (s) => String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
  const tx = (ko) => `<span data-ah-t="${esc(ko)}">${esc(t(ko))}</span>`;
  const brand = () => window.KavuBrand || null;

  const svg = (body) => `<svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;
  const ICON = {
    folder: svg('<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>'),
    gear: svg('<circle cx="12" cy="12" r="3"/><path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"/>'),
    dots: svg('<circle cx="5" cy="12" r="1.3"/><circle cx="12" cy="12" r="1.3"/><circle cx="19" cy="12" r="1.3"/>'),
    share: svg('<path d="M12 3v12M7 8l5-5 5 5"/><path d="M5 13v6a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2v-6"/>'),
    lock: svg('<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V8a4 4 0 0 1 8 0v3"/>'),
    close: svg('<path d="M6 6l12 12M18 6L6 18"/>'),
    check: svg('<path d="M5 12l5 5 9-10"/>'),
    pen: svg('<path d="M4 20l4-1 11-11-3-3L5 16z"/>'),
    book: svg('<path d="M4 5a2 2 0 0 1 2-2h13v16H6a2 2 0 0 0-2 2z"/><path d="M19 19v2H6"/>'),
    note: svg('<path d="M5 3h10l4 4v14H5z"/><path d="M9 12h6M9 16h4"/>'),
  };
  const TILES = [
    ['writer', '문서', '한글 · 워드', 'data-new="writer"', '+ 새로'],
    ['spread', '표 계산', '엑셀', 'data-new="spread"', '+ 새로'],
    ['present', '발표', '파워포인트', 'data-new="present"', '+ 새로'],
    ['pdf', 'PDF', '서명 · 양식 · 쪽 정리', 'data-pick="pdf"', '열기'],
  ];

  let list = [];

  function buildHome() {
    const home = $('view-home');
    if (!home || $('app-home')) return;
    const b = brand();
    const logo = b ? b.logo({ height: 26 }) : 'KAVU Suite';
    const tiles = TILES.map(([product, name, sub, hook, pill]) => `
      <button type="button" class="ah-tile ah-${product}" data-app="${product}" ${hook}>
        <span class="ah-tile-top"><span class="ah-mark">${b ? b.mark(product, { size: 48, variant: 'tile' }) : ''}</span><span class="ah-pill">${tx(pill)}</span></span>
        <span class="ah-tile-name">${tx(name)}</span><span class="ah-tile-sub">${tx(sub)}</span>
      </button>`).join('');
    const section = document.createElement('section');
    section.id = 'app-home';
    section.className = 'ah';
    section.setAttribute('data-i18n-ignore', '');
    section.setAttribute('data-ah-label', 'KAVU Suite 홈');
    section.setAttribute('aria-label', t('KAVU Suite 홈'));
    section.innerHTML = `
      <header class="ah-head">
        <h1 class="ah-logo" aria-label="KAVU Suite">${logo}</h1>
        <span class="ah-grow"></span>
        <button type="button" class="ah-open" data-action="pick">${ICON.folder}${tx('열기')}</button>
        <button type="button" class="ah-ib" data-ah="settings" data-ah-label="설정" aria-label="${esc(t('설정'))}" title="${esc(t('설정'))}">${ICON.gear}</button>
      </header>
      <div class="ah-tiles">${tiles}</div>
      <div class="ah-note">
        <span class="ah-note-icon">${ICON.note}</span>
        <span class="ah-note-text"><strong>${tx('손으로 쓰는 노트')}</strong><small>${tx('빈 종이에 쓰거나 PDF 위에 펜으로 필기하세요')}</small></span>
        <button type="button" data-ah="note-new">${ICON.pen}${tx('노트하기')}</button>
        <button type="button" data-ah="note-list">${ICON.book}${tx('노트')}</button>
      </div>
      <section class="ah-recent">
        <h2>${tx('최근')}</h2>
        <ul id="ah-list" class="ah-list"></ul>
        <p id="ah-empty" class="ah-empty">${tx('아직 연 문서가 없습니다. Finder에서 문서를 두 번 누르거나, 위의 [열기]를 누르세요.')}</p>
      </section>
      <p class="ah-foot">${ICON.lock}${tx('문서는 이 기기 안에서만 열고 고칩니다')}</p>`;
    const sheet = document.createElement('dialog');
    sheet.id = 'ah-settings';
    sheet.className = 'ah-sheet';
    sheet.setAttribute('data-i18n-ignore', '');
    const row = (label, body) => `<div class="ah-row"><span class="ah-row-label">${tx(label)}</span>${body}</div>`;
    sheet.innerHTML = `
      <header class="ah-sheet-head"><h2>${tx('설정')}</h2>
        <button type="button" class="ah-ib" data-ah="close" data-ah-label="닫기" aria-label="${esc(t('닫기'))}">${ICON.close}</button></header>
      ${row('화면 밝기', `<button type="button" class="ah-chip" data-theme-toggle><span class="ah-chip-icon"></span>${tx('밝게')}</button>`)}
      ${row('화면 언어', `<select id="ah-lang"><option value="ko">한국어</option><option value="en">English</option><option value="ja">日本語</option></select>`)}
      <div class="ah-row ah-row-col"><span class="ah-row-label">${tx('문서 보관')}</span><small>${tx('문서는 이 기기 안에서만 열고 고치며 서버로 보내지 않습니다. 최근 목록은 이 앱에만 남습니다.')}</small></div>
      <div class="ah-row ah-links">
        <a href="/licenses.html" data-ah-page>${tx('오픈 소스 라이선스')}</a>
        <a href="/privacy.html" data-ah-page>${tx('개인정보 처리방침')}</a>
        <a href="/terms.html" data-ah-page>${tx('이용 약관')}</a>
      </div>
      ${row('KAVU Suite', '<small id="ah-ver"></small>')}
      ${row('제공', `<small>${tx('KAVU')}</small>`)}
      ${row('업데이트', `<span class="ah-upd"><small id="ah-upd-text"></small><button type="button" class="ah-chip" data-ah="upd">${tx('확인')}</button></span>`)}
      ${row('자동 업데이트', '<input type="checkbox" id="ah-upd-auto">')}
      ${row('미리 보기 판 받기', '<input type="checkbox" id="ah-upd-preview">')}`;
    home.prepend(section, sheet);
    section.addEventListener('click', onHomeClick);
    wireSheet(sheet);
    $('ah-lang').addEventListener('change', (e) => {
      Promise.resolve().then(() => window.KavuI18n.setLocale(e.target.value)).catch((err) => console.error('[kavu-app]', 'locale', err));
    });
    try {
      Promise.resolve(window.__KAVU__.app.getVersion()).then((v) => { $('ah-ver').textContent = v || ''; }, () => {});
    } catch (e) { /* no version query */ }
    paintRecent();
    wireUpdates();
  }

  function onHomeClick(event) {
    const el = event.target.closest('[data-ah], .ah-row-open');
    if (!el) return;
    const note = window.KavuSuiteNote;
    const action = el.dataset.ah;
    const item = el.closest('.ah-item');
    const entry = item ? list[Number(item.dataset.i)] : null;
    if (action === 'note-new') { if (note && note.create) note.create(); return; }
    if (action === 'note-list') { if (note && note.open) note.open(); return; }
    if (action === 'settings') { openSheet(); return; }
    if (action === 'more') { item.classList.toggle('ah-asking'); return; }
    if (action === 'reveal' && entry) { app.reveal(entry.uri); return; }
    if (action === 'remove' && entry) {
      Promise.resolve(app.recent.remove(entry.uri)).then(() => app.toast(t('목록에서 뺐습니다. 파일은 그대로 있습니다.')));
      return;
    }
    if (entry && el.classList.contains('ah-row-open')) app.openRecent(entry);
  }

  // ---------------------------------------------------------------- settings sheet

  function openSheet() {
    const sheet = $('ah-settings');
    $('ah-lang').value = (window.KavuI18n && window.KavuI18n.locale) || 'ko';
    document.dispatchEvent(new Event('kavu-theme-change'));
    history.pushState({ ahSheet: 1 }, '', location.pathname + location.search);
    if (!sheet.open) sheet.showModal();
  }
  function closeSheet() {
    const sheet = $('ah-settings');
    if (history.state && history.state.ahSheet) history.back();
    else if (sheet.open) sheet.close();
  }
  function wireSheet(sheet) {
    sheet.addEventListener('click', (event) => {
      const link = event.target.closest('[data-ah-page]');
      if (link) {
        event.preventDefault();
        const replace = !!(history.state && history.state.ahSheet);
        sheet.close();
        app.openPage(link.getAttribute('href'), { replace });
        return;
      }
      if (event.target === sheet || event.target.closest('[data-ah=close]')) closeSheet();
    });
    sheet.addEventListener('cancel', (event) => { event.preventDefault(); closeSheet(); });
    window.addEventListener('popstate', () => { if (sheet.open) sheet.close(); });
  }

  // ---------------------------------------------------------------- recent list

  function when(ms) {
    const d = new Date(ms);
    const now = new Date();
    const day = (x) => new Date(x.getFullYear(), x.getMonth(), x.getDate()).getTime();
    const diff = Math.round((day(now) - day(d)) / 86400000);
    try {
      if (diff === 0) return d.toLocaleTimeString(app.locale, { hour: 'numeric', minute: '2-digit' });
      if (diff === 1) return t('어제');
      return d.toLocaleDateString(app.locale, { month: 'short', day: 'numeric' });
    } catch (e) {
      return d.toLocaleDateString();
    }
  }
  async function paintRecent() {
    const ul = $('ah-list');
    if (!ul) return;
    let entries = [];
    try { entries = await app.recent.list(); } catch (e) { entries = []; }
    list = Array.isArray(entries) ? entries : [];
    const b = brand();
    ul.innerHTML = list.map((entry, i) => {
      const kind = entry.kind === 'present' ? 'present' : entry.kind || 'writer';
      const local = app.localPath(entry.uri);
      return `<li class="ah-item" data-i="${i}">
        <button type="button" class="ah-row-open"><span class="ah-mark">${b ? b.mark(kind, { size: 38 }) : ''}</span>
          <span class="ah-item-text"><strong>${esc(entry.name || '')}</strong><small>${esc(t(entry.source || '내 파일'))} · ${esc(when(entry.openedAt || Date.now()))}</small></span></button>
        <button type="button" class="ah-ib" data-ah="more" aria-label="${esc(t('더 보기'))}">${ICON.dots}</button>
        <span class="ah-extra">
          ${local ? `<button type="button" data-ah="reveal" title="${esc(entry.uri)}">${esc(t('파일 위치 열기'))}</button>` : ''}
          <button type="button" data-ah="remove">${esc(t('목록에서 빼기'))}</button>
        </span></li>`;
    }).join('');
    $('ah-empty').hidden = list.length > 0;
  }

  // ---------------------------------------------------------------- updates

  function paintUpdate(rec) {
    const textEl = $('ah-upd-text');
    if (!textEl || !rec) return;
    const phase = rec.phase;
    const status = phase === 'checking' ? t('확인 중…')
      : phase === 'downloading' ? `${t('받는 중…')} ${Math.round(rec.progress || 0)}%`
      : phase === 'ready' ? `${rec.version} ${t('준비됨')}`
      : phase === 'latest' ? t('최신 판입니다')
      : phase === 'error' ? t('확인하지 못했습니다') : '';
    textEl.textContent = status;
    textEl.title = rec.error || '';
    const chip = document.querySelector('[data-ah=upd]');
    chip.dataset.mode = phase === 'ready' ? 'restart' : 'check';
    chip.textContent = t(phase === 'ready' ? '다시 시작' : '확인');
    chip.disabled = phase === 'checking' || phase === 'downloading';
    $('ah-upd-auto').checked = !!rec.auto;
    $('ah-upd-preview').checked = rec.channel === 'preview';
  }
  function wireUpdates() {
    const upd = app.update;
    if (!upd) return;
    Promise.resolve().then(() => upd.status()).then(paintUpdate, () => {});
    document.addEventListener('kavu-app-update', (e) => paintUpdate(e.detail));
    document.querySelector('[data-ah=upd]').addEventListener('click', (e) => {
      if (e.currentTarget.dataset.mode === 'restart') upd.apply();
      else Promise.resolve().then(() => upd.check()).catch(() => {});
    });
    const change = () => {
      Promise.resolve().then(() => upd.settings($('ah-upd-auto').checked, $('ah-upd-preview').checked ? 'preview' : 'stable'))
        .then(paintUpdate, () => {});
    };
    $('ah-upd-auto').addEventListener('change', change);
    $('ah-upd-preview').addEventListener('change', change);
  }

  // ---------------------------------------------------------------- language, phone header

  function relabel() {
    for (const el of document.querySelectorAll('[data-ah-t]')) el.textContent = t(el.dataset.ahT);
    for (const el of document.querySelectorAll('[data-ah-label]')) el.setAttribute('aria-label', t(el.dataset.ahLabel));
    const save = document.querySelector('#m-bar [data-m=save]');
    if (save) { save.setAttribute('aria-label', t('저장')); save.title = t('저장'); }
    paintRecent();
    // The update row is painted from status records, which replace its labelled text: paint the
    // last one again so that the chip and the status follow the language too.
    const upd = app.update;
    if (upd && upd.last) paintUpdate(upd.last);
  }
  function decoratePhoneHeader() {
    const bar = $('m-bar');
    if (!bar) return false;
    if (bar.querySelector('[data-ah=share]')) return true;
    const more = bar.querySelector('[data-m=more]');
    if (!more) return false;
    const share = document.createElement('button');
    share.type = 'button';
    share.className = 'm-ib';
    share.dataset.ah = 'share';
    share.setAttribute('data-ah-label', '공유');
    share.setAttribute('aria-label', t('공유'));
    share.innerHTML = ICON.share;
    share.addEventListener('click', () => app.shareCurrent());
    more.before(share);
    const save = bar.querySelector('[data-m=save]');
    if (save) { save.setAttribute('aria-label', t('저장')); save.title = t('저장'); }
    return true;
  }

  // ---------------------------------------------------------------- bar colours

  function parseColour(text) {
    const s = String(text || '').trim();
    let m = s.match(/^rgba?\(\s*([\d.]+)[ ,]+([\d.]+)[ ,]+([\d.]+)(?:\s*[,/]\s*([\d.]+%?))?\s*\)$/);
    if (m) {
      const a = m[4] === undefined ? 1 : m[4].endsWith('%') ? parseFloat(m[4]) / 100 : parseFloat(m[4]);
      return { r: +m[1], g: +m[2], b: +m[3], a };
    }
    m = s.match(/^color\(srgb\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)(?:\s*\/\s*([\d.]+))?\s*\)$/);
    if (m) return { r: m[1] * 255, g: m[2] * 255, b: m[3] * 255, a: m[4] === undefined ? 1 : +m[4] };
    return null;
  }
  const hex = (c) => '#' + [c.r, c.g, c.b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');
  function colourAt(y) {
    const x = Math.floor(window.innerWidth / 2);
    let el = document.elementFromPoint(x, y);
    if (el && el.tagName === 'IFRAME') {
      try {
        const r = el.getBoundingClientRect();
        const inner = el.contentDocument.elementFromPoint(x - r.left, y - r.top);
        if (inner) el = inner;
      } catch (e) { /* another origin */ }
    }
    for (let n = el; n && n.nodeType === 1; n = n.parentElement) {
      const c = parseColour(n.ownerDocument.defaultView.getComputedStyle(n).backgroundColor);
      if (c && c.a >= 0.5) return hex(c);
    }
    const body = document.body && parseColour(getComputedStyle(document.body).backgroundColor);
    return body && body.a >= 0.5 ? hex(body) : '#ffffff';
  }
  const light = (h) => {
    const n = parseInt(h.slice(1), 16);
    return (0.2126 * (n >> 16) + 0.7152 * ((n >> 8) & 255) + 0.0722 * (n & 255)) / 255 > 0.6;
  };
  let lastBars = '';
  function reportBars() {
    if (document.hidden) return;
    refreshChrome();
    const top = colourAt(1);
    const bottom = colourAt(window.innerHeight - 1);
    const key = [top, bottom, window.innerWidth, window.innerHeight].join(' ');
    if (key === lastBars) return;
    lastBars = key;
    Promise.resolve().then(() => app.setBars(top, bottom, light(top), light(bottom))).catch(() => { lastBars = ''; });
  }

  // ---------------------------------------------------------------- frame title colours

  const CHROME = {
    hwp: '#menu-bar { background: #004fc0 !important; color: #fff !important; --title-fg: #fff; --title-bg: #004fc0; }' +
      ' #menu-bar .menu-item, #menu-bar .tab-menu, #menu-bar [role=tab] { color: #fff !important; }',
    md: '.md-app > #titlebar { background: #004fc0 !important; color: #fff !important; --title-fg: #fff; --title-bg: #004fc0; }',
  };
  function refreshChrome() {
    const phone = root.classList.contains('m-on');
    for (const host of document.querySelectorAll('.editor-host')) {
      const engine = host.dataset.editor || '';
      if (!CHROME[engine]) continue;
      for (const f of host.querySelectorAll('iframe')) {
        let doc = null;
        try { doc = f.contentDocument; } catch (e) { doc = null; }
        if (!doc || !doc.querySelector(engine === 'hwp' ? '#menu-bar' : '.md-app > #titlebar')) continue;
        let style = doc.getElementById('kavu-app-chrome');
        if (!style) {
          style = doc.createElement('style');
          style.id = 'kavu-app-chrome';
          style.textContent = CHROME[engine];
          (doc.head || doc.documentElement).appendChild(style);
        }
        style.disabled = phone;
      }
    }
  }

  // ---------------------------------------------------------------- window shape

  let shapeWidth = -1;
  let fullHeight = 0;
  function shape() {
    const w = window.innerWidth;
    const h = window.innerHeight;
    if (w !== shapeWidth) {
      shapeWidth = w;
      root.classList.toggle('ah-port', h > w && !app.keyboardUp());
      fullHeight = h;
    } else if (h > fullHeight) {
      fullHeight = h;
    }
    root.classList.toggle('ah-kb', h < fullHeight - 150);
  }

  // ---------------------------------------------------------------- start

  function startUp() {
    buildHome();
    document.addEventListener('kavu-app-recent', () => paintRecent());
    document.addEventListener('kavu-locale-change', relabel);
    const home = $('view-home');
    const editors = $('view-editors');
    if (home) {
      new MutationObserver(() => { if (!home.hidden) paintRecent(); }).observe(home, { attributes: true, attributeFilter: ['hidden'] });
    }
    if (editors) {
      let off = editors.classList.contains('is-off');
      new MutationObserver(() => {
        const now = editors.classList.contains('is-off');
        if (now && !off) paintRecent();
        off = now;
      }).observe(editors, { attributes: true, attributeFilter: ['class'] });
    }
    let tries = 0;
    const poll = setInterval(() => {
      tries += 1;
      if (decoratePhoneHeader() || tries >= 40) clearInterval(poll);
    }, 250);
    document.addEventListener('kavu-mobile-change', () => { decoratePhoneHeader(); lastBars = ''; reportBars(); });
    shape();
    window.addEventListener('resize', shape);
    reportBars();
    setInterval(reportBars, 500);
  }
  window.KavuAppShell = Object.freeze({ refreshChrome });
  if (document.readyState === 'complete') startUp();
  else window.addEventListener('load', startUp, { once: true });
})();
