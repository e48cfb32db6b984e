/* Tavrin hooks for other scripts: everything the page puts on window or reads from it
   for scripts outside the page (the pages that embed it, tools, browser tests) is here and
   nowhere else. Page files never read each other through window.

   Published:
     TVRIntro        { done, playing, skip() }: the intro's state; skip() ends it at once
     TVRGrain        { on(), paint(canvas) }: the film grain, for pictures made elsewhere
     TVRHero, TVRMock  on the mock engine only: the page and the mock, for tests and tools
     "tvr-intro-done"  a document event when the intro is over
   Read:
     TVRAfterIntro   a function another script may set; called once the intro is over
   Embedded mode (?embed=full|stage|console|strip|header|key): the page posts
     { tvr: 'embed', part, x, y, w, h, plugW, plugH } to its parent, and obeys the parent's
     { tvr: 'pause' }, { tvr: 'play' } and { tvr: 'measure' }. */
import { Pop, rectIn } from './widgets.js';

var win = typeof window !== 'undefined' ? window : null;

// ---- the intro -------------------------------------------------------------------------------
export var introHook = { done: false, playing: false, skip: function () {} };
if (win) win.TVRIntro = introHook;

// A press or Escape before the intro could start (recorded by early.js while the page loads).
export function skippedEarly() {
  return !!(typeof document !== 'undefined' && document.documentElement.getAttribute('data-skip') === '1');
}

export function announceIntroDone() {
  introHook.playing = false;
  introHook.done = true;
  if (typeof win.TVRAfterIntro === 'function') {
    try { win.TVRAfterIntro(); } catch (e) { console.error('[TVR] after-intro hook', e); }
  }
  document.dispatchEvent(new CustomEvent('tvr-intro-done', { bubbles: true }));
}

// ---- grain, and the test handles of the mock -------------------------------------------------
export function publishGrain(grain) {
  win.TVRGrain = { on: grain.on, paint: grain.paint };
}
export function publishMockHandles(hero, mock) {
  win.TVRHero = hero;
  win.TVRMock = mock;
}

// ---- embedded mode ---------------------------------------------------------------------------
export var embedMode = (function () {
  if (!win) return null;
  try { return new URLSearchParams(win.location.search).get('embed'); } catch (e) { return null; }
})();
export var embedded = embedMode !== null && embedMode !== undefined;

var paused = false;
// True while the embedding page has paused us (off screen).
export function isPaused() { return paused; }

// hero: the built page. clock: for the follow-up measurements.
export function startEmbed(hero, clock) {
  var parts = { console: hero.regions.console, strip: hero.regions.strip, stage: hero.regions.stage,
    header: hero.header, key: hero.parts.keyDetective && hero.parts.keyDetective.el, full: hero.root };
  function post() {
    if (win.parent === win) return;
    var e = parts[embedMode] || hero.root;
    var r = rectIn(hero.root, e);
    win.parent.postMessage({ tvr: 'embed', part: embedMode, x: r.x, y: r.y, w: r.w, h: r.h,
      plugW: hero.root.offsetWidth, plugH: hero.root.offsetHeight }, '*');
  }
  win.addEventListener('message', function (ev) {
    var d = ev.data;
    if (!d || typeof d !== 'object') return;
    if (d.tvr === 'pause') paused = true;
    else if (d.tvr === 'play') paused = false;
    else if (d.tvr === 'measure') post();
  });
  win.addEventListener('resize', post);
  if (embedMode === 'key') {
    Pop.open('key');
    clock.setInterval(function () { if (!Pop.isOpen('key')) Pop.open('key'); }, 700);
  }
  post();
  clock.setTimeout(post, 300);
  clock.setTimeout(post, 1200);
}
