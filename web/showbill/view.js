/* Tavrin showbill: fills the header's slots (hero.slots.dice, .presetWindow,
   .save) with the dice, the preset window and SAVE, and owns the showbill
   list (list.js) and the SAVE popover (save.js).
   The preset window shows the current show's number and fitted name, its
   bank's accent and badge, arrows that wrap, the favourite star and the
   modified dot. Loading stays the engine's job: the window changes only on
   the "preset" event. Hooks:
     preset           the preset handler (direction, recent list, refills)
     params.modified  the modified-dot check, 140 ms after the last trigger (also
                      after a change of the console's lock set, "locks" in the store)
     params.popovers  the ticket preview while SAVE is open
   Bank records come from the art table 'banks', factory tags from 'showTags'. */
import * as P from '../core/widgets.js';
import * as U from '../core/util.js';
import * as M from './model.js';
import * as Algos from '../art/algos.js';
import { Art as A } from '../art/tables.js';
import { clock } from '../core/clock.js';
import { store } from '../core/store.js';
import { bridge } from '../core/bridge.js';
import { reducedMotion as rm } from '../core/motion.js';
import { tourTargets } from '../core/views.js';
import { stageComposer } from '../stage/art.js';
import { buildList } from './list.js';
import { buildSave } from './save.js';
import './banks.js';
var el = P.el, setText = P.setText, setClass = P.setClass, setAttr = P.setAttr;
var CHECK_MS = 140, DICE_STEP_MS = 70, DICE_STEPS = 7, DICE_LOAD_MS = 400;
var FAV_MS = 1800, UNFAV_MS = 1000, SLIDE_MS = 260;
var RECENT_KEY = 'tvr.recent';

var hero = null, shows = null, banks = [];
var current = 0;
var favs = [];
var recentMem = [];         // the recent list when browser storage fails
var w = {};                 // the preset window's elements
var list = null, save = null;
var checkTimer = null, presetCache = {}, modified = false, checks = 0;
var dice = { rolling: false, face: 3, timer: null };

// ---- storage ---------------------------------------------------------------------------------
function readRecent() {
  try {
    var v = JSON.parse(window.localStorage.getItem(RECENT_KEY) || '[]');
    return Array.isArray(v) ? v : [];
  } catch (e) { return recentMem; }
}
function writeRecent(listIn) {
  recentMem = listIn;
  try { window.localStorage.setItem(RECENT_KEY, JSON.stringify(listIn)); } catch (e) { /* kept in memory */ }
}

// ---- favourites ----------------------------------------------------------------------------
function cleanFavs(list0) {
  var out = [];
  (Array.isArray(list0) ? list0 : []).forEach(function (k) {
    k = Math.trunc(Number(k));
    if (k >= 0 && k < M.NSHOWS && out.indexOf(k) < 0) out.push(k);
  });
  return out.sort(function (a, b) { return a - b; });
}
function isFav(k) { return favs.indexOf(k) >= 0; }
// Toggles a show's favourite and sends the whole set, sorted; returns whether it is one now.
function toggleFav(k) {
  var on = !isFav(k);
  favs = cleanFavs(on ? favs.concat([k]) : favs.filter(function (x) { return x !== k; }));
  store.setUi('favs', favs.slice());
  bridge.call('setFavs', favs.slice());
  if (k === current) showStar(false);
  return on;
}
var starTimer = null;
function showStar(animate) {
  var on = isFav(current);
  setText(w.star, on ? '\u2605' : '\u2606');
  setClass(w.star, 'on', on);
  setAttr(w.star, 'aria-pressed', on ? 'true' : 'false');
  setAttr(w.star, 'aria-label', on ? 'Remove from favourites' : 'Add to favourites');
  setAttr(w.star, 'title', on ? 'Remove from favourites' : 'Add to favourites');
  if (!animate || rm()) return;
  w.star.classList.remove('a-fav', 'a-unfav');
  void w.star.offsetWidth;  // restarts the animation on a quick second click
  w.star.classList.add(on ? 'a-fav' : 'a-unfav');
  clock.clearTimeout(starTimer);
  starTimer = clock.setTimeout(function () { w.star.classList.remove('a-fav', 'a-unfav'); }, on ? FAV_MS : UNFAV_MS);
}

