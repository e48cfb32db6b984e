/* Tavrin console: the eight knobs in the face between the two cheeks (region
   hero.regions.console), their readouts and decorations, every input on them
   (drag, wheel, keys, double-click, the knob menu with RESET, LOCK and MIDI
   LEARN), the heat layer, the duck lamp, the screws, and the trim and knob
   design of the current show (art tables 'trims' and 'designs'), put on when
   the show changes (core/moments.js). The singer popover is built by singer.js.
   What it offers (`console`) is listed in web/README.md, "The console". */
import * as P from '../core/widgets.js';
import * as CU from './util.js';
import * as KD from './knobs.js';
import * as T from './trims.js';
import { Art as A } from '../art/tables.js';
import { clock } from '../core/clock.js';
import { store } from '../core/store.js';
import { bridge } from '../core/bridge.js';
import { moments } from '../core/moments.js';
import { reducedMotion as reduced } from '../core/motion.js';
import { tourTargets } from '../core/views.js';
import { markPainted } from '../core/loop.js';
import { buildSinger } from './singer.js';
var el = P.el, setText = P.setText, setClass = P.setClass, setStyle = P.setStyle, setAttr = P.setAttr;
var KN = CU.KNAMES;
var FINE_PX = 560, COARSE_PX = 140;
var WATCHDOG_MS = 4000, STALE_MS = 20000;
var CTRL_GUARD_MS = 800, CC_SHOW_MS = 1600;
var SCREW_BASE = { tl: 35, tr: -20, bl: 70, br: 10 };

var hero = null, consoleEl = null, face = null;
var knobs = [];             // per knob: its elements and drawing state
var values = [];            // the values the knobs show
var lastSent = [];          // per knob, the last value this console sent
var snapshot = {};          // parameter -> value taken at boot and 200 ms after "preset"
var ccUntil = [];           // per knob, until when "CC n" shows after a learn
var locks = [];             // locked identifiers, in insertion order
var midiMap = {};           // identifier -> controller
var learning = null;        // identifier being learned
var design = null, trim = null, accent = '#e8c26a', readColour = '#ffb84a';
var showIndex = 2, trimClass = '';
var presetValues = {};      // show index -> its stored values ("presetParams")
var drag = null;            // the running drag, or null
var ctrlAt = -1e9;          // time of the last press with Ctrl held
var screws = [], twist = 0;
var heatEl = null, haze = null, lastHeat = -1, lamp = null, lastDuck = -1;
var singer = null;

function now() { return clock.now(); }
function knobOf(id) { for (var k = 0; k < KN.length; k++) if (KN[k][2] === id) return k; return -1; }
function cached(k) {
  var v = store.get(KN[k][2]);
  return v === undefined ? KN[k][1] : v;
}
function rgba(hex, alpha) {
  var n = parseInt(String(hex).slice(1), 16);
  return 'rgba(' + ((n >> 16) & 255) + ',' + ((n >> 8) & 255) + ',' + (n & 255) + ',' + alpha + ')';
}

