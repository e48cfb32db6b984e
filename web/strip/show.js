/* Tavrin Showstopper control on the strip: the press-and-hold target and its HOLD latch,
   bound to the elements of each bay the strip builds, and the smoothed level of the
   section's plate and tags. What is pressed, latched and held is the moments' Showstopper
   (core/moments.js), shared with the stage, which draws it. */
import * as SU from './util.js';
import { moments } from '../core/moments.js';

export function makeShowControl() {
  var ss = moments.showstopper;
  var level = 0;             // the smoothed level for the plate and tags
  var els = null;            // { hit, latch } of the current bay

  // Binds the press and the latch to one bay's elements.
  function bind(hit, latchEl) {
    els = { hit: hit, latch: latchEl };
    hit.addEventListener('pointerdown', function (ev) {
      if (ev.button !== 0) return;
      ev.preventDefault();
      try { hit.setPointerCapture(ev.pointerId); } catch (e) { /* synthetic pointers */ }
      hit.focus({ preventScroll: true });
      ss.press();
    });
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function (n) { hit.addEventListener(n, ss.release); });
    hit.addEventListener('keydown', function (ev) {
      if (ev.key !== 'Enter') return;
      ev.preventDefault();
      if (!ev.repeat) ss.press();
    });
    hit.addEventListener('keyup', function (ev) { if (ev.key === 'Enter') ss.release(); });
    hit.addEventListener('blur', ss.release);
    // a press on the latch is not a press of the Showstopper
    latchEl.addEventListener('pointerdown', function (ev) { ev.stopPropagation(); });
    latchEl.addEventListener('click', function (ev) { ev.stopPropagation(); ss.setLatch(!ss.latched()); });
  }

  // The smoothed level (30 Hz): the plate and the tags.
  function smooth(rm) {
    level = SU.smoothShow(level, ss.envelope(), rm);
    return { plate: SU.showPlate(ss.held(), level), tags: SU.showTags(level), level: level };
  }

  return {
    bind: bind, smooth: smooth,
    press: ss.press, release: ss.release, setLatch: ss.setLatch,
    held: ss.held, pressed: ss.pressed, latched: ss.latched, envelope: ss.envelope,
    elements: function () { return els; }
  };
}
