/* Tavrin film grain and logo halo, made to cost next to nothing while the page
   idles: the grain is a set of 128 x 128 tiles made once (and again only when
   the late-night wear makes the grain heavier) and shown as the repeating
   background of one layer, so a grain change is a swap of that background
   instead of a full-window canvas redraw; the halo is drawn once into a canvas
   and only its opacity moves. The page's grain (pageGrain) follows the UI setting
   and the wear; the intro and the ticket paint its current tile too. */
import * as U from './util.js';
import { store } from './store.js';
import { bridge } from './bridge.js';

var TILE = 128;
var TILES = 8;

// layer: the element covering the root whose background shows the grain.
function makeGrain(layer, wear) {
  var rnd = U.xorshift((Math.random() * 4294967296) >>> 0);
  var tiles = [];      // canvases
  var urls = [];       // their CSS url() values
  var strength = null; // the alphas the tiles were made with
  var shown = -1;

  function key(w) { var g = U.grainStrength(w); return Math.round(22 * g) + '/' + Math.round(13 * g); }
  function make(w) {
    strength = key(w);
    tiles = []; urls = [];
    for (var k = 0; k < TILES; k++) {
      var c = document.createElement('canvas');
      c.width = TILE; c.height = TILE;
      var ctx = c.getContext('2d');
      var img = ctx.createImageData(TILE, TILE);
      U.fillGrain(img.data, rnd, w);
      ctx.putImageData(img, 0, 0);
      tiles.push(c);
      urls.push('url("' + c.toDataURL('image/png') + '")');
    }
    shown = -1;
  }
  function show(k) {
    shown = k;
    layer.style.backgroundImage = urls[k];
  }
  make(wear);

  return {
    // The next grain picture: another tile of the set (new tiles first if the wear changed it).
    next: function (w) {
      if (key(w) !== strength) make(w);
      var k = shown < 0 ? 0 : (shown + 1 + Math.floor(rnd() * (TILES - 1))) % TILES;
      show(k);
    },
    // Same picture again, remade only when the wear changed the grain's strength.
    refresh: function (w) {
      if (key(w) !== strength) make(w);
      show(shown < 0 ? 0 : shown);
    },
    clear: function () { shown = -1; layer.style.backgroundImage = 'none'; },
    // Paints the current tile as a repeating pattern over another canvas (intro, ticket).
    paint: function (canvas) {
      var ctx = canvas.getContext('2d');
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      ctx.fillStyle = ctx.createPattern(tiles[shown < 0 ? 0 : shown], 'repeat');
      ctx.fillRect(0, 0, canvas.width, canvas.height);
    },
    current: function () { return shown; }
  };
}

// The logo's backlight: the warm glow and the blurred sign drawn once, at twice the
// size for sharpness when the page is zoomed. Returns the canvas that replaces the SVG;
// it is drawn again once the sign's font has loaded, if it was not there yet.
function makeHalo(svgEl) {
  var c = document.createElement('canvas');
  c.width = 300; c.height = 100;
  c.setAttribute('class', svgEl.getAttribute('class'));
  c.setAttribute('aria-hidden', 'true');
  drawHalo(c);
  svgEl.parentNode.replaceChild(c, svgEl);
  if (document.fonts && document.fonts.check && !document.fonts.check('33px Limelight')) {
    document.fonts.load('33px Limelight').then(function () { drawHalo(c); }, function () {});
  }
  return c;
}
function drawHalo(c) {
  var ctx = c.getContext('2d');
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, c.width, c.height);
  ctx.scale(2, 2);
  var g = ctx.createRadialGradient(75, 27.5, 0, 75, 27.5, 74);
  g.addColorStop(0, 'rgba(255,207,112,0.55)');
  g.addColorStop(0.6, 'rgba(232,160,64,0.16)');
  g.addColorStop(1, 'rgba(232,160,64,0)');
  ctx.save();
  ctx.translate(75, 27);
  ctx.scale(1, 22 / 74);
  ctx.translate(-75, -27);
  ctx.fillStyle = g;
  ctx.beginPath();
  ctx.arc(75, 27, 74, 0, Math.PI * 2);
  ctx.fill();
  ctx.restore();
  ctx.font = '33px Limelight, "Tavrin Symbols"';
  ctx.textAlign = 'center';
  ctx.fillStyle = ctx.strokeStyle = '#ffb84a';
  ctx.lineWidth = 2.5;
  if ('filter' in ctx) ctx.filter = 'blur(2.2px)';
  else { ctx.shadowColor = '#ffb84a'; ctx.shadowBlur = 6; }
  ctx.fillText('Tavrin', 75, 36);
  ctx.strokeText('Tavrin', 75, 36);
  ctx.filter = 'none';
  ctx.shadowBlur = 0;
}

// The page's grain on its layer (the shell attaches the layer when it builds the page).
var layer = null, grainSet = null;
function wear() { return store.get('wear'); }
function tiles() {
  if (!grainSet) grainSet = makeGrain(layer, wear());
  return grainSet;
}
var pageGrain = {
  attach: function (el) { layer = el; },
  on: function () { return store.ui.grain; },
  // The next grain picture (another tile of the set).
  frame: function () {
    if (!store.ui.grain || !layer) return;
    tiles().next(wear());
  },
  // The same picture, remade only when the wear changed its strength.
  refresh: function () {
    if (store.ui.grain && grainSet) grainSet.refresh(wear());
  },
  set: function (on) {
    store.setUi('grain', !!on);
    bridge.call('setUi', 'grain', !!on);
    if (on) pageGrain.frame();
    else if (grainSet) grainSet.clear();
  },
  // Paints the current tile over another canvas, when the grain is on.
  paint: function (canvas) {
    if (store.ui.grain && canvas && layer) tiles().paint(canvas);
  }
};

export { makeGrain, makeHalo, pageGrain };
