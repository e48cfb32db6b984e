/* Tavrin intro "SIX SPOTLIGHTS": six spots click on one after another over the
   dark `tv` stage, swing up onto the bulb sign, and the house lights come up
   while the page's silhouette settles in around the live stage, whose window
   stays where the real stage lies so the last frame lines up with the page.
   4.2 s of intro time at 1.35 x real time. A press on it or Escape (never Space:
   it belongs to the host's transport) runs it to its end in 220 ms; the shell
   asks for that at once when a press came while the page was loading.
   playIntro(hero) returns a promise resolved when the intro is over,
   introCleanup() removes its layer, and TVRIntro.skip() (core/hooks.js) ends it
   while it plays. The one animation-frame loop of the page outside the main
   loop, and only for these four seconds; its frames and time come from the
   page's clock. */
import * as U from '../core/util.js';
import * as P from '../core/widgets.js';
import * as E from '../stage/engine.js';
import * as PXH from '../art/px.js';
import { clock } from '../core/clock.js';
import { pageGrain } from '../core/grain.js';
import { introHook } from '../core/hooks.js';
import { makeState } from '../stage/state.js';
import { spriteSets, stageComposer } from '../stage/art.js';
var SW = 380, SH = 118;
var RISER = [0, -3, -6, -6, -3, 0];
var END = 4.2, RATE = 1.35, MAX_STEP = 0.05, SKIP_MS = 220, OUT_MS = 220;
// The grain moves four times a second: a grain change repaints the whole window in the web view
// (tens of ms in software), while most intro frames change only the stage window.
var GRAIN_MS = 250;

function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }
function span(t, a, b) { return clamp((t - a) / (b - a), 0, 1); }
function ease(u) { return u < 0.5 ? 4 * u * u * u : 1 - Math.pow(-2 * u + 2, 3) / 2; }
function lerp(a, b, u) { return a + (b - a) * u; }

// What every frame derives from intro time t.
function curves(t) {
  return {
    cv: ease(span(t, 2.25, 2.85)),      // convergence onto the sign
    w: ease(span(t, 2.9, 3.35)),        // house light
    k: ease(span(t, 3.35, 4.2)),        // the page settles in
    b: 1 - span(t, 2.95, 3.4),          // beam strength
    fade: 1 - span(t, 0, 0.3),          // from black
    hint: 0.55 * span(t, 0.5, 0.9) * (1 - span(t, 3.4, 3.85))
  };
}
// Spot i clicks on at 0.35 + 0.28i: full for 0.05 s, 0.3 for 0.04 s, then full.
function spot(i, t) {
  var d = t - (0.35 + 0.28 * i);
  return d < 0 ? 0 : d < 0.05 ? 1 : d < 0.09 ? 0.3 : 1;
}
function signLit(t) { return t > 2.95 || (t > 2.85 && t < 2.9); }

var layer = null;

function cleanup() {
  if (layer && layer.parentNode) layer.parentNode.removeChild(layer);
  layer = null;
}

function rounded(c, r, rad) {
  c.beginPath();
  if (c.roundRect) c.roundRect(r.x, r.y, r.w, r.h, rad);
  else c.rect(r.x, r.y, r.w, r.h);
}

// The dim page behind the stage window: header pieces, the stage, the console with its knobs, the strip.
function silhouette(hero) {
  var W = hero.root.offsetWidth || 980, H = hero.root.offsetHeight || 642;
  var c = document.createElement('canvas');
  c.width = W; c.height = H;
  c.className = 'intro-sil';
  var x = c.getContext('2d');
  var g = x.createRadialGradient(W / 2, H * 0.45, 0, W / 2, H * 0.45, Math.hypot(W, H) / 2);
  g.addColorStop(0, '#1a1013');
  g.addColorStop(1, '#0b0708');
  x.fillStyle = g;
  x.fillRect(0, 0, W, H);
  function box(e, rad) {
    if (!e) return null;
    var r = P.rectIn(hero.root, e);
    if (!r.w || !r.h) return null;
    rounded(x, r, rad);
    x.fillStyle = 'rgba(58, 36, 34, 0.55)';
    x.fill();
    x.strokeStyle = 'rgba(232, 194, 106, 0.16)';
    x.lineWidth = 1;
    x.stroke();
    return r;
  }
  var s = hero.slots || {};
  [s.presetWindow, s.save, hero.keyChip, hero.gearBtn].forEach(function (e) { box(e, 4); });
  box(hero.regions.stage, 4);
  var con = box(hero.regions.console, 6);
  if (con) {
    x.fillStyle = 'rgba(20, 12, 12, 0.9)';
    x.strokeStyle = 'rgba(232, 194, 106, 0.2)';
    for (var k = 0; k < 8; k++) {
      x.beginPath();
      x.arc(110 + 108.3 * k, 413, 21, 0, Math.PI * 2);
      x.fill();
      x.stroke();
    }
  }
  var strip = hero.regions.strip;
  if (strip) {
    var r = P.rectIn(hero.root, strip), gap = 6, pw = (r.w - 7 * gap) / 6;
    for (var j = 0; j < 6; j++) {
      rounded(x, { x: r.x + gap + j * (pw + gap), y: r.y + 4, w: pw, h: r.h - 8 }, 4);
      x.fillStyle = 'rgba(58, 36, 34, 0.5)';
      x.fill();
      x.strokeStyle = 'rgba(232, 194, 106, 0.14)';
      x.stroke();
    }
  }
  return c;
}

