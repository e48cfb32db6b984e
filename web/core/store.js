/* Tavrin page store: the one place between the bridge and the views for what the page
   knows: the parameters, the latest tick (over the schema's defaults), the show on stage
   and the page's UI state (settings, favourites, user presets, MIDI learn, idle, the
   spotlit singer, the previewed show, the knob locks). The bridge feeds it; views read it
   and subscribe to the slices they draw ("params", "tick", "preset", "midi", "ui").

   A parameter edited on the page is applied once, at once, and sent to the plug-in. The
   plug-in reports every change of its parameters about 30 times a second, our own edits
   included; such an echo is recognised (the value of one of our recent edits of that
   parameter, within the plug-in's own reporting threshold) and dropped, so views react to a
   page edit once. Anything else the plug-in reports (host automation, a preset, a value it
   snapped) is applied as it comes. */
import { clock } from './clock.js';
import { tickDefaults, mergeTick } from './tick-schema.js';
import { keyInfo as keyInfoOf } from './util.js';

// The plug-in reports a parameter when it moved by this much since its last report.
export const ECHO_TOLERANCE = 0.00001;
// An edit whose echo has not come back within this long is forgotten (the plug-in may have
// had the value already, or the host may have moved it on before the plug-in reported).
export const ECHO_MS = 1000;

function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
function near(a, b) { return Math.abs(Number(a) - Number(b)) <= ECHO_TOLERANCE * Math.max(1, Math.abs(Number(b))); }

export function uiDefaults() {
  return {
    grain: true, introPref: true, intro: true, scale: 1, text: 'normal', fmtlock: false, tour: false,
    version: '', favs: [], userPresets: [], userShow: '', learning: null, idle: false,
    spotlight: -1, preview: -1, locks: [], touring: false
  };
}

// opts: now() in ms (the page's clock), echoMs.
export function makeStore(opts) {
  opts = opts || {};
  var now = opts.now || function () { return clock.now(); };
  var echoMs = opts.echoMs || ECHO_MS;
  var out = null;             // the bridge's call(name, ...args), once connected
  var params = {};            // what the page shows
  var reported = {};          // what the plug-in last reported, per parameter
  var pending = {};           // parameter -> [{ v, at }]: page edits whose echo may still come
  var listeners = {};
  var stats = { edits: 0, echoes: 0, applied: 0 };
  var S;

  function emit(slice, payload) {
    var list = listeners[slice];
    if (!list || !list.length) return;
    list = list.slice();  // a listener may unsubscribe itself
    for (var i = 0; i < list.length; i++) {
      try { list[i](payload); } catch (e) { console.error('[TVR] store ' + slice + ' listener', e); }
    }
  }
  function send(name, args) { if (out) out.apply(null, [name].concat(args)); }

  function prune(id, t) {
    var list = pending[id];
    if (!list) return [];
    while (list.length && t - list[0].at > echoMs) list.shift();
    if (!list.length) delete pending[id];
    return list;
  }
  // Is v the echo of one of our recent edits of id? Then that edit and the older ones are
  // done with: the plug-in takes our edits in order and reports only its latest value, so a
  // report is taken as the echo of the latest edit it matches (should the plug-in still be
  // short of that one, it reports again when it moves on).
  function takeEcho(id, v) {
    var list = prune(id, now());
    for (var i = list.length - 1; i >= 0; i--) {
      if (near(v, list[i].v)) {
        list.splice(0, i + 1);
        if (!list.length) delete pending[id];
        return true;
      }
    }
    return false;
  }

  S = {
    // ---- parameters -------------------------------------------------------------------------
    get: function (id) { return arguments.length ? params[id] : params; },
    // The parameters of "getState": what the plug-in holds at boot.
    seed: function (obj) {
      if (!isObject(obj)) return;
      Object.keys(obj).forEach(function (id) { params[id] = obj[id]; reported[id] = obj[id]; });
    },
    // A page edit: applied and announced at once, sent to the plug-in, its echo expected.
    set: function (id, value) {
      if (typeof value === 'boolean') value = value ? 1 : 0;
      var t = now();
      prune(id, t);
      // The plug-in reports a value only when it differs from its last report. Back at that value,
      // nothing more is expected: should the plug-in still report one of the edits on the way, it
      // reports this value again after it (a moment's flicker), while keeping the edits on the way
      // would drop a host change to one of them.
      if (id in reported && near(value, reported[id])) delete pending[id];
      else (pending[id] || (pending[id] = [])).push({ v: value, at: t });
      params[id] = value;
      stats.edits++;
      send('setParam', [id, value]);
      var one = {};
      one[id] = value;
      emit('params', one);
    },
    begin: function (id) { send('beginGesture', [id]); },
    end: function (id) { send('endGesture', [id]); },
    // One edit inside its gesture.
    gesture: function (id, fn) {
      S.begin(id);
      try { fn(); } finally { S.end(id); }
    },
    // What the plug-in reports; our own echoes are dropped, the rest applied and announced.
    fromEngine: function (changed) {
      if (!isObject(changed)) return;
      var applied = {}, any = false;
      Object.keys(changed).forEach(function (id) {
        var v = changed[id];
        reported[id] = v;
        if (takeEcho(id, v)) { stats.echoes++; return; }
        params[id] = v;
        applied[id] = v;
        any = true;
        stats.applied++;
      });
      if (any) emit('params', applied);
    },
    awaitingEcho: function (id) { return prune(id, now()).length > 0; },

    // ---- the engine's tick --------------------------------------------------------------------
    engine: tickDefaults(),
    setTick: function (t) {
      S.engine = mergeTick(t);
      emit('tick', S.engine);
    },
    // The key as the header chip, Key Detective and the ticket show it.
    keyInfo: function () { return keyInfoOf(S.get, S.engine); },

    // ---- the show on stage, MIDI learn ----------------------------------------------------------
    preset: 0,
    setPreset: function (index) {
      S.preset = index;
      emit('preset', index);
    },
    midi: function (m) {
      S.ui.learning = typeof m.learning === 'string' && m.learning ? m.learning : null;
      emit('midi', m);
    },

    // ---- UI state -------------------------------------------------------------------------------
    ui: uiDefaults(),
    // Changes one UI value and announces it ({ key, value, was }) when it changed.
    setUi: function (key, value) {
      var was = S.ui[key];
      if (was === value) return false;
      S.ui[key] = value;
      emit('ui', { key: key, value: value, was: was });
      return true;
    },

    on: function (slice, fn) {
      (listeners[slice] || (listeners[slice] = [])).push(fn);
      return function off() {
        var list = listeners[slice], i = list ? list.indexOf(fn) : -1;
        if (i >= 0) list.splice(i, 1);
      };
    },
    // The bridge's call(name, ...args): where edits and gestures go.
    connect: function (call) { out = call; },
    stats: function () { return Object.assign({ pending: Object.keys(pending).length }, stats); }
  };
  return S;
}

// The page's store.
export const store = makeStore();
