// The served pages, written out by the build from the route and format tables so that the nine
// pages share one head and the product pages differ only in their route data.
import { ROUTES, SITE, COMPANY } from '../src/app/routes.js';
import { RAILS, FAMILIES, ACCEPT, TOTAL } from '../src/app/formats.js';

export const SITE_BUILD = '72f2c8a142';
export const EDITOR_BUILD = 'a4a9fbe748';
const APP = `/v/${SITE_BUILD}/app/`;
const KIT = `/v/${SITE_BUILD}/kit/`;

export const esc = (s) => String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

function head({ title, description, keywords, path, site }) {
  const url = site + (path === '/' ? '/' : path);
  const org = {
    '@context': 'https://schema.org',
    '@type': 'Organization',
    name: COMPANY.name,
    legalName: COMPANY.legalName,
    url: site,
    logo: site + '/icons/icon-512.png',
    email: COMPANY.email,
  };
  return `<script src="/app-bridge.js"></script>
<meta charset="utf-8">
<meta name="kavu-editors" content="/v/${EDITOR_BUILD}/editors/">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<meta name="color-scheme" content="light dark">
<title>${esc(title)}</title>
<meta name="description" content="${esc(description)}">
<meta name="keywords" content="${esc(keywords.join(', '))}">
<meta name="application-name" content="KAVU Suite">
<meta name="author" content="${esc(COMPANY.name)}">
<meta name="robots" content="index, follow">
<link rel="canonical" href="${esc(url)}">
<meta name="theme-color" content="#ffffff" media="(prefers-color-scheme: light)">
<meta name="theme-color" content="#141417" media="(prefers-color-scheme: dark)">
<meta property="og:type" content="website">
<meta property="og:site_name" content="KAVU Suite">
<meta property="og:locale" content="ko_KR">
<meta property="og:title" content="${esc(title)}">
<meta property="og:description" content="${esc(description)}">
<meta property="og:url" content="${esc(url)}">
<meta property="og:image" content="${esc(site)}/icons/share.png">
<meta property="og:image:width" content="1200">
<meta property="og:image:height" content="630">
<script type="application/ld+json">${JSON.stringify(org)}</script>
<link rel="icon" href="/favicon.svg" type="image/svg+xml">
<link rel="icon" href="/favicon.ico" sizes="32x32">
<link rel="apple-touch-icon" href="/icons/apple-touch-icon.png">
<link rel="manifest" href="/site.webmanifest">`;
}

const ROOT_ATTRS = 'lang="ko" data-skin="simple" data-product="web" data-i18n-languages="ko en ja" data-i18n-default="browser"';

// What every page has before its own scripts: the head, the theme and language scripts that run
// before the first paint, and the deferred catalogs and brand.
function pageStart(meta, { device }) {
  return `<!doctype html>
<html ${ROOT_ATTRS}>
<head>
${head(meta)}
<script src="${KIT}kavu-theme.js"></script>
<script src="${APP}lang-boot.js"></script>
${device ? `<script src="${APP}device.js"></script>\n` : ''}<script src="${KIT}i18n.bundle.js" defer></script>
<script src="${KIT}kavu-brand.js" defer></script>`;
}

export function siteHeader(current) {
  const link = (key, label) => `<a href="${key === 'home' ? '/' : '/' + key}" data-go="${key}"${current === key ? ' aria-current="page"' : ''}>${label}</a>`;
  return `<header id="gh" class="gh">
  <a class="gh-logo" href="/" data-go="home" aria-label="KAVU Suite 홈"><span data-brand="logo" data-size="26"></span></a>
  <nav class="gh-nav" aria-label="제품">
    ${link('writer', '문서')}
    ${link('spread', '표 계산')}
    ${link('present', '발표')}
    ${link('pdf', 'PDF')}
  </nav>
  <div class="gh-tools">
    <button type="button" class="gh-open" data-action="pick"><span data-icon="folder"></span><span>파일 열기</span></button>
    <button type="button" class="gh-search" data-action="search" aria-label="할 일 찾기" title="할 일 찾기 (Ctrl+K)"><span data-icon="search"></span></button>
    <div class="gh-lang" role="group" aria-label="언어">
      <button type="button" data-lang="ko" lang="ko">KOR</button><button type="button" data-lang="en" lang="en">ENG</button><button type="button" data-lang="ja" lang="ja">JPN</button>
    </div>
    <button type="button" class="gh-theme" data-theme-toggle aria-label="화면 밝기" title="화면 밝기"><span data-icon="sun"></span></button>
  </div>
</header>`;
}

