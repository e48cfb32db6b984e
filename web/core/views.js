/* Tavrin view registry: every piece of the page (the shell itself, the stage,
   the console, the showbill, the strip, the effects, Key Detective, Settings,
   the tour) is a view registered here by the entry module (main.js). The hero
   calls the views' hooks in an explicit order: phases for "params" and for the
   steps of a stage frame, then registration order. No view's behaviour may
   depend on which other view runs first inside a phase: what views share goes
   through the store and the moments (core/store.js, core/moments.js). */

// What happens, in this order, when "params" reports changed identifiers.
// A view handles a phase with params: { <phase>: function (changed) }.
var PARAMS_PHASES = [
  'announce',  // the engine-change announcement (stage)
  'grain',     // a grain repaint when wear changed under reduced motion (shell)
  'modified',  // the modified-dot check (showbill)
  'cue',       // the cue announcement (strip)
  'state',     // the stage state's copy of engine, crowd, wear, outro and loop (stage)
  'knobs',     // the console knobs not being dragged (console)
  'strip',     // every strip view (strip)
  'header',    // the bypass button and key chip (shell)
  'redraw',    // a stage redraw (stage)
  'popovers'   // whichever of the singer, Settings, Key Detective and ticket popovers is open
];

// The steps of one beat of the 8 Hz stage clock. 'sign', 'show' and 'strip' run on
// every beat; the rest only when the stage frame advances (not under reduced
// motion while nothing changed and the Showstopper is idle).
// A view handles a step with frame: { <step>: function (frame, t) }.
var FRAME_STEPS = [
  'sign',       // expire a timed stage sign (stage)
  'show',       // the Showstopper's part of the beat: level, hopping, sign, sequins (stage)
  'strip',      // the strip's dioramas and moving dividers (strip)
  'lean',       // the lean grows by one step (stage)
  'compose',    // compose the stage picture (stage)
  'spotlight',  // the singer spotlight pass (stage)
  'effects',    // pixel effects over the stage picture (effects)
  'overlay'     // the scene's overlay tick when its frame number changed (stage)
];
var ALWAYS_STEPS = ['sign', 'show', 'strip'];
var ADVANCE_STEPS = FRAME_STEPS.filter(function (s) { return ALWAYS_STEPS.indexOf(s) < 0; });

// Plain hooks, each called with the arguments the hero gives (see web/README.md).
var HOOKS = ['prepare', 'build', 'tick', 'preset', 'midi', 'dom', 'idle', 'textSize',
  'popoverOpening', 'afterIntro'];
var PHASED = { params: PARAMS_PHASES, frame: FRAME_STEPS };

function makeRegistry(log) {
  log = log || function (msg, e) { console.error(msg, e); };
  var list = [];

  function check(v) {
    if (!v || typeof v !== 'object') throw new Error('[TVR] a view must be an object');
    if (typeof v.name !== 'string' || !v.name) throw new Error('[TVR] a view needs a name');
    list.forEach(function (o) { if (o.name === v.name) throw new Error('[TVR] two views named ' + v.name); });
    Object.keys(PHASED).forEach(function (kind) {
      var h = v[kind];
      if (h === undefined) return;
      if (!h || typeof h !== 'object') {
        throw new Error('[TVR] view ' + v.name + ': ' + kind + ' maps phases (' + PHASED[kind].join(', ') + ') to functions');
      }
      Object.keys(h).forEach(function (p) {
        if (PHASED[kind].indexOf(p) < 0) throw new Error('[TVR] view ' + v.name + ': no ' + kind + ' phase "' + p + '"');
        if (typeof h[p] !== 'function') throw new Error('[TVR] view ' + v.name + ': ' + kind + '.' + p + ' is not a function');
      });
    });
    HOOKS.forEach(function (k) {
      if (v[k] !== undefined && typeof v[k] !== 'function') throw new Error('[TVR] view ' + v.name + ': ' + k + ' is not a function');
    });
  }

  function views() { return list; }

  function guard(v, what, fn, args) {
    try { return fn.apply(v, args); }
    catch (e) { log('[TVR] view ' + v.name + ' ' + what, e); }
    return undefined;
  }

  var R = {
    view: function (v) { check(v); list.push(v); return v; },
    views: views,
    find: function (name) { return list.filter(function (v) { return v.name === name; })[0] || null; },
    // Plain hook on every view that has it, each inside its own guard.
    call: function (hook) {
      var args = Array.prototype.slice.call(arguments, 1);
      views().forEach(function (v) { if (typeof v[hook] === 'function') guard(v, hook, v[hook], args); });
    },
    // The phases of one kind ('params' or 'frame'), all of them or the ones listed.
    phases: function (kind, args, only) {
      var list2 = only || PHASED[kind];
      var vs = views();
      list2.forEach(function (p) {
        vs.forEach(function (v) {
          var h = v[kind];
          if (h && typeof h[p] === 'function') guard(v, kind + '.' + p, h[p], args || []);
        });
      });
    },
    // Every prepare at once; resolves when all have, rejects with the first failure.
    prepare: function (st) {
      return Promise.all(views().map(function (v) {
        if (typeof v.prepare !== 'function') return null;
        return Promise.resolve().then(function () { return v.prepare(st); }).catch(function (e) {
          var err = new Error('view ' + v.name + ' prepare: ' + (e && e.message ? e.message : e));
          err.cause = e;
          throw err;
        });
      }));
    },
    // Builds in order; a build that throws stops the page (the boot veil stays).
    build: function (hero, st) {
      views().forEach(function (v) {
        if (typeof v.build !== 'function') return;
        var api = v.build(hero, st);
        if (api !== undefined && api !== null) hero.parts[v.name] = api;
      });
    }
  };
  return R;
}

// The page's registry, filled by main.js.
var registry = makeRegistry();

// Tour ring targets: name -> function returning an element or a rectangle of the root. A view
// puts its own pieces here (singer0 ... singer5, console, presetWindow, greenroom, ...).
var tourTargets = {};

export { PARAMS_PHASES, FRAME_STEPS, ALWAYS_STEPS, ADVANCE_STEPS, HOOKS, makeRegistry, registry, tourTargets };