// ---- drawing -------------------------------------------------------------
function readoutText(k) {
  var id = KN[k][2];
  if (learning === id) return 'LEARN';
  if (ccUntil[k] > now() && midiMap[id] !== undefined) return 'CC ' + midiMap[id];
  return '';
}
function showReadout(k) {
  var kn = knobs[k], over = readoutText(k);
  setText(kn.txt, over || CU.fmtKnob(k, values[k]));
  kn.learning = over === 'LEARN';
  setClass(kn.read, 'learn', kn.learning);
  setClass(kn.wrap, 'learning', kn.learning);
  setClass(kn.read, 'fine', !!drag && drag.k === k && drag.fine);
}
function drawCurve(v) {
  var kn = knobs[5], key = v + '|' + readColour;
  if (kn.curveKey === key) return;
  kn.curveKey = key;
  var ctx = kn.curveCtx;
  ctx.clearRect(0, 0, 14, 9);
  ctx.fillStyle = readColour;
  CU.glideCurve(v).forEach(function (c, x) { ctx.fillRect(x, c[0], 1, c[1] - c[0] + 1); });
}
function shine(k, v, prev) {
  var kn = knobs[k], s = CU.shine(v);
  setStyle(kn.glow, 'opacity', s.s1.toFixed(3));
  setStyle(kn.txt, 'filter', s.s1 > 0.0005 ? 'brightness(' + (1 + 0.45 * s.s1).toFixed(3) + ')' : 'none');
  setStyle(kn.read, 'box-shadow', s.s1 > 0.0005 ? '0 0 ' + (10 * s.s1).toFixed(2) + 'px ' + rgba(accent, 0.45) : 'none');
  setStyle(kn.glint, 'opacity', s.s2.toFixed(3));
  kn.glinting = s.glint;
  kn.sparkling = s.sparkle;
  setClass(kn.spark, 'on', s.sparkle);
  if (prev < 0.995 && v >= 0.995 && !reduced() && kn.glow.animate) {
    kn.glow.animate([{ transform: 'scale(0.94)' }, { transform: 'scale(1.06)' }, { transform: 'scale(1)' }],
      { duration: 700, easing: 'ease-out' });
  }
}
// Redraws knob k with v: the canvas only when the value, design or accent changed.
function redraw(k, v) {
  var kn = knobs[k];
  v = CU.knobValue(v);
  var prev = values[k];
  values[k] = v;
  var key = design.id + '|' + accent + '|' + v;
  if (kn.drawn !== key) {
    kn.drawn = key;
    KD.render(design, v, accent, kn.img.data);
    kn.ctx.putImageData(kn.img, 0, 0);
  }
  showReadout(k);
  shine(k, v, prev);
  if (k === 5) drawCurve(v);
  setAttr(kn.canvas, 'aria-valuenow', Math.round(v * 100));
  setAttr(kn.canvas, 'aria-valuetext', CU.fmtKnob(k, v));
}
function redrawAll() { for (var k = 0; k < KN.length; k++) redraw(k, cached(k)); }
function refreshReadouts() { for (var k = 0; k < KN.length; k++) showReadout(k); }

// Every value a knob produces: sent unless it equals both what was sent and what shows.
function send(k, v) {
  v = CU.knobValue(v);
  if (v === lastSent[k] && v === values[k]) return;
  lastSent[k] = v;
  redraw(k, v);
  store.set(KN[k][2], v);
}
function sendInGesture(k, v) {
  P.gesture(KN[k][2], function () { send(k, v); });
}

// ---- drag ------------------------------------------------------------------
function isFine(ev) { return !!(ev.shiftKey || ev.metaKey || ev.ctrlKey); }
function setFine(on) {
  if (!drag || drag.fine === on) return;
  drag.fine = on;
  showReadout(drag.k);
}
var follow = [
  [window, 'pointermove', onMove], [window, 'mousemove', onMove],
  [window, 'pointerup', endDrag], [window, 'pointercancel', endDrag], [window, 'mouseup', endDrag],
  [window, 'keydown', onKey], [window, 'keyup', onKey],
  // the window losing focus, not an element inside it (blur does not bubble, but capture would see it)
  [window, 'blur', function (ev) { if (ev.target === window) endDrag(); }],
  [document, 'visibilitychange', function () { if (document.hidden) endDrag(); }]
];
function startDrag(k, ev) {
  endDrag();
  var id = KN[k][2];
  drag = {
    k: k, id: id, pointerId: ev.type === 'pointerdown' ? ev.pointerId : null,
    y0: P.localPoint(ev).y, acc: values[k], last: now(), fine: false
  };
  setFine(isFine(ev));
  ev.preventDefault();
  knobs[k].canvas.focus({ preventScroll: true });
  store.begin(id);
  follow.forEach(function (f) { f[0].addEventListener(f[1], f[2], true); });
  drag.watchdog = clock.setInterval(function () { if (drag && now() - drag.last > STALE_MS) endDrag(); }, WATCHDOG_MS);
}
function onMove(ev) {
  if (!drag) return;
  if (ev.type === 'pointermove' && drag.pointerId !== null && ev.pointerId !== drag.pointerId) return;
  var fine = isFine(ev);
  setFine(fine);
  var y = P.localPoint(ev).y;
  drag.acc = Math.min(1, Math.max(0, drag.acc + (drag.y0 - y) / (fine ? FINE_PX : COARSE_PX)));
  drag.y0 = y;
  drag.last = now();
  send(drag.k, drag.acc);
}
function onKey(ev) { setFine(isFine(ev)); }
function endDrag() {
  if (!drag) return;
  var d = drag;
  drag = null;
  clock.clearInterval(d.watchdog);
  follow.forEach(function (f) { f[0].removeEventListener(f[1], f[2], true); });
  store.end(d.id);
  showReadout(d.k);
}