function formatList() {
  return RAILS.map((rail) => {
    const rows = FAMILIES.filter((f) => f.rail === rail.key).map((f) => {
      const keep = f.keep.map((e) => `<code>${e.toUpperCase()}</code>`).join(' ');
      const convert = f.convert.map((e) => `<code class="is-convert">${e.toUpperCase()}</code>`).join(' ');
      const note = f.homeNote || f.note;
      return `<li><strong>${esc(f.name)}</strong> <span class="fmt-exts">${keep}${keep && convert ? ' ' : ''}${convert}</span>${note ? ` <small>${esc(note)}</small>` : ''}</li>`;
    }).join('\n        ');
    return `<section class="fmt-rail" data-app="${rail.key}">
      <h3><span data-mark="${rail.key}" data-size="24"></span> ${esc(rail.name)} <small>${esc(rail.kind)}</small></h3>
      <ul>
        ${rows}
      </ul>
    </section>`;
  }).join('\n    ');
}

function productCards() {
  const blurb = {
    writer: ['한글·워드·Markdown·이치타로 문서', 'HWP와 DOCX를 원래 형식으로 저장합니다.'],
    spread: ['엑셀·한셀·CSV 표', '수식과 서식을 고치고 XLSX로 저장합니다.'],
    present: ['파워포인트·한쇼 발표 자료', '슬라이드를 고치고 바로 발표합니다.'],
    pdf: ['PDF 서명과 정리', '서명, 합치기, 페이지 정리, 양식 채우기.'],
  };
  return RAILS.map((r) => `<article class="card" data-app="${r.key}">
      <span data-mark="${r.key}" data-size="48" data-variant="tile"></span>
      <h3>${esc(r.name)}</h3>
      <p><strong>${blurb[r.key][0]}</strong><br>${blurb[r.key][1]}</p>
      <p class="card-formats">${r.formats.map((f) => f.toUpperCase()).join(' · ')}</p>
      <div class="card-actions">
        ${r.key === 'pdf' ? '<button type="button" data-pick="pdf">PDF 열기</button>' : r.key === 'writer'
    ? '<button type="button" data-writer-create>새 문서</button>' : `<button type="button" data-new="${r.key}">${r.key === 'spread' ? '새 표' : '새 발표'}</button>`}
        <a href="/${r.key}" data-go="${r.key}">${esc(r.name)} 열기</a>
      </div>
    </article>`).join('\n    ');
}

