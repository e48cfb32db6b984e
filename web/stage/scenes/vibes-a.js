/* Tavrin scenes, shows 1 to 5: Velvet Lounge, Neon Rooftop, Saturday Night
   Special (the `tv` stage, drawn by the stage itself), Select Your Voice and
   Sunset Beach Party. Each adds its record to the art table 'scenes'
   (see README.md in this folder). */
import { K } from './kit.js';
import { CAST } from '../cast.js';
import * as E from '../engine.js';

var W = K.W, H = K.H;
function vc(i) { return CAST[i].colour; }

// ---- 01 Velvet Lounge ----------------------------------------------------------------------
K.define({
  id: 'lounge', index: 0, name: 'Velvet Lounge', fps: 4,
  tag: 'Late-night supper club', desc: 'A velvet curtain, a marquee valance and a polished floor.',
  V: { outline: [28, 6, 12], sparkle: '#fff6c8', twinkle: true, rim: K.rim('#ffe2b0', null, 0.28) },
  place: K.standing(-3),
  overlay: function () { return K.label('TAVRIN', 'br', 'gold'); },
  backdrop: function (ctx, PX) {
    var folds = K.rng('velvet');
    var phase = [];
    for (var k = 0; k < 30; k++) phase.push(folds() * 0.8);
    var deep = [34, 3, 10], mid = [92, 12, 30], hi = [150, 30, 52];
    var fold = [];
    for (var fx = 0; fx < W; fx++) fold.push(0.5 + 0.5 * Math.sin(fx / 13 * Math.PI * 2 + phase[Math.floor(fx / 13) % 30]));
    // the velvet's folds, dithered between three reds (one pass over the pixels)
    var img = ctx.createImageData(W, 104), d = img.data, B = K.BAYER;
    for (var y = 0, q = 0; y < 104; y++) {
      for (var x = 0; x < W; x++, q += 4) {
        var v = fold[x] * (0.55 + 0.45 * y / 104), th = (B[((y & 3) << 2) | (x & 3)] + 0.5) / 16;
        var c = v < 0.45 ? (v / 0.45 > th ? mid : deep) : ((v - 0.45) / 0.55 > th ? hi : mid);
        d[q] = c[0]; d[q + 1] = c[1]; d[q + 2] = c[2]; d[q + 3] = 255;
      }
    }
    ctx.putImageData(img, 0, 0);
    // valance with a gold trim and fringe
    PX.rect(ctx, 0, 0, W, 11, '#4a0812');
    for (var x = 0; x < W; x += 10) PX.rect(ctx, x, 9, 10, 1, '#3a060e');
    PX.rect(ctx, 0, 10, W, 1, '#e8c26a');
    for (x = 0; x < W; x++) PX.rect(ctx, x, 11, 1, x % 3 === 0 ? 3 : 2, x % 2 ? '#c89a3a' : '#e8c26a');
    // the polished floor
    PX.vgrad(ctx, 0, 104, W, 14, [[0, '#2a0a0c'], [1, '#0c0204']]);
    PX.rect(ctx, 0, 104, W, 1, '#6a3020');
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    PX.bulbs(ctx, 4, 37, 8, 2, vt);
    for (var i = 0; i < 6; i++) {
      PX.cone(ctx, 50 * i + 25, 14, 104, 0.22, '#ffd8a0', 0.06);
      PX.cone(ctx, 50 * i + 25, 14, 104, 0.12, '#ffe8c0', 0.07);
      K.ellipse(ctx, 50 * i + 25, 106, 15, 2, '#ffd8a0', 0.14);
    }
    K.drawSingers(ctx, this, singers, vt);
    // a faint mirrored copy of the cast in the lacquered floor
    if (env.spot < 0 && !env.flat) K.mirror(ctx, 105, 13, 0.16);
  }
});

