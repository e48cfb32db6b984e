// The mock engine on a page of its own, on the virtual clock: native functions, events (the
// parameters it reports like the plug-in, ticks of the schema's shape), persistence.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openPage } from './browser.mjs';

const MOCK_PAGE = `<!DOCTYPE html><script type="module">
import { mock } from '/mock/mock.js';
import { clock } from '/core/clock.js';
import { checkTick } from '/core/tick-schema.js';
window.TVRMock = mock;
window.clock = clock;
window.checkTick = checkTick;
window.events = [];
['preset', 'params', 'midi', 'tick'].forEach((ev) => mock.on(ev, (p) => { if (ev !== 'tick') events.push([ev, p]); else window.lastTick = p; }));
window.mockReady = true;
</script>`;
const PAGES = { '/h/mock.html': { body: MOCK_PAGE } };

let srv, br;
before(async () => { srv = await startServer(PAGES); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

async function mockPage(opts = {}) {
  const p = await openPage(br.browser, srv.base + '/h/mock.html' + (opts.query || ''), Object.assign({ clock: 'virtual' }, opts));
  await p.page.waitForFunction(() => window.mockReady);
  return p;
}
const call = (page, name, ...args) => page.evaluate(([n, a]) => TVRMock.call(n, a), [name, args]);
const advance = (page, ms) => page.evaluate((t) => clock.advance(t), ms);

test('loadPreset clamps the index and varies bank presets; "preset" comes before "params"', async () => {
  const { page, context } = await mockPage();
  assert.deepEqual(await call(page, 'loadPreset', 99), { ok: true });
  assert.deepEqual(await page.evaluate(() => events), [], 'the events come 10 ms later');
  await advance(page, 10);
  let r = await page.evaluate(() => ({ preset: TVRMock.state.preset, events }));
  assert.equal(r.preset, 54);
  assert.deepEqual(r.events[0], ['preset', { index: 54, user: '' }]);
  assert.equal(r.events[1][0], 'params');

  const p20 = await call(page, 'presetParams', 20);
  const w = (5 - 4.5) / 9;
  // mix 0.48 + 0.14 w; crowd 12 × (1 + 0.5 w) = 12.33 to the nearest integer
  assert.ok(Math.abs(p20.mix - (0.48 + 0.14 * w)) < 1e-12, `mix ${p20.mix}`);
  assert.equal(p20.crowd, 12);
  assert.equal(p20.engine, 7);
  assert.deepEqual([1, 2, 3, 4, 5, 6].map((n) => p20[`v${n}_semi`]), [7, 4, 0, -3, -5, -12]);
  const p45 = await call(page, 'presetParams', 45);
  // first of the last bank: w = -0.5, crowd 18 × 0.75 = 13.5 rounds up to 14; the on-mask 55 leaves voice 4 off
  assert.equal(p45.crowd, 14);
  assert.ok(Math.abs(p45.mix - (0.52 - 0.07)) < 1e-12);
  assert.deepEqual([1, 2, 3, 4, 5, 6].map((n) => p45[`v${n}_on`]), [1, 1, 1, 0, 1, 1]);
  const p35 = await call(page, 'presetParams', 35);
  assert.equal(p35.crowd, 6, 'never below six');
  assert.equal((await call(page, 'presetParams', -5)).engine, 6, 'negative indices load preset 0');

  assert.deepEqual(await call(page, 'loadPreset', 20.9), { ok: true });
  await advance(page, 10);
  r = await page.evaluate(() => ({ s: TVRMock.state, last: events.slice(-2) }));
  assert.equal(r.s.preset, 20);
  assert.equal(r.s.params.crowd, 12);
  assert.equal(r.s.params.show, 0);
  assert.deepEqual(r.last[0], ['preset', { index: 20, user: '' }]);
  assert.equal(r.last[1][1].mix, p20.mix);
  await context.close();
});

test('locks are respected by preset loads and unknown lock ids are dropped', async () => {
  const { page, context } = await mockPage();
  await call(page, 'setLocks', ['mix', 'nonexistent', 'mix', 'v1_semi']);
  assert.deepEqual(await call(page, 'getLocks'), ['mix', 'v1_semi']);
  await call(page, 'loadPreset', 0);
  await advance(page, 10);
  const r = await page.evaluate(() => ({ p: TVRMock.state.params, ev: events.filter((e) => e[0] === 'params').pop()[1] }));
  assert.equal(r.p.mix, 0.5, 'locked mix kept although preset 0 has 0.55');
  assert.equal(r.p.spread, 0.7);
  assert.ok(!('mix' in r.ev), 'a locked value is not reported');
  assert.equal(r.ev.spread, 0.7);
  await call(page, 'setLocks', 'mix');
  assert.deepEqual(await call(page, 'getLocks'), [], 'a non-array clears the locks');
  await context.close();
});

test('MIDI learn binds 21 then 22 1.5 s after the learn; a second learn within 1.5 s cancels the first', async () => {
  const { page, context } = await mockPage();
  const map = () => call(page, 'getMidiMap');
  await call(page, 'midiLearn', 'mix');
  let ev = await page.evaluate(() => events.filter((e) => e[0] === 'midi'));
  assert.deepEqual(ev, [['midi', { learning: 'mix', map: {} }]]);
  await advance(page, 1499);
  assert.deepEqual(await map(), {}, 'not yet');
  await advance(page, 1);
  assert.deepEqual(await map(), { mix: 21 }, 'bound 1.5 s after the learn');
  await call(page, 'midiLearn', 'tone');
  await advance(page, 1500);
  ev = await page.evaluate(() => events.filter((e) => e[0] === 'midi').map((e) => e[1]));
  assert.deepEqual(ev[1], { learning: null, map: { mix: 21 } });
  assert.deepEqual(ev[3], { learning: null, map: { mix: 21, tone: 22 } });

  await call(page, 'midiLearn', 'air');
  await advance(page, 300);
  await call(page, 'midiLearn', 'drive');
  await advance(page, 1500);
  assert.deepEqual(await map(), { mix: 21, tone: 22, drive: 23 }, 'air was cancelled');

  await call(page, 'midiLearn', 'wear');
  await call(page, 'midiLearn', '');
  await advance(page, 1800);
  assert.equal((await map()).wear, undefined, 'an empty learn cancels');
  const n = await page.evaluate(() => events.filter((e) => e[0] === 'midi').length);
  await call(page, 'midiLearn');
  assert.equal(await page.evaluate(() => events.filter((e) => e[0] === 'midi').length), n, 'cancelling nothing sends nothing');
  await call(page, 'midiForget', 'nothing-bound');
  assert.equal(await page.evaluate(() => events.filter((e) => e[0] === 'midi').length), n + 1, 'forget always sends "midi"');
  await call(page, 'midiForget', 'tone');
  assert.deepEqual(await map(), { mix: 21, drive: 23 });
  await context.close();
});

test('like the plug-in, each step reports the parameters that moved (the page\'s own edits as float32), once', async () => {
  const { page, context } = await mockPage();
  const params = () => page.evaluate(() => events.filter((e) => e[0] === 'params').map((e) => e[1]));
  await call(page, 'setParam', 'mix', 0.3);
  await call(page, 'setParam', 'tone', 0.5);   // what it already was: nothing to report
  assert.deepEqual(await params(), [], 'no report between two steps');
  await page.evaluate(() => TVRMock.start());
  await advance(page, 34);
  assert.deepEqual(await params(), [{ mix: Math.fround(0.3) }]);
  await advance(page, 100);
  assert.equal((await params()).length, 1, 'reported once');
  await page.evaluate(() => TVRMock.automate({ air: 0.9 }));
  await advance(page, 100);
  assert.deepEqual((await params()).slice(1), [{ air: 0.9 }], 'host automation at once, not again at the next step');
  await page.evaluate(() => TVRMock.stop());
  await context.close();
});

test('an unknown native function resolves to null with a warning', async () => {
  const { page, context, logs } = await mockPage();
  assert.equal(await call(page, 'noSuchFunction', 1), null);
  assert.ok(logs.some((l) => l.startsWith('warning: [mock] unknown native function')), logs.join('\n'));
  await context.close();
});

test('window scale, stubs, URLs and user presets', async () => {
  const { page, context, logs } = await mockPage();
  await call(page, 'setWindowScale', 1.2);
  assert.equal(await page.evaluate(() => TVRMock.state.ui.scale), 1);
  assert.ok(logs.some((l) => l.startsWith('warning: [mock] bad window scale')));
  await call(page, 'setWindowScale', 1.3);
  assert.equal(await page.evaluate(() => TVRMock.state.ui.scale), 1.3);

  assert.deepEqual(await call(page, 'saveStub', 'data:image/jpeg;base64,/9j/4AAQ'), { ok: false, path: '~/Desktop/Tavrin.png' });
  assert.deepEqual(await call(page, 'saveStub', 'data:image/png;base64,iVBORw0KGgo=', 'Late Show.png'),
    { ok: true, path: '~/Desktop/Late Show.png' });
  assert.equal(await page.evaluate(() => TVRMock.lastStub.length), 'data:image/png;base64,iVBORw0KGgo='.length);

  await call(page, 'openUrl', 'http://example.invalid/');
  assert.equal(await page.evaluate(() => TVRMock.lastUrl), null);
  await call(page, 'openUrl', 'HTTPS://example.invalid/help');
  assert.equal(await page.evaluate(() => TVRMock.lastUrl), 'HTTPS://example.invalid/help');

  assert.deepEqual(await call(page, 'savePreset', '  Late Show  '), { ok: true, path: '~/Music/Tavrin/Presets/Late Show.tavrin' });
  assert.deepEqual(await call(page, 'savePreset', '   '), { ok: true, path: '~/Music/Tavrin/Presets/Untitled.tavrin' });
  await call(page, 'setParam', 'mix', 0.9);
  assert.deepEqual(await call(page, 'loadUserPreset', 'Late Show'), { ok: true });
  await advance(page, 10);
  assert.deepEqual(await page.evaluate(() => events.filter((e) => e[0] === 'params').pop()[1]), { mix: 0.5 });
  assert.deepEqual(await call(page, 'loadUserPreset', 'Nope'), { ok: false });
  assert.deepEqual((await call(page, 'getState')).userPresets, ['Late Show', 'Untitled']);

  await call(page, 'setParam', 'made_up', 3);
  assert.ok(logs.some((l) => l.startsWith('warning: [mock] unknown param')));
  assert.deepEqual(await page.evaluate(() => TVRMock.sets), [['mix', 0.9], ['made_up', 3]]);
  // results are copies: changing one does not change the mock
  assert.equal(await page.evaluate(async () => { const s = await TVRMock.call('getState', []); s.params.mix = 7; return TVRMock.state.params.mix; }), 0.5);
  await context.close();
});

test('locks, MIDI map and UI settings survive a reload through local storage', async () => {
  const { page, context } = await mockPage();
  await call(page, 'setLocks', ['mix']);
  await call(page, 'setUi', 'text', 'large');
  await call(page, 'midiLearn', 'air');
  await advance(page, 1500);
  assert.equal(await page.evaluate(() => TVRMock.state.midiMap.air), 21);
  await page.reload();
  await page.waitForFunction(() => window.mockReady);
  let r = await page.evaluate(() => ({ locks: TVRMock.state.locks, map: TVRMock.state.midiMap, ui: TVRMock.state.ui }));
  assert.deepEqual(r.locks, ['mix']);
  assert.deepEqual(r.map, { air: 21 });
  assert.deepEqual(r.ui, { grain: true, scale: 1, text: 'large' });
  await page.evaluate(() => TVRMock.resetPersisted('ui'));
  await page.reload();
  await page.waitForFunction(() => window.mockReady);
  r = await page.evaluate(() => ({ locks: TVRMock.state.locks, ui: TVRMock.state.ui }));
  assert.deepEqual(r.ui, { grain: true, scale: 1 });
  assert.deepEqual(r.locks, ['mix']);
  await page.evaluate(() => TVRMock.resetPersisted());
  await page.reload();
  await page.waitForFunction(() => window.mockReady);
  assert.deepEqual(await page.evaluate(() => TVRMock.state.locks), []);
  await context.close();
});

test('a blocked or corrupt store leaves the defaults and nothing throws', async () => {
  const blocked = () => {
    Storage.prototype.getItem = () => { throw new Error('blocked'); };
    Storage.prototype.setItem = () => { throw new Error('blocked'); };
    Storage.prototype.removeItem = () => { throw new Error('blocked'); };
  };
  let { page, context, errors } = await mockPage({ init: blocked });
  let r = await page.evaluate(async () => {
    await TVRMock.call('setLocks', [['mix']]);
    await TVRMock.call('setUi', ['grain', false]);
    TVRMock.resetPersisted();
    return { locks: TVRMock.state.locks, ui: TVRMock.state.ui };
  });
  assert.deepEqual(r, { locks: ['mix'], ui: { grain: false, scale: 1 } });
  assert.deepEqual(errors, []);
  await context.close();

  ({ page, context, errors } = await mockPage({ init: () => {
    localStorage.setItem('tvrmock.session', '{not json');
    localStorage.setItem('tvrmock.ui', '[1,2]');
  } }));
  r = await page.evaluate(() => ({ locks: TVRMock.state.locks, ui: TVRMock.state.ui, map: TVRMock.state.midiMap }));
  assert.deepEqual(r, { locks: [], ui: { grain: true, scale: 1 }, map: {} });
  assert.deepEqual(errors, []);
  await context.close();
});

test('the tick: the schema\'s shape, latency by engine, the muted query, and a singer that sings in key', async () => {
  const { page, context } = await mockPage({ query: '?muted=1' });
  await page.evaluate(() => TVRMock.start());
  await advance(page, 34);
  let t = await page.evaluate(() => lastTick);
  assert.deepEqual(await page.evaluate(() => checkTick(lastTick)), [], 'every field of the schema, each of its type');
  assert.equal(t.sc.levels.length, 32);
  assert.equal(t.key.chroma.length, 12);
  assert.equal(t.inMuted, true);
  assert.equal(t.latencyMs, 13, 'engine 7: 12 ms + 1 ms look-ahead');
  assert.equal(t.bpm, 120);
  assert.equal(t.playing, true);
  // Eb major: every sung note of an active singer lies in the scale; every tick of the shape
  const ebMajor = [3, 5, 7, 8, 10, 0, 2];
  const r = await page.evaluate(async () => {
    TVRMock.automate({ keymode: 0, key: 3, scale: 0 });
    const seen = [], faults = [];
    for (let i = 0; i < 20; i++) { await clock.advance(50); seen.push(...lastTick.notes); faults.push(...checkTick(lastTick)); }
    return { seen, faults };
  });
  assert.deepEqual(r.faults, []);
  const sung = r.seen.filter((n) => n >= 0);
  assert.ok(sung.length > 0, 'the singer sang');
  for (const n of sung) assert.ok(ebMajor.includes(n % 12), `note ${n} outside Eb major`);
  await page.evaluate(() => { TVRMock.automate({ engine: 9, zerolat: 1 }); TVRMock.transport(false, 96); TVRMock.call('setInputMute', [false]); });
  await advance(page, 34);
  t = await page.evaluate(() => lastTick);
  assert.equal(t.latencyMs, 46.4);
  assert.equal(t.bpm, 96);
  assert.equal(t.playing, false);
  assert.equal(t.inMuted, false);
  await page.evaluate(() => TVRMock.stop());
  await context.close();
});

test('LISTEN: finish after a short capture names the key with a lower confidence', async () => {
  const { page, context } = await mockPage();
  await page.evaluate(() => { TVRMock.automate({ keymode: 0, key: 9, scale: 1 }); TVRMock.start(); TVRMock.call('keyAction', ['listen']); });
  // heard grows by a tick's length per tick while capturing: 2 s are 60 ticks
  await advance(page, 60 * 1000 / 30 + 1);
  assert.ok(Math.abs(await page.evaluate(() => lastTick.key.listen.heard) - 2) < 1e-9);
  await call(page, 'keyAction', 'finish');
  await advance(page, 34);
  const ls = await page.evaluate(() => lastTick.key.listen);
  assert.equal(ls.on, false);
  assert.equal(ls.ready, true);
  assert.equal(ls.root, 9);
  assert.equal(ls.minor, true);
  assert.ok(Math.abs(ls.conf - (0.5 + 2 / 24)) < 1e-6, `conf ${ls.conf}: 0.5 + 2 s / 24`);
  assert.equal(ls.altRoot, 2);
  await call(page, 'keyAction', 'listen');
  await call(page, 'keyAction', 'finish');
  await advance(page, 34);
  const failed = await page.evaluate(() => lastTick.key.listen);
  assert.equal(failed.failed, true);
  assert.equal(failed.ready, false);
  await page.evaluate(() => TVRMock.stop());
  await context.close();
});

test('soundcheck cues appear after 3, 5 and 7 complete bars and the loop follows the chosen cue', async () => {
  const { page: pg, context } = await mockPage();
  const seen = await pg.evaluate(async () => {
    const byBar = {};
    TVRMock.on('tick', (t) => { byBar[t.sc.bar] = t.sc; });
    TVRMock.start();
    await clock.advance(19200);   // 2 s bars: past the eighth bar
    TVRMock.automate({ loop: 1, cue: 0 });
    await clock.advance(200);
    TVRMock.stop();
    return { byBar, last: lastTick.sc };
  });
  const bars = Object.keys(seen.byBar).map(Number).sort((a, b) => a - b);
  assert.deepEqual(bars.slice(0, 10), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], 'every bar seen');
  const at = (b) => seen.byBar[b].cues;
  assert.deepEqual(at(2), [-1, -1, -1], 'two complete bars: no cue yet');
  assert.ok(at(3)[0] >= 0 && at(4)[1] === -1, `bar 3: ${at(3)}`);
  assert.ok(at(5)[1] >= 0 && at(6)[2] === -1, `bar 5: ${at(5)}`);
  assert.ok(at(7)[2] >= 0 && at(7)[2] < 7, `bar 7: ${at(7)}`);
  // the loudest cue is a bar whose shown level is the highest of the complete bars
  const lv = seen.byBar[7].levels.slice(0, 7);
  assert.equal(lv[at(7)[0]], Math.max(...lv));
  assert.equal(seen.last.looping, true);
  assert.equal(seen.last.loopBar, seen.last.cues[0]);
  assert.ok(seen.last.phase >= 0 && seen.last.phase < 1);
  await context.close();
});

test('the simulated band: a chord a bar in the song\'s key, its level, and singers on its tones with CHORDS FROM BAND', async () => {
  const { page, context } = await mockPage();
  await page.evaluate(() => { TVRMock.start(); TVRMock.automate({ midimode: 1, chordsrc: 1 }); });
  const r = await page.evaluate(async () => {
    const chords = new Set(), faults = [], off = [];
    const tones = { major: [0, 4, 7], minor: [0, 3, 7], dom7: [0, 4, 7, 10] };
    for (let i = 0; i < 200; i++) {
      await clock.advance(50);
      const t = lastTick;
      faults.push(...checkTick(t));
      if (!t.band.chord) continue;
      chords.add(t.band.chord.name);
      const pcs = tones[t.band.chord.kind].map((iv) => (t.band.chord.root + iv) % 12);
      t.notes.forEach((n) => { if (n >= 0 && !pcs.includes(n % 12)) off.push([t.band.chord.name, n]); });
    }
    const last = lastTick;
    return { chords: [...chords].sort(), faults, off, band: [last.band.on, last.band.playing, last.band.level > 0] };
  });
  assert.deepEqual(r.faults, []);
  assert.deepEqual(r.chords, ['Bb7', 'Cm', 'Eb', 'Ab'].sort(), 'I-vi-IV-V7 in Eb');
  assert.deepEqual(r.off, [], 'every singer on a tone of the chord in force');
  assert.deepEqual(r.band, [true, true, true]);
  await page.evaluate(() => TVRMock.band(false));
  await advance(page, 34);
  const t = await page.evaluate(() => lastTick.band);
  assert.deepEqual([t.on, t.chord], [false, null]);
  await page.evaluate(() => TVRMock.stop());
  await context.close();
});
