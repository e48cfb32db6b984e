/* Tavrin strip dioramas: the six small pixel pictures, one record per section
   in the art table 'dioramas' (green, crowd, encore, sound, wear, show). Each
   record draws one picture of W x H half-size pixels from a snapshot of what it
   shows (st: the parameters and the tick it depends on, the stage clock's tb,
   reduced motion, the diorama sprite sets) and says by its key when a new
   picture is needed:
     key(st, mem)                 a text; an unchanged key is an unchanged picture
     step(st, mem)                once per stage beat: the state kept between pictures
     draw(ctx, W, H, st, mem)     the picture
   mem is the diorama's own memory (curtain opening, confetti, squash, glints).
   Data and drawing functions only, no page code. */
import * as PXH from '../art/px.js';
import { Art } from '../art/tables.js';
import * as A from '../art/algos.js';
import * as SU from './util.js';

var PX = PXH.PX, bayer = PXH.bayer;
var VC = ['#ff5a7a', '#ffb03a', '#ff8a3a', '#5ad0ff', '#8a8aff', '#b06aff'];
var PLATE = 9;      // rows under the plate (18 px on the page)
var ROW = 8;        // rows under the overlay row

function rect(ctx, x, y, w, h, c, a) { PX.rect(ctx, x, y, w, h, c, a); }
function dim(c, k) { return PXH.css(PXH.mix(c, '#000000', k)); }
// A dithered disc: pixels within r drawn where strength(d) beats the threshold (d = distance / r).
function disc(ctx, cx, cy, r, colour, strength, alpha) {
  var R = Math.ceil(r);
  ctx.globalAlpha = alpha === undefined ? 1 : alpha;
  ctx.fillStyle = colour;
  for (var y = -R; y <= R; y++) {
    for (var x = -R; x <= R; x++) {
      var d = Math.sqrt(x * x + y * y) / r;
      if (d <= 1 && strength(d) > bayer(cx + x, cy + y)) ctx.fillRect(cx + x, cy + y, 1, 1);
    }
  }
  ctx.globalAlpha = 1;
}
// A dithered ellipse on the floor (light pools).
function pool(ctx, cx, cy, rx, ry, colour, alpha) {
  ctx.globalAlpha = alpha;
  ctx.fillStyle = colour;
  for (var y = -ry; y <= ry; y++) {
    for (var x = -rx; x <= rx; x++) {
      var d = (x * x) / (rx * rx) + (y * y) / (ry * ry);
      if (d <= 1 && 1 - d > bayer(cx + x, cy + y) * 0.8) ctx.fillRect(cx + x, cy + y, 1, 1);
    }
  }
  ctx.globalAlpha = 1;
}
function planks(ctx, y0, W, H, light, dark) {
  rect(ctx, 0, y0, W, H - y0, light);
  rect(ctx, 0, y0, W, 1, dark);
  for (var y = y0 + 3, r = 0; y < H; y += 3, r++) {
    rect(ctx, 0, y, W, 1, dark, 0.6);
    for (var x = (r * 7) % 13; x < W; x += 13) rect(ctx, x, y - 2, 1, 2, dark, 0.5);
  }
}
function line(ctx, x0, y0, a, len, colour) {
  for (var t = 0; t <= len; t += 0.5) rect(ctx, Math.round(x0 + Math.cos(a) * t), Math.round(y0 + Math.sin(a) * t), 1, 1, colour);
}
function sprite(st, size, tint, i) {
  var set = st.sets && st.sets.diorama && st.sets.diorama[size];
  return set && set[tint] ? set[tint][i] : null;
}
function tbOf(st) { return st.rm ? 0 : st.tb; }

