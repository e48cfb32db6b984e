/* Tavrin showbill list: the popover under the preset window that lists every
   show as a still. A search field, the tabs (ALL, SIGNED, FACTORY, MINE, one
   per bank) and the tag chips filter it (listing in model.js decides what
   is listed); a card previews its show on the stage while hovered, loads it on
   a click or Enter, is signed with the pen, and can be dragged onto the stage,
   where a curtain brings the show on. Built by the showbill view
   (buildList(hero, sb); sb is the showbill view's shared state, see view.js). */
import * as P from '../core/widgets.js';
import * as M from './model.js';
import { clock } from '../core/clock.js';
import { bridge } from '../core/bridge.js';
import { moments } from '../core/moments.js';
import { reducedMotion as rm } from '../core/motion.js';
import { stage } from '../stage/view.js';
var el = P.el, setText = P.setText, setClass = P.setClass, setAttr = P.setAttr;
var CARD_W = 264, CARD_H = 82, DRAG_PX = 6, DROP_CURTAIN_MS = 1000, STAGGER_MS = 700;
var WIDTH = 560, SEARCH_MS = 200;

// Three handwritten signatures (drawn over a signed still, chosen by show mod 3), in the
// still's 264 x 82 box.
var SIGNATURES = [
  'M150 62c6-14 14-30 20-30 5 0-6 30-2 30 5 0 12-22 17-22 3 0-2 16 2 16 4 0 8-10 12-10 3 0 1 8 5 8 6 0 14-12 22-12 4 0 2 6 7 6 8 0 16-4 22-8',
  'M146 58c10-4 22-26 18-28-5-2-12 26-4 30 6 3 16-16 20-14 3 2-4 12 1 12 6 0 9-12 14-12 4 1-1 10 3 10 7 0 12-14 17-12 3 2 0 8 5 8 9 0 20-6 28-12M176 66c14 2 40 0 62-6',
  'M152 64c4-10 10-34 16-34 4 0-8 28-4 30 8 4 10-18 16-18 2 0 0 12 4 12 3 0 6-8 10-8 4 0 2 10 7 9 5-1 6-9 11-9 4 0 1 8 6 8 7 0 15-6 20-10M160 46c10 2 16 0 24-4'
];

