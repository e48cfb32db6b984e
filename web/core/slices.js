/* Tavrin slice scheduler: one queue for background work (the showbill stills,
   sprite sets that can wait) run in small units on animation frames, at most
   6 ms of units per frame, so the page never stutters while it works.
   The frames come from the page's clock; the budget is measured in real time
   (it is about what the work costs). */
import { clock, realNow } from './clock.js';
import { isPaused } from './hooks.js';

var BUDGET_MS = 6;

// opts: now() in ms, frame(fn) to run fn on the next animation frame,
// later(fn, ms) to wait while paused, paused() true while the page is off screen.
function makeSlices(opts) {
  var now = opts.now;
  var frame = opts.frame;
  var later = opts.later || function (fn, ms) { clock.setTimeout(fn, ms); };
  var paused = opts.paused || function () { return false; };
  var budget = opts.budget || BUDGET_MS;
  var queue = [];
  var scheduled = false;
  var last = { units: 0, ms: 0 };

  function schedule() {
    if (scheduled || !queue.length) return;
    scheduled = true;
    frame(run);
  }

  // Units run first come, first served. A unit starts only when the time used in
  // this frame plus that task's recent unit length stays within the budget; the
  // first unit of a frame always runs, so a unit longer than the budget runs alone.
  function run() {
    scheduled = false;
    if (paused()) {
      scheduled = true;
      later(function () { scheduled = false; schedule(); }, 250);
      return;
    }
    var t0 = now();
    var units = 0;
    while (queue.length) {
      var task = queue[0];
      if (task.cancelled) { queue.shift(); continue; }
      if (units > 0 && now() - t0 + task.avg > budget) break;
      var s = now();
      var more;
      try { more = task.step(); }
      catch (e) {
        queue.shift();
        task.reject(e);
        continue;
      }
      var d = now() - s;
      task.avg = task.units ? task.avg * 0.7 + d * 0.3 : d;
      task.units++;
      units++;
      if (!more) { queue.shift(); task.resolve(); }
    }
    last = { units: units, ms: now() - t0 };
    schedule();
  }

  // step() does one small unit of work and returns true while more remains.
  function add(step, name) {
    var task = { step: step, name: name || '', avg: 0, units: 0, cancelled: false };
    task.done = new Promise(function (res, rej) { task.resolve = res; task.reject = rej; });
    queue.push(task);
    schedule();
    return {
      done: task.done,
      cancel: function () {
        if (task.cancelled) return;
        task.cancelled = true;
        task.resolve();
      }
    };
  }

  // fn(item, index) for every item, one item per unit.
  function each(items, fn, name) {
    var i = 0;
    return add(function () {
      if (i >= items.length) return false;
      fn(items[i], i);
      i++;
      return i < items.length;
    }, name);
  }

  return {
    BUDGET_MS: budget,
    add: add,
    each: each,
    pending: function () { return queue.filter(function (t) { return !t.cancelled; }).length; },
    lastFrame: function () { return last; }
  };
}

// The page's scheduler.
var slices = makeSlices({
  now: realNow,
  frame: function (fn) { clock.frame(fn); },
  later: function (fn, ms) { clock.setTimeout(fn, ms); },
  paused: isPaused
});

export { makeSlices, BUDGET_MS, slices };
