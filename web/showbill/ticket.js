/* Tavrin ticket stub: the small preview in the SAVE popover (a cream ticket
   with the show's name, the six singers and the key) and the printed stub,
   a 1080 x 1350 picture drawn on a canvas: a cream ticket tilted on a dark
   ground, with a red band, the name, the six singers at print size, their
   parts, a tear line, the key and the stub's number, under the film grain.
   info is ticketInfo(...) of model.js. */
import * as P from '../core/widgets.js';
import * as U from '../core/util.js';
import * as E from '../stage/engine.js';
import * as PXH from '../art/px.js';
import * as M from './model.js';
import { clock } from '../core/clock.js';
import { pageGrain } from '../core/grain.js';
var el = P.el;

var W = 1080, H = 1350, TW = 860, TH = 960, TILT = -2 * Math.PI / 180;
var PRINT_SCALE = 120 / 440, PRINT_ZOOM = 2.2;
var CREAM = '#f3e3bf', INK = '#2a1410', RED = '#b3202c', FADED = '#a8987e';
var FONT_SYM = ', "Tavrin Symbols"';

// ---- the preview ---------------------------------------------------------------------------
// Six singer canvases 44 px high: the ticket sprites (48 px) with their empty top and bottom
// rows trimmed, so the pixels stay whole.
function trimmed(sprite) {
  var h = 44, w = sprite.width;
  var d = sprite.getContext('2d').getImageData(0, 0, w, sprite.height).data;
  var first = sprite.height;
  for (var i = 3; i < d.length; i += 4) if (d[i] > 0) { first = Math.floor((i - 3) / 4 / w); break; }
  var top = Math.min(first, sprite.height - h);
  var cv = PXH.canvas(w, h);
  cv.getContext('2d').drawImage(sprite, 0, -top);
  return cv;
}
function makePreview(sets) {
  var pics = { base: sets.ticket.base.map(trimmed), dim: sets.ticket.dim.map(trimmed) };
  var name = el('div', { class: 'tk-name' });
  var cells = [];
  var row = el('div', { class: 'tk-cast' });
  for (var i = 0; i < 6; i++) {
    var cv = PXH.canvas(pics.base[i].width, 44);
    var who = el('span', { class: 'tk-who' }), iv = el('span', { class: 'tk-iv' });
    var cell = el('div', { class: 'tk-singer', style: '--vc:' + U.VC[i] }, [cv, who, iv]);
    cells.push({ cell: cell, cv: cv, who: who, iv: iv, drawn: '' });
    row.appendChild(cell);
  }
  var key = el('span', { class: 'tk-key' }), no = el('span', { class: 'tk-no' });
  var ticket = el('div', { class: 'tk' }, [
    el('div', { class: 'tk-band' }, [el('span', { text: 'TAVRIN' }), el('span', { text: 'ADMIT SIX' })]),
    name, row,
    el('div', { class: 'tk-foot' }, [key, no])
  ]);
  function update(info, number) {
    P.setText(name, info.name);
    info.singers.forEach(function (s, i) {
      var c = cells[i], tint = s.on ? 'base' : 'dim';
      if (c.drawn !== tint) {
        c.drawn = tint;
        var x = c.cv.getContext('2d');
        x.clearRect(0, 0, c.cv.width, c.cv.height);
        x.drawImage(pics[tint][i], 0, 0);
      }
      P.setClass(c.cell, 'off', !s.on);
      P.setText(c.who, s.name);
      P.setText(c.iv, s.text);
    });
    P.setText(key, 'KEY ' + info.key + ' \u00b7 HUM ' + info.hum + '%');
    P.setText(no, M.stubText(number));
  }
  return { el: ticket, update: update };
}

// ---- the printed stub ----------------------------------------------------------------------
var printSprites = null;
function printSet(sets) {
  if (printSprites) return printSprites;
  var base = E.resolve(E.TICKET_TINTS.base), dim = E.resolve(E.TICKET_TINTS.dim);
  printSprites = { base: [], dim: [] };
  for (var i = 0; i < 6; i++) {
    var sp = sets.raster(i, PRINT_SCALE);
    printSprites.base.push(E.toCanvas(E.paint(sp, base, 0)));
    printSprites.dim.push(E.toCanvas(E.paint(sp, dim, 0)));
  }
  return printSprites;
}

// Text with a fixed letter spacing, drawn a character at a time (the same in every engine).
function spaced(ctx, text, x, y, spacing, align) {
  var chars = Array.from(text), w = 0;
  chars.forEach(function (c, i) { w += ctx.measureText(c).width + (i < chars.length - 1 ? spacing : 0); });
  var cx = align === 'right' ? x - w : align === 'center' ? x - w / 2 : x;
  ctx.textAlign = 'left';
  chars.forEach(function (c) { ctx.fillText(c, cx, y); cx += ctx.measureText(c).width + spacing; });
  return w;
}

function fontsReady(ms) {
  if (!document.fonts || !document.fonts.load) return Promise.resolve();
  var faces = ['56px VT323', '92px "Abril Fatface"'];
  var all = Promise.all(faces.map(function (f) { return document.fonts.load(f).catch(function () {}); }));
  return Promise.race([all, new Promise(function (res) { clock.setTimeout(res, ms); })]);
}

