/* Tavrin Key Detective popover: the circle of fifths, the detector's
   confidence and modulation proposals, the LISTEN capture and the key controls. */
import * as U from '../core/util.js';
import * as P from '../core/widgets.js';
import { store } from '../core/store.js';
import { bridge } from '../core/bridge.js';

// What the popover offers (and, as hero.parts.keyDetective, tests and tools).
export var keyDetective = {};
var el = P.el, setText = P.setText, setClass = P.setClass, setStyle = P.setStyle;

var FIFTHS = ['C', 'G', 'D', 'A', 'E', 'B', 'F#', 'Db', 'Ab', 'Eb', 'Bb', 'F'];
var FIFTHS_PC = [0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5];
var CX = 86, CY = 74, R = 58;
var KEYSRC = [
  ['AUTO', 'Decide from the signal'],
  ['VOICE / LEAD', 'Follow the sung or played line — most accurate on one voice at a time'],
  ['INSTRUMENT', 'Read the whole spectrum — for chords, loops and samples']
];
var CHORDSRC = [
  ['MIDI', 'MIDI CHORD sings the notes held on the MIDI input'],
  ['BAND', 'MIDI CHORD sings the chord the band plays into the side chain']
];
// Where the locked key came from, as the tick names it.
var FROM_TEXT = { voice: 'FROM THE VOICE', input: 'FROM THE INPUT', band: 'FROM THE BAND' };
var SVGNS = 'http://www.w3.org/2000/svg';

// The band line: the chord it plays, or what keeps it from naming one.
export function bandText(band) {
  if (!band || !band.on) return 'NOT CONNECTED';
  if (band.chord && band.chord.name) return 'PLAYING ' + band.chord.name;
  return band.playing ? 'LISTENING…' : 'SILENT';
}

