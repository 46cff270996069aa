import { SITE } from './routes.js';

// Version facts for the download page. The desktop edition is what this repository builds; the
// mobile editions are not published yet.
export const DESKTOP = Object.freeze({
  version: '0.2.3',
  beta: true,
  date: '2026-12-01',
  sizeMB: null,
  installer: `${SITE}/download/kavu-suite-0.2.3-linux-x86_64.tar.gz`,
  requirement: '64비트 리눅스 데스크톱 (WebKitGTK 4.1)',
});

export const MOBILE = Object.freeze({
  ios: null,
  android: null,
});

export const CHANGES = Object.freeze([
  { version: '0.2.3', date: '2026-12-01', items: ['첫 공개 판입니다.', '문서를 이 기기 안에서 열고 원래 파일에 저장합니다.'] },
]);
