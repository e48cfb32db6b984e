/* Tavrin strip dividers: one builder per divider family, looked up by family id
   in the art table 'dividers'. Each draws on the bay's own canvas (the bay at
   its full size, 964 x 150 on the page) from the bay's measures (sections and
   gaps, util.js) and the skin's deco record (skins.js):
     back(ctx, bay, skin)        the still part behind the sections, drawn once per bay
     live(ctx, bay, skin, tb)    what moves, over the still part (only when moving(skin))
     front(ctx, bay, skin, tb)   over the dioramas' pictures, under their plates (panoramas)
   Every random placement comes from rngFrom (art/px.js) with a fixed seed. Data
   and drawing functions only, no page code. */
import * as PXH from '../art/px.js';
import { Art } from '../art/tables.js';

var PX = PXH.PX, bayer = PXH.bayer;

function rect(ctx, x, y, w, h, c, a) { PX.rect(ctx, x, y, w, h, c, a); }
function fill(ctx, bay, c) { rect(ctx, 0, 0, bay.W, bay.H, c); }
// Per-pixel fill of a rectangle through image data: fn(x, y) gives a colour text or null (kept).
var rgbCache = {};
function rgbOf(c) { return rgbCache[c] || (rgbCache[c] = PXH.rgb(c)); }
function paint(ctx, x0, y0, w, h, fn) {
  var img = ctx.getImageData(x0, y0, w, h), d = img.data;
  for (var y = 0; y < h; y++) {
    for (var x = 0; x < w; x++) {
      var c = fn(x0 + x, y0 + y);
      if (!c) continue;
      var v = rgbOf(c), p = (y * w + x) * 4;
      d[p] = v[0]; d[p + 1] = v[1]; d[p + 2] = v[2]; d[p + 3] = 255;
    }
  }
  ctx.putImageData(img, x0, y0);
}
// A vertical run of pixels in one of two colours by the Bayer threshold (a dithered line).
function ditherLine(ctx, x, y0, y1, hi, lo, amount) {
  for (var y = y0; y < y1; y++) rect(ctx, x, y, 1, 1, amount > bayer(x, y) ? hi : lo);
}

// ---- Gilded Pilasters ---------------------------------------------------------------------
// A 9 px column in every gap: capital and base in a six-step gold ramp, a five-colour shaft.
var SHAFT_W = [1, 2, 3, 2, 1];
function pilaster(ctx, g, H, d) {
  var x0 = Math.round(g.start + (g.width - 9) / 2);
  var r = d.ramp;
  var cx = x0 + 4.5;
  // capital: abacus, echinus, necking (top down), and the base mirrored at the bottom
  var cap = [[13, r[4]], [13, r[3]], [13, r[1]], [11, r[5]], [11, r[3]], [11, r[2]], [9, r[2]], [9, r[0]]];
  cap.forEach(function (row, y) {
    var w = Math.min(row[0], g.width);
    rect(ctx, Math.round(cx - w / 2), y, w, 1, row[1]);
    rect(ctx, Math.round(cx - w / 2), H - 1 - y, w, 1, row[1] === r[0] ? r[1] : row[1]);
  });
  var x = x0;
  for (var k = 0; k < 5; k++) {
    rect(ctx, x, cap.length, SHAFT_W[k], H - 2 * cap.length, d.shaft[k]);
    x += SHAFT_W[k];
  }
  // fluting: a dark hairline down the shaft every other column of the middle stripe
  rect(ctx, x0 + 4, cap.length + 1, 1, H - 2 * cap.length - 2, d.shaft[3], 0.55);
}
var pil = {
  id: 'pil',
  moving: function (skin) { return !!(skin.deco && skin.deco.sheen); },
  back: function (ctx, bay, skin) {
    var d = skin.deco;
    fill(ctx, bay, d.bg);
    bay.gaps.forEach(function (g, gi) {
      pilaster(ctx, g, bay.H, d);
      if (!d.veins) return;
      // marble: a few grey veins wandering down each shaft
      var rnd = PXH.rngFrom('marble' + gi);
      var x0 = Math.round(g.start + (g.width - 9) / 2);
      for (var v = 0; v < 5; v++) {
        var x = x0 + 1 + Math.floor(rnd() * 7), y = 10 + Math.floor(rnd() * (bay.H - 40)), len = 8 + Math.floor(rnd() * 18);
        for (var s = 0; s < len; s++) {
          rect(ctx, x, y + s, 1, 1, d.veins, 0.7);
          if (rnd() < 0.35) x = Math.max(x0 + 1, Math.min(x0 + 7, x + (rnd() < 0.5 ? -1 : 1)));
        }
      }
    });
  },
  // gold: a light sheen sliding down each column, each a little after the one before
  live: function (ctx, bay, skin, tb) {
    var d = skin.deco;
    bay.gaps.forEach(function (g, gi) {
      var x0 = Math.round(g.start + (g.width - 9) / 2);
      var y = ((tb * 7 + gi * 29) % (bay.H + 30)) - 15;
      for (var k = 0; k < 8; k++) {
        var a = 0.55 * (1 - Math.abs(k - 3.5) / 4);
        if (y + k > 8 && y + k < bay.H - 8) rect(ctx, x0, y + k, 9, 1, d.sheen, a);
      }
    });
  }
};

