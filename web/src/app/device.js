/* Device mark on the root (data-device), used only to put the matching download card first. */
(function () {
  'use strict';
  var ua = navigator.userAgent || '';
  var platform = navigator.platform || '';
  var touch = navigator.maxTouchPoints || 0;
  var device = 'win';
  if (/Android/i.test(ua)) device = 'android';
  else if (/iPhone|iPad|iPod/.test(ua) || (/Mac/.test(platform) && touch > 1)) device = 'ios';
  else if (/Mac/.test(platform) || /Macintosh/.test(ua)) device = 'mac';
  document.documentElement.setAttribute('data-device', device);
})();