// ---- Green Room ------------------------------------------------------------------------------
var green = {
  id: 'green', title: 'Green Room',
  key: function (st) {
    return [st.engine, st.rm ? 0 : st.tb % 2].join('|');
  },
  draw: function (ctx, W, H, st) {
    var e = st.engine, floorY = H - ROW - 4;
    var bank = A.bankOf(e);
    PX.vgrad(ctx, 0, 0, W, floorY, [[0, '#123a28'], [1, '#2a6a48']]);
    for (var x = 2; x < W; x += 6) rect(ctx, x, 0, 2, floorY - 8, '#000000', 0.16);
    if (bank) {
      // a bank engine: the room woven in its bank's colour
      ctx.globalAlpha = 0.16;
      ctx.fillStyle = bank.colour;
      for (var y = 0; y < floorY - 8; y++) for (x = (y % 6); x < W; x += 6) { ctx.fillRect(x, y, 1, 1); ctx.fillRect(W - 1 - x, y, 1, 1); }
      ctx.globalAlpha = 1;
    }
    // the wainscot of squares and the wooden floor
    rect(ctx, 0, floorY - 8, W, 8, '#0e2a1c');
    rect(ctx, 0, floorY - 8, W, 1, '#3a7a56');
    for (x = 1; x < W; x += 6) { rect(ctx, x, floorY - 6, 4, 4, '#1c4a32'); rect(ctx, x, floorY - 6, 4, 1, '#2a6244'); }
    planks(ctx, floorY, W, H, '#6a3e1c', '#3e220e');
    // the plaque on the left, its face the engine's colour
    var py = PLATE + 3;
    rect(ctx, 3, py, 11, 13, '#8a6a2a');
    rect(ctx, 3, py, 11, 1, '#e8c26a');
    rect(ctx, 3, py, 1, 13, '#c89a3a');
    rect(ctx, 5, py + 2, 7, 9, A ? A.colourOf(e) : '#c8b89a');
    rect(ctx, 5, py + 2, 7, 1, '#ffffff', 0.35);
    rect(ctx, 6, py + 8, 5, 1, '#000000', 0.4);
    // the lamp on the right with its cone of light
    var lx = W - 8, sy = PLATE + 4;
    PX.cone(ctx, lx, sy + 3, floorY + 2, 0.42, '#fff2c0', 0.12);
    pool(ctx, lx, floorY + 2, 9, 2, '#fff2c0', 0.22);
    rect(ctx, lx, sy + 3, 1, floorY - sy - 3, '#2a1a10');
    rect(ctx, lx - 2, floorY - 1, 5, 1, '#2a1a10');
    rect(ctx, lx - 3, sy, 7, 1, '#c89a3a');
    rect(ctx, lx - 3, sy + 1, 7, 2, '#e8c26a');
    rect(ctx, lx - 1, sy + 3, 3, 1, '#fff6d0');
    // three singers, the middle one a little higher, bobbing on alternate frames
    var tb = tbOf(st);
    for (var k = 0; k < 3; k++) {
      var i = (e + 2 * k) % 6, sp = sprite(st, 34, 'base', i);
      if (!sp) continue;
      var bob = !st.rm && (tb + k) % 2 === 0 ? 1 : 0;
      var cx = Math.round(W / 2 + (k - 1) * 18);
      ctx.drawImage(sp, cx - Math.floor(sp.width / 2), floorY + 2 - sp.height - (k === 1 ? 2 : 0) - bob);
    }
    // the red sofa in front of them
    var sx = Math.round(W / 2 - 29), sw = 58, syy = floorY - 6;
    rect(ctx, sx, syy, sw, 7, '#a8202a');
    rect(ctx, sx, syy, sw, 1, '#d84a52');
    rect(ctx, sx + 4, syy + 3, sw - 8, 1, '#7a1420');
    for (x = sx + 4 + 16; x < sx + sw - 6; x += 16) rect(ctx, x, syy + 1, 1, 2, '#7a1420');
    rect(ctx, sx - 2, syy - 2, 4, 9, '#8a1824');
    rect(ctx, sx + sw - 2, syy - 2, 4, 9, '#8a1824');
    rect(ctx, sx - 2, syy - 2, 4, 1, '#d84a52');
    rect(ctx, sx + sw - 2, syy - 2, 4, 1, '#d84a52');
    rect(ctx, sx, syy + 7, 2, 2, '#2a0a0a');
    rect(ctx, sx + sw - 2, syy + 7, 2, 2, '#2a0a0a');
  }
};