// The ticket itself, upright, on its own canvas (so the notches can be punched through).
function drawTicket(sets, info, number) {
  var cv = PXH.canvas(TW, TH), c = cv.getContext('2d');
  c.imageSmoothingEnabled = false;
  c.fillStyle = CREAM;
  c.fillRect(0, 0, TW, TH);
  // a faint inner rule
  c.strokeStyle = 'rgba(122, 42, 32, 0.35)';
  c.lineWidth = 2;
  c.strokeRect(18, 114, TW - 36, TH - 132);

  // the band
  c.fillStyle = RED;
  c.fillRect(0, 0, TW, 96);
  c.fillStyle = '#ffe7b0';
  c.font = '56px VT323' + FONT_SYM;
  c.textBaseline = 'middle';
  spaced(c, 'TAVRIN', 44, 50, 8, 'left');
  spaced(c, 'ADMIT SIX', TW - 44, 50, 8, 'right');

  // the name, as large as fits
  c.textBaseline = 'alphabetic';
  c.fillStyle = INK;
  var size = 92;
  for (; size > 41; size--) {
    c.font = size + 'px "Abril Fatface"' + FONT_SYM;
    if (c.measureText(info.name).width <= 772) break;
  }
  c.font = size + 'px "Abril Fatface"' + FONT_SYM;
  c.textAlign = 'center';
  c.fillText(info.name, TW / 2, 206);
  c.font = '38px VT323' + FONT_SYM;
  c.fillStyle = '#7a2a20';
  c.fillText('A SIX-VOICE HARMONY SHOW \u00b7 ' + info.engine, TW / 2, 256);

  // the six singers in a dark panel, twice and a bit their print size
  var px = 44, py = 276, pw = 772, ph = 330, col = pw / 6;
  c.fillStyle = '#1a0f12';
  c.fillRect(px, py, pw, ph);
  c.fillStyle = 'rgba(232, 194, 106, 0.08)';
  for (var y = py; y < py + ph; y += 6) c.fillRect(px, y, pw, 1);
  var spr = printSet(sets);
  info.singers.forEach(function (s, i) {
    var img = (s.on ? spr.base : spr.dim)[i];
    var w = Math.round(img.width * PRINT_ZOOM), h = Math.round(img.height * PRINT_ZOOM);
    var cx = px + col * (i + 0.5);
    var floor = py + ph - 30;
    c.fillStyle = s.on ? U.VC[i] : '#4a4448';
    c.fillRect(Math.round(cx - 46), floor, 92, 8);
    c.drawImage(img, Math.round(cx - w / 2), floor + 6 - h, w, h);
  });

  // the parts, three to a row
  c.font = '46px VT323' + FONT_SYM;
  c.textAlign = 'left';
  info.singers.forEach(function (s, i) {
    var x = px + (i % 3) * (pw / 3) + 8, y = py + ph + 62 + Math.floor(i / 3) * 52;
    c.fillStyle = s.on ? INK : FADED;
    c.fillText(s.name, x, y);
    c.fillStyle = s.on ? RED : FADED;
    c.fillText(s.text, x + 150, y);
  });

  // the tear line with its two punched notches
  var ty = 760;
  c.strokeStyle = 'rgba(42, 20, 16, 0.55)';
  c.lineWidth = 3;
  c.setLineDash([14, 10]);
  c.beginPath();
  c.moveTo(34, ty);
  c.lineTo(TW - 34, ty);
  c.stroke();
  c.setLineDash([]);
  c.globalCompositeOperation = 'destination-out';
  [0, TW].forEach(function (x) { c.beginPath(); c.arc(x, ty, 22, 0, 2 * Math.PI); c.fill(); });
  c.globalCompositeOperation = 'source-over';

  // the key and the number
  c.font = '44px VT323' + FONT_SYM;
  c.fillStyle = INK;
  c.textAlign = 'left';
  c.fillText('KEY ' + info.key + ' \u00b7 HUM ' + info.hum + '%', 44, 836);
  c.textAlign = 'right';
  c.fillStyle = RED;
  c.fillText(M.stubText(number), TW - 44, 836);
  // the footer
  c.font = '30px VT323' + FONT_SYM;
  c.textAlign = 'center';
  c.fillStyle = '#7a5a40';
  spaced(c, '\u2726 TAVRIN \u2726', TW / 2, 906, 6, 'center');
  return cv;
}

// The printed stub: resolves with the 1080 x 1350 canvas once the fonts are there.
function render(sets, info, number) {
  return fontsReady(1500).then(function () {
    var cv = PXH.canvas(W, H), c = cv.getContext('2d');
    var g = c.createRadialGradient(W / 2, H * 0.45, 40, W / 2, H / 2, H * 0.75);
    g.addColorStop(0, '#3a1a20');
    g.addColorStop(1, '#070405');
    c.fillStyle = g;
    c.fillRect(0, 0, W, H);
    var ticket = drawTicket(sets, info, number);
    c.save();
    // the tilt is drawn smooth; the pixel art inside the ticket was placed pixel-sharp
    c.imageSmoothingEnabled = true;
    c.translate(540, 650);
    c.rotate(TILT);
    c.shadowColor = 'rgba(0, 0, 0, 0.65)';
    c.shadowBlur = 48;
    c.shadowOffsetY = 20;
    c.drawImage(ticket, -TW / 2, -TH / 2);
    c.restore();
    if (pageGrain.on()) {
      var grain = PXH.canvas(W, H);
      pageGrain.paint(grain);
      c.drawImage(grain, 0, 0);
    }
    return cv;
  });
}

var SIZE = { w: W, h: H };

export { makePreview, render, SIZE };
