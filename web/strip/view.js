/* Tavrin diorama strip: the bay under the console (hero.regions.strip) with its
   six dioramas, dressed per show in one of fifteen skins.
     build            the bay for the current show; `strip` (see web/README.md)
     moments "show"   the bay dressed for the new show
     params.cue       the cue announcement (a stage sign, through the moments)
     params.strip     every diorama follows the parameters
     frame.strip      the dioramas and the moving dividers, drawn on the stage beat (moving
                      between the `tv` stage's picture changes)
     dom              the Showstopper's plate and tags; the Soundcheck monitor while looping
   Each diorama is a canvas of half the section's size shown at double size, a plate, a
   keyboard-focusable hit area and an overlay row; a canvas is drawn only when its picture
   changed. Every control edits the store in gestures. */
import * as P from '../core/widgets.js';
import * as U from '../core/util.js';
import * as SU from './util.js';
import * as PXH from '../art/px.js';
import * as SK from './skins.js';
import * as A from '../art/algos.js';
import { Art } from '../art/tables.js';
import { store } from '../core/store.js';
import { moments } from '../core/moments.js';
import { reducedMotion as rm } from '../core/motion.js';
import { tourTargets } from '../core/views.js';
import { spriteSets } from '../stage/art.js';
import { makeEngineList } from './engines.js';
import { makeShowControl } from './show.js';
import './dividers.js';
import './dioramas.js';

var el = P.el, setText = P.setText, setClass = P.setClass, setAttr = P.setAttr;
var CUE_FLASH_MS = 1400;

var hero = null, region = null, engines = null, ctl = null;
var bay = null;            // the current bay: skin, layout, sections, canvases
var mems = {};             // each diorama's memory between pictures (kept across rebuilds)
var beat = { tb: 0 };      // the stage clock as the strip last saw it
var lastCue = null;
var stats = { draws: { green: 0, crowd: 0, encore: 0, sound: 0, wear: 0, show: 0 }, decor: 0, builds: 0 };

function get(id, dflt) { return U.num(store.get(id), dflt); }

// ---- what each diorama shows ---------------------------------------------------------------
function snapshot(id) {
  var eng = store.engine, st = { tb: beat.tb, rm: rm(), sets: spriteSets() };
  var sec = bay.byId[id];
  st.W = sec.cv.width; st.H = sec.cv.height;
  if (id === 'green') st.engine = SU.engineIndex(get('engine', 7));
  else if (id === 'crowd') st.crowd = SU.crowdCount(store.get('crowd'));
  else if (id === 'encore') { st.encore = SU.encoreIndex(store.get('encore')); st.active = (eng.active || []).map(Boolean); }
  else if (id === 'sound') { st.sc = eng.sc || {}; st.cue = SU.clamp(Math.round(get('cue', 0)), 0, 2); st.loop = get('loop', 0) >= 0.5; }
  else if (id === 'wear') st.wear = SU.wearValue(store.get('wear'));
  else if (id === 'show') { st.L = ctl.envelope(); st.held = ctl.held(); }
  return st;
}
// Draws a diorama when its picture changed (or when forced); with step, its memory moves on.
function drawDiorama(id, opts) {
  var sec = bay.byId[id], rec = Art.get('dioramas', id);
  var st = snapshot(id), mem = mems[id] || (mems[id] = {});
  if (opts && opts.step && rec.step) rec.step(st, mem);
  var key = rec.key(st, mem) + '|' + st.W + 'x' + st.H;
  if (key === sec.key && !(opts && opts.force)) return false;
  sec.key = key;
  var ctx = sec.ctx;
  ctx.clearRect(0, 0, st.W, st.H);
  try { rec.draw(ctx, st.W, st.H, st, mem); } catch (e) { console.error('[TVR] strip ' + id, e); }
  stats.draws[id]++;
  return true;
}
function drawAll(opts) { SU.IDS.forEach(function (id) { drawDiorama(id, opts); }); }

