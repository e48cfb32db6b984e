/* Tavrin main loop: the page's two clocks, both on the page clock (core/clock.js). The 8 Hz
   stage clock runs the views' frame steps on an animation frame; the 30 Hz readout clock
   runs their "dom" hooks. Both step by fixed increments (so the stage keeps its rate at low
   frame rates), and between due times the page sleeps on a timer instead of asking for
   every animation frame: an idle page wakes only when a clock is due. */
import { clock as pageClock } from './clock.js';
import { store } from './store.js';
import { registry, ALWAYS_STEPS, ADVANCE_STEPS } from './views.js';
import { pageGrain } from './grain.js';
import { isPaused } from './hooks.js';
import { reducedMotion } from './motion.js';

export var STAGE_MS = 125;        // the stage clock, 8 beats a second
export var DOM_MS = 1000 / 30;    // readouts, meters, lamps
// WebKitGTK paints in software here, and a grain change repaints the whole window (about 30 ms
// of CPU), against a few milliseconds for a lamp or the stage picture. So the grain changes on
// every fourth stage beat (twice a second) and the halo on the beat, and both only with input in
// the last 4 s. A frame repaints one rectangle round everything that changed: following the
// console's own decorations and meters (markPainted()) the grain made every fourth ordinary frame
// a whole-window repaint, and the halo, in the header, stretched every frame they shared with the
// stage and the strip up to the top of the window. An untouched page's decoration rests.
var GRAIN_BEATS = 4;              // grain picture changes every this many stage beats
var DECOR_ACTIVE_MS = 4000;
var EARLY_MS = 4;                 // a clock due within this is run now rather than a frame later

var painted = false;
var dirty = true;

// A view whose small picture changed on this beat says so (counted as painted beats; the grain
// and the halo no longer follow it, see above).
export function markPainted() { painted = true; }
// Something the stage shows changed outside the stage state ("params", idle): a still stage
// under reduced motion draws one more frame.
export function markDirty() { dirty = true; }

function clockStep(next, period, t) {
  next += period;
  return t - next >= 4 * period ? t + period : next;  // after a real stall, start again from now
}

// hero: the built page (hero.frame counts the stage frames; hero.halo breathes).
// opts: changed() true when the stage state changed since it was last asked; lastInput() the
// time of the last input; t0 the boot time (the halo's phase); clock (tests: another clock).
export function startLoop(hero, opts) {
  var R = registry;
  var clock = opts.clock || pageClock;
  var start = clock.now();
  var nextStage = start, nextDom = start;
  var beat = 0;
  var lastHalo = '';
  var timer = null, asked = false;
  var frames = 0, empty = 0, paintedBeats = 0;
  var decorating = true;
  var t0 = opts.t0 || start;

  function halo(t) {
    var s = (t - t0) / 1000;
    var h = reducedMotion() ? '0.85' : (0.78 + 0.14 * Math.sin(s * 0.9) + 0.08 * Math.sin(s * 2.3)).toFixed(2);
    if (h !== lastHalo) { lastHalo = h; hero.halo.style.opacity = h; }
  }

  function frame() {
    asked = false;
    if (isPaused()) { plan(250); return; }
    var t = clock.now();
    frames++;
    if (t < nextDom - EARLY_MS && t < nextStage - EARLY_MS) empty++;
    if (t >= nextStage - EARLY_MS) {
      nextStage = clockStep(nextStage, STAGE_MS, t);
      beat++;
      R.phases('frame', [hero.frame, t], ALWAYS_STEPS);
      var changed = opts.changed ? opts.changed() : false;
      var still = reducedMotion() && !dirty && !changed && !(store.engine.show > 0);
      if (!still) {
        hero.frame++;
        R.phases('frame', [hero.frame, t], ADVANCE_STEPS);
        dirty = false;
      }
      var wasPainted = painted;
      painted = false;
      if (wasPainted) paintedBeats++;
      var lively = t - opts.lastInput() < DECOR_ACTIVE_MS;
      if (lively) {
        if (store.ui.grain && !reducedMotion() && beat % GRAIN_BEATS === 0) pageGrain.frame();
        halo(t);
      }
      decorating = lively;
    }
    domClock(t);
    plan();
  }
  function domClock(t) {
    if (t >= nextDom - EARLY_MS) {
      nextDom = clockStep(nextDom, DOM_MS, t);
      R.call('dom', t);
    }
  }
  // Between stage beats the readout clock runs from its timer alone: readouts write the DOM
  // only when they change, so most of these wake-ups ask nothing of the rendering.
  function wake() {
    timer = null;
    var t = clock.now();
    if (isPaused()) { plan(250); return; }
    if (t >= nextStage - EARLY_MS) { ask(); return; }
    domClock(t);
    plan();
  }
  function ask() { if (!asked) { asked = true; clock.frame(frame); } }
  // Sleep until the next clock is due: a stage beat is drawn on an animation frame.
  function plan(wait) {
    if (timer !== null || asked) return;
    if (wait === undefined) wait = Math.min(nextDom, nextStage) - clock.now();
    timer = clock.setTimeout(wake, Math.max(0, wait - EARLY_MS));
  }
  hero.loopInfo = function () {
    return { nextStage: nextStage, nextDom: nextDom, beats: beat, frames: frames, empty: empty, decorating: decorating,
      paintedBeats: paintedBeats, stageMs: STAGE_MS };
  };
  ask();
}