// ---- Hairline & Jewel ------------------------------------------------------------------------
function diamond(ctx, cx, cy, r, colourAt) {
  for (var dy = -r; dy <= r; dy++) {
    var hw = r - Math.abs(dy);
    for (var dx = -hw; dx <= hw; dx++) rect(ctx, cx + dx, cy + dy, 1, 1, colourAt(dx, dy, hw));
  }
}
var ARROW = ['X....', 'XX...', 'XOX..', 'XOOX.', 'XOOOX', 'XOOX.', 'XOX..', 'XX...', 'X....'];
var jew = {
  id: 'jew',
  moving: function (skin) { return !!(skin.deco && (skin.deco.jewel === 'cursor' || skin.deco.jewel === 'mirror')); },
  back: function (ctx, bay, skin) {
    var d = skin.deco, mid = Math.round(bay.H / 2);
    fill(ctx, bay, d.bg);
    bay.gaps.forEach(function (g) {
      var x = Math.floor(g.centre);
      if (d.jewel === 'diamond') {
        // a pink neon hairline with its glow, a cyan diamond at mid-height
        rect(ctx, x - 2, 4, 5, bay.H - 8, d.glow, 0.08);
        rect(ctx, x - 1, 4, 3, bay.H - 8, d.glow, 0.18);
        rect(ctx, x, 4, 1, bay.H - 8, d.line);
        rect(ctx, x - 3, mid - 5, 7, 11, d.gem[0], 0.18);
        diamond(ctx, x, mid, 4, function (dx, dy, hw) { return dx === 0 && dy === 0 ? d.gem[1] : dx < 0 || (dx === 0 && dy < 0) ? d.gem[0] : d.gem[2]; });
      } else if (d.jewel === 'cursor') {
        // a dithered gold line (the arrow is drawn live)
        ditherLine(ctx, x, 6, bay.H - 6, d.line, d.lineLo, 0.6);
        rect(ctx, x, mid - 7, 1, 15, d.bg);
      } else {
        // a silver hairline and a checkered mirror diamond
        for (var y = 4; y < bay.H - 4; y++) rect(ctx, x, y, 1, 1, (y >> 1) % 3 ? d.line : d.lineLo);
        diamond(ctx, x, mid, 5, function (dx, dy) { return ((dx + dy) & 1) ? d.gem[1] : (dx + dy < 0 ? d.gem[0] : d.gem[2]); });
      }
    });
  },
  live: function (ctx, bay, skin, tb) {
    var d = skin.deco, mid = Math.round(bay.H / 2);
    bay.gaps.forEach(function (g, gi) {
      var x = Math.floor(g.centre);
      if (d.jewel === 'cursor') {
        // the arrow cursor, two frames, changing every four stage ticks (two of tb)
        var f = Math.floor(tb / 2) % 2;
        ARROW.forEach(function (row, y) {
          for (var k = 0; k < row.length; k++) {
            if (row[k] === '.') continue;
            rect(ctx, x - 2 + k + f, mid - 4 + y, 1, 1, row[k] === 'X' ? (f ? d.gem[1] : d.gem[0]) : (f ? d.gem[2] : d.gem[1]));
          }
        });
      } else if (d.jewel === 'mirror') {
        // rainbow sparkles thrown from the mirror diamond
        var rnd = PXH.rngFrom('disco' + gi + ':' + tb);
        for (var s = 0; s < 5; s++) {
          var a = rnd() * Math.PI * 2, r = 7 + rnd() * 9;
          var sx = Math.round(x + Math.cos(a) * Math.min(r, g.width / 2 + 4)), sy = Math.round(mid + Math.sin(a) * r * 2.2);
          var c = d.sparkles[Math.floor(rnd() * d.sparkles.length)];
          rect(ctx, sx, sy, 1, 1, c);
          if (rnd() < 0.4) { rect(ctx, sx - 1, sy, 3, 1, c, 0.5); rect(ctx, sx, sy - 1, 1, 3, c, 0.5); }
        }
      }
    });
  }
};

