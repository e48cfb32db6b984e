/* Tavrin console helpers without DOM: the eight knobs, their readouts, the
   singer popover's readouts, the shine, the glide curve, heat, the duck lamp
   and the placement of the knob menu and the singer popover. Also imported
   by the Node tests. */

var MINUS = '\u2212';

// label, page fallback value, parameter, readout kind
var KNAMES = [
  ['MIX', 0.5, 'mix', 'pct'],
  ['SPREAD', 0.62, 'spread', 'pct'],
  ['HUMANIZE', 0.25, 'humanize', 'pct'],
  ['TONE', 0.5, 'tone', 'tone'],
  ['AIR', 0.4, 'air', 'pct'],
  ['GLIDE', 0.3, 'glide', 'glide'],
  ['DUCK', 0.2, 'duck', 'pct'],
  ['DRIVE', 0.15, 'drive', 'drive']
];
var REGISTERS = ['SOPRANO', 'MEZZO', 'ALTO', 'TENOR', 'BARITONE', 'BASS'];
// The 5 x 7 padlock, drawn in the colour of the text around it.
var LOCK_SVG = '<svg viewBox="0 0 5 7" width="5" height="7" aria-hidden="true"><path fill="currentColor" ' +
  'd="M1 3V2a1.5 1.5 0 0 1 3 0v1h1v4H0V3zm1 0h1V2a.5.5 0 0 0-1 0z"/></svg>';

function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }
// A knob value: a number clamped to 0 ... 1; anything else draws as 0.
function knobValue(v) {
  return typeof v === 'number' && isFinite(v) ? clamp(v, 0, 1) : 0;
}
function sign(n) { return n > 0 ? '+' : n < 0 ? MINUS : ''; }

function fmtKnob(k, v) {
  v = knobValue(v);
  switch (KNAMES[k][3]) {
    case 'tone': {
      var d = (v - 0.5) * 12;
      return (d > 0.049 ? '+' : d < -0.049 ? MINUS : '') + Math.abs(d).toFixed(1) + ' dB';
    }
    case 'glide': return Math.round(v * v * 400) + ' ms';
    case 'drive': return '+' + (v * 18).toFixed(1) + ' dB';
    default: return Math.round(v * 100) + '%';
  }
}

// The singer popover's readouts.
var fmt = {
  interval: function (n) {
    n = Math.round(Number(n) || 0);
    return (n === 0 ? '0' : sign(n) + Math.abs(n)) + ' st';
  },
  level: function (v) { return Math.round(v * 100) + '%'; },
  pan: function (v) {
    return Math.abs(v) < 0.02 ? 'C' : (v < 0 ? 'L' : 'R') + Math.round(Math.abs(v) * 100);
  },
  detune: function (v) { var n = Math.round(v); return sign(n) + Math.abs(n) + '\u00a2'; },
  formant: function (v) {
    var t = Math.abs(v).toFixed(1);
    return (t === '0.0' ? '' : sign(v)) + t + ' st';
  },
  delay: function (v) { return Math.round(v) + ' ms'; }
};

// s(a, b, x) = u^2 (3 - 2u), u = clamp((x - a) / (b - a), 0, 1)
function smooth(a, b, x) {
  var u = clamp((x - a) / (b - a), 0, 1);
  return u * u * (3 - 2 * u);
}
// Glow, readout brightness and halo (s1), glint (s2), sparkle.
function shine(v) {
  v = knobValue(v);
  var s1 = Math.pow(smooth(0.72, 1, v), 1.4), s2 = smooth(0.86, 1, v);
  return { s1: s1, s2: s2, glint: s2 > 0.01, sparkle: v >= 0.995 };
}

// The 14 x 9 glide curve: for each column, the rows filled [from, to].
function glideCurve(v) {
  v = knobValue(v);
  var ms = v * v * 400, tau = 0.25 + ms / 400 * 6.5;
  var cols = [], prev = 7;
  for (var x = 0; x < 14; x++) {
    var y = x < 2 ? 7 : Math.round(7 - 6 * (1 - Math.exp(-(x - 1.5) / tau)));
    cols.push([Math.min(y, prev), Math.max(y, prev)]);
    prev = y;
  }
  return cols;
}

// Heat of the face from DRIVE, in steps of 0.01.
function heat(drive) {
  var u = (knobValue(drive) - 0.6) / 0.4;
  var h = u <= 0 ? 0 : u >= 1 ? 1 : u * u * (3 - 2 * u);
  return Math.round(h * 100) / 100;
}

// The duck lamp from the tick's duck, in steps of 0.05.
function duckLamp(duck) {
  var d = Math.round(knobValue(duck) * 20) / 20;
  var a = [0x2a, 0x0e, 0x0a], b = [0xff, 0x5a, 0x3a];
  var c = a.map(function (x, i) { return Math.round(x + (b[i] - x) * d); });
  return { d: d, colour: 'rgb(' + c.join(',') + ')', glow: +(d * 7).toFixed(2), hi: +(0.15 + 0.6 * d).toFixed(3) };
}

// Knob menu at a point of the root: 2 px right and down, kept 6 px inside.
function menuPlace(x, y, w, h, rootW, rootH) {
  return {
    left: clamp(x + 2, 6, Math.max(6, rootW - 6 - w)),
    top: clamp(y + 2, 6, Math.max(6, rootH - 6 - h))
  };
}
// Singer popover beside singer i; stage = { x, y, w } in the root.
function singerPlace(i, stage, width, rootW) {
  rootW = rootW || 980;
  var x = stage.x + (40 + 50 * i + 25) / 380 * stage.w;
  var left = i < 3 ? x + 70 : x - 70 - width;
  return { left: clamp(left, 8, rootW - width - 8), top: stage.y + 18, centre: x };
}

// RESET: the show's stored value, else the snapshot, else the fallback.
function resetValue(stored, snap, fallback) {
  var v = typeof stored === 'number' && isFinite(stored) ? stored
    : typeof snap === 'number' && isFinite(snap) ? snap : fallback;
  return clamp(v, 0, 1);
}

export { KNAMES, REGISTERS, MINUS, LOCK_SVG, knobValue, fmtKnob, fmt, smooth, shine, glideCurve, heat,
  duckLamp, menuPlace, singerPlace, resetValue };
