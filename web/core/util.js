/* Tavrin page helpers without DOM: constants, key info, readout formats and the
   film-grain tile. Also imported by the Node tests. */
import { tickDefaults } from './tick-schema.js';


var NOTES = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'];
var SCALE_NAMES = ['MAJOR', 'MINOR', 'DORIAN', 'MIXOLYDIAN', 'CHROMATIC'];
var SCALE_SHORT = ['MAJ', 'MIN', 'DOR', 'MIX', 'CHR'];
var VC = ['#ff5a7a', '#ffb03a', '#ff8a3a', '#5ad0ff', '#8a8aff', '#b06aff'];
var SINGERS = ['DOTTIE', 'RONNIE', 'BEV', 'EARL', 'CURTIS', 'BIG LOU'];
var SCALES = [1, 1.15, 1.3, 1.5];
var TEXT_SIZES = ['normal', 'large', 'xl'];

function vid(i, f) { return 'v' + (i + 1) + '_' + f; }
function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }
function num(v, dflt) { v = Number(v); return isFinite(v) ? v : dflt; }
function pc(n) { return ((Math.round(num(n, 0)) % 12) + 12) % 12; }

function keyName(root, minor) { return NOTES[pc(root)] + (minor ? 'm' : ''); }

const ENGINE_DEFAULTS = tickDefaults();

// Key as the header chip, Key Detective and ticket show it. get(id) reads the parameter cache.
function keyInfo(get, eng) {
  var mode = num(get('keymode'), 1);
  if (mode < 0.5) {
    var sc = clamp(Math.round(num(get('scale'), 0)), 0, 4);
    var r = pc(get('key'));
    return { root: r, minor: sc === 1, conf: 1, auto: false, locked: true, named: true,
      label: SCALE_NAMES[sc], short: SCALE_SHORT[sc], name: keyName(r, sc === 1), scale: sc };
  }
  var k = (eng && eng.key) || ENGINE_DEFAULTS.key;
  var minor = !!k.minor;
  var conf = clamp(num(k.conf, 0), 0, 1);
  // named: the key is shown by name; a reading before the lock only once it is somewhat sure.
  return { root: pc(k.root), minor: minor, conf: conf, auto: true, locked: !!k.locked, named: !!k.locked || conf >= 0.2,
    label: minor ? 'MINOR' : 'MAJOR', short: minor ? 'MIN' : 'MAJ', name: keyName(k.root, minor), scale: minor ? 1 : 0 };
}

// Relative key of a LISTEN result: minor offers the major a minor third up, major the minor a sixth up.
function relativeKey(root, minor) {
  return minor ? { root: pc(root + 3), minor: false } : { root: pc(root + 9), minor: true };
}

function fmtDb(v) {
  if (v === undefined || v === null) return '—';
  v = Number(v);
  if (!isFinite(v)) return '—';
  var s = Math.abs(v).toFixed(1);
  if (Math.abs(v) < 0.05) return '0.0 dB';
  return (v > 0 ? '+' : '−') + s + ' dB';
}
function fmtLatency(v) {
  if (v === undefined || v === null) return '—';
  v = Number(v);
  if (!isFinite(v)) return '—';
  return (v < 10 ? v.toFixed(1) : String(Math.round(v))) + ' ms';
}
function seedText(v) {
  var n = clamp(Math.round(num(v, 1)), 1, 999);
  return '#' + String(n).padStart(3, '0');
}
// A seed 1 ... 999 that differs from the current one, uniformly over the others.
function rerollSeed(current, rnd) {
  var cur = clamp(Math.round(num(current, 0)), 0, 1000);
  var inRange = cur >= 1 && cur <= 999;
  var count = inRange ? 998 : 999;
  var r = 1 + Math.min(count - 1, Math.floor(rnd() * count));
  if (inRange && r >= cur) r += 1;
  return r;
}
function listenedText(seconds, bpm) {
  var s = Math.max(0, Math.floor(num(seconds, 0)));
  var bars = Math.floor(num(seconds, 0) * num(bpm, 120) / 240);
  if (bars < 0) bars = 0;
  return 'LISTENED ' + Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0') + ' · ' + bars + ' BAR' + (bars === 1 ? '' : 'S');
}
function listenText(ls) {
  ls = ls || {};
  if (ls.on) {
    var secs = num(ls.secs, 0);
    var limit = ls.limit === undefined || ls.limit === null ? 20 : num(ls.limit, 20);
    return 'listening · ' + secs.toFixed(1) + 's · stops by itself in ' + Math.max(0, limit - secs).toFixed(0) + 's';
  }
  if (ls.failed) return 'heard nothing — play something and press LISTEN again';
  if (ls.ready) return NOTES[pc(ls.root)] + (ls.minor ? ' MINOR' : ' MAJOR') + ' · ' + Math.round(num(ls.conf, 0) * 100) + '% sure';
  return 'play a few seconds and it will name the key';
}

function normScale(s) { s = Number(s); return SCALES.indexOf(s) >= 0 ? s : 1; }
function normTextSize(t) { return TEXT_SIZES.indexOf(t) >= 0 ? t : 'normal'; }

// Popover slider quantisation: clamp, then round to the step (0.001 when the step is 0).
function quantise(v, lo, hi, step) {
  var q = step > 0 ? step : 0.001;
  v = clamp(num(v, lo), lo, hi);
  v = Math.round((v - lo) / q) * q + lo;
  v = clamp(v, lo, hi);
  return Number(v.toFixed(6));
}
function arrowStep(lo, hi, step, fine) {
  return step > 0 ? step : (hi - lo) / (fine ? 200 : 40);
}

// Film-grain tile: heavier grain late in the night (wear above 0.6).
function grainStrength(wear) {
  wear = num(wear, 0);
  return wear > 0.6 ? 1 + (wear - 0.6) / 0.4 * 0.8 : 1;
}
function fillGrain(data, rnd, wear) {
  var g = grainStrength(wear);
  var hi = Math.round(22 * g), lo = Math.round(13 * g);
  for (var i = 0; i < data.length; i += 4) {
    var v = (rnd() * 256) | 0;
    var c = v > 127 ? 255 : 0;
    data[i] = c; data[i + 1] = c; data[i + 2] = c;
    data[i + 3] = v > 235 ? hi : v < 18 ? lo : 0;
  }
  return data;
}
// Small fast generator for the grain (30 tiles of 16k pixels a second).
function xorshift(seed) {
  var s = (seed >>> 0) || 0x9e3779b9;
  return function () {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
}

export {
  NOTES, SCALE_NAMES, SCALE_SHORT, VC, SINGERS, SCALES, TEXT_SIZES,
  vid, clamp, num, pc, keyName, keyInfo, relativeKey,
  fmtDb, fmtLatency, seedText, rerollSeed, listenedText, listenText,
  normScale, normTextSize, quantise, arrowStep, grainStrength, fillGrain, xorshift
};
