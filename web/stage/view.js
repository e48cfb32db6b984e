/* Tavrin stage view: owns the stage region and the stage state. It keeps the state in step
   with the engine ("tick"), the parameters ("params") and the shared moments (the
   spotlight, the preview, the Showstopper), composes the picture on the 8 Hz stage clock,
   puts a new show on when the show changes, builds the stills after the intro, and plays
   the singer spotlight, the curtain, confetti, the stage's labels and the engine-change
   announcement. What it offers the other views is `stage` (see web/README.md, "The stage"). */
import * as U from '../core/util.js';
import * as P from '../core/widgets.js';
import * as PXH from '../art/px.js';
import * as A from '../art/algos.js';
import { clock, realNow } from '../core/clock.js';
import { store } from '../core/store.js';
import { moments } from '../core/moments.js';
import { reducedMotion as rm } from '../core/motion.js';
import { slices } from '../core/slices.js';
import { tourTargets } from '../core/views.js';
import { makeState } from './state.js';
import { spriteSets, stageComposer, artStats } from './art.js';
import { makeSpotlight } from './spot.js';
import { makeCurtain, makeConfetti } from './curtain.js';
import { makeStills } from './stills.js';
import { makeLabels } from './labels.js';
import { makeShowstopperStage } from './showstopper.js';

var SW = 380, SH = 118;
var FADE_MS = 300, ENGINE_FLASH_MS = 1700, ENGINE_CURTAIN_MS = 500, AFTER_SHOW_MS = 350;
var state = makeState();

var hero = null, sets = null, composer = null, labels = null, spot = null, curtainer = null, confettier = null, stills = null;
var showstopper = null;
var cv = null, ctx = null, xfade = null, curtainCv = null;
var current = 0;           // the show on stage
var drawnShow = -1;        // the show of the last composed picture (current or previewed)
var lastVt = -1;           // the scene frame number the overlay labels show
var frameVt = -1;          // the scene frame number of the last picture
var positions = [null, null, null, null, null, null];
var layers = { behind: [], front: [] };
var engineCurtain = null;
var paramsChanged = false;
var signSetAt = -1e9;      // when the stage last flashed a sign
var stats = { prepareMs: 0, firstFrameAt: 0, composeMs: 0, composes: 0, draws: 0 };

// The view's copy of the parameters the picture depends on.
function copyParams() {
  var get = store.get;
  if (get('engine') !== undefined) state.setEngine(get('engine'));
  if (get('crowd') !== undefined) state.setCrowd(U.clamp(U.num(get('crowd'), 18), 6, 36));
  if (get('wear') !== undefined) state.setWear(get('wear'));
  if (get('encore') !== undefined) state.setOutro(Math.round(U.num(get('encore'), 0)) === 3);
  if (get('loop') !== undefined) state.setLoop(U.num(get('loop'), 0) >= 0.5);
}

function displayed() {
  var p = state.preview;
  return p >= 0 && p !== current ? p : current;
}

// ---- composing -------------------------------------------------------------------------------
// Composes the picture; the canvas is drawn only when the picture changed (each changed frame
// costs the web view a repaint). The stage's pictures do not mark the beat as painted: they
// change 4 to 8 times a second, and moving the film grain with them doubles what a frame costs
// the web view (measured in the editor) and keeps an untouched page from ever resting.
var drawnKey = '';
function composeNow(force) {
  if (!ctx) return;
  var t0 = realNow();
  var k = displayed();
  if (k !== drawnShow) {
    var rec = composer.scene(k);
    drawnShow = k;
    lastVt = -1;
    drawnKey = '';
    labels.setOverlay(k, rec.overlay && !rec.full ? safe(function () { return rec.overlay(); }, '') : '');
    labels.setStage(!rec.full, composer.skinOf(rec));
  }
  var o = { rm: rm(), cache: true, layers: layers, positions: positions, unless: force ? null : drawnKey };
  var vt = composer.compose(ctx, k, state, hero.frame, o);
  if (o.key !== drawnKey) {
    drawnKey = o.key;
    stats.draws++;
  }
  stats.composeMs += realNow() - t0;
  stats.composes++;
  if (!stats.firstFrameAt) stats.firstFrameAt = clock.now();
  return vt;
}
function safe(fn, dflt) { try { return fn(); } catch (e) { console.error('[TVR] stage', e); return dflt; } }

// The current frame again into another context, with extra options (the spotlight's passes).
function composeInto(c, extra) {
  var o = { rm: rm(), cache: false, layers: layers };
  for (var key in extra) o[key] = extra[key];
  composer.compose(c, displayed(), state, hero.frame, o);
}