// ---- 02 Neon Rooftop -----------------------------------------------------------------------
var neonStars = K.starField('stars', 70, 0, 0, W, 60);
var city = (function () {
  var r = K.rng('city'), out = [], x = -4;
  while (x < W) {
    var w = 12 + Math.floor(r() * 20), h = 18 + Math.floor(r() * 44);
    var wins = [];
    for (var wy = 92 - h + 4; wy < 88; wy += 4) {
      for (var wx = x + 2; wx < x + w - 2; wx += 3) {
        var p = r();
        if (p < 0.34) wins.push({ x: wx, y: wy, c: p < 0.22 ? '#ffd870' : p < 0.29 ? '#ff9ad0' : '#8ae8ff', blink: r() < 0.12 });
      }
    }
    out.push({ x: x, w: w, h: h, wins: wins });
    x += w + Math.floor(r() * 3);
  }
  return out;
})();
var rain = (function () {
  var r = K.rng('rain'), out = [];
  for (var k = 0; k < 46; k++) out.push({ x: Math.floor(r() * (W + 40)), y: Math.floor(r() * 130), v: 6 + Math.floor(r() * 5) });
  return out;
})();
K.define({
  id: 'neon', index: 1, name: 'Neon Rooftop', fps: 6,
  tag: 'Rain on the roof', desc: 'A night skyline, rain and neon; the six rim-lit in their colours.',
  V: {
    outline: [10, 4, 24], sparkle: '#bff4ff', twinkle: true,
    rim: K.rim(function (i) { return vc(i); }, '#4af0ff', 0.62, 0.1),
    final: function (c) { c[0] *= 0.82; c[1] *= 0.8; c[2] = c[2] * 0.86 + 14; return c; }
  },
  place: K.standing(1),
  overlay: function () { return K.label('TAVRIN', 'tr', 'white', 'ov-neon'); },
  backdrop: function (ctx, PX) {
    PX.vgrad(ctx, 0, 0, W, 92, [[0, '#06031a'], [0.45, '#160a36'], [0.8, '#3a1452'], [1, '#5a1a58']]);
    city.forEach(function (b) {
      PX.rect(ctx, b.x, 92 - b.h, b.w, b.h, '#0e0822');
      PX.rect(ctx, b.x, 92 - b.h, 1, b.h, '#24163e');
      PX.rect(ctx, b.x, 92 - b.h, b.w, 1, '#2c1c4a');
      b.wins.forEach(function (w) { if (!w.blink) PX.rect(ctx, w.x, w.y, 2, 2, w.c); });
    });
    // the roof's parapet, then the wet roof
    PX.rect(ctx, 0, 92, W, 12, '#1a1030');
    PX.rect(ctx, 0, 92, W, 1, '#4a3a6a');
    for (var x = 0; x < W; x += 25) PX.rect(ctx, x, 93, 1, 11, '#120a24');
    PX.vgrad(ctx, 0, 104, W, 14, [[0, '#140a24'], [1, '#08040e']]);
    for (x = 0; x < W; x += 3) {
      var c = (x * 7) % 11 < 4 ? '#ff4fb0' : (x * 5) % 13 < 3 ? '#4af0ff' : null;
      if (c) PX.rect(ctx, x, 106 + (x % 5), 2, 1, c, 0.35);
    }
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    K.drawStars(ctx, neonStars, vt);
    city.forEach(function (b) {
      b.wins.forEach(function (w, k) { if (w.blink && (vt + k) % 5 < 3) PX.rect(ctx, w.x, w.y, 2, 2, w.c); });
    });
    K.drawSingers(ctx, this, singers, vt);
    ctx.fillStyle = '#9ab8ff';
    rain.forEach(function (d) {
      var y = (d.y + vt * d.v) % 130 - 10, x = d.x - Math.floor(y / 4);
      ctx.globalAlpha = 0.32;
      ctx.fillRect(x, y, 1, 1); ctx.fillRect(x - 1, y + 2, 1, 2); ctx.fillRect(x - 2, y + 5, 1, 1);
    });
    ctx.globalAlpha = 1;
  }
});

// ---- 03 Saturday Night Special: the variety-show stage, drawn by the stage itself ---------
K.define({
  id: 'tv', index: 2, name: 'Saturday Night Special', fps: 4, full: true,
  tag: 'Live from the big studio', desc: 'The variety-show stage: bulb sign, risers, a studio audience.',
  V: E.STAGE_V
});