// ---- the texts of the plates and overlay rows (written only when they change) ----------------
function refreshTexts() {
  if (!bay) return;
  var s = bay.byId, eng = store.engine;
  // Green Room
  var e = SU.engineIndex(get('engine', 7)), bank = A.bankOf(e);
  setText(s.green.value, A.eraLabel(e));
  setText(s.green.name, A.ALGOS[e].name);
  setClass(s.green.el, 'bank', !!bank);
  P.setStyle(s.green.el, '--bank', bank ? bank.colour : '');
  P.setHidden(s.green.badge, !bank);
  if (bank) { setText(s.green.badge, bank.badge); setAttr(s.green.badge, 'title', bank.upper + ' — expansion engine'); }
  // The Crowd
  var n = SU.crowdCount(store.get('crowd'));
  setText(s.crowd.value, String(n));
  P.setStyle(s.crowd.fill, 'width', (SU.crowdMeter(n) * 100).toFixed(1) + '%');
  setAttr(s.crowd.hit, 'aria-valuenow', n);
  // Encore
  var enc = SU.encoreIndex(store.get('encore')), ceil = SU.ceilingIndex(store.get('ceiling'));
  setText(s.encore.value, SU.encorePlate(eng.active, ceil, enc));
  setText(s.encore.label, SU.ENC[enc][1]);
  setAttr(s.encore.label, 'title', SU.ENC[enc][0]);
  s.encore.chips.forEach(function (c, i) { setClass(c, 'on', i === ceil); setAttr(c, 'aria-pressed', i === ceil ? 'true' : 'false'); });
  // Soundcheck
  var loopOn = get('loop', 0) >= 0.5, sc = eng.sc || {}, cue = SU.clamp(Math.round(get('cue', 0)), 0, 2);
  var plate = SU.soundPlate(loopOn, sc, cue);
  setText(s.sound.value, plate);
  setClass(s.sound.value, 'first', plate === 'SING FIRST');
  setClass(s.sound.value, 'blink-off', plate === 'SING FIRST' && !rm() && Math.floor(beat.beats / 4) % 2 === 1);
  setText(s.sound.loop, loopOn ? '■ LOOP' : '▶ LOOP');
  setClass(s.sound.loop, 'on', loopOn);
  setAttr(s.sound.loop, 'aria-pressed', loopOn ? 'true' : 'false');
  s.sound.cues.forEach(function (b, i) {
    var bar = SU.cueBar(sc, i);
    setClass(b, 'on', i === cue);
    setClass(b, 'empty', bar < 0);
    setAttr(b, 'aria-pressed', i === cue ? 'true' : 'false');
    setAttr(b, 'title', SU.CUES[i].label + ' · ' + (bar >= 0 ? 'BAR ' + bar : '—'));
  });
  // Wear & Tear
  var w = SU.wearValue(store.get('wear'));
  setText(s.wear.value, SU.hourText(w));
  setText(s.wear.readout, SU.wearReadout(w));
  setAttr(s.wear.hit, 'aria-valuenow', w);
  setAttr(s.wear.hit, 'aria-valuetext', SU.hourText(w));
  // Showstopper: the latch (the plate and tags follow the 30 Hz clock)
  setClass(s.show.latch, 'on', ctl.latched());
  setAttr(s.show.latch, 'aria-checked', ctl.latched() ? 'true' : 'false');
}
function refreshShowPlate() {
  if (!bay) return;
  var r = ctl.smooth(rm());
  setText(bay.byId.show.value, r.plate);
  bay.byId.show.tags.forEach(function (t, i) { setClass(t, 'on', r.tags[i]); });
}

// ---- controls ----------------------------------------------------------------------------------
// A horizontal drag across a slider hit area, one gesture, a value sent only when it changes.
function dragSlider(hit, id, fromFraction) {
  P.drag(hit, {
    start: function () { hit.focus({ preventScroll: true }); store.begin(id); },
    move: function (f) { var v = fromFraction(f); if (U.num(store.get(id), NaN) !== v) store.set(id, v); },
    end: function () { store.end(id); }
  });
}
function button(cls, text, label, onClick) {
  var b = el('button', { class: 'dio-btn ' + cls, text: text, 'aria-label': label || null });
  b.addEventListener('click', function (ev) { ev.stopPropagation(); onClick(ev); });
  return b;
}