// ---- The Crowd -------------------------------------------------------------------------------
// 36 seats in six rows of six, front row first; seat k of row r at y = H - 6 - 8r.
function seats(W, H) {
  var rnd = PXH.rngFrom('pit'), out = [];
  for (var r = 0; r < 6; r++) {
    for (var k = 0; k < 6; k++) {
      var u = rnd();
      out.push({ r: r, k: k, s: 6 * r + k, y: H - 6 - 8 * r,
        x: Math.round(4 + (k + (r % 2 ? 0.5 : 0)) * (W - 8) / 6 + (u - 0.5) * 3) });
    }
  }
  return out;
}
var crowd = {
  id: 'crowd', title: 'The Crowd', seats: seats,
  key: function (st) { return [st.crowd, tbOf(st)].join('|'); },
  draw: function (ctx, W, H, st, mem) {
    var n = st.crowd, tb = tbOf(st);
    var lip = H - 6 - 8 * 5 - 8;
    if (!mem.seats || mem.W !== W || mem.H !== H) {
      mem.seats = seats(W, H); mem.W = W; mem.H = H;
      // what never moves, drawn once: the room, the two coloured cones, the stage lip, the seats
      var bg = mem.bg = PXH.canvas(W, H), b = bg.getContext('2d');
      PX.vgrad(b, 0, 0, W, H, [[0, '#1e0e1a'], [0.5, '#4a2236'], [1, '#6a3044']]);
      PX.cone(b, Math.round(W * 0.25), lip, H, 0.34, '#ff5a7a', 0.2);
      PX.cone(b, Math.round(W * 0.75), lip, H, 0.34, '#5ad0ff', 0.2);
      rect(b, 0, lip - 3, W, 3, '#2a160c');
      rect(b, 0, lip, W, 1, '#8a5a2a');
      mem.seats.forEach(function (q) {
        rect(b, q.x - 1, q.y, 3, 2, dim(VC[q.k], 0.45));
        rect(b, q.x - 1, q.y, 3, 1, VC[q.k], 0.8);
      });
    }
    ctx.drawImage(mem.bg, 0, 0);
    // the stage lip's bulbs: every third lit, chasing
    for (var m = 0, x = 2; x < W; m++, x += 5) {
      var on = (m + tb) % 3 === 0;
      if (on) rect(ctx, x - 1, lip - 3, 3, 3, '#fff0a8', 0.3);
      rect(ctx, x, lip - 2, 1, 1, on ? '#fff0a8' : '#6a4a20');
    }
    // back to front, the first n seats filled
    for (var r = 5; r >= 0; r--) {
      for (var k = 0; k < 6; k++) {
        var s = mem.seats[6 * r + k], c = VC[k];
        if (s.s >= n) continue;
        var size = r >= 4 ? 2 : 3, bob = !st.rm && (tb + s.s) % 5 === 0 ? 1 : 0;
        var bx = s.x - (size === 3 ? 1 : 0), by = s.y - size - bob;
        rect(ctx, bx, by, size, size, '#0c060a');
        var hw = size - 1;
        rect(ctx, bx + (size === 3 ? 1 : 0), by - hw, hw, hw, '#1a1014');
        rect(ctx, bx + (size === 3 ? 1 : 0), by - hw, hw, 1, c);
        if (n > 24 && s.s % 4 === 0) {
          // a lighter held up, its flame flickering
          var fx = bx + size, fy = by - hw - 2;
          rect(ctx, fx, fy + 1, 1, 3, '#2a1c22');
          var flick = st.rm ? 0 : (tb + s.s) % 2;
          rect(ctx, fx - 1, fy - 2, 3, 3, '#ffd23a', 0.25);
          rect(ctx, fx, fy, 1, 1, flick ? '#ff8a3a' : '#ffd23a');
          if (!flick) rect(ctx, fx, fy - 1, 1, 1, '#fff6c0');
        }
      }
    }
  }
};

