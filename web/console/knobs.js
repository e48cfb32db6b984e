/* Tavrin knob designs: nineteen per-pixel shaders for the console's 56 x 56
   knob canvases, one per factory show and one per bank. A design's shade(p, k)
   gets one pixel p { x, y, dx, dy, d, a } (distance from the centre (27.5, 27.5),
   angle in turns, 0 straight up, growing clockwise) and the draw's context k
   (value v, its angle va, accent colour, pointer helpers) and returns a colour
   [r, g, b] or null for a transparent pixel. No gradients, no anti-aliasing.
   Registered in the art table 'designs'; also imported by the Node tests. */
import { Art } from '../art/tables.js';

var SIZE = 56, C = 27.5, R = 21;
var START = -0.375, SWEEP = 0.75;
var TAU = Math.PI * 2;

// ---- shared geometry (once per page) -------------------------------------
var PIXELS = [];
for (var y = 0; y < SIZE; y++) {
  for (var x = 0; x < SIZE; x++) {
    var dx = x - C, dy = y - C;
    var a = Math.atan2(dx, -dy) / TAU;
    PIXELS.push({ x: x, y: y, dx: dx, dy: dy, d: Math.sqrt(dx * dx + dy * dy), a: a });
  }
}

// ---- colours ---------------------------------------------------------------
var parsed = {};
function col(hex) {
  var c = parsed[hex];
  if (c) return c;
  var s = String(hex).replace('#', '');
  if (s.length === 3) s = s[0] + s[0] + s[1] + s[1] + s[2] + s[2];
  var n = parseInt(s, 16);
  c = [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  parsed[hex] = c;
  return c;
}
// a towards b by t, per channel with rounding.
function mix(a, b, t) {
  if (typeof a === 'string') a = col(a);
  if (typeof b === 'string') b = col(b);
  return [Math.round(a[0] + (b[0] - a[0]) * t), Math.round(a[1] + (b[1] - a[1]) * t), Math.round(a[2] + (b[2] - a[2]) * t)];
}
function scale(c, f) {
  if (typeof c === 'string') c = col(c);
  return [Math.min(255, Math.round(c[0] * f)), Math.min(255, Math.round(c[1] * f)), Math.min(255, Math.round(c[2] * f))];
}
function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }
function frac(v) { return v - Math.floor(v); }
// Fixed speckle: the fractional part of sin(127.1 x + 311.7 y) * 43758.5.
function hash2(x, y) { return frac(Math.sin(127.1 * x + 311.7 * y) * 43758.5); }
function wrap(t) { return t - Math.round(t); }   // to -0.5 ... 0.5
function inTravel(a) { return a >= START && a <= START + SWEEP; }

// Light from the top left in n tones: 0 (shadow) ... n - 1 (highlight).
function lightStep(p, n, radius) {
  var t = (-p.dx - p.dy) / (radius * 1.4142) * 0.5 + 0.5;
  return clamp(Math.floor(t * n), 0, n - 1);
}

// ---- the draw's context ------------------------------------------------------
function context(v, accent) {
  v = clamp(Number(v) || 0, 0, 1);
  var va = (v - 0.5) * SWEEP;
  var k = {
    v: v, va: va,
    accent: col(accent || '#e8c26a'),
    accentHex: accent || null,
    ux: Math.sin(va * TAU), uy: -Math.cos(va * TAU)
  };
  k.lit = function (a) { return a >= START && a <= va; };
  k.rel = function (a) { return wrap(a - va); };
  // Distance of a pixel along the value's direction, and across it.
  k.along = function (p) { return p.dx * k.ux + p.dy * k.uy; };
  k.across = function (p) { return Math.abs(p.dx * k.uy - p.dy * k.ux); };
  k.pointer = function (p, from, to, half) {
    var al = p.dx * k.ux + p.dy * k.uy;
    return al >= from && al <= to && Math.abs(p.dx * k.uy - p.dy * k.ux) < half;
  };
  return k;
}

