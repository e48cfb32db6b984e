// The bridge client against a scripted backend, against the mock and inside a simulated plug-in.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openPage } from './browser.mjs';
import { FAKE_JUCE } from './fake-juce.mjs';

// A backend whose calls stay unanswered until the test says so, and whose events the test sends.
const FAKE_BACKEND = `<script>
window.fake = {
  calls: [], L: {}, pending: [], started: 0,
  call(name, args) { this.calls.push([name, args]); return new Promise((res, rej) => this.pending.push({ name, args, res, rej })); },
  on(ev, fn) { (this.L[ev] || (this.L[ev] = [])).push(fn); },
  emit(ev, p) { (this.L[ev] || []).forEach((f) => f(p)); },
  start() { this.started++; }
};
</script>`;

const PAGES = {
  // the mock is there before the bridge runs
  '/h/first.html': { body: `<!DOCTYPE html>${FAKE_BACKEND}<script>window.TVRMock = fake;</script><script src="/tvr-bridge.js"></script>` },
  // the bridge runs first; listeners and calls come before the mock appears
  '/h/late.html': { body: `<!DOCTYPE html>${FAKE_BACKEND}<script src="/tvr-bridge.js"></script>
<script>window.ticks = []; window.off = TVR.on('tick', (t) => ticks.push(t)); window.early = TVRHero.bridge.call('getState', 1);
window.readyEarly = false; TVR.ready().then(() => { readyEarly = true; });</script>
<script>window.TVRMock = fake;</script>` },
  // neither JUCE nor the mock
  '/h/none.html': { body: `<!DOCTYPE html><script src="/tvr-bridge.js"></script>` }
};

