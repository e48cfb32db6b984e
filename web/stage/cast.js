/* Tavrin cast: the six backing singers as vector drawings in a 200 x 440 box
   (feet at y = 428), in voice order, and drawSinger, which turns a singer into
   a list of shapes that can be written out as SVG or drawn onto a canvas at any
   scale. The pixel engine (engine.js) rasterises these drawings into sprites.
   Data and drawing only: every record goes into the art table 'cast'.
   Also imported by the Node tests. */
import { Art } from '../art/tables.js';

// Base colours of the colour roles, in role order; hair, skin and accent are per singer.
var ROLE_NAMES = ['hair', 'skin', 'gown', 'jacket', 'shirt', 'lapel', 'pants', 'shoe', 'accent', 'gold'];
var BASE = { gown: '#e3a53a', jacket: '#dc9a2e', shirt: '#fbf5ea', lapel: '#8a5a16', pants: '#231a22',
  shoe: '#141014', gold: '#f2c65a' };
var W = 200, H = 440, FEET = 428;

// ---- shared outlines --------------------------------------------------------------------
// A gown: bare shoulders over a fitted bodice, a waist at y 222 and a skirt that flares
// to the floor (a mermaid line reads as "gown" even at 50 x 110).
var GOWN_NECK = 'M93 134 L107 134 L109 156 L91 156 Z';
var GOWN_SHOULDERS = 'M72 162 Q74 150 90 147 L110 147 Q126 150 128 162 L126 176 L74 176 Z';
var GOWN_BODY = 'M77 166 Q88 176 100 172 Q112 176 123 166 L120 196 Q116 212 114 224 ' +
  'Q119 268 126 318 Q134 372 148 428 L52 428 Q66 372 74 318 Q81 268 86 224 Q84 212 80 196 Z';
var WAISTBAND = 'M85 216 Q100 224 115 216 L116 226 Q100 234 84 226 Z';
// A suit: a boxy jacket to the hip over two trouser legs and shoes.
var SUIT_NECK = 'M92 134 L108 134 L110 154 L90 154 Z';
var SUIT_BODY = 'M72 156 Q86 147 100 148 Q114 147 128 156 L131 206 L128 300 Q100 306 72 300 L69 206 Z';
var WIDE_BODY = 'M64 158 Q82 146 100 147 Q118 146 136 158 L141 210 L137 304 Q100 312 63 304 L59 210 Z';
var LEGS = ['M84 292 L99 292 L98 418 L85 418 Z', 'M101 292 L116 292 L115 418 L102 418 Z'];
var WIDE_LEGS = ['M74 296 L98 296 L97 418 L77 418 Z', 'M102 296 L126 296 L123 418 L103 418 Z'];
var SHOES = ['M82 414 L99 414 L99 428 L72 428 Q72 418 82 414 Z', 'M101 414 L118 414 Q128 418 128 428 L101 428 Z'];
var WIDE_SHOES = ['M74 414 L98 414 L98 428 L62 428 Q62 416 74 414 Z', 'M102 414 L126 414 Q138 416 138 428 L102 428 Z'];
var LAPELS = ['M90 150 L100 204 L82 178 L86 158 Z', 'M110 150 L100 204 L118 178 L114 158 Z'];