// A lit arc in a ring: the lit part in `on`, the rest of the travel in `off`.
function arc(p, k, r0, r1, on, off) {
  if (p.d < r0 || p.d >= r1 || !inTravel(p.a)) return null;
  return k.lit(p.a) ? on : off;
}
// Marks 1/n turn wide, every other one drawn, over the travel.
function marks(p, k, r0, r1, n, on, off) {
  if (p.d < r0 || p.d >= r1 || !inTravel(p.a)) return null;
  if (Math.floor((p.a - START) * n) % 2 !== 0) return null;
  return k.lit(p.a) ? on : off;
}

// Tone sets of the designs below (light from the top left, darkest first).
var SPOT_HOUSING = ['#2a221c', '#3a3028', '#544638'];
var AMP_NOSE = ['#c8b48a', '#e6d6b0', '#f6ecd2'];
var AMP_RIB_HI = ['#8a621e', '#b08530', '#d8aa48'];
var AMP_RIB_LO = ['#6e4e16', '#946c24', '#bc9038'];
var JUKE_FACE = ['#8a1018', '#b81c26', '#d83a40'];
var SUN_SKY = ['#ff7a3a', '#ff9a4a', '#e86a4a', '#b04a5a', '#6a3a6a'];
var SEQUIN_GOLD = ['#8a6a26', '#b8902e', '#e0b84a', '#fff0a0'];
var PORT_BRASS = ['#7a5a24', '#a8803a', '#d0a850'];
var PEARL = ['#f8f0ff', '#d8f0ec', '#f0dce8'];
var ROSE_GLASS = ['#c02430', '#eaa93c', '#f4dc98'];

