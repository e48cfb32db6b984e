/* Tavrin scene kit: what every scene module shares. `define` checks a scene
   record and adds it to the art table 'scenes'; `placeholder` stands in for a
   show whose scene is not there; the rest are small drawing helpers for
   300 x 118 scene frames (bobbing, standard placements, overlay labels, stars,
   dithered discs, per-pixel fills, drawing the six singers).
   Every random placement comes from rngFrom (art/px.js) with a fixed text seed.
   See README.md in this folder for the scene record. */
import * as PXH from '../../art/px.js';
import * as E from '../engine.js';
import { Art } from '../../art/tables.js';

var W = 300, H = 118, SCALE = 0.25;

function esc(s) {
  return String(s).replace(/[&<>"]/g, function (c) { return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]; });
}

// ---- the scene record ---------------------------------------------------------------------
var REQUIRED = ['id', 'index', 'name', 'fps'];
function check(rec) {
  REQUIRED.forEach(function (k) {
    if (rec[k] === undefined || rec[k] === null || rec[k] === '') throw new Error('[TVR] scene ' + (rec.id || '?') + ': needs ' + k);
  });
  if (!rec.full && typeof rec.render !== 'function') throw new Error('[TVR] scene ' + rec.id + ': needs render');
  ['overlay', 'tick', 'backdrop', 'post', 'place'].forEach(function (k) {
    if (rec[k] !== undefined && typeof rec[k] !== 'function') throw new Error('[TVR] scene ' + rec.id + ': ' + k + ' is not a function');
  });
  if (!(rec.fps > 0 && rec.fps <= 8)) throw new Error('[TVR] scene ' + rec.id + ': fps must be 1 ... 8');
}
// Fills the fixed fields, checks the record and adds it to the scene table.
function define(rec) {
  rec.W = W; rec.H = H; rec.scale = SCALE;
  rec.V = rec.V || {};
  if (!rec.place) rec.place = standing(-3);
  check(rec);
  Art.add('scenes', rec.id, rec);
  return rec;
}

// The cached static backdrop of a scene (drawn once by its backdrop function).
function backdrop(rec) {
  if (rec._bg !== undefined) return rec._bg;
  rec._bg = null;
  if (typeof rec.backdrop === 'function') {
    var cv = PXH.canvas(W, H);
    rec.backdrop(cv.getContext('2d'), PXH.PX, K);
    rec._bg = cv;
  }
  return rec._bg;
}

// ---- placement ----------------------------------------------------------------------------
// The scene's bob: 1 px up when (vt + i) mod 4 < 2.
function bob(vt, i) { return (vt + i) % 4 < 2 ? 1 : 0; }
// Singers in their 50 px columns with the sprite's top at dy, bobbing.
function standing(dy) { return function (i, vt) { return { x: 50 * i, y: dy - bob(vt, i) }; }; }
// Draws the six singers where the record places them (missing ones are skipped).
function drawSingers(ctx, rec, singers, vt, alpha) {
  for (var i = 0; i < singers.length; i++) {
    if (!singers[i]) continue;
    var p = rec.place(i, vt);
    if (alpha && alpha[i] !== undefined) ctx.globalAlpha = alpha[i];
    ctx.drawImage(singers[i], p.x, p.y);
    ctx.globalAlpha = 1;
  }
}

// ---- overlay labels -----------------------------------------------------------------------
// A small pixel-font label at one of five spots (tl, tr, bl, br, bc) in a colour style
// (gold, amber, white, sunset, disco, frost, ghost); extra classes for the larger labels.
function label(text, spot, style, extra) {
  return '<div class="ovl ovl-' + spot + ' ovl-' + (style || 'gold') + (extra ? ' ' + extra : '') + '">' + esc(text) + '</div>';
}

// ---- drawing helpers ----------------------------------------------------------------------
var bayer = PXH.bayer;
// Per-pixel fill of a rectangle: fn(x, y) returns [r, g, b] (or [r, g, b, a 0 ... 1]) or null to keep.
function pixels(ctx, x0, y0, w, h, fn) {
  var img = ctx.getImageData(x0, y0, w, h), d = img.data;
  for (var y = 0; y < h; y++) {
    for (var x = 0; x < w; x++) {
      var c = fn(x0 + x, y0 + y);
      if (!c) continue;
      var p = (y * w + x) * 4;
      var a = c.length > 3 ? c[3] : 1;
      d[p] = d[p] + (c[0] - d[p]) * a;
      d[p + 1] = d[p + 1] + (c[1] - d[p + 1]) * a;
      d[p + 2] = d[p + 2] + (c[2] - d[p + 2]) * a;
      d[p + 3] = a >= 1 ? 255 : Math.max(d[p + 3], Math.round(a * 255));
    }
  }
  ctx.putImageData(img, x0, y0);
}
// Two colours dithered by amount (0 ... 1) at each pixel: b where amount beats the threshold.
function dither2(a, b, amount, x, y) { return amount > bayer(x, y) ? b : a; }
// A dithered disc: each pixel within r is drawn when strength(d) (d = distance / r) beats the threshold.
function disc(ctx, cx, cy, r, colour, strength) {
  var c = PXH.rgb(colour), R = Math.ceil(r);
  pixels(ctx, Math.round(cx) - R, Math.round(cy) - R, 2 * R + 1, 2 * R + 1, function (x, y) {
    var dx = x - Math.round(cx), dy = y - Math.round(cy);
    var d = Math.sqrt(dx * dx + dy * dy) / r;
    if (d > 1) return null;
    return (strength ? strength(d) : 1) > bayer(x, y) ? c : null;
  });
}
// A canvas of w x h filled per pixel by fn(x, y) -> [r, g, b] or null (transparent).
function pixelCanvas(w, h, fn) {
  var cv = PXH.canvas(w, h), ctx = cv.getContext('2d');
  var img = ctx.createImageData(w, h), d = img.data;
  for (var y = 0; y < h; y++) {
    for (var x = 0; x < w; x++) {
      var c = fn(x, y);
      if (!c) continue;
      var p = (y * w + x) * 4;
      d[p] = c[0]; d[p + 1] = c[1]; d[p + 2] = c[2]; d[p + 3] = c.length > 3 ? Math.round(c[3] * 255) : 255;
    }
  }
  ctx.putImageData(img, 0, 0);
  return cv;
}
// A solid ellipse of rows (pixel art, no smoothing).
function ellipse(ctx, cx, cy, rx, ry, colour, alpha) {
  ctx.globalAlpha = alpha === undefined ? 1 : alpha;
  ctx.fillStyle = typeof colour === 'string' ? colour : PXH.css(colour);
  for (var y = -ry; y <= ry; y++) {
    var hw = Math.round(rx * Math.sqrt(Math.max(0, 1 - (y * y) / (ry * ry))));
    if (hw > 0) ctx.fillRect(Math.round(cx - hw), Math.round(cy + y), hw * 2, 1);
  }
  ctx.globalAlpha = 1;
}
// Stars placed from a seed; twinkling ones dim on some frames.
function starField(seed, n, x0, y0, w, h) {
  var r = PXH.rngFrom(seed), list = [];
  for (var k = 0; k < n; k++) list.push({ x: x0 + Math.floor(r() * w), y: y0 + Math.floor(r() * h), b: r(), ph: Math.floor(r() * 7) });
  return list;
}
function drawStars(ctx, stars, vt, colours) {
  colours = colours || ['#ffffff', '#cfd8ff', '#7080b0'];
  stars.forEach(function (s) {
    var tw = (vt + s.ph) % 7 === 0;
    ctx.fillStyle = s.b > 0.8 && !tw ? colours[0] : s.b > 0.4 ? colours[1] : colours[2];
    if (tw && s.b <= 0.8) return;
    ctx.fillRect(s.x, s.y, 1, 1);
    if (s.b > 0.93 && !tw) {
      ctx.globalAlpha = 0.45;
      ctx.fillRect(s.x - 1, s.y, 3, 1); ctx.fillRect(s.x, s.y - 1, 1, 3);
      ctx.globalAlpha = 1;
    }
  });
}
function rect(ctx, x, y, w, h, colour, alpha) { PXH.PX.rect(ctx, x, y, w, h, colour, alpha); }
// A straight pixel line (Bresenham).
function line(ctx, x0, y0, x1, y1, colour, alpha) {
  ctx.globalAlpha = alpha === undefined ? 1 : alpha;
  ctx.fillStyle = typeof colour === 'string' ? colour : PXH.css(colour);
  x0 = Math.round(x0); y0 = Math.round(y0); x1 = Math.round(x1); y1 = Math.round(y1);
  var dx = Math.abs(x1 - x0), dy = -Math.abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
  for (var n = 0; n < 2000; n++) {
    ctx.fillRect(x0, y0, 1, 1);
    if (x0 === x1 && y0 === y1) break;
    var e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
  ctx.globalAlpha = 1;
}
// A filled polygon of points (no smoothing beyond the canvas's own edge).
function poly(ctx, pts, colour, alpha) {
  ctx.globalAlpha = alpha === undefined ? 1 : alpha;
  ctx.fillStyle = typeof colour === 'string' ? colour : PXH.css(colour);
  ctx.beginPath();
  ctx.moveTo(pts[0][0], pts[0][1]);
  for (var k = 1; k < pts.length; k++) ctx.lineTo(pts[k][0], pts[k][1]);
  ctx.closePath();
  ctx.fill();
  ctx.globalAlpha = 1;
}
// A mirrored copy of a drawn region below a floor line (for scenes with a glossy floor of their own).
function mirror(ctx, floorY, rows, alpha) {
  ctx.save();
  ctx.globalAlpha = alpha;
  ctx.beginPath(); ctx.rect(0, floorY, W, rows); ctx.clip();
  ctx.transform(1, 0, 0, -1, 0, 2 * floorY);
  ctx.drawImage(ctx.canvas, 0, 0);
  ctx.restore();
}
// A rim light on the sprite's edges: side 'light' (left edges), 'dark' (right edges) or both.
function rim(left, right, aEdge, aBody) {
  var out = { c: null, a: 0 };   // one answer object, reused for every pixel
  return function (i, t, x, y, mark) {
    var l = typeof left === 'function' ? left(i, t) : left, r = typeof right === 'function' ? right(i, t) : right;
    if (mark === 2 && l) { out.c = l; out.a = aEdge; return out; }
    if (mark === 1 && r) { out.c = r; out.a = aEdge; return out; }
    if (aBody && l) { out.c = l; out.a = aBody; return out; }
    return null;
  };
}

// ---- static layers, light and reflections --------------------------------------------------
// A layer that never moves, drawn once on first use into its own 300 x 118 canvas (props that
// stand in front of the singers, say): returns a function giving the canvas.
function layer(draw) {
  var cv = null;
  return function () {
    if (!cv) { cv = PXH.canvas(W, H); draw(cv.getContext('2d'), PXH.PX); }
    return cv;
  };
}
// PX.cone's rows, drawn once per shape and colour into a small canvas and stamped at any alpha:
// one drawImage a frame instead of a fillRect per row.
var cones = {};
function cone(ctx, cx, y0, y1, spread, colour, alpha) {
  var len = y1 - y0;
  if (len <= 0 || !(alpha > 0)) return;
  var half = Math.floor((len - 1) * spread) + 1;
  var key = len + '|' + spread + '|' + colour;
  var cv = cones[key];
  if (!cv) {
    cv = cones[key] = PXH.canvas(2 * half, len);
    PXH.PX.cone(cv.getContext('2d'), half, 0, len, spread, colour, 1);
  }
  ctx.globalAlpha = alpha;
  ctx.drawImage(cv, Math.round(cx) - half, y0);
  ctx.globalAlpha = 1;
}
// The singers' reflections in a floor of their own strength (alpha of the first five rows; the
// stage's polished floors use 0.17), drawn by the scene under its singers. top(i) is singer i's
// resting top; env.feet the feet rows. Left out while a singer is spotlit and in flat passes.
function reflections(ctx, rec, singers, vt, env, floor, top, strength) {
  if (env.spot >= 0 || env.flat || !env.feet) return;
  for (var i = 0; i < singers.length; i++) {
    if (!singers[i]) continue;
    var lit = (env.lit >> i) & 1;
    E.reflect(ctx, singers[i], rec.place(i, vt).x, top(i), env.feet[i], floor,
      (lit ? 1 : 0.45) * strength / 0.17);
  }
}

// ---- a stand-in for a show whose scene is not there ---------------------------------------
function placeholder(k) {
  var nn = String(k + 1).padStart(2, '0');
  return {
    id: 'show' + (k + 1), index: k, name: 'Show ' + nn, fps: 4, placeholder: true, W: W, H: H, scale: SCALE,
    V: { outline: [24, 12, 18], sparkle: '#fff6c8', twinkle: true },
    place: standing(-3),
    overlay: function () { return label('SHOW ' + nn, 'br', 'gold'); },
    backdrop: function (ctx, PX) {
      PX.vgrad(ctx, 0, 0, W, 104, [[0, '#1a0a10'], [1, '#3a1420']]);
      for (var x = 0; x < W; x += 6) rect(ctx, x, 0, 2, 104, '#000', 0.18);
      rect(ctx, 0, 104, W, 14, '#140a0c');
      rect(ctx, 0, 104, W, 1, '#5a3a20');
    },
    render: function (ctx, PX, vt, singers, size, env) {
      ctx.drawImage(env.bg, 0, 0);
      // the show's number in bulbs on a small sign, so every stand-in is told apart
      rect(ctx, 120, 2, 60, 13, '#0a0406');
      rect(ctx, 120, 14, 60, 1, '#c89a3a');
      E.textPixels('SHOW ' + nn, 56, 11, '8px "Press Start 2P", "Tavrin Symbols", monospace').forEach(function (p, n) {
        rect(ctx, 122 + p[0], 3 + p[1], 1, 1, (p[0] + p[1] + vt) % 6 < 5 ? '#fff0a8' : '#c89a3a');
      });
      for (var i = 0; i < 6; i++) PX.cone(ctx, 50 * i + 25, 0, 106, 0.16, '#fff0d0', 0.08);
      drawSingers(ctx, this, singers, vt);
    }
  };
}

export var K = {
  W: W, H: H, SCALE: SCALE, define: define, check: check, backdrop: backdrop, placeholder: placeholder,
  bob: bob, standing: standing, drawSingers: drawSingers, label: label, esc: esc,
  pixels: pixels, pixelCanvas: pixelCanvas, dither2: dither2, disc: disc, ellipse: ellipse, starField: starField, drawStars: drawStars,
  rect: rect, line: line, poly: poly, mirror: mirror, rim: rim, layer: layer, cone: cone, reflections: reflections, rgb: PXH.rgb, mix: PXH.mix, bayer: bayer, BAYER: PXH.BAYER, rng: PXH.rngFrom
};
