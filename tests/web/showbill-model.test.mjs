// The showbill's rules without a browser: what the list shows for a tab, query and tag, the
// preset window's direction, the recent list, the dice, the modified-dot comparison, the rules
// for a user preset's name (the same names the plug-in refuses), the ticket's texts and the
// name fitting. The bank table and the factory tags are checked against the preset table.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { repoRoot } from '../../tools/serve-ui.mjs';

import * as M from '../../web/showbill/model.js';
import * as B from '../../web/showbill/banks.js';
const MINUS = '\u2212';

// The preset table of the plug-in: name and id of the 55 shows, in order.
const PRESETS = [...fs.readFileSync(path.join(repoRoot, 'source/processor/Presets.cpp'), 'utf8')
  .matchAll(/^\s*\{ "([^"]+)", "([a-z0-9]+)",$/gm)].map((m) => ({ name: m[1], id: m[2] }));

test('banks: four of ten after the fifteen factory shows, ids matching the preset table; factory tags by show id', () => {
  assert.equal(PRESETS.length, 55);
  assert.deepEqual(B.BANKS.map((b) => [b.id, b.first, b.count, b.accent, b.tab, b.short, b.badge, b.display]), [
    ['hornsection', 15, 10, '#f0c860', 'HORN SECTION', 'HO', 'HORN', 'THE HORN SECTION'],
    ['revival', 25, 10, '#ffe7b8', 'REVIVAL', 'RE', 'REVIVAL', 'THE REVIVAL'],
    ['machineroom', 35, 10, '#5affa0', 'MACHINE ROOM', 'MA', 'MACHINE', 'THE MACHINE ROOM'],
    ['afterparty', 45, 10, '#ff7cd0', 'AFTER PARTY', 'AF', 'AFTER', 'THE AFTER PARTY']
  ]);
  const prefix = { hornsection: 'hs', revival: 'rv', machineroom: 'mr', afterparty: 'ap' };
  for (const b of B.BANKS) {
    for (let n = 0; n < b.count; n++) assert.equal(PRESETS[b.first + n].id, prefix[b.id] + (n + 1));
    assert.equal(b.title, b.name + ' \u2014 expansion pack');
  }
  assert.deepEqual(B.FACTORY_TAGS.map((t) => t[0]), PRESETS.slice(0, 15).map((p) => p.id));
  assert.deepEqual(B.FACTORY_TAGS.map((t) => t[1].join(' ')), ['WARM CHOIR', 'WIDE BRIGHT', 'CLASSIC STACK', 'SOLO', 'SWEET',
    'DOUBLER GUITAR', 'DISCO OCTAVES', 'POLISHED', 'CHOIR HUGE', 'DOUBLER TAPE GUITAR', 'CHANT OCTAVES GUITAR', 'LUSH',
    'DINER TIGHT', 'EERIE', 'SPARKLE']);
});

// A small showbill: three factory shows and one bank of two.
const banks = [{ id: 'revival', name: 'The Revival', line: 'The gospel hall.', first: 3, count: 2, accent: '#ffe7b8' }];
const scenes = [
  { id: 'lounge', name: 'Velvet Lounge' }, { id: 'choir', name: 'Sunday Choir' }, { id: 'winter', name: 'Winter Wonderland' },
  { id: 'rv1', name: 'Revival Tent', tags: ['gospel', 'huge'] }, { id: 'rv3', name: 'Choir Loft', tags: ['CHOIR', 'HUGE'] }
];
const ftags = { lounge: ['WARM', 'CHOIR'], choir: ['CHOIR', 'HUGE'], winter: ['DOUBLER', 'TAPE', 'GUITAR'] };
function small() {
  const shows = M.makeShows((k) => scenes[k] || null, (id) => ftags[id], banks).slice(0, 5);
  return shows;
}
const ks = (sec) => (sec.shows || []).map((s) => s.k);

test('shows: names from the scenes, tags upper-cased, the bank by index range, a stand-in name when a show has none', () => {
  const all = M.makeShows((k) => scenes[k] || null, (id) => ftags[id], banks);
  assert.equal(all.length, 55);
  assert.deepEqual(all[3], { k: 3, id: 'rv1', name: 'Revival Tent', num: '04', bank: banks[0], tags: ['GOSPEL', 'HUGE'] });
  assert.equal(all[0].bank, null);
  assert.deepEqual([all[9].name, all[9].tags], ['Show 10', []]);
  assert.deepEqual(M.allTags(all), ['CHOIR', 'DOUBLER', 'GOSPEL', 'GUITAR', 'HUGE', 'TAPE', 'WARM']);
});

test('listing: sections per tab, favourites once, Mine by query and not under a tag, and every message', () => {
  const shows = small();
  const base = { shows, banks, favs: [1], users: ['Late Show', 'choir practice'] };
  let L = M.listing({ ...base, tab: 'all' });
  assert.deepEqual(L.sections.map((s) => [s.kind, s.title, s.count]), [
    ['signed', 'Signed', '1 FAVOURITE'], ['factory', 'Factory', '2 SHOWS'], ['bank', 'The Revival', '2 SHOWS'], ['mine', 'Mine', '2 SAVED']]);
  assert.deepEqual(L.sections.map(ks), [[1], [0, 2], [3, 4], []]);
  assert.equal(L.message, null);
  L = M.listing({ ...base, tab: 'all', favs: [0, 4] });
  assert.deepEqual(L.sections.map((s) => s.count), ['2 FAVOURITES', '2 SHOWS', '1 SHOW', '2 SAVED']);

  // a query matches names and tags, ignoring case; Mine keeps the names that contain it
  L = M.listing({ ...base, tab: 'all', query: '  ChOiR ' });
  assert.deepEqual(L.sections.map(ks), [[1], [0], [4], []]);
  assert.deepEqual(L.sections[3].users, ['choir practice']);
  // a tag filters and hides Mine
  L = M.listing({ ...base, tab: 'all', tag: 'GOSPEL' });
  assert.deepEqual(L.sections.map((s) => s.kind), ['bank']);
  assert.deepEqual(ks(L.sections[0]), [3]);
  L = M.listing({ ...base, tab: 'all', tag: 'HUGE', query: 'loft' });
  assert.deepEqual(L.sections.map(ks), [[4]]);

  // FACTORY keeps favourites; SIGNED lists only them
  assert.deepEqual(M.listing({ ...base, tab: 'factory' }).sections.map(ks), [[0, 1, 2]]);
  assert.deepEqual(M.listing({ ...base, tab: 'signed' }).sections.map(ks), [[1]]);
  // a bank tab: its header even when empty, with its own message
  L = M.listing({ ...base, tab: 'revival', query: 'lounge' });
  assert.deepEqual([L.sections.length, L.sections[0].count, L.sections[0].line, L.message],
    [1, '0 SHOWS', 'The gospel hall.', 'Nothing in The Revival matches that.']);
  assert.deepEqual(M.listing({ ...base, tab: 'revival', favs: [3] }).sections.map(ks), [[3, 4]], 'a bank tab keeps favourites');

  const messages = [
    [{ tab: 'signed', favs: [] }, 'Nothing signed yet. Hover a still and use the pen.'],
    [{ tab: 'signed', query: 'zzz' }, 'No show by that name.'],
    [{ tab: 'mine', users: [] }, 'No saved shows yet. Use SAVE \u2192 SAVE PRESET.'],
    [{ tab: 'mine', query: 'zzz' }, 'No show by that name.'],
    [{ tab: 'mine', tag: 'WARM' }, 'No show tagged WARM.'],
    [{ tab: 'all', query: 'zzz' }, 'No show by that name.'],
    [{ tab: 'all', tag: 'TAPE', query: 'lounge' }, 'No show tagged TAPE matches that.'],
    [{ tab: 'factory', tag: 'GOSPEL' }, 'No show tagged GOSPEL.']
  ];
  for (const [o, want] of messages) {
    L = M.listing({ ...base, ...o });
    assert.equal(L.message, want, JSON.stringify(o));
    assert.equal(L.sections.length, 0, JSON.stringify(o));
  }
  // pills light for the chosen tag and for tags holding the query
  assert.deepEqual(['TAPE', 'GUITAR', 'DOUBLER'].map((t) => M.pillLit(t, 'ta', 'DOUBLER')), [true, true, true]);
  assert.deepEqual(['TAPE', 'GUITAR'].map((t) => M.pillLit(t, '', null)), [false, false]);
});

test('direction, wrap and the recent list', () => {
  const cases = [[1, 53, -1], [53, 1, 1], [5, 5, 0], [0, 27, 1], [0, 28, -1], [54, 0, 1], [0, 54, -1], [40, 10, 1]];
  for (const [from, to, want] of cases) assert.equal(M.direction(from, to), want, `${from} -> ${to}`);
  assert.deepEqual([M.wrap(55), M.wrap(-1), M.wrap(7)], [0, 54, 7]);
  assert.deepEqual(M.pushRecent([3, 9, 12], 9), [9, 3, 12]);
  assert.deepEqual(M.pushRecent([1, 2, 3, 4, 5, 6, 7], 8), [8, 1, 2, 3, 4, 5, 6]);
  assert.deepEqual(M.pushRecent('junk', 4), [4]);
  assert.deepEqual(M.pushRecent([70, -1, 'x', 2], 4), [4, 2]);
  assert.deepEqual([M.clampShow(-5), M.clampShow(99), M.clampShow('7'), M.clampShow('x', 3)], [0, 54, 7, 3]);
});

test('dice: never the current show, avoids the last seven while another remains, uniform over the rest', () => {
  const recent = [10, 11, 12, 13, 14, 15, 16];
  const pool = M.diceCandidates(10, recent);
  assert.equal(pool.length, 55 - 7);
  assert.ok(!pool.includes(10) && !recent.some((k) => pool.includes(k)));
  // rnd at the ends of its range picks the first and the last candidate
  assert.equal(M.pickDice(10, recent, () => 0), 0);
  assert.equal(M.pickDice(10, recent, () => 0.999999), 54);
  assert.equal(M.pickDice(0, recent, () => 0), 1);
  // every show recent: all but the current one
  const everyone = Array.from({ length: 55 }, (_, k) => k);
  assert.deepEqual(M.diceCandidates(3, everyone), everyone.filter((k) => k !== 3));
  const seen = new Set();
  let s = 1;
  const rnd = () => { s = (s * 16807) % 2147483647; return s / 2147483647; };
  for (let i = 0; i < 4000; i++) seen.add(M.pickDice(10, recent, rnd));
  assert.equal(seen.size, 48, 'every fresh show comes up');
});

test('modified: tolerance 0.004 + |b| x 0.0001; show, loop, cue, lead and locked identifiers are ignored; missing ones skipped', () => {
  const stored = { mix: 0.5, crowd: 18, v1_semi: -12, show: 0, loop: 0, cue: 0, lead: 0.8, engine: 7 };
  const at = (vals) => (id) => vals[id];
  const same = { mix: 0.5, crowd: 18, v1_semi: -12, show: 1, loop: 1, cue: 2, lead: 0.1 };
  assert.equal(M.isModified(stored, at(same), []), false, 'engine missing from the cache is skipped');
  assert.equal(M.isModified(stored, at({ ...same, mix: 0.504 }), []), false);
  assert.equal(M.isModified(stored, at({ ...same, mix: 0.50406 }), []), true);
  assert.equal(M.isModified(stored, at({ ...same, crowd: 18.0057 }), []), false, '0.004 + 18 x 0.0001');
  assert.equal(M.isModified(stored, at({ ...same, crowd: 18.0059 }), []), true);
  assert.equal(M.isModified(stored, at({ ...same, v1_semi: -11 }), ['v1_semi']), false, 'locked');
  assert.equal(M.isModified(stored, at({ ...same, v1_semi: -11 }), ['mix']), true);
  assert.equal(M.isModified({ mix: 0.5, extra: 3 }, at({ mix: 0.5 }), []), false);
});

// The names the plug-in refuses (tests/state/UserFilesTest.cpp, UnusableNamesAreRefusedAndWriteNothing)
// are refused here too, each with its reason; the page alone limits the length and refuses slashes.
test('user preset names: empty, too long, control characters, slashes, nothing a file can hold, reserved names', () => {
  const refused = [
    ['', 'NAME THIS SHOW FIRST'], ['    ', 'NAME THIS SHOW FIRST'],
    ['x'.repeat(41), '40 CHARACTERS AT MOST'],
    ['Take\u00072', 'NO CONTROL CHARACTERS IN A NAME'], ['Late\nShow', 'NO CONTROL CHARACTERS IN A NAME'],
    ['tab\there', 'NO CONTROL CHARACTERS IN A NAME'], ['del\u007f', 'NO CONTROL CHARACTERS IN A NAME'],
    ['Verse/Chorus', 'NO / OR \\ IN A NAME'], ['a\\b', 'NO / OR \\ IN A NAME'], ['///', 'NO / OR \\ IN A NAME'],
    ['.', 'NOT A FILE NAME: USE LETTERS OR DIGITS'], ['..', 'NOT A FILE NAME: USE LETTERS OR DIGITS'],
    [' . . ', 'NOT A FILE NAME: USE LETTERS OR DIGITS'], ['...:', 'NOT A FILE NAME: USE LETTERS OR DIGITS'],
    [' :?* ', 'NOT A FILE NAME: USE LETTERS OR DIGITS'],
    ['CON', '\u201cCON\u201d IS A RESERVED FILE NAME'], ['nul', '\u201cNUL\u201d IS A RESERVED FILE NAME'],
    ['Com1', '\u201cCOM1\u201d IS A RESERVED FILE NAME'], ['LPT9', '\u201cLPT9\u201d IS A RESERVED FILE NAME'],
    ['aux.live', '\u201cAUX\u201d IS A RESERVED FILE NAME'], ['prn .', '\u201cPRN\u201d IS A RESERVED FILE NAME']
  ];
  for (const [name, why] of refused) assert.equal(M.nameProblem(name), why, JSON.stringify(name));
  for (const name of ['Late Show', '  Take: 2  ', 'Con Brio', 'Console', 'COM10', 'LPT0', '.hidden take', 'Take 2.', '~Late Show',
    'x'.repeat(40), 'Take #2 @ 2am']) {
    assert.equal(M.nameProblem(name), null, name);
  }
  assert.equal(M.legalName('  Take: 2  '), '  Take 2  ');
  assert.equal(M.legalName('a"#@,;:<>*^|?\\/b'), 'ab');
  assert.equal(M.legalName('y'.repeat(130)).length, 128);
});

test('ticket: intervals, stub numbers and file names, what the ticket shows', () => {
  assert.deepEqual([12, -5, 0, 0.4, -0.6].map(M.intervalText), ['+12', MINUS + '5', '0', '0', MINUS + '1']);
  assert.deepEqual([null, undefined, '', 'junk', '5000', 5123].map(M.nextStub), [5000, 5000, 5000, 5000, 5001, 5124]);
  assert.deepEqual([5000, 5001, 1234567].map(M.stubText), ['No. 005000', 'No. 005001', 'No. 1234567']);
  assert.equal(M.stubFileName('Moonshot \u201969: a/b\\c*d?e"f<g>h|i'), 'Tavrin - Moonshot \u201969 abcdefghi.png');
  const vals = { humanize: 0.346, engine: 14, v1_on: 1, v1_semi: 12, v2_on: 0, v2_semi: 7, v3_on: 1, v3_semi: -5, v4_on: 1, v4_semi: 0 };
  const info = M.ticketInfo('Falls', (id) => vals[id], { name: 'Ebm' }, ['DOTTIE', 'RONNIE', 'BEV', 'EARL', 'CURTIS', 'BIG LOU'],
    (k) => 'ENGINE ' + k);
  assert.deepEqual([info.name, info.key, info.hum, info.engine], ['Falls', 'Ebm', 35, 'ENGINE 14']);
  assert.deepEqual(info.singers.map((s) => [s.name, s.on, s.text]), [
    ['DOTTIE', true, '+12'], ['RONNIE', false, '\u2014'], ['BEV', true, MINUS + '5'], ['EARL', true, '0'],
    ['CURTIS', true, '0'], ['BIG LO', true, '0']]);
});

test('name fitting: 0.25 px steps down from the CSS size until it fits, never below 76 %', () => {
  assert.equal(M.fitSize(15, () => true), 15);
  assert.equal(M.fitSize(15, (s) => s <= 13.3), 13.25);
  assert.equal(M.fitSize(15, () => false), 11.5, 'the last step at or above 11.4');
  assert.ok(Math.abs(M.fitSize(17.4, () => false) - 13.4) < 1e-9, '17.4 - 16 steps; the next would be below 13.224');
  const asked = [];
  M.fitSize(15, (s) => { asked.push(s); return s <= 14.5; });
  assert.deepEqual(asked, [15, 14.75, 14.5]);
});
