/* Tavrin showbill rules without DOM: the 55 shows with their names, banks and
   tags, what the list shows for a tab, query and tag, the preset window's
   direction and recent list, the dice, the modified-dot comparison, the rules
   for a user preset's name, and the ticket's texts. The views in this folder
   draw what these return. Also imported by the Node tests. */

var NSHOWS = 55, NFACTORY = 15, RECENT_MAX = 7, NAME_MAX = 40, FIRST_STUB = 5000;
var MINUS = '\u2212';

function clampShow(k, dflt) {
  k = Math.trunc(Number(k));
  if (!isFinite(k)) return dflt === undefined ? 0 : dflt;
  return k < 0 ? 0 : k > NSHOWS - 1 ? NSHOWS - 1 : k;
}
function two(k) { return String(k + 1).padStart(2, '0'); }

// The bank a show belongs to (a record of the 'banks' table), or null for a factory show.
function bankOf(banks, k) {
  for (var i = 0; i < banks.length; i++) {
    var b = banks[i];
    if (k >= b.first && k < b.first + b.count) return b;
  }
  return null;
}

// The 55 shows: scene(k) gives show k's scene record (name, id, tags of a bank show);
// factoryTags(id) the tags of a factory show; banks the bank records in order.
function makeShows(scene, factoryTags, banks) {
  var out = [];
  for (var k = 0; k < NSHOWS; k++) {
    var rec = scene(k) || {};
    var bank = bankOf(banks, k);
    var tags = bank ? rec.tags : factoryTags(rec.id);
    tags = Array.isArray(tags) ? tags.map(function (t) { return String(t).toUpperCase(); }) : [];
    out.push({ k: k, id: rec.id, name: String(rec.name || 'Show ' + two(k)), num: two(k), bank: bank, tags: tags });
  }
  return out;
}

// Every distinct tag, sorted: the list's filter chips.
function allTags(shows) {
  var seen = {};
  shows.forEach(function (s) { s.tags.forEach(function (t) { seen[t] = true; }); });
  return Object.keys(seen).sort();
}

function normQuery(q) { return String(q || '').trim().toLowerCase(); }
// A show matches when (no tag, or its tags hold the tag) and (no query, or its name or one
// of its tags contains the query, ignoring case).
function matches(show, query, tag) {
  if (tag && show.tags.indexOf(tag) < 0) return false;
  var q = normQuery(query);
  if (!q) return true;
  if (show.name.toLowerCase().indexOf(q) >= 0) return true;
  return show.tags.some(function (t) { return t.toLowerCase().indexOf(q) >= 0; });
}
// A card's pill is highlighted when it is the chosen tag or contains the query.
function pillLit(t, query, tag) {
  var q = normQuery(query);
  return t === tag || (!!q && t.toLowerCase().indexOf(q) >= 0);
}

function plural(n, one, many) { return n + ' ' + (n === 1 ? one : many); }

// What the list shows: sections in order, each { kind, title, count, line, bank, shows, users },
// and a message when there is nothing (or nothing of that kind) to list.
// o: { tab: 'all' | 'signed' | 'factory' | 'mine' | a bank id, query, tag, shows, favs, users, banks }
function listing(o) {
  var tab = o.tab || 'all', tag = o.tag || null, query = o.query || '';
  var favs = {};
  (o.favs || []).forEach(function (k) { favs[k] = true; });
  var hit = o.shows.filter(function (s) { return matches(s, query, tag); });
  var sections = [], message = null;
  function bankSection(b, keepFavs) {
    var list = hit.filter(function (s) { return s.bank === b && (keepFavs || !favs[s.k]); });
    return { kind: 'bank', bank: b, title: b.name, count: plural(list.length, 'SHOW', 'SHOWS'), line: b.line, shows: list };
  }
  var bank = (o.banks || []).filter(function (b) { return b.id === tab; })[0];
  if (bank) {
    var sec = bankSection(bank, true);
    sections.push(sec);
    if (!sec.shows.length) message = 'Nothing in ' + bank.name + ' matches that.';
    return { sections: sections, message: message };
  }
  if (tab === 'all' || tab === 'signed') {
    var signed = hit.filter(function (s) { return favs[s.k]; });
    if (signed.length) {
      sections.push({ kind: 'signed', title: 'Signed', count: signed.length + ' FAVOURITE' + (signed.length > 1 ? 'S' : ''), shows: signed });
    } else if (tab === 'signed' && !(o.favs || []).length) {
      message = 'Nothing signed yet. Hover a still and use the pen.';
    }
  }
  if (tab === 'all' || tab === 'factory') {
    var factory = hit.filter(function (s) { return !s.bank && (tab === 'factory' || !favs[s.k]); });
    if (factory.length) sections.push({ kind: 'factory', title: 'Factory', count: plural(factory.length, 'SHOW', 'SHOWS'), shows: factory });
  }
  if (tab === 'all') {
    (o.banks || []).forEach(function (b) {
      var s = bankSection(b, false);
      if (s.shows.length) sections.push(s);
    });
  }
  if (tab === 'all' || tab === 'mine') {
    var names = o.users || [];
    var q = normQuery(query);
    var mine = tag ? [] : names.filter(function (n) { return !q || String(n).toLowerCase().indexOf(q) >= 0; });
    if (mine.length) sections.push({ kind: 'mine', title: 'Mine', count: mine.length + ' SAVED', users: mine });
    else if (tab === 'mine' && !names.length) message = 'No saved shows yet. Use SAVE \u2192 SAVE PRESET.';
  }
  if (!sections.length && !message) {
    message = tag ? 'No show tagged ' + tag + (normQuery(query) ? ' matches that' : '') + '.' : 'No show by that name.';
  }
  return { sections: sections, message: message };
}

