// The showbill in Chromium on the mock: the preset window (number, fitted name, bank accent and
// badge, wrapping arrows, the star, the modified dot), the preset handler, the dice, the showbill
// list (search, tabs, tag chips, signatures, preview, drag onto the stage, keys) and SAVE (user
// presets, names refused, the printed stub). What a search lists is counted here from the plug-in's
// preset table and the tags written out below, not from the page's code.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, openPage, booted, advance, probe, withPixels } from './browser.mjs';
import { repoRoot } from '../../tools/serve-ui.mjs';

// The engine reopening on show 41 with its values and the favourites it kept (from the page's
// storage), as the plug-in reopens.
const REOPEN = probe('reopen', `import { mock } from './mock/mock.js';
  mock.state.favs = JSON.parse(localStorage.getItem('test.favs') || '[]');
  mock.state.preset = 40;
  mock.state.userShow = localStorage.getItem('test.userShow') || '';
  Object.assign(mock.state.params, mock.presetValues(40));`);

let srv, br;
before(async () => { srv = await startServer(REOPEN); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

// ---- the shows as the preset table and the show list have them ---------------------------------
const PRESET_NAMES = [...fs.readFileSync(path.join(repoRoot, 'source/processor/Presets.cpp'), 'utf8')
  .matchAll(/^\s*\{ "([^"]+)", "([a-z0-9]+)",$/gm)].map((m) => m[1]);
const TAGS = [
  'WARM CHOIR', 'WIDE BRIGHT', 'CLASSIC STACK', 'SOLO', 'SWEET', 'DOUBLER GUITAR', 'DISCO OCTAVES', 'POLISHED', 'CHOIR HUGE',
  'DOUBLER TAPE GUITAR', 'CHANT OCTAVES GUITAR', 'LUSH', 'DINER TIGHT', 'EERIE', 'SPARKLE',
  'WARM TIGHT', 'CLASSIC WARM', 'BRIGHT HUGE', 'WARM SWEET', 'WARM LUSH', 'TIGHT SOLO', 'WARM HUGE', 'WARM WIDE', 'BRIGHT WARM', 'HUGE BRIGHT',
  'GOSPEL HUGE', 'GOSPEL WARM', 'CHOIR HUGE', 'GOSPEL BRIGHT', 'GOSPEL LUSH', 'CHOIR WIDE', 'CHOIR HUGE', 'GOSPEL SOLO', 'BRIGHT SWEET', 'GOSPEL HUGE',
  'MACHINE EERIE', 'MACHINE TAPE', 'MACHINE TIGHT', 'TAPE EERIE', 'TAPE WARM', 'GLASS CHOIR', 'GLASS EERIE', 'MACHINE EERIE', 'WARM GLASS', 'EERIE MACHINE',
  'NEON OCTAVES LUSH', 'NEON LUSH', 'NEON TIGHT', 'NEON SMOKY', 'NEON SOLO', 'OCTAVES HUGE', 'NEON SPARKLE', 'WARM NEON', 'HUGE DISCO', 'NEON EERIE'
].map((t) => t.split(' '));
const plain = (s) => s.replace(/\u2019/g, "'");

// The table as the page can show it: a show whose scene is not drawn yet is a stand-in ("Show nn",
// no tags) until its bank's scenes are there.
async function expectedShows(pg) {
  const stand = await pg.evaluate(() => Array.from({ length: 55 }, (_, k) => !!TVRHero.parts.stage.composer.scene(k).placeholder));
  return PRESET_NAMES.map((name, k) => stand[k]
    ? { k, name: 'Show ' + String(k + 1).padStart(2, '0'), tags: [] }
    : { k, name, tags: TAGS[k] });
}
function matching(shows, query, tag) {
  const q = query.trim().toLowerCase();
  return shows.filter((s) => (!tag || s.tags.includes(tag)) &&
    (!q || plain(s.name).toLowerCase().includes(q) || s.tags.some((t) => t.toLowerCase().includes(q)))).map((s) => s.k);
}

// ---- page helpers -------------------------------------------------------------------------------
// The pages run on the virtual clock: a test moves their time on itself (advance).
async function page(opts = {}) {
  const init = [() => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify({ intro: false })); }];
  const p = await openPage(br.browser, srv.base + (opts.path || '/plugin.html'),
    { init: init.concat(opts.init || []), reducedMotion: opts.reducedMotion, clock: 'virtual' });
  await booted(p.page);
  return p;
}
const clearLog = (pg) => pg.evaluate(() => { TVRMock.log.length = 0; });
const calls = (pg, name) => pg.evaluate((n) => TVRMock.log.filter((c) => c[0] === n).map((c) => c[1]), name);
const win = (pg) => pg.evaluate(() => ({
  num: document.querySelector('.pwin .pnum').textContent, name: document.querySelector('.pwin .ptitle').textContent,
  badge: document.querySelector('.pwin .pbadge').hidden ? null : document.querySelector('.pwin .pbadge').textContent,
  star: document.querySelector('.pwin .star').textContent, dot: !document.querySelector('.pwin .pdot').hidden
}));
// Loads show k and lets the change run (the "preset" event 10 ms later, the 110 ms hold).
async function load(pg, k) {
  await pg.evaluate((i) => TVRMock.call('loadPreset', [i]), k);
  await advance(pg, 200);
  assert.deepEqual(await pg.evaluate(() => [TVRHero.parts.showbill.current(), document.querySelector('.pwin .pnum').textContent]),
    [k, String(k + 1).padStart(2, '0')]);
}
async function openList(pg) {
  await pg.click('.pwin .pbtn');
  await pg.waitForFunction(() => T.P.Pop.current() === 'bill' && document.querySelector('.pop-bill .sb-card'));
}
// Moves the page on until fn() holds in it (at most ms of its time); the time it took, or -1.
const until = (pg, fn, ms = 5000) => pg.evaluate(async ([src, limit]) => {
  const f = (0, eval)(src), t0 = TVRHero.clock.now();
  while (!f() && TVRHero.clock.now() - t0 < limit) await TVRHero.clock.advance(10);
  return f() ? TVRHero.clock.now() - t0 : -1;
}, [fn.toString(), ms]);
const listed = (pg) => pg.evaluate(() => [...document.querySelectorAll('.pop-bill .sb-card[data-k]')].map((e) => Number(e.dataset.k)));
const sectionTitles = (pg) => pg.evaluate(() => [...document.querySelectorAll('.pop-bill .sb-sec')].map((e) => e.textContent));
const emptyText = (pg) => pg.evaluate(() => { const e = document.querySelector('.pop-bill .sb-empty'); return e ? e.textContent : null; });
// Types the query and lets the list follow it (it waits for typing to settle).
async function search(pg, q) { await pg.fill('.pop-bill .sb-search', q); await advance(pg, 250); }
// The share of an element's pixels on screen that are lit (a channel above 120): a screenshot of
// it, decoded by the page.
async function litShare(pg, selector) {
  return withPixels(pg, await pg.locator(selector).screenshot(), (d) => {
    let lit = 0;
    for (let i = 0; i < d.length; i += 4) lit += Math.max(d[i], d[i + 1], d[i + 2]) > 120 ? 1 : 0;
    return lit / (d.length / 4);
  });
}
const sorted = (a) => [...a].sort((x, y) => x - y);

// ---- the preset window --------------------------------------------------------------------------
test('preset window: number, name, bank accent and badge; the arrows wrap 54 -> 0 and 0 -> 54; only "preset" changes it', async () => {
  const { page: pg, context, errors } = await page();
  assert.deepEqual(await win(pg), { num: '03', name: 'Saturday Night Special', badge: null, star: '\u2606', dot: false });

  // a load the engine does not answer with "preset" changes nothing on the page
  await pg.evaluate(() => {
    window.__call = TVRMock.call;
    TVRMock.call = (n, a) => (n === 'loadPreset' ? Promise.resolve({ ok: false }) : window.__call(n, a));
  });
  await pg.click('.pwin .next');
  await advance(pg, 200);
  assert.equal((await win(pg)).num, '03');
  await pg.evaluate(() => { TVRMock.call = window.__call; });

  await load(pg, 54);
  const banked = await pg.evaluate(() => {
    const w = document.querySelector('.pwin'), b = document.querySelector('.pwin .pbadge');
    return { accent: getComputedStyle(w).getPropertyValue('--accent').trim(), bank: w.classList.contains('bank'),
      badgeTitle: b.title, title: document.querySelector('.pwin .pbtn').title,
      sceneName: TVRHero.parts.stage.composer.scene(54).name };
  });
  assert.equal((await win(pg)).num, '55');
  assert.equal((await win(pg)).badge, 'AF');
  assert.deepEqual([banked.accent, banked.bank, banked.badgeTitle], ['#ff7cd0', true, 'The After Party \u2014 expansion pack']);
  assert.equal(banked.title, banked.sceneName + ' \u00b7 The After Party');
  await clearLog(pg);
  await pg.click('.pwin .next');
  await advance(pg, 200);
  assert.equal((await win(pg)).num, '01');
  assert.equal((await win(pg)).name, 'Velvet Lounge');
  assert.equal(await pg.evaluate(() => document.querySelector('.pwin').classList.contains('bank')), false);
  await pg.click('.pwin .prev');
  await advance(pg, 200);
  assert.equal((await win(pg)).num, '55');
  assert.deepEqual(await calls(pg, 'loadPreset'), [[0], [54]]);
  for (const [k, badge] of [[15, 'HO'], [25, 'RE'], [35, 'MA'], [14, null]]) {
    await load(pg, k);
    assert.equal((await win(pg)).badge, badge, `show ${k + 1}`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('the name fits its box: 0.25 px steps down from the CSS size, not below 76 %; the largest size that fits', async () => {
  const { page: pg, context } = await page();
  for (const ts of ['normal', 'xl']) {
    await pg.evaluate((t) => T.shell.applyTextSize(t), ts);
    for (const k of [2, 4, 13]) {
      await load(pg, k);
      const r = await pg.evaluate(() => {
        const t = document.querySelector('.pwin .ptitle'), box = document.querySelector('.pwin .pclip');
        const size = parseFloat(getComputedStyle(t).fontSize);
        const saved = t.style.fontSize;
        t.style.fontSize = '';
        const base = parseFloat(getComputedStyle(t).fontSize);
        const fitsAt = (s) => { t.style.fontSize = s + 'px'; return t.scrollWidth <= box.clientWidth; };
        const out = { size, base, fits: fitsAt(size), biggerFits: size < base ? fitsAt(size + 0.25) : null };
        t.style.fontSize = saved;
        return out;
      });
      const where = `${ts} show ${k + 1} ${JSON.stringify(r)}`;
      assert.ok(r.size <= r.base && r.size >= r.base * 0.76 - 1e-9, where);
      assert.ok(Number.isInteger((r.base - r.size) * 4 + 1e-9) || Math.abs((r.base - r.size) * 4 - Math.round((r.base - r.size) * 4)) < 1e-6, where);
      assert.ok(r.fits || r.size - 0.25 < r.base * 0.76, where);
      if (r.size < r.base) assert.equal(r.biggerFits, false, where);
    }
  }
  // a name too long for the box shrinks, down to 76 % and then no further (it ends in an ellipsis)
  await pg.evaluate(() => T.shell.applyTextSize('normal'));
  const sizeFor = (name) => pg.evaluate((n) => {
    TVRHero.parts.showbill.shows()[5].name = n;
    TVRMock.emit('preset', { index: 5 });
    const t = document.querySelector('.pwin .ptitle'), box = document.querySelector('.pwin .pclip');
    return { size: parseFloat(getComputedStyle(t).fontSize), fits: t.scrollWidth <= box.clientWidth };
  }, name);
  await load(pg, 5);
  assert.ok(await until(pg, () => TVRHero.parts.showbill.state().checks > 0 && document.querySelector('.pwin .pdot').hidden) >= 0);
  const a = await sizeFor('Live B&W Broadcast From Studio B');
  assert.ok(a.size < 15 && a.size >= 11.4 && a.fits, JSON.stringify(a));
  // the modified dot takes room from the name: it is fitted again when the dot comes and goes
  const fitted = () => pg.evaluate(() => {
    const t = document.querySelector('.pwin .ptitle'), box = document.querySelector('.pwin .pclip');
    return { size: parseFloat(getComputedStyle(t).fontSize), fits: t.scrollWidth <= box.clientWidth, dot: !document.querySelector('.pwin .pdot').hidden };
  });
  const mix = await pg.evaluate(() => TVRHero.store.get('mix'));
  await pg.evaluate(() => TVRMock.automate({ mix: 0.05 }));
  assert.ok(await until(pg, () => !document.querySelector('.pwin .pdot').hidden) >= 0);
  const withDot = await fitted();
  assert.ok(withDot.fits && withDot.size < a.size, JSON.stringify([withDot, a]));
  await pg.evaluate((v) => TVRMock.automate({ mix: v }), mix);
  assert.ok(await until(pg, () => document.querySelector('.pwin .pdot').hidden) >= 0);
  assert.deepEqual(await fitted(), { size: a.size, fits: true, dot: false });
  const b = await sizeFor('Live B&W Broadcast From Studio B, Sunday Night, Coast To Coast');
  assert.deepEqual(b, { size: 11.5, fits: false });
  assert.equal(await pg.evaluate(() => getComputedStyle(document.querySelector('.pwin .ptitle')).textOverflow), 'ellipsis');
  await context.close();
});

test('a preset event from show 2 to 54 slides the name in from the left, from 54 to 2 from the right', async () => {
  const { page: pg, context } = await page();
  await load(pg, 1);
  const slide = (i) => pg.evaluate((k) => {
    TVRMock.emit('preset', { index: k });
    const c = document.querySelector('.pwin .pclip').classList;
    return c.contains('slide-l') ? 'left' : c.contains('slide-r') ? 'right' : 'none';
  }, i);
  assert.equal(await slide(53), 'left');
  assert.equal(await slide(1), 'right');
  await advance(pg, 400);
  assert.equal(await slide(1), 'none', 'the same show');
  assert.equal(await slide(99), 'left', 'an index outside 0 ... 54 is clamped (to 54, backwards from 2)');
  assert.equal((await win(pg)).num, '55');
  await context.close();
});

test('the star calls "setFavs" with sorted indices, animates, and survives a reload through "getState"', async () => {
  let { page: pg, context } = await page();
  await load(pg, 11);
  await clearLog(pg);
  await pg.click('.pwin .star');
  let s = await pg.evaluate(() => { const b = document.querySelector('.pwin .star'); return [b.textContent, b.getAttribute('aria-label'), b.className]; });
  assert.deepEqual(s, ['\u2605', 'Remove from favourites', 'star on a-fav']);
  await load(pg, 2);
  await pg.click('.pwin .star');
  await load(pg, 40);
  await pg.click('.pwin .star');
  await load(pg, 2);
  await pg.click('.pwin .star');
  s = await pg.evaluate(() => { const b = document.querySelector('.pwin .star'); return [b.textContent, b.getAttribute('aria-label'), b.className]; });
  assert.deepEqual(s, ['\u2606', 'Add to favourites', 'star a-unfav']);
  const sent = await calls(pg, 'setFavs');
  assert.deepEqual(sent, [[[6, 11]], [[2, 6, 11]], [[2, 6, 11, 40]], [[6, 11, 40]]]);
  await advance(pg, 999);
  assert.equal(await pg.evaluate(() => document.querySelector('.pwin .star').className), 'star a-unfav');
  await advance(pg, 1);
  assert.equal(await pg.evaluate(() => document.querySelector('.pwin .star').className), 'star', 'the animation class goes after 1 s');
  const kept = await pg.evaluate(() => TVRMock.call('getState').then((st) => st.favs));
  assert.deepEqual(kept, [6, 11, 40]);
  await context.close();

  // A new page whose engine kept those favourites (as the plug-in keeps them in its file).
  const seed = { fn: (f) => localStorage.setItem('test.favs', JSON.stringify(f)), arg: kept };
  ({ page: pg, context } = await page({ path: '/reopen.html', init: [seed] }));
  assert.ok(await until(pg, () => TVRHero.parts.showbill.state().checks > 0) >= 0);
  assert.deepEqual(await win(pg), { num: '41', name: await pg.evaluate(() => TVRHero.parts.stage.composer.scene(40).name), badge: 'MA', star: '\u2605', dot: false });
  await openList(pg);
  await pg.click('.pop-bill .sb-tab[data-tab="signed"]');
  assert.deepEqual(await listed(pg), [6, 11, 40]);
  assert.deepEqual(await sectionTitles(pg), ['Signed3 FAVOURITES']);
  assert.equal(await pg.evaluate(() => document.querySelectorAll('.pop-bill .sb-card.signed').length), 3);
  await context.close();
});

// ---- the showbill list ----------------------------------------------------------------------------
test('search: each query lists exactly the shows whose name or tags hold it, counted from the preset table', async () => {
  const { page: pg, context, errors } = await page();
  const shows = await expectedShows(pg);
  // the page names its shows as the preset table does
  const names = await pg.evaluate(() => TVRHero.parts.showbill.shows().map((s) => s.name));
  assert.deepEqual(names.map(plain), shows.map((s) => s.name));
  await pg.evaluate(() => TVRMock.call('savePreset', ['Choir Practice']));
  await openList(pg);
  const table = ['choir', 'tape', 'TAPE', '  Moon ', 'gospel', 'neon', 'warm', 'glass', 'the', 'ar', 'xyz', ''];
  const counts = [];
  for (const q of table) {
    await search(pg, q);
    const want = matching(shows, q, null);
    const got = await listed(pg);
    assert.equal(new Set(got).size, got.length, `${q}: every show once`);
    assert.deepEqual(sorted(got), want, `query "${q}"`);
    counts.push(`${q.trim() || '(empty)'}: ${got.length}`);
    // the Mine section holds the saved show whose name holds the query
    const mine = await pg.evaluate(() => [...document.querySelectorAll('.pop-bill .sb-user .sb-name')].map((e) => e.textContent));
    assert.deepEqual(mine, 'choir practice'.includes(q.trim().toLowerCase()) ? ['Choir Practice'] : [], `mine for "${q}"`);
  }
  console.log('# search counts: ' + counts.join(', '));
  // "choir" finds the two factory shows by name or tag whatever the banks hold
  await search(pg, 'choir');
  const lit = await pg.evaluate(() => [...document.querySelectorAll('.pop-bill .sb-card[data-k="0"] .sb-pills i')].map((e) => [e.textContent, e.className]));
  assert.deepEqual(lit, [['WARM', ''], ['CHOIR', 'lit']]);
  assert.ok((await listed(pg)).includes(0) && (await listed(pg)).includes(8));
  await search(pg, 'xyz');
  assert.equal(await emptyText(pg), 'No show by that name.');
  assert.deepEqual(errors, []);
  await context.close();
});

test('search follows typing once it settles: one fill for a typed word, none per key; Enter and Arrow Down do not wait', async () => {
  const { page: pg, context, errors } = await page();
  const shows = await expectedShows(pg);
  await openList(pg);
  await advance(pg, 100);
  const state = () => pg.evaluate(() => Object.assign({ fills: TVRHero.parts.showbill.list.fills() }, TVRHero.parts.showbill.list.state()));
  const all = (await listed(pg)).length;
  const before = (await state()).fills;
  // "choir" typed a key every 90 ms of the page's time
  for (const key of 'choir') {
    await pg.press('.pop-bill .sb-search', key);
    await advance(pg, 90);
    assert.equal((await state()).fills, before, `no fill while typing ("${key}")`);
    assert.equal((await listed(pg)).length, all);
  }
  await advance(pg, 100);
  assert.equal((await state()).fills, before, 'still settling 190 ms after the last key');
  await advance(pg, 20);
  assert.deepEqual([(await state()).fills, (await state()).query], [before + 1, 'choir'], 'one fill, 200 ms after the last key');
  assert.deepEqual(sorted(await listed(pg)), matching(shows, 'choir', null));
  // Arrow Down and Enter take the query as it stands
  await pg.press('.pop-bill .sb-search', 'Backspace');
  await pg.press('.pop-bill .sb-search', 'ArrowDown');
  assert.deepEqual([(await state()).fills, (await state()).query], [before + 2, 'choi']);
  assert.ok(await pg.evaluate(() => document.activeElement.classList.contains('sb-card')), 'the first card has the focus');
  await pg.focus('.pop-bill .sb-search');
  await pg.press('.pop-bill .sb-search', 'x');
  await pg.press('.pop-bill .sb-search', 'Enter');
  assert.equal((await state()).query, 'choix');
  await advance(pg, 400);
  assert.equal((await state()).fills, before + 3, 'the settled timer adds no fill of its own');
  assert.deepEqual(errors, []);
  await context.close();
});

test('tag chips: every tag sorted; a chip filters ALL (Mine hidden), a second click clears; tabs and their messages', async () => {
  const { page: pg, context } = await page();
  const shows = await expectedShows(pg);
  await openList(pg);
  const chips = await pg.evaluate(() => [...document.querySelectorAll('.pop-bill .sb-chip')].map((e) => e.textContent));
  assert.deepEqual(chips, [...new Set(shows.flatMap((s) => s.tags))].sort());
  for (const tag of ['CHOIR', 'GOSPEL', 'TAPE', 'WARM'].filter((t) => chips.includes(t))) {
    await pg.click(`.pop-bill .sb-chip[data-tag="${tag}"]`);
    assert.deepEqual(sorted(await listed(pg)), matching(shows, '', tag), tag);
    if (tag === 'GOSPEL') assert.ok((await listed(pg)).every((k) => k >= 25 && k <= 34), 'GOSPEL: only the Revival');
    await pg.click(`.pop-bill .sb-chip[data-tag="${tag}"]`);
    assert.equal(await pg.evaluate(() => TVRHero.parts.showbill.list.state().tag), null, 'a second click clears it');
  }
  // Mine is hidden while a tag is chosen
  await pg.evaluate(() => TVRMock.call('savePreset', ['Late Show']));
  await pg.keyboard.press('Escape');
  await openList(pg);
  assert.ok((await sectionTitles(pg)).includes('Mine1 SAVED'));
  await pg.click('.pop-bill .sb-chip[data-tag="CHOIR"]');
  assert.ok(!(await sectionTitles(pg)).some((t) => t.startsWith('Mine')));
  await search(pg, 'lounge');
  assert.deepEqual(await listed(pg), [0]);
  await search(pg, 'zzz');
  assert.equal(await emptyText(pg), 'No show tagged CHOIR matches that.');

  // opening clears the query and the tag but keeps the tab
  await pg.click('.pop-bill .sb-tab[data-tab="factory"]');
  await pg.keyboard.press('Escape');
  await openList(pg);
  assert.deepEqual(await pg.evaluate(() => TVRHero.parts.showbill.list.state()), { tab: 'factory', query: '', tag: null, dragging: false });
  assert.deepEqual(await listed(pg), Array.from({ length: 15 }, (_, k) => k), 'FACTORY keeps the favourite in its place');
  assert.deepEqual(await sectionTitles(pg), ['Factory15 SHOWS']);

  // a bank tab: header with its line, or its own message; a new tab starts at its top
  await pg.evaluate(() => { document.querySelector('.pop-bill .sb-body').scrollTop = 400; });
  assert.ok(await pg.evaluate(() => document.querySelector('.pop-bill .sb-body').scrollTop) > 0);
  await pg.click('.pop-bill .sb-tab[data-tab="revival"]');
  assert.equal(await pg.evaluate(() => document.querySelector('.pop-bill .sb-body').scrollTop), 0);
  const head = await pg.evaluate(() => [document.querySelector('.pop-bill .sb-sec').textContent, document.querySelector('.pop-bill .sb-line').textContent,
    document.querySelector('.pop-bill .sb-tab[data-tab="revival"]').title]);
  const rv = shows.filter((s) => s.k >= 25 && s.k < 35).length;
  assert.deepEqual(head, [`The Revival${rv} SHOWS`, 'The gospel hall: five and six-part stacks, a full house behind them.',
    'The gospel hall: five and six-part stacks, a full house behind them.']);
  assert.deepEqual(await listed(pg), Array.from({ length: 10 }, (_, i) => 25 + i));
  await search(pg, 'lounge');
  assert.equal(await emptyText(pg), 'Nothing in The Revival matches that.');
  // SIGNED and MINE when empty
  await pg.keyboard.press('Escape');
  await pg.evaluate(() => { TVRMock.state.userPresets = {}; });
  await load(pg, 6);
  await pg.click('.pwin .star');
  assert.deepEqual(await pg.evaluate(() => TVRMock.state.favs), []);
  await openList(pg);
  await pg.click('.pop-bill .sb-tab[data-tab="signed"]');
  assert.equal(await emptyText(pg), 'Nothing signed yet. Hover a still and use the pen.');
  await pg.click('.pop-bill .sb-tab[data-tab="mine"]');
  await pg.waitForFunction(() => !document.querySelector('.pop-bill .sb-user'));   // the user presets come from "getState"
  assert.equal(await emptyText(pg), 'No saved shows yet. Use SAVE \u2192 SAVE PRESET.');
  await context.close();
});

test('cards: stills, the corner tag, pills, signatures; the pen signs in place and updates the header star', async () => {
  const { page: pg, context } = await page();
  await openList(pg);
  assert.ok(await until(pg, () => !document.querySelector('.pop-bill .sb-card.developing'), 30000) >= 0, 'the stills develop');
  const c = await pg.evaluate(() => {
    const card = (k) => document.querySelector(`.pop-bill .sb-card[data-k="${k}"]`);
    const cv = card(4).querySelector('canvas');
    const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 16) colours.add(d[i] << 16 | d[i + 1] << 8 | d[i + 2]);
    return { corner2: card(2).querySelector('.sb-corner').textContent, corner4: card(4).querySelector('.sb-corner').textContent,
      colours: colours.size, size: [cv.width, cv.height], signed: [...document.querySelectorAll('.pop-bill .sb-card.signed')].map((e) => e.dataset.k),
      sig: [6, 7, 8].map((k) => card(k).querySelector('.sb-sig path').getAttribute('d')), pen: card(4).querySelector('.sb-pen').title };
  });
  assert.deepEqual([c.corner2, c.corner4, c.size, c.signed, c.pen], ['ON STAGE', '05', [264, 82], ['6'], 'Sign (favourite)']);
  assert.ok(c.colours > 50, `the still is a picture (${c.colours} colours)`);
  assert.equal(new Set(c.sig).size, 3, 'three signatures by show mod 3');
  await clearLog(pg);
  await pg.hover('.pop-bill .sb-card[data-k="2"]');
  await pg.click('.pop-bill .sb-card[data-k="2"] .sb-pen');
  assert.deepEqual(await calls(pg, 'setFavs'), [[[2, 6]]]);
  const after = await pg.evaluate(() => ({
    signed: document.querySelector('.pop-bill .sb-card[data-k="2"]').classList.contains('signed'),
    pop: document.querySelector('.pop-bill .sb-card[data-k="2"] .sb-sig').classList.contains('inking'),
    star: document.querySelector('.pwin .star').textContent, open: T.P.Pop.current(),
    place: [...document.querySelectorAll('.pop-bill .sb-card[data-k]')].map((e) => Number(e.dataset.k)).indexOf(2)
  }));
  assert.deepEqual(after, { signed: true, pop: true, star: '\u2605', open: 'bill', place: 3 }, 'signed in place (after the Signed section), the list stays open');
  assert.deepEqual(await calls(pg, 'loadPreset'), [], 'the pen loads nothing');
  // what the user sees: the still with its corner and pen under the signature, not covered
  await pg.waitForTimeout(800);   // the signature's ink is a CSS animation, in real time
  await pg.mouse.move(975, 637);
  const lit = await litShare(pg, '.pop-bill .sb-card[data-k="2"] .sb-still');
  assert.ok(lit > 0.2, `the signed still is seen on screen (${lit} of its pixels lit)`);
  await context.close();
});

test('hover previews a show on the stage with the PREVIEW tag; leaving the rows ends it; a click loads and closes', async () => {
  const { page: pg, context } = await page();
  await openList(pg);
  const tag = () => pg.evaluate(() => ({ preview: TVRHero.parts.stage.state.preview, shown: !document.querySelector('.st-preview').hidden }));
  await pg.hover('.pop-bill .sb-card[data-k="9"] .sb-still');
  await advance(pg, 40);   // the tag shows on the 30 Hz clock
  assert.deepEqual(await tag(), { preview: 9, shown: true });
  await pg.hover('.pop-bill .sb-card[data-k="2"] .sb-still');
  await advance(pg, 40);
  assert.deepEqual(await tag(), { preview: 2, shown: false });
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.displayed()), 2, 'the current show: no PREVIEW tag');
  await pg.hover('.pop-bill .sb-card[data-k="12"] .sb-still');
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.state.preview), 12);
  await pg.mouse.move(900, 620);
  await advance(pg, 40);
  assert.deepEqual(await tag(), { preview: -1, shown: false });
  await clearLog(pg);
  await pg.click('.pop-bill .sb-card[data-k="12"] .sb-still');
  await advance(pg, 200);
  assert.equal(await pg.evaluate(() => TVRHero.parts.showbill.current()), 12);
  assert.deepEqual(await calls(pg, 'loadPreset'), [[12]]);
  assert.equal(await pg.evaluate(() => T.P.Pop.current()), null);
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.state.preview), -1);
  await context.close();
});

