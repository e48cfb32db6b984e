// The page core without a browser, on the virtual clock: the clock itself, the main loop's
// beats and readouts per virtual second, the store's handling of the plug-in's echo, and the
// moments (the show change, the spotlight and the preview, the Showstopper).
import test from 'node:test';
import assert from 'node:assert/strict';
import { clock, makeVirtualClock } from '../../web/core/clock.js';
import { makeStore, store, ECHO_MS } from '../../web/core/store.js';
import { makeMoments, HOLD_MS } from '../../web/core/moments.js';
import { registry } from '../../web/core/views.js';
import { startLoop, STAGE_MS, markPainted } from '../../web/core/loop.js';
import { TICK_SCHEMA, tickDefaults } from '../../web/core/tick-schema.js';

test('virtual clock: timers in due order (ties as set), intervals, frames every 1/60 s, promise work settles between callbacks', async () => {
  const c = makeVirtualClock();
  const log = [];
  c.setTimeout(() => log.push('b@' + c.now()), 20);
  c.setTimeout(() => log.push('a@' + c.now()), 10);
  c.setTimeout(() => log.push('a2@' + c.now()), 10);
  const gone = c.setTimeout(() => log.push('never'), 5);
  c.clearTimeout(gone);
  const every = c.setInterval(() => log.push('i@' + c.now()), 15);
  c.setTimeout(() => Promise.resolve().then(() => Promise.resolve()).then(() => log.push('chain@' + c.now())), 1);
  c.setTimeout(() => log.push('after-chain@' + c.now()), 2);
  assert.equal(await c.advance(31), 31);
  c.clearInterval(every);
  assert.deepEqual(log, ['chain@1', 'after-chain@2', 'a@10', 'a2@10', 'i@15', 'b@20', 'i@30']);
  assert.equal(c.now(), 31, 'time stands at the end of the advance');

  // frames: one batch per 1/60 s while asked for; a frame asked for inside a frame runs in the next one
  const times = [];
  const loop = (t) => { times.push(Math.round(t * 1000) / 1000); if (times.length < 4) c.frame(loop); };
  c.frame(loop);
  await c.advance(1000);
  assert.deepEqual(times, [33.333, 50, 66.667, 83.333]);
  const id = c.frame(() => times.push('cancelled'));
  c.cancelFrame(id);
  await c.advance(100);
  assert.equal(times.length, 4);
  assert.deepEqual(c.pending(), { timers: 0, frames: 0 });
});

test('the main loop on the virtual clock: 8 stage beats and 30 readout ticks per second, frames only for beats', async () => {
  const log = { always: 0, advance: 0, dom: 0, frames: [] };
  registry.view({
    name: 'probe',
    frame: { sign: () => { log.always++; }, compose: (frame) => { log.advance++; log.frames.push(frame); } },
    dom: () => { log.dom++; }
  });
  const hero = { frame: 0, halo: { style: {} } };
  let last = 0;
  startLoop(hero, { lastInput: () => last, changed: () => false });
  await clock.advance(20);  // the first beat, on the first animation frame
  const at = { beats: hero.loopInfo().beats, dom: log.dom, frames: hero.loopInfo().frames };
  for (let s = 0; s < 3; s++) {
    const b0 = hero.loopInfo().beats, d0 = log.dom, f0 = hero.loopInfo().frames;
    await clock.advance(1000);
    const info = hero.loopInfo();
    assert.equal(info.beats - b0, 8, `second ${s}: 8 beats`);
    assert.equal(log.dom - d0, 30, `second ${s}: 30 readout ticks`);
    assert.equal(info.frames - f0, 8, `second ${s}: an animation frame only for each beat`);
  }
  assert.equal(log.always, log.advance, 'every beat advances the stage (no reduced motion here)');
  assert.deepEqual(log.frames.slice(0, 4), [1, 2, 3, 4]);
  assert.equal(hero.frame, log.frames.length);
  assert.equal(STAGE_MS, 125);

  // the halo breathes on beats with input in the last 4 s, and rests otherwise
  last = clock.now();
  await clock.advance(1000);
  assert.equal(hero.loopInfo().decorating, true);
  await clock.advance(4000);
  assert.equal(hero.loopInfo().decorating, false, 'an untouched, still page rests');
  const beats = hero.loopInfo().beats;
  markPainted();
  await clock.advance(STAGE_MS);
  assert.equal(hero.loopInfo().beats, beats + 1);
  assert.equal(hero.loopInfo().paintedBeats, 1);
  assert.equal(hero.loopInfo().decorating, false, 'a painted beat alone leaves the decoration resting');
  assert.ok(at.beats >= 1 && at.frames >= 1);
});

