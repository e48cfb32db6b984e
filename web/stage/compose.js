/* Tavrin stage picture: composes one 380 x 118 frame of the stage from a view
   state (the stage view's, or a fresh one for a still). The `tv` stage is drawn here
   at full width (cyclorama, bulb sign, audience, floor and risers, singers with
   tint, bob, hop, droop, lean and floor reflections); any other show draws its
   scene frame between two drapes. Scene frames are cached per scene and redrawn
   only when the frame number, the lit singers, the hidden singer, the lean or
   the spotlight changed. */
import * as PXH from '../art/px.js';
import { Art } from '../art/tables.js';
import * as E from './engine.js';
import { K } from './scenes/kit.js';
import * as SK from '../strip/skins.js';

var PX = PXH.PX;
var SW = 380, SH = 118, O = 40;
var RISER = [0, -3, -6, -6, -3, 0];
var NSHOWS = 55;

function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }

// sets: the sprite sets of buildSets (engine.js).
function makeComposer(sets) {
  // ---- scenes by show index (a placeholder where a show has no scene yet) ---------------
  var byIndex = {};
  Art.all('scenes').forEach(function (rec) { if (rec.index >= 0 && rec.index < NSHOWS) byIndex[rec.index] = rec; });
  function scene(k) {
    k = clamp(Math.trunc(Number(k) || 0), 0, NSHOWS - 1);
    return byIndex[k] || (byIndex[k] = K.placeholder(k));
  }
  function skinOf(rec) {
    // a bank show wears the skin (and so the drapes) of a factory room, scene or stand-in
    if (rec.index >= 0) return SK.forShow(rec.index);
    var id = rec.pack ? SK.BANK_ROOM[rec.pack] : rec.id;
    return Art.get('skins', id) || Art.get('skins', 'lounge') || null;
  }

  // ---- the `tv` stage ----------------------------------------------------------------------
  var tvBg = null;
  function tvBackdrop() {
    if (tvBg) return tvBg;
    tvBg = PXH.canvas(SW, SH);
    var c = tvBg.getContext('2d');
    PX.vgrad(c, 0, 0, SW, 104, [[0, '#0f6a74'], [1, '#1fb0a8']]);
    for (var x = 0; x < SW; x += 10) PX.rect(c, x, 0, 5, 104, '#ffffff', 0.12);
    PX.rect(c, 0, 104, SW, 6, '#0b2a2e');
    return tvBg;
  }
  // The crowd's 30 fixed places: x = floor(r x 360), depth d = r.
  var places = (function () {
    var r = PXH.rngFrom('stage-crowd'), out = [];
    for (var k = 0; k < 30; k++) { var x = Math.floor(r() * 360); out.push({ k: k, x: x, d: r() }); }
    return out;
  })();
  var signCache = {};
  function signCanvas(text, phase, shown) {
    var key = text + '|' + phase + '|' + (shown ? 1 : 0);
    if (signCache[key]) return signCache[key];
    var cv = PXH.canvas(170, 18), c = cv.getContext('2d');
    var on = shown ? '#ffffff' : '#fff0a8';
    E.signPixels(text).forEach(function (p) {
      c.fillStyle = (p[0] + p[1] + phase) % 6 < 5 ? on : '#c89a3a';
      c.fillRect(p[0], p[1], 1, 1);
    });
    return (signCache[key] = cv);
  }
  function bulbRow(ctx, x0, x1, y, phase) {
    for (var m = 0, x = x0; x < x1; m++, x += 6) {
      ctx.fillStyle = (m + phase) % 3 === 0 ? '#fff0a8' : '#8a3a10';
      ctx.fillRect(x, y, 2, 2);
    }
  }

  // Where singer i stands on the `tv` stage and how it is painted.
  function tvSinger(view, i, t, tb, rm) {
    var show = view.show;
    var lit = view.isLit(i) || show > 0.35;
    var wear = view.wear;
    var tint = !lit ? 'dim' : show > 0.35 ? 'lit' : wear > 0.66 ? 'tired' : 'base';
    var lag = wear > 0.45 ? 2 * i : 0;
    var m = view.meter(i);
    var bob = rm || !lit || m < 0.04 ? 0 : ((tb + i + lag) % 4 < 2 ? 1 : 0) + (m > 0.7 ? 1 : 0);
    var hop = !rm && view.isHopping(i) && (t + i) % 3 < 2 ? 3 : 0;
    var droop = Math.round(wear * 2.4);
    return {
      lit: lit, tint: tint, frame: tint === 'dim' || tint === 'tired' ? 0 : tb % 5,
      x: O + 50 * i, y: 3 + RISER[i] - bob + (lit ? droop : 1) - hop
    };
  }
  function leanOf(view, i) {
    var s = view.spotlight;
    if (s < 0 || s === i || !view.lean) return 0;
    return (s > i ? 1 : -1) * view.lean;
  }

  function layersActive(o, view) {
    return view.show >= 0.03 && o.layers && (o.layers.behind.length || o.layers.front.length);
  }

  function composeTv(ctx, view, t, o) {
    var rm = o.rm, tb = o.tb !== undefined ? o.tb : rm ? 0 : Math.floor(t / 2);
    var n = Math.min(30, Math.max(0, view.crowd - 6 + (view.outro ? 6 : 0)));
    var spot = view.spotlight;
    var singers = [];
    for (var i = 0; i < 6; i++) {
      var s = tvSinger(view, i, t, tb, rm);
      s.lean = leanOf(view, i);
      s.drawn = i !== view.hidden && !(o.only >= 0 && i !== o.only);
      singers.push(s);
      if (o.positions) o.positions[i] = s.drawn ? { x: s.x, y: s.y, lit: s.lit, tint: s.tint } : null;
    }
    // everything the picture is made of: an unchanged key is an unchanged picture
    o.key = ['tv', tb, view.sign, n, spot, layersActive(o, view) ? t : ''].concat(singers.map(function (q) {
      return q.drawn ? [q.tint, q.frame, q.x, q.y, q.lean, q.lit ? 1 : 0].join(',') : '-';
    })).join('|');
    if (o.unless === o.key) return;
    ctx.drawImage(tvBackdrop(), 0, 0);
    // the bulb sign
    PX.rect(ctx, 103, 0, 174, 20, '#0a3a40');
    PX.rect(ctx, 103, 19, 174, 1, '#e8c26a');
    ctx.drawImage(signCanvas(view.sign || 'TAVRIN', tb % 6, !!view.sign), 105, 1);
    // the audience, farthest first
    var list = places.slice(0, n).sort(function (a, b) { return b.d - a.d || a.k - b.k; });
    list.forEach(function (p) {
      var y = Math.round(58 - 12 * p.d) - ((tb + p.k) % 4 < 2 ? 1 : 0);
      ctx.globalAlpha = 0.55 + 0.4 * (1 - p.d);
      ctx.drawImage(sets.clones[p.k % 6], p.x, y);
    });
    ctx.globalAlpha = 1;
    // the floor, its bulbs, then the risers with theirs
    PX.rect(ctx, 0, 110, SW, 8, '#c84a1a');
    bulbRow(ctx, 1, SW, 113, tb);
    for (i = 0; i < 6; i++) {
      var x0 = O + 50 * i, top = 110 + RISER[i];
      PX.rect(ctx, x0, top, 50, SH - top, '#e8641e');
      PX.rect(ctx, x0, top, 50, 1, '#ffb070');
      bulbRow(ctx, x0 + 2, x0 + 50, top + 2, tb + i);
    }
    layer(ctx, o, 'behind', view, t, true);
    for (i = 0; i < 6; i++) {
      var q = singers[i];
      if (!q.drawn) continue;
      var src = sets.stage[q.tint][i][q.frame];
      if (o.flat) src = E.flat(src, o.flat);
      src = E.leaned(src, q.lean);
      if (spot < 0 && !o.flat) E.reflect(ctx, src, q.x, q.y, sets.feet[i], 110 + RISER[i], q.lit ? 1 : 0.5);
      ctx.drawImage(src, q.x, q.y);
    }
    layer(ctx, o, 'front', view, t, true);
  }

  // ---- scene stages ------------------------------------------------------------------------
  var drapeCache = {};
  function drapes(rec) {
    var skin = skinOf(rec);
    var key = skin ? skin.id : 'none';
    if (drapeCache[key]) return drapeCache[key];
    var cv = PXH.canvas(SW, SH);
    var d = skin && skin.drapes ? skin.drapes : ['#6a1426', '#4a0c1a', '#2a0610'];
    E.drawDrapes(cv.getContext('2d'), d, skin && skin.trim ? skin.trim : '#c89a3a', SW, SH);
    return (drapeCache[key] = cv);
  }

  // Paint buffers for the six raw scene sprites: painted, then leaned.
  var w0 = Math.round(200 * 0.25), h0 = Math.round(440 * 0.25);
  function makeBufs() {
    return [0, 1, 2, 3, 4, 5].map(function () {
      return { img: new ImageData(w0, h0), base: PXH.canvas(w0, h0), lean: PXH.canvas(w0, h0) };
    });
  }
  var bufs = makeBufs();
  var flatRaster = {};
  // The silhouette of singer i as the scene draws it (figure and outline) in one colour.
  function flatSprite(rec, i, colour) {
    var key = i + '|' + (rec.V.outline ? 1 : 0) + '|' + colour;
    if (flatRaster[key]) return flatRaster[key];
    var img = E.paint(sets.rasters[i], { outline: rec.V.outline ? [0, 0, 0] : null, sparkle: null, blush: false });
    return (flatRaster[key] = E.flat(E.toCanvas(img), colour));
  }
  function resolved(rec) {
    if (!rec._V) { rec._V = E.resolve(rec.V); rec._Vdim = E.resolve(E.dimmed(rec.V)); }
    return rec;
  }
  function sceneSprites(rec, view, vt, o, into) {
    resolved(rec);
    var set = into || bufs;
    var out = [];
    for (var i = 0; i < 6; i++) {
      if (i === view.hidden || (o.only >= 0 && i !== o.only)) { out.push(null); continue; }
      var lean = leanOf(view, i);
      if (o.flat) { out.push(E.leaned(flatSprite(rec, i, o.flat), lean)); continue; }
      var lit = view.isLit(i) || view.show > 0.35;
      var b = set[i];
      E.paint(sets.rasters[i], lit ? rec._V : rec._Vdim, vt, b.img);
      b.base.getContext('2d').putImageData(b.img, 0, 0);
      if (!lean) { out.push(b.base); continue; }
      var lc = b.lean.getContext('2d');
      lc.clearRect(0, 0, w0, h0);
      lc.drawImage(E.leanCanvas(b.base, Math.abs(lean), lean > 0 ? 1 : -1), 0, 0);
      out.push(b.lean);
    }
    return out;
  }
  function litMask(view) {
    var m = 0;
    for (var i = 0; i < 6; i++) if (view.isLit(i) || view.show > 0.35) m |= 1 << i;
    return m;
  }

  var frames = {};     // scene id -> { cv, key }
  var scratch = PXH.canvas(300, SH);
  function frameKey(view, vt) { return [vt, litMask(view), view.hidden, view.lean, view.spotlight].join('|'); }
  function renderScene(rec, view, vt, o) {
    var spot = view.spotlight;
    var key = frameKey(view, vt);
    var entry = null, cv = scratch;
    if (o.cache) {
      entry = frames[rec.id] || (frames[rec.id] = { cv: PXH.canvas(300, SH), key: '' });
      if (entry.key === key) return entry.cv;
      cv = entry.cv;
    }
    var ctx = cv.getContext('2d');
    ctx.clearRect(0, 0, 300, SH);
    var singers = o.sprites || sceneSprites(rec, view, vt, o);
    var env = { bg: K.backdrop(rec), lit: litMask(view), spot: spot, flat: !!o.flat, view: view, feet: sets.feet };
    rec.render(ctx, PX, vt, singers, { w: 300, h: SH }, env);
    if (rec.reflect && spot < 0 && !o.flat) {
      for (var i = 0; i < 6; i++) {
        if (!singers[i]) continue;
        var p = rec.place(i, vt), f = rec.reflect(i);
        var lit = view.isLit(i) || view.show > 0.35;
        E.reflect(ctx, singers[i], p.x, f.top, sets.feet[i], f.floor, lit ? 1 : 0.45, SH);
      }
    }
    if (rec.post) rec.post(ctx, vt, env);
    if (entry) entry.key = key;
    return cv;
  }

  function glow(ctx, L) {
    var R = Math.round(30 + 50 * L);
    ctx.globalAlpha = 0.15 * L;
    ctx.fillStyle = '#ffe2a8';
    for (var y = -R; y <= R; y++) {
      var hw = Math.round(1.6 * Math.sqrt(R * R - y * y));
      if (58 + y >= 0 && 58 + y < SH && hw > 0) ctx.fillRect(190 - hw, 58 + y, hw * 2, 1);
    }
    ctx.globalAlpha = 1;
  }

  function composeScene(ctx, rec, view, t, o) {
    var vt = o.vt !== undefined ? o.vt : o.rm ? 3 : Math.floor(t * rec.fps / 8);
    if (o.positions) {
      for (var i = 0; i < 6; i++) {
        var p = rec.place(i, vt);
        o.positions[i] = rec.placeholder ? null : { x: O + p.x, y: p.y, lit: view.isLit(i) || view.show > 0.35 };
      }
    }
    var L = view.show;
    o.key = [rec.id, frameKey(view, vt), L > 0.03 ? t + ',' + L : ''].join('|');
    if (o.unless === o.key) return vt;
    ctx.clearRect(0, 0, SW, SH);
    ctx.drawImage(drapes(rec), 0, 0);
    ctx.drawImage(renderScene(rec, view, vt, o), O, 0);
    if (L > 0.03) {
      layer(ctx, o, 'behind', view, t, false);
      glow(ctx, L);
      layer(ctx, o, 'front', view, t, false);
    }
    return vt;
  }

  function layer(ctx, o, which, view, t, full) {
    var list = o.layers && o.layers[which];
    if (!list) return;
    for (var k = 0; k < list.length; k++) {
      try { list[k](ctx, { view: view, t: t, full: full, W: SW, H: SH }); }
      catch (e) { console.error('[TVR] stage layer ' + which, e); }
    }
  }

  // Composes show k's stage picture into ctx. o: { rm, vt, tb (fixed frames), cache (use the
  // scene frame cache), only and flat (one singer alone in one colour), layers, positions,
  // unless (a key: draw nothing when the picture's key is still this one) }; o.key is set to
  // the picture's key. Returns the scene frame number (the `tv` stage's is floor(t / 2)).
  function compose(ctx, k, view, t, o) {
    o = o || {};
    if (o.only === undefined) o.only = -1;
    var rec = scene(k);
    if (rec.full) {
      composeTv(ctx, view, t, o);
      return o.tb !== undefined ? o.tb : o.rm ? 0 : Math.floor(t / 2);
    }
    return composeScene(ctx, rec, view, t, o);
  }

  // The six painted sprites of show k's scene at frame vt, into a buffer set of the caller's
  // (makeBufs); compose takes them back as o.sprites (the stills paint and compose apart).
  function paintSprites(k, view, vt, into) {
    var rec = scene(k);
    return rec.full ? null : sceneSprites(rec, view, vt, { only: -1 }, into);
  }

  return {
    scene: scene, skinOf: skinOf, compose: compose, renderScene: renderScene, paintSprites: paintSprites, makeBufs: makeBufs,
    resetCache: function (id) { if (id) delete frames[id]; else frames = {}; },
    RISER: RISER, SW: SW, SH: SH, O: O
  };
}

export { makeComposer, SW, SH, RISER };
