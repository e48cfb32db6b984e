/* Tavrin pixel effects over the stage picture: the idle sweep, dust motes,
   pitch-bend dust, chase lights, sequin glints on the beat, breath in the cold,
   rain on the glass, the comet and the bubbles. One pass draws them all onto a
   380 x 118 canvas that lies over the stage picture; it runs after each stage
   picture the stage actually drew, so the effects never add a frame of their own.
   Every random choice comes from string-seeded generators. */
import * as PXH from '../art/px.js';
var SW = 380, SH = 118;
var RISER = [0, -3, -6, -6, -3, 0];
var VC = ['#ff5a7a', '#ffb03a', '#ff8a3a', '#5ad0ff', '#8a8aff', '#b06aff'];

// ---- where the singers stand on the factory scenes ---------------------------------------
// x = 40 + 50i + dx, y as below; bob = 1 when (vt + i) mod 4 < 2. Bank scenes have no entry.
function bob(vt, i) { return (vt + i) % 4 < 2 ? 1 : 0; }
function standing(dy) { return function (i, vt) { return [0, dy - bob(vt, i)]; }; }
var PLACES = {
  lounge: standing(-3), beach: standing(-3), diner: standing(-3), haunt: standing(-3), carnival: standing(-3),
  neon: standing(1), winter: standing(1),
  select: function () { return [0, 0]; },
  broadcast: standing(-7),
  disco: function (i, vt) { return [0, -9 - ((vt + i) % 2)]; },
  gold: standing(-1),
  choir: function (i, vt) { return [0, 1 + RISER[i] - bob(vt, i)]; },
  moon: function (i, vt) { return [0, -1 - Math.round((Math.sin(0.6 * vt + i) + 1) * 1.5)]; },
  aqua: function (i, vt) { return [Math.round(Math.sin(0.4 * vt + i) * 1.2), -3 - bob(vt, i)]; }
};
// Singer i's sprite position on scene id at scene frame vt, or null when the scene has none.
function placeOf(id, i, vt) {
  var f = PLACES[id];
  if (!f) return null;
  var p = f(i, vt);
  return { x: 40 + 50 * i + p[0], y: p[1] };
}

function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }
function mod(a, n) { return ((a % n) + n) % n; }

// Single pixels, with the fill state changed only when it differs (a pass draws a few hundred).
function painter(ctx) {
  var fill = '', alpha = 1, n = 0;
  function dot(x, y, colour, a) {
    if (a <= 0) return;
    if (colour !== fill) { ctx.fillStyle = colour; fill = colour; }
    if (a !== alpha) { ctx.globalAlpha = a; alpha = a; }
    ctx.fillRect(x, y, 1, 1);
    n++;
  }
  return {
    dot: dot,
    rect: function (x, y, w, h, colour, a) {
      if (a <= 0 || w <= 0 || h <= 0) return;
      if (colour !== fill) { ctx.fillStyle = colour; fill = colour; }
      if (a !== alpha) { ctx.globalAlpha = a; alpha = a; }
      ctx.fillRect(x, y, w, h);
      n++;
    },
    count: function () { return n; },
    done: function () { ctx.globalAlpha = 1; alpha = 1; }
  };
}

