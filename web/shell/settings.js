/* Tavrin Settings popover: page settings (grain, intro, window and text size)
   and the engine's global settings, in two columns. */
import * as U from '../core/util.js';
import * as P from '../core/widgets.js';
import { clock } from '../core/clock.js';
import { store } from '../core/store.js';
import { bridge } from '../core/bridge.js';
import { pageGrain } from '../core/grain.js';
import { reducedMotion as rm } from '../core/motion.js';
import { setScale, setTextSize } from './shell.js';
import { tour } from './tour.js';

// What the popover offers (and, as hero.parts.settings, tests and tools).
export var settings = {};
var el = P.el, setText = P.setText, setClass = P.setClass;

var DRIVE = [
  ['VALVE', 'Valve — asymmetric, even harmonics, soft shoulders'],
  ['TAPE', 'Tape — soft knee, a little squash, the top rolls off'],
  ['SOLID', 'Transistor — a harder knee, odd harmonics, edgier'],
  ['FUZZ', 'Fuzz — straight into the rails, and it stays there'],
  ['IRON', 'Transformer — the bottom blooms, the top stays clean']
];
var NOISE_TITLE = 'The BBD hiss, the tape hiss, the bit-crushed grain and the spectral wash';
function pct(v) { return Math.round(v * 100) + '%'; }