// ---- the designs ---------------------------------------------------------------
var DESIGNS = [
  { id: 'spot', name: 'Spotlight', show: 1, shade: function (p, k) {
    var d = p.d;
    if (d >= R - 4 && d < R + 7) {
      var hw = 0.055 + 0.045 * k.v, r = Math.abs(k.rel(p.a));
      if (r < 0.02) return col('#ffffff');
      if (r < hw) return r < hw * 0.6 ? mix(k.accent, '#fff6d8', 0.6) : mix(k.accent, '#fff6d8', 0.2);
      if (d >= R + 2 && d < R + 4) return arc(p, k, R + 2, R + 4, k.accent, col('#3a2c1c'));
      if (d < R - 2) return col('#2a2018');
      return null;
    }
    if (d >= R + 7) return null;
    if (d < 3) return col('#fffbe8');
    if (d < 5.5) return mix('#c89a50', '#ffe7a0', 0.4 + 0.6 * k.v);
    if (d < 8) return mix('#6a4a24', mix(k.accent, '#fff0c0', 0.3), 0.35 + 0.65 * k.v);
    if (d < 9) return col('#1a120c');
    var t = lightStep(p, 3, R);
    return col(SPOT_HOUSING[t]);
  } },

  { id: 'neon', name: 'Neon Ring', show: 2, shade: function (p, k) {
    var d = p.d, t = Math.abs(d - (R - 1));
    if (d >= R + 3) return null;
    if (inTravel(p.a) && t < 2.6) {
      var on = k.lit(p.a);
      if (t < 0.9) return on ? col('#ffe8ff') : col('#4a2040');
      if (on) return t < 1.8 ? col('#ff4fb0') : col('#a0206a');
    }
    if (k.pointer(p, 3, R - 4, 1.1)) return k.along(p) > R - 7 ? col('#d8ffff') : col('#3ae8ff');
    if (d < 3) return col('#2a1a34');
    if (d < R - 3) {
      // dark glass hub with one reflection
      var hx = p.dx + 6, hy = p.dy + 7;
      if (hx * hx + hy * hy < 6) return col('#3a2a4a');
      return lightStep(p, 2, R) ? col('#1c1026') : col('#140a1c');
    }
    return col('#0c0610');
  } },

  { id: 'amp', name: 'Amp Pointer', show: 3, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 2) return marks(p, k, R + 2, R + 5.5, 22, col('#ffe08a'), col('#5a4a30'));
    // the chicken-head nose
    var al = k.along(p), ac = k.across(p);
    var w = al < 0 ? 6.5 + al * 0.45 : 6.5 - al * 0.27;
    if (al > -10 && al < R - 1 && ac < w) {
      if (ac < 0.7 && al > 0 && al < R - 3) return col('#2a1a10');
      var s = lightStep(p, 3, R);
      return col(AMP_NOSE[s]);
    }
    if (d >= R) return null;
    if (d >= R - 1) return col('#5a3e14');
    var rib = Math.floor((p.a + 0.5) * 48) % 2;
    var tone = lightStep(p, 3, R);
    return rib ? col(AMP_RIB_HI[tone]) : col(AMP_RIB_LO[tone]);
  } },

  { id: 'juke', name: 'Jukebox Selector', show: 4, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 2.5) return arc(p, k, R + 2.5, R + 5, k.accent, col('#3a2424'));
    if (d >= R) return null;
    if (d >= R - 3) {
      var c = Math.cos((p.a + 0.125) * TAU);
      return c > 0.4 ? col('#f4f4f8') : c > -0.3 ? col('#b8bcc8') : col('#6a6e7a');
    }
    // the selector window: ten segments, the lit one moves with round(v x 9)
    if (Math.abs(p.dx) < 11 && Math.abs(p.dy) < 4.5) {
      if (Math.abs(p.dx) >= 10 || Math.abs(p.dy) >= 3.5) return col('#1a0608');
      var s = Math.floor((p.dx + 10) / 2), n = Math.round(k.v * 9);
      if (frac((p.dx + 10) / 2) < 0.25) return col('#1a0608');
      return s === n ? col('#ffe8a0') : Math.abs(s - n) === 1 ? col('#ff8a3a') : col('#3a1410');
    }
    var t = lightStep(p, 3, R);
    return col(JUKE_FACE[t]);
  } },

  { id: 'sun', name: 'Sun Dial', show: 5, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 2.5) return arc(p, k, R + 2.5, R + 5, k.accent, col('#3a2418'));
    if (d >= R + 0.5) return null;
    if (d >= R - 1) return col('#2a1410');
    var h = (R - 2) - k.v * (2 * R - 6);
    if (p.dy < h) {
      var sx = p.dx, sy = p.dy - h, sd = Math.sqrt(sx * sx + sy * sy);
      if (sd < 9 && !(sy > -5 && Math.floor(-sy) % 2 === 1)) return sd < 6 ? col('#ffe07a') : col('#ffb05a');
      var band = Math.floor((h - p.dy) / 4);
      return col(SUN_SKY[Math.min(4, band)]);
    }
    var depth = p.dy - h;
    if (depth < 1) return col('#ffd27a');
    var glint = hash2(Math.floor(p.dx / 3), Math.floor(p.dy)) > 0.8 && Math.floor(depth) % 2 === 0;
    if (glint) return col('#8ad0e8');
    return Math.floor(depth / 2) % 2 ? col('#1a4a6a') : col('#2a6a8a');
  } },

  { id: 'tuner', name: 'TV Tuner', show: 6, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 2) return marks(p, k, R + 2, R + 5.5, 24, col('#f2f2f2'), col('#5a5a5a'));
    if (d >= R) return null;
    if (d >= R - 3) {
      var kn = Math.floor((p.a + 0.5) * 78) % 2, t = lightStep(p, 2, R);
      return kn ? (t ? col('#e4e4e8') : col('#a8a8b0')) : (t ? col('#9a9aa2') : col('#606068'));
    }
    if (k.pointer(p, 8, R - 3, 1.2)) return col('#ffffff');
    if (d < 9) {
      var seed = Math.round(k.v * 100) * 7.13;
      var h = hash2(p.x + seed, p.y - seed * 0.5);
      return h > 0.55 ? col('#d8d8d8') : h > 0.25 ? col('#7a7a7a') : col('#303030');
    }
    if (d < 10) return col('#141416');
    return lightStep(p, 2, R) ? col('#34343a') : col('#26262a');
  } },

  { id: 'ball', name: 'Mirrorball', show: 7, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 2.5) return arc(p, k, R + 2.5, R + 5, k.accent, col('#2a2a34'));
    if (d >= R) return null;
    // 4 px tiles turning with the value
    var th = k.v * Math.PI / 2, cs = Math.cos(th), sn = Math.sin(th);
    var rx = p.dx * cs - p.dy * sn + 40, ry = p.dx * sn + p.dy * cs + 40;
    var fx = frac(rx / 4) * 4, fy = frac(ry / 4) * 4;
    if (fx < 0.9 || fy < 0.9) return col('#2e2e3a');
    var h = hash2(Math.floor(rx / 4), Math.floor(ry / 4));
    var c = h > 0.92 ? col('#ffffff') : h > 0.62 ? col('#e0e6f0') : h > 0.32 ? col('#a8b0c0') : h > 0.2 ? mix(k.accent, '#ffffff', 0.3) : col('#6a7080');
    var edge = d > R - 4 ? 0.62 : lightStep(p, 3, R) === 0 ? 0.8 : 1;
    return edge === 1 ? c : scale(c, edge);
  } },

  { id: 'sequin', name: 'Sequin Disc', show: 8, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 2) return arc(p, k, R + 2, R + 4.5, col('#ffe08a'), col('#3a2c18'));
    if (d >= R) return null;
    if (k.pointer(p, R - 7, R - 0.5, 1.3)) return col('#fff9e0');
    if (k.pointer(p, R - 8, R, 2.4)) return col('#5a3e10');
    var t = lightStep(p, 4, R);
    if (hash2(p.x, p.y) > 0.86) return t < 3 ? col(SEQUIN_GOLD[t + 1]) : col('#fffbe4');
    return col(SEQUIN_GOLD[t]);
  } },

  { id: 'organ', name: 'Organ Stop', show: 9, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 2.5) return arc(p, k, R + 2.5, R + 5, col('#f0c860'), col('#3a2a1a'));
    if (d >= R) return null;
    if (k.pointer(p, R - 9, R - 5, 1.5)) return col('#c82020');
    if (d >= R - 4) {
      var g = hash2(Math.floor(p.a * 40), Math.floor(d)) > 0.5;
      return lightStep(p, 2, R) ? (g ? col('#6a3e26') : col('#5a3420')) : (g ? col('#4a2818') : col('#3e2214'));
    }
    if (Math.abs(p.dx) < 9 && (p.dy === -3.5 || p.dy === 2.5)) return col('#8a7a60');
    return lightStep(p, 3, R) ? col('#f4ecd8') : col('#dcd0b4');
  } },

  { id: 'orn', name: 'Ornament', show: 10, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 2.5) return arc(p, k, R + 2.5, R + 5, k.accent, col('#2a3444'));
    // the gold cap sits on top of the bauble
    if (Math.abs(p.dx) < 4.5 && p.dy >= -R - 1.5 && p.dy < -R + 3) {
      return Math.floor(p.dx + 4.5) % 2 ? col('#e8c26a') : col('#b08a3a');
    }
    if (d >= R - 1) return null;
    if (k.pointer(p, 3, R - 4, 1)) return col('#ffd87a');
    var hx = p.dx + 7, hy = p.dy + 7;
    if (hx * hx + hy * hy < 7) return col('#ffffff');
    var frost = (R - 2) - k.v * (2 * R - 8);
    if (p.dy >= frost) return hash2(p.x, p.y) > 0.8 ? col('#ffffff') : col('#dceaf8');
    var t = lightStep(p, 3, R);
    return [mix('#1a3a6a', k.accent, 0.15), mix('#2a5a9a', k.accent, 0.15), mix('#4a7ac0', k.accent, 0.15)][t];
  } },

  { id: 'gauge', name: 'Mission Gauge', show: 11, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 3) return null;
    if (d >= R - 3) {
      for (var i = 0; i < 8; i++) {
        var ang = (i / 8) * TAU, rx = p.dx - Math.sin(ang) * R, ry = p.dy + Math.cos(ang) * R;
        var rr = rx * rx + ry * ry;
        if (rr < 2.2) return rr < 0.6 ? col('#4a4e56') : col('#dce0e8');
      }
      return lightStep(p, 3, R) === 2 ? col('#9aa0a8') : lightStep(p, 3, R) === 1 ? col('#7a7e86') : col('#565a62');
    }
    if (k.pointer(p, -3, R - 4, 0.9)) return col('#c8ffd8');
    if (d < 2.5) return col('#8a9a90');
    if (d >= R - 7 && d < R - 4.5 && inTravel(p.a)) {
      var danger = p.a > 0.2;
      return k.lit(p.a) ? (danger ? col('#ff3a2a') : col('#3aff6a')) : (danger ? col('#3a1010') : col('#0e2a14'));
    }
    return col('#0c1010');
  } },

  { id: 'port', name: 'Porthole', show: 12, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 1) return null;
    if (d >= R - 4) {
      for (var i = 0; i < 6; i++) {
        var ang = (i / 6 + 1 / 12) * TAU, rx = p.dx - Math.sin(ang) * (R - 1.5), ry = p.dy + Math.cos(ang) * (R - 1.5);
        if (rx * rx + ry * ry < 2.6) return col('#f0d080');
      }
      var t = lightStep(p, 3, R);
      return col(PORT_BRASS[t]);
    }
    if (k.pointer(p, 2, R - 5, 1)) return col('#ffd24a');
    var level = (R - 4) - k.v * (2 * R - 12) + Math.round(Math.sin(p.dx * 0.55 + k.v * 6));
    if (p.dy < level) return col('#0a1a22');
    if (p.dy < level + 1) return col('#8af0f0');
    var bx = Math.floor((p.dx + 30) / 3), by = Math.floor((p.dy + 30 + k.v * 17) / 3);
    if (hash2(bx, by) > 0.88 && frac((p.dx + 30) / 3) > 0.3 && frac((p.dy + 30 + k.v * 17) / 3) > 0.3) return col('#cffaff');
    return p.dy - level > 7 ? col('#0e4a5a') : col('#1a7a8a');
  } },

  { id: 'vinyl', name: '45 RPM', show: 13, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 2) return marks(p, k, R + 2, R + 5, 44, col('#e8c26a'), col('#4a3a24'));
    if (d >= R) return null;
    if (d < 1.2) return col('#0a0a0a');
    if (d < 9.5) {
      var al = k.along(p);
      if (al > 2 && al < 9 && k.across(p) < (9 - al) * 0.3 + 0.6) return col('#f4e8d8');
      var lab = k.accentHex ? k.accent : col('#c8323a');
      return lightStep(p, 2, R) ? lab : scale(lab, 0.8);
    }
    var sheen = Math.abs(wrap(p.a - k.va - 0.125)), sheen2 = Math.abs(wrap(p.a - k.va + 0.375));
    if ((sheen < 0.014 || sheen2 < 0.014) && d > 11 && d < R - 1) return col('#3e3e48');
    return Math.floor(d) % 2 ? col('#0a0a0c') : col('#1c1c22');
  } },

  { id: 'moon', name: 'Moon Phase', show: 14, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 2.5) return arc(p, k, R + 2.5, R + 5, k.accent, col('#1e2234'));
    if (d >= R + 0.5) return null;
    if (d >= R - 1.5) return col('#2a2a3a');
    var rm = R - 8;
    if (d < rm) {
      var w = Math.sqrt(rm * rm - p.dy * p.dy);
      var lit = p.dx > w * Math.cos(Math.PI * k.v);
      if (!lit) return col('#1a1e30');
      return hash2(Math.floor(p.dx / 2), Math.floor(p.dy / 2)) > 0.78 ? col('#d0c8a8') : col('#f4eed0');
    }
    return hash2(p.x, p.y) > 0.965 ? col('#e8ecff') : col('#0a0e22');
  } },

  { id: 'carousel', name: 'Carousel', show: 15, shade: function (p, k) {
    var d = p.d;
    // 14 bulbs along the travel round the rim, bulbs 0 ... round(v x 13) lit
    if (d >= R + 1 && d < R + 5.5) {
      var j = Math.round((p.a - START) / (SWEEP / 13));
      if (j >= 0 && j <= 13) {
        var ang = (START + j * SWEEP / 13) * TAU;
        var bx = p.dx - Math.sin(ang) * (R + 3), by = p.dy + Math.cos(ang) * (R + 3);
        if (bx * bx + by * by < 3.3) return j <= Math.round(k.v * 13) ? col('#fff2b0') : col('#6a4a20');
      }
      return null;
    }
    if (d >= R + 1) return null;
    if (d < 1.5) return col('#fff0a0');
    if (d < 3.5) return col('#e8c26a');
    if (d >= R - 1) return col('#8a5a1a');
    var stripe = Math.floor(frac(p.a - k.v * 0.25) * 16) % 2;
    var t = lightStep(p, 2, R);
    return stripe ? (t ? col('#d8262e') : col('#a81a22')) : (t ? col('#f8ead0') : col('#d8c6a4'));
  } },

  { id: 'valve', name: 'Valve & Pearl', bank: 1, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 3) return null;
    if (d >= R - 1) {
      if (frac((p.a + 0.5) * 24) < 0.12) return col('#5a4018');
      return Math.floor(d * 2) % 2 ? col('#c8a050') : col('#a88038');
    }
    if (d >= R - 6) {
      if (!inTravel(p.a)) return col('#2a1e10');
      var f = (p.a - START) / (SWEEP / 18), s = Math.floor(f);
      if (frac(f) < 0.14) return col('#2a1a0a');
      return k.lit(p.a) ? mix('#ffe7a8', '#ffb43a', Math.min(17, s) / 17) : col('#3a2a14');
    }
    if (k.pointer(p, 3, R - 8, 0.8)) return col('#6a5a70');
    var m = Math.floor(p.dx * 0.3 + p.dy * 0.2 + hash2(Math.floor(p.x / 3), Math.floor(p.y / 3)) * 2.2 + 9) % 3;
    var pearl = col(PEARL[m]);
    return lightStep(p, 2, R) ? pearl : scale(pearl, 0.88);
  } },

  { id: 'rose', name: 'Rose Window', bank: 2, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 3) return null;
    if (d >= R - 2) {
      if (Math.abs(wrap(p.a * 8)) < 0.07) return col('#4a4238');
      return hash2(p.x, p.y) > 0.7 ? col('#9a9080') : lightStep(p, 2, R) ? col('#8a8070') : col('#6a6254');
    }
    if (d < 5) {
      var boss = lightStep(p, 2, R) ? col('#f0d070') : col('#c09a40');
      return k.v <= 0.02 ? scale(boss, 0.45) : boss;
    }
    if (d < 6 || d >= R - 3 || Math.abs(wrap(p.a * 8)) < 0.045) return col('#1a1410');
    var pane = Math.floor((p.a + 0.5) * 8) % 8;
    var glass = col(ROSE_GLASS[pane % 3]);
    return p.a <= k.va ? glass : scale(glass, 0.32);
  } },

  { id: 'lab', name: 'Lab Dial', bank: 3, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 2) {
      if (d >= R + 5.5 || !inTravel(p.a)) return null;
      var t = p.a * 20;
      if (Math.abs(wrap(t)) > 0.18) return null;
      var tick = Math.round(t) / 20;
      // the tick nearest the value, kept on the scale at both ends of the travel
      if (Math.round(t) === Math.max(-7, Math.min(7, Math.round(k.va * 20)))) return col('#d8ffe8');
      return tick <= k.va ? col('#5affa0') : col('#0e3a22');
    }
    if (d >= R) return null;
    if (d >= R - 5) {
      var fl = frac((p.a + 0.5) * 18);
      return fl < 0.3 ? col('#181410') : fl < 0.7 ? col('#2e2824') : col('#3e3632');
    }
    if (k.pointer(p, 2, R - 6, 0.8)) return col('#ffffff');
    var lx = p.dx, ly = p.dy - 9;
    if (lx * lx + ly * ly < 4.5) return lx * lx + ly * ly < 1 ? col('#d8ffe8') : col('#5affa0');
    var b = hash2(0, p.y) > 0.5 ? 1 : 0;
    return lightStep(p, 2, R) ? (b ? col('#9a9ea2') : col('#8a8e92')) : (b ? col('#7a7e82') : col('#6e7276'));
  } },

  { id: 'led', name: 'Neon Encoder', bank: 4, shade: function (p, k) {
    var d = p.d;
    if (d >= R + 1) {
      if (d >= R + 5 || !inTravel(p.a)) return null;
      if (Math.abs(k.rel(p.a)) < 0.013 && p.d < R + 4) return col('#ffffff');
      var f = (p.a - START) / (SWEEP / 24);
      if (frac(f) < 0.22) return col('#0d0a12');
      var c = mix('#ff3ab0', '#3ae8ff', (p.a - START) / SWEEP);
      return k.lit(p.a) ? c : mix(c, '#0d0a12', 0.86);
    }
    if (d >= R) return null;
    var vc = mix('#ff3ab0', '#3ae8ff', k.v);
    if (d < 2.5) return vc;
    if (k.pointer(p, 6, R - 3, 1)) return vc;
    var hx = p.dx + 6, hy = p.dy + 7;
    if (hx * hx + hy * hy < 9) return col('#4a4456');
    return d >= R - 1 ? col('#100c16') : lightStep(p, 2, R) ? col('#221c2a') : col('#1a1520');
  } }
];