test('the stage clock keeps 8 beats a second when frames come slowly (a display giving one every 70 ms)', async () => {
  const slow = makeVirtualClock({ frameMs: 70 });
  const hero = { frame: 0, halo: { style: {} } };
  startLoop(hero, { clock: slow, lastInput: () => 0, changed: () => false });
  await slow.advance(1000);
  const b0 = hero.loopInfo().beats;
  await slow.advance(7000);
  // Stepping from the last frame instead (next = now + 125 ms) would give a beat every second
  // frame: 7.1 a second, 50 in 7 s.
  assert.equal(hero.loopInfo().beats - b0, 56);
});

// A store on a clock of its own, sending to a recorder.
function storeUnderTest(c) {
  const s = makeStore({ now: c.now });
  const sent = [];
  const seen = [];
  s.connect((name, ...args) => sent.push([name, ...args]));
  s.on('params', (ch) => seen.push(ch));
  s.seed({ mix: 0.5, crowd: 18, show: 0, drive: 0.15 });
  return { s, sent, seen };
}

test('store: a page edit is applied once; its echo from the plug-in is dropped, host automation still arrives', async () => {
  const c = makeVirtualClock();
  const { s, sent, seen } = storeUnderTest(c);
  const f32 = Math.fround;
  s.set('mix', 0.3);
  assert.deepEqual(sent, [['setParam', 'mix', 0.3]]);
  assert.deepEqual(seen, [{ mix: 0.3 }], 'applied and announced once, at once');
  // the plug-in reports its float32 value 33 ms later: our echo
  await c.advance(33);
  s.fromEngine({ mix: f32(0.3) });
  assert.deepEqual(seen, [{ mix: 0.3 }], 'the echo is not announced again');
  assert.equal(s.get('mix'), 0.3);
  // host automation of the same parameter later on is a change
  s.fromEngine({ mix: f32(0.7) });
  assert.deepEqual(seen.at(-1), { mix: f32(0.7) });
  assert.equal(s.get('mix'), f32(0.7));

  // a drag: many edits, the plug-in reports only some of them; none of them moves the knob back
  seen.length = 0;
  for (const v of [0.71, 0.72, 0.73, 0.74]) s.set('mix', v);
  s.fromEngine({ mix: f32(0.72) });   // a report between two edits
  s.fromEngine({ mix: f32(0.74) });   // and the last value
  assert.deepEqual(seen.map((ch) => ch.mix), [0.71, 0.72, 0.73, 0.74]);
  assert.equal(s.awaitingEcho('mix'), false);

  // in one report: the echo of one parameter dropped, a host change of another applied
  s.set('crowd', 24);
  seen.length = 0;
  s.fromEngine({ crowd: 24, drive: f32(0.9) });
  assert.deepEqual(seen, [{ drive: f32(0.9) }]);

  // a value the plug-in changes on its way in (snapped) is the plug-in's value: applied
  s.set('crowd', 24.4);
  seen.length = 0;
  s.fromEngine({ crowd: 24 });
  assert.deepEqual(seen, [{ crowd: 24 }]);
  assert.equal(s.get('crowd'), 24);
});

test('store: an edit to the value the plug-in already reported expects no echo; an unanswered edit is forgotten', async () => {
  const c = makeVirtualClock();
  const { s, seen } = storeUnderTest(c);
  s.set('mix', 0.5);                 // what the plug-in holds: it reports nothing
  assert.equal(s.awaitingEcho('mix'), false);
  s.fromEngine({ mix: 0.5 });        // so a later report of 0.5 (the host) is a change
  assert.deepEqual(seen.at(-1), { mix: 0.5 });
  assert.equal(seen.length, 2);

  // a drag away and back to what the plug-in last reported, inside one of its report windows: it
  // reports nothing, so a host change to a value passed on the way is the host's
  for (const v of [0.6, 0.7, 0.5]) s.set('mix', v);
  assert.equal(s.awaitingEcho('mix'), false);
  s.fromEngine({ mix: 0.7 });
  assert.deepEqual(seen.at(-1), { mix: 0.7 });

  s.set('show', 1);
  assert.equal(s.awaitingEcho('show'), true);
  await c.advance(ECHO_MS + 1);      // the host moved it on before the plug-in reported
  assert.equal(s.awaitingEcho('show'), false);
  s.fromEngine({ show: 1 });
  assert.deepEqual(seen.at(-1), { show: 1 }, 'a report long after the edit is the host\'s');
  s.set('show', true);
  assert.equal(s.get('show'), 1, 'booleans are sent as 0 and 1');
});

test('store: ticks merge over the schema\'s defaults, UI values announce real changes only', () => {
  const s = makeStore({ now: () => 0 });
  const ticks = [], ui = [];
  s.on('tick', (e) => ticks.push(e));
  s.on('ui', (u) => ui.push(u));
  assert.deepEqual(s.engine, tickDefaults());
  s.setTick({ lead: 0.4, key: { root: 7 } });
  assert.equal(ticks.length, 1);
  assert.equal(s.engine.lead, 0.4);
  assert.equal(s.engine.key.root, 7);
  assert.equal(s.engine.key.auto, TICK_SCHEMA.key.fields.auto.default);
  assert.equal(s.setUi('spotlight', 2), true);
  assert.equal(s.setUi('spotlight', 2), false);
  assert.deepEqual(ui, [{ key: 'spotlight', value: 2, was: -1 }]);
  s.seed({ keymode: 0, key: 9, scale: 1 });
  assert.equal(s.keyInfo().name, 'Am');
});

