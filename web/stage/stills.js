/* Tavrin stills: a still of show k is its stage picture at frame 3 with a
   fresh view state (all six lit, crowd 18, wear 0.22, no Showstopper), drawn
   once into a 380 x 118 canvas and kept. After the intro all 55 are built in
   the background, a scene's backdrop and its still each one unit of the slice
   scheduler (at most 6 ms of units per animation frame).
   The statistics are in real milliseconds (what the work costs). */
import * as PXH from '../art/px.js';
import { K } from './scenes/kit.js';
import { makeState } from './state.js';
import { realNow } from '../core/clock.js';

var SW = 380, SH = 118, NSHOWS = 55;

function makeStills(composer, slices) {
  var stills = {};
  var fresh = makeState();
  var stats = { units: 0, maxUnitMs: 0, slowest: '', totalMs: 0, startedAt: 0, doneAt: 0, each: [] };

  function build(k, sprites) {
    var cv = PXH.canvas(SW, SH);
    try {
      composer.compose(cv.getContext('2d'), k, fresh, 0, { vt: 3, tb: 3, rm: false, cache: false, sprites: sprites || undefined });
    } catch (e) {
      console.error('[TVR] still of show ' + (k + 1), e);
      cv = PXH.canvas(SW, SH);
    }
    stills[k] = cv;
    return cv;
  }
  function still(k) { return stills[k] || build(k); }

  // Every still in the background; resolves when all 55 are there. A scene's still takes three
  // units: its backdrop, its six singers painted, then the picture composed.
  var job = null;
  var bufs = null, painted = null, paintedFor = -1;
  function buildAll() {
    if (job) return job;
    var k = 0;
    bufs = composer.makeBufs ? composer.makeBufs() : null;
    stats.startedAt = realNow();
    job = slices.add(function () {
      var s = realNow();
      if (k >= NSHOWS) return false;
      var rec = composer.scene(k), what;
      // a scene's backdrop is a unit of its own, so no unit draws both
      if (stills[k]) { k++; what = 'kept'; }
      else if (!rec.full && rec._bg === undefined) { K.backdrop(rec); what = 'backdrop'; }
      else if (!rec.full && bufs && paintedFor !== k) {
        painted = composer.paintSprites(k, fresh, 3, bufs);
        paintedFor = k;
        what = 'singers';
      } else { build(k, paintedFor === k ? painted : null); k++; what = 'still'; }
      var d = realNow() - s;
      stats.units++;
      stats.totalMs += d;
      stats.each.push(d);
      stats.what = stats.what || [];
      stats.what.push(rec.id + ' ' + what);
      if (d > stats.maxUnitMs) { stats.maxUnitMs = d; stats.slowest = rec.id + ' ' + what; }
      return k < NSHOWS;
    }, 'stills');
    job.done.then(function () { stats.doneAt = realNow(); });
    return job;
  }
  return { still: still, buildAll: buildAll, stats: stats, has: function (k) { return !!stills[k]; } };
}

export { makeStills };