function columnOf(target) {
  var c = target && target.closest ? target.closest('.kcol') : null;
  return c && consoleEl.contains(c) ? Number(c.getAttribute('data-k')) : -1;
}
function onPress(ev) {
  if (ev.ctrlKey) ctrlAt = now();
  if (ev.button !== 0) return;
  if (ev.type === 'mousedown' && drag) return;
  var k = columnOf(ev.target);
  if (k < 0) return;
  if (ev.type === 'pointerdown') { try { ev.target.setPointerCapture(ev.pointerId); } catch (e) { /* synthetic */ } }
  startDrag(k, ev);
}

// ---- other input on a column -------------------------------------------------
function onWheel(ev) {
  var k = columnOf(ev.target);
  if (k < 0) return;
  ev.preventDefault();
  if (drag) return;
  var step = isFine(ev) ? 0.01 : 0.04;
  sendInGesture(k, values[k] + (ev.deltaY < 0 ? step : -step));
}
function onDouble(ev) {
  var k = columnOf(ev.target);
  if (k < 0) return;
  var s = snapshot[KN[k][2]];
  sendInGesture(k, typeof s === 'number' ? s : KN[k][1]);
}
function onContext(ev) {
  ev.preventDefault();
  var k = columnOf(ev.target);
  if (k < 0 || drag || now() - ctrlAt < CTRL_GUARD_MS) return;
  var p = P.localPoint(ev);
  openMenu(k, p.x, p.y);
}
function onKnobKey(k, ev) {
  var step = isFine(ev) ? 0.01 : 0.05, v = null;
  switch (ev.key) {
    case 'ArrowUp': case 'ArrowRight': v = values[k] + step; break;
    case 'ArrowDown': case 'ArrowLeft': v = values[k] - step; break;
    case 'Home': v = 0; break;
    case 'End': v = 1; break;
    case 'ContextMenu': break;
    case 'F10': if (!ev.shiftKey) return; break;
    default: return;
  }
  ev.preventDefault();
  if (v !== null) { sendInGesture(k, v); return; }
  var r = P.rectIn(hero.root, knobs[k].canvas);
  openMenu(k, r.x + r.w, r.y + r.h / 2);
}