function buildList(hero, sb) {
  var tab = 'all', query = '', tag = null;
  var cards = {};          // show index -> its card (kept, re-used on every fill)
  var staggerTimer = null;
  var drag = null, swallowClick = false;
  var stillsPending = [];  // cards waiting for the stills to be built
  var stillsAsked = false;

  // ---- the top bar -------------------------------------------------------------------------
  var search = el('input', {
    class: 'sb-search', type: 'text', placeholder: 'Search stills\u2026', 'aria-label': 'Search stills',
    spellcheck: 'false', autocomplete: 'off', maxlength: '60'
  });
  var close = el('button', { class: 'pop-x', 'aria-label': 'Close', text: '\u2715', onclick: function () { P.Pop.closeAll(); } });
  var tabDefs = [['all', 'ALL'], ['signed', 'SIGNED'], ['factory', 'FACTORY'], ['mine', 'MINE']]
    .concat(sb.banks.map(function (b) { return [b.id, b.tab, b.line]; }));
  var tabs = tabDefs.map(function (d) {
    var b = el('button', { class: 'chip sb-tab', text: d[1], title: d[2] || null, 'data-tab': d[0] });
    b.addEventListener('click', function () {
      if (tab === d[0]) return;
      tab = d[0];
      body.scrollTop = 0;  // a new tab starts at its top
      fill(true);
    });
    return b;
  });
  var chipRow = el('div', { class: 'sb-tags' });
  var chips = [];
  var body = el('div', { class: 'sb-body', role: 'list' });
  var pop = el('div', { class: 'pop pop-bill', role: 'dialog', 'aria-label': 'Showbill' }, [
    el('div', { class: 'sb-top' }, [el('div', { class: 'sb-row' }, [search, close]), el('div', { class: 'sb-tabs chips' }, tabs), chipRow]),
    body
  ]);
  hero.root.appendChild(pop);

  function buildChips() {
    chipRow.textContent = '';
    chips = M.allTags(sb.shows()).map(function (t) {
      var c = el('button', { class: 'chip sb-chip', text: t, 'data-tag': t });
      c.addEventListener('click', function () { tag = tag === t ? null : t; fill(false); });
      chipRow.appendChild(c);
      return c;
    });
  }

  // The list follows the query once typing settles (SEARCH_MS of the page clock after the last
  // key), not on every key: a fill redraws the whole list.
  var searchTimer = null;
  function searchNow() {
    clock.clearTimeout(searchTimer);
    searchTimer = null;
    if (query === search.value) return;
    query = search.value;
    fill(false);
  }
  search.addEventListener('input', function () {
    clock.clearTimeout(searchTimer);
    searchTimer = clock.setTimeout(searchNow, SEARCH_MS);
  });
  search.addEventListener('keydown', function (ev) {
    if (ev.key === 'Enter') searchNow();
    if (ev.key === 'ArrowDown') {
      searchNow();
      var first = body.querySelector('.sb-card');
      if (first) { ev.preventDefault(); first.focus({ preventScroll: false }); }
    }
  });

  // ---- cards ---------------------------------------------------------------------------------
  function stillsReady() {
    return !!(stage.stillStats && stage.stillStats.doneAt);
  }
  function drawStill(c) {
    var st = stage;
    var x = c.cv.getContext('2d');
    x.imageSmoothingEnabled = true;
    x.imageSmoothingQuality = 'high';
    x.drawImage(st.still(c.k), 0, 0, CARD_W, CARD_H);
    c.still = true;
    setClass(c.el, 'developing', false);
  }
  // Stills are built in the background after the intro; a card waits for them.
  function wantStill(c) {
    if (c.still) return;
    if (stillsReady()) { drawStill(c); return; }
    if (stillsPending.indexOf(c) < 0) stillsPending.push(c);
    if (!stillsAsked && stage.stillStats) {
      stillsAsked = true;
      var job = stage.buildStills();
      if (job && job.done) job.done.then(function () { stillsPending.splice(0).forEach(drawStill); }, function () {});
    }
  }
  function card(s) {
    if (cards[s.k]) return cards[s.k];
    var cv = el('canvas', { class: 'sb-cv', width: CARD_W, height: CARD_H, 'aria-hidden': 'true' });
    var sig = el('div', { class: 'sb-sig', 'aria-hidden': 'true',
      html: '<svg viewBox="0 0 264 82"><path d="' + SIGNATURES[s.k % 3] + '"/></svg>' });
    var corner = el('span', { class: 'sb-corner' });
    var pen = el('button', { class: 'sb-pen', title: 'Sign (favourite)', 'aria-label': 'Sign ' + s.name + ' (favourite)', text: '\u270e' });
    var pills = el('span', { class: 'sb-pills' });
    var c = {
      k: s.k, cv: cv, sig: sig, corner: corner, pen: pen, pills: pills, still: false, pillKey: '',
      el: el('div', { class: 'sb-card developing', tabindex: '0', role: 'listitem', 'data-k': String(s.k),
        'aria-label': s.num + ' ' + s.name }, [
        el('div', { class: 'sb-still' }, [cv, sig, corner, pen]),
        el('div', { class: 'sb-cap' }, [el('span', { class: 'sb-name', text: s.name }), pills])
      ])
    };
    if (s.bank) c.el.style.setProperty('--accent', s.bank.accent);
    pen.addEventListener('click', function (ev) {
      ev.stopPropagation();
      var on = sb.toggleFav(s.k);
      refreshCard(c, s, true);
      if (on && !rm()) {
        setClass(sig, 'inking', false);
        void sig.offsetWidth;  // restarts the pop animation
        setClass(sig, 'inking', true);
      }
    });
    c.el.addEventListener('click', function () {
      if (swallowClick) return;
      choose(s.k);
    });
    c.el.addEventListener('keydown', function (ev) {
      if (ev.key === 'Enter' || ev.key === ' ') {
        if (ev.target !== c.el) return;
        ev.preventDefault();
        choose(s.k);
      }
    });
    c.el.addEventListener('pointerenter', function () { if (!drag) preview(s.k); });
    c.el.addEventListener('focus', function () { if (!drag) preview(s.k); });
    dragHandlers(c, s);
    cards[s.k] = c;
    return c;
  }
  function refreshCard(c, s, keepPills) {
    var fav = sb.isFav(s.k), onStage = s.k === sb.current();
    setText(c.corner, onStage ? 'ON STAGE' : s.num);
    setClass(c.corner, 'live', onStage);
    setClass(c.el, 'signed', fav);
    setClass(c.sig, 'inking', false);
    setAttr(c.pen, 'aria-pressed', fav ? 'true' : 'false');
    if (keepPills) return;
    var key = s.tags.map(function (t) { return (M.pillLit(t, query, tag) ? '*' : '') + t; }).join(' ');
    if (key !== c.pillKey) {
      c.pillKey = key;
      c.pills.textContent = '';
      s.tags.forEach(function (t) { c.pills.appendChild(el('i', { class: M.pillLit(t, query, tag) ? 'lit' : null, text: t })); });
    }
  }
  function userCard(name) {
    var u = el('div', { class: 'sb-card sb-user', tabindex: '0', role: 'listitem', 'aria-label': 'Saved show ' + name }, [
      el('div', { class: 'sb-still sb-encore' }, [el('span', { text: 'Encore!' })]),
      el('div', { class: 'sb-cap' }, [el('span', { class: 'sb-name', text: name }), el('span', { class: 'sb-pills' }, [el('i', { text: 'MINE' })])])
    ]);
    function pick() {
      bridge.call('loadUserPreset', name).then(function (r) { if (r && r.ok) P.Pop.closeAll(); });
    }
    u.addEventListener('click', pick);
    u.addEventListener('keydown', function (ev) {
      if (ev.key === 'Enter' || ev.key === ' ') { ev.preventDefault(); pick(); }
    });
    u.addEventListener('pointerenter', function () { preview(-1); });
    return u;
  }

  // ---- filling -------------------------------------------------------------------------------
  var fills = 0;
  function fill(stagger) {
    fills++;
    var L = M.listing({ tab: tab, query: query, tag: tag, shows: sb.shows(), favs: sb.favs(), users: sb.users(), banks: sb.banks });
    tabs.forEach(function (b) { setClass(b, 'on', b.getAttribute('data-tab') === tab); });
    chips.forEach(function (c) { setClass(c, 'on', c.getAttribute('data-tag') === tag); });
    var had = body.contains(document.activeElement);
    body.textContent = '';
    var n = 0;
    L.sections.forEach(function (sec) {
      var head = el('div', { class: 'sb-sec sb-sec-' + sec.kind }, [
        el('span', { class: 'sb-sec-t', text: sec.title }), el('span', { class: 'sb-sec-n', text: sec.count })
      ]);
      if (sec.bank) head.style.setProperty('--accent', sec.bank.accent);
      body.appendChild(head);
      if (sec.line) body.appendChild(el('div', { class: 'sb-line', text: sec.line }));
      var grid = el('div', { class: 'sb-grid' });
      (sec.shows || []).forEach(function (s) {
        var c = card(s);
        refreshCard(c, s);
        wantStill(c);
        c.el.style.setProperty('--i', String(n++));
        grid.appendChild(c.el);
      });
      (sec.users || []).forEach(function (name) {
        var u = userCard(name);
        u.style.setProperty('--i', String(n++));
        grid.appendChild(u);
      });
      if (grid.childElementCount) body.appendChild(grid);
    });
    if (L.message) body.appendChild(el('div', { class: 'sb-empty', text: L.message }));
    if (had && !body.contains(document.activeElement)) search.focus({ preventScroll: true });
    if (stagger && !rm()) {
      setClass(body, 'stagger', false);
      void body.offsetWidth;
      setClass(body, 'stagger', true);
      clock.clearTimeout(staggerTimer);
      staggerTimer = clock.setTimeout(function () { setClass(body, 'stagger', false); }, STAGGER_MS + 20 * n);
    }
    return L;
  }
  // Refills an open list as it is (after a show change: the ON STAGE corner moves).
  function refresh() {
    if (!P.Pop.isOpen('bill')) return;
    Object.keys(cards).forEach(function (k) {
      var s = sb.shows()[k];
      refreshCard(cards[k], s, true);
    });
  }

  // ---- choosing, previewing ------------------------------------------------------------------
  function choose(k) {
    P.Pop.closeAll();
    bridge.call('loadPreset', k);
  }
  function preview(k) { moments.preview(k); }
  body.addEventListener('pointerleave', function () { if (!drag) preview(-1); });

  // Arrow keys move between cards by where they are drawn: left and right to the neighbour,
  // up and down to the nearest card in the row above or below.
  body.addEventListener('keydown', function (ev) {
    var keys = { ArrowLeft: 1, ArrowRight: 1, ArrowUp: 1, ArrowDown: 1, Home: 1, End: 1 };
    if (!keys[ev.key]) return;
    var list = Array.prototype.slice.call(body.querySelectorAll('.sb-card'));
    var i = list.indexOf(document.activeElement);
    if (i < 0 || !list.length) return;
    ev.preventDefault();
    var next = i;
    if (ev.key === 'ArrowLeft') next = Math.max(0, i - 1);
    else if (ev.key === 'ArrowRight') next = Math.min(list.length - 1, i + 1);
    else if (ev.key === 'Home') next = 0;
    else if (ev.key === 'End') next = list.length - 1;
    else {
      var here = P.rectIn(body, list[i]), best = -1, bestD = Infinity;
      list.forEach(function (c, j) {
        if (j === i) return;
        var r = P.rectIn(body, c);
        var dy = ev.key === 'ArrowDown' ? r.y - here.y : here.y - r.y;
        if (dy <= 2) return;
        var d = dy * 4 + Math.abs(r.x - here.x);
        if (d < bestD) { bestD = d; best = j; }
      });
      if (best < 0) { if (ev.key === 'ArrowUp') search.focus({ preventScroll: true }); return; }
      next = best;
    }
    list[next].focus();
  });

  // ---- dragging a still onto the stage ------------------------------------------------------
  function overStage(ev) {
    var region = hero.regions.stage;
    var p = P.localPoint(ev, region);
    return p.x >= 0 && p.y >= 0 && p.x < p.w && p.y < p.h;
  }
  function makeGhost(s) {
    var cv = el('canvas', { width: 190, height: 59 });
    var x = cv.getContext('2d');
    var st = stage;
    if (stillsReady()) {
      x.imageSmoothingEnabled = true;
      x.drawImage(st.still(s.k), 0, 0, 190, 59);
    } else {
      x.fillStyle = '#1a1013';
      x.fillRect(0, 0, 190, 59);
    }
    var g = el('div', { class: 'sb-ghost', 'aria-hidden': 'true' }, [cv, el('span', { text: s.num + ' \u00b7 ' + s.name.toUpperCase() })]);
    hero.root.appendChild(g);
    return g;
  }
  function endDrag() {
    if (!drag) return;
    if (drag.ghost) drag.ghost.remove();
    setClass(hero.regions.stage, 'drop-target', false);
    setClass(pop, 'dragging', false);
    drag = null;
  }
  function dragHandlers(c, s) {
    c.el.addEventListener('pointerdown', function (ev) {
      if (ev.button !== 0 || (ev.target.closest && ev.target.closest('.sb-pen'))) return;
      endDrag();
      var p = P.localPoint(ev);
      drag = { k: s.k, id: ev.pointerId, x0: p.x, y0: p.y, on: false, ghost: null, over: false };
      try { c.el.setPointerCapture(ev.pointerId); } catch (e) { /* synthetic pointers */ }
    });
    c.el.addEventListener('pointermove', function (ev) {
      if (!drag || drag.id !== ev.pointerId || drag.k !== s.k) return;
      var p = P.localPoint(ev);
      if (!drag.on) {
        if (Math.hypot(p.x - drag.x0, p.y - drag.y0) < DRAG_PX) return;
        drag.on = true;
        preview(-1);
        drag.ghost = makeGhost(s);
        setClass(pop, 'dragging', true);
      }
      P.setStyle(drag.ghost, 'left', Math.round(p.x - 24) + 'px');
      P.setStyle(drag.ghost, 'top', Math.round(p.y - 18) + 'px');
      drag.over = overStage(ev);
      setClass(hero.regions.stage, 'drop-target', drag.over);
      setClass(drag.ghost, 'over', drag.over);
    });
    c.el.addEventListener('pointerup', function (ev) {
      if (!drag || drag.id !== ev.pointerId) return;
      var d = drag;
      var dropped = d.on && overStage(ev);
      endDrag();
      if (!d.on) return;
      // the click that follows the drag is not a choice (the next task: the click comes in this one's wake)
      swallowClick = true;
      setTimeout(function () { swallowClick = false; }, 0);
      if (!dropped) return;
      P.Pop.closeAll();
      moments.curtain(DROP_CURTAIN_MS, function () { bridge.call('loadPreset', d.k); });
    });
    c.el.addEventListener('pointercancel', endDrag);
    // after the pointerup that may come with it (the next task)
    c.el.addEventListener('lostpointercapture', function () { if (drag && drag.k === s.k) setTimeout(endDrag, 0); });
  }

  // ---- opening and closing -------------------------------------------------------------------
  function place() {
    var slot = P.rectIn(hero.root, hero.slots.presetWindow);
    var left = Math.round(slot.x + slot.w / 2 - WIDTH / 2);
    left = Math.max(6, Math.min(980 - WIDTH - 6, left));
    P.setStyle(pop, 'left', left + 'px');
  }
  function onOpen() {
    if (!chips.length) buildChips();
    clock.clearTimeout(searchTimer);
    query = '';
    tag = null;
    search.value = '';
    place();
    body.scrollTop = 0;
    fill(true);
    search.focus({ preventScroll: true });
    bridge.call('getState').then(function (st) {
      if (!st || typeof st !== 'object' || !P.Pop.isOpen('bill')) return;
      if (Array.isArray(st.userPresets)) sb.setUsers(st.userPresets);
      fill(false);
    });
  }
  function onClose() {
    clock.clearTimeout(searchTimer);
    endDrag();
    preview(-1);
    clock.clearTimeout(staggerTimer);
    setClass(body, 'stagger', false);
  }
  P.Pop.register('bill', pop, sb.opener, { open: onOpen, close: onClose });

  return {
    el: pop,
    refresh: refresh,
    isOpen: function () { return P.Pop.isOpen('bill'); },
    // for tests and tools
    state: function () { return { tab: tab, query: query, tag: tag, dragging: !!(drag && drag.on) }; },
    fills: function () { return fills; },
    setTab: function (t) { tab = t; if (P.Pop.isOpen('bill')) fill(true); }
  };
}

export { buildList };
