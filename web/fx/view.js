/* Tavrin stage effects: the pixel effects over the stage picture (pixels.js),
   drawn after each picture the stage draws; and on the 30 Hz clock the DOM effects:
   the lens flare at the Showstopper's peak, the neon buzz of the preset name at high
   DRIVE, the note tag over the singer under the pointer, and the chase round the sign
   box of scene stages. Nothing here runs with reduced motion. The intro lives in
   intro.js. What it offers (`fx`): { canvas, enabled(on?), state() }. */
import * as U from '../core/util.js';
import * as P from '../core/widgets.js';
import * as FX from './pixels.js';
import * as PXH from '../art/px.js';
import { clock, realNow } from '../core/clock.js';
import { store } from '../core/store.js';
import { reducedMotion as rm } from '../core/motion.js';
import { stage as stageView } from '../stage/view.js';
var SW = 380, SH = 118;
var RISER = [0, -3, -6, -6, -3, 0];
var BUZZ_MS = 620;
var CHASE_STEP_MS = 500 / 3;

var hero = null, stage = null, pix = null;
var cv = null, ctx = null;
var on = true;              // the effects switch (tools and tests measure the page without them)
var lastDraws = -1;         // the stage's picture count at the last pass
var drawn = 0;              // fills of the last pass
var clear = true;           // the effects canvas is empty
var flare = { s: 0, el: null, parts: null, shown: false };
var buzz = { next: -1, until: 0, el: null };
var tag = { el: null, col: -1, key: '' };
var sign = { key: '' };
var stats = { passes: 0, passMs: 0, domMs: 0 };   // the effects' own script time

function safe(fn) { try { return fn(); } catch (e) { console.error('[TVR] effects', e); return undefined; } }

// ---- the pixel pass -------------------------------------------------------------------------
function sceneRec() { return stage.composer.scene(stage.displayed()); }
function litFn(state) { return function (i) { return state.isLit(i) || state.show > 0.35; }; }
function positions(rec, state, frame) {
  if (rec.full) return stage.positions();
  if (rec.pack || rec.placeholder) return null;
  var vt = Math.floor(frame * rec.fps / 8), out = [];
  for (var i = 0; i < 6; i++) {
    var p = i === state.hidden ? null : FX.placeOf(rec.id, i, vt);
    if (p) p.lit = state.isLit(i) || state.show > 0.35;
    out.push(p);
  }
  return out;
}
function effects(frame) {
  var draws = stage.stats.draws;
  if (draws === lastDraws) return;      // the picture did not change: neither do the effects
  lastDraws = draws;
  if (!on || rm()) {
    wipe();
    pix.noteGlides(null, true);   // glides seen meanwhile must not burst out later
    return;
  }
  var state = stage.state, rec = sceneRec(), t0 = realNow();
  drawn = pix.pass(ctx, {
    t: frame, now: clock.now(), idle: !!store.ui.idle, rm: false,
    scene: rec.id, full: !!rec.full, positions: positions(rec, state, frame),
    lit: litFn(state), show: state.show, spotlight: state.spotlight,
    engine: store.engine, glide: U.num(store.get('glide'), 0),
    picture: stage.canvas.getContext('2d')
  });
  clear = drawn === 0;
  stats.passes++;
  stats.passMs += realNow() - t0;
}
function wipe() {
  if (clear) return;
  ctx.clearRect(0, 0, SW, SH);
  clear = true;
  drawn = 0;
}

// ---- lens flare -------------------------------------------------------------------------------
function flareLayer() {
  var parts = {
    halo: P.el('i', { class: 'fx-fl-halo' }), streak: P.el('i', { class: 'fx-fl-streak' }),
    core: P.el('i', { class: 'fx-fl-core' }), ring: P.el('i', { class: 'fx-fl-ring' }), disc: P.el('i', { class: 'fx-fl-disc' })
  };
  var el = P.el('div', { class: 'fx-flare', 'aria-hidden': 'true' },
    [parts.halo, parts.streak, parts.core, parts.ring, parts.disc]);
  el.hidden = true;
  flare.el = el;
  flare.parts = parts;
  return el;
}
function pct(v) { return (Math.round(v * 10) / 10) + '%'; }
function stepFlare(t) {
  var target = Number(store.engine.show) >= 0.97 ? 1 : 0;
  var s = flare.s;
  s += (target - s) * (target > s ? 0.045 : 0.05);
  if (s < 0.003) s = 0;
  flare.s = s;
  P.setHidden(flare.el, s <= 0);
  if (s <= 0) return;
  var tau = t / 1000;
  var sx = 50 + 16 * Math.sin(0.23 * tau), sy = 16 + 3 * Math.sin(0.17 * tau);
  var f = flare.parts;
  P.setStyle(flare.el, 'opacity', (s * s * (3 - 2 * s)).toFixed(2));
  P.setStyle(f.halo, 'top', pct(sy));
  P.setStyle(f.streak, 'top', pct(sy));
  P.setStyle(f.core, 'left', pct(sx));
  P.setStyle(f.core, 'top', pct(sy));
  // the ghosts lie on the line through the centre (50 %, 55 %)
  var dx = 50 - sx, dy = 55 - sy;
  P.setStyle(f.ring, 'left', pct(50 + 0.7 * dx));
  P.setStyle(f.ring, 'top', pct(55 + 0.7 * dy));
  P.setStyle(f.disc, 'left', pct(50 + 1.25 * dx));
  P.setStyle(f.disc, 'top', pct(55 + 1.25 * dy));
}

