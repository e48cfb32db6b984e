/* Tavrin curtain and confetti. The curtain closes over the stage and opens
   again, running its callbacks at the middle (a show dropped onto the stage,
   an engine change); confetti bursts from an element over the whole page.
   Both move on the page's 30 Hz clock (step), drawing only while they run.
   Both take their time from the page's clock. */
import * as PXH from '../art/px.js';
import * as E from './engine.js';
import * as U from '../core/util.js';
import * as P from '../core/widgets.js';
import { clock } from '../core/clock.js';

var STEP_MS = 41;

// canvas: a 380 x 118 layer over the stage; rm() true under reduced motion.
function makeCurtain(canvas, rm, now) {
  now = now || clock.now;
  var ctx = canvas.getContext('2d');
  var run = null;   // { start, ms, cbs, mid, step }

  function call(cb) {
    try { cb(); } catch (e) { console.error('[TVR] curtain callback', e); }
  }
  // Moves a running curtain on (the 30 Hz clock); redraws when its 41 ms step changed.
  function step() {
    if (!run) return;
    var el = now() - run.start, u = el / run.ms;
    if (u >= 0.4 && !run.mid) {
      run.mid = true;
      var cbs = run.cbs; run.cbs = [];
      cbs.forEach(call);
    }
    if (u >= 1) {
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      canvas.hidden = true;
      run = null;
      return;
    }
    var step = Math.floor(el / STEP_MS);
    if (step !== run.step) {
      run.step = step;
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      E.drawCurtain(ctx, E.curtainCover(u), canvas.width, canvas.height);
    }
  }
  // Plays a curtain of ms milliseconds; cb runs at its middle.
  function curtain(ms, cb) {
    if (rm()) { if (cb) call(cb); return; }
    if (run) {
      if (cb) { if (run.mid) call(cb); else run.cbs.push(cb); }
      return;
    }
    run = { start: now(), ms: Math.max(1, Number(ms) || 1), cbs: cb ? [cb] : [], mid: false, step: -1 };
    canvas.hidden = false;
    step();
  }
  return { curtain: curtain, step: step, running: function () { return !!run; } };
}

// canvas: the 490 x 321 confetti layer (half the root's size); rootEl: the page root.
var bursts = 0;
function makeConfetti(canvas, rootEl, rm) {
  var ctx = canvas.getContext('2d');
  var pieces = [], start = 0, steps = 0, running = false;
  // Moves a running burst on (the 30 Hz clock): every 33 ms step, missed ones caught up.
  function step() {
    if (!running) return;
    var el = clock.now() - start;
    var due = Math.floor(el / 33);
    while (steps < due) {
      steps++;
      pieces.forEach(function (p) { p.x += p.vx; p.y += p.vy; p.vy += 0.17; p.vx *= 0.97; p.ph++; });
    }
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (el >= 1200) { running = false; pieces = []; return; }
    ctx.globalAlpha = el > 840 ? 1 - (el - 840) / 360 : 1;
    pieces.forEach(function (p) {
      var f = Math.floor(p.ph / 2) % 3;
      ctx.fillStyle = p.c;
      ctx.fillRect(Math.round(p.x), Math.round(p.y), f === 1 ? 1 : 2, f === 2 ? 1 : 2);
    });
    ctx.globalAlpha = 1;
  }
  // A burst from the top of elem (spread over its width), in the singers' colours in turn.
  function confetti(elem) {
    if (rm() || !elem) return;
    var r = P.rectIn(rootEl, elem);
    var rnd = PXH.rngFrom('confetti ' + (bursts++));
    pieces = [];
    for (var k = 0; k < 64; k++) {
      var a = -Math.PI / 2 + (rnd() - 0.5) * 2.3, sp = 2 + rnd() * 3.4;
      pieces.push({ x: (r.x + rnd() * r.w) / 2, y: r.y / 2, vx: Math.cos(a) * sp, vy: Math.sin(a) * sp,
        c: U.VC[k % 6], ph: Math.floor(rnd() * 6) });
    }
    start = clock.now();
    steps = 0;
    running = true;
    step();
  }
  return { confetti: confetti, step: step, running: function () { return running; } };
}

export { makeCurtain, makeConfetti };
