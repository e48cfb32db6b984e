/* Tavrin scenes, shows 11 to 15: Moonshot ’69, Aquarium Lounge, Midnight
   Diner, Haunted Harmony and Boardwalk Carnival. Each adds its record to the
   art table 'scenes' (see README.md in this folder). */
import { K } from './kit.js';
import * as PXH from '../../art/px.js';

var W = K.W, H = K.H;
function L(c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }

// ---- 11 Moonshot ’69 ------------------------------------------------------------------------
var moonStars = K.starField('moon stars', 90, 0, 0, W, 92);
var craters = (function () {
  var r = K.rng('craters'), out = [];
  for (var k = 0; k < 14; k++) out.push({ x: Math.floor(r() * W), y: 97 + Math.floor(r() * 18), rx: 3 + Math.floor(r() * 8), ry: 1 + Math.floor(r() * 2) });
  return out;
})();
K.define({
  id: 'moon', index: 10, name: 'Moonshot ’69', fps: 4,
  tag: 'Mission: harmony', desc: 'A starfield, Earth rising, a cratered surface and low-gravity bobbing.',
  V: { outline: [8, 10, 24], sparkle: '#ffffff', twinkle: true, rim: K.rim(null, '#8ab8ff', 0.5, 0.06),
    final: function (c) { c[0] *= 0.9; c[1] *= 0.94; c[2] = c[2] * 1.02 + 8; return c; } },
  place: function (i, vt) { return { x: 50 * i, y: -1 - Math.round((Math.sin(0.6 * vt + i) + 1) * 1.5) }; },
  overlay: function () { return K.label('MISSION: HARMONY · T+00:04:99', 'tl', 'white'); },
  backdrop: function (ctx, PX) {
    PX.rect(ctx, 0, 0, W, H, '#02030a');
    // Earth rising: a dithered globe lit from the right, seas and land from the generator
    var cx = 272, cy = 14, r = 27, land = K.rng('earth'), blobs = [];
    for (var k = 0; k < 9; k++) blobs.push([cx - r + land() * 2 * r, cy - r + land() * 2 * r, 4 + land() * 8]);
    K.pixels(ctx, cx - r, 0, 2 * r + 1, cy + r + 1, function (x, y) {
      var dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy > r * r) return null;
      var lit = (-dx + 0.6 * dy) / r * 0.9 + 0.35;
      if (lit < 0) return [4, 8, 20];
      var isLand = false;
      for (var b = 0; b < blobs.length && !isLand; b++) {
        var bx = x - blobs[b][0], by = y - blobs[b][1];
        isLand = bx * bx + by * by < blobs[b][2] * blobs[b][2];
      }
      var cloud = Math.sin(x * 0.7 + y * 0.2) * Math.sin(y * 0.9) > 0.55;
      var base = cloud ? [235, 240, 250] : isLand ? [42, 138, 74] : [26, 74, 168];
      var dark = [6, 14, 40];
      return K.dither2(dark, base, Math.min(1, lit), x, y);
    });
    // the surface: a curved horizon, grey dust, craters
    for (var x = 0; x < W; x++) {
      var hy = 92 + Math.round(Math.pow((x - 150) / 150, 2) * 4);
      PX.rect(ctx, x, hy, 1, H - hy, '#5a5a64');
      PX.rect(ctx, x, hy, 1, 1, '#9a9aa6');
    }
    for (var sy = 96; sy < H; sy++) for (var sx = 0; sx < W; sx++) if (K.bayer(sx * 3, sy * 5) > 0.8) PX.rect(ctx, sx, sy, 1, 1, '#464650');
    craters.forEach(function (c) {
      K.ellipse(ctx, c.x, c.y, c.rx, c.ry, '#3a3a44');
      PX.rect(ctx, c.x - c.rx + 1, c.y + c.ry, c.rx * 2 - 2, 1, '#8a8a96');
    });
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    K.drawStars(ctx, moonStars.filter(function (s) { return !(Math.hypot(s.x - 272, s.y - 14) < 29) && s.y < 90; }), vt);
    K.drawSingers(ctx, this, singers, vt);
  }
});