// ---- neon buzz ------------------------------------------------------------------------------
function nameEl() {
  if (buzz.el && buzz.el.isConnected) return buzz.el;
  buzz.el = hero.slots && hero.slots.presetWindow ? hero.slots.presetWindow.querySelector('.ptitle') : null;
  return buzz.el;
}
function stepBuzz(t) {
  var el = nameEl();
  if (!el) return;
  var drive = U.num(store.get('drive'), 0);
  if (buzz.until && t >= buzz.until) { buzz.until = 0; P.setClass(el, 'fx-buzz', false); }
  if (!(drive > 0.7)) { buzz.next = -1; return; }
  if (buzz.next < 0) { buzz.next = t + 1500 + Math.random() * 2500; return; }
  if (t < buzz.next || buzz.until) return;
  var clip = el.closest ? el.closest('.pclip') : null;
  var sliding = clip && (clip.classList.contains('slide-l') || clip.classList.contains('slide-r'));
  if (sliding) return;
  P.setClass(el, 'fx-buzz', true);
  buzz.until = t + BUZZ_MS;
  buzz.next = t + (3000 + Math.random() * 6000) * (1.6 - 2 * (drive - 0.7));
}

// ---- note tag -------------------------------------------------------------------------------
function noteName(n) { return U.NOTES[((n % 12) + 12) % 12] + (Math.floor(n / 12) - 1); }
function stepTag() {
  var i = tag.col, state = stage.state;
  var hideFor = i < 0 || state.spotlight >= 0 || store.ui.touring ||
    stage.curtainRunning() || hero.regions.stage.classList.contains('drop-target');
  if (hideFor) { P.setHidden(tag.el, true); tag.key = ''; return; }
  var n = store.engine.notes ? Number(store.engine.notes[i]) : -1;
  var text = n >= 0 ? noteName(Math.round(n)) : '—';
  var rec = sceneRec();
  var row = U.clamp((rec.full ? 3 + RISER[i] : -4) + 16, 12, 20);
  var key = i + '|' + text + '|' + row;
  P.setHidden(tag.el, false);
  if (key === tag.key) return;
  tag.key = key;
  tag.el.textContent = text;
  tag.el.style.setProperty('--vc', U.VC[i]);
  tag.el.style.left = ((40 + 50 * i + 25) / SW * 100) + '%';
  tag.el.style.top = (row / SH * 100) + '%';
}
function pointerColumn(ev) {
  var p = P.canvasPoint(ev, stage.canvas);
  var c = Math.floor((p.x - 40) / 50);
  tag.col = c >= 0 && c < 6 ? c : -1;
}

// ---- the chase round the sign box of scene stages -----------------------------------------------
function stepSign(t) {
  var el = hero.regions.stage.querySelector('.st-sign');
  if (!el) return;
  var c = pix.chase();
  var a = sceneRec().full || !on ? 0 : Math.round(c.a * 10) / 10;
  var step = a > 0 ? Math.floor(t / CHASE_STEP_MS) % 3 : -1;
  var key = a + '|' + step;
  if (key === sign.key) return;
  sign.key = key;
  P.setStyle(el, '--chase', a > 0 ? String(a) : '');
  for (var k = 0; k < 3; k++) P.setClass(el, 'fx-chase-' + k, step === k);
}

function quiet() {
  wipe();
  flare.s = 0;
  P.setHidden(flare.el, true);
  P.setHidden(tag.el, true);
  tag.key = '';
  if (buzz.el) P.setClass(buzz.el, 'fx-buzz', false);
  buzz.until = 0; buzz.next = -1;
  var el = hero.regions.stage.querySelector('.st-sign');
  if (el && sign.key) {
    P.setStyle(el, '--chase', '');
    for (var k = 0; k < 3; k++) P.setClass(el, 'fx-chase-' + k, false);
  }
  sign.key = '';
}

// What the effects offer (and, as hero.parts.fx, tests and tools).
export var fx = {};

export var view = {
  name: 'fx',
  build: function (h) {
    hero = h;
    stage = stageView;
    if (!stage.canvas) return null;
    pix = FX.makePixels(stage.sets);
    cv = PXH.canvas(SW, SH);
    cv.className = 'fx-cv';
    ctx = cv.getContext('2d');
    var region = hero.regions.stage;
    region.insertBefore(cv, stage.canvas.nextSibling);
    region.appendChild(flareLayer());
    tag.el = P.el('div', { class: 'fx-tag', 'aria-hidden': 'true' });
    tag.el.hidden = true;
    region.appendChild(tag.el);
    stage.canvas.addEventListener('pointermove', pointerColumn);
    stage.canvas.addEventListener('pointerleave', function () { tag.col = -1; });
    return Object.assign(fx, {
      canvas: cv, pixels: pix, stats: stats,
      enabled: function (v) {
        if (v !== undefined) { on = !!v; if (!on) quiet(); }
        return on;
      },
      state: function () {
        return { drawn: drawn, flare: flare.s, buzzing: buzz.until > 0, nextBuzz: buzz.next, tagColumn: tag.col,
          chase: pix.chase(), idle: pix.state.idle, phase: pix.state.phase, beats: pix.state.beats };
      }
    });
  },
  tick: function (engine) { if (pix) pix.noteGlides(engine.gliding); },
  frame: {
    effects: function (frame) { if (pix) safe(function () { effects(frame); }); }
  },
  dom: function (t) {
    if (!pix) return;
    if (!on || rm()) { if (!flare.el.hidden || !tag.el.hidden || buzz.until) quiet(); return; }
    var t0 = realNow();
    safe(function () { stepFlare(t); });
    safe(function () { stepBuzz(t); });
    safe(stepTag);
    safe(function () { stepSign(t); });
    stats.domMs += realNow() - t0;
  }
};