// The cast, in voice order. Points are in the 200 x 440 box.
var CAST = [
  {
    name: 'DOTTIE', part: 'SOPRANO', figure: 'gown',
    skin: '#7a4a2c', hair: '#1c0f0b', colour: '#ff5a7a', lips: '#c0204a',
    // a beehive with a bow on top
    hairBack: 'M74 130 Q66 96 80 78 Q88 60 100 58 Q112 60 120 78 Q134 96 126 130 Q122 112 100 106 Q78 112 74 130 Z',
    hairFront: 'M80 118 Q84 99 100 97 Q116 99 120 118 Q112 108 100 109 Q88 108 80 118 Z',
    hairAccent: ['M100 62 L86 52 L86 70 Z', 'M100 62 L114 52 L114 70 Z'],
    neck: GOWN_NECK, shoulders: GOWN_SHOULDERS, body: GOWN_BODY,
    accents: [WAISTBAND.replace('Q100 224', 'Q100 230').replace('Q100 234', 'Q100 240')],
    head: { cx: 100, cy: 122, r: 19 },
    arms: [[[76, 160], [58, 126], [68, 90]], [[124, 160], [136, 198], [118, 224]]],
    eyes: { kind: 'closed', y: 120, x: [92, 108] },
    mouth: { kind: 'round', x: 100, y: 132, rx: 3, ry: 4.2 },
    earrings: true
  },
  {
    name: 'RONNIE', part: 'MEZZO', figure: 'gown',
    skin: '#f0c49a', hair: '#8a3a14', colour: '#ffb03a', lips: '#d0304a',
    // a flipped bob that kicks out at the shoulders
    hairBack: 'M76 128 Q72 100 86 90 Q100 82 114 90 Q128 100 124 128 L126 146 Q134 150 138 144 Q132 156 118 150 ' +
      'L114 134 L86 134 L82 150 Q68 156 62 144 Q66 150 74 146 Z',
    hairFront: 'M80 122 Q82 102 100 100 Q116 102 120 114 Q108 106 96 110 Q86 112 80 122 Z',
    hairAccent: ['M88 98 Q100 92 112 98 Q100 96 88 100 Z'],
    neck: GOWN_NECK, shoulders: GOWN_SHOULDERS, body: GOWN_BODY,
    accents: [WAISTBAND, 'M100 222 L90 214 L90 232 Z', 'M100 222 L110 214 L110 232 Z'],
    head: { cx: 100, cy: 124, r: 19 },
    arms: [[[77, 162], [80, 204], [97, 214]], [[123, 162], [120, 204], [103, 214]]],
    eyes: { kind: 'wink', y: 122, x: [92, 108] },
    mouth: { kind: 'smile', x: 100, y: 133, rx: 5, ry: 2 }
  },
  {
    name: 'BEV', part: 'ALTO', figure: 'gown',
    skin: '#a0643a', hair: '#120806', colour: '#ff8a3a', lips: '#a01838',
    // a full afro round the head
    hairBack: 'M68 130 Q60 104 72 86 Q84 70 100 70 Q116 70 128 86 Q140 104 132 130 Q128 144 118 146 L82 146 Q72 144 68 130 Z',
    hairFront: 'M80 114 Q84 100 100 99 Q116 100 120 114 Q110 106 100 108 Q90 106 80 114 Z',
    hairAccent: ['M82 84 Q92 76 104 78 Q92 80 84 88 Z'],
    neck: GOWN_NECK, shoulders: GOWN_SHOULDERS, body: GOWN_BODY,
    accents: [WAISTBAND],
    slit: 'M106 316 Q112 372 116 428 L106 428 Q106 372 106 316 Z',
    head: { cx: 100, cy: 124, r: 19 },
    arms: [[[77, 162], [60, 196], [86, 220]], [[123, 162], [138, 200], [146, 232]]],
    eyes: { kind: 'lidded', y: 122, x: [92, 108] },
    mouth: { kind: 'round', x: 100, y: 134, rx: 2.4, ry: 3 },
    earrings: true
  },
  {
    name: 'EARL', part: 'TENOR', figure: 'suit',
    skin: '#4e2c1a', hair: '#0a0604', colour: '#5ad0ff',
    // a close flat-top
    hairBack: 'M80 118 Q78 100 84 96 L116 96 Q122 100 120 118 Q112 108 100 108 Q88 108 80 118 Z',
    hairFront: 'M83 110 L84 98 L116 98 L117 110 Q100 104 83 110 Z',
    hairAccent: [],
    neck: SUIT_NECK, body: SUIT_BODY,
    head: { cx: 100, cy: 122, r: 19 },
    arms: [[[73, 162], [64, 214], [74, 256]], [[127, 162], [148, 196], [150, 160]]],
    eyes: { kind: 'dots', y: 120, x: [92, 108] },
    mouth: { kind: 'grin', x: 100, y: 132, rx: 6, ry: 2.5 }
  },
  {
    name: 'CURTIS', part: 'BARITONE', figure: 'suit',
    skin: '#c68b5a', hair: '#1a0c06', colour: '#8a8aff',
    // a high pompadour
    hairBack: 'M80 120 Q76 96 88 88 Q100 80 118 88 Q126 96 122 120 Q114 108 100 108 Q86 108 80 120 Z',
    hairFront: 'M82 112 Q84 92 104 88 Q122 90 120 108 Q110 100 98 104 Q88 106 82 112 Z',
    hairAccent: ['M92 92 Q104 86 116 92 Q104 90 94 96 Z'],
    neck: SUIT_NECK, body: SUIT_BODY,
    head: { cx: 100, cy: 122, r: 20 },
    arms: [[[73, 162], [66, 212], [78, 254]], [[127, 162], [148, 112], [144, 60]]],
    eyes: { kind: 'sunglasses', y: 120, x: [92, 108] },
    mouth: { kind: 'round', x: 100, y: 133, rx: 2.6, ry: 3.4 }
  },
  {
    name: 'BIG LOU', part: 'BASS', figure: 'suit',
    skin: '#9a6038', hair: '#1a0c06', colour: '#b06aff',
    // short hair round a broad crown
    hairBack: 'M76 116 Q74 94 90 88 Q100 85 110 88 Q126 94 124 116 Q116 104 100 103 Q84 104 76 116 Z',
    hairFront: 'M80 106 Q88 94 100 93 Q112 94 120 106 Q110 100 100 100 Q90 100 80 106 Z',
    hairAccent: [],
    neck: 'M90 134 L110 134 L112 154 L88 154 Z', body: WIDE_BODY,
    head: { cx: 100, cy: 118, r: 23 },
    arms: [[[66, 164], [48, 208], [58, 244]], [[134, 164], [152, 208], [142, 244]]],
    eyes: { kind: 'closed', y: 116, x: [90, 110] },
    mouth: { kind: 'deep', x: 100, y: 132, rx: 5.5, ry: 4.2 },
    ears: true, wide: true, legs: 'wide', moustache: true
  }
];
CAST.forEach(function (c) { if (!c.legs) c.legs = c.figure === 'suit' ? 'normal' : null; });

