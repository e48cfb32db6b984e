/* Tavrin scenes of the four banks, shows 16 to 55: the television bandstand
   (The Horn Section), the gospel hall (The Revival), the machine room under the
   stage (The Machine Room) and the club at two in the morning (The After Party).
   Each bank is one builder that turns a row of per-show options (palette, the
   singers a key light finds, props, light strengths, the overlay label and an
   optional extra layer of the show's own) into a scene record; the forty rows
   are the tables at the end. Everything that never moves is drawn once into the
   scene's backdrop (or a front layer); a frame is the backdrop, the moving
   light, the six singers and the extra layer. Every placement comes from a
   string-seeded generator. See README.md in this folder. */
import { K } from './kit.js';
import * as E from '../engine.js';
import * as PXH from '../../art/px.js';
import { CAST } from '../cast.js';

var W = K.W, H = K.H;
var RISER = [0, -3, -6, -6, -3, 0];
var rgb = PXH.rgb;
function L(c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
function keyed(list) { var k = [false, false, false, false, false, false]; list.forEach(function (i) { k[i] = true; }); return k; }
function opts(defaults, row) { var o = {}, k; for (k in defaults) o[k] = defaults[k]; for (k in row) o[k] = row[k]; return o; }

// ---- shared by the four banks ------------------------------------------------------------------
// Rim light: left edges (light marks) in one colour, right edges (dark marks) in another; keyed
// singers get the hot strength, the rest the soft one, and keyed bodies a faint wash of the left.
function rims(key, left, right, hot, soft, body) {
  var k = keyed(key), lc = left && rgb(left), rc = right && rgb(right);
  var out = { c: null, a: 0 };
  return function (i, t, x, y, mark) {
    var a = k[i] ? hot : soft;
    if (mark === 2 && lc) { out.c = lc; out.a = a; return out; }
    if (mark === 1 && rc) { out.c = rc; out.a = a; return out; }
    if (body && k[i]) { out.c = lc || rc; out.a = body; return out; }
    return null;
  };
}
// Haze: soft horizontal bands (alpha rising and falling across each band) drifting with the frame.
var bandSprites = {};
function bandSprite(colour, h) {
  var key = colour + '|' + h;
  if (bandSprites[key]) return bandSprites[key];
  var cv = PXH.canvas(W, h), c = cv.getContext('2d');
  for (var r = 0; r < h; r++) K.rect(c, 0, r, W, 1, colour, Math.sin(Math.PI * (r + 0.5) / h));
  return (bandSprites[key] = cv);
}
function hazeBands(seed, n, y0, y1) {
  var r = K.rng(seed), out = [];
  for (var k = 0; k < n; k++) out.push({ y: Math.floor(r() * (y1 - y0)), h: 6 + Math.floor(r() * 8), v: 0.5 + r(), a: 0.6 + 0.4 * r() });
  return { list: out, y0: y0, span: y1 - y0 };
}
function haze(ctx, bands, vt, colour, strength) {
  if (!(strength > 0)) return;
  for (var k = 0; k < bands.list.length; k++) {
    var b = bands.list[k];
    ctx.globalAlpha = strength * b.a;
    ctx.drawImage(bandSprite(colour, b.h), 0, bands.y0 + Math.floor(b.y + vt * b.v) % bands.span - (b.h >> 1));
  }
  ctx.globalAlpha = 1;
}
// Motes: single pixels rising (v > 0) or falling through a band of columns, swaying a little.
function moteList(seed, n, xs, spread, y0, y1) {
  var r = K.rng(seed), out = [];
  for (var k = 0; k < n; k++) {
    out.push({ x: xs[k % xs.length] + Math.round((r() - 0.5) * 2 * spread), y: r() * (y1 - y0), v: 0.6 + 1.4 * r(), ph: r() * 6, b: r() });
  }
  return { list: out, y0: y0, span: y1 - y0 };
}
function motes(ctx, m, vt, colour, alpha, dir) {
  ctx.fillStyle = colour;
  for (var k = 0; k < m.list.length; k++) {
    var p = m.list[k];
    var y = (p.y + vt * p.v) % m.span;
    y = dir < 0 ? m.y0 + m.span - 1 - y : m.y0 + y;
    ctx.globalAlpha = alpha * (0.45 + 0.55 * p.b);
    ctx.fillRect(p.x + Math.round(Math.sin(vt * 0.5 + p.ph) * 1.2), Math.floor(y), 1, 1);
  }
  ctx.globalAlpha = 1;
}
// A small four-pointed glint.
function glint(ctx, x, y, colour, r, alpha) {
  K.rect(ctx, x - r, y, 2 * r + 1, 1, colour, alpha === undefined ? 0.8 : alpha);
  K.rect(ctx, x, y - r, 1, 2 * r + 1, colour, alpha === undefined ? 0.8 : alpha);
  K.rect(ctx, x, y, 1, 1, '#ffffff');
}
// Overlay: the show's label, and a blink when the row asks for one ([frames on, period]).
function overlayOf(row, style, extra) {
  var lab = row.label;
  return function () { return K.label(lab[0], lab[1], lab[2] || style, extra); };
}
function tickOf(row) {
  if (!row.blink) return undefined;
  var on = row.blink[0], period = row.blink[1], lastEl = null, shown = null;
  return function (ov, vt) {
    var el = ov.firstElementChild, v = vt % period < on;
    if (!el || (el === lastEl && v === shown)) return;
    lastEl = el; shown = v;
    el.style.visibility = v ? '' : 'hidden';
  };
}
// The record shared by every bank scene: the builder's parts plus the row's own fields.
function record(bank, row, j, parts) {
  return K.define({
    id: row.id, index: bank.first + j, name: row.name, fps: row.fps, pack: bank.pack, tags: row.tags.slice(),
    tag: row.tag || bank.title, desc: row.desc || bank.desc,
    V: parts.V, place: parts.place, backdrop: parts.backdrop, render: parts.render,
    overlay: overlayOf(row, bank.style, bank.plate), tick: tickOf(row)
  });
}

// =================================================================================================
// Bank 1: the television bandstand. A scalloped brass shell of nested arcs with radial ribs, a
// lighting rig, horns on stands, uplights out of the stage lip, a hard key cone on the keyed
// singers, chaser bulbs round the shell's rim, haze and rising motes, a polished floor, music
// stands in front of the keyed singers. Singers: warm fill, hot key rim.
// =================================================================================================
var SHELL = { cx: 150, cy: 112, r: 138, band: 13, ribs: 14, scallop: 7 };
var BAND = {
  sky: ['#1a0608', '#3a0c12'], shell: ['#5a3410', '#a8742a', '#f0c860'], panel: ['#3a0a10', '#6a1a20'], rib: '#3a200a', rim: '#ffe6a0',
  floor: ['#2a1408', '#0c0604'], lip: '#f0c860', keyCol: '#fff2c8', keyA: 0.16, chase: false, haze: 0.5, hazeCol: '#ffd8a0',
  motes: 24, up: 0.6, upCol: '#ffb040', horns: [], stands: true, mutes: false, reflect: 0.18, key: [0, 1, 2, 3, 4, 5]
};
// Where the shell's outer edge lies at angle a (scallops bulge between the ribs).
function shellEdge(a) {
  var f = a / (Math.PI / SHELL.ribs);
  return SHELL.r + SHELL.scallop * Math.sin(Math.PI * (f - Math.floor(f)));
}
// Which part of the shell each pixel shows (0 none, 1 rim, 2 rib or lip light, 3 brass, 4 deep
// groove, 5 panel, 6 lit panel): the same for every show, so it is worked out once.
var shellMap = null;
function shellParts() {
  if (shellMap) return shellMap;
  var step = Math.PI / SHELL.ribs, B = K.BAYER, map = new Uint8Array(W * 104);
  for (var y = 0, q = 0; y < 104; y++) {
    for (var x = 0; x < W; x++, q++) {
      var dx = x + 0.5 - SHELL.cx, dy = SHELL.cy - (y + 0.5);
      var r = Math.sqrt(dx * dx + dy * dy), a = Math.atan2(dy, dx);
      var edge = shellEdge(a);
      if (r > edge) continue;
      var th = (B[((y & 3) << 2) | (x & 3)] + 0.5) / 16;
      var f = a / step, off = Math.min(f - Math.floor(f), Math.ceil(f) - f) * step * r;
      var inBand = r % SHELL.band, c;
      if (r > edge - 2) c = 1;
      else if (off < 0.9) c = off < 0.45 ? 2 : 3;
      else if (inBand > SHELL.band - 1) c = 4;
      else if (inBand > SHELL.band - 4) c = inBand > SHELL.band - 2.5 ? 2 : (0.3 + 0.4 * Math.sin(a) > th ? 2 : 3);
      else {
        // the panel between two brass lips, lit from above and darker towards the inner lip
        var v = (inBand / (SHELL.band - 4)) * (0.45 + 0.35 * Math.sin(a)) + (r < 30 ? -0.3 : 0);
        c = v > th ? 6 : 5;
      }
      map[q] = c;
    }
  }
  return (shellMap = map);
}
function drawShell(ctx, P) {
  var cols = [null, rgb(P.rim), rgb(P.shell[2]), rgb(P.shell[1]), rgb(P.shell[0]), rgb(P.panel[0]), rgb(P.panel[1])];
  var map = shellParts(), img = ctx.getImageData(0, 0, W, 104), d = img.data;
  for (var q = 0; q < map.length; q++) {
    var c = cols[map[q]];
    if (!c) continue;
    d[q * 4] = c[0]; d[q * 4 + 1] = c[1]; d[q * 4 + 2] = c[2]; d[q * 4 + 3] = 255;
  }
  ctx.putImageData(img, 0, 0);
}
// Bulb places round the rim of the shell.
var rimBulbs = (function () {
  var out = [];
  for (var k = 1; k < 56; k++) {
    var a = Math.PI * k / 56, r = shellEdge(a) - 4;
    var x = Math.round(SHELL.cx + Math.cos(a) * r), y = Math.round(SHELL.cy - Math.sin(a) * r);
    if (y < 104 && y >= 0 && x >= 0 && x < W) out.push([x, y]);
  }
  return out;
})();
// A horn on a stand, standing on the stage at x: kind tpt (trumpet on a peg), bone (trombone,
// bell up), sax (alto), bari (baritone sax), bell (trumpet held bell up).
function horn(ctx, x, kind, P) {
  var hi = P.shell[2], mid = P.shell[1], dk = '#1a1010';
  K.rect(ctx, x, 96, 1, 8, dk);
  K.rect(ctx, x - 3, 103, 7, 1, dk);
  if (kind === 'tpt') {
    K.rect(ctx, x - 6, 93, 12, 2, mid); K.rect(ctx, x - 6, 93, 12, 1, hi);
    K.rect(ctx, x + 5, 91, 3, 6, hi); K.rect(ctx, x + 7, 92, 1, 4, '#fff0b0');
    K.rect(ctx, x - 2, 91, 1, 2, mid); K.rect(ctx, x, 91, 1, 2, mid); K.rect(ctx, x + 2, 91, 1, 2, mid);
  } else if (kind === 'bell') {
    K.rect(ctx, x - 1, 80, 2, 16, mid); K.rect(ctx, x - 1, 80, 1, 16, hi);
    K.rect(ctx, x - 3, 77, 6, 3, hi); K.rect(ctx, x - 2, 76, 4, 1, '#fff0b0');
    K.rect(ctx, x + 1, 88, 3, 1, mid);
  } else if (kind === 'bone') {
    K.rect(ctx, x - 1, 66, 1, 30, mid); K.rect(ctx, x + 1, 66, 1, 30, hi);
    K.rect(ctx, x - 1, 95, 3, 1, hi);
    K.rect(ctx, x - 3, 62, 7, 4, hi); K.rect(ctx, x - 2, 61, 5, 1, '#fff0b0');
    K.rect(ctx, x + 2, 74, 2, 10, mid);
  } else {
    var big = kind === 'bari', top = big ? 70 : 80;
    K.rect(ctx, x - 1, top, 2, 96 - top, mid); K.rect(ctx, x - 1, top, 1, 96 - top, hi);
    if (big) { K.rect(ctx, x - 1, top - 4, 4, 2, mid); K.rect(ctx, x + 2, top - 4, 1, 4, hi); }
    K.rect(ctx, x, 94, 5, 2, mid); K.rect(ctx, x + 4, 87, 3, 9, mid); K.rect(ctx, x + 4, 86, 4, 2, hi);
    for (var k = top + 3; k < 92; k += 3) K.rect(ctx, x - 2, k, 1, 1, '#fff0b0');
  }
}
// A music stand in front of singer i: a front panel in the show's colour with a brass trim, the
// band's initial and a lamp over the music.
function musicStand(ctx, i, P, mute) {
  var x = 50 * i + 15;
  K.rect(ctx, x, 92, 20, 12, P.panel[1]);
  K.rect(ctx, x + 2, 94, 16, 8, P.panel[0]);
  K.rect(ctx, x, 92, 20, 1, P.shell[2]); K.rect(ctx, x, 103, 20, 1, P.shell[0]);
  K.rect(ctx, x, 92, 1, 12, P.shell[1]); K.rect(ctx, x + 19, 92, 1, 12, P.shell[0]);
  K.rect(ctx, x + 8, 95, 4, 1, P.shell[2]); K.rect(ctx, x + 9, 95, 2, 6, P.shell[2]);
  K.rect(ctx, x + 3, 90, 14, 2, '#f3ead8');
  K.rect(ctx, x + 4, 90, 5, 1, '#b8ac98'); K.rect(ctx, x + 11, 90, 4, 1, '#b8ac98');
  K.rect(ctx, x + 8, 88, 4, 2, '#2a2024'); K.rect(ctx, x + 8, 89, 4, 1, '#fff4c8');
  if (mute) {
    // a Harmon mute resting on the stand's lip: a round cup and its stem
    K.rect(ctx, x + 15, 86, 5, 5, '#c8ccd4'); K.rect(ctx, x + 15, 86, 5, 1, '#f0f4fa');
    K.rect(ctx, x + 16, 85, 3, 1, '#8a8e98'); K.rect(ctx, x + 17, 83, 1, 2, '#c8ccd4');
  }
}

function bandstand(bank, row, j) {
  var P = opts(BAND, row);
  var key = keyed(P.key), kc = rgb(P.keyCol);
  var motesOf = moteList(row.id + ' motes', P.motes, P.key.map(function (i) { return 50 * i + 25; }).concat([150]), 10, 12, 100);
  var hz = hazeBands(row.id + ' haze', 3, 16, 100);
  var place = K.standing(-3);
  var front = K.layer(function (ctx) {
    P.horns.forEach(function (h) { horn(ctx, h[0], h[1], P); });
    if (P.stands) for (var i = 0; i < 6; i++) if (key[i]) musicStand(ctx, i, P, P.mutes);
  });
  var V = {
    outline: [34, 16, 6], sparkle: '#fff6c8', twinkle: true,
    rim: rims(P.key, P.keyCol, '#ff9a40', 0.72, 0.3, 0.08),
    // warm fill: reds up, blues down
    final: function (c) { c[0] = c[0] * 1.05 + 10; c[1] = c[1] * 0.97 + 4; c[2] *= 0.8; return c; }
  };
  return record(bank, row, j, {
    V: V, place: place,
    backdrop: function (ctx, PX) {
      PX.vgrad(ctx, 0, 0, W, 104, [[0, P.sky[0]], [1, P.sky[1]]]);
      drawShell(ctx, P);
      if (P.chase) rimBulbs.forEach(function (b) { PX.rect(ctx, b[0], b[1], 2, 2, '#5a3a14'); });
      if (P.back) P.back(ctx, PX, P);
      // uplights out of the stage lip, washing up the shell between the singers
      for (var u = 0; u <= 6; u++) {
        var ux = 50 * u;
        for (var y = 40; y < 106; y++) {
          var hw = Math.floor((106 - y) * 0.14) + 1;
          PX.rect(ctx, ux - hw, y, 2 * hw, 1, P.upCol, P.up * 0.1 * (y - 40) / 66);
        }
      }
      // the rig: a truss across the top with a can over every singer
      PX.rect(ctx, 6, 1, W - 12, 1, '#3a3a42'); PX.rect(ctx, 6, 5, W - 12, 1, '#3a3a42');
      for (var x = 6; x < W - 8; x += 4) { K.line(ctx, x, 1, x + 2, 5, '#2a2a30'); K.line(ctx, x + 2, 5, x + 4, 1, '#2a2a30'); }
      for (var i = 0; i < 6; i++) {
        PX.rect(ctx, 50 * i + 22, 5, 7, 5, '#18181c'); PX.rect(ctx, 50 * i + 22, 5, 7, 1, '#4a4a52');
        PX.rect(ctx, 50 * i + 23, 10, 5, 1, '#2a2a30');
      }
      // the floor: boards under a polished finish, the brass lip, lamp housings
      PX.vgrad(ctx, 0, 104, W, 14, [[0, P.floor[0]], [1, P.floor[1]]]);
      for (x = 0; x < W; x += 23) PX.rect(ctx, x, 106, 1, 12, '#000000', 0.25);
      PX.rect(ctx, 0, 104, W, 1, P.lip);
      PX.rect(ctx, 0, 105, W, 1, '#000000', 0.4);
      for (u = 0; u <= 6; u++) { PX.rect(ctx, 50 * u - 3, 110, 6, 3, '#1a1210'); PX.rect(ctx, 50 * u - 2, 110, 4, 1, P.upCol); }
    },
    render: function (ctx, PX, vt, singers, size, env) {
      ctx.drawImage(env.bg, 0, 0);
      if (P.chase) {
        for (var b = 0; b < rimBulbs.length; b++) {
          if ((b + vt) % 3 !== 0) continue;
          PX.rect(ctx, rimBulbs[b][0] - 1, rimBulbs[b][1] - 1, 4, 4, '#fff2c0', 0.35);
          PX.rect(ctx, rimBulbs[b][0], rimBulbs[b][1], 2, 2, '#fff2c0');
        }
      }
      if (P.extra && P.extra.behind) P.extra.behind(ctx, vt, env, P);
      // the hard key: a cone from the rig, a lit lens and a pool on the floor
      var ka = P.keyA * (P.extra && P.extra.key ? P.extra.key(vt) : 1);
      for (var i = 0; i < 6; i++) {
        if (!key[i]) continue;
        var spread = P.extra && P.extra.spread ? P.extra.spread(i, vt) : 0.17;
        K.cone(ctx, 50 * i + 25, 11, 104, spread, P.keyCol, ka);
        K.cone(ctx, 50 * i + 25, 11, 104, spread * 0.55, '#ffffff', ka * 0.5);
        PX.rect(ctx, 50 * i + 23, 10, 5, 1, P.keyCol);
        K.ellipse(ctx, 50 * i + 25, 106, Math.round(93 * spread), 2, P.keyCol, ka * 1.4);
      }
      haze(ctx, hz, vt, P.hazeCol, 0.07 * P.haze);
      motes(ctx, motesOf, vt, P.keyCol, 0.7, -1);
      K.reflections(ctx, this, singers, vt, env, 105, function () { return -3; }, P.reflect);
      K.drawSingers(ctx, this, singers, vt);
      ctx.drawImage(front(), 0, 0);
      if (P.extra && P.extra.front) P.extra.front(ctx, vt, env, P, kc);
    }
  });
}

// Where the bell of a horn on a stand is (for the extra layers).
function bellOf(h) {
  var x = h[0], k = h[1];
  return k === 'tpt' ? [x + 8, 94] : k === 'bell' ? [x, 76] : k === 'bone' ? [x, 61] : [x + 6, 86];
}
function burst(ctx, x, y, r, colour, alpha) {
  for (var k = 0; k < 8; k++) {
    var a = k * Math.PI / 4;
    K.line(ctx, x + Math.cos(a) * 2, y + Math.sin(a) * 2, x + Math.cos(a) * r, y + Math.sin(a) * r, colour, alpha);
  }
  K.rect(ctx, x - 1, y - 1, 3, 3, '#ffffff', alpha);
}
// A comet along a path p(s), s in 0 ... 1: the head at s and a trail behind it.
function comet(ctx, path, s, colour) {
  for (var k = 5; k >= 0; k--) {
    var u = s - k * 0.045;
    if (u < 0) continue;
    var p = path(u);
    K.rect(ctx, Math.round(p[0]), Math.round(p[1]), k ? 1 : 2, k ? 1 : 2, k ? colour : '#ffffff', k ? 0.75 - k * 0.12 : 1);
  }
}
var HS = {
  // a stab on every fourth frame: the keys flare and each bell throws a burst
  stabs: {
    key: function (vt) { return vt % 4 === 0 ? 2.2 : vt % 4 === 1 ? 1.3 : 1; },
    front: function (ctx, vt, env, P) {
      if (vt % 4 > 1) return;
      P.horns.forEach(function (h) { var b = bellOf(h); burst(ctx, b[0], b[1], vt % 4 ? 4 : 7, '#fff6d0', vt % 4 ? 0.45 : 0.85); });
    }
  },
  // a gleam runs down the line of horns
  line: {
    front: function (ctx, vt, env, P) {
      var n = P.horns.length, b = bellOf(P.horns[vt % n]), c = bellOf(P.horns[(vt + 3) % n]);
      glint(ctx, b[0], b[1], '#fff6d0', 3);
      glint(ctx, c[0], c[1], '#ffe0a0', 2, 0.5);
    }
  },
  // rays fan out behind the six from the crown of the shell, and banners hang from the rig
  fanfare: {
    behind: function (ctx, vt) {
      for (var k = 0; k < 9; k++) {
        var a = Math.PI * (0.08 + 0.84 * ((k + vt * 0.25) % 9) / 9);
        K.poly(ctx, [[150, 20], [150 + Math.cos(a) * 200 - 8, 20 + Math.sin(a) * 200], [150 + Math.cos(a) * 200 + 8, 20 + Math.sin(a) * 200]], '#fff0b0', 0.07);
      }
    }
  },
  // a doit: a note bent up at its end, a comet climbing off two bells in turn
  doit: {
    front: function (ctx, vt, env, P) {
      [0, 1].forEach(function (n) {
        var h = P.horns[(Math.floor(vt / 8) * 2 + n) % P.horns.length], b = bellOf(h), s = ((vt + n * 4) % 8) / 7;
        comet(ctx, function (u) { return [b[0] + 26 * u, b[1] - 70 * u * u]; }, s, '#ffe0a0');
      });
    }
  },
  // falls: notes dropping off their pitch, comets falling from over the singers
  falls: {
    front: function (ctx, vt, env, P) {
      P.key.forEach(function (i, n) {
        var s = ((vt + n * 3) % 9) / 8, x0 = 50 * i + 36;
        comet(ctx, function (u) { return [x0 + 14 * u, 18 + 80 * u * u]; }, s, '#ffd080');
      });
    }
  },
  // the soloist's key opens and closes like the mute's wah
  harmon: { spread: function (i, vt) { return i === 2 ? 0.09 + 0.09 * (0.5 + 0.5 * Math.sin(vt * 1.2)) : 0.14; } },
  // the bari's low end: rings on the floor under the bottom of the section
  bari: {
    front: function (ctx, vt, env, P) {
      [4, 5].forEach(function (i) {
        var s = (vt + i) % 5;
        K.ellipse(ctx, 50 * i + 25, 106, 8 + s * 6, 1 + (s >> 1), '#ffb060', 0.3 - s * 0.05);
      });
    }
  },
  // the section shakes: the keys jitter and the bells throw shake marks side to side
  shake: {
    spread: function (i, vt) { return (vt + i) % 2 ? 0.19 : 0.15; },
    front: function (ctx, vt, env, P) {
      var s = vt % 2 ? 1 : -1;
      P.horns.forEach(function (h) {
        var b = bellOf(h);
        K.rect(ctx, b[0] + 3 * s, b[1] - 2, 1, 4, '#fff6d0', 0.7);
        K.rect(ctx, b[0] + 5 * s, b[1] - 1, 1, 2, '#fff6d0', 0.45);
      });
    }
  },
  // bells up: glints run from bell to bell and flare upward
  bells: {
    front: function (ctx, vt, env, P) {
      P.horns.forEach(function (h, n) {
        var b = bellOf(h), on = (vt + n) % 3 === 0;
        if (on) { glint(ctx, b[0], b[1] - 2, '#ffffff', 3); K.rect(ctx, b[0], b[1] - 12, 1, 8, '#fff6d0', 0.35); }
      });
    }
  },
  // the big hit: on every sixth frame a flash from the crown of the shell, sparks after it
  hit: {
    key: function (vt) { return vt % 6 === 0 ? 2.4 : 1; },
    front: function (ctx, vt, env) {
      var f = vt % 6;
      if (f === 0) { K.rect(ctx, 0, 0, W, H, '#fff6e0', 0.12); burst(ctx, 150, 36, 16, '#ffffff', 0.8); }
      if (f > 3) return;
      var r = K.rng('big hit sparks');
      for (var k = 0; k < 26; k++) {
        var x = r() * W, v = 6 + r() * 10, y = 10 + r() * 20 + f * v;
        K.rect(ctx, Math.round(x), Math.round(y), 1, 2, k % 3 ? '#ffe080' : '#ffffff', 0.9 - f * 0.2);
      }
    }
  }
};
// Banners hanging from the rig (Fanfare).
function banners(ctx, PX, P) {
  [[34, '#a8182a'], [88, '#1a3a8a'], [206, '#1a3a8a'], [260, '#a8182a']].forEach(function (b) {
    var x = b[0];
    PX.rect(ctx, x, 6, 12, 18, b[1]);
    K.poly(ctx, [[x, 24], [x + 12, 24], [x + 6, 30]], b[1]);
    PX.rect(ctx, x, 6, 12, 1, P.shell[2]);
    PX.rect(ctx, x + 4, 12, 4, 5, P.shell[2]);
    PX.rect(ctx, x + 5, 13, 2, 3, b[1]);
  });
}

// =================================================================================================
// Bank 2: the gospel hall at about ten in the morning. Plaster and gold, stained glass, organ
// pipes, light shafts through the windows with dust in them, wooden risers (singers 0, 3, 6, 6,
// 3, 0 px higher), and rows of the congregation in front whose hands move. Singers: high key,
// warm rim.
// =================================================================================================
var HALL = {
  wall: ['#e8d8b8', '#c8b08a'], trim: '#d4a13e', trimHi: '#ffe6a0', wood: ['#8a4a1e', '#c07838', '#4a2410'],
  glass: ['#d02a3a', '#2a5ad0', '#f0b830', '#2aa060', '#9a3ad0'], windows: 'slits', organ: 'small', shaft: '#fff4d8', shaftA: 0.12,
  dust: 30, rows: 1, hands: [3, 7], clap: false, fans: false, hats: false, tent: false, balcony: false, loft: false, beams: false,
  key: [0, 1, 2, 3, 4, 5], solo: -1
};
var DIGITS = {
  0: ['111', '101', '101', '101', '111'], 1: ['010', '110', '010', '010', '111'], 2: ['111', '001', '111', '100', '111'],
  3: ['111', '001', '111', '001', '111'], 4: ['101', '101', '111', '001', '001'], 5: ['111', '100', '111', '001', '111'],
  6: ['111', '100', '111', '101', '111'], 7: ['111', '001', '010', '010', '010'], 8: ['111', '101', '111', '101', '111'],
  9: ['111', '101', '111', '001', '111'], ':': ['0', '1', '0', '1', '0']
};
// Digits in a 3 x 5 pixel font.
function digits(ctx, text, x, y, colour) {
  ctx.fillStyle = colour;
  String(text).split('').forEach(function (ch) {
    var g = DIGITS[ch];
    if (!g) { x += 2; return; }
    for (var r = 0; r < 5; r++) for (var c = 0; c < g[r].length; c++) if (g[r][c] === '1') ctx.fillRect(x + c, y + r, 1, 1);
    x += g[0].length + 1;
  });
}
var SKINS = ['#5a3420', '#7a4a2c', '#a0643a', '#c68b5a', '#4e2c1a', '#8a5a3a'];
var HAIRS = ['#1a0c06', '#2a1a10', '#0a0604', '#3a2418', '#6a6a6a', '#1a0c06'];
var CLOTHES = ['#f4f0e6', '#6a2a8a', '#2a4a9a', '#c02a4a', '#2a7a4a', '#e8b030', '#1a1a2a', '#8a3a1a'];
// The congregation: heads seen from behind in rows along the bottom, each with its own arms.
function congregation(seed, rows) {
  var r = K.rng(seed), out = [];
  for (var row = 0; row < rows; row++) {
    var y = 112 - 6 * row;
    for (var x = 2 + Math.floor(r() * 5) - row * 4; x < W; x += 9 + Math.floor(r() * 4)) {
      out.push({ x: x, y: y, row: row, skin: SKINS[Math.floor(r() * 6)], hair: HAIRS[Math.floor(r() * 6)],
        cloth: CLOTHES[Math.floor(r() * CLOTHES.length)], hat: CLOTHES[Math.floor(r() * CLOTHES.length)], ph: Math.floor(r() * 12), wide: r() < 0.4 });
    }
  }
  // the back rows first
  return out.sort(function (a, b) { return b.row - a.row || a.x - b.x; });
}
function person(ctx, p, hats) {
  K.rect(ctx, p.x - 4, p.y + 4, 9, H - p.y - 4, p.cloth);
  K.rect(ctx, p.x - 4, p.y + 4, 9, 1, '#000000', 0.25);
  K.rect(ctx, p.x - 2, p.y - 1, 5, 6, p.hair);
  K.rect(ctx, p.x - 1, p.y - 2, 3, 1, p.hair);
  K.rect(ctx, p.x - 3, p.y + 1, 1, 3, p.hair);
  K.rect(ctx, p.x + 3, p.y + 1, 1, 3, p.hair);
  if (hats && p.wide) {
    K.rect(ctx, p.x - 5, p.y - 1, 11, 1, p.hat);
    K.rect(ctx, p.x - 3, p.y - 4, 7, 3, p.hat);
    K.rect(ctx, p.x - 3, p.y - 2, 7, 1, '#000000', 0.3);
    K.rect(ctx, p.x + 2, p.y - 5, 2, 2, '#ff5a7a');
  }
}
// One person's arms at frame vt: raised in praise, clapping or waving a fan.
function arms(ctx, p, vt, P) {
  var t = vt + p.ph;
  if (P.fans && p.wide) {
    var s = t % 4 < 2 ? -1 : 1;
    K.rect(ctx, p.x + 4, p.y + 1, 1, 4, p.skin);
    K.poly(ctx, [[p.x + 4, p.y + 1], [p.x + 4 + 5 * s, p.y - 5], [p.x + 4 + 8 * s, p.y - 1]], '#f4ecd8');
    K.rect(ctx, p.x + 4, p.y, 1, 1, '#8a6a3a');
    return;
  }
  if (P.clap) {
    var open = t % 2 === 0, w = open ? 4 : 1;
    K.rect(ctx, p.x - w, p.y - 6, 1, 8, p.cloth); K.rect(ctx, p.x + w, p.y - 6, 1, 8, p.cloth);
    K.rect(ctx, p.x - w - (open ? 1 : 0), p.y - 8, 2, 2, p.skin); K.rect(ctx, p.x + w, p.y - 8, 2, 2, p.skin);
    if (!open && t % 4 === 1) { K.rect(ctx, p.x - 2, p.y - 11, 5, 1, '#ffffff', 0.8); K.rect(ctx, p.x, p.y - 13, 1, 3, '#ffffff', 0.8); }
    return;
  }
  var on = P.hands[0], per = P.hands[1];
  if (t % per >= on) return;
  var lift = t % per === 0 ? 0 : 2, side = p.ph % 2 ? 1 : -1;
  K.rect(ctx, p.x + 4 * side, p.y - 4 - lift, 1, 7 + lift, p.cloth);
  K.rect(ctx, p.x + 4 * side - (side < 0 ? 1 : 0), p.y - 6 - lift, 2, 2, p.skin);
  if (p.wide) {
    K.rect(ctx, p.x - 4 * side, p.y - 4 - lift, 1, 7 + lift, p.cloth);
    K.rect(ctx, p.x - 4 * side - (side > 0 ? 1 : 0), p.y - 6 - lift, 2, 2, p.skin);
  }
}
// A tall arched window of stained glass, w x h from (x, y), its panes in the palette.
function windowGlass(ctx, x, y, w, h, glass, seed) {
  var r = K.rng(seed);
  K.rect(ctx, x - 1, y - 1, w + 2, h + 2, '#3a2a1a');
  for (var py = y; py < y + h; py += 4) {
    for (var px = x; px < x + w; px += 3) {
      var c = glass[Math.floor(r() * glass.length)];
      K.rect(ctx, px, py, Math.min(3, x + w - px), Math.min(4, y + h - py), c);
      K.rect(ctx, px, py, 1, 1, '#ffffff', 0.35);
    }
  }
  for (py = y; py < y + h; py += 4) K.rect(ctx, x, py, w, 1, '#2a1a10', 0.55);
  // the arch: cut the top corners back to the frame
  var half = w / 2;
  for (var k = 0; k < half; k++) {
    var cut = Math.round(half - Math.sqrt(half * half - (half - k) * (half - k)));
    K.rect(ctx, x + k, y - 1, 1, cut, '#3a2a1a'); K.rect(ctx, x + w - 1 - k, y - 1, 1, cut, '#3a2a1a');
  }
}
// A rose window: petals of glass between radial leads, in two rings.
function rose(ctx, cx, cy, r, glass) {
  K.pixels(ctx, cx - r - 1, cy - r - 1, 2 * r + 3, 2 * r + 3, function (x, y) {
    var dx = x - cx, dy = y - cy, d = Math.sqrt(dx * dx + dy * dy);
    if (d > r + 1) return null;
    if (d > r - 0.5) return [74, 52, 30];
    var a = (Math.atan2(dy, dx) + Math.PI) / (Math.PI * 2) * 12, sec = Math.floor(a), lead = a - sec < 0.12;
    if (lead || Math.abs(d - r * 0.55) < 0.6 || d < 2) return [58, 40, 26];
    return rgb(glass[(sec + (d < r * 0.55 ? 2 : 0)) % glass.length]);
  });
}
// The organ: 'big' across the middle, 'small' behind the middle two, 'side' a narrow case on the
// right (where a rose window takes the middle).
function organPipes(ctx, PX, P, kind) {
  var big = kind === 'big', x0 = big ? 62 : kind === 'side' ? 226 : 108, n = big ? 30 : kind === 'side' ? 7 : 14, gap = 6;
  for (var k = 0; k < n; k++) {
    var x = x0 + k * gap, m = Math.abs(k - (n - 1) / 2) / ((n - 1) / 2);
    var top = Math.round(4 + 22 * m * m), bottom = big ? 64 : 48;
    PX.rect(ctx, x, top, 4, bottom - top, '#b8862e');
    PX.rect(ctx, x, top, 1, bottom - top, P.trimHi);
    PX.rect(ctx, x + 3, top, 1, bottom - top, '#6a4a16');
    PX.rect(ctx, x + 1, bottom - 10, 2, 3, '#2a1a08');
    PX.rect(ctx, x, top, 4, 1, '#fff0c0');
  }
  PX.rect(ctx, x0 - 3, big ? 64 : 48, n * gap + 4, 4, P.wood[0]);
  PX.rect(ctx, x0 - 3, big ? 64 : 48, n * gap + 4, 1, P.trim);
}
function hall(bank, row, j) {
  var P = opts(HALL, row);
  var key = keyed(P.key);
  // the windows: slits between the singers, or a pair at the ends and a rose in the middle
  var wins = P.tent ? [] : P.windows === 'slits' ? [45, 95, 145, 195, 245].map(function (x) { return [x, 16, 10, 46]; })
    : [[4, 12, 14, 56], [282, 12, 14, 56], [92, 18, 10, 40], [198, 18, 10, 40]];
  var people = P.rows ? congregation(row.id + ' congregation', P.rows) : [];
  var dustOf = moteList(row.id + ' dust', P.dust, wins.length ? wins.map(function (w) { return w[0] + 22; }) : [60, 150, 240], 14, 14, 100);
  var hz = hazeBands(row.id + ' air', 2, 20, 90);
  var front = K.layer(function (ctx, PX) {
    if (P.loft) {
      PX.rect(ctx, 0, 96, W, 3, P.wood[1]); PX.rect(ctx, 0, 96, W, 1, P.trimHi);
      for (var x = 2; x < W; x += 6) PX.rect(ctx, x, 99, 3, 19, P.wood[0]);
      PX.rect(ctx, 0, 112, W, 6, P.wood[2]); PX.rect(ctx, 0, 112, W, 1, P.trim);
    }
    people.forEach(function (p) { person(ctx, p, P.hats); });
  });
  // choir robes over the costumes (gown, jacket and trousers) with a stole where the gold was
  var robe = P.robe && rgb(P.robe[0]), stole = P.robe && rgb(P.robe[1]);
  var V = {
    outline: [52, 26, 14], sparkle: '#ffffff', twinkle: true,
    col: robe ? function (role, b) {
      return role === 2 || role === 3 ? robe : role === 6 ? [robe[0] * 0.5, robe[1] * 0.5, robe[2] * 0.5] : role === 5 || role === 9 ? stole : b;
    } : null,
    rim: rims(P.key, '#fff0c8', '#ffd090', 0.55, 0.25, 0.1),
    // high key: everything lifted towards a warm white
    final: function (c) { c[0] = c[0] * 0.86 + 44; c[1] = c[1] * 0.84 + 40; c[2] = c[2] * 0.82 + 32; return c; }
  };
  return record(bank, row, j, {
    V: V,
    place: function (i, vt) { return { x: 50 * i, y: 1 + RISER[i] - K.bob(vt, i) }; },
    backdrop: function (ctx, PX) {
      if (P.tent) {
        // striped canvas, the tent's poles and its scalloped valance
        for (var x = 0; x < W; x++) PX.rect(ctx, x, 0, 1, 104, Math.floor(x / 12) % 2 ? P.wall[0] : P.wall[1]);
        K.pixels(ctx, 0, 0, W, 104, function (px, py) { return 0.35 * (1 - py / 104) > K.bayer(px, py) ? [255, 246, 220] : null; });
        for (x = 0; x < W; x += 12) K.poly(ctx, [[x, 0], [x + 12, 0], [x + 6, 6]], P.trim);
        PX.rect(ctx, 0, 0, W, 2, P.wood[0]);
        [3, 148, 293].forEach(function (px) { PX.rect(ctx, px, 0, 4, 104, P.wood[0]); PX.rect(ctx, px, 0, 1, 104, P.wood[1]); });
      } else {
        PX.vgrad(ctx, 0, 0, W, 104, [[0, P.wall[0]], [1, P.wall[1]]]);
        // pilasters between the windows, a gilt cornice and a chair rail
        for (var c = 0; c <= 6; c++) { PX.rect(ctx, 50 * c - 3, 8, 6, 96, '#000000', 0.06); PX.rect(ctx, 50 * c - 3, 8, 1, 96, '#ffffff', 0.25); }
        PX.rect(ctx, 0, 0, W, 8, P.wall[1]);
        PX.rect(ctx, 0, 6, W, 2, P.trim); PX.rect(ctx, 0, 6, W, 1, P.trimHi);
        for (x = 0; x < W; x += 4) PX.rect(ctx, x, 3, 2, 2, P.trim);
        PX.rect(ctx, 0, 74, W, 30, P.wood[0]); PX.rect(ctx, 0, 74, W, 2, P.trim);
        for (x = 0; x < W; x += 25) PX.rect(ctx, x + 3, 79, 19, 20, '#000000', 0.15);
        wins.forEach(function (w, k) { windowGlass(ctx, w[0], w[1], w[2], w[3], P.glass, row.id + ' glass ' + k); });
        if (P.windows !== 'slits') rose(ctx, 150, 15, 11, P.glass);
      }
      if (P.organ) organPipes(ctx, PX, P, P.organ);
      if (P.balcony) {
        PX.rect(ctx, 0, 0, W, 16, P.wood[2]);
        PX.rect(ctx, 0, 14, W, 3, P.wood[1]); PX.rect(ctx, 0, 14, W, 1, P.trimHi);
        for (x = 1; x < W; x += 5) PX.rect(ctx, x, 17, 2, 5, P.wood[1]);
        PX.rect(ctx, 0, 22, W, 2, P.trim);
      }
      if (P.board) {
        PX.rect(ctx, 240, 8, 20, 22, P.wood[2]); PX.rect(ctx, 240, 8, 20, 1, P.trimHi);
        PX.rect(ctx, 242, 10, 16, 18, '#1a120c');
      }
      // the morning light through the windows, falling down and to the right
      (wins.length ? wins : [[40, 0, 16, 0], [140, 0, 16, 0], [240, 0, 16, 0]]).forEach(function (w) {
        var x0 = w[0], y0 = w[1] + 4;
        K.poly(ctx, [[x0, y0], [x0 + w[2], y0], [x0 + w[2] + 44, 104], [x0 + 24, 104]], P.shaft, P.shaftA);
      });
      // the floor and a riser under each singer
      PX.vgrad(ctx, 0, 104, W, 14, [[0, P.wood[0]], [1, P.wood[2]]]);
      for (var i = 0; i < 6; i++) {
        var top = 108 + RISER[i];
        PX.rect(ctx, 50 * i + 2, top, 46, H - top, P.wood[0]);
        PX.rect(ctx, 50 * i + 2, top, 46, 1, P.wood[1]);
        for (var py = top + 4; py < H; py += 4) PX.rect(ctx, 50 * i + 2, py, 46, 1, P.wood[2]);
      }
    },
    render: function (ctx, PX, vt, singers, size, env) {
      ctx.drawImage(env.bg, 0, 0);
      if (P.extra && P.extra.behind) P.extra.behind(ctx, vt, env, P);
      // a shaft finds each keyed singer; the soloist's is the strongest
      for (var i = 0; i < 6; i++) {
        if (!key[i]) continue;
        var a = (i === P.solo ? 0.2 : 0.09) * (0.85 + 0.15 * Math.sin(vt * 0.7 + i));
        K.cone(ctx, 50 * i + 25, 0, 108 + RISER[i], i === P.solo ? 0.16 : 0.12, P.shaft, a);
      }
      motes(ctx, dustOf, vt, '#fffaf0', 0.8, 1);
      K.drawSingers(ctx, this, singers, vt);
      haze(ctx, hz, vt, '#fff6e0', 0.05);
      ctx.drawImage(front(), 0, 0);
      for (var k = 0; k < people.length; k++) arms(ctx, people[k], vt, P);
      if (P.extra && P.extra.front) P.extra.front(ctx, vt, env, P);
    }
  });
}
var RV = {
  // bulbs on a wire across the tent's top, swinging
  tent: {
    front: function (ctx, vt) {
      var sw = Math.round(Math.sin(vt * 0.8) * 2);
      for (var k = 0; k < 12; k++) {
        var x = 12 + k * 25 + sw, y = 10 + Math.round(4 * Math.sin(Math.PI * ((k * 25) % 150) / 150));
        K.rect(ctx, x, y - 3, 1, 3, '#3a2a1a');
        K.rect(ctx, x - 2, y - 1, 5, 5, '#fff0b0', 0.3);
        K.rect(ctx, x - 1, y, 3, 3, (k + vt) % 5 ? '#fff6d0' : '#ffd070');
      }
    }
  },
  // the hymn board: its numbers change every twelve frames
  hymns: {
    behind: function (ctx, vt) {
      var n = Math.floor(vt / 12) % 4;
      digits(ctx, [323, 118, 47, 201][n], 244, 12, '#f4ecd8');
      digits(ctx, [12, 5, 88, 9][n], 248, 20, '#f4ecd8');
    }
  },
  // the organ's pipes light up in a wave rising from the middle
  swell: {
    behind: function (ctx, vt) {
      for (var k = 0; k < 30; k++) {
        var d = Math.abs(k - 14.5), on = (vt - Math.floor(d / 3)) % 6;
        if (on < 2) K.rect(ctx, 62 + k * 6 + 1, 50, 2, 3, '#fff6c0', on ? 0.5 : 0.9);
      }
    }
  },
  // the balcony's people sway along the rail
  balcony: {
    behind: function (ctx, vt) {
      var r = K.rng('balcony');
      for (var x = 4; x < W; x += 8 + Math.floor(r() * 4)) {
        var s = (Math.floor(vt / 2) + x) % 4 < 2 ? 0 : 1, sk = SKINS[Math.floor(r() * 6)];
        K.rect(ctx, x + s, 6, 4, 5, HAIRS[Math.floor(r() * 6)]);
        K.rect(ctx, x + s, 9, 4, 4, sk);
        K.rect(ctx, x - 1 + s, 12, 6, 2, CLOTHES[Math.floor(r() * CLOTHES.length)]);
        if ((vt + x) % 7 < 2) K.rect(ctx, x + s + 5, 2, 2, 2, sk);
      }
    }
  },
  // testify: the dust swirls in the soloist's shaft
  testify: {
    front: function (ctx, vt, env, P) {
      var cx = 50 * P.solo + 25;
      for (var k = 0; k < 14; k++) {
        var a = vt * 0.45 + k * 0.9, r = 4 + (k * 7) % 14;
        K.rect(ctx, Math.round(cx + Math.cos(a) * r), Math.round(24 + k * 5 + Math.sin(a) * 3), 1, 1, '#ffffff', 0.85);
      }
    }
  },
  // the roof beams jolt and shed dust
  roof: {
    behind: function (ctx, vt) {
      var j = vt % 3 === 0 ? 1 : 0;
      for (var x = -10; x < W; x += 60) {
        K.poly(ctx, [[x, j], [x + 60, j], [x + 30, 12 + j]], '#6a3a18');
        K.line(ctx, x, j, x + 30, 12 + j, '#a86a34'); K.line(ctx, x + 60, j, x + 30, 12 + j, '#a86a34');
      }
      K.rect(ctx, 0, j, W, 3, '#4a2410');
    },
    front: function (ctx, vt) {
      var r = K.rng('roof dust');
      for (var k = 0; k < 40; k++) {
        var x = Math.floor(r() * W), v = 3 + r() * 4, y = (r() * 110 + vt * v) % 110;
        K.rect(ctx, x, Math.floor(y), 1, 1, '#fff0d0', 0.7);
      }
    }
  }
};

// =================================================================================================
// Bank 3: the machine room, the basement under the stage. Racks, scopes, tape decks, a patch bay
// and valve chassis on the back wall; the machines' live layer (traces, reels, lamps, glowing
// filaments) is painted before the singers and the room's effects (a rolling band, sparks,
// static) after them. The only light on the singers is cold CRT green on one edge and tube amber
// on the other.
// =================================================================================================
var ROOM = {
  wall: ['#0a100c', '#182019'], metal: ['#1c201e', '#3a403c', '#727a74'], crt: '#5aff9a', tube: '#ffaa3a',
  floor: ['#1e201e', '#0a0b0a'], machines: [], haze: 0.3, hazeCol: '#5aff9a', band: 0.5, key: [0, 1, 2, 3, 4, 5]
};
var CABLES = ['#c82a2a', '#2a6ad0', '#e8c030', '#2aa04a', '#e0e0e0', '#d05ab0'];
// Each machine: draw (once, in the backdrop) and live (every frame, before the singers).
var MACHINE = {
  rack: {
    draw: function (ctx, PX, m, P) {
      PX.rect(ctx, m.x, m.y, m.w, m.h, '#0a0c0b');
      PX.rect(ctx, m.x, m.y, 2, m.h, P.metal[1]); PX.rect(ctx, m.x + m.w - 2, m.y, 2, m.h, P.metal[1]);
      for (var u = m.y + 2; u + 6 < m.y + m.h; u += 8) {
        PX.rect(ctx, m.x + 2, u, m.w - 4, 6, P.metal[0]);
        PX.rect(ctx, m.x + 2, u, m.w - 4, 1, P.metal[1]);
        PX.rect(ctx, m.x + 4, u + 2, 2, 2, P.metal[2]); PX.rect(ctx, m.x + 8, u + 2, 2, 2, P.metal[2]);
        PX.rect(ctx, m.x + 12, u + 3, Math.max(1, m.w - 20), 1, '#000000');
      }
    },
    live: function (ctx, vt, m, P) {
      for (var u = m.y + 2, k = 0; u + 6 < m.y + m.h; u += 8, k++) {
        var on = (k * 7 + vt * 3 + m.x) % 5 < 2;
        K.rect(ctx, m.x + m.w - 6, u + 2, 2, 1, on ? (k % 3 ? P.crt : '#ff4a3a') : '#1a2a1e');
        if ((k + vt) % 4 === 0) K.rect(ctx, m.x + m.w - 6, u + 4, 2, 1, P.tube);
      }
    }
  },
  scope: {
    draw: function (ctx, PX, m, P) {
      PX.rect(ctx, m.x, m.y, m.w, m.h, P.metal[1]);
      PX.rect(ctx, m.x, m.y, m.w, 1, P.metal[2]);
      PX.rect(ctx, m.x + 2, m.y + 2, m.w - 4, m.h - 5, '#020c06');
      for (var gx = m.x + 4; gx < m.x + m.w - 3; gx += 4) for (var gy = m.y + 3; gy < m.y + m.h - 3; gy += 3) PX.rect(ctx, gx, gy, 1, 1, '#0c3a1c');
      PX.rect(ctx, m.x + 3, m.y + m.h - 2, 2, 1, P.metal[2]); PX.rect(ctx, m.x + m.w - 5, m.y + m.h - 2, 2, 1, P.metal[2]);
    },
    live: function (ctx, vt, m, P) {
      var sx = m.x + 2, sw = m.w - 4, cy = m.y + 2 + (m.h - 5) / 2, amp = (m.h - 7) / 2;
      var ph = m.still ? 0 : vt * (m.speed || 0.9);
      K.rect(ctx, sx, m.y + 2, sw, m.h - 5, P.crt, 0.06);
      ctx.fillStyle = P.crt;
      for (var x = 0; x < sw; x++) {
        var u = (x / sw) * (m.f || 2) * Math.PI * 2 + ph, v;
        if (m.wave === 'square') v = Math.sin(u) >= 0 ? 0.8 : -0.8;
        else if (m.wave === 'saw') v = ((u / (Math.PI * 2)) % 1) * 1.6 - 0.8;
        else if (m.wave === 'noise') v = (K.bayer(x * 3 + vt, vt * 7 + x) - 0.5) * 1.8;
        else v = Math.sin(u);
        ctx.fillRect(sx + x, Math.round(cy - v * amp), 1, 1);
      }
    }
  },
  tape: {
    draw: function (ctx, PX, m, P) {
      PX.rect(ctx, m.x, m.y, m.w, m.h, P.metal[1]);
      PX.rect(ctx, m.x, m.y, m.w, 1, P.metal[2]);
      var r = m.r || 8;
      [m.x + r + 1, m.x + m.w - r - 1].forEach(function (cx) {
        K.disc(ctx, cx, m.y + r + 2, r, '#9a9e98');
        K.disc(ctx, cx, m.y + r + 2, r - 2, '#3a2416');
        K.disc(ctx, cx, m.y + r + 2, 2, P.metal[0]);
      });
      PX.rect(ctx, m.x + m.w / 2 - 3, m.y + 2 * r + 4, 6, 4, '#141614');
      K.line(ctx, m.x + 2, m.y + r + 4, m.x + m.w / 2 - 3, m.y + 2 * r + 5, '#2a1a10');
      K.line(ctx, m.x + m.w - 3, m.y + r + 4, m.x + m.w / 2 + 3, m.y + 2 * r + 5, '#2a1a10');
      if (m.h > 2 * r + 16) {
        PX.rect(ctx, m.x + 4, m.y + m.h - 9, 10, 6, '#e8dcb0'); PX.rect(ctx, m.x + m.w - 14, m.y + m.h - 9, 10, 6, '#e8dcb0');
      }
    },
    live: function (ctx, vt, m, P) {
      var r = m.r || 8;
      [m.x + r + 1, m.x + m.w - r - 1].forEach(function (cx, side) {
        var cy = m.y + r + 2;
        for (var k = 0; k < 3; k++) {
          var a = vt * (m.speed || 0.7) * (side ? 1.15 : 1) + k * Math.PI * 2 / 3;
          K.line(ctx, cx + Math.cos(a) * 2, cy + Math.sin(a) * 2, cx + Math.cos(a) * (r - 1), cy + Math.sin(a) * (r - 1), '#c8ccc4');
        }
      });
      if (m.h > 2 * r + 16) {
        [m.x + 9, m.x + m.w - 9].forEach(function (px, s) {
          var a = -2.4 + 0.8 * (0.5 + 0.5 * Math.sin(vt * 1.3 + s * 2));
          K.line(ctx, px, m.y + m.h - 3, px + Math.cos(a) * 5, m.y + m.h - 3 + Math.sin(a) * 5, '#1a1010');
        });
      }
    }
  },
  patch: {
    draw: function (ctx, PX, m, P) {
      PX.rect(ctx, m.x, m.y, m.w, m.h, '#0a0a0c');
      PX.rect(ctx, m.x, m.y, m.w, 1, P.metal[2]);
      for (var y = m.y + 4; y < m.y + m.h - 2; y += 5) {
        for (var x = m.x + 2; x < m.x + m.w - 2; x += 4) { PX.rect(ctx, x, y, 2, 2, '#8a8e88'); PX.rect(ctx, x, y, 1, 1, '#000000'); }
      }
      // the cords, hung in loops below the bay
      var r = K.rng('patch ' + m.x + ' ' + m.w);
      for (var k = 0; k < (m.cords || 6); k++) {
        var x0 = m.x + 3 + Math.floor(r() * (m.w - 6)), x1 = m.x + 3 + Math.floor(r() * (m.w - 6));
        var y0 = m.y + 4 + 5 * Math.floor(r() * ((m.h - 6) / 5)), sag = 8 + Math.floor(r() * 18);
        var col = CABLES[k % CABLES.length];
        var lx = x0, ly = y0;
        for (var s = 1; s <= 16; s++) {
          var u = s / 16, px = x0 + (x1 - x0) * u, py = y0 + (m.y + m.h - y0 + sag) * 4 * u * (1 - u);
          K.line(ctx, lx, ly, px, py, col);
          lx = px; ly = py;
        }
      }
    },
    live: function (ctx, vt, m, P) {
      for (var x = m.x + 2, k = 0; x < m.x + m.w - 2; x += 8, k++) if ((k + vt) % 3 === 0 || (k * 5 + vt) % 7 === 0) K.rect(ctx, x, m.y + 1, 2, 1, k % 2 ? P.crt : P.tube);
    }
  },
  valve: {
    draw: function (ctx, PX, m, P) {
      PX.rect(ctx, m.x, m.y + m.h - 6, m.w, 6, P.metal[1]); PX.rect(ctx, m.x, m.y + m.h - 6, m.w, 1, P.metal[2]);
      for (var k = 0; k < (m.n || 4); k++) {
        var x = m.x + 3 + k * 8;
        PX.rect(ctx, x, m.y + 2, 6, m.h - 8, '#121816');
        PX.rect(ctx, x, m.y + 2, 1, m.h - 8, '#5a6a66'); PX.rect(ctx, x + 5, m.y + 2, 1, m.h - 8, '#3a4644');
        PX.rect(ctx, x + 1, m.y + 1, 4, 1, '#5a6a66'); PX.rect(ctx, x + 1, m.y + 2, 4, 2, '#8a9490');
        PX.rect(ctx, x, m.y + m.h - 8, 6, 2, '#0a0a0a');
      }
    },
    live: function (ctx, vt, m, P) {
      for (var k = 0; k < (m.n || 4); k++) {
        var x = m.x + 3 + k * 8, f = 0.55 + 0.35 * K.bayer(k + vt, vt * 3 + k);
        K.rect(ctx, x - 2, m.y, 10, m.h - 6, P.tube, 0.12 * f);
        K.rect(ctx, x + 2, m.y + 6, 2, m.h - 15, P.tube, f);
        K.rect(ctx, x + 1, m.y + 5, 4, 1, '#ffe0a0', f * 0.7);
      }
    }
  },
  meter: {
    draw: function (ctx, PX, m, P) {
      PX.rect(ctx, m.x - 1, m.y - 1, m.w + 2, m.h + 2, P.metal[1]);
      PX.rect(ctx, m.x, m.y, m.w, m.h, '#e8dcb0');
      for (var k = 0; k < 6; k++) PX.rect(ctx, m.x + 2 + Math.round(k * (m.w - 5) / 5), m.y + 2, 1, 1, k > 3 ? '#c02020' : '#2a2010');
    },
    live: function (ctx, vt, m, P) {
      var v = m.still !== undefined ? m.still : 0.4 + 0.35 * Math.sin(vt * 1.1 + m.x) + 0.1 * K.bayer(vt, m.x);
      var a = Math.PI * (1.2 + 0.6 * v);
      K.rect(ctx, m.x, m.y, m.w, m.h, P.tube, 0.15);
      K.line(ctx, m.x + m.w / 2, m.y + m.h - 1, m.x + m.w / 2 + Math.cos(a) * (m.h - 2), m.y + m.h - 1 + Math.sin(a) * (m.h - 2), '#1a1010');
    }
  },
  monitor: {
    draw: function (ctx, PX, m, P) {
      PX.rect(ctx, m.x, m.y, m.w, m.h, '#2a2c2a'); PX.rect(ctx, m.x, m.y, m.w, 1, P.metal[2]);
      PX.rect(ctx, m.x + 2, m.y + 2, m.w - 4, m.h - 6, '#050805');
      PX.rect(ctx, m.x + m.w - 5, m.y + m.h - 3, 2, 1, '#ff3a2a');
    },
    live: function (ctx, vt, m, P) {
      var x0 = m.x + 2, y0 = m.y + 2, w = m.w - 4, h = m.h - 6;
      if (m.show === 'bars' && vt % 16 < 9) {
        var bars = ['#c0c0c0', '#c0c000', '#00c0c0', '#00c000', '#c000c0', '#c00000', '#0000c0'];
        for (var b = 0; b < 7; b++) K.rect(ctx, x0 + Math.floor(b * w / 7), y0, Math.ceil(w / 7), h, bars[b]);
        return;
      }
      var r = K.rng('snow ' + (vt % 6));
      for (var k = 0; k < w * h / 3; k++) K.rect(ctx, x0 + Math.floor(r() * w), y0 + Math.floor(r() * h), 1, 1, r() < 0.5 ? '#d8e8dc' : '#6a7a6e');
    }
  },
  gen: {
    draw: function (ctx, PX, m, P) {
      PX.rect(ctx, m.x, m.y, m.w, m.h, P.metal[1]); PX.rect(ctx, m.x, m.y, m.w, 1, P.metal[2]);
      PX.rect(ctx, m.x + 2, m.y + 3, 18, 7, '#050805');
      digits(ctx, '1000', m.x + 3, m.y + 4, P.crt);
      K.disc(ctx, m.x + m.w - 6, m.y + 7, 3, P.metal[2]);
      PX.rect(ctx, m.x + m.w - 6, m.y + 4, 1, 3, '#1a1a1a');
    },
    live: function (ctx, vt, m, P) { if (vt % 8 < 6) { K.rect(ctx, m.x + 22, m.y + 4, 2, 2, '#ff3a2a'); K.rect(ctx, m.x + 21, m.y + 3, 4, 4, '#ff3a2a', 0.3); } }
  },
  glass: {
    draw: function (ctx, PX, m, P) {
      PX.rect(ctx, m.x - 1, m.y + m.h, m.w + 2, 3, P.metal[1]);
      K.ellipse(ctx, m.x + m.w / 2, m.y + 3, m.w / 2, 3, '#9adcd0', 0.35);
      PX.rect(ctx, m.x, m.y + 3, m.w, m.h - 3, '#9adcd0', 0.16);
      PX.rect(ctx, m.x, m.y + 3, 1, m.h - 3, '#c8fff0', 0.6); PX.rect(ctx, m.x + m.w - 1, m.y + 3, 1, m.h - 3, '#6aa89c', 0.6);
      PX.rect(ctx, m.x + 2, m.y + 4, 1, m.h - 8, '#ffffff', 0.5);
    },
    live: function (ctx, vt, m, P) {
      var y = m.y + m.h - 2 - ((vt * 3 + m.x) % (m.h - 4));
      K.rect(ctx, m.x + 1, y, m.w - 2, 1, '#e8fff8', 0.55);
      K.rect(ctx, m.x + 1, m.y + 3, m.w - 2, m.h - 3, P.crt, 0.05 + 0.04 * Math.sin(vt + m.x));
    }
  },
  vault: {
    draw: function (ctx, PX, m, P) {
      K.disc(ctx, m.x, m.y, m.r + 3, '#2a302c');
      K.disc(ctx, m.x, m.y, m.r, P.metal[2]);
      K.disc(ctx, m.x, m.y, m.r - 3, P.metal[1]);
      for (var k = 0; k < 6; k++) K.line(ctx, m.x, m.y, m.x + Math.cos(k * Math.PI / 3) * (m.r - 4), m.y + Math.sin(k * Math.PI / 3) * (m.r - 4), P.metal[2]);
      K.disc(ctx, m.x, m.y, 3, '#c8ccc4');
    },
    live: function () {}
  },
  shelf: {
    draw: function (ctx, PX, m, P) {
      var r = K.rng('shelf ' + m.x);
      for (var y = m.y; y < m.y + m.h; y += 12) {
        PX.rect(ctx, m.x, y + 10, m.w, 2, P.metal[1]);
        for (var x = m.x + 1; x < m.x + m.w - 3; x += 4) {
          var hh = 7 + Math.floor(r() * 3);
          PX.rect(ctx, x, y + 10 - hh, 3, hh, r() < 0.5 ? '#6a5a3a' : '#8a7a5a');
          PX.rect(ctx, x, y + 10 - hh + 2, 3, 1, '#e8dcb0');
        }
      }
    },
    live: function () {}
  },
  breaker: {
    draw: function (ctx, PX, m, P) {
      PX.rect(ctx, m.x, m.y, m.w, m.h, P.metal[1]); PX.rect(ctx, m.x, m.y, m.w, 1, P.metal[2]);
      for (var k = 0; k < 6; k++) {
        PX.rect(ctx, m.x + 3 + (k % 3) * 8, m.y + 4 + Math.floor(k / 3) * 12, 5, 8, '#141614');
        PX.rect(ctx, m.x + 4 + (k % 3) * 8, m.y + 5 + Math.floor(k / 3) * 12 + (k === 2 ? 4 : 0), 3, 3, k === 2 ? '#c02020' : '#d8d8d0');
      }
      // the scorch round channel 3
      K.disc(ctx, m.x + 22, m.y + 8, 5, '#000000', function (d) { return 0.7 * (1 - d); });
    },
    live: function (ctx, vt, m, P) { if (vt % 3 !== 1) K.rect(ctx, m.x + 20, m.y + 3, 5, 2, '#ff3a2a'); }
  }
};
function machineOf(entry) {
  var m = { kind: entry[0], x: entry[1], y: entry[2] };
  var more = entry[3] || {};
  for (var k in more) m[k] = more[k];
  var size = { rack: [22, 80], scope: [24, 18], tape: [36, 44], patch: [44, 22], valve: [35, 22], meter: [14, 8], monitor: [30, 24], gen: [30, 12], glass: [10, 22], shelf: [40, 36], breaker: [28, 30] }[m.kind] || [0, 0];
  if (m.w === undefined) m.w = size[0];
  if (m.h === undefined) m.h = size[1];
  return m;
}
// The room's effects after the singers.
function rollingBand(ctx, vt, colour, strength) {
  if (!(strength > 0)) return;
  ctx.globalAlpha = 0.14 * strength;
  ctx.drawImage(bandSprite(colour, 14), 0, (vt * 5) % 150 - 18);
  ctx.globalAlpha = 1;
}
function staticNoise(ctx, vt, n, alpha) {
  var r = K.rng('room static ' + (vt % 12));
  for (var k = 0; k < n; k++) K.rect(ctx, Math.floor(r() * W), Math.floor(r() * H), 1 + (r() < 0.25 ? 1 : 0), 1, r() < 0.55 ? '#d8ffe8' : '#000000', alpha * (0.4 + 0.6 * r()));
}
// A burst of sparks from (x, y) every period frames, falling under gravity.
function sparks(ctx, vt, x, y, period, n, colour) {
  var f = vt % period, burstNo = Math.floor(vt / period);
  if (f > 5) return;
  var r = K.rng('sparks ' + (burstNo % 5));
  for (var k = 0; k < n; k++) {
    var vx = (r() - 0.5) * 7, vy = -1 - r() * 4;
    var px = x + vx * f, py = y + vy * f + 0.8 * f * f;
    K.rect(ctx, Math.round(px), Math.round(py), 1, 1, k % 3 ? colour : '#ffffff', 1 - f * 0.15);
  }
  if (f < 2) K.disc(ctx, x, y, 4 - 2 * f, '#ffffff', function (d) { return 0.9 * (1 - d); });
}

function machineRoom(bank, row, j) {
  var P = opts(ROOM, row);
  var ms = P.machines.map(machineOf);
  var hz = hazeBands(row.id + ' haze', 2, 30, 104);
  var V = {
    outline: [4, 10, 8], sparkle: '#b8ffd0', twinkle: true,
    // the fill in shadow; only the rims are lit
    col: function (role, b) {
      var l = L(b), k = role === 1 ? 0.5 : 0.22;
      return [l * 0.12 + b[0] * k * 0.5 + 6, l * 0.14 + b[1] * k * 0.5 + 10, l * 0.14 + b[2] * k * 0.5 + 12];
    },
    rim: rims(P.key, P.crt, P.tube, 0.8, 0.55, 0)
  };
  return record(bank, row, j, {
    V: V, place: K.standing(-3),
    backdrop: function (ctx, PX) {
      PX.vgrad(ctx, 0, 0, W, 104, [[0, P.wall[0]], [1, P.wall[1]]]);
      // block wall, pipes and conduit along the ceiling
      for (var y = 12; y < 104; y += 8) {
        PX.rect(ctx, 0, y, W, 1, '#000000', 0.25);
        for (var x = (y / 8) % 2 ? 0 : 12; x < W; x += 24) PX.rect(ctx, x, y - 7, 1, 7, '#000000', 0.2);
      }
      PX.rect(ctx, 0, 0, W, 4, '#2a302c'); PX.rect(ctx, 0, 3, W, 1, '#4a524c');
      PX.rect(ctx, 0, 6, W, 2, '#3a2a1a'); PX.rect(ctx, 0, 6, W, 1, '#6a4a2a');
      for (x = 10; x < W; x += 40) PX.rect(ctx, x, 4, 2, 4, '#1a1e1c');
      if (P.back) P.back(ctx, PX, P);
      ms.forEach(function (m) { MACHINE[m.kind].draw(ctx, PX, m, P); });
      // the concrete floor and its cables
      PX.vgrad(ctx, 0, 104, W, 14, [[0, P.floor[0]], [1, P.floor[1]]]);
      PX.rect(ctx, 0, 104, W, 1, '#3a403c');
      var r = K.rng(row.id + ' cables');
      for (var k = 0; k < 5; k++) {
        var y0 = 107 + Math.floor(r() * 9), c = CABLES[k];
        for (x = 0; x < W; x += 2) PX.rect(ctx, x, y0 + Math.round(Math.sin(x / (14 + k * 3) + k) * 2), 2, 1, c, 0.5);
      }
      // the glow of the screens and the tubes on the wall behind them
      ms.forEach(function (m) {
        var glow = m.kind === 'valve' ? P.tube : m.kind === 'scope' || m.kind === 'monitor' || m.kind === 'glass' ? P.crt : null;
        if (!glow) return;
        for (var g = 3; g >= 1; g--) PX.rect(ctx, m.x - 3 * g, m.y - 2 * g, m.w + 6 * g, m.h + 4 * g, glow, 0.035);
      });
    },
    render: function (ctx, PX, vt, singers, size, env) {
      ctx.drawImage(env.bg, 0, 0);
      for (var k = 0; k < ms.length; k++) MACHINE[ms[k].kind].live(ctx, vt, ms[k], P);
      if (P.extra && P.extra.behind) P.extra.behind(ctx, vt, env, P);
      K.drawSingers(ctx, this, singers, vt);
      haze(ctx, hz, vt, P.hazeCol, 0.06 * P.haze);
      if (P.extra && P.extra.front) P.extra.front(ctx, vt, env, P, singers, this);
      rollingBand(ctx, vt, P.crt, P.band);
    }
  });
}
var MR = {
  // print-through: faint early copies of the six on the tape, drifting
  ghost: {
    front: function (ctx, vt, env, P, singers, rec) {
      if (env.flat) return;
      ctx.globalAlpha = 0.16;
      for (var i = 0; i < 6; i++) {
        if (!singers[i]) continue;
        var p = rec.place(i, vt);
        ctx.drawImage(singers[i], p.x - 5 - (vt % 4), p.y - 1);
      }
      ctx.globalAlpha = 1;
      staticNoise(ctx, vt, 40, 0.3);
    }
  },
  // frost creeps in from the corners; the cold air drifts along the floor
  cold: {
    front: function (ctx, vt) {
      for (var k = 0; k < 5; k++) {
        var x = (k * 70 + vt * 3) % 360 - 40;
        K.ellipse(ctx, x, 100 + (k % 2) * 4, 26, 3, '#d8f0ff', 0.08);
      }
    }
  },
  // the fault: sparks off channel 3, the room's light dropping out
  fault: {
    front: function (ctx, vt, env, P) {
      sparks(ctx, vt, 262, 49, 5, 18, '#ffd060');
      if (vt % 7 === 3 || vt % 11 === 5) K.rect(ctx, 0, 0, W, H, '#000000', 0.35);
    }
  },
  // the tubes' glow breathes on the room
  tubes: {
    front: function (ctx, vt, env, P) { K.rect(ctx, 0, 60, W, 58, P.tube, 0.04 + 0.03 * Math.sin(vt * 0.8)); }
  },
  // no signal: snow over everything and a tear that runs down the picture
  lost: {
    front: function (ctx, vt, env) {
      staticNoise(ctx, vt, 160, 0.45);
      if (env.flat) return;
      var y = (vt * 9) % 130 - 6;
      ctx.drawImage(ctx.canvas, 0, y, W, 4, 3 + (vt % 3), y, W, 4);
    }
  },
  // glass: glints climb the jars and ring out
  glass: {
    front: function (ctx, vt, env, P) {
      P.machines.forEach(function (s, n) {
        if (s[0] !== 'glass' || (vt + n) % 4) return;
        glint(ctx, s[1] + 5, s[2] + 2, '#e8fff8', 2, 0.7);
      });
    }
  }
};
// Cold Storage's frosted corners.
function frost(ctx) {
  K.pixels(ctx, 0, 0, W, 104, function (x, y) {
    var d = Math.min(Math.hypot(x, y), Math.hypot(W - x, y));
    var a = Math.max(0, 1 - d / 46);
    return a > K.bayer(x, y) ? [200, 230, 240] : null;
  });
}

// =================================================================================================
// Bank 4: the club at two in the morning. LED bars, haze, a mirrorball, a wet floor that
// reflects the singers; in one show a giant purple silhouette of one singer on the back wall.
// Singers: purple fill with magenta and cyan rims.
// =================================================================================================
var CLUB = {
  wall: ['#06020c', '#160624'], led: ['#ff3ad0', '#3af0ff', '#9a5aff'], floor: ['#1c0a2a', '#040208'],
  haze: 0.6, hazeCol: '#b04aff', ball: true, ballX: 149, ballLit: true, bars: 'chase', barA: 1, barXs: [1, 49, 99, 149, 199, 249, 296], reflect: 0.26, giant: null, key: [0, 1, 2, 3, 4, 5],
  magenta: '#ff4ad8', cyan: '#4af0ff'
};
var SEGS = 26, GIANT_TOP = 9;
// How lit segment s (0 at the bottom) of bar b is at frame vt, 0 ... 1, by the show's pattern.
function segment(kind, b, s, vt) {
  switch (kind) {
    case 'chase': return (((s + b * 3 - vt * 2) % 8) + 8) % 8 < 3 ? 1 : 0.15;
    case 'pulse': return 0.25 + 0.75 * (0.5 + 0.5 * Math.sin(vt * 0.8 + b * 0.5 - s * 0.05));
    case 'meter': return s < SEGS * (0.3 + 0.6 * K.bayer(b * 5 + vt, vt * 3 + b)) ? 1 : 0.1;
    case 'wave': return s < SEGS * (0.5 + 0.4 * Math.sin(vt * 0.6 + b * 0.9)) ? 0.9 : 0.1;
    case 'strobe': return vt % 4 === 0 ? 1 : 0.08;
    default: return 0.12;
  }
}
// A flat silhouette of a singer at a scale, painted once.
function silhouette(i, scale, colour) {
  var sp = E.rasterise(CAST[i], scale);
  var img = E.paint(sp, { outline: null, sparkle: null, blush: false, col: function () { return rgb(colour); }, dark: 1, light: 1, eye: colour });
  var d = img.data, c = rgb(colour);
  for (var p = 0; p < d.length; p += 4) if (d[p + 3]) { d[p] = c[0]; d[p + 1] = c[1]; d[p + 2] = c[2]; }
  var top = 0;
  while (top < sp.h - 1 && !sp.role.slice(top * sp.w, (top + 1) * sp.w).some(function (r) { return r >= 0; })) top++;
  return { cv: E.toCanvas(img), feet: sp.feetRow, top: top };
}
var balls = {};
function ballSprite(r, f) {
  var key = r + '|' + f;
  return balls[key] || (balls[key] = K.pixelCanvas(2 * r + 1, 2 * r + 1, function (px, py) {
    var x = px - r, y = py - r;
    if (x * x + y * y > r * r) return null;
    var edge = (x + 40) % 2 === 0 && (y + 40) % 2 === 0;
    var face = Math.floor((x + 40 + f) / 2) + Math.floor((y + 40) / 2);
    var g = edge ? 70 : Math.round((face % 3 === 0 ? 235 : 130) * (0.6 + 0.4 * (-x - y) / (2 * r)));
    return [g, g - 10, g + 24];
  }));
}

function club(bank, row, j) {
  var P = opts(CLUB, row);
  var hz = hazeBands(row.id + ' haze', 4, 10, 104);
  var flecks = (function () {
    var r = K.rng(row.id + ' flecks'), out = [];
    for (var k = 0; k < 36; k++) out.push({ x: Math.floor(r() * W), y: 14 + Math.floor(r() * 84), c: Math.floor(r() * 3), ph: Math.floor(r() * 4) });
    return out;
  })();
  var V = {
    outline: [20, 4, 30], sparkle: '#ffd8ff', twinkle: true,
    // purple fill: each role's colour pulled towards a purple of its own lightness
    col: function (role, b) {
      var l = L(b), k = role === 1 ? 0.4 : 0.18, m = 1 - k;
      return [b[0] * k + (l * 0.46 + 16) * m, b[1] * k + (l * 0.2 + 6) * m, b[2] * k + (l * 0.8 + 40) * m];
    },
    rim: rims(P.key, P.magenta, P.cyan, 0.75, 0.45, 0.06)
  };
  return record(bank, row, j, {
    V: V, place: K.standing(-3),
    backdrop: function (ctx, PX) {
      PX.vgrad(ctx, 0, 0, W, 104, [[0, P.wall[0]], [1, P.wall[1]]]);
      // acoustic panels on the back wall
      for (var x = 6; x < W; x += 50) PX.rect(ctx, x, 16, 36, 70, '#000000', 0.22);
      if (P.giant) {
        var g = silhouette(P.giant[0], 0.25 * 1.26, P.giant[1] || '#7a2ac0');
        ctx.globalAlpha = 0.5;
        // taller than the room: the head just under the ceiling strip, the shins behind the floor
        ctx.drawImage(g.cv, Math.round(150 - g.cv.width / 2), GIANT_TOP - g.top);
        ctx.globalAlpha = 1;
      }
      // the LED bars' housings and a strip along the ceiling
      P.barXs.forEach(function (bx) { PX.rect(ctx, bx - 1, 12, 5, 3 * SEGS + 3, '#0a0610'); });
      PX.rect(ctx, 0, 0, W, 6, '#0a0610'); PX.rect(ctx, 0, 6, W, 1, '#2a1a3a');
      if (P.ball) PX.rect(ctx, P.ballX, 6, 1, 4, '#5a5a6a');
      // the wet floor
      PX.vgrad(ctx, 0, 104, W, 14, [[0, P.floor[0]], [1, P.floor[1]]]);
      PX.rect(ctx, 0, 104, W, 1, '#3a1a4a');
      var r = K.rng(row.id + ' puddles');
      for (var k = 0; k < 14; k++) PX.rect(ctx, Math.floor(r() * W), 107 + Math.floor(r() * 10), 6 + Math.floor(r() * 18), 1, '#8a6aaa', 0.25);
      if (P.back) P.back(ctx, PX, P);
    },
    render: function (ctx, PX, vt, singers, size, env) {
      ctx.drawImage(env.bg, 0, 0);
      // the LED bars, their glow on the wall and their smear in the wet floor
      for (var b = 0; b < P.barXs.length; b++) {
        var bx = P.barXs[b], col = P.led[b % P.led.length], lit = 0;
        ctx.fillStyle = col;
        for (var s = 0; s < SEGS; s++) {
          var v = segment(P.bars, b, s, vt) * P.barA;
          lit += v;
          ctx.globalAlpha = v;
          ctx.fillRect(bx, 12 + 3 * (SEGS - 1 - s), 3, 2);
        }
        ctx.globalAlpha = 1;
        PX.rect(ctx, bx - 5, 12, 13, 3 * SEGS, col, 0.05 * lit / SEGS);
        PX.rect(ctx, bx, 106, 3, 10, col, 0.3 * lit / SEGS);
      }
      // the ceiling strip chases
      for (var x = 2, k = 0; x < W; x += 6, k++) PX.rect(ctx, x, 2, 3, 2, P.led[k % P.led.length], (k + vt) % 4 === 0 ? 1 : 0.2);
      if (P.extra && P.extra.behind) P.extra.behind(ctx, vt, env, P);
      if (P.ball) {
        // the mirrorball (hung off-centre where the show has something in the middle; still and
        // unlit once the lights are off)
        for (var f = 0; P.ballLit && f < flecks.length; f++) {
          var fl = flecks[f];
          if ((vt + fl.ph) % 4 < 2) PX.rect(ctx, (fl.x + vt * 3) % W, fl.y, 1, 1, fl.c ? P.led[fl.c % P.led.length] : '#ffffff', 0.85);
        }
        ctx.drawImage(ballSprite(5, P.ballLit ? vt % 6 : 0), P.ballX - 5, 9);
      }
      haze(ctx, hz, vt, P.hazeCol, 0.07 * P.haze);
      K.reflections(ctx, this, singers, vt, env, 105, function () { return -3; }, P.reflect);
      K.drawSingers(ctx, this, singers, vt);
      if (P.extra && P.extra.front) P.extra.front(ctx, vt, env, P);
    }
  });
}
// Smoke: dithered puffs, one canvas per size, drawn once.
var puffs = {};
function puff(r) {
  return puffs[r] || (puffs[r] = K.pixelCanvas(2 * r + 1, r + 1, function (x, y) {
    var dx = (x - r) / r, dy = (y - r) / r, d = Math.sqrt(dx * dx + dy * dy);
    return d < 1 && 0.9 * (1 - d) > K.bayer(x, y) ? [200, 170, 230] : null;
  }));
}
var AP = {
  // the clock on the wall, its colon blinking
  clock: {
    behind: function (ctx, vt) {
      K.rect(ctx, 136, 8, 28, 9, '#0a0208'); K.rect(ctx, 136, 8, 28, 1, '#3a1a3a');
      digits(ctx, vt % 4 < 2 ? '2:04' : '2 04', 140, 10, '#ff3a6a');
    }
  },
  // the smoke machine: puffs rolling across the floor from the left
  smoke: {
    front: function (ctx, vt) {
      for (var k = 0; k < 7; k++) {
        var r = 8 + (k * 5) % 12, x = (k * 53 + vt * (2 + k % 3)) % 360 - 40;
        ctx.globalAlpha = 0.32;
        ctx.drawImage(puff(r), x - r, 104 - r + (k % 3) * 3);
      }
      ctx.globalAlpha = 1;
    }
  },
  // the strobe: a white flash on every fourth frame
  strobe: { front: function (ctx, vt) { if (vt % 4 === 0) K.rect(ctx, 0, 0, W, H, '#f4f0ff', 0.34); } },
  // the back room's one bare bulb, swinging on its cord
  bulb: {
    behind: function (ctx, vt) {
      var bx = 150 + Math.round(9 * Math.sin(vt * 0.7));
      K.line(ctx, 150, 6, bx, 18, '#2a2024');
      K.cone(ctx, bx, 20, 104, 0.6, '#ffb070', 0.07);
      K.rect(ctx, bx - 3, 17, 7, 7, '#ffd8a0', 0.3);
      K.rect(ctx, bx - 1, 19, 3, 3, '#fff4d0');
    }
  },
  // ad-libs: a neon scribble flares over each keyed singer in turn
  adlib: {
    front: function (ctx, vt, env, P) {
      var i = P.key[Math.floor(vt / 2) % P.key.length], x = 50 * i + 34, y = 8;
      var col = P.led[i % P.led.length];
      for (var k = 0; k < 7; k++) K.line(ctx, x + k * 2, y + (k % 2 ? 0 : 4), x + k * 2 + 2, y + (k % 2 ? 4 : 0), col, vt % 2 ? 0.7 : 1);
      K.rect(ctx, x + 16, y - 1, 2, 6, col); K.rect(ctx, x + 16, y + 7, 2, 2, col);
    }
  },
  // the subs either side throb with the octave below
  subs: {
    behind: function (ctx, vt) {
      var s = vt % 2;
      [12, 288].forEach(function (x) {
        K.rect(ctx, x - 11, 70, 22, 34, '#0a060e'); K.rect(ctx, x - 11, 70, 22, 1, '#3a2a4a');
        K.disc(ctx, x, 88, 8 + s, '#2a1a3a');
        K.disc(ctx, x, 88, 4, '#4a3a5a');
        if (!s) K.disc(ctx, x, 88, 11, '#b06aff', function (d) { return d > 0.8 ? 0.7 : 0; });
      });
    }
  },
  // neon rain, and rings where it lands in the wet floor
  rain: {
    front: function (ctx, vt, env, P) {
      var r = K.rng('neon rain');
      for (var k = 0; k < 44; k++) {
        var x = Math.floor(r() * (W + 30)), v = 7 + Math.floor(r() * 5), y = (Math.floor(r() * 120) + vt * v) % 120 - 6, c = P.led[k % P.led.length];
        K.line(ctx, x - Math.floor(y / 4), y, x - Math.floor(y / 4) - 1, y + 4, c, 0.6);
      }
      for (k = 0; k < 6; k++) {
        var f = (vt + k * 3) % 5, px = Math.floor(r() * W), py = 108 + Math.floor(r() * 8);
        K.ellipse(ctx, px, py, 1 + f * 2, 1, P.led[k % P.led.length], 0.45 - f * 0.08);
      }
    }
  },
  // the coat check's hatch: its lamp flickers and the number turns over
  coats: {
    behind: function (ctx, vt) {
      var on = vt % 9 !== 4;
      K.rect(ctx, 232, 26, 36, 30, on ? '#ffcf8a' : '#a07a50', 0.35);
      digits(ctx, vt % 24 < 12 ? '112' : '113', 243, 16, '#ff3a6a');
    }
  },
  // the last song: a big ball, beams sweeping, confetti coming down
  last: {
    behind: function (ctx, vt, env, P) {
      for (var k = 0; k < 6; k++) {
        var a = Math.sin(vt * 0.3 + k * 1.1) * 1.1, tx = 150 + Math.sin(a) * 170, ty = 16 + Math.cos(a) * 110;
        K.poly(ctx, [[150, 16], [tx - 12, ty], [tx + 12, ty]], P.led[k % P.led.length], 0.12);
      }
      ctx.drawImage(ballSprite(8, vt % 6), 142, 8);
    },
    front: function (ctx, vt, env, P) {
      var r = K.rng('last confetti');
      for (var k = 0; k < 50; k++) {
        var x = Math.floor(r() * W), v = 2 + r() * 3, y = (r() * 118 + vt * v) % 118;
        K.rect(ctx, x + Math.round(Math.sin(vt * 0.6 + k) * 2), Math.floor(y), (k + vt) % 3 ? 2 : 1, (k + vt) % 3 ? 1 : 2, P.led[k % P.led.length]);
      }
    }
  },
  // daylight: dust turning in the light from the open doors
  daylight: {
    front: function (ctx, vt) {
      var r = K.rng('daylight dust');
      for (var k = 0; k < 30; k++) {
        var y = 40 + Math.floor(r() * 64), x = 128 + Math.floor(r() * 44) + Math.floor((y - 40) * (r() - 0.5));
        if ((vt + k) % 5) K.rect(ctx, x + Math.round(Math.sin(vt * 0.4 + k) * 2), y - (vt % 6), 1, 1, '#ffffff', 0.7);
      }
    }
  }
};
// The back room's bead curtain and exit sign; the coat check's hatch; the open doors at dawn.
function backRoom(ctx, PX) {
  for (var x = 4; x < 40; x += 3) for (var y = 14; y < 100; y += 3) PX.rect(ctx, x, y + (x % 2), 1, 2, '#8a2a4a');
  PX.rect(ctx, 258, 14, 24, 9, '#0a2a14'); PX.rect(ctx, 259, 15, 22, 7, '#2aff6a', 0.8);
  PX.rect(ctx, 254, 10, 32, 17, '#2aff6a', 0.12);
}
function hatch(ctx, PX) {
  PX.rect(ctx, 228, 22, 44, 40, '#2a1408'); PX.rect(ctx, 232, 26, 36, 30, '#6a4a2a');
  var cols = ['#3a2a4a', '#6a1a2a', '#1a2a4a', '#4a3a1a', '#2a2a2a', '#5a1a5a'];
  for (var k = 0; k < 6; k++) { PX.rect(ctx, 234 + k * 6, 30, 5, 18, cols[k]); PX.rect(ctx, 235 + k * 6, 28, 3, 2, '#c8c8c8'); }
  PX.rect(ctx, 232, 27, 36, 1, '#8a8a8a');
  PX.rect(ctx, 226, 56, 48, 4, '#8a5a2a'); PX.rect(ctx, 226, 56, 48, 1, '#d8a060');
  PX.rect(ctx, 240, 14, 20, 9, '#0a0208');
}
function doors(ctx, PX) {
  PX.rect(ctx, 128, 34, 44, 70, '#2a1a3a');
  PX.vgrad(ctx, 131, 37, 38, 67, [[0, '#fff2d8'], [0.6, '#bfe0ff'], [1, '#ffe8c8']]);
  PX.rect(ctx, 131, 37, 6, 67, '#3a2a4a'); PX.rect(ctx, 163, 37, 6, 67, '#3a2a4a');
  K.poly(ctx, [[137, 104], [163, 104], [220, 118], [80, 118]], '#fff2d8', 0.3);
  K.poly(ctx, [[131, 40], [169, 40], [200, 104], [100, 104]], '#fff2d8', 0.08);
}

// =================================================================================================
// The forty shows, in show order (16 ... 55). Each row: id, name, frame rate, tags, the overlay
// label [text, spot, style], the singers the key light finds, and the options that make the show
// its own (palette, props, light strengths, an extra layer).
// =================================================================================================
var HORNS = { // horns on stands between the singers
  stabs: [[6, 'tpt'], [100, 'sax'], [150, 'tpt'], [200, 'sax'], [292, 'tpt']],
  line: [[6, 'tpt'], [50, 'tpt'], [100, 'tpt'], [150, 'tpt'], [200, 'tpt'], [250, 'tpt'], [292, 'tpt']],
  bells: [[6, 'bell'], [50, 'bell'], [100, 'bell'], [150, 'bell'], [200, 'bell'], [250, 'bell'], [294, 'bell']],
  bones: [[6, 'bone'], [100, 'tpt'], [200, 'tpt'], [294, 'bone']],
  baris: [[6, 'bari'], [150, 'sax'], [250, 'bari'], [294, 'bari']],
  mixed: [[6, 'bone'], [50, 'tpt'], [100, 'sax'], [200, 'sax'], [250, 'tpt'], [294, 'bone']]
};
var BANKS = [
  { pack: 1, first: 15, build: bandstand, style: 'gold', title: 'The Horn Section', desc: 'A television bandstand: a brass shell, horns on stands and a hard key.', rows: [
    { id: 'hs1', name: 'Brass Stabs', fps: 8, tags: ['WARM', 'TIGHT'], label: ['STABS · 4 HORNS', 'br'], key: [0, 1, 2, 3],
      horns: HORNS.stabs, extra: HS.stabs },
    { id: 'hs2', name: 'Horn Line', fps: 5, tags: ['CLASSIC', 'WARM'], label: ['THE HORN LINE', 'tl'], key: [0, 1, 2, 4],
      sky: ['#050914', '#0e1a36'], panel: ['#0a1438', '#1a2a60'], chase: true, horns: HORNS.line, haze: 0.3, extra: HS.line },
    { id: 'hs3', name: 'Fanfare', fps: 6, tags: ['BRIGHT', 'HUGE'], label: ['FANFARE', 'bc'], keyA: 0.2,
      sky: ['#12051c', '#2a0c3a'], panel: ['#2a0c40', '#4a1a6a'], shell: ['#6a4210', '#c8922e', '#fff0a0'], chase: true, horns: HORNS.bells, back: banners, haze: 0.7, extra: HS.fanfare },
    { id: 'hs4', name: 'The Doit', fps: 8, tags: ['WARM', 'SWEET'], label: ['↑ DOIT', 'tr', 'amber'], key: [0, 1, 3],
      sky: ['#03121a', '#08282e'], panel: ['#062a30', '#0e4a50'], horns: HORNS.bones, motes: 40, extra: HS.doit },
    { id: 'hs5', name: 'Falls', fps: 8, tags: ['WARM', 'LUSH'], label: ['↓ FALL', 'tr', 'amber'], key: [0, 1, 2, 5],
      sky: ['#16040e', '#300a22'], panel: ['#44082e', '#74184e'], shell: ['#5a2a10', '#a8622a', '#f0b060'], horns: HORNS.stabs, haze: 0.9, extra: HS.falls },
    { id: 'hs6', name: 'Harmon Mute', fps: 5, tags: ['TIGHT', 'SOLO'], label: ['HARMON · STEM OUT', 'bl', 'white'], key: [1, 2, 3],
      sky: ['#0a0408', '#1a0a14'], panel: ['#2a1020', '#4a2038'], shell: ['#33200a', '#6a4a1c', '#b8903c'], rim: '#e8c880', keyA: 0.2, up: 0.25, haze: 1,
      mutes: true, horns: [[6, 'tpt'], [294, 'tpt']], reflect: 0.12, extra: HS.harmon },
    { id: 'hs7', name: 'Bari Bottom', fps: 5, tags: ['WARM', 'HUGE'], label: ['BARI · BOTTOM', 'bl', 'amber'], key: [2, 3, 4, 5],
      sky: ['#120804', '#281206'], panel: ['#2a1206', '#4a2410'], shell: ['#4a1e08', '#9a5424', '#e8a060'], up: 1, upCol: '#ff8a30', horns: HORNS.baris, extra: HS.bari },
    { id: 'hs8', name: 'Section Shake', fps: 8, tags: ['WARM', 'WIDE'], label: ['SHAKE', 'bc'],
      sky: ['#03120a', '#082814'], panel: ['#06281a', '#0e4a2a'], chase: true, horns: HORNS.mixed, motes: 30, extra: HS.shake },
    { id: 'hs9', name: 'Bell Up', fps: 6, tags: ['BRIGHT', 'WARM'], label: ['BELLS UP', 'tr'], key: [0, 1, 2, 4],
      sky: ['#05101e', '#10284a'], panel: ['#103a7a', '#2a5ab0'], shell: ['#6a4010', '#d09a34', '#fff4b0'], keyCol: '#ffffff', horns: HORNS.bells, reflect: 0.24, extra: HS.bells },
    { id: 'hs10', name: 'Big Hit', fps: 8, tags: ['HUGE', 'BRIGHT'], label: ['BIG HIT · 6/6', 'bc'], keyA: 0.2,
      sky: ['#2a0a06', '#5a1a0a'], panel: ['#b8a480', '#e8dcc0'], chase: true, horns: HORNS.mixed, haze: 0.8, motes: 36, extra: HS.hit }
  ] },
  { pack: 2, first: 25, build: hall, style: 'sunset', plate: 'ovl-plaque', title: 'The Revival', desc: 'A gospel hall at ten in the morning: glass, plaster and gold, a full house.', rows: [
    { id: 'rv1', name: 'Revival Tent', fps: 4, tags: ['GOSPEL', 'HUGE'], label: ['REVIVAL TENT · 10:40 AM', 'tl'],
      tent: true, wall: ['#f4ead0', '#e8c88a'], robe: ['#2a5a8a', '#f0d070'], organ: false, rows: 2, extra: RV.tent },
    { id: 'rv2', name: 'Amen Corner', fps: 4, tags: ['GOSPEL', 'WARM'], label: ['AMEN CORNER', 'tr'], key: [0, 1, 2, 4],
      windows: 'pair', wall: ['#f0dcc0', '#d0a888'], robe: ['#7a1a34', '#e8c060'], fans: true, organ: 'side' },
    { id: 'rv3', name: 'Choir Loft', fps: 4, tags: ['CHOIR', 'HUGE'], label: ['CHOIR LOFT · 6 UP', 'tl'],
      wall: ['#e4e0d0', '#b8b0a0'], robe: ['#1a3a8a', '#e8c060'], loft: true, board: true, dust: 40, extra: RV.hymns },
    { id: 'rv4', name: 'Handclap Row', fps: 6, tags: ['GOSPEL', 'BRIGHT'], label: ['★ HANDCLAP ROW ★', 'bc', 'gold'], key: [0, 1, 3, 4],
      wall: ['#fff0c8', '#e8c890'], robe: ['#5a1a7a', '#f0d070'], clap: true, glass: ['#e83a3a', '#f0c030', '#3a8ae8', '#f07a20'] },
    { id: 'rv5', name: 'Organ Swell', fps: 5, tags: ['GOSPEL', 'LUSH'], label: ['SWELL · OPEN', 'tr'], key: [0, 1, 3, 4, 5],
      windows: 'pair', organ: 'big', wall: ['#e8dcc8', '#c4ac90'], robe: ['#6a0c1a', '#e8c060'], hands: [2, 9], extra: RV.swell },
    { id: 'rv6', name: 'The Balcony', fps: 5, tags: ['CHOIR', 'WIDE'], label: ['THE BALCONY', 'bl', 'white'],
      balcony: true, wall: ['#ecdcc4', '#c8a888'], robe: ['#1a5a3a', '#e8c060'], shaftA: 0.09, extra: RV.balcony },
    { id: 'rv7', name: 'Full Congregation', fps: 5, tags: ['CHOIR', 'HUGE'], label: ['FULL HOUSE · 6/6', 'tr', 'gold'],
      rows: 2, hands: [5, 7], wall: ['#f2e2c2', '#d8b88c'], robe: ['#4a1a6a', '#f4f0e8'] },
    { id: 'rv8', name: 'Testify', fps: 4, tags: ['GOSPEL', 'SOLO'], label: ['TESTIFY', 'tl', 'white'], key: [0, 1, 2], solo: 0,
      windows: 'pair', wall: ['#e0d0b4', '#b09878'], robe: ['#f4f0e8', '#7a1a34'], shaftA: 0.06, organ: 'side', hands: [2, 11], extra: RV.testify },
    { id: 'rv9', name: 'Sunday Best', fps: 4, tags: ['BRIGHT', 'SWEET'], label: ['SUNDAY BEST · 12:05', 'tr'], key: [0, 1, 2, 3, 4],
      hats: true, wall: ['#f8e8e0', '#e0c0b8'], glass: ['#e85a8a', '#5a8ae8', '#f0d040', '#8ad070', '#c07ae0'], hands: [1, 12] },
    { id: 'rv10', name: 'Raise The Roof', fps: 6, tags: ['GOSPEL', 'HUGE'], label: ['RAISE THE ROOF', 'bc', 'gold'], key: [0, 1, 2, 4, 5],
      rows: 2, hands: [6, 7], wall: ['#f4e0b8', '#dcb880'], robe: ['#a8182a', '#f0d070'], dust: 10, extra: RV.roof }
  ] },
  { pack: 3, first: 35, build: machineRoom, style: 'ghost', title: 'The Machine Room', desc: 'The basement under the stage: racks, scopes, tape and valves.', rows: [
    { id: 'mr1', name: 'Oscillator Row', fps: 6, tags: ['MACHINE', 'EERIE'], label: ['OSC 1–6 · FREE RUN', 'bl'], key: [0, 2, 4],
      machines: [0, 1, 2, 3, 4, 5].map(function (i) { return ['scope', 50 * i + 13, 1, { f: i + 1, speed: 0.5 + 0.3 * i, wave: i === 3 ? 'square' : i === 5 ? 'saw' : 'sine', h: 14 }]; })
        .concat([['rack', 39, 28, { h: 76 }], ['rack', 139, 28, { h: 76 }], ['rack', 239, 28, { h: 76 }]]) },
    { id: 'mr2', name: 'Patch Bay', fps: 5, tags: ['MACHINE', 'TAPE'], label: ['PATCH · 96 PT', 'br'], key: [1, 2, 4],
      machines: [['patch', 8, 10, { w: 284, h: 20, cords: 18 }], ['rack', 40, 44, { h: 60 }], ['rack', 240, 44, { h: 60 }], ['meter', 143, 54], ['valve', 84, 82, { n: 2, w: 19 }]] },
    { id: 'mr3', name: 'Test Tone', fps: 8, tags: ['MACHINE', 'TIGHT'], label: ['1000 Hz · −20 dBu', 'tr'], key: [3, 5],
      band: 0.2, haze: 0.1, machines: [['scope', 108, 8, { w: 84, h: 26, f: 5, still: true }], ['gen', 30, 20], ['meter', 42, 40, { still: 0.3 }], ['meter', 242, 40, { still: 0.3 }],
        ['rack', 89, 40, { h: 64 }], ['rack', 189, 40, { h: 64 }]] },
    { id: 'mr4', name: 'Magnetic Ghost', fps: 6, tags: ['TAPE', 'EERIE'], label: ['PRINT-THROUGH', 'tl'], key: [0, 2, 3, 5],
      wall: ['#08100e', '#122018'], band: 0.8, haze: 0.8, machines: [['tape', 32, 14, { speed: 0.35 }], ['tape', 232, 14, { speed: 0.35 }], ['tape', 132, 12, { speed: 0.35 }], ['rack', 90, 44, { h: 60 }], ['rack', 188, 44, { h: 60 }]],
      extra: MR.ghost },
    { id: 'mr5', name: 'Reel Two', fps: 6, tags: ['TAPE', 'WARM'], label: ['REEL 2 · 15 IPS', 'br'], key: [0, 1, 3, 5],
      tube: '#ffb24a', machines: [['tape', 0, 10, { w: 48, h: 52, r: 11, speed: 0.9 }], ['tape', 252, 10, { w: 48, h: 52, r: 11, speed: 0.9 }], ['valve', 132, 80, { n: 4 }], ['meter', 90, 30], ['meter', 196, 30], ['rack', 139, 10, { h: 60 }]] },
    { id: 'mr6', name: 'Glass Choir', fps: 5, tags: ['GLASS', 'CHOIR'], label: ['GLASS CHOIR', 'tr'],
      crt: '#6affd0', wall: ['#06100e', '#0e1e1c'], band: 0.3, machines: [[40, 20], [90, 30], [140, 18], [190, 30], [240, 20], [290, 30]].map(function (g) { return ['glass', g[0] - 5, g[1], { h: 26 }]; })
        .concat([['valve', 2, 82, { n: 1, w: 10 }], ['valve', 128, 82, { n: 6, w: 50 }]]), extra: MR.glass },
    { id: 'mr7', name: 'Cold Storage', fps: 4, tags: ['GLASS', 'EERIE'], label: ['VAULT · 15 °C', 'bl', 'frost'], key: [2, 4, 5],
      wall: ['#0a1418', '#16242a'], crt: '#7affd8', tube: '#ff9a3a', band: 0.2, hazeCol: '#bfe8ff', haze: 1, back: frost,
      machines: [['vault', 150, 40, { r: 22 }], ['shelf', 4, 20, { w: 40, h: 72 }], ['shelf', 256, 20, { w: 40, h: 72 }], ['meter', 96, 16]], extra: MR.cold },
    { id: 'mr8', name: 'Short Circuit', fps: 8, tags: ['MACHINE', 'EERIE'], label: ['FAULT · CH 3', 'bl'], key: [0, 1, 3], blink: [3, 4],
      band: 1, machines: [['breaker', 240, 40], ['rack', 39, 20, { h: 84 }], ['rack', 139, 20, { h: 84 }], ['scope', 88, 10, { wave: 'noise' }], ['patch', 180, 12, { w: 40, h: 16, cords: 5 }]], extra: MR.fault },
    { id: 'mr9', name: 'Vacuum Tube', fps: 5, tags: ['WARM', 'GLASS'], label: ['HT · 340 V', 'br', 'amber'], key: [1, 2, 4],
      wall: ['#120c08', '#201610'], tube: '#ffa030', hazeCol: '#ffaa3a', band: 0.3,
      machines: [['valve', 4, 10, { n: 36, w: 292, h: 24 }], ['valve', 38, 78, { n: 2, w: 19 }], ['valve', 138, 78, { n: 2, w: 19 }], ['valve', 238, 78, { n: 2, w: 19 }], ['meter', 92, 44], ['meter', 194, 44]], extra: MR.tubes },
    { id: 'mr10', name: 'Signal Lost', fps: 8, tags: ['EERIE', 'MACHINE'], label: ['— NO SIGNAL —', 'bc'], key: [0, 2, 4, 5], blink: [4, 6],
      band: 1.4, machines: [['monitor', 35, 12, { show: 'bars' }], ['monitor', 135, 12], ['monitor', 235, 12, { show: 'bars' }], ['rack', 89, 40, { h: 64 }], ['rack', 189, 40, { h: 64 }]], extra: MR.lost }
  ] },
  { pack: 4, first: 45, build: club, style: 'disco', title: 'The After Party', desc: 'A club at two in the morning: LED bars, haze, a wet floor.', rows: [
    { id: 'ap1', name: 'Two A.M.', fps: 5, tags: ['NEON', 'OCTAVES', 'LUSH'], label: ['2:04 AM', 'tr'], key: [0, 1, 3, 4, 5],
      bars: 'pulse', ballX: 75, extra: AP.clock },
    { id: 'ap2', name: 'Smoke Machine', fps: 6, tags: ['NEON', 'LUSH'], label: ['HAZE · 100%', 'tl'],
      haze: 1.8, hazeCol: '#c88aff', bars: 'wave', extra: AP.smoke },
    { id: 'ap3', name: 'Strobe', fps: 8, tags: ['NEON', 'TIGHT'], label: ['STROBE', 'bc', 'white'], key: [0, 1, 2, 5], blink: [1, 4],
      led: ['#ffffff', '#ff3ad0', '#3af0ff'], bars: 'strobe', haze: 0.4, wall: ['#02040c', '#0a1024'], extra: AP.strobe },
    { id: 'ap4', name: 'Back Room', fps: 5, tags: ['NEON', 'SMOKY'], label: ['BACK ROOM', 'bl'], key: [1, 3, 4, 5],
      wall: ['#0a0204', '#1e060e'], led: ['#ff2a4a', '#9a2aff'], barXs: [49, 99, 199, 249, 296], bars: 'pulse', barA: 0.5, ballX: 225, haze: 1.2, hazeCol: '#ff5a7a',
      back: backRoom, extra: AP.bulb },
    { id: 'ap5', name: 'Ad-Libs', fps: 6, tags: ['NEON', 'SOLO'], label: ['AD-LIB', 'br'], key: [0, 1, 5],
      led: ['#ff3ad0', '#ffe04a', '#3af0ff'], bars: 'meter', wall: ['#0c0210', '#2a0624'], extra: AP.adlib },
    { id: 'ap6', name: 'Sub Octave', fps: 4, tags: ['OCTAVES', 'HUGE'], label: ['−2 OCT', 'tl'], key: [3, 4, 5],
      giant: [5, '#7a2ac0'], wall: ['#04020e', '#100a2a'], led: ['#7a3aff', '#3a5aff'], bars: 'wave', barXs: [49, 99, 199, 249], ballX: 75, extra: AP.subs },
    { id: 'ap7', name: 'Neon Rain', fps: 8, tags: ['NEON', 'SPARKLE'], label: ['NEON RAIN', 'tr'], key: [0, 1, 2, 4],
      led: ['#ff3ad0', '#3af0ff', '#5aff8a'], reflect: 0.34, wall: ['#020a0e', '#06202a'], bars: 'chase', extra: AP.rain },
    { id: 'ap8', name: 'Coat Check', fps: 5, tags: ['WARM', 'NEON'], label: ['COAT CHECK · 112', 'bl', 'amber'], key: [1, 2, 3, 5],
      wall: ['#0a0406', '#22100e'], led: ['#ff7a3a', '#ff3ad0'], barXs: [1, 49, 99, 149, 199, 296], bars: 'pulse', barA: 0.7, ballX: 75, back: hatch, extra: AP.coats },
    { id: 'ap9', name: 'Last Song', fps: 6, tags: ['HUGE', 'DISCO'], label: ['★ LAST SONG ★', 'bc'],
      led: ['#ff3ad0', '#ffe04a', '#3af0ff', '#5aff8a'], bars: 'meter', ball: false, wall: ['#100416', '#30104a'], haze: 0.9, extra: AP.last },
    { id: 'ap10', name: 'Daylight', fps: 4, tags: ['NEON', 'EERIE'], label: ['05:41 · DOORS', 'tr', 'frost'], key: [0, 2, 5],
      wall: ['#0c0a16', '#1c1a2c'], floor: ['#2a2438', '#0a0810'], led: ['#6a5aaa'], bars: 'off', barXs: [1, 49, 99, 199, 249, 296], ballX: 225, ballLit: false,
      haze: 0.8, hazeCol: '#dfe8ff', cyan: '#8ae8ff', back: doors, extra: AP.daylight }
  ] }
];
BANKS.forEach(function (bank) {
  bank.rows.forEach(function (row, j) { bank.build(bank, row, j); });
});
