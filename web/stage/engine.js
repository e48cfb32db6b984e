/* Tavrin pixel engine: rasterises the cast (cast.js) once per scale into role
   sprites (a colour role, a shading mark, a sequin mark and a face mark per
   pixel) and repaints them per scene with paint options; builds the sprite
   sets the views use; leans, flattens and mirrors sprites; turns text into
   bulbs; draws the drapes and the curtain. Data and drawing functions only,
   no page code. The parts that need no canvas also run in the Node tests. */
import * as PXH from '../art/px.js';
import * as CASTM from './cast.js';

var rgb = PXH.rgb, luma = PXH.luma;

// Colour roles in index order; the base colours a sprite is rasterised in.
var ROLES = CASTM.ROLE_NAMES;
var R = { hair: 0, skin: 1, gown: 2, jacket: 3, shirt: 4, lapel: 5, pants: 6, shoe: 7, accent: 8, gold: 9 };
// Face marks.
var F = { none: -1, ink: 0, mouth: 1, blush: 2, shades: 3, moustache: 4 };
var SHADE = { none: 0, dark: 1, light: 2 };
var SEQUIN_ODDS = 0.1;
var ALPHA_MIN = 120;

function roleColours(c) {
  var B = CASTM.BASE;
  return [rgb(c.hair), rgb(c.skin), rgb(B.gown), rgb(B.jacket), rgb(B.shirt), rgb(B.lapel), rgb(B.pants),
    rgb(B.shoe), rgb(c.colour), rgb(B.gold)];
}

// Nearest role by squared RGB distance; the first role wins a tie.
function nearestRole(cols, r, g, b) {
  var best = 0, bd = Infinity;
  for (var k = 0; k < cols.length; k++) {
    var c = cols[k], dr = r - c[0], dg = g - c[1], db = b - c[2];
    var d = dr * dr + dg * dg + db * db;
    if (d < bd) { bd = d; best = k; }
  }
  return best;
}

// ---- rasterising ----------------------------------------------------------------------------
// From RGBA pixels of the singer drawn in base colours (faces left out) to a role sprite.
function spriteFromPixels(c, scale, w, h, data) {
  var n = w * h;
  var sp = {
    name: c.name, index: c.index === undefined ? CASTM.CAST.indexOf(c) : c.index, cast: c, scale: scale, w: w, h: h,
    role: new Int8Array(n), shade: new Uint8Array(n), seq: new Uint8Array(n), face: new Int8Array(n),
    colours: roleColours(c)
  };
  var i, x, y;
  for (i = 0; i < n; i++) {
    sp.role[i] = data[i * 4 + 3] >= ALPHA_MIN ? nearestRole(sp.colours, data[i * 4], data[i * 4 + 1], data[i * 4 + 2]) : -1;
    sp.face[i] = -1;
  }
  // Shading: a pixel whose right neighbour is another role (or outside) is a dark edge,
  // otherwise one whose left neighbour differs is a light edge.
  for (y = 0; y < h; y++) {
    for (x = 0; x < w; x++) {
      i = y * w + x;
      var r0 = sp.role[i];
      if (r0 < 0) continue;
      var right = x + 1 < w ? sp.role[i + 1] : -1;
      var left = x > 0 ? sp.role[i - 1] : -1;
      sp.shade[i] = right !== r0 ? SHADE.dark : left !== r0 ? SHADE.light : SHADE.none;
    }
  }
  // Sequins: one draw per gown or jacket pixel, in row order, from the singer's own generator.
  var rnd = PXH.rngFrom(c.name + scale);
  for (i = 0; i < n; i++) {
    var rr = sp.role[i];
    if (rr === R.gown || rr === R.jacket) sp.seq[i] = rnd() < SEQUIN_ODDS ? 1 : 0;
  }
  // Face pixels round the scaled head centre.
  var hx = Math.round(c.head.cx * scale), hy = Math.round(c.head.cy * scale);
  var ex = Math.max(1, Math.round(8 * scale)), my = Math.max(1, Math.round(9 * scale));
  function mark(px, py, m) {
    if (px < 0 || py < 0 || px >= w || py >= h) return;
    var k = py * w + px;
    if (sp.role[k] >= 0) sp.face[k] = m;
  }
  var eyes = c.eyes.kind;
  if (eyes === 'sunglasses') {
    for (x = hx - ex - 1; x <= hx + ex + 1; x++) mark(x, hy, F.shades);
  } else if (eyes === 'wink') {
    mark(hx - ex, hy, F.ink); mark(hx + ex, hy, F.ink); mark(hx + ex + 1, hy, F.ink);
  } else {
    mark(hx - ex, hy, F.ink); mark(hx + ex, hy, F.ink);
  }
  if (scale >= 0.2) { mark(hx - ex - 1, hy + my - 1, F.blush); mark(hx + ex + 1, hy + my - 1, F.blush); }
  mark(hx, hy + my, F.mouth);
  var mk = c.mouth.kind;
  if (mk === 'deep' || (mk === 'round' && scale >= 0.2)) mark(hx, hy + my + 1, F.mouth);
  if (c.moustache) { for (x = hx - 1; x <= hx + 1; x++) mark(x, hy + my - 1, F.moustache); }
  // Derived: the feet row (last opaque row + 2) and the head point.
  var last = -1;
  for (i = n - 1; i >= 0; i--) if (sp.role[i] >= 0) { last = Math.floor(i / w); break; }
  sp.feetRow = last + 2;
  sp.hx = hx; sp.hy = hy;
  return sp;
}