let srv, br;
before(async () => { srv = await startServer(PAGES); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

test('set of a boolean caches 1 and echoes "params" locally before the engine answers', async () => {
  const { page, context } = await openPage(br.browser, srv.base + '/h/first.html');
  const r = await page.evaluate(async () => {
    const got = [];
    TVR.on('params', (p) => got.push(p));
    TVRHero.store.set('v1_on', true);
    const sync = { cached: TVRHero.store.get('v1_on'), got: JSON.parse(JSON.stringify(got)), callsAtOnce: fake.calls.length };
    await new Promise((res) => setTimeout(res, 0));
    return { ...sync, calls: fake.calls, unanswered: fake.pending.length, started: fake.started, isMock: TVR.isMock,
      subscribed: Object.keys(fake.L) };
  });
  assert.equal(r.cached, 1);
  assert.deepEqual(r.got, [{ v1_on: 1 }]);
  assert.equal(r.callsAtOnce, 0, 'the native call goes out after the local echo');
  assert.deepEqual(r.calls, [['setParam', ['v1_on', 1]]]);
  assert.equal(r.unanswered, 1, 'the engine has not answered yet');
  assert.equal(r.started, 1);
  assert.equal(r.isMock, true);
  assert.deepEqual(r.subscribed, ['params', 'preset', 'tick', 'midi']);
  await context.close();
});

test('get() is the live cache; a throwing listener does not stop the next; non-object payloads are not merged', async () => {
  const { page, context, logs } = await openPage(br.browser, srv.base + '/h/first.html');
  const r = await page.evaluate(() => {
    const cache = TVRHero.store.get();
    TVR.seed({ mix: 0.5 });
    TVR.seed(undefined);
    const seen = [];
    TVR.on('params', (p) => { seen.push(['first', p, TVRHero.store.get('mix')]); throw new Error('boom'); });
    TVR.on('params', (p) => { seen.push(['second', p, TVRHero.store.get('mix')]); });
    fake.emit('params', { mix: 0.7 });
    const keysBefore = Object.keys(TVRHero.store.get()).sort().join();
    fake.emit('params', 5);
    fake.emit('params', [1, 2]);
    fake.emit('params', null);
    return { same: cache === TVRHero.store.get(), mix: cache.mix, missing: TVRHero.store.get('nothing'), seen,
      keysBefore, keysAfter: Object.keys(TVRHero.store.get()).sort().join() };
  });
  assert.equal(r.same, true);
  assert.equal(r.mix, 0.7);
  assert.equal(r.missing, undefined);
  assert.deepEqual(r.seen.slice(0, 2), [['first', { mix: 0.7 }, 0.7], ['second', { mix: 0.7 }, 0.7]]);
  assert.deepEqual(r.seen.slice(2).map((s) => s[1]), [5, 5, [1, 2], [1, 2], null, null], 'non-objects still reach listeners');
  assert.equal(r.keysAfter, r.keysBefore, 'non-object payloads are not merged');
  assert.ok(logs.some((l) => l.startsWith('error: [TVR] params listener')), logs.join('\n'));
  await context.close();
});

test('failing native calls resolve to null with a warning', async () => {
  const { page, context, logs } = await openPage(br.browser, srv.base + '/h/first.html');
  const r = await page.evaluate(async () => {
    const a = TVRHero.bridge.call('loadPreset', 3);
    const b = TVRHero.bridge.call('getLocks');
    await new Promise((res) => setTimeout(res, 0));
    fake.pending[0].rej(new Error('native side gone'));
    fake.pending[1].res(undefined);
    return { a: await a, b: await b, order: fake.calls.map((c) => c[0]) };
  });
  assert.equal(r.a, null);
  assert.equal(r.b, null);
  assert.deepEqual(r.order, ['loadPreset', 'getLocks']);
  assert.ok(logs.some((l) => l.startsWith('warning: [TVR] loadPreset failed')), logs.join('\n'));
  await context.close();
});

test('listeners added before the attach receive ticks; unsubscribing stops them; early calls go out in order', async () => {
  const { page, context } = await openPage(br.browser, srv.base + '/h/late.html');
  const r = await page.evaluate(async () => {
    await TVR.ready();
    fake.emit('tick', { n: 1 });
    fake.emit('tick', { n: 2 });
    const before = ticks.length;
    off();
    off();
    fake.emit('tick', { n: 3 });
    TVRHero.bridge.call('getLocks');
    await new Promise((res) => setTimeout(res, 0));
    return { before, after: ticks.length, readyEarly, calls: fake.calls.map((c) => c[0]), started: fake.started };
  });
  assert.equal(r.before, 2);
  assert.equal(r.after, 2);
  assert.equal(r.readyEarly, true);
  assert.deepEqual(r.calls, ['getState', 'getLocks']);
  assert.equal(r.started, 1);
  await context.close();
});

test('with neither JUCE nor the mock an error is logged and calls stay pending', async () => {
  const { page, context, logs } = await openPage(br.browser, srv.base + '/h/none.html');
  const r = await page.evaluate(() => Promise.race([TVRHero.bridge.call('getState').then(() => 'answered'),
    new Promise((res) => setTimeout(() => res('pending'), 300))]));
  assert.equal(r, 'pending');
  assert.ok(logs.includes('error: [TVR] no JUCE backend and tvr-mock.js is missing'), logs.join('\n'));
  await context.close();
});

test('an unknown native function resolves to null against the mock', async () => {
  const { page, context, logs } = await openPage(br.browser, srv.base + '/plugin.html');
  const r = await page.evaluate(async () => ({ v: await TVRHero.bridge.call('noSuchFunction', 1), isMock: TVR.isMock }));
  assert.equal(r.v, null);
  assert.equal(r.isMock, true);
  assert.ok(logs.some((l) => l.startsWith('warning: [mock] unknown native function')), logs.join('\n'));
  await context.close();
});

test('in the plug-in the bridge loads before JUCE\'s library and attaches on "juce-ready"', async () => {
  const { page, context, errors } = await openPage(br.browser, srv.base + '/plugin.html', { init: FAKE_JUCE });
  await page.waitForFunction(() => window.__fake.calls.some((c) => c[0] === 'frontendReady'), null, { timeout: 10000 });
  const r = await page.evaluate(async () => {
    window.__fake.emit('params', { bypass: 1 });
    window.__fake.emit('tick', { key: { root: 9, minor: true, conf: 1, auto: true } });
    await new Promise((res) => setTimeout(res, 100));
    const got = await TVRHero.bridge.call('getLocks');
    return {
      isMock: TVR.isMock, mock: typeof window.TVRMock, hero: typeof window.TVRHero,
      juceReadyBeforeAttach: window.__fake.bridgeWasWaiting,
      calls: window.__fake.calls.map((c) => c[0]), bypass: TVRHero.store.get('bypass'), got,
      bypassed: document.querySelector('.plug').classList.contains('bypassed'),
      chip: document.querySelector('.kc-note').textContent
    };
  });
  assert.equal(r.isMock, false);
  assert.equal(r.mock, 'undefined', 'the mock defines nothing inside the plug-in');
  assert.equal(r.hero, 'undefined', 'the hero is published only against the mock');
  assert.equal(r.juceReadyBeforeAttach, true);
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