// ---- Seamless Panorama -------------------------------------------------------------------------
// The show's world, in half-size pixels, seen through a dithered mask at every seam.
var HALF = 10;   // the mask's half-width in half-size pixels
function worldColour(d, x, y, H2) {
  var t = y / (H2 - 1);
  if (d.world === 'beach') {
    if (t < 0.6) return bandColour(d.sky, t / 0.6, x, y);
    if (t < 0.76) {
      // the sea with glints of the sun
      var glint = ((x * 7 + y * 13) % 11) === 0 && y % 2 === 0;
      return glint ? d.sea[2] : (y + (x >> 2)) % 3 ? d.sea[0] : d.sea[1];
    }
    return ((t - 0.76) * 4) > bayer(x, y) ? d.sand[1] : d.sand[0];
  }
  if (d.world === 'winter') {
    if (t < 0.66) return bandColour(d.sky, t / 0.66, x, y);
    var u = (t - 0.66) / 0.34;
    return u * 0.7 > bayer(x, y) ? d.field[1] : d.field[0];
  }
  return bandColour(d.sky, t, x, y);
}
function bandColour(stops, t, x, y) {
  var k = 0;
  while (k < stops.length - 2 && t > stops[k + 1][0]) k++;
  var a = stops[k], b = stops[Math.min(k + 1, stops.length - 1)];
  var u = b[0] > a[0] ? Math.min(1, Math.max(0, (t - a[0]) / (b[0] - a[0]))) : 1;
  return u > bayer(x, y) ? b[1] : a[1];
}
// Whether the seam at half-size x position sx shows the world at half-size pixel (x, y).
function seamShows(sx, x, y) {
  var d = Math.abs(x + 0.5 - sx);
  return d < HALF && 1 - d / HALF > bayer(x, y);
}
var pan = {
  id: 'pan',
  moving: function (skin) { return !!(skin.deco && (skin.deco.world === 'winter' || skin.deco.world === 'moon')); },
  back: function (ctx, bay, skin) { fill(ctx, bay, skin.tint); },
  // The still world through the masks; the snow and the stars move over it (live).
  front: function (ctx, bay, skin) {
    var d = skin.deco, H2 = Math.ceil(bay.H / 2);
    bay.gaps.forEach(function (g) {
      var sx = g.centre / 2;
      for (var x = Math.floor(sx - HALF); x < Math.ceil(sx + HALF); x++) {
        for (var y = 0; y < H2; y++) {
          if (!seamShows(sx, x, y)) continue;
          var c = worldColour(d, x, y, H2);
          if (d.world === 'moon') {
            var r = PXH.rngFrom('starfield' + x + ',' + y)();
            if (r < 0.012) c = d.stars[2];
          }
          rect(ctx, 2 * x, 2 * y, 2, 2, c);
        }
      }
      if (d.world === 'beach') {
        // the sun sinking into the sea behind the first seam, a striped half disc
        if (g === bay.gaps[2]) {
          for (var yy = -6; yy <= 0; yy++) {
            for (var xx = -6; xx <= 6; xx++) {
              var px = Math.round(sx) + xx, py = Math.round(H2 * 0.6) + yy;
              if (xx * xx + yy * yy <= 36 && yy % 2 !== -1 && seamShows(sx, px, py)) rect(ctx, 2 * px, 2 * py, 2, 2, '#ffd86a');
            }
          }
        }
      }
    });
  },
  live: null,
  frontLive: function (ctx, bay, skin, tb) {
    var d = skin.deco, H2 = Math.ceil(bay.H / 2);
    bay.gaps.forEach(function (g, gi) {
      var sx = g.centre / 2;
      var rnd = PXH.rngFrom((d.world === 'winter' ? 'snow' : 'stars') + gi);
      var n = d.world === 'winter' ? 22 : 10;
      for (var k = 0; k < n; k++) {
        var x0 = rnd() * 2 * HALF - HALF, y0 = rnd() * H2, sp = 0.5 + rnd();
        var x, y, c;
        if (d.world === 'winter') {
          // snow drifting across and down, wrapping within the band
          x = Math.floor(sx + ((x0 + HALF + tb * 0.35 * sp) % (2 * HALF)) - HALF);
          y = Math.floor((y0 + tb * sp) % H2);
          c = d.flake;
        } else {
          // slow stars, one half-size pixel every few beats
          x = Math.floor(sx + ((x0 + HALF + tb / (6 + 4 * sp)) % (2 * HALF)) - HALF);
          y = Math.floor(y0 * 0.8);
          c = d.stars[k % 2];
        }
        if (seamShows(sx, x, y)) rect(ctx, 2 * x, 2 * y, 2, 2, c);
      }
    });
  }
};

