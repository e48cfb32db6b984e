/* Tavrin mock engine: answers the native functions and streams the events of
   the plug-in from a simulated singer, so the page runs in a plain browser (the
   bridge imports it only where there is no JUCE). Like the plug-in's 33 ms timer,
   every step reports the parameters that moved since its last report (the page's
   own edits come back as float32 values, as the plug-in's would) and sends a tick
   of the shape in core/tick-schema.js. It runs on the page's clock. */
import { clock } from '../core/clock.js';

var ENCORE_VOICES = [2, 4, 6, 6];
var LIGHT_ORDER = [2, 3, 1, 4, 0, 5];
var SCALES = [
  [0, 2, 4, 5, 7, 9, 11],
  [0, 2, 3, 5, 7, 8, 10],
  [0, 2, 3, 5, 7, 9, 10],
  [0, 2, 4, 5, 7, 9, 10],
  [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]
];
var LATENCY = [3.2, 11.6, 8.0, 5.3, 14.5, 12.0, 21.3, 12.0, 17.4, 46.4, 6.8, 23.2];
var BAR_S = 2;
var SONG_ROOT = 3;
var NPRESETS = 55;
var BANK_FIRST = [15, 25, 35, 45];
var MELODY = [0, 2, 4, 2, 5, 4, 2, 0, 7, 5, 4, 2];
var GUESSES = [5, 10, 3, 8, 0];
var KNOBS = ['mix', 'spread', 'humanize', 'tone', 'air', 'glide', 'duck', 'drive'];

var DEFAULTS = {
  mix: 0.5, lead: 0.8, spread: 0.62, humanize: 0.25, tone: 0.5, air: 0.4,
  glide: 0.3, duck: 0.2, drive: 0.15, engine: 7, keysrc: 0,
  crowd: 18, encore: 2, ceiling: 2, loop: 0, cue: 0, wear: 0.22, show: 0,
  key: 3, scale: 0, keymode: 1, zerolat: 0,
  drivetype: 0, noise: 1, midimode: 0, tape: 0.35, bypass: 0, stereo: 0,
  trim: 0, autogain: 0, sguard: 0.3, seed: 42, chordsrc: 0
};
var SEMI = [12, 7, 4, 0, -5, -12];
var PAN = [-0.8, -0.5, -0.2, 0.2, 0.5, 0.8];
for (var vi = 0; vi < 6; vi++) {
  var pre = 'v' + (vi + 1) + '_';
  DEFAULTS[pre + 'on'] = 1;
  DEFAULTS[pre + 'semi'] = SEMI[vi];
  DEFAULTS[pre + 'level'] = 0.8;
  DEFAULTS[pre + 'pan'] = PAN[vi];
  DEFAULTS[pre + 'detune'] = 0;
  DEFAULTS[pre + 'formant'] = 0;
  DEFAULTS[pre + 'delay'] = 0;
}

// engine, mix spread humanize tone air glide duck drive, crowd encore wear, intervals, on-mask
var ROWS = [
  [6, .55, .70, .30, .45, .50, .35, .20, .10, 14, 2, .15, [12, 7, 4, 0, -5, -12], 63],
  [9, .60, .85, .15, .60, .70, .20, .30, .25, 22, 2, .30, [12, 7, 3, 0, -5, -12], 63],
  [7, .50, .62, .25, .50, .40, .30, .20, .15, 18, 2, .22, [12, 7, 4, 0, -5, -12], 63],
  [3, .65, .50, .05, .55, .30, .05, .10, .45, 30, 2, .05, [12, 7, 4, 0, -5, -12], 63],
  [1, .50, .75, .35, .55, .60, .40, .25, .20, 26, 2, .35, [9, 5, 4, 0, -3, -12], 63],
  [2, .45, .30, .20, .40, .20, .15, .15, .35, 12, 1, .40, [12, 7, 4, 0, -5, -12], 15],
  [10, .60, .90, .10, .60, .75, .25, .35, .20, 36, 3, .20, [12, 7, 4, 0, -5, -12], 63],
  [5, .50, .60, .20, .52, .50, .30, .20, .10, 16, 2, .10, [12, 9, 4, 0, -3, -12], 63],
  [6, .55, .80, .45, .45, .55, .45, .15, .05, 34, 2, .25, [12, 7, 5, 0, -4, -12], 63],
  [11, .50, .70, .30, .48, .65, .40, .20, .05, 20, 2, .18, [12, 7, 4, 0, -5, -12], 63],
  [8, .55, .65, .10, .50, .45, .20, .25, .15, 10, 1, .50, [24, 12, 7, 0, -5, -12], 63],
  [11, .50, .85, .30, .42, .70, .55, .25, .05, 14, 2, .30, [12, 7, 4, 0, -5, -12], 63],
  [4, .55, .55, .25, .55, .40, .30, .20, .25, 24, 2, .45, [12, 7, 4, 0, -5, -12], 63],
  [9, .50, .95, .50, .35, .80, .60, .30, .20, 8, 1, .85, [12, 6, 3, 0, -6, -13], 63],
  [0, .60, .60, .20, .60, .50, .20, .20, .30, 32, 3, .30, [12, 7, 4, 0, -5, -12], 63]
];
var BANK_ROWS = [
  [7, .48, .58, .22, .62, .30, .10, .26, .34, 12, 2, .20, [7, 4, 0, -3, -5, -12], 63],
  [9, .55, .90, .65, .62, .48, .52, .19, .24, 28, 2, .22, [12, 7, 4, 0, -5, -12], 63],
  [0, .46, .92, .52, .52, .32, .42, .21, .42, 6, 2, .48, [7, 5, 3, 0, -6, -12], 45],
  [4, .52, .88, .40, .44, .34, .34, .16, .30, 18, 2, .34, [0, 0, 0, 0, -12, -12], 55]
];