// ---- knob menu -----------------------------------------------------------------
var menu = null;
function buildMenu() {
  function row(cls, onPick) {
    var act = el('span', { class: 'km-act' }), note = el('span', { class: 'km-note' });
    var b = el('button', { class: 'km-row ' + cls, role: 'menuitem' }, [act, note]);
    b.addEventListener('click', function () {
      var k = menu.k;
      P.Pop.closeAll();
      onPick(k);
      knobs[k].canvas.focus({ preventScroll: true });
    });
    return { b: b, act: act, note: note };
  }
  var m = {
    k: 0,
    label: el('span', { class: 'km-label' }),
    cc: el('span', { class: 'km-cc' }),
    reset: row('km-reset', function (k) { sendInGesture(k, resetValue(k)); }),
    lock: row('km-lock', function (k) { toggleLock(KN[k][2]); }),
    learn: row('km-learn', function (k) {
      var id = KN[k][2];
      if (learning === id) {
        learning = null;
        store.setUi('learning', null);
        bridge.call('midiLearn', '');
      } else {
        learning = id;
        store.setUi('learning', id);
        bridge.call('midiLearn', id);
      }
      refreshReadouts();
    }),
    forget: row('km-forget', function (k) {
      var id = KN[k][2];
      delete midiMap[id];
      bridge.call('midiForget', id);
      refreshReadouts();
    })
  };
  m.el = el('div', { class: 'pop pop-knob', role: 'menu', 'aria-label': 'Knob menu' }, [
    el('div', { class: 'km-head' }, [m.label, m.cc]), m.reset.b, m.lock.b, m.learn.b, m.forget.b
  ]);
  m.el.addEventListener('keydown', function (ev) {
    if (ev.key !== 'ArrowDown' && ev.key !== 'ArrowUp') return;
    ev.preventDefault();
    var list = [m.reset.b, m.lock.b, m.learn.b, m.forget.b].filter(function (b) { return !b.hidden; });
    var i = list.indexOf(document.activeElement), n = list.length;
    var next = ev.key === 'ArrowDown' ? (i + 1) % n : i <= 0 ? n - 1 : i - 1;
    list[next].focus({ preventScroll: true });
  });
  hero.root.appendChild(m.el);
  P.Pop.register('knob', m.el, null, {});
  return m;
}
function resetValue(k) {
  var id = KN[k][2], stored = presetValues[showIndex];
  return CU.resetValue(stored ? stored[id] : undefined, snapshot[id], KN[k][1]);
}
function openMenu(k, x, y) {
  var id = KN[k][2], cc = midiMap[id];
  menu.k = k;
  setText(menu.label, KN[k][0]);
  setText(menu.cc, cc !== undefined ? 'CC ' + cc : '');
  setText(menu.reset.act, 'RESET');
  setText(menu.reset.note, CU.fmtKnob(k, resetValue(k)));
  var locked = locks.indexOf(id) >= 0;
  setText(menu.lock.act, locked ? 'UNLOCK' : 'LOCK');
  setText(menu.lock.note, locked ? 'LOCKED' : 'KEEP ON PRESET');
  var listening = learning === id;
  setText(menu.learn.act, listening ? 'CANCEL LEARN' : 'MIDI LEARN');
  setText(menu.learn.note, listening ? 'LISTENING' : 'MOVE A CC');
  setText(menu.forget.act, 'FORGET MIDI');
  setText(menu.forget.note, cc !== undefined ? 'CC ' + cc : '');
  P.setHidden(menu.forget.b, cc === undefined);
  P.Pop.open('knob');
  var pos = CU.menuPlace(x, y, menu.el.offsetWidth, menu.el.offsetHeight, 980, hero.root.offsetHeight || 642);
  setStyle(menu.el, 'left', pos.left + 'px');
  setStyle(menu.el, 'top', pos.top + 'px');
  menu.reset.b.focus({ preventScroll: true });
}