// ---- 12 Aquarium Lounge -------------------------------------------------------------------
var kelp = (function () {
  var r = K.rng('kelp'), out = [];
  [6, 44, 98, 150, 204, 256, 292].forEach(function (x) { out.push({ x: x + Math.floor(r() * 6), h: 40 + Math.floor(r() * 34), ph: r() * 6 }); });
  return out;
})();
var fish = (function () {
  var r = K.rng('fish'), out = [];
  for (var k = 0; k < 4; k++) out.push({ x: Math.floor(r() * 340), y: 14 + Math.floor(r() * 50), v: 2 + Math.floor(r() * 3), c: ['#ff8a3a', '#ffd23a', '#ff5a7a', '#8affe8'][k], dir: k % 2 ? -1 : 1 });
  return out;
})();
var sceneBubbles = (function () {
  var r = K.rng('tank bubbles'), out = [];
  for (var k = 0; k < 7; k++) out.push({ x: 10 + Math.floor(r() * 280), y: Math.floor(r() * 100), v: 2 + Math.floor(r() * 2) });
  return out;
})();
K.define({
  id: 'aqua', index: 11, name: 'Aquarium Lounge', fps: 6,
  tag: 'The deep end', desc: 'A teal tank with rippling light, kelp, fish and a sandy floor.',
  V: { outline: [4, 30, 34], sparkle: '#d8fff4', twinkle: true, rim: K.rim('#8affe8', null, 0.34),
    final: function (c) { c[0] = c[0] * 0.86 + 4; c[1] = c[1] * 0.92 + 16; c[2] = c[2] * 0.92 + 18; return c; } },
  place: function (i, vt) { return { x: 50 * i + Math.round(Math.sin(0.4 * vt + i) * 1.2), y: -3 - K.bob(vt, i) }; },
  overlay: function () { return K.label('TAVRIN · DEEP END', 'br', 'frost'); },
  backdrop: function (ctx, PX) {
    PX.vgrad(ctx, 0, 0, W, 100, [[0, '#0a5a60'], [0.6, '#063e46'], [1, '#042a30']]);
    PX.vgrad(ctx, 0, 100, W, 18, [[0, '#c8b070'], [1, '#8a7040']]);
    PX.rect(ctx, 0, 100, W, 1, '#e8d8a0');
    var r = K.rng('pebbles');
    for (var k = 0; k < 70; k++) PX.rect(ctx, Math.floor(r() * W), 101 + Math.floor(r() * 17), 2, 1, r() < 0.5 ? '#6a5a3a' : '#e8dcb0');
    PX.rect(ctx, 0, 0, 2, 100, '#2ad0c0', 0.25); PX.rect(ctx, W - 2, 0, 2, 100, '#2ad0c0', 0.25);
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    // rippling light on the back of the tank
    for (var band = 0; band < 14; band++) {
      var by = 4 + band * 7;
      for (var x = 0; x < W; x += 5) {
        var y = by + Math.round(2 * Math.sin(x * 0.09 + vt * 0.8 + band * 1.7));
        PX.rect(ctx, x, y, 4, 1, '#8af0e0', 0.1 + 0.06 * Math.sin(x * 0.05 + band + vt * 0.5));
      }
    }
    kelp.forEach(function (s) {
      for (var y = 0; y < s.h; y++) {
        var dx = Math.round(Math.sin(y * 0.15 + vt * 0.5 + s.ph) * 2 * (y / s.h));
        PX.rect(ctx, s.x + dx, 100 - y, 2, 1, y % 5 ? '#1a7a4a' : '#2aa05a');
      }
    });
    fish.forEach(function (f) {
      var x = ((f.x + vt * f.v * f.dir) % 340 + 340) % 340 - 20;
      PX.rect(ctx, x, f.y, 4, 2, f.c);
      PX.rect(ctx, f.dir > 0 ? x - 2 : x + 4, f.y - 1 + (vt % 2), 2, 3 - (vt % 2), f.c);
      PX.rect(ctx, f.dir > 0 ? x + 3 : x, f.y, 1, 1, '#042a30');
    });
    sceneBubbles.forEach(function (b) {
      var y = 100 - (b.y + vt * b.v) % 100;
      PX.rect(ctx, b.x + (y % 6 < 3 ? 0 : 1), y, 1, 1, '#d8fff4', 0.6);
    });
    K.drawSingers(ctx, this, singers, vt);
  }
});

