/* Tavrin page: the one entry module. It registers the views, connects to the engine
   (JUCE's bridge inside the plug-in, the mock in a browser) and boots:
     1. the fonts (at most 450 ms) and the engine, then "getState" (its parameters seed the store)
     2. every view's prepare at once (pixel art)
     3. the hero, and every view's build in the order registered here
     4. the grain, the intro, "frontendReady" two frames later, every view's afterIntro when
        the intro is over, and the main loop. */
import { clock } from './core/clock.js';
import { store } from './core/store.js';
import { bridge, connect } from './core/bridge.js';
import { registry } from './core/views.js';
import { pageGrain } from './core/grain.js';
import { startLoop } from './core/loop.js';
import { reducedMotion } from './core/motion.js';
import { introHook, skippedEarly, announceIntroDone, publishGrain, publishMockHandles, embedded, startEmbed } from './core/hooks.js';
import { buildHero, lastInput, view as shellView } from './shell/shell.js';
import { view as stageView, stage } from './stage/view.js';
import { view as stripView } from './strip/view.js';
import { view as consoleView } from './console/view.js';
import { view as showbillView } from './showbill/view.js';
import { view as fxView } from './fx/view.js';
import { playIntro, introCleanup } from './fx/intro.js';
import { view as keyDetectiveView } from './shell/keydet.js';
import { view as settingsView } from './shell/settings.js';
import { view as tourView } from './shell/tour.js';

// Inside a phase or a plain hook, views run in this order.
[shellView, stageView, stripView, consoleView, showbillView, fxView, keyDetectiveView, settingsView, tourView]
  .forEach(registry.view);

function fontsReady() {
  if (!document.fonts || !document.fonts.load) return Promise.resolve();
  var faces = ['100px Limelight', '600 9px "Josefin Sans"', '700 9px "Josefin Sans"', '16px VT323'];
  var all = Promise.all(faces.map(function (f) { return document.fonts.load(f).catch(function () {}); }));
  return Promise.race([all, new Promise(function (res) { clock.setTimeout(res, 450); })]);
}

// Two painted frames: the page has shown itself (a paint, not a time, so not the page clock's).
function twoFrames() {
  return new Promise(function (res) { requestAnimationFrame(function () { requestAnimationFrame(res); }); });
}

function removeVeil() {
  var v = document.getElementById('veil');
  if (v) v.remove();
}

function runIntro(hero) {
  var play = store.ui.intro && !reducedMotion();
  if (!play) return Promise.resolve();
  introHook.playing = true;
  var p;
  try {
    p = Promise.resolve(playIntro(hero));
    if (skippedEarly()) introHook.skip();
  } catch (e) {
    p = Promise.reject(e);
  }
  return p.catch(function (e) {
    console.error('[TVR] intro failed', e);
    try { introCleanup(); } catch (e2) { /* already logged */ }
  });
}

function boot() {
  var t0 = clock.now();
  Promise.all([fontsReady(), connect().then(bridge.ready)]).then(function () {
    return bridge.call('getState');
  }).then(function (st) {
    if (!st || typeof st !== 'object' || Array.isArray(st)) st = {};
    st.ui = st.ui && typeof st.ui === 'object' ? st.ui : {};
    store.seed(st.params);
    // Every view prepares its pixel art at once; the hero is built when all are ready.
    return registry.prepare(st).then(function () { return st; }, function (e) {
      console.error('[TVR] building the page failed', e);
      return null;
    });
  }).then(function (st) {
    if (!st) return;
    var hero;
    try {
      hero = buildHero(document.getElementById('app'), st);
    } catch (e) {
      console.error('[TVR] building the page failed', e);
      return;
    }
    publishGrain(pageGrain);
    if (store.ui.grain) pageGrain.frame();
    var intro = runIntro(hero);
    removeVeil();
    twoFrames().then(function () { bridge.call('frontendReady'); });
    intro.then(function () {
      announceIntroDone();
      registry.call('afterIntro', hero);
    });
    if (embedded) startEmbed(hero, clock);
    if (bridge.isMock) publishMockHandles(hero, bridge.mock);
    startLoop(hero, { t0: t0, lastInput: lastInput, changed: function () { return stage.state.takeChanged(); } });
  }).catch(function (e) {
    console.error('[TVR] boot failed', e);
  });
}

// A module runs once the document has been read.
boot();