function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }
function copy(v) { return v === undefined ? null : JSON.parse(JSON.stringify(v)); }
function presetIndex(arg) {
  var n = Math.trunc(Number(arg));
  return isFinite(n) ? clamp(n, 0, NPRESETS - 1) : null;
}

function presetValues(i) {
  var row, w = 0;
  if (i < 15) row = ROWS[i];
  else {
    var b = Math.min(3, Math.floor((i - 15) / 10));
    row = BANK_ROWS[b];
    w = (i - BANK_FIRST[b] - 4.5) / 9;
  }
  var out = { engine: row[0] };
  out.crowd = w ? Math.max(6, Math.floor(row[9] * (1 + 0.5 * w) + 0.5)) : row[9];
  out.encore = row[10];
  out.wear = row[11];
  for (var k = 0; k < 8; k++) out[KNOBS[k]] = w ? clamp(row[1 + k] + 0.14 * w, 0, 1) : row[1 + k];
  for (var v = 0; v < 6; v++) {
    out['v' + (v + 1) + '_semi'] = row[12][v];
    out['v' + (v + 1) + '_on'] = (row[13] >> v) & 1;
  }
  return out;
}

// Guarded storage: a blocked or broken store leaves the defaults in place.
function readStore(key) {
  try {
    var s = window.localStorage.getItem(key);
    return s ? JSON.parse(s) : null;
  } catch (e) { return null; }
}
function writeStore(key, value) {
  try { window.localStorage.setItem(key, JSON.stringify(value)); }
  catch (e) { console.warn('[mock] could not save ' + key); }
}

var ui = { grain: true, scale: 1 };
var savedUi = readStore('tvrmock.ui');
if (savedUi && typeof savedUi === 'object' && !Array.isArray(savedUi)) Object.assign(ui, savedUi);
var session = readStore('tvrmock.session') || {};
var params0 = Object.assign({}, DEFAULTS);
var locks0 = Array.isArray(session.locks) ? session.locks.filter(function (id) { return id in params0; }) : [];
var map0 = {};
if (session.midiMap && typeof session.midiMap === 'object') {
  Object.keys(session.midiMap).forEach(function (id) {
    var cc = Number(session.midiMap[id]);
    if (cc >= 0 && cc <= 127) map0[id] = Math.trunc(cc);
  });
}

var state = {
  params: params0,
  preset: 2,
  favs: [6],
  ui: ui,
  userPresets: {},
  userFrom: {},        // the show each user preset was saved from
  userShow: '',        // the user preset in force, '' for none
  version: '0.9.0-mock',
  midiMap: map0,
  learning: null,
  locks: locks0
};