// ---- 13 Midnight Diner -------------------------------------------------------------------
var WINDOWS = [[16, 10, 60, 38], [120, 10, 60, 38], [224, 10, 60, 38]];
var streaks = (function () {
  var r = K.rng('diner rain'), out = [];
  WINDOWS.forEach(function (w) {
    for (var k = 0; k < 9; k++) out.push({ x: w[0] + 1 + Math.floor(r() * (w[2] - 2)), y: Math.floor(r() * w[3]), v: 2 + Math.floor(r() * 4), n: 2 + Math.floor(r() * 4), w: w });
  });
  return out;
})();
K.define({
  id: 'diner', index: 12, name: 'Midnight Diner', fps: 5,
  tag: 'Open late', desc: 'A checkerboard floor, a two-tone wall with chrome, rain on the windows, hanging lamps.',
  V: { outline: [20, 8, 16], sparkle: '#ffffff', twinkle: true, rim: K.rim('#ff8ac8', '#5ad8d0', 0.34) },
  place: K.standing(-3),
  overlay: function () { return '<div class="ovl ovl-tr ov-diner">OPEN 24 HRS</div>'; },
  tick: function (ov, vt) {
    var s = ov.querySelector('.ov-diner');
    if (s) s.classList.toggle('flick', vt % 23 === 7);
  },
  backdrop: function (ctx, PX) {
    PX.rect(ctx, 0, 0, W, 58, '#17706e');
    for (var x = 0; x < W; x += 6) PX.rect(ctx, x, 0, 1, 58, '#136260');
    PX.rect(ctx, 0, 58, W, 4, '#dfe6ee');
    PX.rect(ctx, 0, 58, W, 1, '#ffffff'); PX.rect(ctx, 0, 61, W, 1, '#7a8a96');
    PX.rect(ctx, 0, 62, W, 38, '#b02a48');
    for (x = 0; x < W; x += 12) PX.rect(ctx, x, 62, 1, 38, '#9a2040');
    WINDOWS.forEach(function (w) {
      PX.vgrad(ctx, w[0], w[1], w[2], w[3], [[0, '#060a1e'], [1, '#1a2448']]);
      for (var k = 0; k < 6; k++) PX.rect(ctx, w[0] + 4 + k * 10, w[1] + w[3] - 8 + (k % 3), 6, 8 - (k % 3), '#0a0e24');
      PX.rect(ctx, w[0] - 2, w[1] - 2, w[2] + 4, 2, '#dfe6ee'); PX.rect(ctx, w[0] - 2, w[1] + w[3], w[2] + 4, 2, '#dfe6ee');
      PX.rect(ctx, w[0] - 2, w[1], 2, w[3], '#dfe6ee'); PX.rect(ctx, w[0] + w[2], w[1], 2, w[3], '#dfe6ee');
      PX.rect(ctx, w[0] + w[2] / 2 - 1, w[1], 2, w[3], '#dfe6ee');
    });
    // the checkerboard floor
    for (var y = 100, row = 0; y < H; y += 5, row++) {
      for (x = 0; x < W; x += 8) PX.rect(ctx, x, y, 8, 5, ((x / 8) + row) % 2 ? '#141018' : '#e8e4dc');
    }
    PX.rect(ctx, 0, 99, W, 1, '#dfe6ee');
    // hanging lamps and their light
    [75, 175, 275].forEach(function (lx) {
      PX.rect(ctx, lx, 0, 1, 10, '#2a2a2a');
      K.poly(ctx, [[lx - 4, 10], [lx + 5, 10], [lx + 8, 16], [lx - 7, 16]], '#c83a3a');
      PX.rect(ctx, lx - 7, 16, 16, 1, '#ffe8a0');
      PX.cone(ctx, lx + 0.5, 17, 100, 0.3, '#fff0c0', 0.08);
    });
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    streaks.forEach(function (s) {
      var w = s.w, y = w[1] + (s.y + vt * s.v) % w[3];
      for (var k = 0; k < s.n && y - k >= w[1]; k++) PX.rect(ctx, s.x, y - k, 1, 1, '#9ab8d8', 0.5 - k * 0.1);
    });
    K.drawSingers(ctx, this, singers, vt);
  }
});

