/* Tavrin showbill: fills the header's slots (hero.slots.dice, .presetWindow,
   .save) with the dice, the preset window and SAVE, and owns the showbill
   list (tvr-showbill-list.js) and the SAVE popover (tvr-showbill-save.js).
   The preset window shows the current show's number and fitted name, its
   bank's accent and badge, arrows that wrap, the favourite star and the
   modified dot. Loading stays the engine's job: the window changes only on
   the "preset" event. Hooks:
     preset           the preset handler (direction, recent list, refills)
     params.modified  the modified-dot check, 140 ms after the last trigger
     params.popovers  the ticket preview while SAVE is open
   Bank records come from the art table 'banks', factory tags from 'showTags'. */
(function () {
  'use strict';
  var P = window.TVRPage, U = window.TVRUtil, M = window.TVRShowbillModel, A = window.TVRArt;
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
    hero.favs = favs.slice();
    TVR.call('setFavs', favs.slice());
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
    if (!animate || hero.reducedMotion()) return;
    w.star.classList.remove('a-fav', 'a-unfav');
    void w.star.offsetWidth;  // restarts the animation on a quick second click
    w.star.classList.add(on ? 'a-fav' : 'a-unfav');
    clearTimeout(starTimer);
    starTimer = setTimeout(function () { w.star.classList.remove('a-fav', 'a-unfav'); }, on ? FAV_MS : UNFAV_MS);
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
  function render(dir) {
    var s = show(current), b = s.bank;
    setText(w.num, s.num);
    setText(w.title, s.name);
    setAttr(w.btn, 'title', b ? s.name + ' \u00b7 ' + b.name : s.name);
    setAttr(w.btn, 'aria-label', 'Show ' + s.num + ': ' + s.name + ' (open the showbill)');
    setClass(w.win, 'bank', !!b);
    P.setStyle(w.win, '--accent', b ? b.accent : '');
    P.setHidden(w.badge, !b);
    if (b) {
      setText(w.badge, b.short);
      setAttr(w.badge, 'title', b.title);
    }
    fitName();
    showStar(false);
    if (dir && !hero.reducedMotion()) {
      w.clip.classList.remove('slide-l', 'slide-r');
      void w.clip.offsetWidth;
      w.clip.classList.add(dir > 0 ? 'slide-r' : 'slide-l');
      clearTimeout(slideTimer);
      slideTimer = setTimeout(function () { w.clip.classList.remove('slide-l', 'slide-r'); }, SLIDE_MS + 40);
    }
  }
  function step(d) { TVR.call('loadPreset', M.wrap(current + d)); }

  // ---- the modified dot ---------------------------------------------------------------------
  function locks() {
    var c = hero.parts.console;
    return c && typeof c.locks === 'function' ? c.locks() : [];
  }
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
    clearTimeout(checkTimer);
    checkTimer = setTimeout(runCheck, CHECK_MS);
  }
  function runCheck() {
    checkTimer = null;
    var k = current;
    var got = presetCache[k] ? Promise.resolve(presetCache[k]) : TVR.call('presetParams', k).then(function (r) {
      if (!r || typeof r !== 'object' || Array.isArray(r) || !Object.keys(r).length) return null;
      presetCache[k] = r;
      return r;
    });
    got.then(function (stored) {
      if (!stored || k !== current) return;
      checks++;
      setDot(M.isModified(stored, TVR.get, locks()));
    }, function () {});
  }
  function backToPreset(ev) {
    ev.stopPropagation();
    P.Pop.closeAll();
    setDot(false);
    TVR.call('loadPreset', current);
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
    if (hero.reducedMotion()) {
      dieFace(face);
      TVR.call('loadPreset', k);
      return;
    }
    // The show is called for at 400 ms, while the die still turns; the roll ends with its last face.
    dice.rolling = true;
    setClass(w.dice, 'rolling', true);
    var n = 0;
    dice.timer = setInterval(function () {
      n++;
      if (n >= DICE_STEPS) {
        clearInterval(dice.timer);
        dieFace(face);
        dice.rolling = false;
        setClass(w.dice, 'rolling', false);
        return;
      }
      var f = 1 + Math.floor(Math.random() * 6);
      dieFace(f === dice.face ? (f % 6) + 1 : f);
    }, DICE_STEP_MS);
    setTimeout(function () { TVR.call('loadPreset', k); }, DICE_LOAD_MS);
  }

  // ---- the preset handler ------------------------------------------------------------------
  function onPreset(index) {
    var i = M.clampShow(index, current);
    var dir = M.direction(current, i);
    current = i;
    var st = hero.parts.stage;
    if (st && typeof st.cancelEngineCurtain === 'function') st.cancelEngineCurtain();
    writeRecent(M.pushRecent(readRecent(), i));
    render(dir);
    if (list) list.refresh();
    if (save) save.refresh();
    scheduleCheck();
  }

  function ticketInfo() {
    var algos = window.TVRAlgos;
    return M.ticketInfo(show(current).name, TVR.get, hero.keyInfo(), U.SINGERS,
      algos ? algos.upperName : function (k) { return 'ENGINE ' + (k + 1); });
  }

  function build(h, st) {
    hero = h;
    banks = A.all('banks');
    var stage = hero.parts.stage;
    var scene = stage && stage.composer ? stage.composer.scene : function (k) {
      return A.all('scenes').filter(function (r) { return r.index === k; })[0] || null;
    };
    shows = M.makeShows(scene, function (id) { return A.get('showTags', id); }, banks);
    current = M.clampShow(hero.preset, 0);
    favs = cleanFavs(st && st.favs);
    hero.favs = favs.slice();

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
    P.tourTargets.presetWindow = function () { return w.win; };

    var sb = {
      banks: banks,
      opener: w.btn,
      saveButton: w.save,
      shows: function () { return shows; },
      favs: function () { return favs.slice(); },
      isFav: isFav,
      toggleFav: toggleFav,
      current: function () { return current; },
      showName: function () { return show(current).name; },
      users: function () { return hero.userPresets || []; },
      setUsers: function (names) { hero.userPresets = names.map(String); },
      refreshUsers: function () {
        return TVR.call('getState').then(function (s) {
          if (s && Array.isArray(s.userPresets)) hero.userPresets = s.userPresets.map(String);
        });
      },
      ticketInfo: ticketInfo
    };
    list = window.TVRShowbillList.build(hero, sb);
    save = window.TVRShowbillSave.build(hero, sb);
    hero.checkModified = scheduleCheck;

    render(0);
    // the name is fitted again once its face has loaded (measured in a stand-in face before)
    if (document.fonts && document.fonts.load) document.fonts.load('15px "Abril Fatface"').then(fitName, function () {});
    scheduleCheck();
    return {
      window: w.win, list: list, save: save,
      current: function () { return current; },
      shows: function () { return shows; },
      favs: function () { return favs.slice(); },
      checkModified: scheduleCheck,
      // for tests and tools
      state: function () {
        return { current: current, modified: modified, checks: checks, favs: favs.slice(), recent: readRecent(),
          dice: { rolling: dice.rolling, face: dice.face }, nameSize: parseFloat(window.getComputedStyle(w.title).fontSize) };
      }
    };
  }

  P.view({
    name: 'showbill',
    order: P.ORDER.showbill,
    build: build,
    preset: onPreset,
    params: {
      modified: function () { scheduleCheck(); },
      popovers: function () { if (save) save.refresh(); }
    },
    // the ticket's key follows the tick while SAVE is open (written only when it changes)
    dom: function () { if (save && save.isOpen()) save.refresh(); },
    textSize: function () { if (w.title) fitName(); }
  });
})();