// What the page was last told of each parameter, as the plug-in keeps it (float32).
var reported = {};
Object.keys(params0).forEach(function (id) { reported[id] = Math.fround(Number(params0[id])); });
function emitParams(changed) {
  Object.keys(changed).forEach(function (id) { reported[id] = Math.fround(Number(changed[id])); });
  emit('params', changed);
}
// The parameters that moved since the last report by at least the plug-in's threshold. A host
// change (automation, a preset) first reports what the page's edits moved before it, as the
// plug-in's timer would have by then.
function reportMoved() {
  var moved = {}, any = false;
  Object.keys(state.params).forEach(function (id) {
    var v = Math.fround(Number(state.params[id]));
    if (id in reported && Math.abs(v - reported[id]) < 0.00001) return;
    moved[id] = v;
    any = true;
  });
  if (any) emitParams(moved);
}

var listeners = {};
function emit(event, payload) {
  var list = listeners[event];
  if (!list) return;
  var text = JSON.stringify(payload === undefined ? null : payload);
  list.slice().forEach(function (fn) {
    try { fn(JSON.parse(text)); }
    catch (e) { console.error('[mock] listener of ' + event, e); }
  });
}
function later(ms, fn) { return clock.setTimeout(fn, ms); }

function saveSession() { writeStore('tvrmock.session', { locks: state.locks, midiMap: state.midiMap }); }
function saveUi() { writeStore('tvrmock.ui', state.ui); }
function midiPayload() { return { learning: state.learning, map: state.midiMap }; }

function apply(values) {
  var changed = {}, any = false;
  Object.keys(values).forEach(function (id) {
    if (state.params[id] !== values[id]) {
      state.params[id] = values[id];
      changed[id] = values[id];
      any = true;
    }
  });
  return any ? changed : null;
}

var learnTimer = null;
function sortedNames() {
  return Object.keys(state.userPresets).sort(function (a, b) {
    return a.toLowerCase() < b.toLowerCase() ? -1 : a.toLowerCase() > b.toLowerCase() ? 1 : 0;
  });
}

var sim = {
  muted: /[?&]muted=1(&|$)/.test(window.location.search || ''),
  playing: true,
  bpm: 120,
  // A band on the side chain (off with ?band=0): I-vi-IV-V in the song's key, a chord a bar,
  // strummed on every beat.
  band: !/[?&]band=0(&|$)/.test(window.location.search || '')
};