function rasterise(c, scale) {
  var w = Math.round(CASTM.W * scale), h = Math.round(CASTM.H * scale);
  var cv = PXH.canvas(w, h);
  var ctx = cv.getContext('2d');
  CASTM.drawShapes(ctx, CASTM.drawSinger(c, { face: false }), scale);
  return spriteFromPixels(c, scale, w, h, ctx.getImageData(0, 0, w, h).data);
}

// ---- painting -------------------------------------------------------------------------------
var WHITE = [255, 255, 255];
var BLUSH = [255, 122, 138];
var NO_LIPS = [90, 26, 36];
var SHADES = [16, 16, 20];
function colourOrNull(v) { return v === null || v === undefined || v === false ? null : rgb(v); }

// Resolves paint options to what the per-pixel pass needs.
function resolve(V) {
  V = V || {};
  if (V.__resolved) return V;
  var o = V.outline ? [V.outline[0], V.outline[1], V.outline[2], V.outline.length > 3 ? V.outline[3] : 1] : null;
  return {
    col: V.col || null, outline: o,
    dark: V.dark === undefined ? 0.72 : V.dark, light: V.light === undefined ? 1.16 : V.light,
    sparkle: V.sparkle === undefined ? rgb('#fff6c8') : colourOrNull(V.sparkle),
    twinkle: !!V.twinkle, rim: V.rim || null, final: V.final || null,
    eye: rgb(V.eye || '#1a0c0a'), blush: V.blush !== false, __resolved: true
  };
}

