/* Tavrin shared page widgets: element building, text writes that skip
   unchanged text, gestures, pointer drags that survive the page zoom,
   the arrow-key stepper, the popover system and the popover slider. */
import * as U from './util.js';
import { store } from './store.js';

function el(tag, attrs, kids) {
  var e = document.createElement(tag);
  if (attrs) Object.keys(attrs).forEach(function (k) {
    var v = attrs[k];
    if (v === undefined || v === null || v === false) return;
    if (k === 'class') e.className = v;
    else if (k === 'text') e.textContent = v;
    else if (k === 'html') e.innerHTML = v;
    else if (k.slice(0, 2) === 'on' && typeof v === 'function') e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v === true ? '' : v);
  });
  if (kids) [].concat(kids).forEach(function (c) {
    if (c === null || c === undefined || c === false) return;
    e.appendChild(typeof c === 'string' ? document.createTextNode(c) : c);
  });
  return e;
}

// Readouts write the DOM only when their text changes.
function setText(e, text) {
  text = String(text);
  if (e.__tvrText !== text) { e.__tvrText = text; e.textContent = text; }
}
function setClass(e, cls, on) {
  on = !!on;
  var key = '__tvrC_' + cls;
  if (e[key] !== on) { e[key] = on; e.classList.toggle(cls, on); }
}
function setAttr(e, name, value) {
  value = String(value);
  var key = '__tvrA_' + name;
  if (e[key] !== value) { e[key] = value; e.setAttribute(name, value); }
}
function setHidden(e, hidden) {
  hidden = !!hidden;
  if (e.hidden !== hidden) e.hidden = hidden;
}
function setStyle(e, prop, value) {
  var key = '__tvrS_' + prop;
  if (e[key] !== value) { e[key] = value; e.style.setProperty(prop, value); }
}

function gesture(id, action) { store.gesture(id, action); }
function setParam(id, value) {
  gesture(id, function () { store.set(id, value); });
}

// ---- hit-testing ------------------------------------------------------
// Every pointer position a view uses goes through these helpers: the page may be
// zoomed by the window size setting, and depending on the engine element
// rectangles come either in rendered or in layout pixels while pointer
// coordinates are always rendered. pointerFactor maps pointer to rectangle space.
function pointerFactor() {
  var plug = document.querySelector('.plug');
  if (!plug) return 1;
  var zoom = parseFloat(document.documentElement.style.zoom) || 1;
  var rectW = plug.getBoundingClientRect().width;
  var layoutW = plug.offsetWidth || 980;
  var rectScale = rectW / layoutW;
  var f = zoom / (rectScale || 1);
  return Math.abs(f - 1) < 0.01 ? 1 : f;
}
// Layout size of an element (CSS pixels of the unzoomed 980-wide page).
function layoutSize(elem) {
  if (typeof elem.offsetWidth === 'number') return { w: elem.offsetWidth, h: elem.offsetHeight };
  var r = elem.getBoundingClientRect(), plug = document.querySelector('.plug');
  var k = plug ? (plug.offsetWidth || 980) / (plug.getBoundingClientRect().width || 1) : 1;
  return { w: r.width * k, h: r.height * k };
}
// The pointer of an event in the element's own layout pixels, origin at its top left
// (the root when no element is given): { x, y, w, h } with w and h the element's size.
function localPoint(ev, elem) {
  elem = elem || document.querySelector('.plug') || document.documentElement;
  var f = pointerFactor();
  var r = elem.getBoundingClientRect();
  var size = layoutSize(elem);
  var kx = size.w / (r.width || 1), ky = size.h / (r.height || 1);
  return { x: (ev.clientX / f - r.left) * kx, y: (ev.clientY / f - r.top) * ky, w: size.w, h: size.h };
}
// The pointer in a canvas's own pixels (a stage canvas of 380 x 118 shown larger).
function canvasPoint(ev, canvas) {
  var p = localPoint(ev, canvas);
  return { x: p.x * canvas.width / (p.w || 1), y: p.y * canvas.height / (p.h || 1) };
}
function fraction(ev, elem, vertical) {
  var p = localPoint(ev, elem);
  var f = vertical ? 1 - p.y / (p.h || 1) : p.x / (p.w || 1);
  return U.clamp(f, 0, 1);
}
// Layout rectangle of an element inside the root (unaffected by the page zoom).
function rectIn(rootEl, e) {
  var x = 0, y = 0, n = e;
  while (n && n !== rootEl) { x += n.offsetLeft; y += n.offsetTop; n = n.offsetParent; }
  return { x: x, y: y, w: e.offsetWidth, h: e.offsetHeight };
}

// Capture the pointer and report the fraction of the element under it.
function drag(elem, opts) {
  elem.addEventListener('pointerdown', function (ev) {
    if (ev.button !== 0) return;
    ev.preventDefault();
    try { elem.setPointerCapture(ev.pointerId); } catch (e) { /* synthetic pointers */ }
    var live = true;
    if (opts.start) opts.start(ev);
    opts.move(fraction(ev, elem, opts.vertical), ev);
    function move(e) { if (live) opts.move(fraction(e, elem, opts.vertical), e); }
    function up() {
      if (!live) return;
      live = false;
      elem.removeEventListener('pointermove', move);
      elem.removeEventListener('pointerup', up);
      elem.removeEventListener('pointercancel', up);
      elem.removeEventListener('lostpointercapture', up);
      if (opts.end) opts.end();
    }
    elem.addEventListener('pointermove', move);
    elem.addEventListener('pointerup', up);
    elem.addEventListener('pointercancel', up);
    elem.addEventListener('lostpointercapture', up);
  });
}