// ---- the preset window --------------------------------------------------------------------
function show(k) { return shows[k]; }
// The name's font size steps down until it fits its box, but not below 76 % of the CSS size.
function fitName() {
  var t = w.title, box = w.clip;
  t.style.fontSize = '';
  var base = parseFloat(window.getComputedStyle(t).fontSize) || 15;
  var size = M.fitSize(base, function (s) {
    t.style.fontSize = s + 'px';
    return t.scrollWidth <= box.clientWidth;
  });
  t.style.fontSize = size === base ? '' : size + 'px';
  return size;
}
var slideTimer = null;
// The user show in force ('' for none): its name stands in the window, marked MINE, in place of
// the factory show it was saved from (whose number and name stay in the lists).
function userShow() { return store.ui.userShow || ''; }
function render(dir) {
  var s = show(current), user = userShow(), b = user ? null : s.bank;
  setText(w.num, user ? 'MINE' : s.num);
  setClass(w.win, 'user-show', !!user);
  setText(w.title, user || s.name);
  setAttr(w.btn, 'title', user ? user + ' \u00b7 MINE' : b ? s.name + ' \u00b7 ' + b.name : s.name);
  setAttr(w.btn, 'aria-label', user ? 'Saved show ' + user + ' (open the showbill)' : 'Show ' + s.num + ': ' + s.name + ' (open the showbill)');
  setClass(w.win, 'bank', !!b);
  P.setStyle(w.win, '--accent', b ? b.accent : '');
  P.setHidden(w.badge, !b);
  if (b) {
    setText(w.badge, b.short);
    setAttr(w.badge, 'title', b.title);
  }
  // the star and the modified dot are a factory show's
  P.setHidden(w.star, !!user);
  if (user) setDot(false);
  fitName();
  showStar(false);
  if (dir && !rm()) {
    w.clip.classList.remove('slide-l', 'slide-r');
    void w.clip.offsetWidth;
    w.clip.classList.add(dir > 0 ? 'slide-r' : 'slide-l');
    clock.clearTimeout(slideTimer);
    slideTimer = clock.setTimeout(function () { w.clip.classList.remove('slide-l', 'slide-r'); }, SLIDE_MS + 40);
  }
}
function step(d) { bridge.call('loadPreset', M.wrap(current + d)); }

// ---- the modified dot ---------------------------------------------------------------------
function locks() { return store.ui.locks.slice(); }
function setDot(on) {
  if (on === modified) return;
  modified = on;
  P.setHidden(w.dot, !on);
  fitName();  // the dot takes room from the name
}
// 140 ms after the last trigger (a show change, any "params", a lock change): the show is
// modified when a cached value differs from the show's stored one. A check that outlives
// its show is dropped; a show whose values cannot be read leaves the dot as it was.
function scheduleCheck() {
  clock.clearTimeout(checkTimer);
  checkTimer = clock.setTimeout(runCheck, CHECK_MS);
}
function runCheck() {
  checkTimer = null;
  var k = current;
  var got = presetCache[k] ? Promise.resolve(presetCache[k]) : bridge.call('presetParams', k).then(function (r) {
    if (!r || typeof r !== 'object' || Array.isArray(r) || !Object.keys(r).length) return null;
    presetCache[k] = r;
    return r;
  });
  got.then(function (stored) {
    if (!stored || k !== current || userShow()) return;
    checks++;
    setDot(M.isModified(stored, store.get, locks()));
  }, function () {});
}
function backToPreset(ev) {
  ev.stopPropagation();
  P.Pop.closeAll();
  setDot(false);
  bridge.call('loadPreset', current);
}

// ---- the dice -----------------------------------------------------------------------------
var PIPS = { 1: [[4, 4]], 2: [[2, 2], [6, 6]], 3: [[2, 2], [4, 4], [6, 6]], 4: [[2, 2], [6, 2], [2, 6], [6, 6]],
  5: [[2, 2], [6, 2], [4, 4], [2, 6], [6, 6]], 6: [[2, 2], [6, 2], [2, 4], [6, 4], [2, 6], [6, 6]] };
function dieFace(n) {
  dice.face = n;
  var pips = PIPS[n].map(function (p) { return '<rect x="' + p[0] + '" y="' + p[1] + '" width="1" height="1" fill="#ffe7b0"/>'; }).join('');
  w.dice.innerHTML = '<svg viewBox="0 0 9 9" aria-hidden="true"><rect x="0.5" y="0.5" width="8" height="8" fill="#1a0f08" stroke="#e8c26a"/>' + pips + '</svg>';
  setAttr(w.dice, 'data-face', n);
}
function roll() {
  if (dice.rolling) return;
  var k = M.pickDice(current, readRecent(), Math.random);
  var face = (k % 6) + 1;
  if (rm()) {
    dieFace(face);
    bridge.call('loadPreset', k);
    return;
  }
  // The show is called for at 400 ms, while the die still turns; the roll ends with its last face.
  dice.rolling = true;
  setClass(w.dice, 'rolling', true);
  var n = 0;
  dice.timer = clock.setInterval(function () {
    n++;
    if (n >= DICE_STEPS) {
      clock.clearInterval(dice.timer);
      dieFace(face);
      dice.rolling = false;
      setClass(w.dice, 'rolling', false);
      return;
    }
    var f = 1 + Math.floor(Math.random() * 6);
    dieFace(f === dice.face ? (f % 6) + 1 : f);
  }, DICE_STEP_MS);
  clock.setTimeout(function () { bridge.call('loadPreset', k); }, DICE_LOAD_MS);
}