// The side a new show's name slides in from: 0 for the same show, +1 when it lies at most
// 27.5 steps forward (wrapping over 55), -1 otherwise.
function direction(from, to) {
  if (from === to) return 0;
  var ahead = ((to - from) % NSHOWS + NSHOWS) % NSHOWS;
  return ahead <= NSHOWS / 2 ? 1 : -1;
}
function wrap(k) { return ((k % NSHOWS) + NSHOWS) % NSHOWS; }

// The recent list with show i in front, no duplicates, at most seven.
function pushRecent(list, i) {
  var out = [i];
  (Array.isArray(list) ? list : []).forEach(function (k) {
    k = Math.trunc(Number(k));
    if (k >= 0 && k < NSHOWS && out.indexOf(k) < 0 && out.length < RECENT_MAX) out.push(k);
  });
  return out;
}

// A random show other than the current one, preferring shows not in the recent list.
function diceCandidates(current, recent) {
  var all = [], fresh = [];
  recent = Array.isArray(recent) ? recent : [];
  for (var k = 0; k < NSHOWS; k++) {
    if (k === current) continue;
    all.push(k);
    if (recent.indexOf(k) < 0) fresh.push(k);
  }
  return fresh.length ? fresh : all;
}
function pickDice(current, recent, rnd) {
  var pool = diceCandidates(current, recent);
  return pool[Math.min(pool.length - 1, Math.floor(rnd() * pool.length))];
}

// Whether the cached parameters differ from a show's stored values. Ignored: show, loop, cue,
// lead and the locked identifiers; identifiers missing on either side are skipped.
var NOT_COMPARED = { show: true, loop: true, cue: true, lead: true };
function isModified(stored, get, locks) {
  var locked = {};
  (locks || []).forEach(function (id) { locked[id] = true; });
  return Object.keys(stored).some(function (id) {
    if (NOT_COMPARED[id] || locked[id]) return false;
    var a = get(id), b = stored[id];
    if (typeof a !== 'number' || typeof b !== 'number' || !isFinite(a) || !isFinite(b)) return false;
    return Math.abs(a - b) > 0.004 + Math.abs(b) * 0.0001;
  });
}