function arrowStepper(elem, fn) {
  elem.addEventListener('keydown', function (ev) {
    var d = ev.key === 'ArrowUp' || ev.key === 'ArrowRight' ? 1 : ev.key === 'ArrowDown' || ev.key === 'ArrowLeft' ? -1 : 0;
    if (!d) return;
    ev.preventDefault();
    fn(d, ev);
  });
}

// ---- popovers ---------------------------------------------------------
var pops = {};
var openId = null;
var beforeOpen = [];
var Pop = {
  register: function (id, elem, opener, hooks) {
    pops[id] = { el: elem, opener: opener || null, hooks: hooks || {} };
    elem.classList.add('pop');
    // which popover this is, for scripts that only see the page (the editor's tests)
    elem.setAttribute('data-pop', id);
    elem.hidden = true;
    // Clicks inside a popover never reach the page behind it.
    elem.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    elem.addEventListener('click', function (e) { e.stopPropagation(); });
    if (opener) {
      opener.setAttribute('aria-expanded', 'false');
      opener.addEventListener('click', function (e) {
        e.stopPropagation();
        if (openId === id) Pop.closeAll(); else Pop.open(id);
      });
    }
  },
  open: function (id) {
    var p = pops[id];
    if (!p) return;
    Pop.closeAll();
    beforeOpen.forEach(function (fn) { try { fn(id); } catch (e) { console.error('[TVR] popover hook', e); } });
    openId = id;
    p.el.hidden = false;
    if (p.opener) { p.opener.classList.add('on'); p.opener.setAttribute('aria-expanded', 'true'); }
    if (p.hooks.open) p.hooks.open();
  },
  close: function (id) {
    var p = pops[id];
    if (!p || openId !== id) return;
    openId = null;
    p.el.hidden = true;
    if (p.opener) { p.opener.classList.remove('on'); p.opener.setAttribute('aria-expanded', 'false'); }
    if (p.hooks.close) p.hooks.close();
  },
  closeAll: function () { if (openId) Pop.close(openId); },
  isOpen: function (id) { return id === undefined ? openId !== null : openId === id; },
  current: function () { return openId; },
  onBeforeOpen: function (fn) { beforeOpen.push(fn); }
};

// ---- popover slider ---------------------------------------------------
// opts: id | ids() , lo, hi, fmt(v), reset, step, label
function Slider(opts) {
  var lo = opts.lo, hi = opts.hi, step = opts.step || 0;
  var ids = opts.ids || function () { return [opts.id]; };
  var bipolar = lo < 0;
  var fill = el('div', { class: 'sl-fill' });
  var thumb = el('div', { class: 'sl-thumb' });
  var track = el('div', { class: 'sl-track' + (bipolar ? ' bipolar' : '') }, [fill, thumb]);
  var readout = el('span', { class: 'sl-read' });
  var root = el('div', {
    class: 'slider', role: 'slider', tabindex: '0', 'aria-label': opts.label || opts.id,
    'aria-valuemin': lo, 'aria-valuemax': hi
  }, [track, readout]);
  var dragging = false;

  function current() {
    var v = store.get(ids()[0]);
    return v === undefined ? opts.reset : Number(v);
  }
  function show(v) {
    var f = (U.clamp(v, lo, hi) - lo) / (hi - lo);
    if (bipolar) {
      var c = (0 - lo) / (hi - lo);
      setStyle(fill, 'left', (Math.min(f, c) * 100).toFixed(2) + '%');
      setStyle(fill, 'width', (Math.abs(f - c) * 100).toFixed(2) + '%');
    } else {
      setStyle(fill, 'left', '0%');
      setStyle(fill, 'width', (f * 100).toFixed(2) + '%');
    }
    setStyle(thumb, 'left', (f * 100).toFixed(2) + '%');
    var t = opts.fmt(v);
    setText(readout, t);
    setAttr(root, 'aria-valuenow', v);
    setAttr(root, 'aria-valuetext', t);
  }
  function send(v) {
    v = U.quantise(v, lo, hi, step);
    ids().forEach(function (id) { if (store.get(id) !== v) store.set(id, v); });
    show(v);
  }
  function inGesture(fn) {
    var list = ids();
    list.forEach(function (id) { store.begin(id); });
    try { fn(); } finally { list.forEach(function (id) { store.end(id); }); }
  }
  var gIds = null;
  drag(track, {
    start: function () {
      // The press prevents the browser's own focus change (no text selection while dragging),
      // so the slider takes the focus itself: the arrow keys work at once, nothing scrolls.
      root.focus({ preventScroll: true });
      dragging = true;
      gIds = ids();
      gIds.forEach(function (id) { store.begin(id); });
    },
    move: function (f) { send(lo + f * (hi - lo)); },
    end: function () {
      dragging = false;
      (gIds || []).forEach(function (id) { store.end(id); });
      gIds = null;
    }
  });
  track.addEventListener('dblclick', function () { inGesture(function () { send(opts.reset); }); });
  arrowStepper(root, function (d, ev) {
    var s = U.arrowStep(lo, hi, step, ev.shiftKey);
    inGesture(function () { send(current() + d * s); });
  });
  return {
    el: root,
    refresh: function () { if (!dragging) show(current()); },
    isDragging: function () { return dragging; }
  };
}

export {
  el, setText, setClass, setAttr, setStyle, setHidden, gesture, setParam, drag, arrowStepper,
  fraction, localPoint, canvasPoint, pointerFactor, rectIn, Pop, Slider
};