// ---- locks and MIDI -----------------------------------------------------------
function relightLocks() {
  knobs.forEach(function (kn, k) {
    var on = locks.indexOf(KN[k][2]) >= 0;
    if (kn.locked === on) return;
    kn.locked = on;
    P.setHidden(kn.pad, !on);
    if (on) kn.canvas.setAttribute('aria-description', 'locked');
    else kn.canvas.removeAttribute('aria-description');
  });
}
// The lock set is UI state: whoever checks the show against its stored values follows it.
function publishLocks() { store.setUi('locks', locks.slice()); }
function toggleLock(id) {
  var i = locks.indexOf(id);
  if (i >= 0) locks.splice(i, 1); else locks.push(id);
  bridge.call('setLocks', locks.slice());
  relightLocks();
  publishLocks();
}
function onMidi(m) {
  var was = learning;
  learning = typeof m.learning === 'string' && m.learning ? m.learning : null;
  if (m.map && typeof m.map === 'object' && !Array.isArray(m.map)) midiMap = Object.assign({}, m.map);
  if (was && was !== learning && midiMap[was] !== undefined) {
    var k = knobOf(was);
    if (k >= 0) {
      ccUntil[k] = now() + CC_SHOW_MS;
      clock.setTimeout(function () { showReadout(k); }, CC_SHOW_MS + 20);
    }
  }
  refreshReadouts();
}

// ---- show change ----------------------------------------------------------------
function takeSnapshot() {
  KN.forEach(function (kn, k) { snapshot[kn[2]] = cached(k); });
}
function twistScrews() {
  twist += 20 + Math.round(Math.random() * 400) / 10;
  screws.forEach(function (s) { setStyle(s.slot, 'transform', 'rotate(' + (SCREW_BASE[s.pos] + twist).toFixed(1) + 'deg)'); });
}
function fetchPresetValues(k) {
  bridge.call('presetParams', k).then(function (r) {
    if (r && typeof r === 'object' && !Array.isArray(r)) presetValues[k] = r;
  });
}
// Trim, design, accent and knob values of show k.
function applyShow(k) {
  k = Math.max(0, Math.min(54, Math.trunc(Number(k)) || 0));
  showIndex = k;
  trim = A.get('trims', T.trimIdForShow(k));
  design = A.get('designs', KD.designIdForShow(k)) || A.get('designs', 'amp');
  if (trimClass) consoleEl.classList.remove(trimClass);
  trimClass = trim.cls;
  consoleEl.classList.add(trimClass);
  accent = trim.accent;
  readColour = trim.readout || T.BASE_READOUT;
  consoleEl.style.setProperty('--accent', accent);
  setAttr(consoleEl, 'data-design', design.id);
  redrawAll();
  if (!presetValues[k]) fetchPresetValues(k);
}
function dim(on) { setClass(consoleEl, 'dim', on); }

// ---- moving decorations, on the stage beat ----------------------------------------
// The glint, the sparkle, the learn pulse and blink, the disco windows' twinkle and the heat
// haze step on the stage beat rather than as free-running animations: in the plug-in's web view
// a frame repaints one rectangle round everything that changed, so they share the strip's
// frames, and a console with nothing moving asks for none.
function phase(t, ms, offset) { return ((t + (offset || 0)) % ms) / ms; }
function wave(p) { return 0.5 - 0.5 * Math.cos(p * 2 * Math.PI); }
function decorate(frame, t) {
  var moving = !reduced(), painted = false;
  // Moving, they step on every second beat: the beats on which the strip's pictures move (the
  // strip steps before the frame count grows, so its even frames are our odd ones). A frame is
  // painted as one rectangle over everything that changed, and the strip's frames span the
  // console anyway; on the other beats the stage repaints alone.
  if (moving && frame % 2 === 0) return;
  function put(e, prop, v) { if (e['__tvrS_' + prop] !== v) { setStyle(e, prop, v); painted = true; } }
  knobs.forEach(function (kn, k) {
    put(kn.glint, 'transform', kn.glinting && moving ? 'rotate(' + Math.round(phase(t, 2600) * 360) + 'deg)' : 'none');
    put(kn.spark, '--tw', kn.sparkling ? (moving ? wave(phase(t, 2200, k * 300)).toFixed(1) : '1') : '0');
    put(kn.wrap, '--pulse', kn.learning ? (moving ? wave(phase(t, 900)).toFixed(1) : '1') : '0');
    put(kn.txt, 'opacity', kn.learning && moving && phase(t, 1000) >= 0.5 ? '0.2' : '1');
    put(kn.read, '--tw', trim && trim.id === 'disco' && moving ? wave(phase(t, 1600, k * 400)).toFixed(1) : '0.6');
  });
  var hot = lastHeat > 0 && moving;
  var p = hot ? Math.round(phase(t, 3600) * 29) / 29 : 0;
  put(haze, 'transform', hot ? 'translateY(' + (-26 * p).toFixed(1) + 'px) skewX(' + (-3 * p).toFixed(2) + 'deg)' : 'none');
  if (moving && showDuck()) painted = true;
  if (painted) markPainted();
}

