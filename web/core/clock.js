/* Tavrin page clock: the one source of time for the page. The main loop, the stage
   beat, the 30 Hz readouts, every timer and every animation step read the time and
   schedule their work here, never through performance.now, setTimeout or
   requestAnimationFrame themselves.

   The page runs on the real clock. A page opened with "?clock=virtual" (tests) runs on a
   virtual one instead: its time stands still until advance(ms) moves it on, running the
   timers and animation frames that fall due on the way in time order, so a test counts
   what happened per virtual second instead of waiting for real ones. Measuring the cost of
   work (script time budgets, statistics) stays on the real clock: that is about the
   machine, not about the page's time. */

const FRAME_MS = 1000 / 60;

// The browser's own clock.
export function makeRealClock(win) {
  return {
    virtual: false,
    now: () => win.performance.now(),
    setTimeout: (fn, ms) => win.setTimeout(fn, ms),
    clearTimeout: (id) => win.clearTimeout(id),
    setInterval: (fn, ms) => win.setInterval(fn, ms),
    clearInterval: (id) => win.clearInterval(id),
    frame: (fn) => win.requestAnimationFrame(fn),
    cancelFrame: (id) => win.cancelAnimationFrame(id)
  };
}

// A clock whose time moves only in advance(ms). Timers fire in due order (ties in the order
// they were set); animation frames fall every 1/60 s of virtual time (opts.frameMs: a display
// that gives fewer). Between two callbacks
// advance lets the page's pending promise callbacks run (yield), so a chain of work started by
// one callback settles before the next one fires, as it would between real tasks.
export function makeVirtualClock(opts = {}) {
  const yieldTask = opts.yieldTask || nodeYield;
  const frameMs = opts.frameMs || FRAME_MS;
  let t = opts.start || 0;
  let seq = 0;
  const timers = new Map();   // id -> { due, seq, fn, every }
  const frames = new Map();   // id -> fn
  let nextId = 1;
  const counts = { timers: 0, frames: 0 };

  function addTimer(fn, ms, every) {
    const id = nextId++;
    const delay = Math.max(0, Number(ms) || 0);
    timers.set(id, { due: t + delay, seq: seq++, fn, every: every ? Math.max(1, delay) : 0 });
    return id;
  }
  function nextTimer() {
    let best = null, bestId = 0;
    for (const [id, x] of timers) {
      if (!best || x.due < best.due || (x.due === best.due && x.seq < best.seq)) { best = x; bestId = id; }
    }
    return best ? { id: bestId, timer: best } : null;
  }
  // Times within a microsecond count as one (a frame at 50.000000000001 is due at 50).
  var EPS = 1e-6;
  let lastFrame = -Infinity;
  // The first frame time at or after now that has not run yet (a frame asked for inside a frame
  // runs in the next one; a timer due at a frame's time runs first, then the frame).
  function nextFrameTime() {
    const k = Math.ceil((t - EPS) / frameMs);
    return k * frameMs > lastFrame + EPS ? k * frameMs : (k + 1) * frameMs;
  }

  function safe(fn, arg) {
    try { fn(arg); } catch (e) { console.error('[TVR] clock callback', e); }
  }

  // Runs what falls due up to now + ms, one callback at a time, in time order.
  async function advance(ms) {
    const end = t + Math.max(0, Number(ms) || 0);
    for (;;) {
      const nt = nextTimer();
      const ft = frames.size ? nextFrameTime() : Infinity;
      const due = Math.min(nt ? nt.timer.due : Infinity, ft);
      if (due > end + EPS) break;
      t = Math.max(t, due);
      if (nt && nt.timer.due <= ft) {
        const x = nt.timer;
        if (x.every) { x.due += x.every; x.seq = seq++; } else timers.delete(nt.id);
        counts.timers++;
        safe(x.fn);
      } else {
        // every frame asked for before this one runs now, with the frame's time
        const batch = [...frames.values()];
        frames.clear();
        lastFrame = t;
        counts.frames++;
        for (const fn of batch) safe(fn, t);
      }
      await yieldTask();
    }
    t = Math.max(t, end);
    await yieldTask();
    return t;
  }

  return {
    virtual: true,
    now: () => t,
    setTimeout: (fn, ms) => addTimer(fn, ms, false),
    clearTimeout: (id) => { timers.delete(id); },
    setInterval: (fn, ms) => addTimer(fn, ms, true),
    clearInterval: (id) => { timers.delete(id); },
    frame: (fn) => { const id = nextId++; frames.set(id, fn); return id; },
    cancelFrame: (id) => { frames.delete(id); },
    advance,
    pending: () => ({ timers: timers.size, frames: frames.size }),
    counts: () => Object.assign({}, counts)
  };
}

// One macrotask: lets every promise callback queued so far run. A message on a channel is not
// throttled the way a zero timeout is.
function browserYield(win) {
  const channel = new win.MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => { const r = waiting.shift(); if (r) r(); };
  return () => new Promise((res) => { waiting.push(res); channel.port2.postMessage(0); });
}

// In Node (the tests of page modules): one turn of the event loop.
function nodeYield() {
  return typeof setImmediate === 'function' ? new Promise((res) => setImmediate(res)) : Promise.resolve();
}

function pageClock() {
  if (typeof window === 'undefined') return makeVirtualClock();
  let wanted = null;
  try { wanted = new URLSearchParams(window.location.search).get('clock'); } catch (e) { wanted = null; }
  return wanted === 'virtual' ? makeVirtualClock({ yieldTask: browserYield(window) }) : makeRealClock(window);
}

// The page's clock. (Node tests that import page modules get a virtual one standing still.)
export const clock = pageClock();

// The real time in milliseconds, for measuring what work costs.
export function realNow() {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
}
