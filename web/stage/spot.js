/* Tavrin singer spotlight: while a singer is spotlit a veil dims the page and a
   highlight canvas over the stage shows that singer alone, lifted whole out of
   the picture. The singer's pixels are found by composing the same frame three
   more times with only that singer, painted flat red, then green, then green
   again: where the two green passes differ the scene itself is moving (skipped),
   where red and green differ the singer is visible (copied from the real frame),
   and the pixels next to the singer become an outline in the singer's colour. */
import * as PXH from '../art/px.js';
import * as U from '../core/util.js';
import * as P from '../core/widgets.js';

var SW = 380, SH = 118;

// Builds the highlight pixels from the real frame and the three passes (ImageData.data arrays).
// Returns the number of singer pixels.
function highlight(out, real, red, green1, green2, colour) {
  var n = SW * SH, mask = new Uint8Array(n), count = 0, i, p;
  for (i = 0; i < n; i++) {
    p = i * 4;
    var moving = Math.abs(green1[p] - green2[p]) + Math.abs(green1[p + 1] - green2[p + 1]) + Math.abs(green1[p + 2] - green2[p + 2]) > 12;
    if (moving) { mask[i] = 2; continue; }
    var diff = Math.abs(red[p] - green1[p]) + Math.abs(red[p + 1] - green1[p + 1]) + Math.abs(red[p + 2] - green1[p + 2]);
    if (diff > 40) { mask[i] = 1; count++; }
  }
  var c = PXH.rgb(colour);
  for (i = 0; i < n; i++) {
    p = i * 4;
    if (mask[i] === 1) {
      out[p] = real[p]; out[p + 1] = real[p + 1]; out[p + 2] = real[p + 2]; out[p + 3] = 255;
      continue;
    }
    var x = i % SW, y = (i - x) / SW;
    var edge = mask[i] === 0 && ((x > 0 && mask[i - 1] === 1) || (x < SW - 1 && mask[i + 1] === 1) ||
      (y > 0 && mask[i - SW] === 1) || (y < SH - 1 && mask[i + SW] === 1));
    if (edge) { out[p] = c[0]; out[p + 1] = c[1]; out[p + 2] = c[2]; out[p + 3] = 255; }
    else out[p + 3] = 0;
  }
  return count;
}

// hero: the page; composeInto(ctx, opts) composes the current frame with extra options.
function makeSpotlight(hero, stageCanvas, composeInto, rm) {
  var veil = hero.layers.spotVeil, hl = hero.layers.spotHighlight;
  hl.width = SW; hl.height = SH;
  var passes = [0, 1, 2].map(function () { return PXH.canvas(SW, SH); });
  var hctx = hl.getContext('2d');
  var out = hctx.createImageData(SW, SH);
  var shown = -1;
  var last = { pixels: 0 };

  function place() {
    var r = P.rectIn(hero.root, hero.regions.stage);
    P.setStyle(hl, 'left', r.x + 'px');
    P.setStyle(hl, 'top', r.y + 'px');
    P.setStyle(hl, 'width', r.w + 'px');
    P.setStyle(hl, 'height', r.h + 'px');
  }
  function show(i) {
    if (i === shown) return;
    shown = i;
    if (i < 0) {
      veil.classList.remove('on');
      hl.classList.remove('on');
      P.setStyle(hl, 'filter', '');
      veil.hidden = true;
      hl.hidden = true;
      return;
    }
    place();
    hl.style.setProperty('--spot', U.VC[i]);
    veil.hidden = false;
    hl.hidden = false;
    // restart the entrance each time a singer is picked
    hl.classList.remove('on');
    void hl.offsetWidth;
    veil.classList.add('on');
    hl.classList.add('on');
  }
  // Rebuilds the highlight for singer i from the frame just composed (only when that picture
  // changed), and steps its pulse: one glow every 2.4 s, moved on the stage beat in ten steps.
  var builtFor = '', pulse = -1;
  function draw(i, pictureKey, t) {
    show(i);
    if (i < 0) { builtFor = ''; pulse = -1; return; }
    var p = rm && rm() ? 0 : Math.floor(((t || 0) % 2400) / 240);
    if (p !== pulse) {
      pulse = p;
      var a = 0.5 - 0.5 * Math.cos(p / 10 * Math.PI * 2);
      P.setStyle(hl, 'filter', 'drop-shadow(0 0 ' + (3 + a).toFixed(1) + 'px ' + U.VC[i] + ') drop-shadow(0 0 ' + (10 + 6 * a).toFixed(1) +
        'px ' + U.VC[i] + ') brightness(' + (1.1 + 0.08 * a).toFixed(2) + ')');
    }
    var key = i + '|' + pictureKey;
    if (key === builtFor) return;
    builtFor = key;
    var cols = ['#ff0000', '#00ff00', '#00ff00'];
    var data = passes.map(function (cv, k) {
      var ctx = cv.getContext('2d');
      ctx.clearRect(0, 0, SW, SH);
      composeInto(ctx, { only: i, flat: cols[k] });
      return ctx.getImageData(0, 0, SW, SH).data;
    });
    var real = stageCanvas.getContext('2d').getImageData(0, 0, SW, SH).data;
    last.pixels = highlight(out.data, real, data[0], data[1], data[2], U.VC[i]);
    hctx.putImageData(out, 0, 0);
  }
  return { draw: draw, show: show, last: last, get shown() { return shown; } };
}

export { makeSpotlight, highlight as spotHighlight };
