// The mock engine on its own page: native functions, events, persistence.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openPage } from './browser.mjs';

const RECORD = `<script>
window.events = [];
window.record = () => ['preset', 'params', 'midi', 'tick'].forEach((ev) => TVRMock.on(ev, (p) => { if (ev !== 'tick') events.push([ev, p]); else window.lastTick = p; }));
</script>`;
const PAGES = {
  '/h/mock.html': { body: `<!DOCTYPE html><script src="/tvr-mock.js"></script>${RECORD}<script>record();</script>` },
  '/h/mock-juce.html': { body: `<!DOCTYPE html><script>window.__JUCE__ = {};</script><script src="/tvr-mock.js"></script>` }
};

let srv, br;
before(async () => { srv = await startServer(PAGES); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

async function mockPage(opts = {}) {
  return openPage(br.browser, srv.base + (opts.path || '/h/mock.html'), opts);
}
const call = (page, name, ...args) => page.evaluate(([n, a]) => TVRMock.call(n, a), [name, args]);

test('inactive when window.__JUCE__ exists', async () => {
  const { page, context } = await mockPage({ path: '/h/mock-juce.html' });
  assert.equal(await page.evaluate(() => typeof window.TVRMock), 'undefined');
  await context.close();
});

test('loadPreset clamps the index and varies bank presets; "preset" comes before "params"', async () => {
  const { page, context } = await mockPage();
  assert.deepEqual(await call(page, 'loadPreset', 99), { ok: true });
  await page.waitForFunction(() => events.length >= 2);
  let r = await page.evaluate(() => ({ preset: TVRMock.state.preset, events }));
  assert.equal(r.preset, 54);
  assert.deepEqual(r.events[0], ['preset', { index: 54 }]);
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
  await page.waitForFunction(() => events.length >= 4);
  r = await page.evaluate(() => ({ s: TVRMock.state, last: events.slice(-2) }));
  assert.equal(r.s.preset, 20);
  assert.equal(r.s.params.crowd, 12);
  assert.equal(r.s.params.show, 0);
  assert.deepEqual(r.last[0], ['preset', { index: 20 }]);
  assert.equal(r.last[1][1].mix, p20.mix);
  await context.close();
});

test('locks are respected by preset loads and unknown lock ids are dropped', async () => {
  const { page, context } = await mockPage();
  await call(page, 'setLocks', ['mix', 'nonexistent', 'mix', 'v1_semi']);
  assert.deepEqual(await call(page, 'getLocks'), ['mix', 'v1_semi']);
  await call(page, 'loadPreset', 0);
  await page.waitForFunction(() => events.length >= 2);
  const r = await page.evaluate(() => ({ p: TVRMock.state.params, ev: events.filter((e) => e[0] === 'params').pop()[1] }));
  assert.equal(r.p.mix, 0.5, 'locked mix kept although preset 0 has 0.55');
  assert.equal(r.p.spread, 0.7);
  assert.ok(!('mix' in r.ev), 'a locked value is not reported');
  assert.equal(r.ev.spread, 0.7);
  await call(page, 'setLocks', 'mix');
  assert.deepEqual(await call(page, 'getLocks'), [], 'a non-array clears the locks');
  await context.close();
});

test('MIDI learn binds 21 then 22; a second learn within 1.5 s cancels the first', async () => {
  const { page, context } = await mockPage();
  const bound = (id) => page.waitForFunction((i) => TVRMock.state.midiMap[i] !== undefined, id, { timeout: 5000 });
  await call(page, 'midiLearn', 'mix');
  let ev = await page.evaluate(() => events.filter((e) => e[0] === 'midi'));
  assert.deepEqual(ev, [['midi', { learning: 'mix', map: {} }]]);
  const t0 = Date.now();
  await bound('mix');
  assert.ok(Date.now() - t0 > 1200, 'bound after about 1.5 s');
  await call(page, 'midiLearn', 'tone');
  await bound('tone');
  ev = await page.evaluate(() => events.filter((e) => e[0] === 'midi').map((e) => e[1]));
  assert.deepEqual(ev[1], { learning: null, map: { mix: 21 } });
  assert.deepEqual(ev[3], { learning: null, map: { mix: 21, tone: 22 } });

  await call(page, 'midiLearn', 'air');
  await page.waitForTimeout(300);
  await call(page, 'midiLearn', 'drive');
  await bound('drive');
  // air's binding was due 1.2 s before drive's: had it not been cancelled it would be there now
  assert.deepEqual(await call(page, 'getMidiMap'), { mix: 21, tone: 22, drive: 23 }, 'air was cancelled');

  await call(page, 'midiLearn', 'wear');
  await call(page, 'midiLearn', '');
  await page.waitForTimeout(1800);
  assert.equal((await call(page, 'getMidiMap')).wear, undefined, 'an empty learn cancels');
  const n = await page.evaluate(() => events.filter((e) => e[0] === 'midi').length);
  await call(page, 'midiLearn');
  assert.equal(await page.evaluate(() => events.filter((e) => e[0] === 'midi').length), n, 'cancelling nothing sends nothing');
  await call(page, 'midiForget', 'nothing-bound');
  assert.equal(await page.evaluate(() => events.filter((e) => e[0] === 'midi').length), n + 1, 'forget always sends "midi"');
  await call(page, 'midiForget', 'tone');
  assert.deepEqual(await call(page, 'getMidiMap'), { mix: 21, drive: 23 });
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
  await page.waitForFunction(() => events.length >= 1);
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
  await page.waitForFunction(() => TVRMock.state.midiMap.air === 21, null, { timeout: 5000 });
  await page.reload();
  let r = await page.evaluate(() => ({ locks: TVRMock.state.locks, map: TVRMock.state.midiMap, ui: TVRMock.state.ui }));
  assert.deepEqual(r.locks, ['mix']);
  assert.deepEqual(r.map, { air: 21 });
  assert.deepEqual(r.ui, { grain: true, scale: 1, text: 'large' });
  await page.evaluate(() => TVRMock.resetPersisted('ui'));
  await page.reload();
  r = await page.evaluate(() => ({ locks: TVRMock.state.locks, ui: TVRMock.state.ui }));
  assert.deepEqual(r.ui, { grain: true, scale: 1 });
  assert.deepEqual(r.locks, ['mix']);
  await page.evaluate(() => TVRMock.resetPersisted());
  await page.reload();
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

test('the tick: keys in order, latency by engine, the muted query, and a singer that sings in key', async () => {
  const { page, context } = await mockPage({ path: '/h/mock.html?muted=1' });
  await page.evaluate(() => TVRMock.start());
  await page.waitForFunction(() => window.lastTick);
  let t = await page.evaluate(() => lastTick);
  assert.deepEqual(Object.keys(t), ['duck', 'sib', 'inGainDb', 'latencyMs', 'gliding', 'inMuted', 'meters', 'lead', 'midi',
    'notes', 'active', 'key', 'show', 'sc', 'bpm', 'playing']);
  assert.deepEqual(Object.keys(t.key), ['root', 'minor', 'conf', 'auto', 'locked', 'listened', 'pending', 'listen']);
  assert.deepEqual(Object.keys(t.sc), ['bar', 'looping', 'loopBar', 'phase', 'cues', 'levels']);
  assert.equal(t.sc.levels.length, 32);
  assert.equal(t.inMuted, true);
  assert.equal(t.latencyMs, 13, 'engine 7: 12 ms + 1 ms look-ahead');
  assert.equal(t.bpm, 120);
  assert.equal(t.playing, true);
  // Eb major: every sung note of an active singer lies in the scale
  const ebMajor = [3, 5, 7, 8, 10, 0, 2];
  const notes = await page.evaluate(async () => {
    TVRMock.automate({ keymode: 0, key: 3, scale: 0 });
    const seen = [];
    for (let i = 0; i < 20; i++) { await new Promise((r) => setTimeout(r, 50)); seen.push(...lastTick.notes); }
    return seen;
  });
  const sung = notes.filter((n) => n >= 0);
  assert.ok(sung.length > 0, 'the singer sang');
  for (const n of sung) assert.ok(ebMajor.includes(n % 12), `note ${n} outside Eb major`);
  await page.evaluate(() => { TVRMock.automate({ engine: 9, zerolat: 1 }); TVRMock.transport(false, 96); TVRMock.call('setInputMute', [false]); });
  await page.waitForFunction(() => lastTick.latencyMs === 46.4 && lastTick.bpm === 96 && !lastTick.inMuted, null, { timeout: 3000 }).catch(() => {});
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
  // heard grows by a tick's length per tick while capturing
  await page.waitForFunction(() => window.lastTick && lastTick.key.listen.heard >= 2, null, { timeout: 10000 });
  await call(page, 'keyAction', 'finish');
  await page.waitForFunction(() => !lastTick.key.listen.on);
  const ls = await page.evaluate(() => lastTick.key.listen);
  assert.equal(ls.on, false);
  assert.equal(ls.ready, true);
  assert.equal(ls.root, 9);
  assert.equal(ls.minor, true);
  assert.ok(ls.conf >= 0.5 + 2 / 24 && ls.conf < 0.5 + 3 / 24, `conf ${ls.conf}: 0.5 + about 2 s / 24`);
  assert.equal(ls.altRoot, 2);
  await call(page, 'keyAction', 'listen');
  await call(page, 'keyAction', 'finish');
  await page.waitForFunction(() => lastTick.key.listen.failed);
  const failed = await page.evaluate(() => lastTick.key.listen);
  assert.equal(failed.failed, true);
  assert.equal(failed.ready, false);
  await page.evaluate(() => TVRMock.stop());
  await context.close();
});

test('soundcheck cues appear after 3, 5 and 7 complete bars and the loop follows the chosen cue', async () => {
  // time runs six times faster for the mock, so a 2 s bar passes in a third of a second
  const fast = () => { const real = performance.now.bind(performance); const t0 = real(); performance.now = () => t0 + (real() - t0) * 6; };
  const { page: pg, context } = await mockPage({ init: fast });
  const seen = await pg.evaluate(async () => {
    const byBar = {};
    TVRMock.on('tick', (t) => { byBar[t.sc.bar] = t.sc; });
    TVRMock.start();
    await new Promise((r) => setTimeout(r, 3200));
    TVRMock.automate({ loop: 1, cue: 0 });
    await new Promise((r) => setTimeout(r, 200));
    TVRMock.stop();
    return { byBar, last: lastTick.sc };
  });
  // the cues seen in bar b, or in the nearest bar the ticks reached (before b for the "not yet" checks)
  const bars = Object.keys(seen.byBar).map(Number).sort((a, b) => a - b);
  const at = (b, before) => seen.byBar[before ? bars.filter((x) => x <= b).pop() : bars.find((x) => x >= b)].cues;
  assert.deepEqual(at(2, true), [-1, -1, -1], 'two complete bars: no cue yet');
  assert.ok(at(3)[0] >= 0 && at(4, true)[1] === -1, `bar 3: ${at(3)}`);
  assert.ok(at(5)[1] >= 0 && at(6, true)[2] === -1, `bar 5: ${at(5)}`);
  const b7 = bars.find((x) => x >= 7);
  assert.ok(at(7)[2] >= 0 && at(7)[2] < b7, `bar 7: ${at(7)}`);
  // the loudest cue is a bar whose shown level is the highest of the complete bars
  const lv = seen.byBar[b7].levels.slice(0, b7);
  assert.equal(lv[at(7)[0]], Math.max(...lv));
  assert.equal(seen.last.looping, true);
  assert.equal(seen.last.loopBar, seen.last.cues[0]);
  assert.ok(seen.last.phase >= 0 && seen.last.phase < 1);
  await context.close();
});