// Paints sprite sp with options V at twinkle frame t into an ImageData (or the one given).
function paint(sp, V, t, out) {
  var o = resolve(V);
  var w = sp.w, h = sp.h, n = w * h;
  var img = out || new ImageData(w, h);
  var d = img.data;
  var i, x, y;
  t = t || 0;
  var cols = [];
  for (var k = 0; k < ROLES.length; k++) {
    var base = sp.colours[k];
    cols.push(o.col ? rgb(o.col(k, base, sp.index) || base) : base);
  }
  var lips = sp.cast.lips ? rgb(sp.cast.lips) : NO_LIPS;
  var hair = sp.colours[R.hair];
  var c = [0, 0, 0];
  for (y = 0; y < h; y++) {
    for (x = 0; x < w; x++) {
      i = y * w + x;
      var p = i * 4;
      var role = sp.role[i];
      if (role < 0) {
        var touches = o.outline && ((x > 0 && sp.role[i - 1] >= 0) || (x + 1 < w && sp.role[i + 1] >= 0) ||
          (y > 0 && sp.role[i - w] >= 0) || (y + 1 < h && sp.role[i + w] >= 0));
        if (touches) {
          d[p] = o.outline[0]; d[p + 1] = o.outline[1]; d[p + 2] = o.outline[2];
          d[p + 3] = Math.round(o.outline[3] * 255);
        } else {
          d[p] = d[p + 1] = d[p + 2] = d[p + 3] = 0;
        }
        continue;
      }
      var rc = cols[role];
      c[0] = rc[0]; c[1] = rc[1]; c[2] = rc[2];
      var sh = sp.shade[i];
      if (sh === SHADE.dark) { c[0] *= o.dark; c[1] *= o.dark; c[2] *= o.dark; }
      else if (sh === SHADE.light) { c[0] = c[0] * o.light + 8; c[1] = c[1] * o.light + 8; c[2] = c[2] * o.light + 8; }
      if (sp.seq[i] && o.sparkle && (!o.twinkle || (7 * x + 13 * y + t) % 5 === 0)) {
        c[0] = o.sparkle[0]; c[1] = o.sparkle[1]; c[2] = o.sparkle[2];
      }
      var fm = sp.face[i];
      if (fm >= 0) {
        var fc = fm === F.ink ? o.eye : fm === F.mouth ? lips : fm === F.shades ? SHADES : fm === F.moustache ? hair : null;
        if (fc) { c[0] = fc[0]; c[1] = fc[1]; c[2] = fc[2]; }
        else if (o.blush) {
          c[0] += (BLUSH[0] - c[0]) * 0.45; c[1] += (BLUSH[1] - c[1]) * 0.45; c[2] += (BLUSH[2] - c[2]) * 0.45;
        }
      }
      if (o.rim) {
        var r = o.rim(sp.index, t, x, y, sh);
        if (r && r.a > 0) {
          var rr = rimColour(r.c);
          c[0] += (rr[0] - c[0]) * r.a; c[1] += (rr[1] - c[1]) * r.a; c[2] += (rr[2] - c[2]) * r.a;
        }
      }
      var fin = o.final ? o.final(c, x, y, t, role) || c : c;
      d[p] = clamp255(fin[0]); d[p + 1] = clamp255(fin[1]); d[p + 2] = clamp255(fin[2]); d[p + 3] = 255;
    }
  }
  return img;
}
function clamp255(v) { return v < 0 ? 0 : v > 255 ? 255 : Math.round(v); }
// Rim colours come as texts; each is parsed once.
var rimCache = {};
function rimColour(c) {
  if (typeof c !== 'string') return c;
  return rimCache[c] || (rimCache[c] = rgb(c));
}

function toCanvas(img, cv) {
  cv = cv || PXH.canvas(img.width, img.height);
  cv.getContext('2d').putImageData(img, 0, 0);
  return cv;
}