test('moments: a show change dims at once, puts the show on 110 ms later, lights up on the next frame; a newer one wins', async () => {
  const log = [];
  const m = makeMoments({ store, clock, reducedMotion: () => false });
  m.on('dim', (on) => log.push((on ? 'dim' : 'undim') + '@' + Math.round(clock.now() - t0)));
  m.on('show', (k) => log.push('show ' + k + '@' + Math.round(clock.now() - t0)));
  const t0 = clock.now();
  m.changeShow(7);
  assert.deepEqual(log, ['dim@0']);
  await clock.advance(HOLD_MS - 1);
  assert.deepEqual(log, ['dim@0']);
  await clock.advance(1);
  assert.equal(log[1], 'show 7@110');
  await clock.advance(20);
  assert.match(log[2], /^undim@1[12]\d$/, 'on the next animation frame');
  assert.equal(m.changedAt(), t0);

  log.length = 0;
  m.changeShow(3);
  await clock.advance(50);
  m.changeShow(99);                  // clamped to the last show
  await clock.advance(200);
  assert.deepEqual(log.filter((l) => l.startsWith('show')).map((l) => l.split('@')[0]), ['show 54'], 'the older change never lands');

  // a "preset" from the engine starts the change itself (nobody needs to call it)
  log.length = 0;
  store.setPreset(12);
  await clock.advance(200);
  assert.deepEqual(log.filter((l) => l.startsWith('show')).map((l) => l.split('@')[0]), ['show 12']);

  // under reduced motion there is no hold
  const still = makeMoments({ store, clock, reducedMotion: () => true });
  const shown = [];
  still.on('show', (k) => shown.push(k));
  still.changeShow(4);
  assert.deepEqual(shown, [4]);
});

test('moments: the spotlight and the preview live in the store; requests to a stage that is not there', () => {
  const m = makeMoments({ store, clock, reducedMotion: () => false });
  m.spotlight(3);
  assert.equal(store.ui.spotlight, 3);
  m.spotlight(9);
  assert.equal(store.ui.spotlight, -1, 'no such singer: none');
  m.openSinger(2);
  assert.equal(store.ui.spotlight, 2, 'with nobody to open a popover, the singer is spotlit');
  const asked = [];
  m.on('singer', (i) => asked.push(i));
  m.openSinger(4);
  assert.deepEqual(asked, [4]);
  assert.equal(store.ui.spotlight, 2, 'the popover spotlights the singer it opens for');
  m.endSpotlight();
  assert.equal(store.ui.spotlight, -1);
  m.preview('12');
  assert.equal(store.ui.preview, 12);
  m.endPreview();
  assert.equal(store.ui.preview, -1);
  let mid = 0;
  m.curtain(500, () => { mid++; });
  assert.equal(mid, 1, 'no stage to play a curtain: its middle comes at once');
});

test('moments: the Showstopper\'s press, release and latch are gestures on `show`; after a show change it waits for a tick', async () => {
  const c = makeVirtualClock();
  const s = makeStore({ now: c.now });
  const sent = [];
  s.connect((name, ...args) => sent.push([name, ...args].join(' ')));
  s.seed({ show: 0 });
  const m = makeMoments({ store: s, clock: c, reducedMotion: () => false });
  const ss = m.showstopper;
  let changes = 0;
  m.on('showstopper', () => { changes++; });
  ss.press();
  assert.equal(ss.held(), true);
  ss.release();
  assert.deepEqual(sent, ['beginGesture show', 'setParam show 1', 'setParam show 0', 'endGesture show']);
  assert.equal(ss.held(), false);
  sent.length = 0;
  ss.setLatch(true);
  assert.deepEqual(sent, ['beginGesture show', 'setParam show 1', 'endGesture show']);
  ss.press();
  ss.release();
  assert.equal(s.get('show'), 1, 'the latch keeps it held after a press');
  s.fromEngine({ show: 1 });          // the plug-in reports where our edits left it
  assert.equal(s.awaitingEcho('show'), false);
  s.fromEngine({ show: 0 });          // the host drops it: unlatched
  assert.equal(ss.latched(), false);
  assert.equal(changes, 6);

  s.setTick({ show: 0.8 });
  assert.equal(ss.envelope(), 0.8);
  ss.press();
  m.changeShow(5);
  await c.advance(HOLD_MS);
  assert.equal(ss.pressed(), false, 'a show change releases the press');
  assert.equal(ss.waiting(), true);
  s.setTick({ show: 0 });
  assert.equal(ss.waiting(), false, 'the engine\'s next tick ends the wait');
});