function place(e, r) {
  e.style.left = r.x + 'px'; e.style.top = r.y + 'px';
  e.style.width = r.w + 'px'; e.style.height = r.h + 'px';
}

// Singer i painted with the `tv` stage's base paint and a rim in the singer's colour.
function spotSprites(sets) {
  return [0, 1, 2, 3, 4, 5].map(function (i) {
    var V = E.withOpts(E.STAGE_V, {
      twinkle: false,
      rim: function (si, t, x, y, sh) { return { c: U.VC[si], a: sh ? 0.5 : 0.18 }; }
    });
    return E.toCanvas(E.paint(sets.rasters[i], V, 0));
  });
}

// What the intro shows at this moment (for tests and tools).
var info = { t: 0, skippedAt: -1, framesAfterSkip: 0, finished: false };
export function introTime() { return info.t; }
export function introInfo() { return Object.assign({}, info); }

export function playIntro(hero) {
  var sets = spriteSets(), composer = stageComposer();
  var tvIndex = -1;
  for (var k = 0; k < 55 && tvIndex < 0; k++) if (composer.scene(k).full) tvIndex = k;
  var view = makeState();
  view.setCrowd(6);                 // no audience
  var lit = spotSprites(sets);
  var signPx = E.signPixels('TAVRIN');

  // ---- the layers ----
  cleanup();
  layer = P.el('div', { class: 'intro', 'aria-label': 'Intro' });
  var sil = silhouette(hero);
  var win = P.el('div', { class: 'intro-win' });
  place(win, P.rectIn(hero.root, hero.regions.stage));
  var icv = PXH.canvas(SW, SH);
  icv.className = 'intro-cv';
  var ictx = icv.getContext('2d');
  win.appendChild(icv);
  var scan = hero.regions.stage.querySelector('.stage-scan');
  if (scan) {
    var sc = document.createElement('canvas');
    sc.width = scan.width; sc.height = scan.height;
    sc.className = 'intro-scan';
    sc.getContext('2d').drawImage(scan, 0, 0);
    win.appendChild(sc);
  }
  var fade = document.createElement('canvas');
  fade.width = 490; fade.height = 321;
  fade.className = 'intro-fade';
  var fc = fade.getContext('2d');
  fc.fillStyle = '#0b0708';
  fc.fillRect(0, 0, 490, 321);
  var logo = P.el('div', { class: 'intro-logo' });
  place(logo, P.rectIn(hero.root, hero.logo));
  var halo = document.createElement('canvas');
  halo.width = 300; halo.height = 100;
  halo.className = 'intro-halo';
  if (hero.halo) halo.getContext('2d').drawImage(hero.halo, 0, 0);
  logo.appendChild(halo);
  var sign = hero.logo.querySelector('.logo-sign');
  if (sign) logo.appendChild(sign.cloneNode(true));
  var grain = document.createElement('canvas');
  grain.width = hero.root.offsetWidth || 980; grain.height = hero.root.offsetHeight || 642;
  grain.className = 'intro-grain';
  var flash = P.el('div', { class: 'intro-flash' });
  var hint = P.el('div', { class: 'intro-hint' }, [P.el('span', { class: 'intro-star', text: '✦' }), P.el('span', { text: 'click to skip' })]);
  [sil, win, fade, logo, grain, flash, hint].forEach(function (n) { layer.appendChild(n); });
  hero.root.appendChild(layer);

  // ---- one frame of the stage window ----
  function stagePicture(t, c) {
    var tb = Math.floor(4 * t);
    ictx.globalCompositeOperation = 'source-over';
    ictx.globalAlpha = 1;
    composer.compose(ictx, tvIndex, view, 0, { tb: tb, rm: false, cache: false, only: 99 });
    if (!signLit(t)) {
      ictx.fillStyle = '#0a3a40';
      ictx.fillRect(103, 0, 174, 19);
      ictx.fillStyle = '#1f4a4a';
      signPx.forEach(function (p) { ictx.fillRect(105 + p[0], 1 + p[1], 1, 1); });
    }
    ictx.fillStyle = 'rgba(5, 3, 4, ' + (0.9 * (1 - c.w)).toFixed(3) + ')';
    ictx.fillRect(0, 0, SW, SH);
    // the beams, additive
    ictx.globalCompositeOperation = 'lighter';
    for (var i = 0; i < 6; i++) {
      var a = spot(i, t);
      if (a <= 0) continue;
      var x = 65 + 50 * i;
      var sx = lerp(x, 190, 0.45) + 6 * (i - 2.5);
      var hw = lerp(17, 12, c.cv);
      var tx = lerp(x, 190 + 24 * (i - 2.5), c.cv), ty = lerp(110, 10, c.cv);
      ictx.fillStyle = U.VC[i];
      ictx.globalAlpha = 0.2 * a * c.b;
      ictx.beginPath();
      ictx.moveTo(sx - 2, -60); ictx.lineTo(sx + 2, -60); ictx.lineTo(tx + hw, ty); ictx.lineTo(tx - hw, ty);
      ictx.closePath();
      ictx.fill();
      if (c.cv < 1) {
        ictx.globalAlpha = 0.3 * a * (1 - c.cv);
        ictx.beginPath();
        ictx.ellipse(x, 110, 10, 1.5, 0, 0, Math.PI * 2);
        ictx.fill();
      }
    }
    ictx.globalCompositeOperation = 'source-over';
    // the singers: dim, spot-lit and base, crossfading as the house light comes up
    for (i = 0; i < 6; i++) {
      var bob = c.w > 0.5 && (tb + i) % 4 < 2 ? 1 : 0;
      var y = 3 + RISER[i] - bob, xs = 40 + 50 * i, s = spot(i, t);
      ictx.globalAlpha = 0.5 * (1 - c.w);
      if (ictx.globalAlpha > 0) ictx.drawImage(sets.stage.dim[i][0], xs, y);
      ictx.globalAlpha = s * (1 - c.w);
      if (ictx.globalAlpha > 0) ictx.drawImage(lit[i], xs, y);
      ictx.globalAlpha = c.w;
      if (c.w > 0) ictx.drawImage(sets.stage.base[i][tb % 5], xs, y);
    }
    ictx.globalAlpha = 1;
  }

  var t = 0, last = clock.now(), skipping = null, finished = false, lastGrain = -1e9;
  var grainOn = pageGrain.on();
  var shown = {};
  function note() {
    info = { t: t, skippedAt: skipping ? skipping.from : -1, framesAfterSkip: skipping ? skipping.frames : 0, finished: finished };
  }
  function setOpacity(e, name, v) {
    var s = v.toFixed(3);
    if (shown[name] === s) return;
    shown[name] = s;
    e.style.opacity = s;
  }
  function render(now) {
    var c = curves(t);
    stagePicture(t, c);
    setOpacity(fade, 'fade', c.fade);
    setOpacity(sil, 'sil', c.k);
    setOpacity(logo, 'logo', c.k);
    setOpacity(halo, 'halo', 0.72);
    setOpacity(hint, 'hint', finished ? 0 : c.hint);
    var q = skipping ? clamp((now - skipping.at) / SKIP_MS, 0, 1) : 0;
    setOpacity(flash, 'flash', skipping ? Math.sin(Math.PI * q) * 0.32 : 0);
    if (grainOn && now - lastGrain >= GRAIN_MS) {
      lastGrain = now;
      pageGrain.paint(grain);
    }
    note();
  }

  return new Promise(function (resolve, reject) {
    function onKey(e) { if (e.key === 'Escape') skip(); }
    function skip() {
      if (skipping || finished) return;
      skipping = { from: t, at: clock.now(), frames: 0 };
      note();
    }
    function finish() {
      finished = true;
      note();
      document.removeEventListener('keydown', onKey, true);
      introHook.skip = function () {};
      var out = layer;
      if (out) {
        out.classList.add('out');
        clock.setTimeout(function () { if (layer === out) cleanup(); }, OUT_MS + 30);
      }
      resolve();
    }
    function frame() {
      if (finished || !layer) return;
      try {
        var now = clock.now();
        if (skipping) {
          skipping.frames++;
          var q = clamp((now - skipping.at) / SKIP_MS, 0, 1);
          t = skipping.from + (END - skipping.from) * (1 - Math.pow(1 - q, 3));
          if (q >= 1) t = END;
        } else {
          t = Math.min(END, t + Math.min(MAX_STEP, Math.max(0, now - last) / 1000) * RATE);
        }
        last = now;
        render(now);
        if (t >= END) { finish(); return; }
        clock.frame(frame);
      } catch (e) {
        finished = true;
        document.removeEventListener('keydown', onKey, true);
        reject(e);
      }
    }
    layer.addEventListener('pointerdown', function (e) { e.stopPropagation(); skip(); });
    document.addEventListener('keydown', onKey, true);
    introHook.skip = skip;
    render(last);
    clock.frame(frame);
  });
}

export { cleanup as introCleanup, curves as introCurves, spot as introSpot };
