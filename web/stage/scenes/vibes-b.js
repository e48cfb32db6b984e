/* Tavrin scenes, shows 6 to 10: Live B&W Broadcast, Mirrorball, Gold Leaf,
   Sunday Choir and Winter Wonderland. Each adds its record to the art table
   'scenes' (see README.md in this folder). */
import { K } from './kit.js';
import { CAST } from '../cast.js';

var W = K.W, H = K.H;
var RISER = [0, -3, -6, -6, -3, 0];
function L(c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }

// Vertical folds of a curtain between three colours, dithered (x, y -> colour).
function folds(seed, period, deep, mid, hi, fall) {
  var r = K.rng(seed), ph = [];
  for (var k = 0; k < 40; k++) ph.push(r() * 0.8);
  var fold = [];
  for (var x = 0; x < W; x++) fold.push(0.5 + 0.5 * Math.sin(x / period * Math.PI * 2 + ph[Math.floor(x / period) % 40]));
  return function (x, y) {
    var v = fold[x] * (1 - fall + fall * y / 104);
    return v < 0.45 ? K.dither2(deep, mid, v / 0.45, x, y) : K.dither2(mid, hi, (v - 0.45) / 0.55, x, y);
  };
}

// ---- 06 Live B&W Broadcast -----------------------------------------------------------------
K.define({
  id: 'broadcast', index: 5, name: 'Live B&W Broadcast', fps: 8,
  tag: 'Studio B, live', desc: 'A grey television picture: studio curtain, a rolling band and static.',
  V: {
    outline: [12, 12, 12], sparkle: '#ffffff', twinkle: true,
    final: function (c) { var g = (L(c) - 118) * 1.4 + 128; c[0] = c[1] = c[2] = g; return c; }
  },
  place: K.standing(-7),
  reflect: function () { return { floor: 100, top: -7 }; },
  overlay: function () {
    return '<div class="ovl ovl-tl ov-live"><i></i>LIVE</div>' +
      '<div class="ovl ovl-bl ov-lower3"><b>TAVRIN</b><span>LIVE FROM STUDIO B · SIX-PART HARMONY</span></div>';
  },
  tick: function (ov, vt) {
    var dot = ov.querySelector('.ov-live i');
    if (dot) dot.style.visibility = vt % 8 < 5 ? 'visible' : 'hidden';
  },
  backdrop: function (ctx, PX) {
    K.pixels(ctx, 0, 0, W, 100, folds('studio', 11, [22, 22, 22], [78, 78, 78], [150, 150, 150], 0.35));
    PX.rect(ctx, 0, 0, W, 8, '#1a1a1a');
    PX.rect(ctx, 0, 8, W, 1, '#9a9a9a');
    for (var x = 0; x < W; x += 4) PX.rect(ctx, x, 9, 2, 1, '#5a5a5a');
    PX.vgrad(ctx, 0, 100, W, 18, [[0, '#3a3a3a'], [1, '#121212']]);
    PX.rect(ctx, 0, 100, W, 1, '#bdbdbd');
    // studio lamps on stands either side
    [8, 286].forEach(function (x) {
      PX.rect(ctx, x + 2, 40, 2, 60, '#2a2a2a');
      PX.rect(ctx, x - 1, 34, 8, 7, '#4a4a4a');
      PX.rect(ctx, x, 40, 6, 1, '#e8e8e8');
    });
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    for (var i = 0; i < 6; i++) PX.cone(ctx, 50 * i + 25, 10, 100, 0.2, '#ffffff', 0.05);
    K.drawSingers(ctx, this, singers, vt);
  },
  // the rolling bright band and the static go over everything, reflections included
  post: function (ctx, vt, env) {
    if (env.flat) return;
    var y0 = (vt * 3) % 150 - 16;
    for (var y = 0; y < 12; y++) K.rect(ctx, 0, y0 + y, W, 1, '#ffffff', 0.07 * Math.sin(Math.PI * y / 12));
    var r = K.rng('static' + (vt % 24));
    for (var k = 0; k < 140; k++) {
      var g = r() < 0.5 ? '#ffffff' : '#000000';
      K.rect(ctx, Math.floor(r() * W), Math.floor(r() * H), 1 + (r() < 0.2 ? 1 : 0), 1, g, 0.35 + 0.4 * r());
    }
  }
});