// The band's chord for a bar: root offset above the song's root and kind, as the plug-in names
// them (kinds: the chord table's labels).
var BAND_PROGRESSION = [[0, 'major', ''], [9, 'minor', 'm'], [5, 'major', ''], [7, 'dom7', '7']];
var BAND_TONES = { major: [0, 4, 7], minor: [0, 3, 7], dom7: [0, 4, 7, 10] };
var MOCK_NOTE_NAMES = ['C', 'C#', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B'];
var bandLevel = 0;

function bandChord(bar) {
  var step = BAND_PROGRESSION[((bar % 4) + 4) % 4];
  var root = (key.songRoot + step[0]) % 12;
  return { name: MOCK_NOTE_NAMES[root] + step[2], root: root, kind: step[1], bass: root };
}

// The chord's tones around a lead note, as the plug-in voices a band chord: each pitch class at
// its nearest note (within a tritone, the lower on a tie), the lead's own an octave below.
function chordTonesAround(chord, lead) {
  return BAND_TONES[chord.kind].map(function (iv) {
    var up = ((chord.root + iv - lead) % 12 + 12) % 12;
    return up === 0 ? lead - 12 : (up < 6 ? lead + up : lead + up - 12);
  }).sort(function (a, b) { return a - b; });
}

var natives = {
  frontendReady: function () { M.frontendReadyAt = Date.now(); },
  getState: function () {
    return {
      params: state.params, preset: state.preset, userShow: state.userShow, favs: state.favs, ui: state.ui,
      userPresets: sortedNames(), version: state.version
    };
  },
  setParam: function (id, value) {
    if (arguments.length < 2) return;
    id = String(id);
    if (!(id in state.params)) console.warn('[mock] unknown param', id);
    state.params[id] = value;
    M.sets.push([id, value]);
  },
  beginGesture: function () {},
  endGesture: function () {},
  loadPreset: function (index) {
    var i = presetIndex(index);
    if (i === null) return { ok: false };
    var vals = presetValues(i);
    vals.show = 0;
    state.locks.forEach(function (id) { delete vals[id]; });
    reportMoved();
    var changed = apply(vals);
    state.preset = i;
    state.userShow = '';
    later(10, function () {
      emit('preset', { index: i, user: '' });
      if (changed) emitParams(changed);
    });
    return { ok: true };
  },
  setFavs: function (list) {
    state.favs = Array.isArray(list) ? copy(list) : [];
  },
  keyAction: function (verb) { keyAction(String(verb === undefined ? '' : verb)); },
  setUi: function (key, value) {
    if (arguments.length < 2 || !key) return;
    state.ui[String(key)] = value;
    saveUi();
  },
  setWindowScale: function (scale) {
    if ([1, 1.15, 1.3, 1.5].indexOf(scale) < 0) {
      console.warn('[mock] bad window scale', scale);
      return;
    }
    state.ui.scale = scale;
    saveUi();
  },
  setInputMute: function (muted) { sim.muted = !!muted; },
  openUrl: function (url) {
    url = String(url === undefined ? '' : url);
    if (!/^https:\/\//i.test(url)) {
      console.warn('[mock] openUrl: https only', url);
      return;
    }
    M.lastUrl = url;
  },
  savePreset: function (name) {
    name = String(name === undefined ? '' : name).trim() || 'Untitled';
    state.userPresets[name] = Object.assign({}, state.params);
    state.userFrom[name] = state.preset;
    state.userShow = name;
    later(10, function () { emit('preset', { index: state.preset, user: name }); });
    return { ok: true, path: '~/Music/Tavrin/Presets/' + name + '.tavrin' };
  },
  loadUserPreset: function (name) {
    name = String(name === undefined ? '' : name);
    if (!Object.prototype.hasOwnProperty.call(state.userPresets, name)) return { ok: false };
    reportMoved();
    var changed = apply(Object.assign({}, state.userPresets[name]));
    if (state.userFrom[name] !== undefined) state.preset = state.userFrom[name];
    state.userShow = name;
    later(10, function () {
      emit('preset', { index: state.preset, user: name });
      if (changed) emitParams(changed);
    });
    return { ok: true };
  },
  presetParams: function (index) {
    var i = arguments.length ? presetIndex(index) : state.preset;
    return presetValues(i === null ? state.preset : i);
  },
  midiLearn: function (id) {
    id = id === undefined || id === null ? '' : String(id);
    if (learnTimer) { clock.clearTimeout(learnTimer); learnTimer = null; }
    if (!id) {
      if (state.learning !== null) {
        state.learning = null;
        emit('midi', midiPayload());
      }
      return;
    }
    state.learning = id;
    emit('midi', midiPayload());
    learnTimer = later(1500, function () {
      learnTimer = null;
      var used = {};
      Object.keys(state.midiMap).forEach(function (k) { if (k !== id) used[state.midiMap[k]] = true; });
      var cc = 21;
      while (used[cc] && cc < 127) cc++;
      state.midiMap[id] = cc;
      state.learning = null;
      saveSession();
      emit('midi', midiPayload());
    });
  },
  midiForget: function (id) {
    if (id !== undefined && Object.prototype.hasOwnProperty.call(state.midiMap, String(id))) {
      delete state.midiMap[String(id)];
      saveSession();
    }
    emit('midi', midiPayload());
  },
  getMidiMap: function () { return state.midiMap; },
  setLocks: function (ids) {
    var out = [];
    if (Array.isArray(ids)) ids.forEach(function (x) {
      var s = String(x);
      if (s in state.params && out.indexOf(s) < 0) out.push(s);
    });
    state.locks = out;
    saveSession();
  },
  getLocks: function () { return state.locks; },
  saveStub: function (data, fileName) {
    data = String(data === undefined ? '' : data);
    var name = arguments.length > 1 ? String(fileName) : 'Tavrin.png';
    M.lastStub = { length: data.length, name: name, data: data };
    return { ok: /^data:image\/png[;,]/i.test(data), path: '~/Desktop/' + name };
  }
};

// ---- simulation -------------------------------------------------------
var t0 = clock.now();
var lastT = null;
var timer = null;

var listen = { on: false, ready: false, progress: 0, heard: 0, secs: 0, limit: 20, failed: false,
  root: 0, minor: false, conf: 0, altRoot: 0, altMinor: false };
var key = { songRoot: SONG_ROOT, conf: 0, locked: false, listened: 0, pending: null,
  guessAt: 0, est: 5, modTime: 22, proposed: false };
var showEnv = 0, lead = 0, duck = 0, sibEnv = 0, nextSib = 2, gainCorr = 0;
var meters = [0, 0, 0, 0, 0, 0];
var chroma = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];  // the lead's pitch classes, decaying
var prevNotes = [-1, -1, -1, -1, -1, -1];
var glideUntil = [0, 0, 0, 0, 0, 0];
var bars = {};        // bar index -> { sum, n, flat, fn }
var cues = [-1, -1, -1];
var completed = -1;   // highest bar index folded into the cues