// ---- Backstage Corridor ----------------------------------------------------------------------
function wall(ctx, bay, d) {
  var c = d.colours, W = bay.W, H = bay.H, x, y;
  if (d.wall === 'studio') {
    fill(ctx, bay, c[0]);
    // acoustic panels: a grid of darker holes
    for (y = 10; y < H - 8; y += 4) for (x = 2 + (y % 8 ? 2 : 0); x < W; x += 4) rect(ctx, x, y, 1, 1, c[1]);
    for (x = 0; x < W; x += 48) rect(ctx, x, 8, 1, H - 14, c[2], 0.6);
  } else if (d.wall === 'tile') {
    var dado = Math.round(H * 0.62);
    fill(ctx, bay, c[0]);
    for (y = 8; y < dado; y += 2) rect(ctx, 0, y, W, 1, c[1], 0.35);
    // the chrome stripe and the checkered tiles below it
    rect(ctx, 0, dado - 4, W, 1, d.chrome[0]);
    rect(ctx, 0, dado - 3, W, 2, d.chrome[1]);
    rect(ctx, 0, dado - 1, W, 1, d.chrome[2]);
    for (y = dado; y < H; y += 6) for (x = 0; x < W; x += 6) rect(ctx, x, y, 6, 6, ((x + y) / 6) % 2 ? c[3] : c[2]);
  } else {
    // green damask with peeling patches
    paint(ctx, 0, 0, W, H, function (px, py) {
      var mx = (px + (Math.floor(py / 18) % 2) * 7) % 14 - 7, my = py % 18 - 9;
      var m = Math.abs(mx) / 7 + Math.abs(my) / 9;
      return (m < 0.55 && m > 0.3) || (Math.abs(mx) < 1 && Math.abs(my) < 2) ? c[1] : c[0];
    });
    var rnd = PXH.rngFrom('peeling');
    for (var p = 0; p < 14; p++) {
      var px = Math.floor(rnd() * W), py = 12 + Math.floor(rnd() * (H - 30)), pw = 4 + Math.floor(rnd() * 9), ph = 3 + Math.floor(rnd() * 8);
      for (y = 0; y < ph; y++) {
        var inset = Math.floor(rnd() * 3);
        rect(ctx, px + inset, py + y, pw - inset, 1, c[2]);
        rect(ctx, px + pw, py + y, 1, 1, c[3]);
      }
    }
  }
  // crown moulding at the top, a skirting at the bottom
  rect(ctx, 0, 0, W, 3, d.crown[0]);
  rect(ctx, 0, 3, W, 1, d.crown[1]);
  rect(ctx, 0, 4, W, 2, d.crown[2]);
  rect(ctx, 0, H - 4, W, 1, d.skirt[1]);
  rect(ctx, 0, H - 3, W, 3, d.skirt[0]);
}
// Four rings round a section, each light on top and left, dark on the right and bottom.
function casing(ctx, s, d) {
  for (var k = 0; k < 4; k++) {
    var o = 4 - k;
    var x = s.x - o, y = s.y - o, w = s.w + 2 * o, h = s.h + 2 * o;
    var light = d.casing[2 * k], dark = d.casing[2 * k + 1];
    rect(ctx, x, y, w, 1, light);
    rect(ctx, x, y, 1, h, light);
    rect(ctx, x + w - 1, y + 1, 1, h - 1, dark);
    rect(ctx, x + 1, y + h - 1, w - 1, 1, dark);
  }
}
var cor = {
  id: 'cor',
  moving: function (skin) { return !!(skin.deco && skin.deco.sconce); },
  back: function (ctx, bay, skin) {
    var d = skin.deco;
    wall(ctx, bay, d);
    bay.sections.forEach(function (s) { casing(ctx, s, d); });
    if (d.sconce) {
      bay.gaps.forEach(function (g) {
        var x = Math.floor(g.centre), y = Math.round(bay.H * 0.38);
        rect(ctx, x - 2, y + 4, 5, 9, d.sconce[0]);
        rect(ctx, x - 3, y + 3, 7, 1, d.sconce[0]);
        rect(ctx, x - 1, y - 2, 3, 6, d.sconce[1]);
      });
    }
  },
  // haunt: each sconce's candle flickers
  live: function (ctx, bay, skin, tb) {
    var d = skin.deco;
    bay.gaps.forEach(function (g, gi) {
      var rnd = PXH.rngFrom('sconce' + gi + ':' + tb);
      var x = Math.floor(g.centre), y = Math.round(bay.H * 0.38);
      var f = rnd(), h = f < 0.2 ? 2 : f < 0.7 ? 3 : 4;
      var glow = 0.1 + 0.14 * rnd();
      rect(ctx, x - 5, y - 9, 11, 12, d.sconce[2], glow);
      rect(ctx, x - 3, y - 7, 7, 8, d.sconce[2], glow);
      rect(ctx, x - (rnd() < 0.5 ? 1 : 0), y - 2 - h, 2, h, d.sconce[3]);
      rect(ctx, x, y - 1 - h, 1, h - 1, d.sconce[2]);
    });
  }
};