// ---- 07 Mirrorball -------------------------------------------------------------------------
var DISCO = ['#ff4fb0', '#4af0ff', '#ffe04a', '#7a5aff', '#5aff8a'];
var flecks = (function () {
  var r = K.rng('mirror flecks'), out = [];
  for (var k = 0; k < 60; k++) out.push({ x: Math.floor(r() * W), y: Math.floor(r() * 92), c: Math.floor(r() * 5), ph: Math.floor(r() * 6) });
  return out;
})();
// The mirrorball: a faceted disc whose bright facets turn (twelve frames, drawn once each).
var balls = {};
function ball(f) {
  if (balls[f]) return balls[f];
  var r = 8;
  return (balls[f] = K.pixelCanvas(17, 17, function (px, py) {
    var x = px - r, y = py - r;
    if (x * x + y * y > r * r) return null;
    var edge = (x + 40) % 3 === 0 || (y + 40) % 3 === 0;
    var face = Math.floor((x + 40 + f) / 3) + Math.floor((y + 40) / 3);
    var shade = 0.55 + 0.45 * (-x - y) / (2 * r);
    var g = edge ? 60 : Math.round((face % 4 === 0 ? 230 : 140) * shade);
    return [g, g, g + 20];
  }));
}
K.define({
  id: 'disco', index: 6, name: 'Mirrorball', fps: 6,
  tag: 'After hours', desc: 'A black club, a mirrorball, sweeping beams and a lit dance floor.',
  V: {
    outline: [16, 4, 22], sparkle: '#ffffff', twinkle: true,
    rim: K.rim(function (i, t) { return DISCO[(Math.floor(t / 2) + i) % 5]; },
      function (i, t) { return DISCO[(Math.floor(t / 2) + i + 2) % 5]; }, 0.6, 0.08)
  },
  place: function (i, vt) { return { x: 50 * i, y: -9 - ((vt + i) % 2) }; },
  reflect: function () { return { floor: 96, top: -9 }; },
  overlay: function () { return K.label('TAVRIN · AFTER HOURS', 'br', 'disco'); },
  tick: function (ov, vt) { ov.style.setProperty('--disco', DISCO[Math.floor(vt / 2) % 5]); },
  backdrop: function (ctx, PX) {
    PX.rect(ctx, 0, 0, W, 96, '#07030b');
    for (var x = 0; x < W; x += 30) PX.rect(ctx, x, 14, 1, 82, '#120818');
    PX.rect(ctx, 0, 95, W, 1, '#2a1838');
    PX.rect(ctx, 149, 0, 1, 5, '#5a5a6a');
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    // sweeping beams from the ball
    for (var k = 0; k < 5; k++) {
      var a = Math.sin(vt * 0.35 + k * 1.3) * 1.1;
      var tx = 150 + Math.sin(a) * 170, ty = 14 + Math.cos(a) * 110;
      K.poly(ctx, [[150, 14], [tx - 14, ty], [tx + 14, ty]], DISCO[k], 0.13);
    }
    flecks.forEach(function (f) { if ((vt + f.ph) % 6 < 3) PX.rect(ctx, f.x, f.y, 1, 1, DISCO[(f.c + vt) % 5], 0.9); });
    ctx.drawImage(ball(vt % 12), 142, 5);
    // the dance floor: tiles stepping through the colours
    for (var row = 0; row < 5; row++) {
      for (var col = 0; col < 25; col++) {
        var ci = (col + row + Math.floor(vt / 2)) % 5;
        var on = (col * 3 + row * 2 + vt) % 4 !== 0;
        PX.rect(ctx, col * 12, 97 + row * 5, 11, 4, DISCO[ci], on ? 0.55 : 0.18);
      }
    }
    K.drawSingers(ctx, this, singers, vt);
  }
});