// sets: the stage's sprite sets (sequins[i] {x, y, d}, mouth[i] {x, y}).
function makePixels(sets) {
  var rnd = PXH.rngFrom('stage-effects');
  function rr(lo, hi) { return lo + rnd() * (hi - lo); }
  var st = {
    last: -1,            // ms of the last pass
    phase: 0,            // beat phase
    beats: 0,            // beats counted since boot
    chase: 0, chaseStep: 0,
    notes: [-1, -1, -1, -1, -1, -1],
    puffs: [], drops: [], beads: [], bubbles: [], comet: null,
    nextComet: -1,       // ms; set on the first pass (45 ... 75 s after boot)
    listsOf: null,       // the scene the lists belong to
    idle: 0,             // idle strength A
    motes: [], grains: [],
    glide: [false, false, false, false, false, false]
  };
  // Dust motes from the generator "motes".
  (function () {
    var r = PXH.rngFrom('motes');
    for (var k = 0; k < 14; k++) {
      var x = 40 + r() * 300, y = 16 + r() * 88, vx = (r() - 0.5) * 0.3, vy = -(0.06 + 0.14 * r());
      st.motes.push({ x: x, y: y, vx: vx, vy: vy, phase: Math.floor(16 * r()) });
    }
  })();

  // A tick's `gliding` entries set the per-singer flags; a pass uses and clears them (clear: all).
  function noteGlides(gliding, clear) {
    if (clear) { st.glide = st.glide.map(function () { return false; }); return; }
    if (!Array.isArray(gliding)) return;
    for (var i = 0; i < 6; i++) if (gliding[i] === true) st.glide[i] = true;
  }

  // ---- 1. idle sweep ------------------------------------------------------------------------
  function sweep(d, inp) {
    var A = st.idle;
    st.idle = inp.idle ? Math.min(1, A + 0.06) : (A / 2 < 0.02 ? 0 : A / 2);
    A = st.idle;
    var sx = Math.round(190 + Math.sin(0.04 * inp.t) * 115);
    if (A > 0) {
      cone(d, sx, 0, 110, 0.3, '#fff6d0', 0.12 * A);
      cone(d, sx, 0, 110, 0.16, '#fffbe8', 0.06 * A);
      for (var y = -3; y <= 3; y++) {
        var hw = Math.round(34 * Math.sqrt(1 - (y / 3.6) * (y / 3.6)));
        d.rect(sx - hw, 110 + y, 2 * hw, 1, '#fff0c8', 0.2 * A);
      }
    }
    return sx;
  }
  function cone(d, cx, y0, y1, spread, colour, a) {
    for (var y = y0; y < y1; y++) {
      var hw = Math.floor((y - y0) * spread) + 1;
      d.rect(Math.round(cx - hw), y, hw * 2, 1, colour, a);
    }
  }

  // ---- 2. dust motes ------------------------------------------------------------------------
  function motes(d, inp, sx) {
    var t = inp.t, A = st.idle;
    st.motes.forEach(function (m) {
      m.x += m.vx;
      m.y += m.vy + Math.sin((t + m.phase) * 0.3) * 0.06;
      if (m.y < 12) { m.y = 104; m.x = 40 + rnd() * 300; }
      if (m.x < 40) m.x += 300;
      else if (m.x >= 340) m.x -= 300;
      var beam = Math.max(0, 1 - Math.abs(mod(m.x - 40, 50) - 25) / 16);
      var sw = A * Math.max(0, 1 - Math.abs(m.x - sx) / 30);
      var a = (0.1 + 0.22 * beam + 0.3 * sw) * (mod(t + m.phase, 16) < 9 ? 1 : 0.55);
      d.dot(Math.round(m.x), Math.round(m.y), '#fff2d0', a);
    });
  }

  // ---- 3. pitch-bend dust ---------------------------------------------------------------------
  function bendDust(d, inp) {
    for (var i = 0; i < 6; i++) {
      if (!st.glide[i]) continue;
      st.glide[i] = false;
      if (!(inp.lit(i) || inp.show > 0.35) || st.grains.length > 30) continue;
      var n = rnd() < 0.5 ? 1 : 2;
      var base = 44 + (inp.full ? 3 + RISER[i] : -3);
      for (var k = 0; k < n; k++) {
        st.grains.push({
          x: 40 + 50 * i + 25 + (rnd() - 0.5) * 20, y: base + 14 * rnd(),
          vx: (rnd() - 0.5) * 0.5, vy: -(0.9 + 0.8 * rnd()), life: 5 + Math.floor(rnd() * 4), c: VC[i]
        });
      }
    }
    st.grains = st.grains.filter(function (g) {
      g.x += g.vx; g.y += g.vy; g.life--;
      if (g.life <= 0) return false;
      var x = Math.round(g.x), y = Math.round(g.y);
      if (g.life > 4) {
        d.dot(x - 1, y, g.c, 0.75); d.dot(x + 1, y, g.c, 0.75); d.dot(x, y - 1, g.c, 0.75); d.dot(x, y + 1, g.c, 0.75);
        d.dot(x, y, '#fffbe8', 1);
      } else d.dot(x, y, g.c, 0.35 + 0.15 * g.life);
      return true;
    });
  }

  // ---- 4. the scene the lists belong to ---------------------------------------------------------
  function sceneLists(inp) {
    if (st.listsOf === inp.scene) return;
    st.listsOf = inp.scene;
    st.puffs = []; st.drops = []; st.beads = []; st.bubbles = []; st.comet = null;
    if (inp.scene === 'moon' && st.nextComet - inp.now < 8000) st.nextComet = inp.now + rr(8000, 20000);
  }

  // ---- 5. chase lights ------------------------------------------------------------------------
  function chase(d, inp) {
    var target = clamp((Number(inp.engine.lead) - 0.5) / 0.2, 0, 1) || 0;
    var a = st.chase;
    a += (target - a) * (target > a ? 0.45 : 0.12);
    if (a < 0.01) a = 0;
    st.chase = a;
    if (a > 0) st.chaseStep++;
    if (!inp.full || a <= 0.02) return;
    var k = 0;
    function point(x, y) {
      if (mod(k - st.chaseStep, 4) === 0) {
        d.rect(x - 1, y - 1, 3, 3, '#ffd070', 0.35 * a);
        d.dot(x, y, '#fff6c8', a);
      } else d.dot(x, y, '#a8782a', 0.8 * a);
      k++;
    }
    // the bulb sign's 174 x 20 box at (103, 0): along the top, down the right, back along the bottom, up the left
    var x0 = 103, y0 = 0, x1 = 103 + 173, y1 = 19, x, y;
    for (x = x0; x < x1; x += 4) point(x, y0);
    for (y = y0; y < y1; y += 4) point(x1, y);
    for (x = x1; x > x0; x -= 4) point(x, y1);
    for (y = y1; y > y0; y -= 4) point(x0, y);
  }

  // ---- 6. sequin shimmer ----------------------------------------------------------------------
  function shimmer(d, inp, pos, dt) {
    var e = inp.engine, playing = !!e.playing;
    var bpm = clamp(Number(e.bpm) || 120, 40, 260);
    var step = dt * (playing ? bpm / 60 : 1 / 3.4);
    st.phase = mod(st.phase + step, 1);
    st.beats += step;
    if (inp.spotlight >= 0) return;
    var colour = inp.scene === 'gold' ? '#f8e2a0' : '#fffbe8';
    var peak = playing ? 0.95 : 0.5;
    for (var i = 0; i < 6; i++) {
      var p = pos[i];
      if (!p || !p.lit) continue;
      var g = mod(st.phase - 0.07 * i, 1) * 1.3 - 0.15;
      var list = sets.sequins[i];
      for (var k = 0; k < list.length; k++) {
        var q = list[k], off = Math.abs(q.d - g);
        if (off < 0.1) d.dot(p.x + q.x, p.y + q.y, colour, (1 - off / 0.1) * peak);
      }
    }
  }

  // ---- 7. breath --------------------------------------------------------------------------------
  function breath(d, inp, pos) {
    var e = inp.engine, notes = e.notes || [], active = e.active || [];
    var on = [];
    for (var i = 0; i < 6; i++) {
      var n = Number(notes[i]);
      var sings = n >= 0 && active[i] !== false;
      on.push(sings && !(st.notes[i] >= 0));
      st.notes[i] = sings ? n : -1;
    }
    if (inp.scene !== 'winter') return;
    for (i = 0; i < 6; i++) {
      if (!on[i] || inp.spotlight >= 0 || !pos[i]) continue;
      var young = st.puffs.some(function (f) { return f.i === i && f.age < 5; });
      if (young) continue;
      var m = sets.mouth[i], dir = i < 3 ? 1 : -1;
      st.puffs.push({ i: i, x: pos[i].x + m.x + dir, y: pos[i].y + m.y + 2, dir: dir, age: 0 });
    }
    st.puffs = st.puffs.filter(function (f) {
      var a = f.age;
      var cx = f.x + 0.35 * f.dir * a, cy = f.y - 0.45 * a, r = 1.2 + 0.38 * a;
      var s = 0.75 * (1 - a / 13) * (1 - a / 13);
      var R = Math.ceil(r);
      for (var y = -R; y <= R; y++) {
        for (var x = -R; x <= R; x++) {
          var px = Math.round(cx) + x, py = Math.round(cy) + y;
          var dd = Math.sqrt(x * x + 1.15 * y * 1.15 * y) / r;
          if (dd < 1 && (1 - dd) * s > PXH.bayer(px, py)) d.dot(px, py, '#eef6ff', 1);
        }
      }
      f.age++;
      return f.age < 13;
    });
  }

  // ---- 8. rain on the glass ---------------------------------------------------------------------
  function rain(d) {
    if (st.drops.length < 12 && rnd() < 0.5) {
      st.drops.push({ x: Math.round(rr(2, 377)), y: rr(-8, 50), v: rr(1.5, 4), len: 3 + Math.floor(rnd() * 5), hold: 0 });
    }
    if (st.beads.length < 10 && rnd() < 0.2) {
      st.beads.push({ x: Math.round(rr(2, 377)), y: Math.round(rr(4, 113)), life: 20 + Math.floor(rnd() * 40) });
    }
    st.beads = st.beads.filter(function (b) {
      d.dot(b.x, b.y + 1, '#6a8a7a', 0.28);
      d.dot(b.x, b.y, '#cfe3d8', 0.28);
      return --b.life > 0;
    });
    st.drops = st.drops.filter(function (q) {
      if (q.hold > 0) q.hold--;
      else {
        q.y += q.v;
        if (rnd() < 0.12) q.hold = 1 + Math.floor(rnd() * 3);
        if (rnd() < 0.1) q.x += rnd() < 0.5 ? -1 : 1;
      }
      if (q.y - q.len > SH) return false;
      var hy = Math.round(q.y);
      for (var k = 1; k <= q.len; k++) d.dot(q.x, hy - k, '#b8d0c4', 0.22 * (1 - k / (q.len + 1)));
      d.dot(q.x, hy + 1, '#5a7a6a', 0.5);
      d.dot(q.x, hy, '#e6f4ec', 0.5);
      return true;
    });
  }

  // ---- 9. the comet -----------------------------------------------------------------------------
  function comet(d, inp) {
    if (!st.comet && inp.now >= st.nextComet) {
      var right = rnd() < 0.5;
      st.comet = {
        x: right ? rr(44, 100) : rr(280, 336), y: rr(4, 14),
        vx: (right ? 1 : -1) * rr(5, 6.5), vy: rr(0.5, 1.1), age: 0
      };
      st.nextComet = inp.now + rr(45000, 75000);
    }
    var c = st.comet;
    if (!c) return;
    c.x += c.vx; c.y += c.vy; c.age++;
    if (c.age > 60 || c.x < 40 - 20 || c.x > 340 + 20 || c.y > SH + 20) { st.comet = null; return; }
    var fade = Math.min(1, c.age / 3);
    var len = Math.hypot(c.vx, c.vy), ux = c.vx / len, uy = c.vy / len;
    var pts = [];
    for (var k = 16; k >= 1; k--) {
      pts.push([Math.round(c.x - ux * k), Math.round(c.y - uy * k), k <= 4 ? '#e8f2ff' : '#8ab4e8', fade * 0.55 * (1 - k / 17)]);
    }
    var hx = Math.round(c.x), hy = Math.round(c.y), back = Math.round(c.x - ux);
    pts.push([back, hy, '#cfe6ff', 0.35 * fade], [hx, hy - 1, '#cfe6ff', 0.35 * fade], [hx, hy, '#ffffff', fade]);
    // only over dark pixels of the picture: it passes behind the Earth and the singers
    var lo = [SW, SH], hi = [-1, -1];
    pts.forEach(function (p) {
      lo[0] = Math.min(lo[0], p[0]); lo[1] = Math.min(lo[1], p[1]);
      hi[0] = Math.max(hi[0], p[0]); hi[1] = Math.max(hi[1], p[1]);
    });
    var x0 = clamp(lo[0], 0, SW - 1), y0 = clamp(lo[1], 0, SH - 1), x1 = clamp(hi[0], 0, SW - 1), y1 = clamp(hi[1], 0, SH - 1);
    if (x1 < x0 || y1 < y0 || hi[0] < 0 || hi[1] < 0 || lo[0] >= SW || lo[1] >= SH) return;
    var w = x1 - x0 + 1, px = inp.picture ? inp.picture.getImageData(x0, y0, w, y1 - y0 + 1).data : null;
    pts.forEach(function (p) {
      if (p[0] < x0 || p[0] > x1 || p[1] < y0 || p[1] > y1) return;
      if (px) {
        var o = ((p[1] - y0) * w + (p[0] - x0)) * 4;
        if (0.3 * px[o] + 0.59 * px[o + 1] + 0.11 * px[o + 2] >= 70) return;
      }
      d.dot(p[0], p[1], p[2], p[3]);
    });
  }

  // ---- 10. bubbles ------------------------------------------------------------------------------
  function newBubble(b, first) {
    b.x = rr(46, 334);
    b.y = first ? rr(60, 112) : rr(104, 114);
    b.ph = rnd() * Math.PI * 2;
    b.big = rnd() < 0.35;
    return b;
  }
  function bubbles(d, inp) {
    var g = clamp(Number(inp.glide) || 0, 0, 1);
    var speed = 1.8 - 1.35 * g, amp = 0.5 + 1.6 * g, rate = 0.9 - 0.6 * g;
    while (st.bubbles.length < 9) st.bubbles.push(newBubble({}, true));
    st.bubbles.forEach(function (b) {
      b.y -= b.big ? 0.85 * speed : speed;
      b.ph += rate;
      if (b.y < 6) newBubble(b, false);
      var x = Math.round(b.x + amp * Math.sin(b.ph)), y = Math.round(b.y);
      if (b.big) {
        d.dot(x, y - 1, '#a8f0e4', 0.6); d.dot(x - 1, y, '#a8f0e4', 0.6);
        d.dot(x + 1, y, '#a8f0e4', 0.6); d.dot(x, y + 1, '#a8f0e4', 0.6);
        d.dot(x - 1, y - 1, '#f0fffb', 0.6);
      } else d.dot(x, y, '#d8fff4', 0.65);
    });
  }

  // One pass after a stage picture. inp: { t (stage frame), now (ms), idle, rm, scene (id), full (the
  // `tv` stage), positions (six {x, y, lit} or null), lit(i), show, spotlight, engine (the tick),
  // glide (the parameter), picture (the stage's context, read back by the comet) }.
  // Clears ctx and draws; returns the number of fills drawn.
  function pass(ctx, inp) {
    ctx.clearRect(0, 0, SW, SH);
    if (st.nextComet < 0) st.nextComet = inp.now + rr(45000, 75000);
    var dt = st.last < 0 ? 0 : Math.min(0.5, Math.max(0, inp.now - st.last) / 1000);
    st.last = inp.now;
    if (inp.rm) { st.glide = st.glide.map(function () { return false; }); return 0; }
    var d = painter(ctx);
    var sx = sweep(d, inp);
    motes(d, inp, sx);
    bendDust(d, inp);
    sceneLists(inp);
    var pos = inp.positions || [];
    chase(d, inp);
    shimmer(d, inp, pos, dt);
    breath(d, inp, pos);
    if (inp.scene === 'haunt') rain(d);
    if (inp.scene === 'moon') comet(d, inp);
    if (inp.scene === 'aqua') bubbles(d, inp);
    d.done();
    return d.count();
  }

  // Back to a quiet start: no lists, no chase, no idle light (tests and tools start from here).
  function reset() {
    st.puffs = []; st.drops = []; st.beads = []; st.bubbles = []; st.comet = null; st.grains = [];
    st.chase = 0; st.idle = 0;
    st.glide = st.glide.map(function () { return false; });
  }

  return {
    pass: pass, noteGlides: noteGlides, reset: reset, state: st,
    // the chase strength and step, for the sign box of scene stages
    chase: function () { return { a: st.chase, step: st.chaseStep }; }
  };
}

export { makePixels, placeOf, PLACES };
