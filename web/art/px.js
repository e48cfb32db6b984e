/* Tavrin shared pixel helpers, used by every view that draws pixel art (stage,
   scenes, strip, effects, ticket): the string-seeded generator, the 4 x 4 Bayer
   threshold, colour parsing and mixing, pixel canvases, and the pixel drawing
   functions PX. Also imported by the Node tests. */

// ---- string-seeded generator -------------------------------------------
// h starts at 1779033703; each UTF-16 unit of the seed folds in as
// h = low 32 bits of (h XOR unit) * 3432918353; each draw is one Mulberry32 step.
function rngFrom(seed) {
  var h = 1779033703;
  seed = String(seed);
  for (var i = 0; i < seed.length; i++) h = Math.imul(h ^ seed.charCodeAt(i), 3432918353) >>> 0;
  return function () {
    h = (h + 0x6D2B79F5) >>> 0;
    var t = h;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// ---- ordered dithering --------------------------------------------------
var BAYER = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5];
// Threshold at (x, y): (matrix value + 0.5) / 16.
function bayer(x, y) { return (BAYER[((y & 3) << 2) | (x & 3)] + 0.5) / 16; }

// ---- colours ------------------------------------------------------------
// '#rgb', '#rrggbb' or [r, g, b] -> [r, g, b]
function rgb(c) {
  if (Array.isArray(c)) return [c[0], c[1], c[2]];
  var s = String(c).replace('#', '');
  if (s.length === 3) s = s[0] + s[0] + s[1] + s[1] + s[2] + s[2];
  var n = parseInt(s, 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}
function clamp255(v) { return v < 0 ? 0 : v > 255 ? 255 : Math.round(v); }
function hex(c) {
  c = rgb(c);
  return '#' + c.map(function (v) { return (256 | clamp255(v)).toString(16).slice(1); }).join('');
}
// a towards b by t (0 ... 1), per channel with rounding.
function mix(a, b, t) {
  a = rgb(a); b = rgb(b);
  return [0, 1, 2].map(function (i) { return Math.round(a[i] + (b[i] - a[i]) * t); });
}
function luma(c) { c = rgb(c); return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
function css(c, alpha) {
  c = rgb(c);
  return alpha === undefined ? hex(c) : 'rgba(' + clamp255(c[0]) + ',' + clamp255(c[1]) + ',' + clamp255(c[2]) + ',' + alpha + ')';
}

// ---- pixel canvases -----------------------------------------------------
// A canvas of w x h pixels drawn without smoothing (the page scales it up with CSS).
function canvas(w, h) {
  var c = document.createElement('canvas');
  c.width = w; c.height = h;
  var ctx = c.getContext('2d');
  ctx.imageSmoothingEnabled = false;
  return c;
}

// ---- pixel drawing functions --------------------------------------------
var gradCache = {};
var gradCount = 0;
function gradCanvas(ox, oy, w, h, stops) {
  var key = ox + ',' + oy + ',' + w + ',' + h + ',' + stops.map(function (s) { return s[0] + ':' + hex(s[1]); }).join(',');
  if (gradCache[key]) return gradCache[key];
  var cv = canvas(w, h);
  var ctx = cv.getContext('2d');
  var img = ctx.createImageData(w, h), d = img.data;
  var cols = stops.map(function (s) { return rgb(s[1]); });
  for (var y = 0; y < h; y++) {
    var t = h > 1 ? y / (h - 1) : 0;
    var k = 0;
    while (k < stops.length - 2 && t > stops[k + 1][0]) k++;
    var kb = Math.min(k + 1, stops.length - 1);
    var a = stops[k], b = stops[kb];
    var u = b[0] > a[0] ? Math.min(1, Math.max(0, (t - a[0]) / (b[0] - a[0]))) : 1;
    for (var x = 0; x < w; x++) {
      var c = u > bayer(x + ox, y + oy) ? cols[kb] : cols[k];
      var p = (y * w + x) * 4;
      d[p] = c[0]; d[p + 1] = c[1]; d[p + 2] = c[2]; d[p + 3] = 255;
    }
  }
  ctx.putImageData(img, 0, 0);
  // a page draws a few dozen distinct gradients; a runaway caller must not grow this forever
  if (++gradCount > 256) { gradCache = {}; gradCount = 0; }
  return (gradCache[key] = cv);
}

var PX = {
  rect: function (ctx, x, y, w, h, colour, alpha) {
    ctx.globalAlpha = alpha === undefined ? 1 : alpha;
    ctx.fillStyle = typeof colour === 'string' ? colour : css(colour);
    ctx.fillRect(x, y, w, h);
    ctx.globalAlpha = 1;
  },
  dot: function (ctx, x, y, colour, alpha) { PX.rect(ctx, x, y, 1, 1, colour, alpha); },
  // Dithered vertical gradient: stops are [[t, colour], ...] with t rising 0 ... 1. Each
  // gradient is computed once into a small canvas (its dither depends on x0, y0 mod 4) and kept.
  vgrad: function (ctx, x0, y0, w, h, stops) {
    ctx.drawImage(gradCanvas(x0 & 3, y0 & 3, w, h, stops), x0, y0);
  },
  // A cone of light from (cx, y0) down to y1: row y spans floor((y - y0) * spread) + 1 each side.
  cone: function (ctx, cx, y0, y1, spread, colour, alpha) {
    ctx.globalAlpha = alpha;
    ctx.fillStyle = typeof colour === 'string' ? colour : css(colour);
    for (var y = y0; y < y1; y++) {
      var hw = Math.floor((y - y0) * spread) + 1;
      ctx.fillRect(Math.round(cx - hw), y, hw * 2, 1);
    }
    ctx.globalAlpha = 1;
  },
  // A row of n bulbs every gap px from x0; bulb k is lit when (k + t) mod 3 = 0 (with a halo).
  bulbs: function (ctx, y, n, gap, x0, t, on, off) {
    on = on || '#fff2c0'; off = off || '#8a6a2a';
    for (var k = 0; k < n; k++) {
      var x = x0 + k * gap;
      var lit = (k + t) % 3 === 0;
      if (lit) PX.rect(ctx, x - 1, y - 1, 4, 4, on, 0.35);
      PX.rect(ctx, x, y, 2, 2, lit ? on : off);
    }
  }
};

export { rngFrom, bayer, BAYER, rgb, hex, mix, luma, css, canvas, PX };