// ---- 08 Gold Leaf --------------------------------------------------------------------------
// Black and five golds; the finished frame is reduced to them with ordered dithering.
var GOLDS = [[0, 0, 0], [58, 40, 14], [122, 88, 30], [184, 134, 46], [232, 192, 96], [255, 240, 184]];
K.define({
  id: 'gold', index: 7, name: 'Gold Leaf', fps: 4,
  tag: 'Polished', desc: 'Black and gold leaf: an art-deco frame, a sunburst and a stepped stage.',
  V: { outline: [0, 0, 0], sparkle: '#fff0b8', twinkle: true, light: 1.24 },
  place: K.standing(-1),
  reflect: function () { return { floor: 103, top: -1 }; },
  overlay: function () { return '<div class="ovl ovl-tc ov-goldtitle">Tavrin</div>'; },
  backdrop: function (ctx, PX) {
    PX.rect(ctx, 0, 0, W, H, '#000000');
    // the sunburst: alternate wedges from the middle of the stage
    var cx = 150, cy = 100;
    for (var k = 0; k < 36; k++) {
      var a0 = Math.PI + k * Math.PI / 18, a1 = a0 + Math.PI / 36;
      K.poly(ctx, [[cx, cy], [cx + Math.cos(a0) * 240, cy + Math.sin(a0) * 240], [cx + Math.cos(a1) * 240, cy + Math.sin(a1) * 240]],
        k % 2 ? '#3a2a10' : '#6a4e1a');
    }
    K.disc(ctx, cx, cy, 46, '#8a6420', function (d) { return 0.9 * (1 - d); });
    // the art-deco frame with stepped corners
    var g = '#e8c060';
    PX.rect(ctx, 3, 3, W - 6, 1, g); PX.rect(ctx, 3, 3, 1, 100, g); PX.rect(ctx, W - 4, 3, 1, 100, g);
    PX.rect(ctx, 6, 6, W - 12, 1, '#b8862e'); PX.rect(ctx, 6, 6, 1, 97, '#b8862e'); PX.rect(ctx, W - 7, 6, 1, 97, '#b8862e');
    [[3, 3, 1], [W - 4, 3, -1]].forEach(function (c) {
      for (var s = 0; s < 4; s++) PX.rect(ctx, c[2] > 0 ? c[0] + s * 3 : c[0] - s * 3 - 2, c[1] + s * 3, 3, 1, g);
      for (s = 0; s < 4; s++) PX.rect(ctx, c[2] > 0 ? c[0] + s * 3 + 2 : c[0] - s * 3, c[1] + s * 3, 1, 3, g);
    });
    // the stepped stage
    [[103, 0, '#b8862e'], [108, 10, '#7a5a1e'], [113, 20, '#3a2a10']].forEach(function (s) {
      PX.rect(ctx, s[1], s[0], W - 2 * s[1], H - s[0], s[2]);
      PX.rect(ctx, s[1], s[0], W - 2 * s[1], 1, '#fff0b8');
    });
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    // a glint runs out along the rays
    var k = vt % 18;
    var a = Math.PI + (k * 2 + 0.5) * Math.PI / 18;
    K.line(ctx, 150, 100, 150 + Math.cos(a) * 200, 100 + Math.sin(a) * 200, '#fff0b8', 0.5);
    for (var i = 0; i < 6; i++) PX.cone(ctx, 50 * i + 25, 8, 103, 0.16, '#fff0b8', 0.08);
    K.drawSingers(ctx, this, singers, vt);
  },
  post: function (ctx, vt, env) {
    if (env.flat) return;
    var img = ctx.getImageData(0, 0, W, H), d = img.data, B = K.BAYER;
    for (var y = 0, q = 0; y < H; y++) {
      for (var x = 0; x < W; x++, q += 4) {
        if (d[q + 3] === 0) continue;
        var v = (0.3 * d[q] + 0.59 * d[q + 1] + 0.11 * d[q + 2]) * (5 / 255);
        var lo = v | 0;
        var c = GOLDS[v - lo > (B[((y & 3) << 2) | (x & 3)] + 0.5) / 16 && lo < 5 ? lo + 1 : lo];
        d[q] = c[0]; d[q + 1] = c[1]; d[q + 2] = c[2]; d[q + 3] = 255;
      }
    }
    ctx.putImageData(img, 0, 0);
  }
});