function buildSection(s) {
  var id = s.id, rec = Art.get('dioramas', id);
  var cv = PXH.canvas(Math.max(1, Math.round(s.w / 2)), Math.max(1, Math.round(s.h / 2)));
  cv.className = 'dio-cv';
  var value = el('span', { class: 'dio-val' });
  var plate = el('div', { class: 'dio-plate' }, [el('span', { class: 'dio-title', text: rec.title }), value]);
  var row = el('div', { class: 'dio-row' });
  var sec = { id: id, cv: cv, ctx: cv.getContext('2d'), value: value, key: '' };
  var hit;
  if (id === 'green') {
    hit = el('button', { class: 'dio-hit', 'aria-label': 'Green room: click for the next engine' });
    hit.addEventListener('click', function () { P.setParam('engine', SU.engineStep(get('engine', 7), 1)); });
    P.arrowStepper(hit, function (d) { P.setParam('engine', SU.engineStep(get('engine', 7), d)); });
    sec.name = el('button', { class: 'dio-btn dio-name', title: 'Click for the engine list' });
    sec.badge = el('span', { class: 'dio-badge' });
    row.appendChild(button('dio-arrow', '◀', 'Previous engine', function () { P.setParam('engine', SU.engineStep(get('engine', 7), -1)); }));
    row.appendChild(sec.name);
    row.appendChild(sec.badge);
    row.appendChild(button('dio-arrow', '▶', 'Next engine', function () { P.setParam('engine', SU.engineStep(get('engine', 7), 1)); }));
    engines.attach(sec.name);
  } else if (id === 'crowd') {
    hit = el('div', { class: 'dio-hit', role: 'slider', tabindex: '0', 'aria-label': 'Crowd size: drag across',
      'aria-valuemin': 6, 'aria-valuemax': 36 });
    dragSlider(hit, 'crowd', SU.crowdFromFraction);
    P.arrowStepper(hit, function (d) { P.setParam('crowd', SU.clamp(SU.crowdCount(store.get('crowd')) + d, 6, 36)); });
    sec.fill = el('i');
    row.appendChild(el('div', { class: 'dio-meter', 'aria-hidden': 'true' }, [sec.fill]));
  } else if (id === 'encore') {
    hit = el('button', { class: 'dio-hit', 'aria-label': 'Encore: click for the next chorus' });
    var stepEnc = function (d) { P.setParam('encore', (SU.encoreIndex(store.get('encore')) + d + 4) % 4); };
    hit.addEventListener('click', function () { stepEnc(1); });
    P.arrowStepper(hit, stepEnc);
    sec.chips = SU.CEIL_LABELS.map(function (t, i) {
      return button('dio-chip', t, 'Ceiling ' + t, function () { P.setParam('ceiling', i); });
    });
    sec.chips.forEach(function (c) { row.appendChild(c); });
    sec.label = el('span', { class: 'dio-text dio-chorus' });
    row.appendChild(sec.label);
  } else if (id === 'sound') {
    hit = el('button', { class: 'dio-hit', 'aria-label': 'Soundcheck: click to loop' });
    var toggle = function () { P.setParam('loop', get('loop', 0) >= 0.5 ? 0 : 1); };
    hit.addEventListener('click', toggle);
    sec.loop = button('dio-loop', '▶ LOOP', null, toggle);
    row.appendChild(sec.loop);
    sec.cues = SU.CUES.map(function (c, i) {
      var b = button('dio-cue', '●', 'Cue ' + c.label.toLowerCase(), function () { P.setParam('cue', i); });
      b.style.setProperty('--cue', c.colour);
      return b;
    });
    sec.cues.forEach(function (b) { row.appendChild(b); });
  } else if (id === 'wear') {
    hit = el('div', { class: 'dio-hit', role: 'slider', tabindex: '0', 'aria-label': 'Wear and tear: drag through the night',
      'aria-valuemin': 0, 'aria-valuemax': 1 });
    dragSlider(hit, 'wear', SU.wearFromFraction);
    P.arrowStepper(hit, function (d) {
      P.setParam('wear', SU.wearFromFraction(SU.wearValue(store.get('wear')) + 0.08 * d));
    });
    sec.readout = el('span', { class: 'dio-text dio-readout' });
    row.appendChild(sec.readout);
  } else {
    hit = el('button', { class: 'dio-hit', 'aria-label': 'Showstopper: press and hold (or hold Enter). Click the latch to keep it on.' });
    sec.latch = el('button', { class: 'dio-btn dio-latch', role: 'switch', 'aria-checked': 'false', text: 'HOLD',
      title: 'Latch — keeps the big finish held' });
    row.appendChild(sec.latch);
    sec.tags = SU.TAGS.map(function (t) { return el('span', { class: 'dio-tag', text: t[0] }); });
    sec.tags.forEach(function (t) { row.appendChild(t); });
    ctl.bind(hit, sec.latch);
  }
  sec.hit = hit;
  sec.el = el('div', { class: 'dio dio-' + id, 'data-id': id }, [cv, plate, hit, row]);
  return sec;
}