function appBody(route) {
  return `<div id="view-home" class="view-home">
${siteHeader(route.key)}
<main id="content" class="content">
  <section class="hero">
    <div class="hero-text">
      <h1>${esc(route.heading)}</h1>
      <p class="lead">${esc(route.lead)}</p>
      <ul class="hero-points">${route.features.map((f) => `<li>${esc(f)}</li>`).join('')}</ul>
    </div>
    <div id="drop" class="drop" data-action="pick">
      <span data-icon="upload"></span>
      <p><strong>파일을 여기에 놓으세요</strong></p>
      <p class="drop-formats" data-formats></p>
      <button type="button" class="drop-pick" data-action="pick">내 PC에서 파일 열기</button>
      <p class="drop-note"><span data-icon="lock"></span> 파일은 이 기기 안에서만 처리합니다</p>
    </div>
  </section>
  <section class="preview" id="preview" aria-label="편집기 미리 보기">
    <div class="preview-stage" data-samples="home"></div>
  </section>
  <section class="cards" id="products" aria-label="제품">
    ${productCards()}
  </section>
  <section class="formats" id="formats">
    <h2>여는 형식 ${TOTAL}가지</h2>
    <p>원래 형식으로 열고 저장하는 형식과, 사본으로 바꿔 여는 형식이 있습니다. 사본으로 열어도 원본 파일은 그대로입니다.</p>
    ${formatList()}
  </section>
  <section class="news" id="news">
    <h2>새 소식</h2>
    <ul>
      <li><time datetime="2026-12-01">2026-12-01</time> 데스크톱 앱 첫 공개 판: 문서를 원래 파일에 바로 저장합니다.</li>
    </ul>
  </section>
  <section class="faq" id="faq">
    <h2>자주 묻는 질문</h2>
    <details><summary>문서가 서버로 올라가나요?</summary><p>아니요. 문서는 이 기기 안에서 열고 고치고 저장합니다. 네트워크는 업데이트를 확인할 때와, 처음 쓰는 편집기 파일(글꼴, 글자 인식 데이터)을 받을 때만 씁니다.</p></details>
    <details><summary>옛 DOC·XLS·PPT 파일도 열리나요?</summary><p>네. 새 형식(DOCX·XLSX·PPTX)의 사본으로 바꿔 엽니다. 원본 파일은 바뀌지 않습니다.</p></details>
    <details><summary>요금이 있나요?</summary><p>없습니다. 가입도 필요 없습니다.</p></details>
  </section>
  <section class="dl-promo" id="download">
    <h2>데스크톱 앱</h2>
    <p>파일을 두 번 눌러 바로 열고, 원래 파일에 그대로 저장합니다.</p>
    <a class="dl-link" href="/download">앱 내려받기</a>
  </section>
</main>
<footer class="site-foot">
  <nav aria-label="사이트 정보"><a href="/licenses">오픈 소스 라이선스</a> · <a href="/privacy">개인정보 처리방침</a> · <a href="/terms">이용 약관</a></nav>
  <p>© ${esc(COMPANY.name)}</p>
</footer>
</div>
<div id="view-editors" class="view-editors is-off" inert>
  <div id="tabbar" class="tabbar">
    <a class="tab-home" href="/" data-go="home" aria-label="KAVU Suite 홈"><span data-brand="mark" data-size="22"></span></a>
    <div id="tabs" class="tabs" role="tablist" aria-label="열린 문서"></div>
    <button type="button" id="tab-add" class="tab-add" aria-label="새 탭" title="새 탭" aria-haspopup="menu" aria-controls="add-menu"><span data-icon="plus"></span></button>
    <span class="tab-spacer"></span>
    <button type="button" id="tab-gear" class="tab-gear" aria-label="설정" title="설정" aria-haspopup="menu" aria-controls="rail-menu"><span data-icon="gear"></span></button>
  </div>
  <div id="stage" class="stage"></div>
</div>
<div id="add-menu" class="menu" role="menu" hidden>
  <button type="button" role="menuitem" data-writer-create><span data-mark="writer" data-size="20"></span>새 문서</button>
  <button type="button" role="menuitem" data-new="spread"><span data-mark="spread" data-size="20"></span>새 표</button>
  <button type="button" role="menuitem" data-new="present"><span data-mark="present" data-size="20"></span>새 발표</button>
  <button type="button" role="menuitem" data-new="pdf"><span data-mark="pdf" data-size="20"></span>새로 만들기</button>
  <hr>
  <button type="button" role="menuitem" data-action="pick"><span data-icon="folder"></span>내 PC에서 파일 열기</button>
</div>
<div id="rail-menu" class="menu" role="menu" hidden>
  <div class="menu-group" role="group" aria-label="화면 밝기">
    <p class="menu-head">화면 밝기</p>
    <button type="button" role="menuitemradio" data-mode="light">밝게</button>
    <button type="button" role="menuitemradio" data-mode="dark">어둡게</button>
    <button type="button" role="menuitemradio" data-mode="system">시스템 설정</button>
  </div>
  <div class="menu-group" role="group" aria-label="언어">
    <p class="menu-head">언어</p>
    <button type="button" role="menuitemradio" data-lang="ko" lang="ko">한국어</button>
    <button type="button" role="menuitemradio" data-lang="en" lang="en">English</button>
    <button type="button" role="menuitemradio" data-lang="ja" lang="ja">日本語</button>
  </div>
  <div class="menu-group touch-only">
    <button type="button" role="menuitemcheckbox" data-pref="ribbonFold">리본 자동 접기 <span data-pref-value>끔</span></button>
    <button type="button" role="menuitemcheckbox" data-pref="openMode">문서 열기 <span data-pref-value>보기 먼저</span></button>
  </div>
</div>
<div id="palette" class="palette" role="dialog" aria-label="할 일 찾기" hidden>
  <input id="q" type="search" autocomplete="off" placeholder="무엇을 할까요?  예: PDF 서명, 한글 고치기" aria-label="할 일 찾기">
  <div id="cats" class="cats" role="tablist"></div>
  <div id="results" class="results" role="listbox"></div>
</div>
<div id="veil" class="veil" hidden>
  <p><strong>놓으면 맞는 편집기로 바로 열어요</strong></p>
  <p>HWP · DOCX · MD · JTD · XLSX · CSV · PPTX · ODP · PDF …</p>
</div>
<div id="tab-tip" class="tab-tip" role="tooltip" hidden></div>
<div id="toasts" class="toasts" role="status" aria-live="polite"></div>
<dialog id="writer-create" class="dlg">
  <form method="dialog">
    <h2>문서 형식 선택</h2>
    <button value="hwp"><b>HWPX</b> 한글 문서</button>
    <button value="writer"><b>DOCX</b> Word 문서</button>
    <button value="md"><b>MD</b> Markdown</button>
    <button value="jtd"><b>JTD</b> 一太郎</button>
    <button value="cancel" class="dlg-cancel">취소</button>
  </form>
</dialog>
<dialog id="dlg" class="dlg">
  <form method="dialog">
    <h2 class="dlg-title"></h2>
    <div class="dlg-body"></div>
    <div class="dlg-buttons"></div>
  </form>
</dialog>
<input id="file-input" type="file" hidden accept="${ACCEPT}">`;
}