function simKey(p) {
  if (p.keymode >= 0.5) return { root: key.conf < 0.6 ? key.est : key.songRoot, minor: false };
  return { root: ((Math.round(p.key) % 12) + 12) % 12, minor: Math.round(p.scale) === 1 };
}

function finishCapture(withResult, conf, p) {
  listen.on = false;
  if (withResult) {
    var k = simKey(p);
    listen.ready = true;
    listen.failed = false;
    listen.progress = 1;
    listen.root = k.root;
    listen.minor = k.minor;
    listen.conf = conf;
    listen.altRoot = (k.root + 5) % 12;
    listen.altMinor = k.minor;
  } else {
    listen.ready = false;
    listen.failed = true;
  }
}

function keyAction(verb) {
  var p = state.params;
  switch (verb) {
    case 'listen':
      listen.on = true; listen.ready = false; listen.progress = 0; listen.heard = 0; listen.secs = 0; listen.failed = false;
      break;
    case 'finish':
      if (listen.on) {
        if (listen.heard > 1.5) finishCapture(true, Math.min(1, 0.5 + listen.heard / 24), p);
        else finishCapture(false, 0, p);
      }
      break;
    case 'accept':
    case 'cancel':
      listen.on = false; listen.ready = false; listen.progress = 0; listen.heard = 0;
      break;
    case 'follow':
      if (key.pending) { key.songRoot = key.pending.root; key.pending = null; }
      break;
    case 'stay':
      key.pending = null;
      break;
    case 'relisten':
      key.conf = 0; key.locked = false; key.listened = 0; key.pending = null;
      key.modTime = (clock.now() - t0) / 1000 + 12; key.proposed = false;
      break;
    default:
      break;
  }
}

function snap(note, root, scale) {
  var set = SCALES[scale] || SCALES[0];
  function inScale(n) { return set.indexOf((((n - root) % 12) + 12) % 12) >= 0; }
  if (inScale(note)) return note;
  for (var d = 1; d <= 2; d++) {
    if (inScale(note - d)) return note - d;
    if (inScale(note + d)) return note + d;
  }
  return note;
}

function barData(b) { return bars[b] || (bars[b] = { sum: 0, n: 0, flat: 0, fn: 0 }); }

function foldBars(current) {
  for (var b = completed + 1; b < current; b++) {
    var d = bars[b];
    completed = b;
    if (!d || !d.n) continue;
    var mean = d.sum / d.n;
    if (cues[0] < 0 || mean > bars[cues[0]].sum / bars[cues[0]].n) cues[0] = b;
    if (d.fn && (cues[1] < 0 || d.flat / d.fn > bars[cues[1]].flat / bars[cues[1]].fn)) cues[1] = b;
    if (mean > 0.08 && (cues[2] < 0 || mean < bars[cues[2]].sum / bars[cues[2]].n)) cues[2] = b;
  }
}

