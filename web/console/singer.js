/* Tavrin singer popover: one singer's own parameters (ON, interval, level, pan,
   detune, formant with the six-singer formant lock, delay), opened beside the
   singer from a click on the stage (the moments' "singer"). Opening spotlights the
   singer, closing ends the spotlight, and the popover closes when the spotlight
   ends elsewhere (core/moments.js). */
import * as P from '../core/widgets.js';
import * as U from '../core/util.js';
import * as CU from './util.js';
import { store } from '../core/store.js';
import { bridge } from '../core/bridge.js';
import { moments } from '../core/moments.js';

var el = P.el, setText = P.setText, setClass = P.setClass, setStyle = P.setStyle;

function buildSinger(hero) {
  var cur = -1;
  var vid = function (f) { return U.vid(cur < 0 ? 0 : cur, f); };
  var sliders = [];

  var dot = el('span', { class: 'sg-dot' });
  var name = el('span', { class: 'pop-title sg-name' });
  var sub = el('span', { class: 'pop-sub sg-sub' });
  var onBtn = el('button', { class: 'chip sg-on', 'aria-pressed': 'false' });
  onBtn.addEventListener('click', function () {
    // a plain set: switching a singer on or off is not a host gesture
    store.set(vid('on'), isOn() ? 0 : 1);
  });
  var semiRead = el('span', { class: 'read sg-semi' });
  function stepSemi(d) {
    return function (ev) {
      var id = vid('semi');
      var n = Math.round(U.num(store.get(id), 0)) + d * (ev.shiftKey ? 12 : 1);
      P.setParam(id, U.clamp(n, -24, 24));
    };
  }
  var minus = el('button', { class: 'chip sg-step', 'aria-label': 'Interval down', text: '\u2212', onclick: stepSemi(-1) });
  var plus = el('button', { class: 'chip sg-step', 'aria-label': 'Interval up', text: '+', onclick: stepSemi(1) });

  function slider(field, label, lo, hi, fmt, reset, step, ids) {
    var s = P.Slider({ lo: lo, hi: hi, fmt: fmt, reset: reset, step: step, label: label,
      ids: ids || function () { return [vid(field)]; } });
    sliders.push(s);
    s.el.classList.add('sg-' + field);
    return s.el;
  }
  // With the lock on, a formant change moves all six, the shown singer first
  // (arrow keys step from the shown singer's value).
  function formantIds() {
    var list = [vid('formant')];
    if (store.ui.fmtlock) for (var i = 0; i < 6; i++) if (i !== cur) list.push(U.vid(i, 'formant'));
    return list;
  }
  var lockBtn = el('button', { class: 'chip sg-lock', title: 'Lock all six formants together', 'aria-pressed': 'false',
    html: CU.LOCK_SVG + '<span>LOCK</span>' });
  lockBtn.addEventListener('click', function () {
    store.setUi('fmtlock', !store.ui.fmtlock);
    bridge.call('setUi', 'fmtlock', store.ui.fmtlock);
    refresh();
  });

  function row(label, ctl) {
    return el('div', { class: 'sg-row' }, [el('div', { class: 'lbl', text: label }), el('div', { class: 'ctl' }, ctl)]);
  }
  var pop = el('div', { class: 'pop pop-singer', role: 'dialog', 'aria-label': 'Singer' }, [
    el('div', { class: 'pop-head' }, [dot, name, sub,
      el('button', { class: 'pop-x', 'aria-label': 'Close', text: '\u2715', onclick: function () { P.Pop.closeAll(); } })]),
    el('div', { class: 'sg-body' }, [
      el('div', { class: 'sg-row sg-top' }, [onBtn, el('div', { class: 'lbl', text: 'INTERVAL' }),
        el('div', { class: 'ctl sg-int' }, [minus, semiRead, plus])]),
      row('LEVEL', slider('level', 'Level', 0, 1, CU.fmt.level, 0.8, 0)),
      row('PAN', slider('pan', 'Pan', -1, 1, CU.fmt.pan, 0, 0)),
      row('DETUNE', slider('detune', 'Detune', -50, 50, CU.fmt.detune, 0, 1)),
      row('FORMANT', [slider('formant', 'Formant', -6, 6, CU.fmt.formant, 0, 0.1, formantIds), lockBtn]),
      row('DELAY', slider('delay', 'Delay', 0, 200, CU.fmt.delay, 0, 0.5))
    ])
  ]);

  function isOn() { return U.num(store.get(vid('on')), 1) >= 0.5; }
  function refresh() {
    if (cur < 0) return;
    var on = isOn();
    setText(onBtn, on ? 'ON' : 'OFF');
    setClass(onBtn, 'on', on);
    P.setAttr(onBtn, 'aria-pressed', on ? 'true' : 'false');
    setText(semiRead, CU.fmt.interval(store.get(vid('semi'))));
    setClass(lockBtn, 'on', !!store.ui.fmtlock);
    P.setAttr(lockBtn, 'aria-pressed', store.ui.fmtlock ? 'true' : 'false');
    sliders.forEach(function (s) { s.refresh(); });
  }
  function place() {
    var w = pop.offsetWidth || 292;
    var pos = CU.singerPlace(cur, P.rectIn(hero.root, hero.regions.stage), w, 980);
    setStyle(pop, 'left', Math.round(pos.left) + 'px');
    setStyle(pop, 'top', Math.round(pos.top) + 'px');
  }
  function show(i) {
    cur = i;
    setStyle(pop, '--vc', U.VC[i]);
    setText(name, U.SINGERS[i]);
    setText(sub, CU.REGISTERS[i] + ' \u00b7 VOICE ' + (i + 1));
    refresh();
    place();
    moments.spotlight(i);
  }

  hero.root.appendChild(pop);
  P.Pop.register('singer', pop, null, {
    close: function () {
      cur = -1;
      moments.spotlight(-1);
    }
  });
  // the spotlight ended elsewhere (a click on the spotlit singer): the popover goes with it
  store.on('ui', function (u) {
    if (u.key === 'spotlight' && u.value < 0 && P.Pop.isOpen('singer')) P.Pop.close('singer');
  });

  return {
    el: pop,
    // Opens the popover for singer i (0 ... 5), moves it to singer i when it is open for another
    // singer, and closes it when it is open for singer i (a second click on the same singer).
    open: function (i) {
      i = Math.trunc(Number(i));
      if (!(i >= 0 && i < 6)) return;
      if (P.Pop.isOpen('singer') && cur === i) { P.Pop.close('singer'); return; }
      if (!P.Pop.isOpen('singer')) P.Pop.open('singer');
      show(i);
    },
    close: function () { P.Pop.close('singer'); },
    current: function () { return P.Pop.isOpen('singer') ? cur : -1; },
    refresh: function () { if (P.Pop.isOpen('singer')) refresh(); }
  };
}

export { buildSinger };