// ---- Encore ----------------------------------------------------------------------------------
var CURTAIN = ['#a8182a', '#820e1e', '#560612'];
function curtainColour(e) { var m = e % 8; return m === 1 ? '#c42a38' : m < 3 ? CURTAIN[0] : m < 6 ? CURTAIN[1] : CURTAIN[2]; }
var encore = {
  id: 'encore', title: 'Encore',
  step: function (st, mem) {
    mem.opening = SU.easeOpening(mem.opening === undefined ? SU.OPENING[st.encore] : mem.opening, st.encore, st.rm);
    // confetti in the outro: up to 40 pieces in the singers' colours, falling and recycled
    // (they move with the picture's clock tb, so they change the picture only when it moves anyway)
    if (st.encore === 3 && !st.rm) {
      if (mem.confetti && mem.tb === st.tb) return;
      mem.tb = st.tb;
      var rnd = mem.rnd || (mem.rnd = PXH.rngFrom('encore-confetti'));
      var list = mem.confetti || (mem.confetti = []);
      for (var k = 0; k < 4 && list.length < 40; k++) list.push({ x: rnd() * st.W, y: -rnd() * 6, v: 0.8 + rnd() * 1.4, c: VC[list.length % 6], f: Math.floor(rnd() * 3) });
      list.forEach(function (p) {
        p.y += 2 * p.v;
        p.x += (p.f - 1) * 0.3;
        p.f = (p.f + 1) % 3;
        if (p.y > st.H) { p.y = -1 - rnd() * 4; p.x = rnd() * st.W; }
      });
    } else mem.confetti = null;
  },
  key: function (st, mem) {
    var lit = st.active.map(function (a) { return a ? 1 : 0; }).join('');
    var moving = !st.rm && (lit.indexOf('1') >= 0 || mem.confetti);
    return [lit, (mem.opening || 0).toFixed(3), moving ? st.tb : 0].join('|');
  },
  draw: function (ctx, W, H, st, mem) {
    var floorY = H - ROW - 2, tb = tbOf(st);
    PX.vgrad(ctx, 0, 0, W, floorY, [[0, '#0a3a40'], [1, '#1e7270']]);
    for (var x = 3; x < W; x += 8) rect(ctx, x, 0, 1, floorY, '#000000', 0.12);
    planks(ctx, floorY, W, H, '#6a3a1a', '#42220e');
    // the six small singers, RONNIE to BIG LOU from the left; the active ones lit and bobbing
    for (var j = 0; j < 6; j++) {
      var i = SU.ORDER[j], p = SU.ENCORE_POS[j];
      var cx = Math.round(3 + (p + 0.5) * (W - 6) / 6);
      var on = !!st.active[i];
      if (on) PX.cone(ctx, cx, PLATE, floorY + 1, 0.2, '#fff6d0', 0.16);
      var sp = sprite(st, 19, on ? 'lit' : 'dim', i);
      if (!sp) continue;
      var bob = on && !st.rm && (tb + p) % 2 === 0 ? 1 : 0;
      ctx.drawImage(sp, cx - Math.floor(sp.width / 2), floorY + 1 - sp.height - bob);
    }
    // the curtains: each half covers round(W/2 (1 - opening)) columns; past 1 they rise
    var c = SU.curtainCover(W, H, mem.opening || 0);
    for (var e = 0; e < c.cols; e++) {
      var col = e === 0 ? '#e8c26a' : curtainColour(e);
      rect(ctx, c.cols - 1 - e, -c.rise, 1, H, col);
      rect(ctx, W - c.cols + e, -c.rise, 1, H, col);
      if (e === 1) { rect(ctx, c.cols - 2, -c.rise, 1, H, '#000000', 0.45); rect(ctx, W - c.cols + 1, -c.rise, 1, H, '#000000', 0.45); }
    }
    // the valance with its gold fringe, just under the plate
    rect(ctx, 0, 0, W, PLATE + 3, '#5a0a14');
    rect(ctx, 0, PLATE + 2, W, 1, '#e8c26a');
    for (x = 0; x < W; x += 2) rect(ctx, x, PLATE + 3, 1, 1, '#c89a3a');
    if (mem.confetti) mem.confetti.forEach(function (q) {
      var qx = Math.round(q.x), qy = Math.round(q.y);
      rect(ctx, qx, qy, q.f === 2 ? 1 : 2, q.f === 1 ? 1 : 2, q.c);
    });
  }
};