function build(hero) {
  var refreshers = [];
  var readers = [];  // 30 Hz readouts

  // A row of chips; isOn(i) decides which are lit.
  function chips(defs, onPick, isOn) {
    var list = defs.map(function (d, i) {
      return el('button', { class: 'chip', text: d[0], title: d[1] || null, onclick: function () { onPick(i); refresh(); } });
    });
    refreshers.push(function () { list.forEach(function (c, i) { setClass(c, 'on', isOn(i)); }); });
    return el('div', { class: 'chips' }, list);
  }
  function paramChips(id, labels, values, litRule) {
    return chips(labels.map(function (l) { return Array.isArray(l) ? l : [l]; }),
      function (i) { P.setParam(id, values[i]); },
      function (i) {
        var v = store.get(id);
        if (litRule) return litRule(v, values[i]);
        return v !== undefined && Math.round(Number(v)) === values[i];
      });
  }
  function onOff(id) {
    return paramChips(id, ['ON', 'OFF'], [1, 0], function (v, want) {
      return v !== undefined && (Number(v) >= 0.5 ? 1 : 0) === want;
    });
  }
  function slider(id, lo, hi, fmt, reset, step, label) {
    var s = P.Slider({ id: id, lo: lo, hi: hi, fmt: fmt, reset: reset, step: step, label: label });
    refreshers.push(s.refresh);
    return s.el;
  }
  function readout(fn) {
    var r = el('span', { class: 'read' });
    readers.push(function () { setText(r, fn()); });
    return r;
  }
  function row(label, ctl, opts) {
    opts = opts || {};
    var lbl = el('div', { class: 'lbl', title: opts.title || null }, [label, opts.small ? el('small', { text: opts.small }) : null]);
    return el('div', { class: 'set-row', title: opts.title || null }, [lbl, el('div', { class: 'ctl' }, ctl)]);
  }

  // MY PRESETS: refreshed from the engine each time Settings opens.
  var mineCount = el('span', { class: 'mine-count' });
  var mineList = el('div', { class: 'mine-list' });
  var mineEmpty = el('div', { class: 'mine-empty', text: 'No saved shows yet. Use SAVE → SAVE PRESET.' });
  var mine = el('div', { class: 'mine' }, [mineCount, mineList, mineEmpty]);
  function showUserPresets(names) {
    names = Array.isArray(names) ? names.map(String) : [];
    store.setUi('userPresets', names);
    mineList.textContent = '';
    names.forEach(function (n) {
      mineList.appendChild(el('button', { class: 'chip', text: n, title: n, onclick: function () {
        bridge.call('loadUserPreset', n).then(function (r) { if (r && r.ok) P.Pop.closeAll(); });
      } }));
    });
    setText(mineCount, names.length + ' SAVED');
    mineCount.hidden = !names.length;
    mineList.hidden = !names.length;
    mineEmpty.hidden = !!names.length;
  }

  // HUMANIZE SEED with RE-ROLL
  var seedRead = el('span', { class: 'read' });
  var flicker = null;
  function showSeed() { if (!flicker) setText(seedRead, U.seedText(store.get('seed'))); }
  refreshers.push(showSeed);
  var reroll = el('button', { class: 'chip', text: 'RE-ROLL', onclick: function () {
    var next = U.rerollSeed(store.get('seed'), Math.random);
    P.setParam('seed', next);
    if (flicker) { clock.clearInterval(flicker); flicker = null; }
    if (!rm()) {
      var n = 0;
      flicker = clock.setInterval(function () {
        n++;
        if (n > 7) { clock.clearInterval(flicker); flicker = null; showSeed(); return; }
        setText(seedRead, U.seedText(1 + Math.floor(Math.random() * 999)));
      }, 45);
    }
    showSeed();
  } });

  var lamp = el('span', { class: 'lamp-s', title: 'S-Guard' });
  readers.push(function () {
    var s = store.engine.sib;
    setClass(lamp, 'lit', typeof s === 'number' && s > 0.15);
  });

  var left = el('div', { class: 'set-col' }, [
    row('FILM GRAIN', chips([['ON'], ['OFF']], function (i) { pageGrain.set(i === 0); },
      function (i) { return store.ui.grain === (i === 0); })),
    row('PLAY INTRO', chips([['ON'], ['OFF']], function (i) {
      store.setUi('introPref', i === 0);
      bridge.call('setUi', 'intro', i === 0);
    }, function (i) { return store.ui.introPref === (i === 0); })),
    row('WINDOW SIZE', chips(U.SCALES.map(function (s) { return [Math.round(s * 100) + '%']; }),
      function (i) { setScale(U.SCALES[i]); },
      function (i) { return store.ui.scale === U.SCALES[i]; })),
    row('TEXT SIZE', chips([['NORMAL'], ['LARGE'], ['X-LARGE']], function (i) { setTextSize(U.TEXT_SIZES[i]); },
      function (i) { return store.ui.text === U.TEXT_SIZES[i]; })),
    row('HARMONY SOURCE', paramChips('midimode', ['KEY & SCALE', 'MIDI CHORD'], [0, 1])),
    row('SCALE', paramChips('scale', U.SCALE_SHORT, [0, 1, 2, 3, 4])),
    row('DRY “LEAD”', slider('lead', 0, 1, pct, 0.8, 0, 'Dry lead')),
    row('MY PRESETS', mine)
  ]);
  var right = el('div', { class: 'set-col' }, [
    row('STEREO', paramChips('stereo', ['WIDE', 'NARROW', 'MONO-SAFE'], [0, 1, 2])),
    row('DRIVE CHARACTER', paramChips('drivetype', DRIVE, [0, 1, 2, 3, 4])),
    row('ANALOGUE NOISE', paramChips('noise', ['ON', 'OFF'], [1, 0], function (v, want) {
      var on = v === undefined || Number(v) >= 0.5;
      return on === (want === 1);
    }), { title: NOISE_TITLE }),
    row('TAPE', slider('tape', 0, 1, pct, 0.35, 0, 'Tape')),
    row('INPUT TRIM', slider('trim', -24, 24, U.fmtDb, 0, 0.1, 'Input trim')),
    row('INPUT GAIN NOW', readout(function () { return U.fmtDb(store.engine.inGainDb); })),
    row('AUTO-GAIN', onOff('autogain')),
    row('S-GUARD', [lamp, slider('sguard', 0, 1, pct, 0.5, 0, 'S-Guard')]),
    row('HUMANIZE SEED', [seedRead, reroll]),
    row('STACK LATENCY', readout(function () { return U.fmtLatency(store.engine.latencyMs); })),
    row('ZERO LATENCY (LIVE)', onOff('zerolat'), { small: 'for live use' }),
    row('FIRST-RUN TOUR', el('button', { class: 'chip', text: 'REPLAY TOUR', onclick: function () {
      P.Pop.closeAll();
      tour.start();
    } }))
  ]);

  var ver = el('span', { class: 'pop-sub' });
  var pop = el('div', { class: 'pop pop-set', role: 'dialog', 'aria-label': 'Settings' }, [
    el('div', { class: 'pop-head' }, [
      el('span', { class: 'pop-title', text: 'SETTINGS' }), ver,
      el('button', { class: 'pop-x', 'aria-label': 'Close', text: '✕', onclick: function () { P.Pop.closeAll(); } })
    ]),
    el('div', { class: 'set-cols' }, [left, right])
  ]);

  function refresh() {
    setText(ver, 'v' + (store.ui.version || ''));
    refreshers.forEach(function (f) { f(); });
    readers.forEach(function (f) { f(); });
  }
  function dom() { readers.forEach(function (f) { f(); }); }

  showUserPresets(store.ui.userPresets);
  hero.root.appendChild(pop);
  P.Pop.register('settings', pop, hero.gearBtn, { open: function () {
    refresh();
    bridge.call('getState').then(function (st) {
      if (st && typeof st === 'object') showUserPresets(st.userPresets);
    });
  } });
  return Object.assign(settings, { el: pop, refresh: refresh, dom: dom, isOpen: function () { return P.Pop.isOpen('settings'); } });
}

// An ordinary view: rows follow "params" and the readouts the 30 Hz clock while open.
export var view = {
  name: 'settings',
  build: build,
  params: { popovers: function () { if (P.Pop.isOpen('settings')) settings.refresh(); } },
  dom: function () { if (P.Pop.isOpen('settings')) settings.dom(); }
};