// ---- heat (30 Hz) and the duck lamp -------------------------------------------------
function domTick() {
  var h = CU.heat(store.get('drive'));
  if (h !== lastHeat) {
    lastHeat = h;
    P.setHidden(heatEl, h <= 0);
    setStyle(heatEl, 'opacity', String(h));
  }
  if (reduced()) showDuck();
}
// The lamp follows the tick's duck. It is written on the stage beat (see decorate), sharing
// the stage's frames while audio runs; under reduced motion, when beats may draw nothing, on
// the 30 Hz clock. Returns whether it changed.
function showDuck() {
  var l = CU.duckLamp(store.engine.duck);
  if (l.d === lastDuck) return false;
  lastDuck = l.d;
  setStyle(lamp, 'background', l.colour);
  setStyle(lamp, 'box-shadow', '0 0 ' + l.glow + 'px ' + l.colour + ', inset 1px 1px 0 rgba(255,255,255,' + l.hi + ')');
  return true;
}

// ---- build -----------------------------------------------------------------------
function buildColumn(k) {
  var label = KN[k][0];
  var canvas = el('canvas', {
    class: 'knob', width: 56, height: 56, role: 'slider', tabindex: '0', 'aria-label': label,
    'aria-valuemin': '0', 'aria-valuemax': '100'
  });
  var ctx = canvas.getContext('2d');
  var kn = {
    canvas: canvas, ctx: ctx, img: ctx.createImageData(56, 56), drawn: '',
    glow: el('div', { class: 'kglow' }),
    glint: el('div', { class: 'kglint' }),
    spark: el('div', { class: 'kspark' }),
    pad: el('span', { class: 'kpad', 'aria-hidden': 'true', html: CU.LOCK_SVG }),
    txt: el('span', { class: 'ktxt' })
  };
  kn.wrap = el('div', { class: 'kwrap' }, [kn.glow, canvas, kn.glint, kn.spark, el('div', { class: 'khit' })]);
  var readKids = [kn.txt];
  if (k === 5) {
    kn.curve = el('canvas', { class: 'kcurve', width: 14, height: 9, 'aria-hidden': 'true' });
    kn.curveCtx = kn.curve.getContext('2d');
    readKids.unshift(kn.curve);
  }
  kn.read = el('div', { class: 'kread' }, readKids);
  kn.col = el('div', { class: 'kcol', 'data-k': String(k) }, [
    el('div', { class: 'klbl' }, [kn.pad, el('span', { text: label })]), kn.wrap, kn.read
  ]);
  if (k === 6) {
    lamp = el('div', { class: 'klamp', title: 'Ducking' });
    kn.col.appendChild(lamp);
  }
  canvas.addEventListener('keydown', function (ev) { onKnobKey(k, ev); });
  kn.col.addEventListener('wheel', onWheel, { passive: false });
  P.setHidden(kn.pad, true);
  return kn;
}