function pendSig(p) { return p ? p.root + ':' + !!p.minor + ':' + p.bar : ''; }
// A proposal the user already answered is not shown again while the engine catches up.
function livePending(k, status) {
  var p = k.pending;
  if (!p) return null;
  if (status && status.pend === pendSig(p)) return null;
  return p;
}
function esc(s) { return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;'); }

function build(hero) {
  var sub = el('span', { class: 'pop-sub' });
  var close = el('button', { class: 'pop-x', 'aria-label': 'Close', text: '✕', onclick: function () { P.Pop.closeAll(); } });
  var svg = document.createElementNS(SVGNS, 'svg');
  svg.setAttribute('viewBox', '0 0 400 150');
  svg.setAttribute('width', '400');
  svg.setAttribute('height', '150');
  var status = null; // what the user last did with a proposal: { kind, bar, name }

  function keyAction(verb) { bridge.call('keyAction', verb); }
  var bFollow = el('button', { class: 'chip', text: 'FOLLOW IT', onclick: function () {
    var pend = store.engine.key.pending;
    status = { kind: 'follow', bar: pend ? pend.bar : store.engine.sc.bar, pend: pendSig(pend) };
    keyAction('follow');
    refresh();
  } });
  var bStay = el('button', { class: 'chip', text: 'STAY', onclick: function () {
    status = { kind: 'stay', name: store.keyInfo().name, pend: pendSig(store.engine.key.pending) };
    keyAction('stay');
    refresh();
  } });
  var bRelisten = el('button', { class: 'chip', text: 'RE-LISTEN', onclick: function () {
    status = null;
    keyAction('relisten');
    refresh();
  } });
  var acts = el('div', { class: 'kd-acts' }, [bFollow, bStay, bRelisten]);
  var pic = el('div', { class: 'kd-pic' }, [svg, acts]);

  svg.addEventListener('click', function (ev) {
    var t = ev.target.closest ? ev.target.closest('[data-pc]') : null;
    if (!t || store.keyInfo().auto) return;
    P.setParam('key', Number(t.getAttribute('data-pc')));
  });

  // LISTEN capture
  var bListen = el('button', { class: 'chip act', onclick: function () {
    var ls = store.engine.key.listen || {};
    keyAction(ls.on ? 'finish' : 'listen');
  } });
  var ltext = el('span', { class: 'kd-ltext' });
  var progI = el('i');
  var prog = el('div', { class: 'kd-prog' }, [progI]);
  function useKey(root, minor) {
    var ids = ['keymode', 'key', 'scale'];
    ids.forEach(function (id) { store.begin(id); });
    store.set('keymode', 0);
    store.set('key', root);
    store.set('scale', minor ? 1 : 0);
    ids.forEach(function (id) { store.end(id); });
    keyAction('accept');
    keyAction('cancel');
  }
  var bUse = el('button', { class: 'chip', text: 'USE IT', onclick: function () {
    var ls = store.engine.key.listen || {};
    useKey(U.pc(ls.root), !!ls.minor);
  } });
  var bRel = el('button', { class: 'chip', onclick: function () {
    var ls = store.engine.key.listen || {};
    var rk = U.relativeKey(ls.root, !!ls.minor);
    useKey(rk.root, rk.minor);
  } });
  var listenBox = el('div', { class: 'kd-listen' }, [
    el('div', { class: 'kd-row' }, [bListen, ltext]),
    prog,
    el('div', { class: 'kd-row kd-use' }, [bUse, bRel])
  ]);

  function chipSet(defs, id) {
    return defs.map(function (d, i) {
      return el('button', { class: 'chip', text: d[0], title: d[1] || null, 'data-v': i,
        onclick: function () { P.setParam(id, i); } });
    });
  }
  var modeChips = chipSet([['MANUAL'], ['AUTO']], 'keymode');
  var scaleChips = chipSet(U.SCALE_SHORT.map(function (s) { return [s]; }), 'scale');
  var srcChips = chipSet(KEYSRC, 'keysrc');
  var chordChips = chipSet(CHORDSRC, 'chordsrc');
  var bandChord = el('span', { class: 'kd-band' });
  var bandLamp = el('i', { class: 'kd-lamp' });

  var body = el('div', { class: 'kd-body' }, [
    pic,
    listenBox,
    el('div', { class: 'kd-row kd-bandrow' }, [el('span', { class: 'lbl', text: 'BAND' }), bandLamp, bandChord,
      el('span', { class: 'lbl', text: 'CHORDS FROM' }), el('div', { class: 'chips' }, chordChips)]),
    el('div', { class: 'kd-row' }, [el('div', { class: 'chips' }, modeChips), el('div', { class: 'chips' }, scaleChips)]),
    el('div', { class: 'kd-row' }, [el('span', { class: 'lbl', text: 'LISTENING TO' }), el('div', { class: 'chips' }, srcChips)])
  ]);
  var pop = el('div', { class: 'pop pop-key', role: 'dialog', 'aria-label': 'Key Detective' }, [
    el('div', { class: 'pop-head' }, [el('span', { class: 'pop-title', text: 'KEY DETECTIVE' }), sub, close]),
    body
  ]);

  var lastSig = '';
  function drawPicture(ki, k) {
    var pend = ki.auto ? livePending(k, status) : null;
    var lit = Math.round(ki.conf * 12);
    var line;
    if (ki.auto) {
      if (pend) {
        line = '⚠ MODULATION AT BAR ' + pend.bar + ' → ' + U.keyName(pend.root, pend.minor);
        status = null;
      } else if (status && status.kind === 'follow') line = '✓ FOLLOWING THE SONG FROM BAR ' + status.bar;
      else if (status && status.kind === 'stay') line = '✓ HOLDING ' + status.name + ', CHANGE IGNORED';
      else if (ki.locked) line = '✓ LOCKED · LISTENING FOR CHANGES';
      else line = 'LISTENING…';
    }
    var from = ki.auto && ki.named ? FROM_TEXT[k.from] || '' : '';
    var sig = [ki.auto, ki.root, ki.minor, ki.named, ki.label, lit, line, from].join('|');
    if (sig === lastSig) return;
    lastSig = sig;
    var h = [];
    h.push('<defs><radialGradient id="kdGold" cx="40%" cy="35%" r="70%"><stop offset="0" stop-color="#fff3c8"/><stop offset="0.55" stop-color="#e8c26a"/><stop offset="1" stop-color="#8a6a2a"/></radialGradient></defs>');
    h.push('<circle cx="' + CX + '" cy="' + CY + '" r="' + R + '" fill="none" stroke="rgba(232,194,106,0.22)" stroke-width="1"/>');
    for (var j = 0; j < 12; j++) {
      var a = (-90 + 30 * j) * Math.PI / 180;
      var x = (CX + R * Math.cos(a)).toFixed(2), y = (CY + R * Math.sin(a)).toFixed(2);
      var cur = FIFTHS_PC[j] === ki.root;
      h.push('<g class="disc" data-pc="' + FIFTHS_PC[j] + '">');
      h.push('<circle cx="' + x + '" cy="' + y + '" r="' + (cur ? 13 : 10) + '" fill="' + (cur ? 'url(#kdGold)' : '#1c1215') +
        '" stroke="' + (cur ? '#ffe7b0' : 'rgba(232,194,106,0.45)') + '" stroke-width="1"/>');
      h.push('<text x="' + x + '" y="' + (Number(y) + 4).toFixed(2) + '" text-anchor="middle" font-size="' + (cur ? 15 : 13) +
        '" fill="' + (cur ? '#1a0f08' : '#f3e6c8') + '">' + FIFTHS[j] + '</text></g>');
    }
    var note = ki.named ? U.NOTES[ki.root] : '··';
    h.push('<text x="' + CX + '" y="' + (CY + 8) + '" text-anchor="middle" font-size="26" fill="#ffe7b0">' + esc(ki.named ? ki.name : note) + '</text>');
    h.push('<text x="170" y="24" font-size="18" fill="#ffe7b0">KEY: ' + esc(note + ' ' + ki.label) + '</text>');
    if (!ki.auto) {
      h.push('<text x="170" y="56" font-size="15" fill="#a8987a">SET BY HAND</text>');
      h.push('<text x="170" y="76" font-size="15" fill="#f3e6c8">CLICK THE CIRCLE TO CHANGE KEY</text>');
    } else {
      h.push('<text x="170" y="50" font-size="14" fill="#a8987a">CONFIDENCE' + (from ? ' · ' + from : '') + '</text>');
      var col = ki.conf < 0.5 ? '#ffb03a' : '#5aff9a';
      for (var b = 0; b < 12; b++) {
        var on = b < lit;
        h.push('<rect x="' + (170 + b * 11) + '" y="56" width="8" height="10" fill="' + (on ? col : '#2a1c16') + '"' +
          (on ? ' style="filter:drop-shadow(0 0 2px ' + col + ')"' : '') + '/>');
      }
      h.push('<text x="170" y="94" font-size="14" fill="' + (pend ? '#ffb03a' : '#f3e6c8') + '">' + esc(line) + '</text>');
    }
    svg.innerHTML = h.join('');
    setClass(pic, 'manual', !ki.auto);
  }

  function refresh() {
    var ki = store.keyInfo();
    var k = store.engine.key;
    setText(sub, ki.auto ? U.listenedText(k.listened, store.engine.bpm) : 'MANUAL KEY');
    drawPicture(ki, k);
    var pend = ki.auto && livePending(k, status);
    P.setHidden(bFollow, !pend);
    P.setHidden(bStay, !pend);
    P.setHidden(bRelisten, !ki.auto || !!pend);

    var ls = k.listen || {};
    setText(bListen, ls.on ? '■ STOP' : ls.ready ? '◉ AGAIN' : '◉ LISTEN');
    setText(ltext, U.listenText(ls));
    setStyle(progI, 'width', (U.clamp(U.num(ls.progress, 0), 0, 1) * 100).toFixed(1) + '%');
    P.setHidden(bUse, !ls.ready);
    var showRel = !!ls.ready && U.num(ls.conf, 0) < 0.72;
    P.setHidden(bRel, !showRel);
    if (showRel) {
      var rk = U.relativeKey(ls.root, !!ls.minor);
      setText(bRel, 'OR ' + U.keyName(rk.root, rk.minor));
    }

    var mode = U.num(store.get('keymode'), 1) >= 0.5 ? 1 : 0;
    modeChips.forEach(function (c, i) { setClass(c, 'on', i === mode); });
    var sc = Math.round(U.num(store.get('scale'), 0));
    scaleChips.forEach(function (c, i) { setClass(c, 'on', i === sc); setClass(c, 'dis', mode === 1); });
    var src = Math.round(U.num(store.get('keysrc'), 0));
    srcChips.forEach(function (c, i) { setClass(c, 'on', i === src); });
    var band = store.engine.band || {};
    setText(bandChord, bandText(band));
    setClass(bandLamp, 'lit', !!band.playing);
    var csrc = Math.round(U.num(store.get('chordsrc'), 0));
    chordChips.forEach(function (c, i) { setClass(c, 'on', i === csrc); });
  }

  hero.root.appendChild(pop);
  P.Pop.register('key', pop, hero.keyChip, { open: refresh });
  return Object.assign(keyDetective, {
    el: pop,
    refresh: refresh,
    isOpen: function () { return P.Pop.isOpen('key'); }
  });
}

// An ordinary view: built with the hero, redrawn on "params" and on the 30 Hz clock while open.
export var view = {
  name: 'keyDetective',
  build: build,
  params: { popovers: function () { if (P.Pop.isOpen('key')) keyDetective.refresh(); } },
  dom: function () { if (P.Pop.isOpen('key')) keyDetective.refresh(); }
};
