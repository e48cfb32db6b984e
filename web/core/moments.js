/* Tavrin moments: what several views share, in one place, announced as events instead of
   one view calling into another or setting a flag on it.

   - The show change. On every "preset" (and for anyone who asks) the page dims ("dim",
     true), holds 110 ms (none under reduced motion), releases the Showstopper, puts the
     show on ("show", k: the stage, the strip and the console each dress for it) and lights
     up again on the next animation frame ("dim", false). A newer change cancels an older
     one still holding.
   - The spotlight and the preview live in the store's UI state ("spotlight", "preview").
     openSinger(i) asks for singer i's popover ("singer", i); the popover spotlights the
     singer and ends the spotlight when it closes, and closes when the spotlight ends.
   - Requests to the stage: a timed sign ("sign"), the curtain ("curtain", with a callback
     at its middle, called at once when no stage plays it) and confetti ("confetti").
   - The Showstopper: the press and the HOLD latch (the strip's controls), what is held, the
     tick's envelope, and the wait after a show change until the engine's next tick. The
     stage draws it; the strip shows its plate. */
import { clock as pageClock } from './clock.js';
import { store as pageStore } from './store.js';
import { reducedMotion } from './motion.js';
import { clamp, num } from './util.js';

export var HOLD_MS = 110;
var NSHOWS = 55;

export function makeMoments(opts) {
  opts = opts || {};
  var store = opts.store || pageStore;
  var clock = opts.clock || pageClock;
  var rm = opts.reducedMotion || reducedMotion;
  var listeners = {};

  function on(event, fn) {
    (listeners[event] || (listeners[event] = [])).push(fn);
    return function off() {
      var list = listeners[event], i = list ? list.indexOf(fn) : -1;
      if (i >= 0) list.splice(i, 1);
    };
  }
  function emit(event) {
    var args = Array.prototype.slice.call(arguments, 1);
    var list = (listeners[event] || []).slice();
    list.forEach(function (fn) {
      try { fn.apply(null, args); } catch (e) { console.error('[TVR] moment ' + event, e); }
    });
    return list.length;
  }
  function heard(event) { return !!(listeners[event] && listeners[event].length); }

  // ---- the show change ------------------------------------------------------------------------
  var change = { token: 0, at: -1e9, show: -1 };
  function changeShow(k) {
    k = clamp(Math.trunc(num(k, 0)), 0, NSHOWS - 1);
    var token = ++change.token;
    change.at = clock.now();
    emit('dim', true);
    function apply() {
      if (token !== change.token) return;
      change.show = k;
      showstopper.reset();
      emit('show', k);
      clock.frame(function () { emit('dim', false); });
    }
    if (rm()) apply(); else clock.setTimeout(apply, HOLD_MS);
  }
  store.on('preset', changeShow);

  // ---- the spotlight and the preview ----------------------------------------------------------
  function singer(i) { i = Math.trunc(num(i, -1)); return i >= 0 && i < 6 ? i : -1; }
  function spotlight(i) { return store.setUi('spotlight', singer(i)); }
  function preview(k) {
    k = k === undefined || k === null ? -1 : Math.trunc(num(k, -1));
    return store.setUi('preview', k >= 0 ? k : -1);
  }

  // ---- the Showstopper ----------------------------------------------------------------------------
  var ss = { pressed: false, latch: false, inGesture: false, waiting: false };
  function showParam() { return num(store.get('show'), 0); }
  function ssChanged() { emit('showstopper'); }
  var showstopper = {
    // The control is held down (pointer or Enter) or `show` is on (the latch, the host).
    held: function () { return ss.pressed || showParam() >= 0.5; },
    pressed: function () { return ss.pressed; },
    latched: function () { return ss.latch; },
    // The tick's Showstopper level 0 ... 1.
    envelope: function () { return clamp(num(store.engine && store.engine.show, 0), 0, 1); },
    // After a show change the stage shows no Showstopper until the engine's next tick.
    waiting: function () { return ss.waiting; },
    press: function () {
      if (ss.pressed) return;
      ss.pressed = true;
      ss.inGesture = true;
      store.begin('show');
      store.set('show', 1);
      ssChanged();
    },
    // Release: the gesture ends; `show` goes back to 0 unless the latch keeps it.
    release: function () {
      if (!ss.pressed) return;
      ss.pressed = false;
      if (ss.inGesture) {
        ss.inGesture = false;
        if (!ss.latch) store.set('show', 0);
        store.end('show');
      }
      ssChanged();
    },
    setLatch: function (on) {
      on = !!on;
      if (on === ss.latch) return;
      ss.latch = on;
      if (on) { if (showParam() < 0.5) store.gesture('show', function () { store.set('show', 1); }); }
      else if (!ss.pressed) store.gesture('show', function () { store.set('show', 0); });
      ssChanged();
    },
    reset: function () {
      showstopper.release();
      ss.waiting = true;
    }
  };
  store.on('tick', function () { ss.waiting = false; });
  // The host or a preset dropping `show` while latched (and not pressed) unlatches.
  store.on('params', function (ch) {
    if ('show' in ch && num(ch.show, 0) < 0.5 && ss.latch && !ss.pressed) { ss.latch = false; ssChanged(); }
  });

  return {
    on: on,
    changeShow: changeShow,
    // When the last show change began (page clock, ms).
    changedAt: function () { return change.at; },
    spotlight: spotlight,
    endSpotlight: function () { return spotlight(-1); },
    // Asks for singer i's popover; with nobody to open one, spotlights the singer.
    openSinger: function (i) {
      i = singer(i);
      if (i < 0) return;
      if (!emit('singer', i)) spotlight(i);
    },
    preview: preview,
    endPreview: function () { return preview(-1); },
    sign: function (text, ms) { emit('sign', text, ms); },
    // The curtain: cb at its middle, at once when no stage plays one.
    curtain: function (ms, cb) {
      if (heard('curtain')) emit('curtain', ms, cb);
      else if (cb) cb();
    },
    confetti: function (elem) { emit('confetti', elem); },
    showstopper: showstopper
  };
}

// The page's moments.
export var moments = makeMoments();