// ---- Soundcheck ------------------------------------------------------------------------------
var MON = { x: 3, w: 30, h: 18 };
// What the monitor shows: one bar height per column, the cue marks, the highlight, the playhead.
function monitorPicture(st) {
  var sc = st.sc, cols = [];
  for (var x = 0; x < MON.w; x++) {
    var v = SU.monitorLevel(sc, x);
    cols.push((v > 0.02 ? 'g' : 'd') + Math.max(1, Math.round(8 * v)));
  }
  var marks = [0, 1, 2].map(function (i) { var b = sc.cues ? sc.cues[i] : -1; return b >= 0 ? SU.monitorColumn(sc, b) : -1; });
  var hx = SU.monitorColumn(sc, SU.cueBar(sc, st.cue));
  var play = sc.looping && hx >= 0 ? Math.min(3, Math.floor(SU.clamp(Number(sc.phase) || 0, 0, 0.999) * 4)) : -1;
  return { cols: cols, marks: marks, hx: hx, play: play };
}
var sound = {
  id: 'sound', title: 'Soundcheck', monitor: monitorPicture, MON: MON,
  key: function (st) {
    var m = monitorPicture(st);
    return [m.cols.join(','), m.marks.join(','), m.hx, m.play].join('|');
  },
  draw: function (ctx, W, H, st) {
    var floorY = H - ROW - 2;
    PX.vgrad(ctx, 0, 0, W, floorY, [[0, '#05071a'], [1, '#181c3a']]);
    var rnd = PXH.rngFrom('sound-stars');
    for (var s = 0; s < 14; s++) rect(ctx, Math.floor(rnd() * W), PLATE + Math.floor(rnd() * (floorY - PLATE - 14)), 1, 1, '#cfe6ff', 0.5 + rnd() * 0.4);
    planks(ctx, floorY, W, H, '#4a2c14', '#2c180a');
    // the hanging lamp over the microphone, its light pool on the boards
    var mx = Math.round(W * 0.62), ly = PLATE + 5;
    PX.cone(ctx, mx, ly + 2, floorY + 2, 0.34, '#fff2c8', 0.13);
    pool(ctx, mx, floorY + 2, 11, 2, '#fff2c8', 0.28);
    rect(ctx, mx, 0, 1, ly - 1, '#3a3a44');
    rect(ctx, mx - 3, ly - 1, 7, 2, '#8a8a94');
    rect(ctx, mx - 2, ly + 1, 5, 1, '#fff0c0');
    // the microphone stand
    rect(ctx, mx - 4, floorY - 1, 9, 1, '#1a1a1e');
    rect(ctx, mx, floorY - 22, 1, 21, '#8a8a94');
    rect(ctx, mx - 1, floorY - 26, 3, 4, '#c8c8d0');
    rect(ctx, mx - 1, floorY - 26, 3, 1, '#5a5a64');
    rect(ctx, mx - 1, floorY - 24, 3, 1, '#5a5a64');
    // the monitor: the last 32 bars' levels, the cue marks, the chosen cue's bar, the playhead
    var m = monitorPicture(st), x0 = MON.x, y0 = PLATE + 3;
    rect(ctx, x0 + 8, y0 + MON.h + 1, 2, floorY - y0 - MON.h - 1, '#2a2a30');
    rect(ctx, x0 + MON.w - 10, y0 + MON.h + 1, 2, floorY - y0 - MON.h - 1, '#2a2a30');
    rect(ctx, x0 - 1, y0 - 1, MON.w + 2, MON.h + 2, '#6a6a74');
    rect(ctx, x0, y0, MON.w, MON.h, '#031208');
    if (m.hx >= 0) rect(ctx, x0 + m.hx, y0, Math.min(4, MON.w - m.hx), MON.h, '#c89a3a', 0.45);
    var mid = y0 + MON.h / 2;
    for (var x = 0; x < MON.w; x++) {
      var h = Number(m.cols[x].slice(1));
      rect(ctx, x0 + x, mid - h, 1, 2 * h, m.cols[x][0] === 'g' ? '#5aff7a' : '#1a4a2a');
    }
    m.marks.forEach(function (cx, i) { if (cx >= 0) rect(ctx, x0 + cx, y0, 1, 2, SU.CUES[i].colour); });
    if (m.play >= 0) rect(ctx, x0 + m.hx + m.play, y0, 1, MON.h, '#ffffff');
  }
};