// ---- the bay -----------------------------------------------------------------------------------
function skinFor(k) { return SK.forShow(U.clamp(Math.trunc(U.num(k, 0)), 0, 54)); }
function buildBay(k) {
  var skin = skinFor(k);
  stats.builds++;
  if (engines.isOpen()) P.Pop.closeAll();
  // family and skin classes (the dimmed look of a show change is the root's class, kept)
  Array.prototype.slice.call(region.classList).forEach(function (c) {
    if (/^(fam|sk)-/.test(c)) region.classList.remove(c);
  });
  region.classList.add('fam-' + skin.family, 'sk-' + skin.id);
  var vars = { '--sk-bg': skin.plateBg, '--sk-line': skin.plateLine, '--sk-ink': skin.ink, '--sk-num': skin.number,
    '--sk-hi': skin.highlight, '--sk-title': skin.title, '--sk-tint': skin.tint, '--sk-corner': (skin.corner || 0) + 'px' };
  Object.keys(vars).forEach(function (v) { region.style.setProperty(v, vars[v]); });
  var g = SU.geometry(skin, SK.GEO);
  var W = region.offsetWidth || 964, H = region.offsetHeight || SU.BAY_H;
  var widths = SU.columns(W - g.left - g.right, g.gap);
  while (region.firstChild) region.removeChild(region.firstChild);
  var back = PXH.canvas(W, H);
  back.className = 'strip-back';
  var grid = el('div', { class: 'strip-grid' });
  grid.style.padding = g.top + 'px ' + g.right + 'px ' + g.bottom + 'px ' + g.left + 'px';
  grid.style.columnGap = g.gap + 'px';
  grid.style.gridTemplateColumns = widths.map(function (w) { return w + 'px'; }).join(' ');
  region.appendChild(back);
  region.appendChild(grid);
  // the sections, then their measures as laid out (start, end, width, centre of each gap)
  var lay = SU.layout(W, H, g);
  var byId = {};
  bay = { skin: skin, show: k, geo: g, W: W, H: H, back: back, front: null, byId: byId, sections: [] };
  lay.sections.forEach(function (s) {
    var sec = buildSection(s);
    byId[s.id] = sec;
    bay.sections.push(sec);
    grid.appendChild(sec.el);
  });
  bay.layout = measure(lay);
  var fam = Art.get('dividers', skin.family);
  bay.divider = fam;
  if (fam && fam.front) {
    bay.front = PXH.canvas(W, H);
    bay.front.className = 'strip-front';
    region.appendChild(bay.front);
  }
  bay.still = null;
  drawDecor(true);
  lastCue = Math.round(get('cue', 0));
  drawAll({ force: true });
  refreshTexts();
  refreshShowPlate();
  return bay;
}
// The laid-out sections and gaps as the page placed them (layout pixels of the bay).
function measure(lay) {
  var secs = bay.sections.map(function (sec, i) {
    var r = P.rectIn(region, sec.el);
    return r.w ? { id: sec.id, x: r.x, y: r.y, w: r.w, h: r.h } : lay.sections[i];
  });
  var gaps = [];
  for (var i = 0; i < 5; i++) {
    var a = secs[i].x + secs[i].w, b = secs[i + 1].x;
    gaps.push({ start: a, end: b, width: b - a, centre: (a + b) / 2 });
  }
  return { W: lay.W, H: lay.H, geo: lay.geo, widths: secs.map(function (s) { return s.w; }), sections: secs, gaps: gaps };
}

