/* Tavrin page shell: the hero (the header and the regions, slots and layers every view
   fills), the routing of what the store announces to the views' hooks, popovers closing on
   outside clicks and Escape, window and text scaling, the film grain's layer and idle
   detection. The shell is a view too: its part of "params" handling and its 30 Hz work. */
import * as U from '../core/util.js';
import * as P from '../core/widgets.js';
import { clock } from '../core/clock.js';
import { store } from '../core/store.js';
import { bridge } from '../core/bridge.js';
import { moments } from '../core/moments.js';
import { registry as R } from '../core/views.js';
import { makeHalo, pageGrain } from '../core/grain.js';
import { embedded } from '../core/hooks.js';
import { reducedMotion } from '../core/motion.js';
import { markDirty } from '../core/loop.js';

var el = P.el, setText = P.setText, setClass = P.setClass, Pop = P.Pop;
var NPRESETS = 55;
var IDLE_MS = 20000;

var hero = null;        // the hero, once built
var root = null;
var lastActive = 0;     // page clock time of the last input

// ---- header -----------------------------------------------------------
// The chrome sign and its backlight are two layers, so the breathing halo
// changes only a composited opacity and never repaints the blurred glow.
function logoSvg() {
  var T = 'x="75" y="36" text-anchor="middle" font-family="Limelight" font-size="33"';
  return '' +
    '<svg class="logo logo-halo" viewBox="0 0 150 50" aria-hidden="true">' +
    '<defs>' +
    '<radialGradient id="lgHalo" cx="50%" cy="55%" r="50%">' +
    '<stop offset="0" stop-color="#ffcf70" stop-opacity="0.55"/><stop offset="0.6" stop-color="#e8a040" stop-opacity="0.16"/>' +
    '<stop offset="1" stop-color="#e8a040" stop-opacity="0"/></radialGradient>' +
    '<filter id="lgBlur" x="-30%" y="-60%" width="160%" height="220%"><feGaussianBlur stdDeviation="2.2"/></filter>' +
    '</defs>' +
    '<ellipse cx="75" cy="27" rx="74" ry="22" fill="url(#lgHalo)"/>' +
    '<text ' + T + ' fill="#ffb84a" stroke="#ffb84a" stroke-width="2.5" filter="url(#lgBlur)">Tavrin</text>' +
    '</svg>' +
    '<svg class="logo logo-sign" viewBox="0 0 150 50" aria-label="Tavrin" role="img">' +
    '<defs>' +
    '<linearGradient id="lgChrome" x1="0" y1="0" x2="0" y2="1">' +
    '<stop offset="0" stop-color="#ffffff"/><stop offset="0.42" stop-color="#f7ecd2"/>' +
    '<stop offset="0.52" stop-color="#b89a62"/><stop offset="0.6" stop-color="#fff3d6"/><stop offset="1" stop-color="#e2bd72"/>' +
    '</linearGradient>' +
    '</defs>' +
    '<text x="75" y="36.8" text-anchor="middle" font-family="Limelight" font-size="33" fill="#1a0c06">Tavrin</text>' +
    '<text ' + T + ' fill="url(#lgChrome)" stroke="#4a3214" stroke-width="0.6" paint-order="stroke">Tavrin</text>' +
    '</svg>';
}
var GEAR = '<svg viewBox="0 0 18 18" aria-hidden="true"><path fill="#e8c26a" fill-rule="evenodd" d="M7.6 1h2.8l.4 2.1 1.3.6 1.8-1.2 2 2-1.2 1.8.6 1.3 2.1.4v2.8l-2.1.4-.6 1.3 1.2 1.8-2 2-1.8-1.2-1.3.6-.4 2.1H7.6l-.4-2.1-1.3-.6-1.8 1.2-2-2 1.2-1.8-.6-1.3L.6 10.4V7.6l2.1-.4.6-1.3-1.2-1.8 2-2 1.8 1.2 1.3-.6zM9 6.2a2.8 2.8 0 1 0 0 5.6 2.8 2.8 0 0 0 0-5.6z"/></svg>';
var DIE = '<svg viewBox="0 0 9 9" aria-hidden="true"><rect x="0.5" y="0.5" width="8" height="8" fill="#1a0f08" stroke="#e8c26a"/><rect x="2" y="2" width="1" height="1" fill="#ffe7b0"/><rect x="4" y="4" width="1" height="1" fill="#ffe7b0"/><rect x="6" y="6" width="1" height="1" fill="#ffe7b0"/></svg>';