// ---- colour maps for the tints ------------------------------------------------------------
function L(c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
// Each map writes its result into the colour it is given (the paint pass hands every pixel the
// same scratch array), so painting allocates nothing per pixel.
function put(c, r, g, b) { c[0] = r; c[1] = g; c[2] = b; return c; }
var MAPS = {
  saturate: function (k) { return function (c) { var l = L(c); return put(c, l + (c[0] - l) * k, l + (c[1] - l) * k, l + (c[2] - l) * k); }; },
  lift: function (m, a) { return function (c) { return put(c, c[0] * m + a[0], c[1] * m + a[1], c[2] * m + a[2]); }; },
  dim: function (c) { return put(c, c[0] * 0.34 + 6, c[1] * 0.3 + 5, c[2] * 0.38 + 10); },
  tired: function (c) { var l = L(c); return put(c, (l * 0.5 + c[0] * 0.3) * 0.8, (l * 0.5 + c[1] * 0.26) * 0.8, (l * 0.5 + c[2] * 0.24) * 0.8); },
  teal: function (c) { var l = L(c); return put(c, l * 0.22 + 8, l * 0.34 + 44, l * 0.36 + 48); },
  dioDim: function (c) { return put(c, c[0] * 0.3 + 8, c[1] * 0.28 + 6, c[2] * 0.36 + 14); },
  dioTired: function (c) { var l = L(c); return put(c, (l * 0.55 + c[0] * 0.2) * 0.75, (l * 0.5 + c[1] * 0.2) * 0.75, (l * 0.6 + c[2] * 0.25) * 0.75); },
  scale: function (k) { return function (c) { return put(c, c[0] * k, c[1] * k, c[2] * k); }; },
  ghost: function (c) { var l = L(c); return put(c, l * 0.5 + 20, l * 0.6 + 30, l * 0.55 + 26); },
  warm: function (c) { return put(c, c[0] * 1.1, c[1] * 0.98, c[2] * 0.85); },
  mono: function (c) { var g = L(c) * 0.9 + 10; return put(c, g, g, g); }
};
// f then g, as a final colour function (rgb, x, y, frame, role).
function then(f, g) {
  if (!f) return function (c) { return g(c); };
  return function (c, x, y, t, role) { return g(f(c, x, y, t, role) || c); };
}
function withOpts(V, extra) { var o = {}, k; for (k in V) o[k] = V[k]; for (k in extra) o[k] = extra[k]; return o; }

// The dimmed options a scene's unlit singers are painted with.
function dimmed(V) {
  return withOpts(V || {}, { twinkle: false, sparkle: null, final: then(V && V.final, MAPS.dim) });
}

// The `tv` stage's paint: outline, white twinkling sparkle, saturation x 1.18 round the luminance.
var STAGE_V = { outline: [20, 14, 24], sparkle: '#ffffff', twinkle: true, final: MAPS.saturate(1.18) };
var STAGE_TINTS = {
  base: STAGE_V,
  lit: withOpts(STAGE_V, { final: then(STAGE_V.final, MAPS.lift(1.08, [26, 20, 8])) }),
  dim: withOpts(STAGE_V, { twinkle: false, sparkle: '#4a3a40', final: then(STAGE_V.final, MAPS.dim) }),
  tired: withOpts(STAGE_V, { twinkle: false, final: then(STAGE_V.final, MAPS.tired) })
};
var CLONE_V = { outline: [8, 40, 44], sparkle: null, final: MAPS.teal };
var DIO_V = { outline: [20, 8, 14], sparkle: '#fff6c8' };
var DIO_TINTS = {
  base: DIO_V,
  dim: withOpts(DIO_V, { sparkle: null, final: MAPS.dioDim }),
  tired: withOpts(DIO_V, { sparkle: null, final: MAPS.dioTired }),
  lit: withOpts(DIO_V, { final: MAPS.lift(1.1, [30, 22, 10]) })
};
var TICKET_V = { outline: [26, 10, 16], sparkle: '#fff6c8' };
var TICKET_TINTS = {
  base: TICKET_V,
  dim: withOpts(TICKET_V, { final: MAPS.scale(0.4) }),
  ghost: withOpts(TICKET_V, { final: MAPS.ghost }),
  warm: withOpts(TICKET_V, { final: MAPS.warm }),
  mono: withOpts(TICKET_V, { final: MAPS.mono })
};
var SCALES = { stage: 0.25, clone: 0.1, ticket: 48 / 440, diorama: [34, 26, 19] };

// ---- derived data for the effects -----------------------------------------------------------
// Sequin pixels with their diagonal position d = x + y / 2, normalised 0 ... 1 over the singer.
function sequinList(sp) {
  var list = [], lo = Infinity, hi = -Infinity;
  for (var i = 0; i < sp.w * sp.h; i++) {
    if (!sp.seq[i]) continue;
    var x = i % sp.w, y = Math.floor(i / sp.w), d = x + y / 2;
    list.push({ x: x, y: y, d: d });
    if (d < lo) lo = d;
    if (d > hi) hi = d;
  }
  list.forEach(function (s) { s.d = hi > lo ? (s.d - lo) / (hi - lo) : 0; });
  return list;
}
function mouthPoint(c) {
  return { x: Math.round(c.head.cx * 0.25), y: Math.round(c.head.cy * 0.25) + Math.max(1, Math.round(9 * 0.25)) };
}

// ---- sprite operations ----------------------------------------------------------------------
// Lean: the top 62 % of the sprite sheared in n + 1 bands towards dir (+1 right, -1 left).
function leanBands(h, n) {
  var bands = [];   // [fromRow, toRow (exclusive), shift]
  var top = 0.62 * h, from = 0;
  for (var k = n; k >= 1; k--) {
    var end = Math.round(top * (1 - (k - 0.5) / n));
    bands.push([from, end, k]);
    from = end;
  }
  bands.push([from, h, n === 4 ? 1 : 0]);
  return bands;
}
function leanCanvas(src, n, dir) {
  if (!n) return src;
  var w = src.width, h = src.height;
  var out = PXH.canvas(w, h);
  var ctx = out.getContext('2d');
  leanBands(h, n).forEach(function (b) {
    if (b[1] > b[0]) ctx.drawImage(src, 0, b[0], w, b[1] - b[0], b[2] * dir, b[0], w, b[1] - b[0]);
  });
  return out;
}
// Leaned copies cached per sprite canvas and signed lean.
var leanCache = typeof WeakMap === 'function' ? new WeakMap() : null;
function leaned(src, lean) {
  if (!lean || !src) return src;
  var m = leanCache.get(src);
  if (!m) { m = {}; leanCache.set(src, m); }
  return m[lean] || (m[lean] = leanCanvas(src, Math.abs(lean), lean > 0 ? 1 : -1));
}
// Every drawn pixel of a sprite in one flat colour (the spotlight's passes); cached.
var flatCache = typeof WeakMap === 'function' ? new WeakMap() : null;
function flat(src, colour) {
  var key = String(colour);
  var m = flatCache.get(src);
  if (!m) { m = {}; flatCache.set(src, m); }
  if (m[key]) return m[key];
  var c = rgb(colour);
  var out = PXH.canvas(src.width, src.height);
  var ctx = out.getContext('2d');
  var img = src.getContext('2d').getImageData(0, 0, src.width, src.height);
  var d = img.data;
  for (var p = 0; p < d.length; p += 4) {
    if (d[p + 3] > 0) { d[p] = c[0]; d[p + 1] = c[1]; d[p + 2] = c[2]; d[p + 3] = 255; }
  }
  ctx.putImageData(img, 0, 0);
  return (m[key] = out);
}
// Floor reflection: the sprite mirrored about the row under its feet (top + feet row), clipped
// to its width and to the rows from max(floor, that row) down; 0.17 x factor for five rows,
// then 0.07 x factor.
function reflect(ctx, src, x, top, feetRow, floor, factor, bottom) {
  var axis = top + feetRow;
  var start = Math.max(floor, axis);
  bottom = bottom === undefined ? ctx.canvas.height : bottom;
  if (start >= bottom || factor <= 0) return;
  var bands = [[start, Math.min(bottom, start + 5), 0.17 * factor], [start + 5, bottom, 0.07 * factor]];
  bands.forEach(function (b) {
    if (b[1] <= b[0]) return;
    ctx.save();
    ctx.beginPath();
    ctx.rect(x, b[0], src.width, b[1] - b[0]);
    ctx.clip();
    ctx.globalAlpha = b[2];
    // Row axis + j shows sprite row feetRow - j.
    ctx.transform(1, 0, 0, -1, 0, 2 * axis);
    ctx.drawImage(src, x, top);
    ctx.restore();
  });
}

// ---- text as bulbs --------------------------------------------------------------------------
// The text drawn centred in white on a w x h field (one pixel below the middle); every pixel
// with alpha above 110 is a bulb. Cached per text, field and font.
var textCache = {};
function textPixels(text, w, h, font) {
  var key = text + '|' + w + '|' + h + '|' + font;
  if (textCache[key]) return textCache[key];
  var cv = PXH.canvas(w, h);
  var ctx = cv.getContext('2d');
  ctx.font = font;
  ctx.fillStyle = '#ffffff';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, w / 2, h / 2 + 1);
  var d = ctx.getImageData(0, 0, w, h).data;
  var pts = [];
  for (var i = 0; i < w * h; i++) if (d[i * 4 + 3] > 110) pts.push([i % w, Math.floor(i / w)]);
  return (textCache[key] = pts);
}
// The sign's letters: the largest size from 15 px down whose width fits 164 px (9 px when even
// 10 px is too wide) on a 170 x 18 field.
var SIGN_FONT = '"Abril Fatface", "Tavrin Symbols", serif';
var signCache = {};
function signPixels(text) {
  if (signCache[text]) return signCache[text];
  var cv = PXH.canvas(4, 4), ctx = cv.getContext('2d');
  var size = 9;
  for (var s = 15; s >= 10; s--) {
    ctx.font = s + 'px ' + SIGN_FONT;
    if (ctx.measureText(text).width <= 164) { size = s; break; }
  }
  return (signCache[text] = textPixels(text, 170, 18, size + 'px ' + SIGN_FONT));
}