// The dividers: the still part drawn once per bay, what moves drawn over it on the beat.
function drawDecor(force) {
  var fam = bay.divider, skin = bay.skin, L = bay.layout;
  if (!fam) return;
  var anim = fam.moving(skin), moving = anim && !rm();
  var key = moving ? beat.tb : 'still';
  if (!force && key === bay.decorKey) return;
  bay.decorKey = key;
  var tb = moving ? beat.tb : 0;
  var ctx = bay.back.getContext('2d');
  if (!bay.still) {
    bay.still = PXH.canvas(bay.W, bay.H);
    try { fam.back(bay.still.getContext('2d'), L, skin); } catch (e) { console.error('[TVR] strip dividers', e); }
    if (fam.front) {
      bay.frontStill = PXH.canvas(bay.W, bay.H);
      try { fam.front(bay.frontStill.getContext('2d'), L, skin); } catch (e) { console.error('[TVR] strip seams', e); }
    }
  }
  ctx.clearRect(0, 0, bay.W, bay.H);
  ctx.drawImage(bay.still, 0, 0);
  if (anim && fam.live) { try { fam.live(ctx, L, skin, tb); } catch (e) { console.error('[TVR] strip dividers', e); } }
  if (bay.front) {
    var fc = bay.front.getContext('2d');
    fc.clearRect(0, 0, bay.W, bay.H);
    fc.drawImage(bay.frontStill, 0, 0);
    if (anim && fam.frontLive) { try { fam.frontLive(fc, L, skin, tb); } catch (e) { console.error('[TVR] strip seams', e); } }
  }
  stats.decor++;
}

function addTourTargets() {
  [['greenroom', 'green'], ['soundcheck', 'sound'], ['showstopper', 'show']].forEach(function (p) {
    tourTargets[p[0]] = function () { return bay ? bay.byId[p[1]].el : region; };
  });
}

// What the strip offers (and, as hero.parts.strip, tests and tools).
export var strip = {
  buildBay: buildBay,
  closeEngineList: function () { engines.close(); },
  engineList: null,
  showstopper: null,
  bay: function () { return bay; },
  layout: function () { return bay.layout; },
  stats: stats,
  redraw: function () { drawAll({ force: true }); }
};

export var view = {
  name: 'strip',
  build: function (h) {
    hero = h;
    region = hero.regions.strip;
    engines = makeEngineList(hero);
    ctl = makeShowControl();
    strip.engineList = engines;
    strip.showstopper = ctl;
    moments.on('showstopper', function () { if (bay) { refreshTexts(); drawDiorama('show'); } });
    moments.on('show', buildBay);
    beat.beats = 0;
    buildBay(store.preset);
    addTourTargets();
    return strip;
  },
  params: {
    // LOUDEST · BAR 12 on the stage for 1.4 s when the cue changes
    cue: function (ch) {
      if (!('cue' in ch)) return;
      var cue = SU.clamp(Math.round(U.num(ch.cue, 0)), 0, 2);
      if (cue === lastCue) return;
      lastCue = cue;
      moments.sign(SU.cueSign(cue, store.engine.sc), CUE_FLASH_MS);
    },
    strip: function () {
      if (!bay) return;
      refreshTexts();
      engines.refresh();
      drawAll();
    }
  },
  frame: {
    strip: function (frame) {
      if (!bay) return;
      // The strip's pictures move every second beat, on the beats between the `tv` stage's
      // picture changes: a frame's damage is painted as one rectangle, and the stage's and the
      // strip's together span the console between them (measured in the editor: 17 % of a core
      // idle when they share frames, 13-15 % apart, 11-12 % without the strip).
      beat.tb = Math.floor(frame / 2);
      beat.beats++;
      drawAll({ step: true });
      drawDecor(false);
      refreshTexts();
    }
  },
  dom: function () {
    if (!bay) return;
    refreshShowPlate();
    // while looping the playhead moves between beats: the monitor follows when it moved
    if (store.engine.sc && store.engine.sc.looping) drawDiorama('sound');
  }
};