// ---- shape lists ----------------------------------------------------------------------
// drawSinger returns shapes in drawing order; each is one of
//   { d, fill }                 a closed path
//   { circle: [cx, cy, r], fill }
//   { line: d, stroke, width }  an open path stroked with round ends
//   { ring: [cx, cy, r], stroke, width }
function pt(p) { return p[0] + ' ' + p[1]; }
// Quadratic curve through A, B (at its middle) and C: control = 2B - (A + C) / 2.
function armCurve(a) {
  var A = a[0], B = a[1], C = a[2];
  var K = [2 * B[0] - (A[0] + C[0]) / 2, 2 * B[1] - (A[1] + C[1]) / 2];
  // The two halves of the curve, split at its middle.
  var k1 = [(A[0] + K[0]) / 2, (A[1] + K[1]) / 2], k2 = [(K[0] + C[0]) / 2, (K[1] + C[1]) / 2];
  return {
    whole: 'M' + pt(A) + ' Q' + pt(K) + ' ' + pt(C),
    upper: 'M' + pt(A) + ' Q' + pt(k1) + ' ' + pt(B),
    lower: 'M' + pt(B) + ' Q' + pt(k2) + ' ' + pt(C),
    hand: C
  };
}

// opts: { face: true (false when the face is drawn as pixels), sequins: false }
function drawSinger(c, opts) {
  opts = opts || {};
  var face = opts.face !== false;
  var out = [];
  function P(d, fill) { if (d) out.push({ d: d, fill: fill }); }
  var suit = c.figure === 'suit';
  var accent = c.colour;
  P(c.hairBack, c.hair);
  if (suit) {
    var legs = c.legs === 'wide' ? WIDE_LEGS : LEGS, shoes = c.legs === 'wide' ? WIDE_SHOES : SHOES;
    legs.forEach(function (d) { P(d, BASE.pants); });
    shoes.forEach(function (d) { P(d, BASE.shoe); });
  }
  P(c.neck, c.skin);
  var armW = (suit ? 9 : 7.5) * (c.wide ? 1.15 : 1);
  var arms = c.arms.map(armCurve);
  if (!suit) {
    P(c.shoulders, c.skin);
    P(c.body, BASE.gown);
    if (opts.sequins) sequinDots(out, c.body, BASE.gold);
    P(c.slit, c.skin);
    (c.accents || []).forEach(function (d) { P(d, accent); });
    arms.forEach(function (a) {
      out.push({ line: a.upper, stroke: c.skin, width: armW });
      out.push({ line: a.lower, stroke: accent, width: armW * 0.95 });
      out.push({ circle: [a.hand[0], a.hand[1], armW * 0.72], fill: accent });
    });
  } else {
    P(c.body, BASE.jacket);
    if (opts.sequins) sequinDots(out, c.body, BASE.gold);
    P('M90 150 L110 150 L100 ' + (c.wide ? 204 : 200) + ' Z', BASE.shirt);
    LAPELS.forEach(function (d) { P(d, BASE.lapel); });
    P('M90 148 L100 153 L110 148 L110 158 L100 153 L90 158 Z', accent);
    arms.forEach(function (a) {
      out.push({ line: a.whole, stroke: BASE.jacket, width: armW });
      out.push({ circle: [a.hand[0], a.hand[1], armW * 0.62], fill: c.skin });
    });
  }
  var h = c.head;
  if (c.ears) {
    out.push({ circle: [h.cx - h.r + 1, h.cy + 2, 5.5], fill: c.skin });
    out.push({ circle: [h.cx + h.r - 1, h.cy + 2, 5.5], fill: c.skin });
  }
  out.push({ circle: [h.cx, h.cy, h.r], fill: c.skin });
  if (face) faceShapes(out, c);
  P(c.hairFront, c.hair);
  (c.hairAccent || []).forEach(function (d) { P(d, c.name === 'DOTTIE' ? accent : c.hair); });
  if (c.earrings) {
    out.push({ ring: [h.cx - h.r + 1, h.cy + 12, 4], stroke: BASE.gold, width: 2 });
    out.push({ ring: [h.cx + h.r - 1, h.cy + 12, 4], stroke: BASE.gold, width: 2 });
  }
  return out;
}