// ---- 14 Haunted Harmony ------------------------------------------------------------------
var STONES = [[20, 88, 10, 14, 0], [74, 92, 8, 10, 1], [126, 90, 9, 12, 0], [176, 93, 7, 9, 2], [226, 89, 10, 13, 1], [280, 91, 8, 11, 0]];
var bats = [{ x: 10, y: 14, v: 5 }, { x: 140, y: 26, v: 4 }, { x: 230, y: 10, v: 6 }];
var fogCv = null;
// A wide strip of fog, drawn once; frames slide it sideways.
function fog() {
  if (fogCv) return fogCv;
  fogCv = PXH.canvas(2 * W, 24);
  var c = fogCv.getContext('2d'), img = c.createImageData(2 * W, 24), d = img.data, B = K.BAYER;
  var k3 = Math.PI * 2 / W * 3, k7 = Math.PI * 2 / W * 7;
  for (var y = 0, q = 0; y < 24; y++) {
    var fade = Math.min(1, y / 10);
    for (var x = 0; x < 2 * W; x++, q += 4) {
      var v = (0.25 + 0.25 * Math.sin(x * k3 + y * 0.3) + 0.2 * Math.sin(x * k7 - y * 0.2)) * fade;
      if (v > (B[((y & 3) << 2) | (x & 3)] + 0.5) / 16) { d[q] = 168; d[q + 1] = 208; d[q + 2] = 184; d[q + 3] = 255; }
    }
  }
  c.putImageData(img, 0, 0);
  return fogCv;
}
function tree(ctx, x, lean) {
  var c = '#030805';
  K.line(ctx, x, 104, x + lean * 6, 40, c); K.line(ctx, x + 1, 104, x + 1 + lean * 6, 42, c);
  K.line(ctx, x + lean * 3, 70, x + lean * 3 + 14, 56, c); K.line(ctx, x + lean * 4, 60, x + lean * 4 - 12, 48, c);
  K.line(ctx, x + lean * 5, 50, x + lean * 5 + 8, 36, c); K.line(ctx, x + lean * 3 + 10, 59, x + lean * 3 + 16, 60, c);
  K.line(ctx, x + lean * 4 - 8, 51, x + lean * 4 - 14, 52, c);
}
K.define({
  id: 'haunt', index: 13, name: 'Haunted Harmony', fps: 5,
  tag: 'After dark', desc: 'A moonlit graveyard: full moon, dead trees, headstones, bats and ground fog.',
  V: { outline: [4, 14, 8], sparkle: '#c8ffd4', twinkle: true, rim: K.rim('#8aff9a', null, 0.42),
    final: function (c) { var l = L(c); c[0] = (l * 0.5 + c[0] * 0.5) * 0.8; c[1] = (l * 0.5 + c[1] * 0.5) * 0.95 + 6; c[2] = (l * 0.5 + c[2] * 0.5) * 0.85; return c; } },
  place: K.standing(-3),
  overlay: function () { return K.label('TAVRIN · AFTER DARK', 'br', 'ghost'); },
  backdrop: function (ctx, PX) {
    fog();
    PX.vgrad(ctx, 0, 0, W, 100, [[0, '#020604'], [0.7, '#0a1a12'], [1, '#16301e']]);
    K.disc(ctx, 50, 20, 16, '#2a4a34', function (d) { return 0.6 * (1 - d); });
    K.disc(ctx, 50, 20, 11, '#d8f0d0');
    K.ellipse(ctx, 47, 17, 3, 2, '#a8c8a8'); K.ellipse(ctx, 54, 24, 2, 1, '#a8c8a8');
    tree(ctx, 12, 1); tree(ctx, 284, -1);
    PX.rect(ctx, 0, 100, W, 18, '#08120c');
    PX.rect(ctx, 0, 100, W, 1, '#1a3a24');
    STONES.forEach(function (s) {
      var x = s[0], y = s[1], w = s[2], h = s[3];
      if (s[4] === 2) {
        PX.rect(ctx, x + w / 2 - 1, y - 4, 3, h + 4, '#4a5a50'); PX.rect(ctx, x, y, w, 3, '#4a5a50');
      } else {
        PX.rect(ctx, x, y + 2, w, h, '#3a4a40');
        PX.rect(ctx, x + 1, y, w - 2, 2, '#3a4a40');
        PX.rect(ctx, x, y + 2, 1, h, '#5a6a60');
        PX.rect(ctx, x + 2, y + 4, w - 4, 1, '#26302a');
      }
    });
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    bats.forEach(function (b, k) {
      var x = ((b.x + vt * b.v) % 340) - 20, y = b.y + Math.round(Math.sin(vt * 0.7 + k) * 3);
      var up = (vt + k) % 2 === 0;
      ctx.fillStyle = '#020403';
      ctx.fillRect(x, y, 2, 2);
      ctx.fillRect(x - 3, y + (up ? -1 : 1), 3, 1); ctx.fillRect(x + 2, y + (up ? -1 : 1), 3, 1);
      ctx.fillRect(x - 4, y + (up ? -2 : 2), 1, 1); ctx.fillRect(x + 5, y + (up ? -2 : 2), 1, 1);
    });
    K.drawSingers(ctx, this, singers, vt);
    var off = (vt * 3) % W;
    ctx.globalAlpha = 0.3;
    ctx.drawImage(fog(), -off, 94);
    ctx.globalAlpha = 1;
  }
});