function step() {
  reportMoved();
  var now = clock.now();
  var t = (now - t0) / 1000;
  var dt = lastT === null ? 1 / 30 : Math.min(0.1, t - lastT);
  lastT = t;
  var p = state.params;

  // 1. LISTEN capture
  if (listen.on) {
    listen.heard += 1 / 30;
    listen.secs += 1 / 30;
    listen.progress = Math.min(1, Math.max(listen.heard / 10, listen.secs / listen.limit));
    if (listen.progress >= 1) finishCapture(true, 0.92, p);
  }

  // 2. the singer
  var inPhrase = (t % 7.5) < 6;
  var bar = Math.floor(t / BAR_S);
  var deg = MELODY[Math.floor(t / 0.5) % MELODY.length];
  var stepSemis = deg === 7 ? 12 : SCALES[0][deg];
  var note = 60 + key.songRoot + stepSemis;
  var level = 0, pitch = -1;
  if (inPhrase) {
    level = 0.45 + 0.25 * Math.sin(1.3 * t) + 0.15 * Math.sin(5.1 * t);
    if (bar % 8 === 3) level += 0.25;
    if (bar % 8 === 6) level -= 0.3;
    level = clamp(level, 0.05, 1);
    pitch = note + 0.18 * Math.sin(34 * t) + 0.12 * Math.sin(2.7 * t);
  }
  lead += (level - lead) * 0.35;
  for (var c = 0; c < 12; c++) chroma[c] *= 0.96;
  if (pitch >= 0) chroma[((Math.round(pitch) % 12) + 12) % 12] = Math.max(chroma[((Math.round(pitch) % 12) + 12) % 12], lead);

  // 3. key
  var auto = p.keymode >= 0.5;
  if (auto) {
    if (inPhrase && !key.locked) key.listened += dt;
    key.conf = Math.min(1 - Math.exp(-key.listened / 1.1), 0.97);
    if (key.conf < 0.6) {
      if (t >= key.guessAt) { key.est = GUESSES[Math.floor(Math.random() * GUESSES.length)]; key.guessAt = t + 0.4; }
    } else key.est = key.songRoot;
    if (key.conf > 0.9) key.locked = true;
    if (key.locked && t > key.modTime && !key.pending && !key.proposed) {
      key.pending = { root: (key.songRoot + 3) % 12, minor: false, bar: bar + 2 };
      key.proposed = true;
    }
  }
  var k = simKey(p);
  var chord = sim.band ? bandChord(bar) : null;
  var beatPhase = (t * sim.bpm / 60) % 1;
  bandLevel = sim.band ? 0.25 + 0.45 * Math.exp(-3 * beatPhase) : bandLevel * 0.8;
  var chordNotes = chord && p.midimode >= 0.5 && p.chordsrc >= 0.5 ? chordTonesAround(chord, Math.round(note)) : null;

  // 4. Showstopper
  if (p.show >= 0.5) showEnv += (1 - showEnv) * 0.25;
  else showEnv = Math.max(0, showEnv - dt / BAR_S);

  // 5. singers
  var enc = ENCORE_VOICES[Math.round(p.encore)] || 6;
  var lit = Math.min(enc, p.ceiling === 0 ? 4 : 6);
  var litSet = LIGHT_ORDER.slice(0, lit);
  var notes = [], active = [], gliding = [];
  var scaleIdx = auto ? (k.minor ? 1 : 0) : clamp(Math.round(p.scale) || 0, 0, 4);
  var ms = now;
  for (var i = 0; i < 6; i++) {
    var pre = 'v' + (i + 1) + '_';
    var on = p[pre + 'on'] >= 0.5;
    var act = showEnv > 0.35 || (on && litSet.indexOf(i) >= 0);
    if (chordNotes) act = i < chordNotes.length || showEnv > 0.35;
    active.push(act);
    var n = -1;
    if (act && pitch >= 0) {
      n = Math.floor(pitch + 0.5) + (Number(p[pre + 'semi']) || 0);
      if (!(p.midimode >= 0.5)) n = snap(n, k.root, scaleIdx);
      if (chordNotes && i < chordNotes.length) n = chordNotes[i];
    }
    notes.push(n);
    // 11. glides start when a sung note moves to another note
    if (n >= 0 && prevNotes[i] >= 0 && n !== prevNotes[i] && p.glide > 0.02) {
      glideUntil[i] = ms + 90 + 400 * p.glide * p.glide;
    }
    prevNotes[i] = n;
    gliding.push(n >= 0 && ms < glideUntil[i]);
    // 6. meters
    var target = n >= 0 ? lead * (Number(p[pre + 'level']) || 0) * (0.75 + 0.25 * Math.random()) : 0;
    meters[i] = target > meters[i] ? target : meters[i] * 0.82;
  }

  // 7. Soundcheck
  var d = barData(bar);
  d.sum += lead; d.n++;
  if (pitch >= 0) { d.flat += Math.abs(0.5 * Math.sin(12.9898 * bar) + 0.1 * Math.random()); d.fn++; }
  foldBars(bar);
  var nDone = completed + 1;
  var shownCues = [nDone >= 3 ? cues[0] : -1, nDone >= 5 ? cues[1] : -1, nDone >= 7 ? cues[2] : -1];
  var levels = [];
  var first = Math.max(0, bar - 31);
  for (var b = first; b < first + 32; b++) {
    var bd = bars[b];
    levels.push(bd && bd.n ? Math.min(1, (bd.sum / bd.n) * 1.3) : 0);
  }
  delete bars[bar - 400]; // keep memory bounded; cues refer to recent bars only
  [0, 1, 2].forEach(function (c) { if (cues[c] >= 0 && cues[c] < bar - 399) cues[c] = -1; });
  var cueIdx = clamp(Math.round(p.cue) || 0, 0, 2);
  var loopBar = shownCues[cueIdx];
  var looping = p.loop >= 0.5 && loopBar >= 0;

  // 8. duck
  var dTarget = clamp(p.duck * (lead - 0.25) * 2.4, 0, 1);
  duck += (dTarget - duck) * (dTarget > duck ? 0.5 : 0.12);

  // 9. sibilance
  if (inPhrase && t >= nextSib) {
    sibEnv = Math.max(sibEnv, 0.6 + 0.4 * Math.random());
    nextSib = t + 1.2 + 2.4 * Math.random();
  }
  sibEnv *= inPhrase ? 0.72 : 0.5;
  var sib = clamp(sibEnv * p.sguard * 1.6, 0, 1);

  // 10. auto-gain
  var agOn = p.autogain >= 0.5;
  if (agOn) {
    if (lead > 0.05) gainCorr += (clamp((0.5 - lead) * 14, -9, 9) - gainCorr) * 0.03;
  } else gainCorr *= 0.9;
  var trim = Number(p.trim) || 0;

  var eng = Math.round(p.engine);
  var lat = (eng >= 0 && eng < LATENCY.length ? LATENCY[eng] : 12) + (p.zerolat >= 0.5 ? 0 : 1);

  emit('tick', {
    duck: duck,
    sib: sib,
    inGainDb: agOn ? trim + gainCorr : trim,
    latencyMs: lat,
    gliding: gliding,
    inMuted: sim.muted,
    meters: meters,
    lead: lead,
    midi: pitch,
    notes: notes,
    active: active,
    key: {
      root: k.root, minor: k.minor, conf: auto ? key.conf : 1, auto: auto,
      locked: auto ? key.locked : true, listened: key.listened, pending: auto ? key.pending : null,
      listen: listen, chroma: chroma,
      from: auto && key.locked ? (sim.band ? 'band' : 'voice') : ''
    },
    show: showEnv,
    sc: {
      bar: bar, looping: looping, loopBar: loopBar,
      phase: looping ? (t / BAR_S) % 1 : 0, cues: shownCues, levels: levels
    },
    bpm: sim.bpm,
    playing: sim.playing,
    band: { on: sim.band, playing: sim.band, level: bandLevel, chord: chord }
  });
}