// Draws a design into RGBA pixel data (56 x 56 x 4).
function render(design, v, accent, data) {
  if (typeof design === 'string') design = byId[design] || byId.amp;
  var k = context(v, accent);
  for (var i = 0, j = 0; i < PIXELS.length; i++, j += 4) {
    var c = design.shade(PIXELS[i], k);
    if (c) { data[j] = c[0]; data[j + 1] = c[1]; data[j + 2] = c[2]; data[j + 3] = 255; }
    else { data[j] = 0; data[j + 1] = 0; data[j + 2] = 0; data[j + 3] = 0; }
  }
  return data;
}

var byId = {};
DESIGNS.forEach(function (dsg) { byId[dsg.id] = dsg; });

// The design of show k (0 ... 54), by id: a factory show wears the design numbered
// k + 1, a bank show its bank's design, any other show the Amp Pointer.
function designIdForShow(k) {
  k = Math.trunc(Number(k));
  var bank = k >= 15 && k < 55 ? Math.floor((k - 15) / 10) + 1 : 0;
  for (var i = 0; i < DESIGNS.length; i++) {
    var dsg = DESIGNS[i];
    if (bank ? dsg.bank === bank : dsg.show === k + 1) return dsg.id;
  }
  return 'amp';
}

export { SIZE, R, START, SWEEP, DESIGNS, render, designIdForShow, context, hash2, mix };
DESIGNS.forEach(function (dsg) { Art.add('designs', dsg.id, dsg); });