// ---- a new show, the preview ------------------------------------------------------------------
// The stage's part of a show change (core/moments.js runs the change): the picture as it
// was fades out over the new one.
function putOn(k) {
  var xc = xfade.getContext('2d');
  xc.clearRect(0, 0, SW, SH);
  xc.drawImage(cv, 0, 0);
  drawnKey = '';
  xfade.style.transition = 'none';
  xfade.style.opacity = '1';
  xfade.hidden = false;
  current = k;
  composer.resetCache();
  drawnShow = -1;
  var rec = composer.scene(k);
  var skin = composer.skinOf(rec);
  if (skin && skin.tint) hero.root.style.setProperty('--bg1', skin.tint);
  copyParams();
  showstopper.sync();
  // the sign is cleared, but not a name flashed by this very preset load (its "params" come
  // right after the "preset" event, inside the hold)
  if (signSetAt < moments.changedAt()) state.clearSign();
  composeNow();
  clock.frame(function () {
    if (rm()) { xfade.hidden = true; return; }
    xfade.style.transition = 'opacity ' + FADE_MS + 'ms ease-out';
    xfade.style.opacity = '0';
  });
}
function preview(k) { moments.preview(k); }

function flashSign(text, ms) {
  signSetAt = clock.now();
  state.setSign(text, ms, signSetAt);
}

// ---- the engine-change announcement --------------------------------------------------------
function cancelEngineCurtain() { if (engineCurtain) { clock.clearTimeout(engineCurtain); engineCurtain = null; } }
function announce(ch) {
  if (!('engine' in ch)) return;
  var e = ((Math.trunc(U.num(ch.engine, 0)) % 22) + 22) % 22;
  if (e === state.engine) return;
  flashSign(A.upperName(e), ENGINE_FLASH_MS);
  cancelEngineCurtain();
  engineCurtain = clock.setTimeout(function () {
    engineCurtain = null;
    if (clock.now() - moments.changedAt() >= AFTER_SHOW_MS) curtainer.curtain(ENGINE_CURTAIN_MS);
  }, 40);
}

// ---- spotlight -----------------------------------------------------------------------------
function singerAt(ev) {
  var p = P.canvasPoint(ev, cv);
  var i = Math.floor((p.x - 40) / 50);
  return i >= 0 && i < 6 ? i : -1;
}

function addTourTargets() {
  [0, 1, 2, 3, 4, 5].forEach(function (i) {
    tourTargets['singer' + i] = function () {
      var r = P.rectIn(hero.root, hero.regions.stage);
      return { x: r.x + (40 + 50 * i) / SW * r.w, y: r.y, w: 50 / SW * r.w, h: r.h };
    };
  });
}

// The stage box's scanlines (a 1 px line of 14 % black every 3 px) and its inner vignette.
function scanlines(w, h) {
  var c = document.createElement('canvas');
  c.width = w; c.height = h;
  c.className = 'stage-scan';
  var x = c.getContext('2d');
  x.fillStyle = 'rgba(0, 0, 0, 0.14)';
  for (var y = 0; y < h; y += 3) x.fillRect(0, y, w, 1);
  var g = x.createRadialGradient(w / 2, h / 2, 0, w / 2, h / 2, Math.hypot(w, h) / 2);
  g.addColorStop(0.55, 'rgba(0, 0, 0, 0)');
  g.addColorStop(1, 'rgba(0, 0, 0, 0.55)');
  x.fillStyle = g;
  x.fillRect(0, 0, w, h);
  return c;
}

function fontsFor(ms) {
  if (!document.fonts || !document.fonts.load) return Promise.resolve();
  var faces = ['15px "Abril Fatface"', '8px "Press Start 2P"'];
  var all = Promise.all(faces.map(function (f) { return document.fonts.load(f).catch(function () {}); }));
  return Promise.race([all, new Promise(function (res) { clock.setTimeout(res, ms); })]);
}

// What the stage offers the other views (and, as hero.parts.stage, tests and tools).
export var stage = {
  state: state, stats: stats, layers: layers,
  canvas: null, sets: null, composer: null, px: PXH, rngFrom: PXH.rngFrom, stillStats: null,
  current: function () { return current; },
  displayed: displayed,
  changeShow: function (k) { moments.changeShow(k); },
  preview: preview,
  endPreview: function () { preview(-1); },
  still: function (k) { return stills.still(k); },
  buildStills: function () { return stills.buildAll(); },
  curtain: function (ms, cb) { curtainer.curtain(ms, cb); },
  curtainRunning: function () { return curtainer.running(); },
  cancelEngineCurtain: cancelEngineCurtain,
  confetti: function (elem) { confettier.confetti(elem); },
  flashSign: flashSign,
  openSinger: function (i) { moments.openSinger(i); },
  endSpotlight: function () { moments.endSpotlight(); },
  spotPixels: function () { return spot.last.pixels; },
  positions: function () { return positions.slice(); },
  sceneFrame: function () { return lastVt; },
  showstopper: function () { return showstopper; },
  redraw: function () { composeNow(true); }
};

