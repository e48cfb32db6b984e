/* Tavrin bridge client: the page's only way to the engine. Attaches to JUCE's native
   bridge inside the plug-in (JUCE's front-end library, imported only there), or to the
   mock engine (mock/mock.js, imported only in a plain browser), and feeds the store with
   what the engine sends: "params", "tick", "preset" and "midi". Native functions are
   called with bridge.call(name, ...args); parameter edits go through the store. */
import { store } from './store.js';
import { clamp, num } from './util.js';

// Read at once: JUCE's interop script installs a placeholder __JUCE__ when it is imported
// without a native side, which must not make us think we are hosted.
var HAS_JUCE = typeof window !== 'undefined' && typeof window.__JUCE__ !== 'undefined';
var NSHOWS = 55;

var backend = null;
var resolveReady;
var ready = new Promise(function (res) { resolveReady = res; });

function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

// Attaches a backend: { call(name, args) -> value or promise, on(event, fn) }; mock: the mock
// engine when that is the backend. Only the first attach counts.
export function attach(b, mock) {
  if (backend) return;
  backend = b;
  bridge.isMock = !!mock;
  bridge.mock = mock || null;
  b.on('params', function (p) { if (isObject(p)) store.fromEngine(p); });
  b.on('tick', function (t) { store.setTick(t); });
  b.on('preset', function (p) {
    if (!isObject(p)) return;
    // the user show in force comes with the index ('' while a factory show's values are)
    store.setUi('userShow', typeof p.user === 'string' ? p.user : '');
    store.setPreset(clamp(Math.trunc(num(p.index, store.preset)), 0, NSHOWS - 1));
  });
  b.on('midi', function (m) { if (isObject(m)) store.midi(m); });
  store.connect(bridge.call);
  resolveReady();
}

function juceBackend(Juce) {
  var fns = {};
  return {
    call: function (name, args) {
      if (!fns[name]) fns[name] = Juce.getNativeFunction(name);
      return fns[name].apply(null, args);
    },
    on: function (event, fn) { window.__JUCE__.backend.addEventListener(event, fn); }
  };
}

export var bridge = {
  isMock: !HAS_JUCE,
  mock: null,
  ready: function () { return ready; },
  // A native function: resolves with its answer, or null when it has none or failed.
  call: function (name) {
    var args = Array.prototype.slice.call(arguments, 1);
    return ready.then(function () {
      return backend.call(name, args);
    }).then(function (r) {
      return r === undefined ? null : r;
    }, function (err) {
      console.warn('[TVR] ' + name + ' failed', err);
      return null;
    });
  }
};

// Connects to the engine: JUCE's library inside the plug-in, the mock anywhere else.
export function connect() {
  if (HAS_JUCE) {
    return import('../juce_frontend/index.js').then(function (Juce) {
      attach(juceBackend(Juce), null);
    }, function (e) {
      console.error('[TVR] JUCE front-end library failed to load', e);
    });
  }
  return import('../mock/mock.js').then(function (m) {
    attach(m.mock, m.mock);
    m.mock.start();
  }, function (e) {
    console.error('[TVR] no JUCE backend and the mock engine failed to load', e);
  });
}