// ---- 04 Select Your Voice ------------------------------------------------------------------
var BARS = [92, 78, 64, 58, 70, 96];
var gridCache = {};
// The scrolling diagonal grid behind the pods, one canvas per phase.
function grid(phase) {
  if (gridCache[phase]) return gridCache[phase];
  var bg = [10, 10, 38], line = [28, 28, 82];
  return (gridCache[phase] = K.pixelCanvas(W, H, function (x, y) {
    return (x + y + phase) % 12 === 0 || (x - y + 240 - phase) % 12 === 0 ? line : bg;
  }));
}
K.define({
  id: 'select', index: 3, name: 'Select Your Voice', fps: 5,
  tag: 'Player select', desc: 'A character-select screen: six pods, one lit under the cursor.',
  V: { outline: [8, 8, 30], sparkle: '#ffffff', twinkle: true },
  place: function (i) { return { x: 50 * i, y: 0 }; },
  selected: function (vt) { return Math.floor(vt / 7) % 6; },
  overlay: function () {
    var cells = CAST.map(function (c, i) {
      return '<div class="sel-cell" style="--vc:' + c.colour + ';left:' + (i * 50 / 3) + '%">' +
        '<span>' + K.esc(c.name) + '</span><i style="width:' + BARS[i] + '%"></i></div>';
    }).join('');
    return '<div class="ovl ovl-tc ov-select-title">SELECT YOUR VOICE</div>' + cells;
  },
  tick: function (ov, vt) {
    var s = this.selected(vt);
    var title = ov.querySelector('.ov-select-title');
    if (title) title.style.visibility = vt % 4 < 3 ? 'visible' : 'hidden';
    var cells = ov.querySelectorAll('.sel-cell');
    for (var i = 0; i < cells.length; i++) cells[i].classList.toggle('on', i === s);
  },
  backdrop: function (ctx, PX) {
    grid(6);   // the grid's phase at frame 3, the still's, made with the backdrop
    // the pods: frames round the six columns, drawn over a transparent backdrop
    for (var i = 0; i < 6; i++) {
      var x = 50 * i + 3;
      PX.rect(ctx, x, 12, 44, 98, '#0e0e3a', 0.85);
      PX.rect(ctx, x, 12, 44, 1, '#3a3a8a'); PX.rect(ctx, x, 109, 44, 1, '#3a3a8a');
      PX.rect(ctx, x, 12, 1, 98, '#3a3a8a'); PX.rect(ctx, x + 43, 12, 1, 98, '#3a3a8a');
      K.ellipse(ctx, x + 22, 106, 14, 2, '#2a2a6a');
    }
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(grid((vt * 2) % 12), 0, 0);
    ctx.drawImage(env.bg, 0, 0);
    var s = this.selected(vt);
    var x = 50 * s + 3, col = vc(s);
    PX.rect(ctx, x + 1, 13, 42, 96, col, 0.16);
    PX.cone(ctx, x + 22, 14, 108, 0.16, col, 0.16);
    K.ellipse(ctx, x + 22, 106, 15, 2, col, 0.6);
    PX.rect(ctx, x - 1, 11, 46, 1, col); PX.rect(ctx, x - 1, 110, 46, 1, col);
    PX.rect(ctx, x - 1, 11, 1, 100, col); PX.rect(ctx, x + 44, 11, 1, 100, col);
    for (var i = 0; i < 6; i++) {
      if (!singers[i]) continue;
      ctx.globalAlpha = i === s ? 1 : 0.5;
      ctx.drawImage(singers[i], 50 * i, 0);
    }
    ctx.globalAlpha = 1;
    // the cursor over the chosen pod
    var cy = 4 + (vt % 2);
    K.poly(ctx, [[x + 17, cy], [x + 28, cy], [x + 22, cy + 6]], '#ffd23a');
  }
});