// ---- window and text size ----------------------------------------------------------------------
export function applyScale(s) {
  s = embedded ? 1 : U.normScale(s);
  store.setUi('scale', s);
  document.documentElement.style.zoom = s === 1 ? '' : String(s);
}
export function setScale(s) {
  applyScale(s);
  bridge.call('setWindowScale', store.ui.scale);
}
export function applyTextSize(t) {
  t = embedded ? 'normal' : U.normTextSize(t);
  store.setUi('text', t);
  root.setAttribute('data-ts', t);
  R.call('textSize', t);
}
export function setTextSize(t) {
  applyTextSize(t);
  bridge.call('setUi', 'text', store.ui.text);
}

// ---- idle ----------------------------------------------------------------------------------------
function setIdle(on) {
  store.setUi('idle', on);
  setClass(root, 'idle', on);
  R.call('idle', on);
  markDirty();
}
function active() {
  lastActive = clock.now();
  if (store.ui.idle) setIdle(false);
}
// The page clock's time of the last input (pointer, key, wheel).
export function lastInput() { return lastActive; }
function checkIdle(t) {
  if (!store.ui.idle && t - lastActive >= IDLE_MS && !store.ui.touring && !Pop.isOpen()) setIdle(true);
}

// The page's UI settings from "getState" into the store.
function seedUi(st) {
  var ui = st.ui && typeof st.ui === 'object' ? st.ui : {};
  store.setUi('grain', ui.grain !== false);
  store.setUi('introPref', ui.intro !== false);
  store.setUi('intro', ui.intro !== false && !embedded);
  store.setUi('fmtlock', !!ui.fmtlock);
  store.setUi('tour', !!ui.tour);
  store.setUi('version', typeof st.version === 'string' ? st.version : '');
  store.setUi('favs', Array.isArray(st.favs) ? st.favs.slice() : []);
  store.setUi('userPresets', Array.isArray(st.userPresets) ? st.userPresets.slice() : []);
  store.setUi('userShow', typeof st.userShow === 'string' ? st.userShow : '');
  store.preset = U.clamp(Math.trunc(U.num(st.preset, 0)), 0, NPRESETS - 1);
}

