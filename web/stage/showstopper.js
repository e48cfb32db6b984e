/* Tavrin Showstopper on the stage: what the stage draws of the Showstopper (core/moments.js
   keeps the press, the latch and the tick's level). On every stage beat the stage state
   takes the level and the hopping set (all six while it is held), the "SHOWSTOPPER" sign
   stays up while the level is above 0.3, and sequins fall while it is held. Two layers of
   the stage picture: swinging cones behind the singers; sequins and a warm wash in front,
   both only while the level is at least 0.03. */
import * as PXH from '../art/px.js';
import { moments } from '../core/moments.js';

// state: the stage state; rm(): reduced motion.
export function makeShowstopperStage(state, rm) {
  var ss = moments.showstopper;
  var sequins = [];
  var rnd = PXH.rngFrom('sequins');

  // After a show change the stage shows no Showstopper until the engine's next tick.
  function sync() {
    if (!ss.waiting()) return false;
    state.setShow(0);
    state.setHopping(0);
    return true;
  }
  // One stage beat.
  function beat() {
    if (sync()) return;
    var L = ss.envelope(), h = ss.held(), still = rm();
    state.setShow(L);
    state.setHopping(h ? 63 : 0);
    if (L > 0.3) { if (state.sign !== 'SHOWSTOPPER') state.setSign('SHOWSTOPPER'); }
    else state.clearSign('SHOWSTOPPER');
    // three sequins a beat from the top of the stage while held, falling to the floor
    if (h && !still) {
      for (var k = 0; k < 3; k++) sequins.push({ x: rnd() * 380, y: 0, v: 0.8 + rnd() * 1.6, c: rnd() < 0.5 ? '#ffe08a' : '#ffffff' });
    }
    sequins = sequins.filter(function (s) { s.y += s.v; return s.y < 112; });
    if (still) sequins = [];
  }

  function behind(ctx, o) {
    var L = o.view.show;
    if (!(L >= 0.03)) return;
    var t = rm() ? 0 : o.t;
    var xs = [70 + 50 * Math.sin(0.21 * t), 190 + 36 * Math.sin(0.17 * t + 2), 310 + 50 * Math.sin(0.19 * t + 4)];
    xs.forEach(function (x) { PXH.PX.cone(ctx, Math.round(x), 0, o.H, 0.34, '#fff6d0', 0.06 + 0.14 * L); });
  }
  function front(ctx, o) {
    var L = o.view.show;
    if (!(L >= 0.03)) return;
    for (var k = 0; k < sequins.length; k++) {
      ctx.fillStyle = sequins[k].c;
      ctx.fillRect(Math.round(sequins[k].x), Math.round(sequins[k].y), 1, 1);
    }
    PXH.PX.rect(ctx, 0, 0, o.W, o.H, '#fff0c8', 0.1 * L);
  }

  return { beat: beat, sync: sync, behind: behind, front: front, sequins: function () { return sequins.slice(); } };
}
