/* Tavrin Showstopper control: the press-and-hold target and its HOLD latch,
   the Showstopper's part of each stage tick (the stage state's envelope and
   hopping set, the SHOWSTOPPER sign, the falling sequins), its smoothed level
   for the plate and tags, and its two stage layers (swinging cones behind the
   singers; sequins and a warm wash in front). The press and the latch live as
   long as the page; the strip binds them to the elements of each bay it builds.
   Loaded as a classic script (TVRStripShow.make). */
(function (root) {
  'use strict';
  var P = root.TVRPage, SU = root.TVRStripUtil, PXH = root.TVRPx;

  function make(hero) {
    var pressed = false;       // the hit area is held (pointer or Enter)
    var latch = false;         // HOLD: keeps the big finish held after release
    var inGesture = false;     // the press's gesture on `show` is open
    var level = 0;             // the smoothed level for the plate and tags
    var waiting = false;       // after a rebuild: envelope 0 and nobody hops until the next tick
    var sequins = [];
    var rnd = PXH.rngFrom('sequins');
    var els = null;            // { hit, latch } of the current bay
    var onChange = null;

    function showParam() { return SU.num(TVR.get('show'), 0); }
    function held() { return pressed || showParam() >= 0.5; }
    function envelope() { return SU.clamp(SU.num(hero.engine && hero.engine.show, 0), 0, 1); }
    function changed() { if (onChange) onChange(); }

    // ---- the press ----------------------------------------------------------------------------
    function press() {
      if (pressed) return;
      pressed = true;
      inGesture = true;
      TVR.begin('show');
      TVR.set('show', 1);
      changed();
    }
    // Release: the gesture ends; `show` goes back to 0 unless the latch keeps it.
    function release() {
      if (!pressed) return;
      pressed = false;
      if (inGesture) {
        inGesture = false;
        if (!latch) TVR.set('show', 0);
        TVR.end('show');
      }
      changed();
    }
    function setLatch(on) {
      on = !!on;
      if (on === latch) return;
      latch = on;
      if (on) { if (showParam() < 0.5) P.setParam('show', 1); }
      else if (!pressed) P.setParam('show', 0);
      changed();
    }

    // Binds the press and the latch to one bay's elements.
    function bind(hit, latchEl) {
      els = { hit: hit, latch: latchEl };
      hit.addEventListener('pointerdown', function (ev) {
        if (ev.button !== 0) return;
        ev.preventDefault();
        try { hit.setPointerCapture(ev.pointerId); } catch (e) { /* synthetic pointers */ }
        hit.focus({ preventScroll: true });
        press();
      });
      ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function (n) { hit.addEventListener(n, release); });
      hit.addEventListener('keydown', function (ev) {
        if (ev.key !== 'Enter') return;
        ev.preventDefault();
        if (!ev.repeat) press();
      });
      hit.addEventListener('keyup', function (ev) { if (ev.key === 'Enter') release(); });
      hit.addEventListener('blur', release);
      // a press on the latch is not a press of the Showstopper
      latchEl.addEventListener('pointerdown', function (ev) { ev.stopPropagation(); });
      latchEl.addEventListener('click', function (ev) { ev.stopPropagation(); setLatch(!latch); });
    }

    // "params": the host or a preset dropping `show` while latched (and not pressed) unlatches.
    function params(ch) {
      if ('show' in ch && SU.num(ch.show, 0) < 0.5 && latch && !pressed) { latch = false; changed(); }
    }

    // ---- each stage tick ----------------------------------------------------------------------
    function frame(rm) {
      var stage = hero.stage;
      if (!stage) return;
      if (waiting) { stage.setShow(0); stage.setHopping(0); return; }
      var L = envelope(), h = held();
      stage.setShow(L);
      stage.setHopping(h ? 63 : 0);
      if (L > 0.3) { if (stage.sign !== 'SHOWSTOPPER') stage.setSign('SHOWSTOPPER'); }
      else stage.clearSign('SHOWSTOPPER');
      // three sequins a tick from the top of the stage while held, falling to the floor
      if (h && !rm) {
        for (var k = 0; k < 3; k++) sequins.push({ x: rnd() * 380, y: 0, v: 0.8 + rnd() * 1.6, c: rnd() < 0.5 ? '#ffe08a' : '#ffffff' });
      }
      sequins = sequins.filter(function (s) { s.y += s.v; return s.y < 112; });
      if (rm) sequins = [];
    }
    // After a rebuild the stage shows no Showstopper until the engine's next tick.
    function resetStage() {
      waiting = true;
      if (hero.stage) { hero.stage.setShow(0); hero.stage.setHopping(0); }
    }
    function tick() { waiting = false; }

    // The smoothed level (30 Hz): the plate and the tags.
    function smooth(rm) {
      level = SU.smoothShow(level, envelope(), rm);
      return { plate: SU.showPlate(held(), level), tags: SU.showTags(level), level: level };
    }

    // ---- the stage layers -----------------------------------------------------------------------
    function behind(ctx, o) {
      var L = o.view.show;
      if (!(L >= 0.03)) return;
      var t = hero.reducedMotion() ? 0 : o.t;
      var xs = [70 + 50 * Math.sin(0.21 * t), 190 + 36 * Math.sin(0.17 * t + 2), 310 + 50 * Math.sin(0.19 * t + 4)];
      xs.forEach(function (x) { PXH.PX.cone(ctx, Math.round(x), 0, o.H, 0.34, '#fff6d0', 0.06 + 0.14 * L); });
    }
    function front(ctx, o) {
      var L = o.view.show;
      if (!(L >= 0.03)) return;
      for (var k = 0; k < sequins.length; k++) {
        ctx.fillStyle = sequins[k].c;
        ctx.fillRect(Math.round(sequins[k].x), Math.round(sequins[k].y), 1, 1);
      }
      PXH.PX.rect(ctx, 0, 0, o.W, o.H, '#fff0c8', 0.1 * L);
    }
    // Puts the two layers on the stage, taking out any earlier ones of ours.
    function addLayers(layers) {
      if (!layers) return;
      layers.behind = layers.behind.filter(function (f) { return f !== behind; });
      layers.front = layers.front.filter(function (f) { return f !== front; });
      layers.behind.push(behind);
      layers.front.push(front);
    }
    function removeLayers(layers) {
      if (!layers) return;
      var b = layers.behind.indexOf(behind), f = layers.front.indexOf(front);
      if (b >= 0) layers.behind.splice(b, 1);
      if (f >= 0) layers.front.splice(f, 1);
    }

    return {
      bind: bind, press: press, release: release, setLatch: setLatch, params: params,
      frame: frame, tick: tick, resetStage: resetStage, smooth: smooth,
      addLayers: addLayers, removeLayers: removeLayers, behind: behind, front: front,
      held: held, pressed: function () { return pressed; }, latched: function () { return latch; },
      envelope: envelope, sequins: function () { return sequins.slice(); },
      onChange: function (fn) { onChange = fn; },
      elements: function () { return els; }
    };
  }

  root.TVRStripShow = { make: make };
})(window);
