/* Tavrin stage state: what the stage draws from, owned by the stage view and
   changed only through its setters. Every setter that changes something marks
   the state changed, so the stage clock knows a frame must be drawn even under
   reduced motion. Also imported by the Node tests. */

var SINGERS = 6;
var START = { crowd: 18, wear: 0.22 };

function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }
function num(v, dflt) { v = Number(v); return isFinite(v) ? v : dflt; }
function singer(i) {
  i = Math.trunc(num(i, -1));
  return i >= 0 && i < SINGERS ? i : -1;
}
// A set of singers as a 6-bit mask, from a mask, an array of flags or an array of indices.
function maskOf(v) {
  if (typeof v === 'number') return v & 63;
  if (!Array.isArray(v)) return 0;
  var m = 0;
  if (v.length === SINGERS && v.every(function (x) { return typeof x === 'boolean'; })) {
    v.forEach(function (on, i) { if (on) m |= 1 << i; });
  } else {
    v.forEach(function (i) { i = singer(i); if (i >= 0) m |= 1 << i; });
  }
  return m;
}

function makeState() {
  var s = {
    lit: 63, meters: [0, 0, 0, 0, 0, 0], show: 0, hopping: 0,
    crowd: START.crowd, wear: START.wear, outro: false, engine: 0, loop: false,
    sign: '', signUntil: 0, spotlight: -1, lean: 0, preview: -1, hidden: -1
  };
  var changed = true;
  var version = 0;
  function set(key, v) {
    if (s[key] === v) return false;
    s[key] = v;
    changed = true;
    version++;
    return true;
  }

  var S = {
    // ---- read ----
    get litMask() { return s.lit; },                 // bit i: singer i is lit (the tick's active set)
    isLit: function (i) { return (s.lit >> i & 1) === 1; },
    meter: function (i) { return s.meters[i] || 0; },  // singer i's meter 0 ... 1
    get show() { return s.show; },                   // Showstopper envelope 0 ... 1
    get hoppingMask() { return s.hopping; },         // bit i: singer i hops
    isHopping: function (i) { return (s.hopping >> i & 1) === 1; },
    get crowd() { return s.crowd; },                 // the crowd parameter (6 ... 36)
    get wear() { return s.wear; },                   // wear and tear 0 ... 1
    get outro() { return s.outro; },                 // Encore on Outro (encore = 3)
    get engine() { return s.engine; },               // engine index 0 ... 21
    get loop() { return s.loop; },                   // Soundcheck loop on
    get sign() { return s.sign; },                   // the sign text, '' for none
    get spotlight() { return s.spotlight; },         // spotlit singer, -1 for none
    get lean() { return s.lean; },                   // lean amount 0 ... 4 towards the spotlit singer
    get preview() { return s.preview; },             // previewed show, -1 for none
    get hidden() { return s.hidden; },               // singer left out of the picture, -1 for none
    get version() { return version; },               // grows with every change

    // ---- write ----
    setLit: function (set6) { return set('lit', maskOf(set6)); },
    setMeters: function (m) {
      var any = false;
      for (var i = 0; i < SINGERS; i++) {
        var v = clamp(num(m && m[i], 0), 0, 1);
        if (s.meters[i] !== v) { s.meters[i] = v; any = true; }
      }
      // Meters move the singers only through bobbing, which reduced motion turns off:
      // they count as a change of version, not as a reason to draw a still stage.
      if (any) version++;
      return any;
    },
    setShow: function (L) { return set('show', clamp(num(L, 0), 0, 1)); },
    setHopping: function (set6) { return set('hopping', maskOf(set6)); },
    setCrowd: function (n) { return set('crowd', num(n, START.crowd)); },
    setWear: function (w) { return set('wear', clamp(num(w, START.wear), 0, 1)); },
    setOutro: function (on) { return set('outro', !!on); },
    setEngine: function (e) { return set('engine', ((Math.trunc(num(e, 0)) % 22) + 22) % 22); },
    setLoop: function (on) { return set('loop', !!on); },
    // A sign shown for ms milliseconds from now (no ms: until cleared).
    setSign: function (text, ms, nowMs) {
      var a = set('sign', text ? String(text) : '');
      var until = text && ms > 0 ? num(nowMs, 0) + ms : 0;
      var b = set('signUntil', until);
      return a || b;
    },
    // Clears the sign, or only when it still reads the given text.
    clearSign: function (onlyIf) {
      if (onlyIf !== undefined && s.sign !== onlyIf) return false;
      var a = set('sign', '');
      set('signUntil', 0);
      return a;
    },
    // The first stage beat after a timed sign's end clears it.
    expireSign: function (nowMs) {
      if (s.sign && s.signUntil > 0 && nowMs >= s.signUntil) return S.clearSign();
      return false;
    },
    setSpotlight: function (i) { return set('spotlight', singer(i)); },
    setLean: function (n) { return set('lean', clamp(Math.round(num(n, 0)), 0, 4)); },
    setPreview: function (k) {
      k = Math.trunc(num(k, -1));
      return set('preview', k >= 0 ? k : -1);
    },
    setHidden: function (i) { return set('hidden', singer(i)); },

    // True when something the still picture shows changed since the last call
    // (the stage clock's question under reduced motion; meters do not count).
    takeChanged: function () { var c = changed; changed = false; return c; }
  };
  return S;
}

export { makeState, maskOf, START };