test('dragging a still onto the stage loads it through a one-second curtain; elsewhere nothing; the click after is swallowed', async () => {
  const { page: pg, context, errors } = await page();
  await openList(pg);
  // With every show's tags the chip rows push the factory list down: bring the card into view as a
  // hand would scroll to it.
  const still = pg.locator('.pop-bill .sb-card[data-k="4"] .sb-still');
  await still.scrollIntoViewIfNeeded();
  const card = await still.boundingBox();
  const from = { x: card.x + 60, y: card.y + 40 };
  await clearLog(pg);
  // released over the console: nothing happens, the list stays
  await pg.mouse.move(from.x, from.y);
  await pg.mouse.down();
  await pg.mouse.move(from.x + 3, from.y + 2);
  assert.equal(await pg.evaluate(() => !!document.querySelector('.sb-ghost')), false, 'under 6 px it is not a drag');
  await pg.mouse.move(from.x, from.y + 120, { steps: 6 });
  await pg.mouse.move(120, 430, { steps: 6 });
  const mid = await pg.evaluate(() => ({
    ghost: document.querySelector('.sb-ghost span').textContent, tilt: getComputedStyle(document.querySelector('.sb-ghost')).transform,
    target: document.querySelector('.stage').classList.contains('drop-target'), dragging: TVRHero.parts.showbill.list.state().dragging
  }));
  assert.deepEqual([mid.ghost, mid.target, mid.dragging], ['05 \u00b7 SUNSET BEACH PARTY', false, true]);
  assert.ok(/^matrix\(0\.99/.test(mid.tilt), mid.tilt);
  await pg.mouse.up();
  await advance(pg, 600);
  assert.deepEqual(await calls(pg, 'loadPreset'), []);
  assert.equal(await pg.evaluate(() => T.P.Pop.current()), 'bill');
  assert.equal(await pg.evaluate(() => !!document.querySelector('.sb-ghost')), false);

  // onto the stage: the stage takes the drop, the list closes, the curtain runs, the show loads at its middle
  await pg.mouse.move(from.x, from.y);
  await pg.mouse.down();
  await pg.mouse.move(from.x - 40, from.y + 10, { steps: 4 });
  await pg.mouse.move(100, 200, { steps: 6 });
  assert.equal(await pg.evaluate(() => document.querySelector('.stage').classList.contains('drop-target')), true);
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.state.preview), -1, 'the drag ends the preview');
  await pg.mouse.up();
  assert.deepEqual(await pg.evaluate(() => [T.P.Pop.current(), TVRHero.parts.stage.curtainRunning(),
    document.querySelector('.stage').classList.contains('drop-target')]), [null, true, false]);
  const at = await until(pg, () => TVRMock.log.some((c) => c[0] === 'loadPreset'), 2000);
  // the curtain's middle: 0.4 of 1000 ms, on the next tick of the 30 Hz clock
  assert.ok(at >= 400 && at < 440, `loaded ${at} ms after the drop (the curtain's middle)`);
  await advance(pg, 700);
  assert.deepEqual(await pg.evaluate(() => [TVRHero.parts.stage.current(), TVRHero.parts.stage.curtainRunning()]), [4, false]);
  assert.deepEqual(await calls(pg, 'loadPreset'), [[4]], 'once: the click after the drag is swallowed');
  assert.deepEqual(errors, []);
  await context.close();
});