var M = {
  log: [],
  sets: [],
  state: state,
  verbose: false,
  frontendReadyAt: null,
  lastUrl: null,
  lastStub: null,
  call: function (name, args) {
    args = Array.isArray(args) ? args : [];
    M.log.push([name, args]);
    if (M.verbose) console.log('[mock]', name, args);
    var fn = Object.prototype.hasOwnProperty.call(natives, name) ? natives[name] : null;
    if (!fn) {
      console.warn('[mock] unknown native function', name);
      return Promise.resolve(null);
    }
    try {
      return Promise.resolve(copy(fn.apply(null, args)));
    } catch (e) {
      console.warn('[mock] ' + name + ' threw', e);
      return Promise.resolve(null);
    }
  },
  on: function (event, fn) {
    (listeners[event] || (listeners[event] = [])).push(fn);
  },
  start: function () {
    if (!timer) timer = clock.setInterval(step, 1000 / 30);
  },
  stop: function () {
    if (timer) { clock.clearInterval(timer); timer = null; }
  },
  // Sends an event as the engine would; for page work and tests.
  emit: function (event, payload) { emit(String(event), payload); },
  automate: function (values) {
    if (!values || typeof values !== 'object') return;
    reportMoved();
    var changed = apply(values);
    if (changed) emitParams(changed);
  },
  // Connects or disconnects the simulated band.
  band: function (on) { sim.band = !!on; },
  transport: function (playing, tempo) {
    sim.playing = !!playing;
    if (tempo > 0) sim.bpm = Number(tempo);
  },
  resetPersisted: function (names) {
    var list = names === undefined ? ['ui', 'session'] : [].concat(names);
    list.forEach(function (n) {
      if (n !== 'ui' && n !== 'session') return;
      try { window.localStorage.removeItem('tvrmock.' + n); }
      catch (e) { console.warn('[mock] could not clear ' + n); }
    });
  },
  presetValues: presetValues
};

export var mock = M;