// ---- Wear & Tear -----------------------------------------------------------------------------
var BULBS = 10;
function deadBulbs(w) {
  var dead = Math.round(0.85 * w * BULBS), out = [];
  for (var k = 0; k < BULBS; k++) out.push((7 * k) % BULBS < dead);
  return out;
}
var wear = {
  id: 'wear', title: 'Wear & Tear', deadBulbs: deadBulbs,
  key: function (st) {
    var w = st.wear, tb = tbOf(st);
    return [w.toFixed(3), w > 0.6 && !st.rm ? tb : '', w > 0.8 ? Math.floor(tb / 2) % 2 : ''].join('|');
  },
  draw: function (ctx, W, H, st) {
    var w = st.wear, tb = tbOf(st), floorY = H - ROW - 2;
    PX.vgrad(ctx, 0, 0, W, floorY, [[0, '#1a0e1e'], [1, '#2e1c2a']]);
    for (var x = 1; x < W; x += 5) rect(ctx, x, 0, 1, floorY, '#000000', 0.14);
    planks(ctx, floorY, W, H, '#3a2418', '#22140c');
    // the window, its moon sinking with the night
    var wx = 3, wy = PLATE + 3, ww = 15, wh = 13;
    rect(ctx, wx - 1, wy - 1, ww + 2, wh + 2, '#5a4030');
    PX.vgrad(ctx, wx, wy, ww, wh, [[0, '#0a1030'], [1, '#26306a']]);
    var rnd = PXH.rngFrom('wear-stars');
    for (var s = 0; s < 6; s++) rect(ctx, wx + Math.floor(rnd() * ww), wy + Math.floor(rnd() * wh), 1, 1, '#cfe6ff');
    var my = wy + 1 + Math.round(w * (wh - 3));
    for (var dy = 0; dy < 4; dy++) for (var dx = 0; dx < 4; dx++) {
      if ((dx === 0 || dx === 3) && (dy === 0 || dy === 3)) continue;
      if (my + dy < wy + wh) rect(ctx, wx + 9 + dx, my + dy, 1, 1, dx + dy < 2 ? '#ffffff' : '#fff0c0');
    }
    rect(ctx, wx + 7, wy, 1, wh, '#5a4030');
    rect(ctx, wx, wy + 6, ww, 1, '#5a4030');
    rect(ctx, wx - 2, wy + wh + 1, ww + 4, 1, '#7a5a40');
    // the wall clock: the hour hand at (21 + 6w) mod 12, the minute hand turning 6w hours
    var cx = Math.round(W * 0.46), cy = PLATE + 8;
    disc(ctx, cx, cy, 5.5, '#8a6a2a', function () { return 1; });
    disc(ctx, cx, cy, 4.5, '#f3e6c8', function () { return 1; });
    var hour = (21 + 6 * w) % 12, minute = (6 * w) % 1;
    line(ctx, cx, cy, hour / 12 * 2 * Math.PI - Math.PI / 2, 2.5, '#1a0c0a');
    line(ctx, cx, cy, minute * 2 * Math.PI - Math.PI / 2, 3.8, '#5a1a24');
    rect(ctx, cx, cy, 1, 1, '#1a0c0a');
    // the make-up mirror framed by bulbs, more of them dead as the night goes on
    var mx = W - 19, mY = PLATE + 3, mw = 15, mh = 16;
    rect(ctx, mx - 1, mY - 1, mw + 2, mh + 2, '#8a6a2a');
    PX.vgrad(ctx, mx, mY, mw, mh, [[0, '#4a5a6a'], [1, '#2a3440']]);
    rect(ctx, mx + 2, mY + 2, 1, 6, '#ffffff', 0.3);
    var dead = deadBulbs(w);
    var spots = [];
    for (var k = 0; k < 4; k++) spots.push([mx + 1 + k * 4, mY - 2]);
    for (k = 0; k < 3; k++) { spots.push([mx - 2, mY + 2 + k * 5]); spots.push([mx + mw, mY + 2 + k * 5]); }
    spots.forEach(function (p, b) {
      var on = !dead[b] && !(w > 0.6 && !st.rm && (tb * 3 + b * 5) % 7 === 0);
      if (on) rect(ctx, p[0] - 1, p[1] - 1, 3, 3, '#fff0a8', 0.3);
      rect(ctx, p[0], p[1], 1, 1, on ? '#fff6d0' : dead[b] ? '#3a3228' : '#8a7a50');
    });
    // the shelf with round(4w) + 1 cups
    var shY = mY + mh + 4, cups = Math.round(4 * w) + 1;
    rect(ctx, mx - 4, shY, mw + 6, 1, '#7a5a40');
    for (k = 0; k < cups; k++) {
      var ux = mx + mw - 1 - k * 4;
      rect(ctx, ux - 1, shY - 3, 3, 3, '#e8e0d0');
      rect(ctx, ux - 1, shY - 3, 3, 1, '#4a2a14');
      rect(ctx, ux + 2, shY - 2, 1, 1, '#e8e0d0');
    }
    // RONNIE slumping in her chair: sinking and tilting as it gets late
    var chx = Math.round(W * 0.44), chy = floorY;
    rect(ctx, chx - 8, chy - 10, 2, 10, '#5a2418');
    rect(ctx, chx - 8, chy - 16, 3, 7, '#7a3020');
    rect(ctx, chx - 6, chy - 7, 14, 2, '#7a3020');
    rect(ctx, chx + 6, chy - 5, 2, 5, '#5a2418');
    var sp = sprite(st, 26, w > 0.6 ? 'tired' : 'base', 1);
    if (sp) {
      var sink = Math.round(7 * w);
      ctx.save();
      ctx.translate(chx, chy - 4);
      ctx.rotate(-0.25 * w);
      ctx.drawImage(sp, -Math.floor(sp.width / 2), -sp.height + 4 + sink);
      ctx.restore();
    }
    if (w > 0.8 && Math.floor(tb / 2) % 2 === 0) {
      // snoring
      var zx = chx + 5, zy = chy - 30 + Math.round(7 * w);
      [[0, 0], [1, 0], [2, 0], [1, 1], [0, 2], [1, 2], [2, 2]].forEach(function (q) { rect(ctx, zx + q[0], zy + q[1], 1, 1, '#cfe6ff'); });
      rect(ctx, zx + 4, zy - 3, 2, 1, '#cfe6ff');
      rect(ctx, zx + 4, zy - 2, 1, 1, '#cfe6ff');
      rect(ctx, zx + 5, zy - 1, 1, 1, '#cfe6ff');
      rect(ctx, zx + 4, zy - 1, 2, 1, '#cfe6ff');
    }
  }
};