test('keys: Enter on a focused card loads it; arrows move between cards; Arrow Down leaves the search field', async () => {
  const { page: pg, context } = await page();
  await openList(pg);
  assert.equal(await pg.evaluate(() => document.activeElement.className), 'sb-search');
  await pg.keyboard.press('ArrowDown');
  const focused = () => pg.evaluate(() => document.activeElement.dataset.k);
  assert.equal(await focused(), '6', 'the first card (the signed favourite)');
  await pg.keyboard.press('ArrowDown');
  assert.equal(await focused(), '0');
  await pg.keyboard.press('ArrowRight');
  assert.equal(await focused(), '1');
  await pg.keyboard.press('ArrowDown');
  assert.equal(await focused(), '3');
  await pg.keyboard.press('ArrowLeft');
  assert.equal(await focused(), '2');
  await clearLog(pg);
  await pg.keyboard.press('Enter');
  assert.equal(await pg.evaluate(() => T.P.Pop.current()), null);
  await pg.waitForFunction(() => TVRMock.log.some((c) => c[0] === 'loadPreset'));
  assert.deepEqual(await calls(pg, 'loadPreset'), [[2]]);
  await context.close();
});

// ---- the modified dot -------------------------------------------------------------------------------
test('modified dot: a knob change lights it 140 ms later; RESET and a lock clear it; lead, show, loop and cue never light it', async () => {
  const { page: pg, context } = await page();
  const dot = () => pg.evaluate(() => !document.querySelector('.pwin .pdot').hidden);
  const lights = (on) => until(pg, on ? () => !document.querySelector('.pwin .pdot').hidden : () => document.querySelector('.pwin .pdot').hidden, 1000);
  await advance(pg, 300);
  assert.equal(await dot(), false);
  const knob = pg.locator('.kcol[data-k="0"] canvas.knob');
  await knob.focus();
  await pg.keyboard.press('ArrowUp');
  const lit = await lights(true);
  assert.ok(lit >= 140 && lit <= 150, `lit ${lit} ms after the change`);
  // RESET from the knob menu: back to the show's value
  const kb = await pg.locator('.kcol[data-k="0"] .khit').boundingBox();
  await pg.mouse.click(kb.x + 30, kb.y + 30, { button: 'right' });
  await pg.click('.pop-knob .km-reset');
  assert.ok(await lights(false) >= 0);
  assert.equal(await pg.evaluate(() => TVRHero.store.get('mix')), 0.5);
  // a lock on the changed knob clears it, unlocking brings it back
  await pg.evaluate(() => TVRMock.automate({ air: 0.9 }));
  assert.ok(await lights(true) >= 0);
  const ka = await pg.locator('.kcol[data-k="4"] .khit').boundingBox();
  await pg.mouse.click(ka.x + 30, ka.y + 30, { button: 'right' });
  await pg.click('.pop-knob .km-lock');
  assert.ok(await lights(false) >= 0, 'the lock clears it');
  await pg.mouse.click(ka.x + 30, ka.y + 30, { button: 'right' });
  await pg.click('.pop-knob .km-lock');
  assert.ok(await lights(true) >= 0, 'unlocked: back');
  await pg.evaluate(() => TVRMock.automate({ air: 0.4 }));
  assert.ok(await lights(false) >= 0);
  // not part of the comparison
  await pg.evaluate(() => TVRMock.automate({ lead: 0.2, show: 1, loop: 1, cue: 2, key: 7, trim: 3 }));
  await advance(pg, 400);
  assert.equal(await dot(), false);
  // a click on the dot goes back to the show
  await pg.evaluate(() => TVRMock.automate({ v3_semi: 5 }));
  assert.ok(await lights(true) >= 0);
  await pg.click('.gear');
  await clearLog(pg);
  await pg.click('.pwin .pdot');
  assert.deepEqual(await pg.evaluate(() => [T.P.Pop.current(), document.querySelector('.pwin .pdot').hidden]), [null, true]);
  await pg.waitForFunction(() => TVRMock.log.some((c) => c[0] === 'loadPreset'));
  assert.deepEqual(await calls(pg, 'loadPreset'), [[2]]);
  await advance(pg, 300);
  assert.equal(await pg.evaluate(() => TVRHero.store.get('v3_semi')), 4);
  assert.equal(await dot(), false);
  await context.close();
});

