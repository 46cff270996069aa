/* KAVU document-loading guard: reads a local file, checks archive-based documents in a disposable
   worker, asks before opening very large documents and refuses only what cannot be handled (the
   platform's and the engines' hard limits). One progress dialog covers the whole open.
   Also holds the editors' cross-product opening (KavuOfficeOpening). Nothing leaves the page. */
(function (global) {
  'use strict';

  var MiB = 1048576;

  var policies = freezeAll({
    xlsx: { file: 30 * MiB, entry: 24 * MiB, total: 96 * MiB, entries: 3000, cells: 40000, sheets: 20 },
    docx: {
      file: 64 * MiB, entry: 64 * MiB, total: 256 * MiB, entries: 8192, blocks: 100000,
      xmlElements: 600000, pages: 1000, layoutMs: 30000,
    },
    pptx: { file: 256 * MiB, entry: 128 * MiB, total: 512 * MiB, entries: 20000, slides: 4000 },
    pdf: { file: 256 * MiB },
    hwp: { file: 128 * MiB },
    jtd: { file: 16 * MiB, pages: 1000 },
    md: { file: 64 * MiB },
    hwpx: { file: 128 * MiB, entry: 64 * MiB, total: 1024 * MiB, entries: 20000 },
    legacy: { file: 128 * MiB },
  });

  var platformLimits = Object.freeze({ file: 2048 * MiB, entry: 2048 * MiB });

  var engineLimits = freezeAll({
    hwpx: { entry: { limit: 256 * MiB, reason: '한글 문서 엔진이 내부 XML 항목 하나를 256 MiB까지만 읽을 수 있습니다' } },
    docx: {
      file: { limit: 256 * MiB, reason: 'Word 문서 엔진이 파일 하나를 256 MiB까지만 읽을 수 있습니다' },
      entries: { limit: 32768, reason: 'Word 문서 엔진이 내부 항목을 32,768개까지만 읽을 수 있습니다' },
      xmlElements: { limit: 2400000, reason: 'Word 문서 엔진이 문서 구성 정보를 240만 개까지만 읽을 수 있습니다' },
    },
  });

  var ADVICE = {
    hwpx: '문서를 나누어 저장하거나 한컴오피스에서 열어 주세요.',
    docx: '문서를 나누어 저장하거나 Microsoft Word에서 열어 주세요.',
  };
  var ADVICE_OTHER = '문서를 나누어 저장한 뒤 열어 주세요.';

  var LABELS = {
    file: '파일 크기', entry: '압축 해제한 내부 항목', total: '압축 해제한 전체 크기', entries: '내부 항목 수',
    cells: '전체 셀 수', sheets: '시트 수', blocks: '문단·표 등 구성 요소 수', xmlElements: '문서 구성 정보 수',
    slides: '슬라이드 수', pages: '계산한 페이지 수', layoutMs: '페이지 계산 시간',
  };
  var SIZE_QUANTITIES = { file: 1, entry: 1, total: 1 };

  var KIND_NAMES = {
    docx: 'Word 문서', xlsx: 'Excel 통합 문서', pptx: 'PowerPoint 프레젠테이션', pdf: 'PDF 문서',
    hwp: '한글 문서', hwpx: '한글 문서', legacy: '이전 Office 문서', md: 'Markdown 문서', jtd: 'JTD 문서',
  };
  var KIND_PRODUCT = { docx: 'writer', xlsx: 'spread', pptx: 'slides', pdf: 'pdf', hwp: 'hwp', hwpx: 'hwp', jtd: 'jtd', md: 'md', legacy: 'writer' };

  function freezeAll(o) {
    Object.keys(o).forEach(function (k) {
      var v = o[k];
      if (v && typeof v === 'object') freezeAll(v);
    });
    return Object.freeze(o);
  }

  function recommendedCeiling(kind, quantity) {
    var p = policies[kind];
    if (!p || p[quantity] === undefined) return Infinity;
    if (kind === 'xlsx' && quantity === 'sheets') return 100;
    return p[quantity] * 4;
  }

  // ---------------------------------------------------------------- texts

  function t(text) {
    var k = global.KavuI18n;
    return k && typeof k.t === 'function' ? k.t(text) : text;
  }

  function tf(pattern) {
    var values = Array.prototype.slice.call(arguments, 1);
    var k = global.KavuI18n;
    if (k && typeof k.format === 'function') return k.format(pattern, values);
    return String(pattern).replace(/\{\{(\d+)\}\}/g, function (m, n) { return String(values[Number(n)]); });
  }

  function locale() {
    var k = global.KavuI18n;
    if (k && k.locale) return k.locale;
    var doc = global.document;
    var lang = doc && doc.documentElement && doc.documentElement.getAttribute('lang');
    return lang || 'ko';
  }

  function formatValue(quantity, value) {
    var lang = locale();
    if (value === Infinity) return '∞';
    if (SIZE_QUANTITIES[quantity]) return (value / MiB).toFixed(1) + ' MiB';
    if (quantity === 'layoutMs') {
      var s = Math.round(value / 1000);
      // Korean units follow the number directly; other languages get a spaced unit or none.
      return lang === 'ko' ? s + '\uCD08' : s + ' s';
    }
    var n;
    try { n = Number(value).toLocaleString(lang); } catch (e) { n = String(value); }
    return lang === 'ko' ? n + '\uAC1C' : n;
  }

  function abortError() {
    var e = new Error(t('문서 열기를 취소했습니다.'));
    e.name = 'AbortError';
    return e;
  }

  function fail(text) {
    return new Error(text);
  }

  // What a value above the allowance means: a refusal (engine or platform limit) or a question.
  // Answers {refuse: text} or {ask: text, overCeiling, ceiling} or null when already approved.
  function judge(kind, quantity, value, approved) {
    var label = t(LABELS[quantity] || quantity);
    var shown = formatValue(quantity, value);
    var eng = engineLimits[kind] && engineLimits[kind][quantity];
    if (eng && value > eng.limit) {
      return { refuse: tf('{{0}}({{1}})가 너무 커서 열 수 없습니다. {{2}}. {{3}}', label, shown, t(eng.reason), t(ADVICE[kind] || ADVICE_OTHER)) };
    }
    var plat = platformLimits[quantity];
    if (plat !== undefined && value > plat) {
      return { refuse: tf('{{0}}({{1}})가 브라우저에서 한 번에 다룰 수 있는 크기({{2}})를 넘어 열 수 없습니다. 파일을 나누거나 데스크톱 앱에서 열어 주세요.', label, shown, formatValue(quantity, plat)) };
    }
    if (value <= approved) return null;
    var allowance = policies[kind][quantity];
    var ceiling = recommendedCeiling(kind, quantity);
    if (value > ceiling) {
      return {
        overCeiling: true, ceiling: ceiling,
        ask: tf('{{0}}가 권장 상한({{1}})을 넘습니다: {{2}}. 이 기기에서 매우 느리거나, 메모리가 부족해 열기에 실패하거나 화면이 멈출 수 있습니다. 편집 중인 다른 문서는 저장해 두는 것이 좋습니다. 그래도 열까요?', label, formatValue(quantity, ceiling), shown),
      };
    }
    if (quantity === 'sheets') {
      return { overCeiling: false, ceiling: ceiling, ask: tf('이 파일에는 시트가 {{0}} 있습니다. 시트가 {{1}}를 넘으면 열기·편집이 느려지거나 메모리 부족으로 문제가 생길 수 있습니다. 계속 열까요?', shown, formatValue(quantity, allowance)) };
    }
    return {
      overCeiling: false, ceiling: ceiling,
      ask: tf('{{0}}가 기본 허용량({{1}})을 넘습니다: {{2}}. 파일이 커서 읽는 데 시간이 오래 걸리거나 열리지 않을 수 있습니다. 계속 열까요?', label, formatValue(quantity, allowance), shown),
    };
  }

  // ---------------------------------------------------------------- archive check (worker)

  // Runs inside a worker made from this function's text, so it must not use anything outside it.
  // The page sends {bytes, kind, retain, allowances}; the worker answers progress, asks the page
  // when a quantity passes its allowance ({type: "ask"}, answered with {type: "answer"}), and ends
  // with {type: "done"}, {type: "damaged"} or {type: "error"}.
  function zipWorker(scope) {
    var SIG_END = 0x06054b50;
    var SIG_DIR = 0x02014b50;
    var SIG_LOCAL = 0x04034b50;
    var SMALL = 256 * 1024;
    var asks = {};
    var askId = 0;

    var CRC = (function () {
      var tables = [];
      var i, j, c;
      for (i = 0; i < 8; i++) tables.push(new Int32Array(256));
      for (i = 0; i < 256; i++) {
        c = i;
        for (j = 0; j < 8; j++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        tables[0][i] = c;
      }
      for (i = 0; i < 256; i++) {
        c = tables[0][i];
        for (j = 1; j < 8; j++) {
          c = tables[0][c & 0xff] ^ (c >>> 8);
          tables[j][i] = c;
        }
      }
      return tables;
    })();

    // The eight tables side by side in one array (table k at k * 256).
    var CRC8 = new Int32Array(2048);
    for (var ti = 0; ti < 8; ti++) CRC8.set(CRC[ti], ti * 256);
    var LITTLE = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

    function crc32(data, crc) {
      var T = CRC8;
      var c = ~(crc || 0);
      var i = 0;
      var n = data.length;
      // Bytes up to a 4-byte boundary, then two 32-bit words per step.
      while (i < n && (data.byteOffset + i) % 4 !== 0) c = T[(c ^ data[i++]) & 0xff] ^ (c >>> 8);
      if (LITTLE && n - i >= 8) {
        var words = new Int32Array(data.buffer, data.byteOffset + i, (n - i) >> 3 << 1);
        for (var w = 0; w < words.length; w += 2) {
          var a = c ^ words[w];
          var b = words[w + 1];
          c = T[1792 + (a & 0xff)] ^ T[1536 + ((a >>> 8) & 0xff)] ^ T[1280 + ((a >>> 16) & 0xff)] ^ T[1024 + (a >>> 24)] ^
            T[768 + (b & 0xff)] ^ T[512 + ((b >>> 8) & 0xff)] ^ T[256 + ((b >>> 16) & 0xff)] ^ T[b >>> 24];
        }
        i += words.length * 4;
      }
      for (; i < n; i++) c = T[(c ^ data[i]) & 0xff] ^ (c >>> 8);
      return ~c >>> 0;
    }

    function Refusal(text, hard) {
      this.message = text;
      this.hard = !!hard; // limits refuse even a Word document; structure faults do not
    }

    function send(msg, transfer) { scope.postMessage(msg, transfer || []); }

    function ask(quantity, value) {
      return new Promise(function (resolve, reject) {
        var id = ++askId;
        asks[id] = function (answer) {
          if (answer.ok) resolve(answer.allowance);
          else reject(new Refusal(answer.error, true));
        };
        send({ type: 'ask', id: id, quantity: quantity, value: value });
      });
    }

    async function check(state, quantity, value) {
      var allowance = state.allowances[quantity];
      if (allowance === undefined || allowance === null || value <= allowance) return;
      state.allowances[quantity] = await ask(quantity, value);
    }

    function u16(b, o) { return b[o] | (b[o + 1] << 8); }
    function u32(b, o) { return (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24)) >>> 0; }

    var utf8 = new TextDecoder('utf-8', { fatal: true });

    function safeName(name, seen) {
      if (!name || name.indexOf('\\') >= 0 || name.charAt(0) === '/' || name.indexOf(':') >= 0 || name.indexOf('//') >= 0) return false;
      for (var i = 0; i < name.length; i++) {
        var c = name.charCodeAt(i);
        if (c < 0x20 || c === 0x7f) return false;
      }
      var parts = name.split('/');
      for (var j = 0; j < parts.length; j++) {
        if (parts[j] === '.' || parts[j] === '..') return false;
      }
      if (seen[name]) return false;
      seen[name] = true;
      return true;
    }

    function bytesEqual(a, ao, b) {
      for (var i = 0; i < b.length; i++) if (a[ao + i] !== b[i]) return false;
      return true;
    }

    function readDirectory(bytes, state) {
      var n = bytes.length;
      if (n < 22) throw new Refusal('ZIP 파일이 잘렸습니다.');
      var end = -1;
      var lowest = Math.max(0, n - 65557);
      for (var p = n - 22; p >= lowest; p--) {
        if (u32(bytes, p) === SIG_END && p + 22 + u16(bytes, p + 20) === n) { end = p; break; }
      }
      if (end < 0) throw new Refusal('ZIP 중앙 디렉터리를 찾지 못했습니다. 암호화 또는 손상된 문서인지 확인해 주세요.');
      var disk = u16(bytes, end + 4);
      var cdDisk = u16(bytes, end + 6);
      var onDisk = u16(bytes, end + 8);
      var count = u16(bytes, end + 10);
      var cdSize = u32(bytes, end + 12);
      var cdOffset = u32(bytes, end + 16);
      if (disk !== 0 || cdDisk !== 0 || onDisk !== count || count === 0xffff || cdOffset === 0xffffffff ||
        cdSize === 0xffffffff || cdOffset + cdSize > end) {
        throw new Refusal('ZIP64 또는 분할·손상된 ZIP은 지원하지 않습니다.');
      }
      return { count: count, cdOffset: cdOffset, cdSize: cdSize, end: end };
    }

    function readRecords(bytes, dir) {
      var records = [];
      var seen = {};
      var p = dir.cdOffset;
      for (var i = 0; i < dir.count; i++) {
        if (p + 46 > dir.end) throw new Refusal('ZIP 항목 범위 오류');
        if (u32(bytes, p) !== SIG_DIR) throw new Refusal('손상된 ZIP 디렉터리입니다.');
        var flags = u16(bytes, p + 8);
        var method = u16(bytes, p + 10);
        var crc = u32(bytes, p + 16);
        var csize = u32(bytes, p + 20);
        var size = u32(bytes, p + 24);
        var nameLen = u16(bytes, p + 28);
        var extraLen = u16(bytes, p + 30);
        var commentLen = u16(bytes, p + 32);
        var offset = u32(bytes, p + 42);
        var next = p + 46 + nameLen + extraLen + commentLen;
        if (next > dir.end) throw new Refusal('ZIP 항목 범위 오류');
        var nameBytes = bytes.subarray(p + 46, p + 46 + nameLen);
        var name;
        try { name = utf8.decode(nameBytes); } catch (e) { name = ''; }
        // Hostile archives are refused outright, a Word document too: only a merely broken one
        // goes on to the engine's repair.
        if (!safeName(name, seen)) throw new Refusal('안전하지 않거나 중복된 ZIP 경로입니다.', true);
        if ((flags & 1) || (method !== 0 && method !== 8) || csize === 0xffffffff || size === 0xffffffff || offset === 0xffffffff) {
          throw new Refusal('암호화 또는 미지원 ZIP 압축 방식입니다.', true);
        }
        if (offset + 30 > dir.cdOffset || u32(bytes, offset) !== SIG_LOCAL) throw new Refusal('ZIP 로컬 헤더 오류');
        var lNameLen = u16(bytes, offset + 26);
        var lExtraLen = u16(bytes, offset + 28);
        var start = offset + 30 + lNameLen + lExtraLen;
        if (lNameLen !== nameLen || !bytesEqual(bytes, offset + 30, nameBytes) || u16(bytes, offset + 8) !== method ||
          u16(bytes, offset + 6) !== flags || start + csize > dir.cdOffset) {
          throw new Refusal('ZIP 데이터 범위 또는 헤더 불일치');
        }
        records.push({ name: name, method: method, flags: flags, crc: crc, compressedSize: csize, size: size, offset: offset, start: start });
        p = next;
      }
      if (p !== dir.cdOffset + dir.cdSize) throw new Refusal('ZIP 디렉터리 크기가 일치하지 않습니다.');
      return records;
    }

    // The engines' ZIP reader compiled to WebAssembly, when the page could send it (null before
    // and when it is missing or failed): one entry at a time is copied in, inflated, CRC-checked
    // and read back out.
    var native = null;

    function startNative(module) {
      if (!module || typeof WebAssembly !== 'object') return null;
      try {
        var imports = {};
        WebAssembly.Module.imports(module).forEach(function (imp) {
          if (imp.kind !== 'function') return;
          imports[imp.module] = imports[imp.module] || {};
          // The module never writes or exits; an abort (out of memory) ends its use for this check.
          imports[imp.module][imp.name] = /abort|exit|trap/.test(imp.name)
            ? function () { throw new Error('zip check: ' + imp.name); }
            : function () { return 0; };
        });
        var x = new WebAssembly.Instance(module, imports).exports;
        if (typeof x._initialize === 'function') x._initialize();
        return x.zipcheck_inflate ? x : null;
      } catch (e) {
        return null;
      }
    }

    // Answers {data, own} (own: a copy that outlives the next entry) or null when the module
    // could not take the entry (out of memory), for the stream path to try.
    function nativeEntry(raw, method, declared, crc, name) {
      var x = native;
      var rc;
      var at = 0;
      try {
        at = x.zipcheck_alloc(raw.length) >>> 0;
        if (!at) return null;
        new Uint8Array(x.memory.buffer, at, raw.length).set(raw);
        if (method === 0) {
          rc = (x.zipcheck_crc32(at, raw.length) >>> 0) === crc ? 0 : 3;
        } else {
          rc = x.zipcheck_inflate(at, raw.length, declared, crc | 0);
        }
      } catch (e) {
        native = null;
        return null;
      } finally {
        if (at && native) x.zipcheck_free(at);
      }
      if (rc === 1) throw new Refusal('압축 해제 크기가 선언값을 초과했습니다.', true);
      if (rc === 2) throw new Refusal('압축 해제 크기가 일치하지 않습니다.');
      if (rc === 3) throw new Refusal('ZIP CRC32 검사 실패: {{0}}'.replace('{{0}}', name));
      if (method === 0) return { data: raw, own: false };
      // A view into the module's memory: valid until its next call.
      return { data: new Uint8Array(x.memory.buffer, x.zipcheck_output() >>> 0, declared), own: false };
    }

    async function unpack(raw, method, declared, crc, name) {
      if (method === 0 && raw.length !== declared) throw new Refusal('ZIP 항목 크기가 일치하지 않습니다.');
      var got = native ? nativeEntry(raw, method, declared, crc, name) : null;
      if (got) return got;
      var data = method === 0 ? raw : await inflate(raw, declared);
      if (crc32(data) !== crc) throw new Refusal('ZIP CRC32 검사 실패: {{0}}'.replace('{{0}}', name));
      return { data: data, own: data !== raw };
    }

    // Inflates as a stream and stops the moment the output passes the declared size.
    async function inflate(data, declared) {
      var out = new Uint8Array(declared);
      var filled = 0;
      var ds = new DecompressionStream('deflate-raw');
      var writer = ds.writable.getWriter();
      var reader = ds.readable.getReader();
      var written = writer.write(data).then(function () { return writer.close(); });
      written.catch(function () {});
      try {
        for (;;) {
          var r;
          try { r = await reader.read(); } catch (e) { throw new Refusal('압축 해제 크기가 일치하지 않습니다.'); }
          if (r.done) break;
          if (filled + r.value.length > declared) {
            reader.cancel().catch(function () {});
            writer.abort().catch(function () {});
            throw new Refusal('압축 해제 크기가 선언값을 초과했습니다.', true);
          }
          out.set(r.value, filled);
          filled += r.value.length;
        }
      } finally {
        try { reader.releaseLock(); } catch (e) { /* already released */ }
      }
      if (filled !== declared) throw new Refusal('압축 해제 크기가 일치하지 않습니다.');
      return out;
    }

    function decodeXml(b) {
      if (b.length >= 2 && ((b[0] === 0xff && b[1] === 0xfe) || (b[0] === 0x3c && b[1] === 0x00))) return new TextDecoder('utf-16le').decode(b);
      if (b.length >= 2 && ((b[0] === 0xfe && b[1] === 0xff) || (b[0] === 0x00 && b[1] === 0x3c))) return new TextDecoder('utf-16be').decode(b);
      return new TextDecoder('utf-8').decode(b);
    }

    function startsAt(s, i, word) {
      return s.substr(i, word.length) === word;
    }

    function isNameStart(c) {
      return (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95 || c > 127;
    }

    // One pass over the character codes: refuses declarations, counts all elements and the
    // elements whose (qualified) name is one of `names`.
    function scanXml(text, names) {
      var total = 0;
      var counts = {};
      var n = text.length;
      for (var i = 0; i < n; i++) {
        if (text.charCodeAt(i) !== 60) continue; // "<"
        var c = text.charCodeAt(i + 1);
        if (c === 33) { // "<!"
          if (startsAt(text, i, '<!--')) {
            var e = text.indexOf('-->', i + 4);
            if (e < 0) break;
            i = e + 2;
            continue;
          }
          if (startsAt(text, i, '<![CDATA[')) {
            var d = text.indexOf(']]>', i + 9);
            if (d < 0) break;
            i = d + 2;
            continue;
          }
          var word = text.substr(i + 2, 7).toUpperCase();
          if (word === 'DOCTYPE' || word.slice(0, 6) === 'ENTITY') throw new Refusal('DTD/ENTITY가 포함된 XML은 열지 않습니다.', true);
          continue;
        }
        if (!isNameStart(c)) continue;
        total++;
        if (names) {
          var j = i + 1;
          while (j < n) {
            var k = text.charCodeAt(j);
            if (k === 32 || k === 62 || k === 47 || k === 9 || k === 10 || k === 13) break;
            j++;
          }
          var name = text.slice(i + 1, j);
          if (names[name]) counts[name] = (counts[name] || 0) + 1;
        }
      }
      return { total: total, counts: counts };
    }

    // The same pass over UTF-8 bytes, without decoding them into a string: the page's documents
    // hold tens of megabytes of XML, and slicing a string for every element name was most of the
    // check's time. `names` are ASCII element names.
    function scanXmlBytes(b, names) {
      var total = 0;
      var counts = {};
      var wanted = names ? Object.keys(names).map(function (k) {
        var codes = [];
        for (var q = 0; q < k.length; q++) codes.push(k.charCodeAt(q));
        return { name: k, codes: codes };
      }) : [];
      var n = b.length - 1;
      for (var i = 0; i < n; i++) {
        if (b[i] !== 60) continue; // "<"
        var c = b[i + 1];
        if (c === 33) { // "<!"
          if (b[i + 2] === 45 && b[i + 3] === 45) { // "<!--"
            var e = findSeq(b, i + 4, 45, 45, 62);
            if (e < 0) break;
            i = e + 2;
            continue;
          }
          if (b[i + 2] === 91 && isWordAt(b, i + 3, 'CDATA[', false)) { // "<![CDATA["
            var d = findSeq(b, i + 9, 93, 93, 62);
            if (d < 0) break;
            i = d + 2;
            continue;
          }
          if (isWordAt(b, i + 2, 'DOCTYPE', true) || isWordAt(b, i + 2, 'ENTITY', true)) {
            throw new Refusal('DTD/ENTITY가 포함된 XML은 열지 않습니다.', true);
          }
        } else if (isNameStart(c)) {
          total++;
          for (var w = 0; w < wanted.length; w++) {
            var codes = wanted[w].codes;
            var m = 0;
            while (m < codes.length && b[i + 1 + m] === codes[m]) m++;
            if (m < codes.length) continue;
            var k = b[i + 1 + m];
            if (k === 32 || k === 62 || k === 47 || k === 9 || k === 10 || k === 13 || k === undefined) {
              counts[wanted[w].name] = (counts[wanted[w].name] || 0) + 1;
              break;
            }
          }
        }
      }
      return { total: total, counts: counts };
    }

    function findSeq(b, from, x, y, z) {
      for (var i = b.indexOf(x, from); i >= 0; i = b.indexOf(x, i + 1)) {
        if (b[i + 1] === y && b[i + 2] === z) return i;
      }
      return -1;
    }

    function isWordAt(b, at, word, anyCase) {
      for (var i = 0; i < word.length; i++) {
        var c = b[at + i];
        if (anyCase && c >= 97 && c <= 122) c -= 32;
        if (c !== word.charCodeAt(i)) return false;
      }
      return true;
    }

    // UTF-16 parts are decoded and scanned as text; everything else as UTF-8 bytes.
    function scanPart(data, names) {
      var b = data;
      var utf16 = b.length >= 2 && ((b[0] === 0xff && b[1] === 0xfe) || (b[0] === 0x3c && b[1] === 0x00) ||
        (b[0] === 0xfe && b[1] === 0xff) || (b[0] === 0x00 && b[1] === 0x3c));
      return utf16 ? scanXml(decodeXml(b), names) : scanXmlBytes(b, names);
    }

    var XML_NAME = /\.(xml|rels|vml)$/i;

    // An XML part under any name: an XML declaration, or a document type that is not HTML's,
    // after an optional byte-order mark and blanks (UTF-8 or UTF-16).
    function looksXml(data) {
      var head = decodeXml(data.subarray(0, 512)).replace(/^\ufeff/, '').replace(/^[\s\0]+/, '');
      return head.slice(0, 5) === '<?xml' || /^<!(DOCTYPE(?!\s+html\b)|ENTITY)/i.test(head);
    }

    async function run(msg) {
      var bytes = msg.bytes;
      var kind = msg.kind;
      var state = { allowances: msg.allowances || {} };
      native = startNative(msg.zipModule);
      var retain = {};
      (msg.retain || []).forEach(function (r) { retain[r] = true; });
      var keepAll = kind === 'xlsx' || kind === 'pptx';
      await check(state, 'file', bytes.length);
      var dir = readDirectory(bytes, state);
      await check(state, 'entries', dir.count);
      var records = readRecords(bytes, dir);
      var largest = 0;
      var total = 0;
      records.forEach(function (r) {
        if (r.size > largest) largest = r.size;
        total += r.size;
      });
      await check(state, 'entry', largest);
      await check(state, 'total', total);
      var parts = {};
      var transfer = [];
      var counts = { cells: 0, blocks: 0, slides: 0, sheets: 0 };
      var last = 0;
      for (var i = 0; i < records.length; i++) {
        var r = records[i];
        var isXml = XML_NAME.test(r.name);
        var keep = keepAll || retain[r.name];
        if (keep || isXml || r.size <= SMALL) {
          var raw = bytes.subarray(r.start, r.start + r.compressedSize);
          var got = await unpack(raw, r.method, r.size, r.crc, r.name);
          var data = got.data;
          // The module's output lives in its memory until the next entry: what is kept is copied.
          if (keep) {
            if (!got.own) data = data.slice();
            parts[r.name] = data;
            transfer.push(data.buffer);
          }
          if (isXml || looksXml(data)) await checkXml(kind, r.name, data, counts, state);
        }
        var now = Date.now();
        if (now - last >= 50 || i === records.length - 1) {
          last = now;
          send({ type: 'progress', done: i + 1, count: records.length });
        }
      }
      if (kind === 'xlsx') {
        await check(state, 'sheets', counts.sheets);
        await check(state, 'cells', counts.cells);
      }
      if (kind === 'docx') await check(state, 'blocks', counts.blocks);
      if (kind === 'pptx') await check(state, 'slides', counts.slides);
      var list = records.map(function (r) {
        return { name: r.name, method: r.method, size: r.size, compressedSize: r.compressedSize, crc: r.crc };
      });
      delete counts.sheets;
      send({ type: 'done', parts: parts, records: list, counts: counts, allowances: state.allowances, engine: native !== null }, transfer);
    }

    async function checkXml(kind, name, data, counts, state) {
      if (kind === 'xlsx') {
        if (/^xl\/worksheets\/[^/]+\.xml$/.test(name)) counts.cells += scanPart(data, { c: 1 }).counts.c || 0;
        else if (name === 'xl/workbook.xml') counts.sheets += scanPart(data, { sheet: 1 }).counts.sheet || 0;
        else scanPart(data, null);
      } else if (kind === 'docx') {
        var r = scanPart(data, { 'w:p': 1, 'w:tbl': 1 });
        if (/^word\/(document|header\d*|footer\d*|footnotes|endnotes)\.xml$/.test(name)) counts.blocks += (r.counts['w:p'] || 0) + (r.counts['w:tbl'] || 0);
        await check(state, 'xmlElements', r.total);
      } else if (kind === 'pptx') {
        if (name === 'ppt/presentation.xml') counts.slides += scanPart(data, { 'p:sldId': 1 }).counts['p:sldId'] || 0;
        else scanPart(data, null);
      } else {
        scanPart(data, null);
      }
    }

    scope.onmessage = function (e) {
      var msg = e.data || {};
      if (msg.type === 'answer') {
        var fn = asks[msg.id];
        delete asks[msg.id];
        if (fn) fn(msg);
        return;
      }
      if (msg.type !== 'check') return;
      run(msg).catch(function (err) {
        if (err instanceof Refusal) {
          if (msg.kind === 'docx' && !err.hard) send({ type: 'damaged', reason: err.message });
          else send({ type: 'error', message: err.message });
        } else {
          send({ type: 'error', message: String((err && err.message) || err) });
        }
      });
    };
  }

  // ---------------------------------------------------------------- dialog

  var STEPS = ['확인', '읽기', '분석', '화면 준비'];
  var STEP_RANGE = [[0, 0.04], [0.04, 0.36], [0.36, 0.76], [0.76, 0.98]];
  var STYLE_ID = 'kavu-document-load-style';
  var CSS = '.kavu-document-load{border:0;border-radius:18px;padding:20px 22px;width:min(360px,92vw);' +
    'background:var(--kavu-bg,#fff);color:var(--kavu-text,#15171c);box-shadow:0 10px 40px rgba(0,0,0,.25);font:14px/1.45 var(--kavu-font,system-ui)}' +
    '.kavu-document-load::backdrop{background:rgba(15,17,21,.32)}' +
    '.kavu-document-load.is-hidden{opacity:0;pointer-events:none}.kavu-document-load.is-hidden::backdrop{background:transparent}' +
    '.kavu-document-load.is-wide{width:min(480px,94vw)}' +
    '.kdl-head{display:flex;gap:12px;align-items:center}.kdl-title{font-weight:700;font-size:16px}' +
    '.kdl-file{color:var(--kavu-text-2,#555b66);font-size:12.5px;word-break:break-all}' +
    '.kdl-steps{display:none;margin:14px 0 4px;padding:0;list-style:none;gap:6px}.is-wide .kdl-steps{display:flex}' +
    '.kdl-steps li{flex:1;font-size:12px;color:var(--kavu-text-2,#555b66);border-top:3px solid var(--kavu-line,#dde2ea);padding-top:4px}' +
    '.kdl-steps li.is-done,.kdl-steps li.is-now{border-color:var(--kavu-product,#004fc0);color:inherit}' +
    '.kdl-status{margin:12px 0 6px;display:flex;justify-content:space-between;gap:8px}' +
    '.kdl-bar{height:6px;border-radius:3px;background:var(--kavu-surface-2,#eaeef5);overflow:hidden}' +
    '.kdl-bar>i{display:block;height:100%;width:0;background:var(--kavu-product,#004fc0);transition:width .2s}' +
    '.kdl-warn{margin-top:12px;padding:10px 12px;border-radius:10px;background:color-mix(in srgb,#f2a600 16%,transparent)}' +
    '.kdl-actions{display:flex;justify-content:flex-end;gap:8px;margin-top:14px}' +
    '.kdl-actions button{font:inherit;border:1px solid var(--kavu-line,#dde2ea);border-radius:10px;padding:7px 14px;background:var(--kavu-surface,#f4f6fa);color:inherit;cursor:pointer}' +
    '.kdl-actions .kdl-go{background:var(--kavu-product,#004fc0);border-color:transparent;color:#fff}' +
    '.kdl-mark svg rect,.kdl-mark svg path{animation:kdl-pulse 1.2s ease-in-out infinite alternate}' +
    '@keyframes kdl-pulse{from{opacity:.55}to{opacity:1}}' +
    '@media (prefers-reduced-motion: reduce){.kdl-mark svg *{animation:none!important}.kdl-bar>i{transition:none}}';

  function markFor(product, size) {
    var brand = global.KavuBrand;
    if (!brand) return '';
    return product ? brand.mark(product, { size: size || 32 }) : brand.suiteMark({ size: size || 32 });
  }

  function markHTML(product, size) {
    return '<span class="kdl-mark">' + markFor(product, size) + '</span>';
  }

  function escapeHtml(s) {
    return String(s).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  }

  function stepOf(text) {
    if (/파일 읽기|읽는|read/i.test(text)) return 1;
    if (/구조|압축|분석|변환|검사|확인하는|unpack|analy|conver|check/i.test(text)) return 2;
    if (/화면|준비|계산|그리|render|prepar|layout|draw/i.test(text)) return 3;
    return -1;
  }

  function fractionOf(text) {
    var m = /(\d+(?:\.\d+)?)\s*%/.exec(text);
    if (m) return Math.min(1, Number(m[1]) / 100);
    m = /(\d+)\s*\/\s*(\d+)/.exec(text);
    if (m && Number(m[2]) > 0) return Math.min(1, Number(m[1]) / Number(m[2]));
    return null;
  }

  function Dialog(session, opts) {
    var doc = global.document;
    this.session = session;
    this.step = 0;
    this.level = 0;
    if (!doc.getElementById(STYLE_ID)) {
      var style = doc.createElement('style');
      style.id = STYLE_ID;
      style.textContent = CSS;
      (doc.head || doc.documentElement).appendChild(style);
    }
    var el = doc.createElement('dialog');
    el.className = 'kavu-document-load is-hidden';
    var title = opts.title || t('문서 열기');
    el.setAttribute('aria-label', title);
    var product = KIND_PRODUCT[session.kind] || '';
    if (product) el.style.setProperty('--kavu-product', 'var(--kavu-' + (product === 'slides' ? 'present' : product === 'hwp' || product === 'md' || product === 'jtd' ? 'writer' : product) + ')');
    var size = opts.size;
    var sizeText = typeof size === 'number' && size < 10 * 1000 * 1000 ? ' · ' + (size / 1000000).toFixed(1) + ' MB' : '';
    el.innerHTML = '<div class="kdl-head">' + markHTML(product, 36) + '<div><div class="kdl-title"></div>' +
      '<div class="kdl-file"></div><div class="kdl-file kdl-kind"></div></div></div>' +
      '<ol class="kdl-steps">' + STEPS.map(function (s) { return '<li>' + escapeHtml(t(s)) + '</li>'; }).join('') + '</ol>' +
      '<div class="kdl-status"><span class="kdl-text"></span><span class="kdl-pct">0%</span></div>' +
      '<div class="kdl-bar"><i></i></div>' +
      '<div class="kdl-warn" hidden><p class="kdl-warn-text"></p></div>' +
      '<div class="kdl-actions"><button type="button" class="kdl-go" hidden></button><button type="button" class="kdl-cancel"></button></div>';
    el.querySelector('.kdl-title').textContent = title;
    el.querySelector('.kdl-file').textContent = session.name;
    el.querySelector('.kdl-kind').textContent = t(KIND_NAMES[session.kind] || '') + sizeText;
    el.querySelector('.kdl-text').textContent = t('파일을 확인하는 중…');
    el.querySelector('.kdl-cancel').textContent = t('열기 취소');
    el.querySelector('.kdl-cancel').addEventListener('click', function () { session.cancel(); });
    el.addEventListener('cancel', function (e) { e.preventDefault(); session.cancel(); });
    (opts.host || doc.body).appendChild(el);
    if (typeof el.showModal === 'function') el.showModal(); else el.setAttribute('open', '');
    this.el = el;
    var self = this;
    this.showTimer = setTimeout(function () { el.classList.remove('is-hidden'); }, 300);
    this.wideTimer = setTimeout(function () { self.widen(); }, 2000);
    this.paint();
  }

  Dialog.prototype.widen = function () {
    this.el.classList.remove('is-hidden');
    this.el.classList.add('is-wide');
  };

  Dialog.prototype.progress = function (text) {
    var s = stepOf(text);
    if (s > this.step) this.step = s;
    var range = STEP_RANGE[this.step];
    var f = fractionOf(text);
    var level = range[0] + (f === null ? 0 : f) * (range[1] - range[0]);
    if (level > this.level) this.level = level;
    this.el.querySelector('.kdl-text').textContent = text;
    this.paint();
  };

  Dialog.prototype.paint = function () {
    var pct = Math.round(this.level * 100);
    this.el.querySelector('.kdl-pct').textContent = pct + '%';
    this.el.querySelector('.kdl-bar > i').style.width = pct + '%';
    var items = this.el.querySelectorAll('.kdl-steps li');
    for (var i = 0; i < items.length; i++) {
      items[i].className = i < this.step ? 'is-done' : i === this.step ? 'is-now' : '';
    }
  };

  Dialog.prototype.ask = function (text, overCeiling) {
    var el = this.el;
    this.widen();
    var warn = el.querySelector('.kdl-warn');
    var go = el.querySelector('.kdl-go');
    el.querySelector('.kdl-warn-text').textContent = text;
    go.textContent = t(overCeiling ? '그래도 열기' : '계속 열기');
    warn.hidden = false;
    go.hidden = false;
    go.focus();
    var session = this.session;
    return new Promise(function (resolve) {
      var done = function (v) {
        warn.hidden = true;
        go.hidden = true;
        go.removeEventListener('click', yes);
        resolve(v);
      };
      var yes = function () { done(true); };
      go.addEventListener('click', yes);
      session.onCancel(function () { done(false); });
    });
  };

  Dialog.prototype.close = function () {
    clearTimeout(this.showTimer);
    clearTimeout(this.wideTimer);
    if (this.el.open && typeof this.el.close === 'function') this.el.close();
    this.el.remove();
  };

  // ---------------------------------------------------------------- load session

  function LoadSession(kind, name, opts) {
    if (!(this instanceof LoadSession)) throw new TypeError('LoadSession must be called with new');
    if (!Object.prototype.hasOwnProperty.call(policies, kind)) throw fail(t('알 수 없는 문서 형식'));
    opts = opts || {};
    this.kind = kind;
    this.name = name || t('문서');
    this.cancelled = false;
    this.closed = false;
    this.passedCeiling = false;
    this.approvals = {};
    var p = policies[kind];
    for (var q in p) this.approvals[q] = p[q];
    this.confirm = typeof opts.confirm === 'function' ? opts.confirm : null;
    this.onProgress = typeof opts.onProgress === 'function' ? opts.onProgress : null;
    this.cancelHooks = [];
    this.opts = opts;
    this.dialog = null;
    var self = this;
    this.cancelled_ = new Promise(function (resolve, reject) { self.rejectCancel = reject; });
    this.cancelled_.catch(function () {});
    // For the work after reading (an engine's open): it stops, or leaves what it had, when aborted.
    this.controller = typeof AbortController === 'function' ? new AbortController() : null;
    this.signal = this.controller ? this.controller.signal : null;
    if (!opts.headless && global.document && global.document.body) {
      try { this.dialog = new Dialog(this, opts); } catch (e) { this.dialog = null; }
    }
  }

  LoadSession.prototype.throwIfCancelled = function () {
    if (this.cancelled) throw abortError();
  };

  LoadSession.prototype.allowance = function (quantity) {
    var a = this.approvals[quantity];
    return a === undefined ? Infinity : a;
  };

  LoadSession.prototype.check = async function (quantity, value) {
    this.throwIfCancelled();
    var verdict = judge(this.kind, quantity, value, this.allowance(quantity));
    if (!verdict) return this.allowance(quantity);
    if (verdict.refuse) throw fail(verdict.refuse);
    var ok;
    if (this.confirm) {
      ok = await this.race(Promise.resolve(this.confirm({ quantity: quantity, value: value, text: verdict.ask, overCeiling: verdict.overCeiling })));
    } else if (this.dialog) {
      ok = await this.dialog.ask(verdict.ask, verdict.overCeiling);
    } else {
      throw fail(t('큰 문서를 열기 위한 사용자 동의가 필요합니다.'));
    }
    if (!ok) {
      this.cancel();
      throw abortError();
    }
    if (verdict.overCeiling) this.passedCeiling = true;
    this.approvals[quantity] = verdict.overCeiling ? Infinity : verdict.ceiling;
    return this.approvals[quantity];
  };

  LoadSession.prototype.progress = function (text) {
    if (this.closed) return;
    if (this.dialog) this.dialog.progress(text);
    if (this.onProgress) {
      try { this.onProgress(text); } catch (e) { /* a listener cannot stop the open */ }
    }
  };

  LoadSession.prototype.checkpoint = function (text) {
    this.throwIfCancelled();
    if (text) this.progress(text);
  };

  LoadSession.prototype.race = function (promise) {
    this.throwIfCancelled();
    return Promise.race([promise, this.cancelled_]);
  };

  LoadSession.prototype.onCancel = function (fn) {
    if (this.cancelled) fn();
    else this.cancelHooks.push(fn);
  };

  LoadSession.prototype.cancel = function () {
    if (this.cancelled) return;
    this.cancelled = true;
    this.rejectCancel(abortError());
    if (this.controller) this.controller.abort(abortError());
    var hooks = this.cancelHooks.splice(0);
    hooks.forEach(function (fn) {
      try { fn(); } catch (e) { /* the others still run */ }
    });
    this.close();
  };

  LoadSession.prototype.close = function () {
    if (this.closed) return;
    this.closed = true;
    if (this.dialog) this.dialog.close();
  };

  LoadSession.prototype.read = async function (input) {
    this.throwIfCancelled();
    var size = input && (typeof input.size === 'number' ? input.size : input.byteLength);
    if (typeof size !== 'number') throw new TypeError('input must be a File, Blob, ArrayBuffer or byte view');
    await this.check('file', size);
    if (input instanceof ArrayBuffer) return new Uint8Array(input);
    if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    var out = new Uint8Array(size);
    var filled = 0;
    var lastPct = -1;
    this.progress(tf('파일 읽기 {{0}}%', 0));
    if (typeof input.stream === 'function') {
      var reader = input.stream().getReader();
      var self = this;
      this.onCancel(function () { reader.cancel().catch(function () {}); });
      for (;;) {
        var r = await this.race(reader.read());
        if (r.done) break;
        if (filled + r.value.length > size) throw fail(t('파일을 읽지 못했습니다.'));
        out.set(r.value, filled);
        filled += r.value.length;
        var pct = Math.floor((filled / Math.max(1, size)) * 100);
        if (pct !== lastPct) {
          lastPct = pct;
          self.progress(tf('파일 읽기 {{0}}%', pct));
        }
      }
    } else {
      out = new Uint8Array(await this.race(input.arrayBuffer()));
      filled = out.length;
    }
    if (filled !== size) throw fail(t('파일을 읽지 못했습니다.'));
    this.progress(tf('파일 읽기 {{0}}%', 100));
    return out;
  };

  LoadSession.prototype.prepareZip = function (bytes, opts) {
    var self = this;
    this.throwIfCancelled();
    var worker = takeZipWorker();
    return new Promise(function (resolve, reject) {
      var finished = false;
      var finish = function (fn, v) {
        if (finished) return;
        finished = true;
        worker.terminate();
        readyNextZipWorker();
        fn(v);
      };
      self.onCancel(function () { finish(reject, abortError()); });
      worker.onerror = function (e) {
        finish(reject, fail((e && e.message) || 'worker failed'));
      };
      worker.onmessage = function (e) {
        var msg = e.data || {};
        if (msg.type === 'progress') {
          self.progress(tf('압축 해제·검사 {{0}} / {{1}}', msg.done, msg.count));
        } else if (msg.type === 'ask') {
          self.check(msg.quantity, msg.value).then(function (allowance) {
            worker.postMessage({ type: 'answer', id: msg.id, ok: true, allowance: allowance });
          }, function (err) {
            worker.postMessage({ type: 'answer', id: msg.id, ok: false, error: err.message });
            if (err && err.name === 'AbortError') finish(reject, err);
          });
        } else if (msg.type === 'done') {
          finish(resolve, { parts: msg.parts, records: msg.records, counts: msg.counts });
        } else if (msg.type === 'damaged') {
          finish(resolve, { parts: {}, records: [], counts: { cells: 0, blocks: 0, slides: 0 }, damaged: msg.reason });
        } else if (msg.type === 'error') {
          finish(reject, self.cancelled ? abortError() : fail(msg.message));
        }
      };
      var allowances = {};
      ['file', 'entry', 'total', 'entries', 'cells', 'sheets', 'blocks', 'xmlElements', 'slides'].forEach(function (q) {
        var a = self.allowance(q);
        // The worker asks about everything above the allowance; a hard limit always applies.
        var limits = [a];
        var eng = engineLimits[self.kind] && engineLimits[self.kind][q];
        if (eng) limits.push(eng.limit);
        if (platformLimits[q] !== undefined) limits.push(platformLimits[q]);
        allowances[q] = Math.min.apply(Math, limits);
        if (allowances[q] === Infinity) allowances[q] = null;
      });
      zipCheckModule().then(function (module) {
        if (finished) return;
        // The worker gets a copy of its own, transferred: a structured clone copies the bytes twice
        // (a view's whole buffer at that) into memory the new worker has never touched.
        var input = ArrayBuffer.isView(bytes) ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength).slice() : new Uint8Array(bytes).slice();
        var msg = { type: 'check', bytes: input, kind: self.kind, retain: (opts && opts.retainParts) || [], allowances: allowances };
        try {
          worker.postMessage(Object.assign({ zipModule: module }, msg), [input.buffer]);
        } catch (e) {
          // A module that cannot be cloned to the worker: the worker's own stream inflate checks.
          worker.postMessage(msg, [input.buffer]);
        }
      });
    });
  };

  // The engines' ZIP reader as WebAssembly, beside this script (kit/zip-check.wasm), compiled once
  // per page and handed to each check's worker; null where it is missing (the check then inflates
  // with the browser's DecompressionStream).
  var ZIP_CHECK_URL = (function () {
    var doc = global.document;
    var src = doc && doc.currentScript && doc.currentScript.src;
    try { return src ? new URL('zip-check.wasm', src).href : null; } catch (e) { return null; }
  })();
  var zipCheckCompiled = null;

  function zipCheckModule() {
    if (!zipCheckCompiled) {
      zipCheckCompiled = !ZIP_CHECK_URL || typeof WebAssembly !== 'object' || typeof fetch !== 'function'
        ? Promise.resolve(null)
        // From bytes rather than streaming: a small module, and a local scheme may not name its type.
        : fetch(ZIP_CHECK_URL).then(function (res) {
          return res.ok ? res.arrayBuffer().then(function (b) { return WebAssembly.compile(b); }) : null;
        }).catch(function () { return null; });
    }
    return zipCheckCompiled;
  }

  // Once a page has checked an archive, a worker for its next check is started ahead, so that
  // the next archive does not wait for a worker to start. Every check still has a worker of its
  // own, ended when the check ends; one that failed while it waited is not used.
  var spareZipWorker = null;

  function takeZipWorker() {
    var spare = spareZipWorker;
    spareZipWorker = null;
    if (spare && !spare.failed && typeof global.__kavuZipWorkerFactory !== 'function') return spare.worker;
    if (spare) spare.worker.terminate();
    return startZipWorker();
  }

  function readyNextZipWorker() {
    if (spareZipWorker || typeof global.__kavuZipWorkerFactory === 'function' || typeof global.Worker !== 'function') return;
    try {
      var spare = { worker: startZipWorker(), failed: false };
      spare.worker.onerror = function () { spare.failed = true; };
      spareZipWorker = spare;
    } catch (e) {
      spareZipWorker = null;
    }
  }

  // The worker's text is this file's own function; a blob address keeps it off the network.
  function startZipWorker() {
    var source = '(' + zipWorker.toString() + ')(self);';
    if (typeof global.__kavuZipWorkerFactory === 'function') return global.__kavuZipWorkerFactory(source);
    var url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    try {
      return new Worker(url);
    } finally {
      setTimeout(function () { URL.revokeObjectURL(url); }, 0);
    }
  }

  var aborted = abortError;

  var KavuDocumentLoading = Object.freeze({
    policies: policies,
    platformLimits: platformLimits,
    engineLimits: engineLimits,
    recommendedCeiling: recommendedCeiling,
    LoadSession: LoadSession,
    aborted: aborted,
    zipWorker: zipWorker,
    formatValue: formatValue,
    ui: Object.freeze({ style: CSS, markHTML: markHTML, markFor: markFor }),
  });

  // ---------------------------------------------------------------- cross-product opening

  var FORMATS = freezeAll({
    writer: ['doc', 'docx', 'dot', 'dotx', 'docm', 'dotm', 'rtf', 'odt', 'ott', 'txt', 'html', 'htm', 'hml'],
    spread: ['cell', 'xlsx', 'xls', 'xlt', 'xlsm', 'xltx', 'xltm', 'xlsb', 'csv', 'tsv', 'ods', 'ots'],
    slides: ['show', 'pptx', 'ppt', 'pot', 'pps', 'potx', 'potm', 'pptm', 'ppsx', 'ppsm', 'odp', 'otp', 'thmx'],
    pdf: ['pdf'],
    hwp: ['hwp', 'hwpx'],
    jtd: ['jtd', 'jtt', 'jtdc', 'jttc'],
    md: ['md', 'markdown', 'mdown', 'mkd', 'mkdn', 'mdwn', 'mdtxt', 'mdtext', 'mdx'],
  });

  function productFor(name, bytes) {
    var m = /\.([^./\\]+)$/.exec(String(name || ''));
    if (m) {
      var ext = m[1].toLowerCase();
      for (var p in FORMATS) if (FORMATS[p].indexOf(ext) >= 0) return p;
    }
    if (bytes && bytes.length >= 4 && bytes[0] === 0x25 && bytes[1] === 0x50 && bytes[2] === 0x44 && bytes[3] === 0x46) return 'pdf';
    return null;
  }

  function accept(product) {
    var list = product && FORMATS[product] ? FORMATS[product] : Object.keys(FORMATS).reduce(function (a, p) { return a.concat(FORMATS[p]); }, []);
    return list.map(function (e) { return '.' + e; }).join(',');
  }

  var ROUTE_WAIT_MS = 120000;

  // Hands a file of another product to the host (the site's tabs) through the editor's
  // "hostmessage" event with a reply port. Answers {routed: false} for the editor's own product.
  function routeInput(bytes, name, current, opts) {
    var product = productFor(name, bytes);
    if (!product || product === current) return Promise.resolve({ routed: false, product: product });
    var emit = opts && opts.emit;
    if (typeof emit !== 'function') return Promise.reject(fail(t('문서를 열지 못했습니다.')));
    return new Promise(function (resolve, reject) {
      var channel = new MessageChannel();
      var timer = setTimeout(function () {
        channel.port1.close();
        reject(fail(t('문서 열기 응답 시간이 초과되었습니다.')));
      }, (opts && opts.timeoutMs) || ROUTE_WAIT_MS);
      channel.port1.onmessage = function (e) {
        clearTimeout(timer);
        channel.port1.close();
        var reply = e.data || {};
        if (reply.ok) resolve({ routed: true, product: product });
        else reject(fail(reply.error || t('문서를 열지 못했습니다.')));
      };
      emit('hostmessage', { type: 'kavu-writer-route-file', bytes: bytes, name: name, port: channel.port2 });
    });
  }

  async function route(file, current, opts) {
    var bytes = new Uint8Array(await file.arrayBuffer());
    return routeInput(bytes, file.name, current, opts);
  }

  function configureInputs(root, product) {
    var scope = root || global.document;
    var inputs = scope.querySelectorAll('input[type="file"][data-kavu-open]');
    for (var i = 0; i < inputs.length; i++) inputs[i].accept = accept(inputs[i].getAttribute('data-kavu-open') || product);
  }

  var LEGACY_MAX = 64 * MiB;

  async function convertLegacy(file, format, opts) {
    if (file.size > LEGACY_MAX) throw fail(t('구형 Office 문서는 64 MiB까지 변환할 수 있습니다. 파일을 나누거나 새 형식으로 저장한 뒤 열어 주세요.'));
    var client = opts && opts.client;
    if (!client) throw fail(t('변환기를 받지 못했습니다.'));
    var session = new LoadSession('legacy', file.name, opts);
    try {
      var bytes = await session.read(file);
      session.onCancel(function () { client.reset(); });
      session.checkpoint(t('변환하는 중…'));
      var result = await session.race(client.convert(bytes, { mode: 'best-effort', filename: file.name || 'input' }));
      if (!result || result.error || !result.bytes || !result.bytes.length) throw fail((result && result.error) || t('변환할 수 있는 내용이 없습니다.'));
      var base = String(file.name || 'document').replace(/\.[^.]*$/, '');
      return { bytes: result.bytes, name: base + '-converted.' + format, report: result.report };
    } finally {
      session.close();
    }
  }

  var KavuOfficeOpening = Object.freeze({
    formats: FORMATS,
    productFor: productFor,
    accept: accept,
    route: route,
    routeInput: routeInput,
    convertLegacy: convertLegacy,
    configureInputs: configureInputs,
  });

  global.KavuDocumentLoading = KavuDocumentLoading;
  global.KavuOfficeOpening = KavuOfficeOpening;
})(typeof window !== 'undefined' ? window : globalThis);