// ---- 05 Sunset Beach Party ------------------------------------------------------------------
var glints = (function () {
  var r = K.rng('sea'), out = [];
  for (var k = 0; k < 40; k++) out.push({ x: Math.floor(r() * W), y: 72 + Math.floor(r() * 18), w: 2 + Math.floor(r() * 4), ph: Math.floor(r() * 3) });
  return out;
})();
function palm(ctx, PX, x, lean) {
  var c = '#1a0a14';
  for (var y = 104; y > 34; y--) {
    var dx = Math.round(lean * Math.pow((104 - y) / 70, 1.6) * 10);
    PX.rect(ctx, x + dx, y, 3, 1, (y % 4) ? c : '#2a1020');
  }
  var tx = x + Math.round(lean * 10) + 1, ty = 34;
  [[-22, 8], [-14, -6], [0, -10], [14, -6], [22, 8], [-8, 12], [10, 12]].forEach(function (f) {
    for (var s = 0; s <= 1; s += 0.04) {
      var fx = tx + f[0] * s, fy = ty + f[1] * s + 10 * s * s;
      PX.rect(ctx, Math.round(fx), Math.round(fy), 2, 1 + (s < 0.6 ? 1 : 0), c);
    }
  });
}
K.define({
  id: 'beach', index: 4, name: 'Sunset Beach Party', fps: 5,
  tag: 'Summer sessions', desc: 'A banded sunset over the sea, palms and tiki torches.',
  V: { outline: [40, 10, 20], sparkle: '#fff6c8', twinkle: true, rim: K.rim('#ffb060', '#ff6a8a', 0.42, 0.06) },
  place: K.standing(-3),
  overlay: function () { return K.label('TAVRIN · SUMMER SESSIONS', 'br', 'sunset'); },
  backdrop: function (ctx, PX) {
    PX.vgrad(ctx, 0, 0, W, 72, [[0, '#2a0a3a'], [0.25, '#6a1652'], [0.5, '#c02e56'], [0.72, '#ff6a3a'], [1, '#ffc050']]);
    // the striped sun sitting on the horizon
    var cx = 150, cy = 70, r = 28;
    K.pixels(ctx, cx - r, cy - r, 2 * r, r + 2, function (x, y) {
      var dx = x - cx + 0.5, dy = y - cy + 0.5;
      if (dx * dx + dy * dy > r * r || y > 71) return null;
      var band = cy - y;
      if (band < 16 && (y % 4 === 0 || (band < 8 && y % 4 === 1))) return null;
      var t = (cy - y) / r;
      return K.dither2([255, 130, 50], [255, 236, 150], t * 1.1, x, y);
    });
    PX.vgrad(ctx, 0, 72, W, 20, [[0, '#3a2a6a'], [1, '#1a4a7a']]);
    for (var y = 72; y < 92; y += 2) PX.rect(ctx, 150 - (y - 70) * 1.2, y, (y - 70) * 2.4, 1, '#ffb050', 0.35);
    PX.vgrad(ctx, 0, 92, W, 26, [[0, '#e8b070'], [1, '#b07848']]);
    PX.rect(ctx, 0, 92, W, 1, '#fff0c0');
    var sand = K.rng('sand');
    for (var k = 0; k < 160; k++) PX.rect(ctx, Math.floor(sand() * W), 93 + Math.floor(sand() * 25), 1, 1, sand() < 0.5 ? '#9a6a40' : '#f8d090');
    palm(ctx, PX, 8, -1.2);
    palm(ctx, PX, 289, 1.2);
    [50, 250].forEach(function (x) {
      PX.rect(ctx, x, 56, 2, 48, '#5a3218');
      PX.rect(ctx, x - 1, 54, 4, 3, '#8a5a2a');
    });
  },
  render: function (ctx, PX, vt, singers, size, env) {
    ctx.drawImage(env.bg, 0, 0);
    glints.forEach(function (g) { if ((vt + g.ph) % 3 === 0) PX.rect(ctx, g.x, g.y, g.w, 1, '#fff0c0', 0.8); });
    [50, 250].forEach(function (x, k) {
      var f = (vt + k) % 3;
      PX.rect(ctx, x - 1, 50 + f % 2, 4, 4, '#ff8a1a');
      PX.rect(ctx, x, 47 + f, 2, 4, '#ffd23a');
      PX.rect(ctx, x, 52, 2, 2, '#fff6c8');
      PX.rect(ctx, x - 3, 46, 8, 10, '#ffb050', 0.15);
    });
    K.drawSingers(ctx, this, singers, vt);
  }
});