test('modified dot: "presetParams" answering nothing leaves it as it was; a check that outlives its show is dropped', async () => {
  const { page: pg, context } = await page();
  await pg.evaluate(() => {
    window.__call = TVRMock.call;
    TVRMock.call = (n, a) => (n === 'presetParams' ? Promise.resolve(null) : window.__call(n, a));
  });
  await load(pg, 9);
  await pg.evaluate(() => TVRMock.automate({ mix: 0.1 }));
  await advance(pg, 400);
  assert.equal(await pg.evaluate(() => document.querySelector('.pwin .pdot').hidden), true, 'nothing to compare with');
  // an answer that comes after the show changed is dropped
  await pg.evaluate(() => {
    TVRMock.call = (n, a) => (n === 'presetParams' ? new Promise((res) => TVRHero.clock.setTimeout(() => res({ mix: 0.9 }), 400)) : window.__call(n, a));
  });
  await pg.evaluate(() => TVRMock.automate({ mix: 0.2 }));
  await advance(pg, 200);
  await pg.evaluate(() => { TVRMock.call = window.__call; TVRMock.call('loadPreset', [3]); });
  await advance(pg, 700);
  assert.equal(await pg.evaluate(() => document.querySelector('.pwin .pdot').hidden), true);
  await context.close();
});

