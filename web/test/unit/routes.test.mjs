import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ROUTES, ROUTE_ORDER, routeFor } from '../../src/app/routes.js';

test('route titles are the published window titles', () => {
  assert.deepEqual(ROUTE_ORDER, ['home', 'writer', 'spread', 'present', 'pdf']);
  assert.equal(ROUTES.home.title, 'KAVU Suite — 설치 없이 쓰는 무료 웹 오피스 | 한글·워드·엑셀·PPT·PDF 편집');
  assert.equal(ROUTES.writer.title, 'KAVU Writer — 한글(HWP)·워드(DOCX) 문서 무료 온라인 편집 | KAVU Suite');
  assert.equal(ROUTES.spread.title, 'KAVU Spread — 엑셀(XLSX) 파일 무료 온라인 편집 | KAVU Suite');
  assert.equal(ROUTES.present.title, 'KAVU Present — 파워포인트(PPTX) 무료 온라인 편집·발표 | KAVU Suite');
  assert.equal(ROUTES.pdf.title, 'KAVU PDF — PDF 서명·합치기·편집 무료 온라인 | KAVU Suite');
  for (const key of ROUTE_ORDER) {
    const r = ROUTES[key];
    for (const f of ['path', 'page', 'name', 'description', 'heading', 'lead']) assert.ok(r[f], `${key}.${f}`);
    assert.ok(r.keywords.length && r.features.length, key);
  }
});

test('routeFor reads the first part of a path', () => {
  const cases = [['/', 'home'], ['/writer', 'writer'], ['/writer.html', 'writer'], ['/pdf/', 'pdf'],
    ['/present?x=1', 'present'], ['/home', 'home'], ['/download', 'home'], ['', 'home']];
  for (const [p, want] of cases) assert.equal(routeFor(p).key, want, p);
});