// A regular sprinkle of gold dots over an outline (for drawings at print size).
function sequinDots(out, clipD, colour) {
  out.push({ sequins: clipD, fill: colour });
}

// The face as vectors (for drawings where it is not drawn as pixels).
function faceShapes(out, c) {
  var e = c.eyes, m = c.mouth, ink = '#1a0c0a';
  if (e.kind === 'sunglasses') {
    out.push({ d: 'M' + (e.x[0] - 8) + ' ' + (e.y - 4) + ' L' + (e.x[1] + 8) + ' ' + (e.y - 4) + ' L' + (e.x[1] + 6) + ' ' +
      (e.y + 4) + ' L' + (e.x[0] - 6) + ' ' + (e.y + 4) + ' Z', fill: '#101014' });
  } else {
    e.x.forEach(function (x, k) {
      if (e.kind === 'dots') out.push({ circle: [x, e.y, 2], fill: ink });
      else if (e.kind === 'wink' && k === 1) out.push({ line: 'M' + (x - 4) + ' ' + e.y + ' L' + (x + 4) + ' ' + (e.y - 1), stroke: ink, width: 1.6 });
      else if (e.kind === 'lidded') out.push({ line: 'M' + (x - 4) + ' ' + e.y + ' Q' + x + ' ' + (e.y + 3) + ' ' + (x + 4) + ' ' + e.y, stroke: ink, width: 2 });
      else out.push({ line: 'M' + (x - 4) + ' ' + (e.y + 1) + ' Q' + x + ' ' + (e.y - 2) + ' ' + (x + 4) + ' ' + (e.y + 1), stroke: ink, width: 1.6 });
    });
  }
  var lips = c.lips || '#5a1a24';
  if (c.moustache) out.push({ d: 'M' + (m.x - 8) + ' ' + (m.y - 4) + ' Q' + m.x + ' ' + (m.y - 9) + ' ' + (m.x + 8) + ' ' + (m.y - 4) + ' Z', fill: c.hair });
  if (m.kind === 'smile' || m.kind === 'grin') {
    out.push({ d: 'M' + (m.x - m.rx) + ' ' + m.y + ' Q' + m.x + ' ' + (m.y + 3 * m.ry) + ' ' + (m.x + m.rx) + ' ' + m.y + ' Z', fill: lips });
  } else {
    out.push({ ellipse: [m.x, m.y, m.rx, m.ry], fill: lips });
  }
}

