/* Tavrin page shell: boot against the bridge, the hero (header and regions),
   event routing to the views, popovers, window and text scaling, film grain,
   idle detection, the embedded mode and the main loop with its three clocks. */
(function () {
  'use strict';
  var U = window.TVRUtil, P = window.TVRPage;
  var el = P.el, setText = P.setText, setClass = P.setClass, Pop = P.Pop;

  var EMBED = window.TVR_EMBED;
  var EMBEDDED = EMBED !== null && EMBED !== undefined;
  var NPRESETS = 55;
  var IDLE_MS = 20000;
  var rmQuery = window.matchMedia ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  function reducedMotion() { return !!(rmQuery && rmQuery.matches); }
  function now() { return performance.now(); }

  window.TVRIntro = { done: false, playing: false, skip: function () {} };

  var R = P.registry;
  var V_ALWAYS = ['sign', 'strip'];
  var V_ADVANCE = P.FRAME_STEPS.filter(function (s) { return V_ALWAYS.indexOf(s) < 0; });
  var current = null;  // the hero, once built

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

  function buildHero(root, st) {
    var ui = st.ui && typeof st.ui === 'object' ? st.ui : {};
    var hero = {
      root: root,
      st: st,
      engine: U.engineDefaults(),
      preset: U.clamp(Math.trunc(U.num(st.preset, 0)), 0, NPRESETS - 1),
      favs: Array.isArray(st.favs) ? st.favs.slice() : [],
      userPresets: Array.isArray(st.userPresets) ? st.userPresets.slice() : [],
      learning: null,
      idle: false,
      frame: 0,
      stageDirty: true,
      ui: {
        grain: ui.grain !== false,
        introPref: ui.intro !== false,
        intro: ui.intro !== false && !EMBEDDED,
        scale: 1,
        text: 'normal',
        fmtlock: !!ui.fmtlock,
        tour: !!ui.tour,
        version: typeof st.version === 'string' ? st.version : ''
      },
      reducedMotion: reducedMotion,
      embedded: EMBEDDED,
      keyInfo: function () { return U.keyInfo(TVR.get, hero.engine); },
      parts: {},        // what each view's build returned, by view name
      slots: null,      // header slots the showbill fills
      stage: null       // the stage state, owned by the stage view
    };
    current = hero;

    // Header
    var bypass = el('button', { class: 'hbtn bypass', 'aria-pressed': 'false', title: 'Bypass' },
      [el('span', { class: 'lamp' }), 'BYPASS']);
    bypass.addEventListener('click', function () {
      P.setParam('bypass', U.num(TVR.get('bypass'), 0) > 0.5 ? 0 : 1);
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
    hero.halo = P.makeHalo(logo.querySelector('.logo-halo'));
    hero.keyChip = keyChip;
    hero.gearBtn = gear;
    hero.slots = slots;

    // Regions that the stage, console and strip views fill.
    var muteTxt = el('span', { text: '● INPUT MUTED' });
    var unmute = el('button', { text: 'UNMUTE', onclick: function () { TVR.call('setInputMute', false); } });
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

    [hdr, stage, consoleEl, strip, confetti, spotVeil, spotHl].forEach(function (n) { root.appendChild(n); });

    function refreshHeader() {
      var by = U.num(TVR.get('bypass'), 0) > 0.5;
      setClass(bypass, 'lit', by);
      P.setAttr(bypass, 'aria-pressed', by ? 'true' : 'false');
      setClass(root, 'bypassed', by);
      var ki = hero.keyInfo();
      setText(kcNote, ki.auto && ki.conf < 0.2 ? '··' : U.NOTES[ki.root]);
      setText(kcScale, ki.short);
      var lit = Math.round(ki.conf * 5);
      for (var i = 0; i < 5; i++) setClass(kcBars.children[i], 'lit', i < lit);
      P.setHidden(inmute, hero.engine.inMuted !== true);
    }
    hero.refreshHeader = refreshHeader;


    // ---- window and text size --------------------------------------------
    hero.applyScale = function (s) {
      s = EMBEDDED ? 1 : U.normScale(s);
      hero.ui.scale = s;
      document.documentElement.style.zoom = s === 1 ? '' : String(s);
    };
    hero.setScale = function (s) {
      hero.applyScale(s);
      TVR.call('setWindowScale', hero.ui.scale);
    };
    hero.applyTextSize = function (t) {
      t = EMBEDDED ? 'normal' : U.normTextSize(t);
      hero.ui.text = t;
      root.setAttribute('data-ts', t);
      R.call('textSize', t);
    };
    hero.setTextSize = function (t) {
      hero.applyTextSize(t);
      TVR.call('setUi', 'text', hero.ui.text);
    };

    // ---- film grain -------------------------------------------------------
    // Pre-made tiles swapped as the layer's background (tvr-grain.js).
    var grainSet = null;
    function wear() { return TVR.get('wear'); }
    hero.grainFrame = function () {
      if (!hero.ui.grain) return;
      if (!grainSet) grainSet = P.makeGrain(grain, wear());
      grainSet.next(wear());
    };
    hero.grainRefresh = function () {
      if (hero.ui.grain && grainSet) grainSet.refresh(wear());
    };
    hero.setGrain = function (on) {
      hero.ui.grain = !!on;
      TVR.call('setUi', 'grain', !!on);
      if (on) hero.grainFrame();
      else if (grainSet) grainSet.clear();
    };
    function paintGrain(canvas) {
      if (!grainSet) grainSet = P.makeGrain(grain, wear());
      grainSet.paint(canvas);
    }
    window.TVRGrain = {
      on: function () { return hero.ui.grain; },
      paint: function (canvas) { if (hero.ui.grain && canvas) paintGrain(canvas); }
    };

    // ---- events -----------------------------------------------------------
    TVR.on('tick', function (t) {
      hero.engine = U.mergeTick(t);
      R.call('tick', hero.engine);
      // Readouts follow on the 30 Hz clock; only the input-mute notice reacts to the tick itself.
      P.setHidden(inmute, hero.engine.inMuted !== true);
    });
    TVR.on('params', function (ch) {
      if (!ch || typeof ch !== 'object') return;
      hero.stageDirty = true;
      R.phases('params', [ch]);
    });
    TVR.on('preset', function (p) {
      if (!p || typeof p !== 'object') return;
      hero.preset = U.clamp(Math.trunc(U.num(p.index, hero.preset)), 0, NPRESETS - 1);
      R.call('preset', hero.preset);
    });
    TVR.on('midi', function (m) {
      if (!m || typeof m !== 'object') return;
      hero.learning = typeof m.learning === 'string' && m.learning ? m.learning : null;
      R.call('midi', m);
    });

    // Outside clicks and Escape close the popovers; Escape also ends a MIDI learn.
    document.addEventListener('click', function () { if (Pop.isOpen()) Pop.closeAll(); });
    document.addEventListener('keydown', function (e) {
      if (e.key !== 'Escape') return;
      if (hero.learning) {
        hero.learning = null;
        TVR.call('midiLearn', '');
      }
      Pop.closeAll();
    });
    Pop.onBeforeOpen(function (id) { R.call('popoverOpening', id); });

    // ---- idle --------------------------------------------------------------
    var lastActive = now();
    function active() {
      lastActive = now();
      if (hero.idle) setIdle(false);
    }
    function setIdle(on) {
      hero.idle = on;
      setClass(root, 'idle', on);
      R.call('idle', on);
      hero.stageDirty = true;
    }
    ['pointermove', 'pointerdown', 'keydown', 'wheel'].forEach(function (ev) {
      window.addEventListener(ev, active, { passive: true, capture: true });
    });
    hero.lastInput = function () { return lastActive; };
    // A view whose picture changed on this beat says so; the grain and the halo move with it.
    var painted = false;
    hero.markPainted = function () { painted = true; };
    hero.takePainted = function () { var p = painted; painted = false; return p; };
    hero.checkIdle = function (t) {
      if (!hero.idle && t - lastActive >= IDLE_MS && !(hero.tour && hero.tour.running()) && !Pop.isOpen()) setIdle(true);
    };

    // ---- views --------------------------------------------------------------
    // Every view builds in order (the pixel art was prepared before the hero).
    R.build(hero, st);
    root.appendChild(grain);

    hero.applyScale(ui.scale);
    hero.applyTextSize(ui.text);
    refreshHeader();
    return hero;
  }

  // The shell is a view too: its steps of "params" handling and its 30 Hz work.
  P.view({
    name: 'shell',
    order: P.ORDER.shell,
    params: {
      // A still grain is remade when the wear changes its strength; moving grain follows on its own.
      grain: function (ch) { if ('wear' in ch && reducedMotion() && current) current.grainRefresh(); },
      header: function () { if (current) current.refreshHeader(); }
    },
    dom: function (t) {
      var hero = current;
      hero.refreshHeader();
      hero.checkIdle(t);
    }
  });

  // ---- main loop -----------------------------------------------------------
  // The clocks step by fixed increments (so the 8 Hz stage clock keeps its rate at low
  // frame rates), and between due times the page sleeps on a timer instead of asking for
  // every animation frame: an idle page wakes only when a clock is due.
  var STAGE_MS = 125;        // the stage clock, 8 beats a second
  var DOM_MS = 1000 / 30;    // readouts, meters, lamps
  // WebKitGTK paints in software here, and a grain change repaints the whole window (about 30 ms
  // of CPU), against a few milliseconds for a lamp or the stage picture. So the grain changes on
  // every fourth stage beat (twice a second) and the halo on the beat, and both only while there
  // is a reason to draw anyway: input in the last 4 s, or a view that changed its picture on
  // this beat (hero.markPainted()). An untouched, still page rests.
  var GRAIN_BEATS = 4;       // grain picture changes every this many stage beats
  var DECOR_ACTIVE_MS = 4000;

  var EARLY_MS = 4;          // a clock due within this is run now rather than a frame later
  function clockStep(next, period, t) {
    next += period;
    return t - next >= 4 * period ? t + period : next;  // after a real stall, start again from now
  }

  function startLoop(hero, t0) {
    var start = now();
    var nextStage = start, nextDom = start;
    var beat = 0;
    var lastHalo = '';
    var timer = null, asked = false;
    var frames = 0, empty = 0;
    var decorating = true;

    function halo(t) {
      var s = (t - t0) / 1000;
      var h = reducedMotion() ? '0.85' : (0.78 + 0.14 * Math.sin(s * 0.9) + 0.08 * Math.sin(s * 2.3)).toFixed(2);
      if (h !== lastHalo) { lastHalo = h; hero.halo.style.opacity = h; }
    }

    function frame() {
      asked = false;
      if (window.__tvrPaused) { plan(250); return; }
      var t = now();
      frames++;
      if (t < nextDom - EARLY_MS && t < nextStage - EARLY_MS) empty++;
      if (t >= nextStage - EARLY_MS) {
        nextStage = clockStep(nextStage, STAGE_MS, t);
        beat++;
        R.phases('frame', [hero.frame, t], V_ALWAYS);
        var changed = hero.stage ? hero.stage.takeChanged() : false;
        var still = reducedMotion() && !hero.stageDirty && !changed && !(hero.engine.show > 0);
        if (!still) {
          hero.frame++;
          R.phases('frame', [hero.frame, t], V_ADVANCE);
          hero.stageDirty = false;
        }
        var lively = hero.takePainted() || t - hero.lastInput() < DECOR_ACTIVE_MS;
        if (lively) {
          if (hero.ui.grain && !reducedMotion() && beat % GRAIN_BEATS === 0) hero.grainFrame();
          halo(t);
        }
        decorating = lively;
      }
      domClock(t);
      plan();
    }
    function domClock(t) {
      if (t >= nextDom - EARLY_MS) {
        nextDom = clockStep(nextDom, DOM_MS, t);
        R.call('dom', t);
      }
    }
    // Between stage beats the readout clock runs from its timer alone: readouts write the DOM
    // only when they change, so most of these wake-ups ask nothing of the rendering.
    function wake() {
      timer = null;
      var t = now();
      if (window.__tvrPaused) { plan(250); return; }
      if (t >= nextStage - EARLY_MS) { ask(); return; }
      domClock(t);
      plan();
    }
    function ask() { if (!asked) { asked = true; requestAnimationFrame(frame); } }
    // Sleep until the next clock is due: a stage beat is drawn on an animation frame.
    function plan(wait) {
      if (timer !== null || asked) return;
      if (wait === undefined) wait = Math.min(nextDom, nextStage) - now();
      timer = setTimeout(wake, Math.max(0, wait - EARLY_MS));
    }
    hero.loopInfo = function () { return { nextStage: nextStage, nextDom: nextDom, beats: beat, frames: frames, empty: empty, decorating: decorating, stageMs: STAGE_MS }; };
    ask();
  }

  // ---- embedded pieces -------------------------------------------------------
  function startEmbed(hero) {
    var parts = { console: hero.regions.console, strip: hero.regions.strip, stage: hero.regions.stage,
      header: hero.header, key: hero.parts.keyDetective && hero.parts.keyDetective.el, full: hero.root };
    function post() {
      if (window.parent === window) return;
      var e = parts[EMBED] || hero.root;
      var r = P.rectIn(hero.root, e);
      window.parent.postMessage({ tvr: 'embed', part: EMBED, x: r.x, y: r.y, w: r.w, h: r.h,
        plugW: hero.root.offsetWidth, plugH: hero.root.offsetHeight }, '*');
    }
    window.addEventListener('message', function (ev) {
      var d = ev.data;
      if (!d || typeof d !== 'object') return;
      if (d.tvr === 'pause') window.__tvrPaused = true;
      else if (d.tvr === 'play') window.__tvrPaused = false;
      else if (d.tvr === 'measure') post();
    });
    window.addEventListener('resize', post);
    if (EMBED === 'key') {
      Pop.open('key');
      setInterval(function () { if (!Pop.isOpen('key')) Pop.open('key'); }, 700);
    }
    post();
    setTimeout(post, 300);
    setTimeout(post, 1200);
  }

  function twoFrames() {
    return new Promise(function (res) { requestAnimationFrame(function () { requestAnimationFrame(res); }); });
  }

  function fontsReady() {
    if (!document.fonts || !document.fonts.load) return Promise.resolve();
    var faces = ['100px Limelight', '600 9px "Josefin Sans"', '700 9px "Josefin Sans"', '16px VT323'];
    var all = Promise.all(faces.map(function (f) { return document.fonts.load(f).catch(function () {}); }));
    return Promise.race([all, new Promise(function (res) { setTimeout(res, 450); })]);
  }

  function removeVeil() {
    var v = document.getElementById('veil');
    if (v) v.remove();
  }

  function runIntro(hero) {
    var play = hero.ui.intro && !reducedMotion() && typeof P.intro === 'function';
    if (!play) return Promise.resolve();
    window.TVRIntro.playing = true;
    var p;
    try {
      p = Promise.resolve(P.intro(hero));
      if (window.__introSkip) window.TVRIntro.skip();
    } catch (e) {
      p = Promise.reject(e);
    }
    return p.catch(function (e) {
      console.error('[TVR] intro failed', e);
      if (typeof P.introCleanup === 'function') { try { P.introCleanup(); } catch (e2) { /* already logged */ } }
    });
  }

  function afterIntro(hero) {
    window.TVRIntro.playing = false;
    window.TVRIntro.done = true;
    if (typeof window.TVRAfterIntro === 'function') {
      try { window.TVRAfterIntro(); } catch (e) { console.error('[TVR] after-intro hook', e); }
    }
    document.dispatchEvent(new CustomEvent('tvr-intro-done', { bubbles: true }));
    R.call('afterIntro', hero);
  }

  function boot() {
    var t0 = now();
    Promise.all([fontsReady(), TVR.ready()]).then(function () {
      return TVR.call('getState');
    }).then(function (st) {
      if (!st || typeof st !== 'object' || Array.isArray(st)) st = {};
      var ui = st.ui && typeof st.ui === 'object' ? st.ui : {};
      TVR.seed(st.params);
      st.ui = ui;
      // Every view prepares its pixel art at once; the hero is built when all are ready.
      return R.prepare(st).then(function () { return st; }, function (e) {
        console.error('[TVR] building the page failed', e);
        return null;
      });
    }).then(function (st) {
      if (!st) return;
      var root = document.getElementById('app');
      var hero;
      try {
        hero = buildHero(root, st);
      } catch (e) {
        console.error('[TVR] building the page failed', e);
        return;
      }
      if (hero.ui.grain) hero.grainFrame();
      var intro = runIntro(hero);
      removeVeil();
      twoFrames().then(function () { TVR.call('frontendReady'); });
      intro.then(function () { afterIntro(hero); });
      if (EMBEDDED) startEmbed(hero);
      if (TVR.isMock) window.TVRHero = hero;
      startLoop(hero, t0);
    }).catch(function (e) {
      console.error('[TVR] boot failed', e);
    });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', boot, { once: true });
  else boot();
})();