// ---- the preset handler ------------------------------------------------------------------
function onPreset(index) {
  var i = M.clampShow(index, current);
  var dir = M.direction(current, i);
  current = i;
  writeRecent(M.pushRecent(readRecent(), i));
  render(dir);
  if (list) list.refresh();
  if (save) save.refresh();
  scheduleCheck();
}

function ticketInfo() {
  return M.ticketInfo(userShow() || show(current).name, store.get, store.keyInfo(), U.SINGERS, Algos.upperName);
}

function build(h, st) {
  hero = h;
  banks = A.all('banks');
  shows = M.makeShows(stageComposer().scene, function (id) { return A.get('showTags', id); }, banks);
  current = M.clampShow(store.preset, 0);
  favs = cleanFavs(st && st.favs);
  store.setUi('favs', favs.slice());

  // the preset window
  w.num = el('span', { class: 'pnum' });
  w.title = el('span', { class: 'ptitle' });
  w.clip = el('span', { class: 'pclip' }, [w.title]);
  w.badge = el('span', { class: 'pbadge' });
  w.btn = el('button', { class: 'pbtn', 'aria-haspopup': 'dialog' }, [w.num, w.clip, w.badge]);
  w.dot = el('button', { class: 'pdot', title: 'Modified \u2014 back to the show', 'aria-label': 'Modified: back to the show' });
  w.dot.hidden = true;
  w.dot.addEventListener('click', backToPreset);
  w.caret = el('button', { class: 'pcaret', tabindex: '-1', 'aria-hidden': 'true', text: '\u25be' });
  w.caret.addEventListener('click', function (ev) { ev.stopPropagation(); w.btn.click(); });
  w.name = el('div', { class: 'pname' }, [w.btn, w.dot, w.caret]);
  w.prev = el('button', { class: 'arr prev', 'aria-label': 'Previous show', title: 'Previous show', text: '\u25c0' });
  w.next = el('button', { class: 'arr next', 'aria-label': 'Next show', title: 'Next show', text: '\u25b6' });
  w.star = el('button', { class: 'star' });
  w.prev.addEventListener('click', function () { step(-1); });
  w.next.addEventListener('click', function () { step(1); });
  w.star.addEventListener('click', function () {
    toggleFav(current);
    showStar(true);
    if (list) list.refresh();
  });
  w.win = el('div', { class: 'pwin' }, [w.prev, w.name, w.next, w.star]);
  hero.slots.presetWindow.appendChild(w.win);

  w.dice = el('button', { class: 'hbtn dice', title: 'Random show', 'aria-label': 'Random show' });
  w.dice.addEventListener('click', roll);
  dieFace(3);
  hero.slots.dice.appendChild(w.dice);
  w.save = el('button', { class: 'hbtn save', text: 'SAVE', 'aria-haspopup': 'dialog' });
  hero.slots.save.appendChild(w.save);
  tourTargets.presetWindow = function () { return w.win; };

  var sb = {
    banks: banks,
    opener: w.btn,
    saveButton: w.save,
    shows: function () { return shows; },
    favs: function () { return favs.slice(); },
    isFav: isFav,
    toggleFav: toggleFav,
    current: function () { return current; },
    showName: function () { return userShow() || show(current).name; },
    users: function () { return store.ui.userPresets; },
    setUsers: function (names) { store.setUi('userPresets', names.map(String)); },
    refreshUsers: function () {
      return bridge.call('getState').then(function (s) {
        if (s && Array.isArray(s.userPresets)) store.setUi('userPresets', s.userPresets.map(String));
      });
    },
    ticketInfo: ticketInfo
  };
  list = buildList(hero, sb);
  save = buildSave(hero, sb);
  // a change of the console's lock set is a reason to check again
  store.on('ui', function (u) { if (u.key === 'locks') scheduleCheck(); });

  render(0);
  // the name is fitted again once its face has loaded (measured in a stand-in face before)
  if (document.fonts && document.fonts.load) document.fonts.load('15px "Abril Fatface"').then(fitName, function () {});
  scheduleCheck();
  return Object.assign(showbill, {
    window: w.win, list: list, save: save,
    current: function () { return current; },
    shows: function () { return shows; },
    favs: function () { return favs.slice(); },
    checkModified: scheduleCheck,
    userShow: userShow,
    // for tests and tools
    state: function () {
      return { current: current, userShow: userShow(), modified: modified, checks: checks, favs: favs.slice(), recent: readRecent(),
        dice: { rolling: dice.rolling, face: dice.face }, nameSize: parseFloat(window.getComputedStyle(w.title).fontSize) };
    }
  });
}

// What the showbill offers (and, as hero.parts.showbill, tests and tools).
export var showbill = {};

export var view = {
  name: 'showbill',
  build: build,
  preset: onPreset,
  params: {
    modified: function () { scheduleCheck(); },
    popovers: function () { if (save) save.refresh(); }
  },
  // the ticket's key follows the tick while SAVE is open (written only when it changes)
  dom: function () { if (save && save.isOpen()) save.refresh(); },
  textSize: function () { if (w.title) fitName(); }
};