// ---- the dice and the recent list ---------------------------------------------------------------------
test('dice: seven faces 70 ms apart, loads 400 ms after the click, never the current or a recent show; clicks while rolling are ignored', async () => {
  const { page: pg, context } = await page();
  for (const k of [10, 11, 12, 13, 14, 15, 16]) await load(pg, k);
  const recent = await pg.evaluate(() => JSON.parse(localStorage.getItem('tvr.recent')));
  assert.deepEqual(recent, [16, 15, 14, 13, 12, 11, 10]);
  for (let round = 0; round < 6; round++) {
    await clearLog(pg);
    const r = await pg.evaluate(async () => {
      const faces = [], clock = TVRHero.clock;
      const dice = document.querySelector('.dice');
      // every face is a new picture in the die
      const obs = new MutationObserver(() => faces.push([clock.now(), dice.getAttribute('data-face')]));
      obs.observe(dice, { childList: true });
      const before = TVRHero.parts.showbill.current();
      const call = TVRMock.call;
      let loadedAt = -1;
      TVRMock.call = (n, a) => { if (n === 'loadPreset' && loadedAt < 0) loadedAt = clock.now(); return call(n, a); };
      const t0 = clock.now();
      dice.click();
      dice.click();
      await clock.advance(150);
      dice.click();
      // the show loads at 400 ms, the die settles on its last face at 490 ms
      await clock.advance(400);
      obs.disconnect();
      TVRMock.call = call;
      const l = TVRMock.log.find((c) => c[0] === 'loadPreset');
      return { k: l[1][0], at: loadedAt - t0, faces: faces.map((f) => [Math.round(f[0] - t0), Number(f[1])]), current: before };
    });
    assert.equal(await pg.evaluate(() => TVRMock.log.filter((c) => c[0] === 'loadPreset').length), 1, 'one roll for three clicks');
    assert.ok(r.k !== r.current && !recent.includes(r.k), `picked ${r.k} with ${r.current} on stage and ${recent} recent`);
    assert.equal(r.at, 400, 'loaded 400 ms after the click');
    assert.deepEqual(r.faces.map((f) => f[0]), [70, 140, 210, 280, 350, 420, 490], 'a face every 70 ms');
    assert.equal(r.faces[6][1], (r.k % 6) + 1, 'ends on face (k mod 6) + 1');
    await advance(pg, 200);
    assert.equal(await pg.evaluate(() => TVRHero.parts.showbill.current()), r.k);
    recent.unshift(r.k);
    recent.splice(7);
    assert.deepEqual(await pg.evaluate(() => JSON.parse(localStorage.getItem('tvr.recent'))), recent);
  }
  await context.close();
});