// ---- 09 Sunday Choir -----------------------------------------------------------------------
var GLASS = ['#c0203a', '#2a4ac0', '#e8b030', '#2a9a5a', '#8a2ac0'];
K.define({
  id: 'choir', index: 8, name: 'Sunday Choir', fps: 4,
  tag: 'Morning service', desc: 'A stone chapel, stained glass, light shafts, risers and candles.',
  V: { outline: [24, 16, 30], sparkle: '#fff6c8', twinkle: true, rim: K.rim('#ffe0a0', '#9ab0ff', 0.32) },
  place: function (i, vt) { return { x: 50 * i, y: 1 + RISER[i] - K.bob(vt, i) }; },
  reflect: function (i) { return { floor: 108 + RISER[i], top: 1 + RISER[i] }; },
  backdrop: function (ctx, PX) {
    var r = K.rng('stone');
    PX.rect(ctx, 0, 0, W, H, '#2a2430');
    for (var row = 0, y = 0; y < 100; row++, y += 7) {
      for (var x = (row % 2) * -9; x < W; x += 18) {
        var s = 60 + Math.floor(r() * 26);
        PX.rect(ctx, x + 1, y + 1, 17, 6, 'rgb(' + s + ',' + (s - 6) + ',' + (s + 10) + ')');
        PX.rect(ctx, x + 1, y + 1, 17, 1, 'rgb(' + (s + 18) + ',' + (s + 12) + ',' + (s + 26) + ')');
      }
    }
    // stained-glass slits between the singers, with their shafts of light
    for (var i = 1; i < 6; i++) {
      var wx = 50 * i - 3;
      PX.rect(ctx, wx - 1, 8, 8, 58, '#1a141e');
      for (var gy = 10; gy < 64; gy += 4) {
        for (var gx = 0; gx < 6; gx += 3) PX.rect(ctx, wx + gx, gy, 3, 4, GLASS[(i + Math.floor(gy / 4) + gx) % 5]);
      }
      PX.rect(ctx, wx, 9, 6, 1, '#1a141e');
      K.poly(ctx, [[wx, 12], [wx + 6, 12], [wx + 34, 104], [wx + 18, 104]], GLASS[i % 5], 0.12);
      K.poly(ctx, [[wx + 1, 12], [wx + 5, 12], [wx + 28, 104], [wx + 20, 104]], '#fff0c8', 0.08);
    }
    // the floor, then a wooden riser under each singer
    PX.vgrad(ctx, 0, 104, W, 14, [[0, '#3a2a24'], [1, '#1a1210']]);
    for (i = 0; i < 6; i++) {
      var top = 108 + RISER[i];
      PX.rect(ctx, 50 * i + 2, top, 46, H - top, '#6a3a1a');
      PX.rect(ctx, 50 * i + 2, top, 46, 1, '#b07038');
      for (var py = top + 4; py < H; py += 4) PX.rect(ctx, 50 * i + 2, py, 46, 1, '#4a2810');
    }
    // candle stands at the ends
    [3, 290].forEach(function (x) {
      for (var c = 0; c < 3; c++) {
        PX.rect(ctx, x + c * 3, 86 + c * 3, 2, 18 - c * 3, '#f3e6c8');
      }
      PX.rect(ctx, x - 1, 104, 11, 2, '#8a6a2a');
    });
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    [3, 290].forEach(function (x) {
      for (var c = 0; c < 3; c++) {
        var fy = 83 + c * 3 - ((vt + c) % 3 === 0 ? 1 : 0);
        PX.rect(ctx, x + c * 3 - 1, fy - 1, 4, 4, '#ffb040', 0.25);
        PX.rect(ctx, x + c * 3, fy, 2, 3, '#ffd060');
        PX.rect(ctx, x + c * 3, fy + 1, 1, 1, '#fff6d0');
      }
    });
    K.drawSingers(ctx, this, singers, vt);
  }
});