// ---- drapes and curtain ---------------------------------------------------------------------
// The drapes either side of a scene (40 columns each): three folds of colour, darkened towards
// the scene, a valance with trim, and a trim line on the inner edge.
function drawDrapes(ctx, colours, trim, W, H) {
  W = W || 380; H = H || 118;
  var c = colours.map(function (v) { return PXH.css(v); });
  var tr = PXH.css(trim);
  [0, 1].forEach(function (side) {
    for (var x = 0; x < 40; x++) {
      var f = (x + (side ? 2 : 0)) % 6;
      var X = side ? W - 1 - x : x;
      ctx.fillStyle = f < 2 ? c[0] : f < 4 ? c[1] : c[2];
      ctx.fillRect(X, 0, 1, H);
      if (x >= 28) {
        ctx.globalAlpha = 0.7 * (x - 28) / 12;
        ctx.fillStyle = '#000';
        ctx.fillRect(X, 0, 1, H);
        ctx.globalAlpha = 1;
      }
    }
    var x0 = side ? W - 40 : 0;
    ctx.fillStyle = c[2];
    ctx.fillRect(x0, 0, 40, 7);
    ctx.fillStyle = tr;
    ctx.fillRect(x0, 6, 40, 1);
    for (var k = 0; k < 40; k += 2) ctx.fillRect(x0 + k, 7, 1, 1);
    ctx.globalAlpha = 0.6;
    ctx.fillRect(side ? W - 40 : 39, 0, 1, H);
    ctx.globalAlpha = 1;
  });
}