test('dice under reduced motion: the face is set and the show loaded at once', async () => {
  const { page: pg, context } = await page({ reducedMotion: 'reduce' });
  await clearLog(pg);
  const r = await pg.evaluate(() => {
    document.querySelector('.dice').click();
    const face = Number(document.querySelector('.dice').getAttribute('data-face'));
    // the call leaves on the next microtask, not 400 ms later
    return new Promise((res) => setTimeout(() => res({ face, loads: TVRMock.log.filter((c) => c[0] === 'loadPreset').map((c) => c[1][0]) }), 0));
  });
  assert.equal(r.loads.length, 1);
  assert.notEqual(r.loads[0], 2);
  assert.equal(r.face, (r.loads[0] % 6) + 1);
  await context.close();
});

// ---- SAVE ---------------------------------------------------------------------------------------------
test('SAVE: a preset saved from the page appears in MINE and loads back with the same values; bad names are refused with a message', async () => {
  const { page: pg, context, errors } = await page();
  await load(pg, 13);
  await pg.evaluate(() => TVRMock.automate({ mix: 0.77, v2_semi: 5, crowd: 30 }));
  await pg.click('.save');
  await pg.waitForFunction(() => T.P.Pop.current() === 'save');
  const head = await pg.evaluate(() => [...document.querySelectorAll('.pop-save .pop-head > span')].map((e) => e.textContent));
  assert.deepEqual(head, ['SAVE \u00b7 TICKET STUB', '1080 \u00d7 1350 PNG']);
  await pg.click('.pop-save .sv-save');
  const field = await pg.evaluate(() => {
    const i = document.querySelector('.pop-save .sv-name');
    return { value: i.value, placeholder: i.placeholder, max: i.maxLength, focused: document.activeElement === i,
      selected: [i.selectionStart, i.selectionEnd] };
  });
  assert.deepEqual(field, { value: 'Haunted Harmony', placeholder: 'NAME THIS SHOW', max: 40, focused: true, selected: [0, 15] });

  // refused: a message, the field keeps the focus, nothing is sent
  await clearLog(pg);
  const msg = () => pg.evaluate(() => document.querySelector('.pop-save .sv-msg').textContent);
  for (const [name, why] of [['', 'NAME THIS SHOW FIRST'], ['   ', 'NAME THIS SHOW FIRST'], ['Verse/Chorus', 'NO / OR \\ IN A NAME'],
    ['..', 'NOT A FILE NAME: USE LETTERS OR DIGITS'], ['?*:', 'NOT A FILE NAME: USE LETTERS OR DIGITS'], ['nul', '\u201cNUL\u201d IS A RESERVED FILE NAME']]) {
    await pg.fill('.pop-save .sv-name', name);
    await pg.press('.pop-save .sv-name', 'Enter');
    assert.equal(await msg(), why, JSON.stringify(name));
    assert.equal(await pg.evaluate(() => document.activeElement.className), 'sv-name');
  }
  await pg.evaluate(() => { const i = document.querySelector('.pop-save .sv-name'); i.value = 'x'.repeat(41); });
  await pg.click('.pop-save .sv-go');
  assert.equal(await msg(), '40 CHARACTERS AT MOST');
  await pg.fill('.pop-save .sv-name', 'y'.repeat(50));
  assert.equal((await pg.inputValue('.pop-save .sv-name')).length, 40, 'the field takes 40 characters');
  assert.deepEqual(await calls(pg, 'savePreset'), []);
  // Escape leaves the name, not the popover
  await pg.press('.pop-save .sv-name', 'Escape');
  assert.deepEqual(await pg.evaluate(() => [T.P.Pop.current(), document.querySelector('.pop-save .sv-naming').hidden]), ['save', true]);

  // saved: the message with the path, then MINE lists it and it loads back
  await pg.click('.pop-save .sv-save');
  await pg.fill('.pop-save .sv-name', '  Night Shift  ');
  await pg.press('.pop-save .sv-name', 'Enter');
  await pg.waitForFunction(() => document.querySelector('.pop-save .sv-msg').textContent === 'SAVED \u2713');   // the native call settles
  assert.equal(await pg.evaluate(() => document.querySelector('.pop-save .sv-path').textContent), '~/Music/Tavrin/Presets/Night Shift.tavrin');
  assert.deepEqual(await calls(pg, 'savePreset'), [['Night Shift']]);
  const saved = await pg.evaluate(() => Object.assign({}, TVRMock.state.params));
  await advance(pg, 3990);
  assert.equal(await msg(), 'SAVED \u2713');
  await advance(pg, 20);
  assert.equal(await msg(), '', 'messages clear after 4 s');

  await load(pg, 0);
  assert.notEqual(await pg.evaluate(() => TVRHero.store.get('mix')), 0.77);
  await openList(pg);
  await pg.click('.pop-bill .sb-tab[data-tab="mine"]');
  assert.deepEqual(await sectionTitles(pg), ['Mine1 SAVED']);
  assert.equal(await pg.evaluate(() => document.querySelector('.pop-bill .sb-user .sb-encore').textContent), 'Encore!');
  await clearLog(pg);
  await pg.click('.pop-bill .sb-user');
  await pg.waitForFunction(() => T.P.Pop.current() === null);
  assert.deepEqual(await calls(pg, 'loadUserPreset'), [['Night Shift']]);
  await advance(pg, 20);
  assert.equal(await pg.evaluate(() => TVRHero.store.get('mix')), 0.77);
  const back = await pg.evaluate(() => Object.assign({}, TVRMock.state.params));
  assert.deepEqual(back, saved, 'every value as it was saved');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a saved show names the preset window, marked MINE, until another show or file; the factory number stays in the list', async () => {
  const { page: pg, context, errors } = await page();
  await load(pg, 45);
  const factory = await win(pg);
  assert.deepEqual([factory.num, factory.name], ['46', 'Two A.M.']);
  const save = async (name) => {
    await pg.click('.save');
    await pg.click('.pop-save .sv-save');
    await pg.fill('.pop-save .sv-name', name);
    await pg.press('.pop-save .sv-name', 'Enter');
    await pg.waitForFunction(() => document.querySelector('.pop-save .sv-msg').textContent === 'SAVED \u2713');
    await advance(pg, 200);
    await pg.keyboard.press('Escape');
  };
  const marked = () => pg.evaluate(() => {
    const w = document.querySelector('.pwin');
    return { mine: w.classList.contains('user-show'), star: !w.querySelector('.star').hidden, title: w.querySelector('.pbtn').title };
  });
  await pg.evaluate(() => TVRMock.automate({ mix: 0.61 }));
  await save('My Late Show');
  assert.deepEqual(await win(pg), { num: 'MINE', name: 'My Late Show', badge: null, star: factory.star, dot: false });
  assert.deepEqual(await marked(), { mine: true, star: false, title: 'My Late Show \u00b7 MINE' });
  // the MINE cell and the name sit in the window's one row, as a show's number and name do
  const placed = await pg.evaluate(() => {
    const w = document.querySelector('.pwin').getBoundingClientRect();
    return ['.arr.prev', '.pnum', '.ptitle', '.arr.next'].filter((s) => {
      const r = document.querySelector('.pwin ' + s).getBoundingClientRect();
      return !(r.top >= w.top && r.bottom <= w.bottom && r.left >= w.left && r.right <= w.right && r.width > 0);
    });
  });
  assert.deepEqual(placed, [], 'outside the preset window');
  // SAVE offers the user show's own name
  await pg.click('.save');
  await pg.click('.pop-save .sv-save');
  assert.equal(await pg.inputValue('.pop-save .sv-name'), 'My Late Show');
  await pg.keyboard.press('Escape');
  await pg.keyboard.press('Escape');

  // the list keeps the factory number on its ON STAGE card
  await openList(pg);
  assert.equal(await pg.evaluate(() => document.querySelector('.pop-bill .sb-card[data-k="45"] .sb-corner').textContent), 'ON STAGE');
  await pg.keyboard.press('Escape');

  // a show change gives the window back to the factory show; loading the file brings its name back
  await load(pg, 3);
  assert.deepEqual(await marked(), { mine: false, star: true, title: (await win(pg)).name });
  await pg.evaluate(() => TVRMock.call('loadUserPreset', ['My Late Show']));
  await advance(pg, 200);
  assert.deepEqual([(await win(pg)).num, (await win(pg)).name], ['MINE', 'My Late Show']);
  assert.equal(await pg.evaluate(() => TVRHero.parts.showbill.current()), 45, 'the show it was saved from is on stage');
  // another file: that one's name
  await pg.evaluate(() => TVRMock.automate({ mix: 0.2 }));
  await save('Sunday Take');
  await load(pg, 45);
  await pg.evaluate(() => TVRMock.call('loadUserPreset', ['My Late Show']));
  await advance(pg, 200);
  assert.equal((await win(pg)).name, 'My Late Show');
  await pg.evaluate(() => TVRMock.call('loadUserPreset', ['Sunday Take']));
  await advance(pg, 200);
  assert.equal((await win(pg)).name, 'Sunday Take');

  assert.deepEqual(errors, []);
  await context.close();

  // a page opened while a user show is in force ("getState" names it) shows it from the start
  const again = await page({ path: '/reopen.html', init: [() => localStorage.setItem('test.userShow', 'Sunday Take')] });
  assert.deepEqual([(await win(again.page)).num, (await win(again.page)).name], ['MINE', 'Sunday Take']);
  assert.equal(await again.page.evaluate(() => TVRHero.parts.showbill.current()), 40);
  await again.context.close();
});

