// The bridge: against a scripted backend in Node (calls queued until it attaches, answers,
// failures, what it feeds the store), and inside a simulated plug-in in Chromium (JUCE's library,
// no mock, the page's native calls in order).
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { bridge, attach } from '../../web/core/bridge.js';
import { store } from '../../web/core/store.js';
import { startServer, launch, openPage } from './browser.mjs';
import { FAKE_JUCE } from './fake-juce.mjs';

// A backend whose calls stay unanswered until the test says so, and whose events the test sends.
const fake = {
  calls: [], L: {}, pending: [],
  call(name, args) { this.calls.push([name, args]); return new Promise((res, rej) => this.pending.push({ name, args, res, rej })); },
  on(ev, fn) { (this.L[ev] || (this.L[ev] = [])).push(fn); },
  emit(ev, p) { (this.L[ev] || []).forEach((f) => f(p)); }
};
const settle = () => new Promise((res) => setImmediate(res));

test('calls made before the backend attaches wait and go out in order; answers, failures and no answer', async (t) => {
  const warnings = [];
  t.mock.method(console, 'warn', (...a) => warnings.push(a.join(' ')));
  let readyEarly = false;
  bridge.ready().then(() => { readyEarly = true; });
  const early = bridge.call('getState', 1);
  await settle();
  assert.equal(fake.calls.length, 0, 'nothing reaches a backend that is not there');
  attach(fake, fake);
  assert.equal(bridge.isMock, true);
  assert.deepEqual(Object.keys(fake.L), ['params', 'tick', 'preset', 'midi'], 'the bridge listens to the engine\'s four events');
  const a = bridge.call('loadPreset', 3);
  const b = bridge.call('getLocks');
  await settle();
  assert.equal(readyEarly, true);
  assert.deepEqual(fake.calls, [['getState', [1]], ['loadPreset', [3]], ['getLocks', []]]);
  fake.pending[0].res({ preset: 2 });
  fake.pending[1].rej(new Error('native side gone'));
  fake.pending[2].res(undefined);
  assert.deepEqual([await early, await a, await b], [{ preset: 2 }, null, null]);
  assert.ok(warnings.some((w) => w.startsWith('[TVR] loadPreset failed')), warnings.join('\n'));
  attach({ call() {}, on() {} }, null);
  assert.equal(bridge.isMock, true, 'only the first backend counts');
});

test('what the engine sends feeds the store; page edits go out to the engine', async () => {
  const seen = { params: [], tick: [], preset: [], midi: [] };
  for (const k of Object.keys(seen)) store.on(k, (x) => seen[k].push(x));
  store.seed({ mix: 0.5 });
  fake.emit('params', { mix: 0.7 });
  for (const junk of [5, [1, 2], null]) fake.emit('params', junk);
  assert.deepEqual(seen.params, [{ mix: 0.7 }], 'non-object payloads are left out');
  assert.equal(store.get('mix'), 0.7);
  fake.emit('tick', { lead: 0.4 });
  assert.equal(seen.tick.length, 1);
  assert.equal(store.engine.lead, 0.4);
  assert.equal(store.engine.bpm, 120, 'over the defaults');
  fake.emit('preset', { index: 80 });
  fake.emit('preset', 'x');
  assert.deepEqual(seen.preset, [54], 'clamped to the shows there are');
  fake.emit('midi', { learning: 'mix', map: {} });
  assert.equal(store.ui.learning, 'mix');
  fake.calls.length = 0;
  store.gesture('tone', () => store.set('tone', 0.25));
  await settle();
  assert.deepEqual(fake.calls, [['beginGesture', ['tone']], ['setParam', ['tone', 0.25]], ['endGesture', ['tone']]]);
});

let srv, br;
before(async () => { srv = await startServer(); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

test('in the plug-in the page uses JUCE\'s library, never loads the mock, and calls the natives in order', async () => {
  const { page, context, errors } = await openPage(br.browser, srv.base + '/plugin.html', { init: FAKE_JUCE });
  await page.waitForFunction(() => window.__fake.calls.some((c) => c[0] === 'frontendReady'), null, { timeout: 10000 });
  const r = await page.evaluate(async () => {
    window.__fake.emit('params', { bypass: 1 });
    window.__fake.emit('tick', { key: { root: 9, minor: true, conf: 1, auto: true } });
    await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
    const { bridge } = await import('./core/bridge.js');
    const { store } = await import('./core/store.js');
    const got = await bridge.call('getLocks');
    return {
      isMock: bridge.isMock, mock: typeof window.TVRMock, hero: typeof window.TVRHero,
      loaded: performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname),
      calls: window.__fake.calls.map((c) => c[0]), bypass: store.get('bypass'), got,
      bypassed: document.querySelector('.plug').classList.contains('bypassed'),
      chip: document.querySelector('.kc-note').textContent
    };
  });
  assert.equal(r.isMock, false);
  assert.equal(r.mock, 'undefined');
  assert.equal(r.hero, 'undefined', 'the hero is published only against the mock');
  assert.ok(r.loaded.includes('/juce_frontend/index.js'), 'JUCE\'s library');
  assert.ok(!r.loaded.includes('/mock/mock.js'), 'the mock is not even loaded inside the plug-in');
  assert.equal(r.calls[0], 'getState');
  const ready = r.calls.indexOf('frontendReady');
  assert.ok(ready > 0, r.calls.join());
  // the hero's build (the console's locks and MIDI map) runs between the state and the first frames
  assert.deepEqual(r.calls.slice(1, ready).filter((c) => c === 'getLocks' || c === 'getMidiMap'), ['getLocks', 'getMidiMap']);
  assert.equal(r.bypass, 1);
  assert.equal(r.bypassed, true);
  assert.deepEqual(r.got, ['mix']);
  assert.equal(r.chip, 'D', 'manual key D from the state, not the tick');
  assert.deepEqual(errors, []);
  await context.close();
});