// One frame of the curtain at coverage cov (0 ... 1) over a W x H picture.
function curtainColumn(e) {
  var m = e % 8;
  return m === 1 ? '#c42a38' : m < 3 ? '#a8182a' : m < 6 ? '#820e1e' : '#560612';
}
function drawCurtain(ctx, cov, W, H) {
  W = W || 380; H = H || 118;
  var half = W / 2;
  var w = Math.round(half * cov) + (cov >= 1 ? 1 : 0);
  if (w <= 0) return;
  [0, 1].forEach(function (side) {
    for (var k = 0; k < w; k++) {
      var X = side ? W - w + k : w - 1 - k;   // k = distance e from the leading edge
      ctx.fillStyle = k === 0 ? '#e8c26a' : curtainColumn(k);
      ctx.fillRect(X, 0, 1, H);
      if (k === 1) { ctx.globalAlpha = 0.45; ctx.fillStyle = '#000'; ctx.fillRect(X, 0, 1, H); ctx.globalAlpha = 1; }
    }
  });
  var vh = Math.round(8 * Math.min(1, 5 * cov));
  if (vh > 0) {
    ctx.fillStyle = '#4a0610';
    ctx.fillRect(0, 0, W, vh);
    if (vh >= 2) { ctx.fillStyle = '#e8c26a'; ctx.fillRect(0, vh - 2, W, 1); }
    ctx.fillStyle = '#c89a3a';
    for (var x = 0; x < W; x += 3) ctx.fillRect(x, vh - 1, 1, 1);
  }
}
function smoothstep(u) { u = u < 0 ? 0 : u > 1 ? 1 : u; return u * u * (3 - 2 * u); }
// Coverage of a curtain at u = elapsed / duration.
function curtainCover(u) {
  if (u < 0.4) return smoothstep(u / 0.4);
  if (u < 0.6) return 1;
  return 1 - smoothstep((u - 0.6) / 0.4);
}