// Builds the hero and every view into it. st: the answer of "getState".
export function buildHero(rootEl, st) {
  var ui = st.ui && typeof st.ui === 'object' ? st.ui : {};
  root = rootEl;
  seedUi(st);
  hero = {
    root: root,
    st: st,
    frame: 0,
    parts: {},        // what each view's build returned, by view name (tests and tools)
    slots: null,      // header slots the showbill fills
    // the page's shared pieces, for tests and tools
    store: store, moments: moments, clock: clock, bridge: bridge
  };

  // Header
  var bypass = el('button', { class: 'hbtn bypass', 'aria-pressed': 'false', title: 'Bypass' },
    [el('span', { class: 'lamp' }), 'BYPASS']);
  bypass.addEventListener('click', function () {
    P.setParam('bypass', U.num(store.get('bypass'), 0) > 0.5 ? 0 : 1);
  });
  var logo = el('div', { class: 'logo-box', html: logoSvg() });
  // The dice, the preset window and SAVE are slots that the showbill view fills.
  var slots = {
    dice: el('div', { class: 'slot slot-dice' }),
    presetWindow: el('div', { class: 'slot slot-pwin' }),
    save: el('div', { class: 'slot slot-save' })
  };
  var kcNote = el('span', { class: 'kc-note' });
  var kcScale = el('span', { class: 'kc-scale' });
  var kcBars = el('span', { class: 'bars5' }, [el('i'), el('i'), el('i'), el('i'), el('i')]);
  var keyChip = el('button', { class: 'hbtn keychip', 'aria-label': 'Key Detective' },
    [el('span', { class: 'kc-lbl', text: 'KEY' }), kcNote, kcScale, kcBars]);
  var gear = el('button', { class: 'hbtn gear', 'aria-label': 'Settings', html: GEAR });
  var hdr = el('header', { class: 'hdr' }, [
    bypass, logo,
    el('div', { class: 'mid' }, [slots.dice, slots.presetWindow, slots.save]),
    keyChip, gear
  ]);
  hero.header = hdr;
  hero.logo = logo;
  // The halo is drawn once into a canvas; only its opacity breathes.
  hero.halo = makeHalo(logo.querySelector('.logo-halo'));
  hero.keyChip = keyChip;
  hero.gearBtn = gear;
  hero.slots = slots;

  // Regions that the stage, console and strip views fill.
  var muteTxt = el('span', { text: '● INPUT MUTED' });
  var unmute = el('button', { text: 'UNMUTE', onclick: function () { bridge.call('setInputMute', false); } });
  var inmute = el('div', { class: 'inmute', role: 'status' }, [muteTxt, unmute]);
  inmute.hidden = true;
  var stage = el('section', { class: 'stage', 'aria-label': 'Stage' }, [inmute]);
  var consoleEl = el('section', { class: 'console', 'aria-label': 'Console' },
    [el('div', { class: 'cheek' }), el('div', { class: 'face' }), el('div', { class: 'cheek' })]);
  var strip = el('section', { class: 'strip', 'aria-label': 'Strip' });
  hero.regions = { stage: stage, console: consoleEl, strip: strip };

  var confetti = el('canvas', { class: 'confetti', width: 490, height: 321 });
  var spotVeil = el('div', { class: 'spot-veil' });
  spotVeil.hidden = true;
  var spotHl = el('canvas', { class: 'spot-hl', width: 980, height: 642 });
  spotHl.hidden = true;
  var grain = el('div', { class: 'grain' });
  hero.layers = { confetti: confetti, spotVeil: spotVeil, spotHighlight: spotHl, grain: grain };
  pageGrain.attach(grain);

  [hdr, stage, consoleEl, strip, confetti, spotVeil, spotHl].forEach(function (n) { root.appendChild(n); });

  function refreshHeader() {
    var by = U.num(store.get('bypass'), 0) > 0.5;
    setClass(bypass, 'lit', by);
    P.setAttr(bypass, 'aria-pressed', by ? 'true' : 'false');
    setClass(root, 'bypassed', by);
    var ki = store.keyInfo();
    setText(kcNote, ki.named ? U.NOTES[ki.root] : '··');
    setText(kcScale, ki.short);
    var lit = Math.round(ki.conf * 5);
    for (var i = 0; i < 5; i++) setClass(kcBars.children[i], 'lit', i < lit);
    P.setHidden(inmute, store.engine.inMuted !== true);
  }
  shellView.refreshHeader = refreshHeader;

  // ---- what the store and the moments announce ---------------------------------------------------
  store.on('tick', function (engine) {
    R.call('tick', engine);
    // Readouts follow on the 30 Hz clock; only the input-mute notice reacts to the tick itself.
    P.setHidden(inmute, engine.inMuted !== true);
  });
  store.on('params', function (ch) {
    markDirty();
    R.phases('params', [ch]);
  });
  store.on('preset', function (index) { R.call('preset', index); });
  store.on('midi', function (m) { R.call('midi', m); });
  // a show change dims the page: the strip through this class, the console on its own
  moments.on('dim', function (on) { setClass(root, 'show-changing', on); });

  // Outside clicks and Escape close the popovers; Escape also ends a MIDI learn.
  document.addEventListener('click', function () { if (Pop.isOpen()) Pop.closeAll(); });
  document.addEventListener('keydown', function (e) {
    if (e.key !== 'Escape') return;
    if (store.ui.learning) {
      store.setUi('learning', null);
      bridge.call('midiLearn', '');
    }
    Pop.closeAll();
  });
  Pop.onBeforeOpen(function (id) { R.call('popoverOpening', id); });

  // ---- idle ----------------------------------------------------------------------------------------
  lastActive = clock.now();
  ['pointermove', 'pointerdown', 'keydown', 'wheel'].forEach(function (ev) {
    window.addEventListener(ev, active, { passive: true, capture: true });
  });

  // ---- views ---------------------------------------------------------------------------------------
  // Every view builds in order (the pixel art was prepared before the hero).
  R.build(hero, st);
  root.appendChild(grain);

  applyScale(ui.scale);
  applyTextSize(ui.text);
  refreshHeader();
  return hero;
}

var shellView = { refreshHeader: null };

// The shell's steps of "params" handling and its 30 Hz work.
export var view = {
  name: 'shell',
  params: {
    // A still grain is remade when the wear changes its strength; moving grain follows on its own.
    grain: function (ch) { if ('wear' in ch && reducedMotion()) pageGrain.refresh(); },
    header: function () { if (shellView.refreshHeader) shellView.refreshHeader(); }
  },
  dom: function (t) {
    shellView.refreshHeader();
    checkIdle(t);
  }
};