function build(h) {
  hero = h;
  consoleEl = hero.regions.console;
  face = consoleEl.querySelector('.face');
  consoleEl.classList.add('con');
  haze = el('div', { class: 'heat-haze' });
  heatEl = el('div', { class: 'heat', 'aria-hidden': 'true' }, [el('div', { class: 'heat-glow' }), haze]);
  heatEl.hidden = true;
  face.appendChild(heatEl);
  face.appendChild(el('div', { class: 'face-deco', 'aria-hidden': 'true' }));
  ['tl', 'tr', 'bl', 'br'].forEach(function (pos) {
    var slot = el('i', { class: 'slot' });
    face.appendChild(el('div', { class: 'screw s-' + pos, 'aria-hidden': 'true' }, [slot]));
    screws.push({ pos: pos, slot: slot });
    setStyle(slot, 'transform', 'rotate(' + SCREW_BASE[pos] + 'deg)');
  });
  var row = el('div', { class: 'krow' });
  for (var k = 0; k < KN.length; k++) {
    knobs.push(buildColumn(k));
    row.appendChild(knobs[k].col);
    values.push(NaN);
    lastSent.push(NaN);
    ccUntil.push(0);
  }
  face.appendChild(row);

  consoleEl.addEventListener('pointerdown', onPress);
  consoleEl.addEventListener('mousedown', onPress);
  consoleEl.addEventListener('dblclick', onDouble);
  consoleEl.addEventListener('contextmenu', onContext);

  menu = buildMenu();
  singer = buildSinger(hero);
  tourTargets.console = function () { return consoleEl; };
  // the show change: dimmed while it holds, the new show's trim, design and values when it comes
  moments.on('dim', dim);
  moments.on('show', applyShow);
  moments.on('singer', singer.open);

  takeSnapshot();
  applyShow(store.preset);
  bridge.call('getLocks').then(function (r) {
    if (!Array.isArray(r)) return;
    locks = [];
    r.forEach(function (id) { id = String(id); if (locks.indexOf(id) < 0) locks.push(id); });
    relightLocks();
    publishLocks();
  });
  bridge.call('getMidiMap').then(function (r) {
    if (!r || typeof r !== 'object' || Array.isArray(r)) return;
    midiMap = Object.assign({}, r);
    refreshReadouts();
  });

  Object.assign(api, {
    el: consoleEl,
    applyShow: applyShow, dim: dim,
    takeSnapshot: takeSnapshot, twistScrews: twistScrews,
    locks: function () { return locks.slice(); },
    isLocked: function (id) { return locks.indexOf(id) >= 0; },
    redrawKnob: function (k, v) { redraw(k, v === undefined ? cached(k) : v); },
    openKnobMenu: function (k, x, y) {
      if (x === undefined) { var r = P.rectIn(hero.root, knobs[k].canvas); x = r.x + r.w; y = r.y + r.h / 2; }
      openMenu(k, x, y);
    },
    openSinger: singer.open, closeSinger: singer.close, singerOpen: singer.current,
    // for tests and tools: the state the console keeps
    state: function () {
      return { values: values.slice(), lastSent: lastSent.slice(), dragged: drag ? drag.k : -1, fine: !!(drag && drag.fine),
        learning: learning, midiMap: Object.assign({}, midiMap), snapshot: Object.assign({}, snapshot),
        show: showIndex, trim: trim.id, design: design.id, accent: accent, twist: twist };
    }
  });
  return api;
}

// What the console offers (and, as hero.parts.console, tests and tools).
export var api = {};

export var view = {
  name: 'console',
  build: build,
  params: {
    // a knob in the user's hand ignores the host until it is let go
    knobs: function (ch) {
      for (var k = 0; k < KN.length; k++) {
        var id = KN[k][2];
        if (id in ch && !(drag && drag.k === k)) redraw(k, ch[id]);
      }
    },
    popovers: function () { if (singer) singer.refresh(); }
  },
  preset: function () {
    clock.setTimeout(takeSnapshot, 200);
    if (reduced()) twistScrews(); else clock.setTimeout(twistScrews, 170);
  },
  frame: { effects: decorate },
  midi: onMidi,
  dom: domTick
};