export function appPage(routeKey, { site = SITE } = {}) {
  const r = ROUTES[routeKey];
  return `${pageStart({ ...r, site }, { device: true })}
<script src="${KIT}kavu-icons.js" defer></script>
<script src="${KIT}document-loading.js" defer></script>
<link rel="modulepreload" href="${APP}app.js">
<script type="module" src="${APP}app.js"></script>
<link rel="stylesheet" href="${APP}app.css">
<link rel="stylesheet" href="${APP}home.css">
<link rel="stylesheet" href="${APP}mobile.css">
<link rel="stylesheet" href="/app-shell.css">
<script src="/app-shell.js" defer></script>
</head>
<body>
${appBody(r)}
</body>
</html>
`;
}

export const SITE_PAGES = {
  download: { path: '/download', title: 'KAVU Suite 내려받기 — 데스크톱 앱', description: 'KAVU Suite 데스크톱 앱을 내려받습니다. 문서를 이 기기 안에서 열고 원래 파일에 저장합니다.', keywords: ['KAVU Suite', '내려받기', '데스크톱 앱'], module: 'download.js', css: 'download.css', device: true },
  licenses: { path: '/licenses', title: '오픈 소스 라이선스 | KAVU Suite', description: 'KAVU Suite에 들어 있는 오픈 소스 구성 요소와 라이선스입니다.', keywords: ['오픈 소스', '라이선스'], module: 'page.js', css: 'page.css' },
  privacy: { path: '/privacy', title: '개인정보 처리방침 | KAVU Suite', description: 'KAVU Suite는 문서와 개인정보를 수집하지 않습니다.', keywords: ['개인정보 처리방침'], module: 'page.js', css: 'page.css' },
  terms: { path: '/terms', title: '이용 약관 | KAVU Suite', description: 'KAVU Suite 이용 약관입니다.', keywords: ['이용 약관'], module: 'page.js', css: 'page.css' },
};

export function sitePage(key, main, { site = SITE } = {}) {
  const p = SITE_PAGES[key];
  return `${pageStart({ ...p, site }, { device: p.device })}
<script type="module" src="${APP}${p.module}"></script>
<link rel="stylesheet" href="${APP}app.css">
<link rel="stylesheet" href="${APP}${p.css}">
</head>
<body class="site-page page-${key}">
${siteHeader(key)}
<main id="content" class="content page-main">
${main}
</main>
<footer class="site-foot">
  <nav aria-label="사이트 정보"><a href="/licenses">오픈 소스 라이선스</a> · <a href="/privacy">개인정보 처리방침</a> · <a href="/terms">이용 약관</a></nav>
  <p>© ${esc(COMPANY.name)}</p>
</footer>
<div id="toasts" class="toasts" role="status" aria-live="polite"></div>
</body>
</html>
`;
}

export function licensesMain(notices) {
  const rows = notices.length
    ? `<ul class="notices">\n${notices.map((n) => `  <li><a href="/notices/${esc(n.file)}">${esc(n.name)} ${esc(n.version)}</a> <small>${esc(n.license)}</small></li>`).join('\n')}\n</ul>`
    : '<p class="notices-empty">이 판에는 함께 배포하는 외부 구성 요소가 없습니다.</p>';
  return `<h1>오픈 소스 라이선스</h1>
<p>KAVU Suite에 함께 들어 있는 외부 구성 요소와 그 라이선스 전문입니다.</p>
${rows}`;
}