// ---- 10 Winter Wonderland ------------------------------------------------------------------
var BULB = ['#ff3a3a', '#3aff6a', '#4a8aff', '#ffd23a'];
var snow = (function () {
  var r = K.rng('snow'), out = [];
  for (var k = 0; k < 50; k++) out.push({ x: 92 + Math.floor(r() * 116), y: Math.floor(r() * 60), v: 1 + Math.floor(r() * 2), ph: r() * 6 });
  return out;
})();
function pine(ctx, PX, x, base, h) {
  for (var y = 0; y < h; y++) {
    var hw = Math.floor((y % 6 + y / 2) / 2) + 1;
    PX.rect(ctx, x - hw, base - h + y, hw * 2 + 1, 1, '#0e3a2a');
    if (y % 6 === 0) PX.rect(ctx, x - hw, base - h + y, hw * 2 + 1, 1, '#dfeaf4');
  }
  PX.rect(ctx, x, base, 1, 3, '#2a1a10');
}
K.define({
  id: 'winter', index: 9, name: 'Winter Wonderland', fps: 5,
  tag: 'Holiday special', desc: 'A frosted window on snowy pines, chasing bulbs, a red rug by the fire.',
  V: { outline: [30, 10, 14], sparkle: '#ffffff', twinkle: true, rim: K.rim('#ffb070', '#bfe0ff', 0.36) },
  place: K.standing(1),
  overlay: function () { return K.label('TAVRIN · HOLIDAY SPECIAL', 'br', 'frost'); },
  backdrop: function (ctx, PX) {
    // striped wallpaper, a wainscot, and the window
    for (var x = 0; x < W; x++) PX.rect(ctx, x, 0, 1, 96, x % 10 < 5 ? '#3a1418' : '#30101a');
    PX.rect(ctx, 0, 78, W, 18, '#2a0c10');
    PX.rect(ctx, 0, 78, W, 1, '#6a3a28');
    PX.vgrad(ctx, 92, 12, 116, 56, [[0, '#0a1430'], [1, '#26406a']]);
    pine(ctx, PX, 106, 64, 30); pine(ctx, PX, 130, 66, 40); pine(ctx, PX, 158, 64, 26);
    pine(ctx, PX, 184, 66, 44); pine(ctx, PX, 200, 64, 22);
    PX.rect(ctx, 92, 62, 116, 6, '#dfeaf4');
    // frost in the corners of the panes
    K.pixels(ctx, 92, 12, 116, 56, function (x, y) {
      var px = (x - 92) % 58, py = (y - 12) % 28;
      var d = Math.min(Math.hypot(px, py), Math.hypot(57 - px, py), Math.hypot(px, 27 - py), Math.hypot(57 - px, 27 - py));
      var a = Math.max(0, 1 - d / 12);
      return a > K.bayer(x, y) ? [238, 246, 255] : null;
    });
    PX.rect(ctx, 89, 9, 122, 3, '#e8e0d0'); PX.rect(ctx, 89, 68, 122, 4, '#e8e0d0');
    PX.rect(ctx, 89, 9, 3, 62, '#e8e0d0'); PX.rect(ctx, 208, 9, 3, 62, '#e8e0d0');
    PX.rect(ctx, 149, 12, 2, 56, '#e8e0d0'); PX.rect(ctx, 92, 39, 116, 2, '#e8e0d0');
    // the floor and the red rug
    PX.vgrad(ctx, 0, 96, W, 22, [[0, '#4a2a18'], [1, '#24120a']]);
    PX.rect(ctx, 14, 100, W - 28, 18, '#8a1a26');
    PX.rect(ctx, 14, 100, W - 28, 1, '#e8c26a'); PX.rect(ctx, 16, 102, W - 32, 1, '#e8c26a', 0.6);
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    ctx.save();
    ctx.beginPath(); ctx.rect(92, 12, 116, 50); ctx.clip();
    ctx.fillStyle = '#ffffff';
    snow.forEach(function (f) {
      var y = (f.y + vt * f.v) % 52 + 10, x = f.x + Math.round(Math.sin(vt * 0.5 + f.ph) * 1.5);
      ctx.fillRect(x, y, 1, 1);
    });
    ctx.restore();
    // the fire's glow from the left
    var glow = 0.16 + 0.06 * ((vt * 7) % 3) / 2;
    for (var x = 0; x < 90; x += 2) PX.rect(ctx, x, 60, 2, 58, '#ff8a3a', glow * (1 - x / 90));
    // chasing coloured bulbs on a sagging string
    for (var k = 0; k < 50; k++) {
      var bx = 3 + k * 6, by = 4 + Math.round(3 * Math.sin((bx % 100) / 100 * Math.PI));
      PX.rect(ctx, bx - 1, by - 1, 1, 1, '#1a3a1a');
      var lit = (k + vt) % 4 !== 0;
      var c = BULB[k % 4];
      if (lit) PX.rect(ctx, bx - 1, by, 4, 4, c, 0.3);
      PX.rect(ctx, bx, by + 1, 2, 2, lit ? c : '#3a2a2a');
    }
    K.drawSingers(ctx, this, singers, vt);
  }
});
