/* Tavrin first-run tour: six bubbles, each spoken by one singer, with a ring
   around the thing the singer talks about. */
import * as U from '../core/util.js';
import * as P from '../core/widgets.js';
import { clock } from '../core/clock.js';
import { store } from '../core/store.js';
import { bridge } from '../core/bridge.js';
import { reducedMotion as rm } from '../core/motion.js';
import { tourTargets } from '../core/views.js';
import { embedded } from '../core/hooks.js';
var el = P.el;

var STEPS = [
  { text: 'Click any one of us to open our part: interval, level, pan, formant, delay.', target: 'singer0' },
  { text: 'Drag a knob to set it (hold Shift or Cmd for fine). Right-click one to reset, lock or MIDI-learn it.', target: 'console' },
  { text: 'Every show lives up here. Open the list, hover a still to preview it, or drag it onto the stage.', target: 'presetWindow' },
  { text: 'The Green Room swaps the engine behind us, from tape doubling to modern pitch tracking.', target: 'greenroom' },
  { text: 'Soundcheck marks your loudest, flattest and quietest bars. Loop one while you dial us in.', target: 'soundcheck' },
  { text: 'Hold the Showstopper and the whole group comes in for the big finish.', target: 'showstopper' }
];
var STRIP_SECTION = { greenroom: 0, soundcheck: 3, showstopper: 5 };
var STRIP_RATIOS = [1.3, 1, 1, 1.05, 1, 1.65];
var STRIP_MIN = [0, 110, 112, 144, 138, 0];
var STAGE_W = 380;

// Strip columns before the strip is drawn: shares of the width, even pixels, minimums.
function stripColumns(width, gap, margin) {
  var avail = width - 2 * margin - 5 * gap;
  var sum = STRIP_RATIOS.reduce(function (a, b) { return a + b; }, 0);
  var w = STRIP_RATIOS.map(function (r) { return Math.floor(avail * r / sum / 2) * 2; });
  w[5] = avail - w.slice(0, 5).reduce(function (a, b) { return a + b; }, 0);
  for (var i = 0; i < 6; i++) {
    var need = STRIP_MIN[i] - w[i];
    if (need <= 0) continue;
    w[i] += need;
    var fromLast = i === 5 ? 0 : Math.min(need, Math.max(0, w[5] - 180));
    w[5] -= fromLast;
    if (i !== 0) w[0] -= need - fromLast;
  }
  return w;
}

function build(hero) {
  var ring = el('div', { class: 'tour-ring' });
  var name = el('span', { class: 'tb-name' });
  var stepN = el('span', { class: 'tb-step' });
  var text = el('div', { class: 'tb-text' });
  var next = el('span', { class: 'tb-next' });
  var skip = el('button', { class: 'tb-skip', text: 'SKIP' });
  var bubble = el('div', { class: 'tour-bubble', role: 'dialog', 'aria-live': 'polite' }, [
    el('div', { class: 'tb-head' }, [name, stepN]), text, el('div', { class: 'tb-foot' }, [next, skip])
  ]);
  ring.hidden = true;
  bubble.hidden = true;
  hero.root.appendChild(ring);
  hero.root.appendChild(bubble);
  var step = -1;

  function target(key) {
    var custom = tourTargets[key];
    if (custom) {
      var t = custom();
      if (t && t.nodeType === 1) return P.rectIn(hero.root, t);
      if (t && typeof t.x === 'number') return t;
    }
    var stage = P.rectIn(hero.root, hero.regions.stage);
    if (key.indexOf('singer') === 0) {
      var i = Number(key.slice(6));
      var k = stage.w / STAGE_W;
      return { x: stage.x + (40 + 50 * i) * k, y: stage.y, w: 50 * k, h: stage.h };
    }
    if (key === 'console') return P.rectIn(hero.root, hero.regions.console);
    if (key === 'presetWindow') return P.rectIn(hero.root, hero.slots.presetWindow);
    var strip = P.rectIn(hero.root, hero.regions.strip);
    var cols = stripColumns(strip.w, 6, 6);
    var idx = STRIP_SECTION[key], x = strip.x + 6;
    for (var c = 0; c < idx; c++) x += cols[c] + 6;
    return { x: x, y: strip.y + 6, w: cols[idx], h: strip.h - 12 };
  }

  function show() {
    var s = STEPS[step];
    var c = U.VC[step];
    var r = target(s.target);
    ring.style.setProperty('--c', c);
    bubble.style.setProperty('--c', c);
    ring.style.left = (r.x - 4) + 'px';
    ring.style.top = (r.y - 4) + 'px';
    ring.style.width = (r.w + 8) + 'px';
    ring.style.height = (r.h + 8) + 'px';
    P.setText(name, U.SINGERS[step]);
    P.setText(stepN, (step + 1) + ' / ' + STEPS.length);
    P.setText(text, s.text);
    P.setText(next, step === STEPS.length - 1 ? 'TAP TO FINISH >' : 'TAP FOR NEXT >');
    // The bubble stands beside its singer: to the right for the upper three, to the left for the lower.
    var stage = P.rectIn(hero.root, hero.regions.stage);
    var k = stage.w / STAGE_W;
    var colL = stage.x + (40 + 50 * step) * k, colR = colL + 50 * k;
    var x = step < 3 ? colR + 10 : colL - 236 - 10;
    x = U.clamp(x, 6, hero.root.offsetWidth - 236 - 6);
    ring.hidden = false;
    bubble.hidden = false;
    var y = stage.y + 24;
    if (s.target === 'presetWindow') y = Math.max(y, r.y + r.h + 14);
    bubble.style.left = x + 'px';
    bubble.style.top = y + 'px';
  }

  function end() {
    if (step < 0) return;
    step = -1;
    store.setUi('touring', false);
    ring.hidden = true;
    bubble.hidden = true;
    try { window.localStorage.setItem('tvr.tour', '1'); } catch (e) { /* storage blocked: the engine keeps the flag */ }
    bridge.call('setUi', 'tour', true);
  }
  function start() {
    P.Pop.closeAll();
    step = 0;
    store.setUi('touring', true);
    show();
  }
  function advance() {
    if (step < 0) return;
    if (step >= STEPS.length - 1) { end(); return; }
    step++;
    show();
  }
  bubble.addEventListener('click', function (e) { e.stopPropagation(); advance(); });
  bubble.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
  skip.addEventListener('click', function (e) { e.stopPropagation(); end(); });

  // Seen when the engine says so, when the browser store says so, or when the store cannot be read.
  function seen(st) {
    if (st && st.ui && st.ui.tour) return true;
    try { return window.localStorage.getItem('tvr.tour') === '1'; }
    catch (e) { return true; }
  }

  // Escape ends the tour (the shell closes the popovers on the same key).
  document.addEventListener('keydown', function (e) { if (e.key === 'Escape') end(); });

  return Object.assign(tour, {
    start: start,
    end: end,
    running: function () { return step >= 0; },
    seen: seen,
    stripColumns: stripColumns
  });
}

// What the tour offers (Settings starts it; as hero.parts.tour, tests and tools).
export var tour = {};

// An ordinary view: after the intro it offers itself, unless embedded or seen before.
export var view = {
  name: 'tour',
  build: build,
  afterIntro: function (hero) {
    if (embedded || tour.seen(hero.st)) return;
    clock.setTimeout(function () {
      if (!tour.running()) tour.start();
    }, rm() ? 300 : 1600);
  }
};