test('SAVE: the saved path breaks only after a separator, and a piece too long for a line shortens the middle with \u2026', async () => {
  const { page: pg, context, errors } = await page();
  const paths = ['/home/singer/.local/share/Application Support/Tavrin/Presets/My Late Show.tavrin',
    'C:\\Users\\singer\\AppData\\Roaming\\Tavrin\\Presets\\A Very Long Sunday Morning Take.tavrin',
    '/home/singer/.local/share/Application Support/Tavrin/Presets/' + 'Late'.repeat(10) + '.tavrin'];
  for (const where of paths) {
    await pg.evaluate((p) => {
      window.__call = window.__call || TVRMock.call;
      TVRMock.call = (n, a) => (n === 'savePreset' ? Promise.resolve({ ok: true, path: p }) : window.__call(n, a));
    }, where);
    if (await pg.evaluate(() => T.P.Pop.current()) !== 'save') await pg.click('.save');
    await pg.click('.pop-save .sv-save');
    await pg.fill('.pop-save .sv-name', 'Take');
    await pg.press('.pop-save .sv-name', 'Enter');
    await pg.waitForFunction(() => document.querySelector('.pop-save .sv-path').textContent !== '');
    for (const size of ['normal', 'xl']) {
      await pg.evaluate((t) => T.shell.applyTextSize(t), size);
      const r = await pg.evaluate(() => {
        const e = document.querySelector('.pop-save .sv-path');
        const pieces = [...e.querySelectorAll('span')];
        return { text: e.textContent, title: e.title, fits: e.scrollWidth <= e.clientWidth,
          lines: new Set(pieces.map((s) => Math.round(s.getBoundingClientRect().top))).size,
          split: pieces.filter((s) => s.getClientRects().length !== 1).map((s) => s.textContent),
          endsAtSeparator: pieces.slice(0, -1).every((s) => /[\/\\]$/.test(s.textContent)) };
      });
      assert.equal(r.title, where);
      assert.deepEqual(r.split, [], `${size}: no piece of "${r.text}" broken across lines`);
      assert.ok(r.fits && r.endsAtSeparator, JSON.stringify(r));
      if (r.text !== where) assert.ok(r.text.includes('\u2026'), r.text);
      else assert.ok(r.lines >= 2, 'a long path takes two lines: ' + r.text);
    }
  }
  // a path that needs a shortening keeps its file's end
  const last = await pg.evaluate(() => document.querySelector('.pop-save .sv-path').textContent);
  assert.ok(last.endsWith('.tavrin') && last.includes('\u2026'), last);
  assert.deepEqual(errors, []);
  await context.close();
});