// ---- Showstopper -----------------------------------------------------------------------------
var FONT = {
  '8': ['010', '101', '010', '101', '010'], V: ['101', '101', '101', '101', '010'],
  B: ['110', '101', '110', '101', '110'], A: ['010', '101', '111', '101', '101']
};
function letters(ctx, text, x, y, colour) {
  for (var n = 0; n < text.length; n++) {
    var g = FONT[text[n]];
    for (var r = 0; r < 5; r++) for (var c = 0; c < 3; c++) if (g[r][c] === '1') rect(ctx, x + 4 * n + c, y + r, 1, 1, colour);
  }
}
function inTriangle(px, py, a, b, c) {
  var d1 = (px - b[0]) * (a[1] - b[1]) - (a[0] - b[0]) * (py - b[1]);
  var d2 = (px - c[0]) * (b[1] - c[1]) - (b[0] - c[0]) * (py - c[1]);
  var d3 = (px - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (py - a[1]);
  return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
}
// The faceted gold star: ten points at radii 13 and 5.6, light facets left of each tip, dark right.
function star(ctx, cx, cy, flat) {
  var v = [];
  for (var j = 0; j < 10; j++) {
    var a = -Math.PI / 2 + j * Math.PI / 5, r = j % 2 ? 5.6 : 13;
    v.push([cx + Math.cos(a) * r, cy + Math.sin(a) * r * flat]);
  }
  var C = [cx, cy];
  for (var y = Math.floor(cy - 14); y <= Math.ceil(cy + 14); y++) {
    for (var x = Math.floor(cx - 14); x <= Math.ceil(cx + 14); x++) {
      var px = x + 0.5, py = y + 0.5;
      for (var t = 0; t < 10; t += 2) {
        var left = inTriangle(px, py, C, v[(t + 9) % 10], v[t]), right = !left && inTriangle(px, py, C, v[t], v[t + 1]);
        if (left || right) { rect(ctx, x, y, 1, 1, left ? '#ffe7a0' : '#c8902a'); break; }
      }
    }
  }
  rect(ctx, Math.round(cx), Math.round(cy), 1, 1, '#fff6dc');
}
var show = {
  id: 'show', title: 'Showstopper',
  step: function (st, mem) {
    // the press squashes the star: towards 1 at 0.6 per tick while held, back at 0.45
    var sq = mem.squash || 0;
    sq += ((st.held ? 1 : 0) - sq) * (st.held ? 0.6 : 0.45);
    mem.squash = Math.abs(sq - (st.held ? 1 : 0)) < 0.01 ? (st.held ? 1 : 0) : sq;
    if (st.rm) mem.squash = st.held ? 1 : 0;
    // gold glints falling while held (moving with the picture's clock tb)
    if (st.rm) { mem.glints = []; return; }
    if (mem.tb === st.tb) return;
    mem.tb = st.tb;
    var list = mem.glints || (mem.glints = []);
    var rnd = mem.rnd || (mem.rnd = PXH.rngFrom('glints'));
    if (st.held) for (var k = 0; k < 3; k++) list.push({ x: 4 + rnd() * (st.W - 8), y: PLATE, v: 2 + rnd() * 3 });
    mem.glints = list.filter(function (g) { g.y += g.v; return g.y < st.H - ROW - 4; });
  },
  key: function (st, mem) {
    var tb = tbOf(st);
    var twinkle = !st.held && !st.rm && tb % 9 < 2;
    return [st.L.toFixed(3), st.held ? 1 : 0, (mem.squash || 0).toFixed(2), twinkle ? 1 : 0,
      mem.glints && mem.glints.length ? tb : ''].join('|');
  },
  draw: function (ctx, W, H, st, mem) {
    var L = st.L, tb = tbOf(st), floorY = H - ROW - 2;
    PX.vgrad(ctx, 0, 0, W, floorY, [[0, '#1c0408'], [1, '#3e0a16']]);
    for (var x = 2; x < W; x += 4) rect(ctx, x, 0, 1, floorY, '#000000', 0.16);
    rect(ctx, 0, floorY, W, H - floorY, '#24060c');
    rect(ctx, 0, floorY, W, 1, '#5a1a24');
    var cx = Math.round(W / 2), cy = PLATE + 16;
    if (L > 0.03) {
      for (var k = 0; k < 6; k++) PX.cone(ctx, Math.round((k + 0.5) * W / 6), 0, floorY, 0.16, VC[k], 0.08 + 0.16 * L);
      PX.cone(ctx, cx, 0, floorY + 1, 0.36 + 0.2 * L, '#fff6d0', 0.06 + 0.36 * L);
      pool(ctx, cx, floorY + 1, Math.round(14 + 10 * L), 2, '#fff6d0', 0.2 + 0.4 * L);
    }
    var sink = Math.round(5 * (mem.squash || 0));
    var R = Math.round(9 + 15 * L);
    // the glow and the star are drawn pixel by pixel: each look is kept once drawn (the glow's
    // strength in steps of 0.02, too fine to see)
    var cache = mem.sprites || (mem.sprites = {}), n = 0;
    var gk = 'g' + R + ',' + Math.round(L * 50) + ',' + ((cx & 3) + 4 * ((cy + sink) & 3));
    if (!cache[gk]) {
      var Lq = Math.round(L * 50) / 50;
      for (var key in cache) n++;
      if (n > 48) cache = mem.sprites = {};
      var gc = cache[gk] = PXH.canvas(2 * R + 1, 2 * R + 1);
      // dithered as if drawn in place (the threshold follows the picture's pixels)
      var g = gc.getContext('2d');
      g.translate(R - cx, R - cy - sink);
      disc(g, cx, cy + sink, R, '#ffe08a', function (d) { return (1 - d) * (0.45 + 0.55 * Lq); }, 1);
    }
    ctx.globalAlpha = 0.55;
    ctx.drawImage(cache[gk], cx - R, cy + sink - R);
    ctx.globalAlpha = 1;
    var flat = 1 - 0.12 * (mem.squash || 0), sk = 's' + flat.toFixed(2);
    if (!cache[sk]) {
      var sc = cache[sk] = PXH.canvas(31, 31);
      star(sc.getContext('2d'), 15, 15, Number(flat.toFixed(2)));
    }
    ctx.drawImage(cache[sk], cx - 15, cy + sink - 15);
    if (!st.held && !st.rm && tb % 9 < 2) {
      var tx = cx + 7, ty = cy - 14;
      rect(ctx, tx - 1, ty, 3, 1, '#ffffff');
      rect(ctx, tx, ty - 1, 1, 3, '#ffffff');
      if (tb % 9 === 0) { rect(ctx, tx - 2, ty, 5, 1, '#ffffff', 0.5); rect(ctx, tx, ty - 2, 1, 5, '#ffffff', 0.5); }
    }
    // the lacquer plinth: 8VB and 8VA, six marks in the singers' colours
    var pw = Math.min(W - 8, 52), px0 = cx - Math.floor(pw / 2), py = floorY - 8;
    rect(ctx, px0, py, pw, 9, '#140408');
    rect(ctx, px0, py, pw, 1, '#7a1a2a');
    rect(ctx, px0 + 1, py + 1, pw - 2, 1, '#3a0a14');
    letters(ctx, '8VB', px0 + 2, py + 2, L > 0.55 ? '#ffe08a' : '#4a2a1a');
    letters(ctx, '8VA', px0 + pw - 13, py + 2, L > 0.67 ? '#ffe08a' : '#4a2a1a');
    var span = pw - 30;
    for (k = 0; k < 6; k++) {
      var mx = px0 + 14 + Math.round((k + 0.5) * span / 6), on = L > (k + 0.5) / 7;
      var c = on ? VC[k] : dim(VC[k], 0.7);
      rect(ctx, mx - 1, py + 4, 3, 1, c);
      rect(ctx, mx, py + 3, 1, 3, c);
    }
    if (mem.glints) mem.glints.forEach(function (g) {
      rect(ctx, Math.round(g.x), Math.round(g.y), 1, 1, '#ffe08a');
      rect(ctx, Math.round(g.x), Math.round(g.y) - 1, 1, 1, '#ffe08a', 0.4);
    });
  }
};

var ALL = [green, crowd, encore, sound, wear, show];
ALL.forEach(function (d) { Art.add('dioramas', d.id, d); });

export { green, crowd, encore, sound, wear, show, ALL, PLATE, ROW };