function build(h) {
  hero = h;
  var region = hero.regions.stage;
  sets = spriteSets();
  composer = stageComposer();
  cv = PXH.canvas(SW, SH);
  cv.className = 'stage-cv';
  ctx = cv.getContext('2d');
  xfade = PXH.canvas(SW, SH);
  xfade.className = 'stage-xfade';
  xfade.hidden = true;
  xfade.addEventListener('transitionend', function () { if (xfade.style.opacity === '0') xfade.hidden = true; });
  curtainCv = PXH.canvas(SW, SH);
  curtainCv.className = 'stage-curtain';
  curtainCv.hidden = true;
  var first = region.firstChild;
  [cv, xfade, curtainCv, scanlines(region.offsetWidth || 964, region.offsetHeight || 299)].forEach(function (n) { region.insertBefore(n, first); });
  labels = makeLabels(region, state);
  spot = makeSpotlight(hero, cv, composeInto, rm);
  curtainer = makeCurtain(curtainCv, rm);
  confettier = makeConfetti(hero.layers.confetti, hero.root, rm);
  stills = makeStills(composer, slices);
  showstopper = makeShowstopperStage(state, rm);
  layers.behind.push(showstopper.behind);
  layers.front.push(showstopper.front);
  stage.canvas = cv;
  stage.sets = sets;
  stage.composer = composer;
  stage.stillStats = stills.stats;
  cv.addEventListener('click', function (ev) {
    var i = singerAt(ev);
    if (i < 0) return;
    ev.stopPropagation();
    if (state.spotlight === i) moments.endSpotlight();
    else moments.openSinger(i);
  });
  addTourTargets();

  // the shared moments: a new show, the spotlight and the preview, what others ask of the stage
  moments.on('show', putOn);
  moments.on('sign', flashSign);
  moments.on('curtain', function (ms, cb) { curtainer.curtain(ms, cb); });
  moments.on('confetti', function (elem) { confettier.confetti(elem); });
  store.on('ui', function (u) {
    if (u.key === 'spotlight') state.setSpotlight(u.value);
    else if (u.key === 'preview') { state.setPreview(u.value); composeNow(); }
  });
  state.setSpotlight(store.ui.spotlight);
  state.setPreview(store.ui.preview);

  current = U.clamp(Math.trunc(U.num(store.preset, 0)), 0, 54);
  var rec = composer.scene(current);
  var skin = composer.skinOf(rec);
  if (skin && skin.tint) hero.root.style.setProperty('--bg1', skin.tint);
  copyParams();
  composeNow();
  labels.refresh(false);
  return stage;
}

export var view = {
  name: 'stage',
  // The sprite sets, once the sign's font is there (its letters are measured once and kept).
  prepare: function () {
    return fontsFor(450).then(function () {
      spriteSets();
      stats.prepareMs = artStats.setsMs;
    });
  },
  build: build,
  tick: function (engine) {
    state.setLit(engine.active);
    state.setMeters(engine.meters);
  },
  // a new show: an engine curtain still waiting is not wanted
  preset: function () { cancelEngineCurtain(); },
  params: {
    announce: announce,
    state: function () {
      var v = state.version;
      copyParams();
      paramsChanged = state.version !== v;
    },
    redraw: function () {
      labels.refresh();
      if (paramsChanged) { paramsChanged = false; composeNow(); }
    }
  },
  frame: {
    sign: function (frame, t) { state.expireSign(t); },
    show: function () { showstopper.beat(); },
    lean: function () {
      var moved = state.spotlight < 0 ? state.setLean(0) : state.setLean(state.lean === 0 ? (rm() ? 4 : 1) : state.lean + 1);
      // this very frame draws the new lean: it is no reason for another frame
      if (moved) state.takeChanged();
    },
    compose: function () { frameVt = composeNow(); },
    spotlight: function (frame, t) { spot.draw(state.spotlight, drawnKey, t); },
    // the scene's overlay labels move on a new scene frame
    overlay: function () {
      if (frameVt === lastVt) return;
      lastVt = frameVt;
      var rec = composer.scene(drawnShow);
      if (rec.tick && !rec.full) safe(function () { rec.tick(labels.overlay, frameVt); });
    }
  },
  dom: function () {
    curtainer.step();
    confettier.step();
    if (displayed() !== drawnShow) composeNow();
    labels.refresh(state.preview >= 0 && state.preview !== current);
    if (state.spotlight < 0 && spot.shown >= 0) spot.show(-1);
  },
  popoverOpening: function () { if (state.preview >= 0) preview(-1); },
  afterIntro: function () {
    stills.buildAll();
  }
};