// ---- sprite sets --------------------------------------------------------------------------
// Everything the views draw singers with, built once at boot (cast: the six records).
function buildSets(cast) {
  var rasters = {};
  function raster(i, scale) {
    var key = i + '@' + scale;
    return rasters[key] || (rasters[key] = rasterise(cast[i], scale));
  }
  function painted(sp, V, t) { return toCanvas(paint(sp, resolve(V), t)); }
  function tintSet(scale, tints, frames) {
    var out = {};
    Object.keys(tints).forEach(function (name) {
      var V = resolve(tints[name]);
      out[name] = cast.map(function (c, i) {
        var sp = raster(i, scale);
        if (!frames) return painted(sp, V, 0);
        var f0 = null;
        var list = [];
        for (var t = 0; t < frames; t++) {
          // untwinkled tints look the same on every frame: one canvas serves all five
          if (!V.twinkle && f0) { list.push(f0); continue; }
          f0 = painted(sp, V, t);
          list.push(f0);
        }
        return list;
      });
    });
    return out;
  }
  var stageSp = cast.map(function (c, i) { return raster(i, SCALES.stage); });
  var sets = {
    raster: raster,
    rasters: stageSp,
    stage: tintSet(SCALES.stage, STAGE_TINTS, 5),
    clones: cast.map(function (c, i) { return painted(raster(i, SCALES.clone), CLONE_V, 0); }),
    diorama: {},
    ticket: tintSet(SCALES.ticket, TICKET_TINTS, 0),
    sequins: stageSp.map(sequinList),
    feet: stageSp.map(function (sp) { return sp.feetRow; }),
    mouth: cast.map(mouthPoint)
  };
  SCALES.diorama.forEach(function (hpx) { sets.diorama[hpx] = tintSet(hpx / 440, DIO_TINTS, 0); });
  return sets;
}

export { ROLES, R, F, SHADE, SCALES, MAPS, STAGE_V, STAGE_TINTS, CLONE_V, DIO_TINTS, TICKET_TINTS,
  roleColours, nearestRole, spriteFromPixels, rasterise, resolve, paint, toCanvas, withOpts, dimmed,
  sequinList, mouthPoint, leanBands, leanCanvas, leaned, flat, reflect, textPixels, signPixels, SIGN_FONT,
  drawDrapes, drawCurtain, curtainCover, smoothstep, buildSets };