test('SAVE: a failed save says so and changes nothing', async () => {
  const { page: pg, context } = await page();
  await pg.evaluate(() => {
    window.__call = TVRMock.call;
    TVRMock.call = (n, a) => (n === 'savePreset' ? Promise.resolve({ ok: false, path: '' }) : window.__call(n, a));
  });
  await pg.click('.save');
  await pg.click('.pop-save .sv-save');
  await pg.press('.pop-save .sv-name', 'Enter');
  await pg.waitForFunction(() => document.querySelector('.pop-save .sv-msg').textContent === 'COULD NOT SAVE THE PRESET');
  assert.equal(await pg.evaluate(() => document.querySelector('.pop-save .sv-naming').hidden), false);
  assert.deepEqual(await pg.evaluate(() => TVRHero.store.ui.userPresets), []);
  await context.close();
});

// A PNG's size from its header.
function pngSize(dataUrl) {
  const b = Buffer.from(dataUrl.split(',')[1], 'base64');
  assert.equal(b.subarray(1, 4).toString(), 'PNG');
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

test('PRINT STUB: "saveStub" gets a 1080 x 1350 PNG named after the show; No. 005000, then 005001, kept across a reload', async () => {
  let { page: pg, context, errors } = await page();
  await load(pg, 10);
  await pg.click('.save');
  await pg.waitForFunction(() => document.querySelector('.pop-save .tk-no'));
  const no = () => pg.evaluate(() => document.querySelector('.pop-save .tk-no').textContent);
  assert.equal(await no(), 'No. 005000');
  const tk = await pg.evaluate(() => ({
    band: document.querySelector('.pop-save .tk-band').textContent, name: document.querySelector('.pop-save .tk-name').textContent,
    cast: [...document.querySelectorAll('.pop-save .tk-singer')].map((e) => e.querySelector('.tk-who').textContent + ' ' + e.querySelector('.tk-iv').textContent),
    canvases: [...document.querySelectorAll('.pop-save .tk-singer canvas')].map((c) => c.height),
    key: document.querySelector('.pop-save .tk-key').textContent
  }));
  const scene = await pg.evaluate(() => TVRHero.parts.stage.composer.scene(10).name);
  await pg.evaluate(() => { TVRMock.stop(); TVRMock.emit('tick', { key: { root: 3, minor: true, conf: 0.9, auto: true } }); });
  await advance(pg, 40);
  tk.key = await pg.evaluate(() => document.querySelector('.pop-save .tk-key').textContent);
  assert.deepEqual(tk, { band: 'TAVRINADMIT SIX', name: scene,
    cast: ['DOTTIE +24', 'RONNIE +12', 'BEV +7', 'EARL 0', 'CURTIS \u22125', 'BIG LO \u221212'], canvases: [44, 44, 44, 44, 44, 44],
    key: 'KEY Ebm \u00b7 HUM 10%' });
  // a voice switched off shows a dash
  await pg.evaluate(() => TVRMock.automate({ v2_on: 0 }));
  assert.equal(await pg.evaluate(() => document.querySelectorAll('.pop-save .tk-singer')[1].textContent), 'RONNIE\u2014');

  await clearLog(pg);
  assert.equal(await pg.evaluate(() => {
    const b = document.querySelector('.pop-save .sv-print');
    b.click();
    return [b.textContent, b.disabled].join();
  }), 'PRINTING\u2026,true');
  await pg.waitForFunction(() => document.querySelector('.pop-save .sv-print').textContent === 'STUB SAVED \u2713');
  const stub = await pg.evaluate(() => TVRMock.lastStub);
  assert.equal(stub.name, 'Tavrin - ' + scene.replace(/[\\/:*?"<>|]/g, '') + '.png');
  assert.deepEqual(pngSize(stub.data), [1080, 1350]);
  assert.deepEqual((await calls(pg, 'saveStub')).map((a) => a.length), [2]);
  assert.deepEqual(await pg.evaluate(() => [document.querySelector('.pop-save .sv-msg').textContent, document.querySelector('.pop-save .sv-path').textContent,
    localStorage.getItem('tvr.stubNo')]), ['STUB SAVED \u2713', '~/Desktop/' + stub.name, '5000']);
  assert.equal(await no(), 'No. 005001');
  await advance(pg, 1399);
  assert.equal(await pg.evaluate(() => document.querySelector('.pop-save .sv-print').disabled), true);
  await advance(pg, 1);
  assert.deepEqual(await pg.evaluate(() => [document.querySelector('.pop-save .sv-print').textContent, document.querySelector('.sv-print').disabled]),
    ['PRINT STUB', false], 'ready again 1.4 s after the print');
  await pg.click('.pop-save .sv-print');
  await pg.waitForFunction(() => localStorage.getItem('tvr.stubNo') === '5001');
  assert.deepEqual(errors, []);

  // the number survives a reload
  await pg.reload();
  await booted(pg);
  await pg.click('.save');
  await pg.waitForFunction(() => document.querySelector('.pop-save .tk-no'));
  assert.equal(await no(), 'No. 005002');
  // a refused picture: PRINT FAILED, the number stays
  await pg.evaluate(() => {
    window.__call = TVRMock.call;
    TVRMock.call = (n, a) => (n === 'saveStub' ? Promise.resolve({ ok: false, path: '' }) : window.__call(n, a));
  });
  await pg.click('.pop-save .sv-print');
  await pg.waitForFunction(() => document.querySelector('.pop-save .sv-print').textContent === 'PRINT FAILED');
  assert.deepEqual(await pg.evaluate(() => [document.querySelector('.pop-save .sv-msg').textContent, localStorage.getItem('tvr.stubNo')]),
    ['COULD NOT SAVE THE STUB', '5001']);
  assert.equal(await no(), 'No. 005002');
  await context.close();
});
