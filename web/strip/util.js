/* Tavrin strip helpers without DOM: the bay's geometry (column widths, section
   and gap measures), the short tables of the dioramas and every text and value
   rule they show (the Green Room's steps, the crowd, Encore's plate and
   curtain, Soundcheck's plate and monitor columns, the hour of Wear & Tear,
   the Showstopper's plate and tags). Also imported by the Node tests. */

var BAY_H = 150;
// Column ratios and minimum widths of the six sections, in strip order.
var RATIOS = [1.3, 1, 1, 1.05, 1, 1.65];
var MIN_W = [0, 110, 112, 144, 138, 0];
var LAST_KEEPS = 180;       // the last column gives pixels to the others down to this width
var IDS = ['green', 'crowd', 'encore', 'sound', 'wear', 'show'];

// Encore's chorus labels and short forms; the ceilings; the cues; the entry order of the singers.
var ENC = [['CHORUS 1', 'CH 1'], ['CHORUS 2', 'CH 2'], ['CHORUS 3', 'CH 3'], ['OUTRO', 'OUTRO']];
var CEILS = [4, 6, 8];
var CEIL_LABELS = ['4', '6', '8VA'];
var CUES = [{ label: 'LOUDEST', colour: '#ffb03a' }, { label: 'FLATTEST', colour: '#ff5a7a' }, { label: 'QUIETEST', colour: '#5ad0ff' }];
var ORDER = [2, 3, 1, 4, 0, 5];
// Where singer ORDER[j] stands on Encore's stage (positions 0 ... 5 from the left).
var ENCORE_POS = [4, 2, 0, 1, 3, 5];
var OPENING = [0.34, 0.62, 1, 1.2];

function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }
function num(v, dflt) { v = Number(v); return isFinite(v) ? v : dflt; }

// ---- geometry -------------------------------------------------------------------------------
// A skin's gap and margins (left, right, top, bottom): its family's, with the skin's overrides.
function geometry(skin, geo) {
  var fam = geo[skin.family] || { gap: 0 };
  var m = skin.margins || fam.margins || [0, 0, 0, 0];
  return { gap: skin.gap !== undefined ? skin.gap : fam.gap, left: m[0], right: m[1], top: m[2], bottom: m[3] };
}
// The six column widths of a strip `inner` px wide with `gap` px between sections: the width
// after the gaps in the ratios, each rounded down to an even number, the last taking the rest;
// a column under its minimum is raised to it, the pixels taken from the last column (which keeps
// at least 180) and then from the first.
function columns(inner, gap) {
  var avail = inner - 5 * gap;
  var sum = RATIOS.reduce(function (a, b) { return a + b; }, 0);
  var w = [], used = 0;
  for (var i = 0; i < 5; i++) {
    w[i] = 2 * Math.floor(avail * RATIOS[i] / sum / 2);
    used += w[i];
  }
  w[5] = avail - used;
  var need = 0;
  for (i = 0; i < 6; i++) if (w[i] < MIN_W[i]) { need += MIN_W[i] - w[i]; w[i] = MIN_W[i]; }
  var fromLast = Math.min(need, Math.max(0, w[5] - LAST_KEEPS));
  w[5] -= fromLast;
  // (a bay too narrow for the minimums overflows rather than giving a column a negative width)
  w[0] = Math.max(0, w[0] - (need - fromLast));
  return w;
}
// Sections and gaps of a bay W x H: sections { x, y, w, h }, gaps { start, end, width, centre }.
function layout(W, H, g) {
  var widths = columns(W - g.left - g.right, g.gap);
  var secs = [], gaps = [], x = g.left;
  for (var i = 0; i < 6; i++) {
    secs.push({ id: IDS[i], x: x, y: g.top, w: widths[i], h: H - g.top - g.bottom });
    x += widths[i];
    if (i < 5) {
      gaps.push({ start: x, end: x + g.gap, width: g.gap, centre: x + g.gap / 2 });
      x += g.gap;
    }
  }
  return { W: W, H: H, geo: g, widths: widths, sections: secs, gaps: gaps };
}

// ---- the dioramas' values and texts -----------------------------------------------------------
function engineIndex(v) { return ((Math.trunc(num(v, 0)) % 22) + 22) % 22; }
function engineStep(e, d) { return engineIndex(engineIndex(e) + d); }

// The crowd shown: the parameter rounded into 6 ... 36 (18 when absent).
function crowdCount(v) { return clamp(Math.round(num(v, 18)), 6, 36); }
function crowdFromFraction(f) { return Math.round(6 + 30 * clamp(f, 0, 1)); }
function crowdMeter(n) { return (crowdCount(n) - 6) / 30; }