// ---- writing shapes out -----------------------------------------------------------------
function esc(v) { return String(v).replace(/[<>&"]/g, ''); }
function toSvg(shapes) {
  var body = shapes.map(function (s) {
    if (s.d) return '<path d="' + esc(s.d) + '" fill="' + esc(s.fill) + '"/>';
    if (s.circle) return '<circle cx="' + s.circle[0] + '" cy="' + s.circle[1] + '" r="' + s.circle[2] + '" fill="' + esc(s.fill) + '"/>';
    if (s.ellipse) return '<ellipse cx="' + s.ellipse[0] + '" cy="' + s.ellipse[1] + '" rx="' + s.ellipse[2] + '" ry="' + s.ellipse[3] + '" fill="' + esc(s.fill) + '"/>';
    if (s.ring) return '<circle cx="' + s.ring[0] + '" cy="' + s.ring[1] + '" r="' + s.ring[2] + '" fill="none" stroke="' + esc(s.stroke) + '" stroke-width="' + s.width + '"/>';
    if (s.line) return '<path d="' + esc(s.line) + '" fill="none" stroke="' + esc(s.stroke) + '" stroke-width="' + s.width + '" stroke-linecap="round"/>';
    if (s.sequins) return '<g clip-path="path(\'' + esc(s.sequins) + '\')">' + sequinGrid().map(function (p) {
      return '<circle cx="' + p[0] + '" cy="' + p[1] + '" r="1.6" fill="' + esc(s.fill) + '"/>';
    }).join('') + '</g>';
    return '';
  }).join('');
  return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ' + W + ' ' + H + '" width="' + W + '" height="' + H + '">' + body + '</svg>';
}
function sequinGrid() {
  var pts = [];
  for (var y = 150; y < 428; y += 9) for (var x = 50 + (y % 18 ? 4 : 0); x < 150; x += 9) pts.push([x, y]);
  return pts;
}

// Draws shapes onto a 2D context at scale s (the context's own transform is kept).
function drawShapes(ctx, shapes, s) {
  ctx.save();
  ctx.scale(s, s);
  shapes.forEach(function (sh) {
    if (sh.d) { ctx.fillStyle = sh.fill; ctx.fill(new Path2D(sh.d)); }
    else if (sh.circle || sh.ellipse) {
      var e = sh.circle ? [sh.circle[0], sh.circle[1], sh.circle[2], sh.circle[2]] : sh.ellipse;
      ctx.fillStyle = sh.fill;
      ctx.beginPath();
      ctx.ellipse(e[0], e[1], e[2], e[3], 0, 0, Math.PI * 2);
      ctx.fill();
    } else if (sh.ring) {
      ctx.strokeStyle = sh.stroke; ctx.lineWidth = sh.width;
      ctx.beginPath();
      ctx.arc(sh.ring[0], sh.ring[1], sh.ring[2], 0, Math.PI * 2);
      ctx.stroke();
    } else if (sh.line) {
      ctx.strokeStyle = sh.stroke; ctx.lineWidth = sh.width; ctx.lineCap = 'round';
      ctx.stroke(new Path2D(sh.line));
    } else if (sh.sequins) {
      ctx.save();
      ctx.clip(new Path2D(sh.sequins));
      ctx.fillStyle = sh.fill;
      sequinGrid().forEach(function (p) { ctx.beginPath(); ctx.arc(p[0], p[1], 1.6, 0, Math.PI * 2); ctx.fill(); });
      ctx.restore();
    }
  });
  ctx.restore();
}

export { CAST, ROLE_NAMES, BASE, W, H, FEET, drawSinger, toSvg, drawShapes };
CAST.forEach(function (c, i) { c.index = i; Art.add('cast', c.name, c); });