// ---- Shadowbox ---------------------------------------------------------------------------------
function panel(ctx, bay, d) {
  var c = d.colours, W = bay.W, H = bay.H, x, y;
  if (d.panel === 'velvet') {
    // velvet: dithered vertical folds with a soft sheen
    paint(ctx, 0, 0, W, H, function (px, py) {
      var f = (Math.sin(px / 7) + 1) / 2 * (0.75 + 0.25 * Math.sin(py / 23 + px / 61));
      return f > bayer(px, py) ? c[1] : f * 2.5 < bayer(px + 1, py) ? c[2] : c[0];
    });
  } else if (d.panel === 'glass') {
    fill(ctx, bay, c[0]);
    // light bands across the glass
    for (x = -H; x < W; x += 38) for (y = 0; y < H; y++) rect(ctx, x + y, y, 9, 1, c[1], 0.7);
    rect(ctx, 0, 0, W, 1, c[2], 0.4);
  } else {
    // candy stripes on the diagonal
    paint(ctx, 0, 0, W, H, function (px, py) { return Math.floor((px + py) / 6) % 2 ? c[1] : c[0]; });
    rect(ctx, 0, 0, W, H, c[2], 0.35);
  }
}
function roundedRing(ctx, s, r, o, colourAt) {
  // an outline o px outside the section's (rounded) rectangle
  var x0 = s.x - o, y0 = s.y - o, w = s.w + 2 * o, h = s.h + 2 * o, rr = r ? r + o : 0;
  for (var x = 0; x < w; x++) {
    var inset = cornerInset(x, w, rr);
    rect(ctx, x0 + x, y0 + inset, 1, 1, colourAt('top'));
    rect(ctx, x0 + x, y0 + h - 1 - inset, 1, 1, colourAt('bottom'));
  }
  for (var y = 0; y < h; y++) {
    var ins = cornerInset(y, h, rr);
    rect(ctx, x0 + ins, y0 + y, 1, 1, colourAt('left'));
    rect(ctx, x0 + w - 1 - ins, y0 + y, 1, 1, colourAt('right'));
  }
}
function cornerInset(i, n, r) {
  if (!r) return 0;
  var d = i < r ? r - i : i >= n - r ? i - (n - r - 1) : 0;
  return d ? Math.round(r - Math.sqrt(Math.max(0, r * r - d * d))) : 0;
}
var box = {
  id: 'box',
  moving: function () { return false; },
  back: function (ctx, bay, skin) {
    var d = skin.deco;
    panel(ctx, bay, d);
    var corner = skin.corner || 0;
    // the recess: shadow falling in from the top left, a lit lip bottom right
    bay.sections.forEach(function (s) {
      roundedRing(ctx, s, corner, 1, function (side) { return side === 'top' || side === 'left' ? '#000000' : d.ridge[0]; });
      roundedRing(ctx, s, corner, 2, function (side) { return side === 'top' || side === 'left' ? d.ridge[1] : d.colours[2]; });
    });
    // soft ridges between the scenes
    bay.gaps.forEach(function (g) {
      var x = Math.floor(g.centre);
      rect(ctx, x - 2, 2, 1, bay.H - 4, d.ridge[1], 0.6);
      rect(ctx, x - 1, 2, 1, bay.H - 4, d.ridge[0], 0.35);
      rect(ctx, x, 2, 1, bay.H - 4, d.ridge[0], 0.7);
      rect(ctx, x + 1, 2, 1, bay.H - 4, d.ridge[1], 0.5);
    });
    if (d.awning) {
      // carnival: a red-and-cream striped awning over each section, scalloped below
      bay.sections.forEach(function (s) {
        var top = 1, depth = s.y - 3;
        for (var x = s.x - 3; x < s.x + s.w + 3; x++) {
          var stripe = Math.floor((x - s.x + 3) / 6) % 2;
          var col = stripe ? d.awning[1] : d.awning[0];
          var dip = 2 - Math.round(Math.sqrt(Math.max(0, 9 - Math.pow(((x - s.x + 3) % 6) - 2.5, 2))));
          rect(ctx, x, top, 1, depth - dip, col);
        }
        rect(ctx, s.x - 4, top - 1, s.w + 8, 2, d.awning[2]);
      });
    }
  }
};

[pil, jew, pan, cor, box].forEach(function (f) { Art.add('dividers', f.id, f); });

export { pil, jew, pan, cor, box, seamShows, HALF };