// ---- user preset names ----------------------------------------------------------------------
// The characters the plug-in takes out of a file name, and its length limit (JUCE's
// File::createLegalFileName), so the page can tell what the saved file will be called.
var REMOVED = /["#@,;:<>*^|?\\/]/g;
function legalName(name) {
  var s = String(name).replace(REMOVED, '');
  return s.length > 128 ? s.slice(0, 128) : s;
}
var RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;
// Why a name cannot be saved, or null when it can. The plug-in refuses the same names
// (except the length, which only the page limits, and path separators, which it drops).
function nameProblem(name) {
  var raw = String(name === undefined || name === null ? '' : name);
  var t = raw.trim();
  if (!t) return 'NAME THIS SHOW FIRST';
  if (t.length > NAME_MAX) return NAME_MAX + ' CHARACTERS AT MOST';
  if (/[\u0000-\u001f\u007f]/.test(raw)) return 'NO CONTROL CHARACTERS IN A NAME';
  if (/[\\/]/.test(t)) return 'NO / OR \\ IN A NAME';
  var legal = legalName(t);
  if (!/[^. ]/.test(legal)) return 'NOT A FILE NAME: USE LETTERS OR DIGITS';
  var stem = legal.split('.')[0].replace(/[ .]+$/, '');
  if (RESERVED.test(stem)) return '\u201c' + stem.toUpperCase() + '\u201d IS A RESERVED FILE NAME';
  return null;
}

// ---- the ticket ----------------------------------------------------------------------------
// The stub's file name: the show's name without / \ : * ? " < > |.
function stubFileName(name) {
  return 'Tavrin - ' + String(name).replace(/[\\/:*?"<>|]/g, '') + '.png';
}
// The next stub's number: the stored one + 1, 5000 for the first.
function nextStub(stored) {
  var n = Math.trunc(Number(stored));
  return (stored === null || stored === undefined || stored === '' || !isFinite(n) ? FIRST_STUB - 1 : n) + 1;
}
function stubText(n) { return 'No. ' + String(Math.max(0, Math.trunc(n))).padStart(6, '0'); }
function intervalText(semi) {
  var n = Math.round(Number(semi) || 0);
  return n > 0 ? '+' + n : n < 0 ? MINUS + (-n) : '0';
}

// What the ticket shows. get(id) reads the parameter cache; key is the page's key info;
// singers the six names; engineName(k) the engine's name in capitals.
function ticketInfo(name, get, key, singers, engineName) {
  function num(id, d) { var v = Number(get(id)); return isFinite(v) ? v : d; }
  var out = {
    name: String(name), key: key ? key.name : 'C', hum: Math.round(num('humanize', 0.25) * 100),
    engine: engineName(Math.round(num('engine', 7))), singers: []
  };
  for (var i = 0; i < 6; i++) {
    var on = num('v' + (i + 1) + '_on', 1) >= 0.5, semi = Math.round(num('v' + (i + 1) + '_semi', 0));
    out.singers.push({ name: String(singers[i]).slice(0, 6), on: on, semi: semi, text: on ? intervalText(semi) : '\u2014' });
  }
  return out;
}

// The preset name's font size: down from the CSS size in steps of 0.25 px until fits(size),
// never below 76 % of it.
function fitSize(base, fits) {
  var floor = base * 0.76, s = base;
  while (s - 0.25 >= floor - 1e-9 && !fits(s)) s -= 0.25;
  return s;
}

export { pathPieces, elidePath, NSHOWS, NFACTORY, RECENT_MAX, NAME_MAX, FIRST_STUB, clampShow, two, bankOf, makeShows, allTags,
  matches, pillLit, listing, direction, wrap, pushRecent, diceCandidates, pickDice, isModified, legalName,
  nameProblem, stubFileName, nextStub, stubText, intervalText, ticketInfo, fitSize };

// ---- a saved file's path, as SAVE shows it -------------------------------------------------------
// The path in pieces that each end with their separator ("/home/", "me/", "Show.tavrin").
function pathPieces(p) {
  return String(p).match(/[^\/\\]*[\/\\]|[^\/\\]+$/g) || [];
}
// The pieces with the middle shortened by step cut (0: all of them): whole pieces after the first
// go one by one from the middle, the file name last, replaced by one "\u2026/" piece; beyond that
// the file name itself loses characters from its middle.
function elidePath(pieces, cut) {
  var list = pieces.slice();
  if (cut <= 0 || list.length <= 1) return cut <= 0 ? list : [elideMiddle(list[0] || '', cut)];
  var inner = list.length - 2;  // pieces between the first and the file name
  if (cut <= inner) {
    var from = 1 + Math.floor((inner - cut) / 2);
    return list.slice(0, from).concat(['\u2026/'], list.slice(from + cut));
  }
  var last = list[list.length - 1];
  return [list[0], '\u2026/', elideMiddle(last, cut - inner)];
}
function elideMiddle(text, n) {
  if (text.length - n < 3) return text.slice(0, 1) + '\u2026' + text.slice(-1);
  var keep = text.length - n, head = Math.ceil(keep / 2);
  return text.slice(0, head) + '\u2026' + text.slice(text.length - (keep - head));
}