// ---- 15 Boardwalk Carnival ---------------------------------------------------------------
var PENNANT = ['#ff3a4a', '#ffd23a', '#4ac0ff', '#5aff8a', '#ff8a3a'];
function tent(ctx, PX, x0, w) {
  for (var x = 0; x < w; x++) {
    var c = Math.floor(x / 5) % 2 ? '#f3e6c8' : '#c42a38';
    var roof = Math.round(Math.abs(x - w / 2) * 0.7);
    PX.rect(ctx, x0 + x, 50 + roof, 1, 54 - roof, c);
  }
  PX.rect(ctx, x0 + w / 2, 42, 1, 8, '#e8c26a');
  K.poly(ctx, [[x0 + w / 2, 42], [x0 + w / 2 + 6, 44], [x0 + w / 2, 46]], '#ff3a4a');
  PX.rect(ctx, x0, 74, w, 2, '#e8c26a');
  for (x = 0; x < w; x += 4) K.poly(ctx, [[x0 + x, 76], [x0 + x + 4, 76], [x0 + x + 2, 79]], x % 8 ? '#c42a38' : '#f3e6c8');
  PX.rect(ctx, x0 + w / 2 - 5, 84, 10, 20, '#1a0810');
}
K.define({
  id: 'carnival', index: 14, name: 'Boardwalk Carnival', fps: 6,
  tag: 'Step right up', desc: 'A ferris wheel of chasing bulbs, striped tents and pennant lights.',
  V: { outline: [30, 6, 14], sparkle: '#fff6c8', twinkle: true, rim: K.rim('#ffd23a', '#ff5a5a', 0.36) },
  place: K.standing(-3),
  reflect: function () { return { floor: 104, top: -3 }; },
  overlay: function () { return '<div class="ovl ovl-bc ov-ticket">★ STEP RIGHT UP ★</div>'; },
  backdrop: function (ctx, PX) {
    PX.vgrad(ctx, 0, 0, W, 104, [[0, '#0a0418'], [0.7, '#2a0a30'], [1, '#4a1238']]);
    var cx = 150, cy = 46, r = 40;
    for (var k = 0; k < 12; k++) {
      var a = k * Math.PI / 6;
      K.line(ctx, cx, cy, cx + Math.cos(a) * r, cy + Math.sin(a) * r, '#6a4a7a');
    }
    for (var s = 0; s < 360; s += 1) {
      var aa = s * Math.PI / 180;
      PX.rect(ctx, Math.round(cx + Math.cos(aa) * r), Math.round(cy + Math.sin(aa) * r), 1, 1, '#8a6a9a');
      PX.rect(ctx, Math.round(cx + Math.cos(aa) * (r - 6)), Math.round(cy + Math.sin(aa) * (r - 6)), 1, 1, '#5a3a6a');
    }
    for (k = 0; k < 8; k++) {
      var ga = k * Math.PI / 4 + 0.2;
      var gx = Math.round(cx + Math.cos(ga) * r), gy = Math.round(cy + Math.sin(ga) * r);
      PX.rect(ctx, gx - 3, gy + 1, 7, 4, PENNANT[k % 5]);
      PX.rect(ctx, gx, gy, 1, 2, '#8a6a9a');
    }
    K.line(ctx, cx, cy, cx - 24, 104, '#4a3050'); K.line(ctx, cx, cy, cx + 24, 104, '#4a3050');
    PX.rect(ctx, cx - 2, cy - 2, 5, 5, '#e8c26a');
    tent(ctx, PX, -6, 44);
    tent(ctx, PX, 262, 44);
    // the boardwalk
    PX.rect(ctx, 0, 104, W, 14, '#5a3a22');
    for (var y = 106; y < H; y += 3) PX.rect(ctx, 0, y, W, 1, '#3a2414');
    for (var x = 7; x < W; x += 23) PX.rect(ctx, x, 104, 1, 14, '#3a2414');
    PX.rect(ctx, 0, 104, W, 1, '#a07040');
    // strings for the pennants
    [[0, 8, 150, 18], [150, 18, 300, 8]].forEach(function (l) { K.line(ctx, l[0], l[1], l[2], l[3], '#3a2a3a'); });
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    var cx = 150, cy = 46, r = 40;
    for (var k = 0; k < 28; k++) {
      var a = k * Math.PI * 2 / 28;
      var x = Math.round(cx + Math.cos(a) * r), y = Math.round(cy + Math.sin(a) * r);
      var lit = (k + vt) % 3 === 0;
      if (lit) PX.rect(ctx, x - 1, y - 1, 3, 3, '#ffe08a', 0.45);
      PX.rect(ctx, x, y, 1, 1, lit ? '#fff6c8' : '#a8782a');
    }
    for (k = 0; k < 30; k++) {
      var px = 5 + k * 10, py = px < 150 ? 8 + px * 10 / 150 : 18 - (px - 150) * 10 / 150;
      K.poly(ctx, [[px - 3, py], [px + 3, py], [px, py + 5]], PENNANT[k % 5]);
      if ((k + vt) % 4 === 0) PX.rect(ctx, px, py - 1, 1, 1, '#fff6c8');
    }
    K.drawSingers(ctx, this, singers, vt);
  }
});