function encoreIndex(v) { return clamp(Math.round(num(v, 2)), 0, 3); }
function ceilingIndex(v) { return clamp(Math.round(num(v, 1)), 0, 2); }
function encorePlate(active, ceiling, encore) {
  var n = 0;
  for (var i = 0; i < 6; i++) if (active && active[i]) n++;
  return String(n) + (ceilingIndex(ceiling) === 2 && encoreIndex(encore) >= 2 ? ' +8VA' : '');
}
// The curtain's opening eases towards its target (at once with reduced motion).
function easeOpening(cur, encore, rm) {
  var target = OPENING[encoreIndex(encore)];
  if (rm || Math.abs(target - cur) < 0.004) return target;
  return cur + (target - cur) * 0.35;
}
// Columns covered by each curtain half and how far the curtains have risen (past 1, the outro).
function curtainCover(W, H, opening) {
  return { cols: Math.round(W / 2 * (1 - Math.min(1, opening))), rise: opening > 1 ? Math.round((opening - 1) * 5 * H) : 0 };
}

// Soundcheck's plate: SING FIRST while the loop is on and nothing loops yet; else the cue's bar.
function cueBar(sc, cue) {
  var c = sc && Array.isArray(sc.cues) ? num(sc.cues[clamp(Math.round(num(cue, 0)), 0, 2)], -1) : -1;
  return c >= 0 ? c : -1;
}
function soundPlate(loopOn, sc, cue) {
  if (loopOn && !(sc && sc.looping)) return 'SING FIRST';
  var b = cueBar(sc, cue);
  return b >= 0 ? 'BAR ' + b : '—';
}
// The monitor's 32-bar window: its first bar and the column (of 30) where bar b falls, or -1.
function monitorBase(sc) { return Math.max(0, Math.round(num(sc && sc.bar, 0)) - 31); }
function monitorColumn(sc, b) {
  var base = monitorBase(sc);
  if (!(b >= base && b <= base + 31)) return -1;
  return Math.floor((b - base) * 30 / 32);
}
function monitorLevel(sc, x) {
  var lv = sc && Array.isArray(sc.levels) ? sc.levels : [];
  return clamp(num(lv[Math.floor(x / 30 * 32)], 0), 0, 1);
}
// The cue announcement: LOUDEST · BAR 12, or LOUDEST · — when the cue has no bar.
function cueSign(cue, sc) {
  var b = cueBar(sc, cue);
  return CUES[clamp(Math.round(num(cue, 0)), 0, 2)].label + ' · ' + (b >= 0 ? 'BAR ' + b : '—');
}

function wearValue(v) { return clamp(num(v, 0.22), 0, 1); }
function hourText(w) {
  w = wearValue(w);
  return w < 0.25 ? '9 PM' : w < 0.5 ? '11 PM' : w < 0.8 ? '1 AM' : '3 AM';
}
function wearReadout(w) {
  w = wearValue(w);
  return (w > 0.03 ? '−' : '') + Math.round(14 * w) + '¢ · ' + Math.round(26 * w) + ' ms LATE';
}
function wearFromFraction(f) { return Math.round(clamp(f, 0, 1) * 1000) / 1000; }

// The Showstopper's smoothed level (30 Hz), its plate and its tags.
function smoothShow(s, L, rm) {
  var n = rm ? L : s + (L - s) * 0.35;
  return n < 0.002 ? 0 : n;
}
function showPlate(held, s) { return held ? 'LIVE' : s > 0.02 ? 'FALLING' : 'HOLD'; }
var TAGS = [['8VB', 0.55], ['8VA', 0.69], ['PLATE', 0.83]];
function showTags(s) { return TAGS.map(function (t) { return s > t[1]; }); }

export { BAY_H, RATIOS, MIN_W, LAST_KEEPS, IDS, ENC, CEILS, CEIL_LABELS, CUES, ORDER, ENCORE_POS, OPENING,
  TAGS, clamp, num, geometry, columns, layout, engineIndex, engineStep, crowdCount, crowdFromFraction,
  crowdMeter, encoreIndex, ceilingIndex, encorePlate, easeOpening, curtainCover, cueBar, soundPlate,
  monitorBase, monitorColumn, monitorLevel, cueSign, wearValue, hourText, wearReadout, wearFromFraction,
  smoothShow, showPlate, showTags };
