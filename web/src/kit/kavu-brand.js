/* KavuBrand: the suite logo and the product marks, drawn as inline SVG so they take the page's
   colours and scale without pictures. */
(function () {
  'use strict';
  var COLOURS = { writer: '#004fc0', spread: '#006530', present: '#a70168', slides: '#a70168', pdf: '#af0029', hwp: '#004fc0', md: '#004fc0', jtd: '#004fc0' };
  var LETTERS = { writer: 'W', spread: 'S', present: 'P', slides: 'P', pdf: 'PDF', hwp: 'H', md: 'M', jtd: 'J' };
  var ORDER = ['writer', 'spread', 'present', 'pdf'];

  function num(v, d) { v = Number(v); return v > 0 ? v : d; }

  function suiteMark(o) {
    var size = num(o && o.size, 24);
    var rects = ORDER.map(function (p, i) {
      var x = 2 + (i % 2) * 15, y = 2 + Math.floor(i / 2) * 15;
      return '<rect x="' + x + '" y="' + y + '" width="13" height="13" rx="3.6" fill="' + COLOURS[p] + '"/>';
    }).join('');
    return '<svg class="kavu-suite-mark" width="' + size + '" height="' + size + '" viewBox="0 0 32 32" aria-hidden="true">' + rects + '</svg>';
  }

  function logo(o) {
    var h = num(o && o.height, 26);
    var w = Math.round(h * 144 / 32);
    return '<svg class="kavu-logo" width="' + w + '" height="' + h + '" viewBox="0 0 144 32" role="img" aria-label="KAVU Suite">' +
      suiteMark({ size: 32 }).replace(/^<svg[^>]*>|<\/svg>$/g, '') +
      '<text x="40" y="22.5" font-family="system-ui, sans-serif" font-size="17" fill="currentColor">' +
      '<tspan font-weight="800">KAVU</tspan><tspan dx="5" font-weight="500" opacity=".72">Suite</tspan></text></svg>';
  }

  function mark(product, o) {
    var colour = COLOURS[product];
    if (!colour) return '';
    var size = num(o && o.size, 24);
    var letter = LETTERS[product];
    var tile = o && o.variant === 'tile';
    var fs = letter.length > 1 ? 10 : 17;
    return '<svg class="kavu-mark kavu-mark-' + product + (tile ? ' is-tile' : '') + '" width="' + size + '" height="' + size +
      '" viewBox="0 0 32 32" aria-hidden="true"><rect x="1" y="1" width="30" height="30" rx="' + (tile ? 9 : 7) + '" fill="' + colour + '"/>' +
      (tile ? '<rect x="1" y="1" width="30" height="30" rx="9" fill="#fff" opacity=".08"/>' : '') +
      '<text x="16" y="' + (letter.length > 1 ? 20 : 22.5) + '" text-anchor="middle" font-family="system-ui, sans-serif" font-size="' + fs +
      '" font-weight="800" fill="#fff">' + letter + '</text></svg>';
  }

  window.KavuBrand = Object.freeze({
    colours: Object.freeze(Object.assign({}, COLOURS)),
    products: ORDER.slice(),
    logo: logo,
    suiteMark: suiteMark,
    mark: mark
  });
})();
