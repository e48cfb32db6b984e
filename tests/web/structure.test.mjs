// The page's structure without a browser: the view registry's order, the slice scheduler,
// the stage state, the shared pixel helpers, the file-name rule and the hit-testing rule.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pageFiles, webDir } from '../../tools/serve-ui.mjs';

import * as V from '../../web/core/views.js';
import { makeSlices } from '../../web/core/slices.js';
import { makeState } from '../../web/stage/state.js';
import * as PXH from '../../web/art/px.js';
import { makeTables } from '../../web/art/tables.js';

test('views: "params" phases run in their fixed order, then in registration order', () => {
  const errors = [];
  const R = V.makeRegistry((m, e) => errors.push(m + ': ' + e.message));
  const calls = [];
  const rec = (tag) => function (ch) { calls.push(`${tag}:${this.name}:${ch.x}`); };
  // each view lists its phases in its own order: the phases decide, then the registration
  R.view({ name: 'late', params: { popovers: rec('popovers'), announce: rec('announce') } });
  R.view({ name: 'stage', params: { redraw: rec('redraw'), state: rec('state'), announce: rec('announce') } });
  R.view({ name: 'strip', params: { strip: rec('strip'), cue: rec('cue') } });
  R.view({ name: 'second', params: { popovers: rec('popovers') } });
  R.view({ name: 'broken', params: { state() { throw new Error('boom'); } } });
  R.phases('params', [{ x: 1 }]);
  assert.deepEqual(calls, ['announce:late:1', 'announce:stage:1', 'cue:strip:1', 'state:stage:1', 'strip:strip:1',
    'redraw:stage:1', 'popovers:late:1', 'popovers:second:1']);
  assert.deepEqual(errors, ['[TVR] view broken params.state: boom'], 'a throwing hook is logged and the rest still run');
  assert.deepEqual(V.PARAMS_PHASES, ['announce', 'grain', 'modified', 'cue', 'state', 'knobs', 'strip', 'header', 'redraw', 'popovers']);
  assert.deepEqual(V.FRAME_STEPS, ['sign', 'show', 'strip', 'lean', 'compose', 'spotlight', 'effects', 'overlay']);
  calls.length = 0;
  R.view({ name: 'fx', frame: { effects: rec('effects'), sign: rec('sign') } });
  R.phases('frame', [{ x: 2 }], ['sign', 'strip']);
  assert.deepEqual(calls, ['sign:fx:2'], 'only the steps asked for');
});

test('views: mistakes are caught when a view registers', () => {
  const R = V.makeRegistry(() => {});
  const cases = [
    [{ name: 'a', params: () => {} }, /params maps phases/],
    [{ name: 'a', params: { redrawn: () => {} } }, /no params phase "redrawn"/],
    [{ name: 'a', frame: { draw: () => {} } }, /no frame phase "draw"/],
    [{ name: 'a', tick: 3 }, /tick is not a function/],
    [{ tick: () => {} }, /needs a name/]
  ];
  for (const [v, re] of cases) assert.throws(() => R.view(v), re, JSON.stringify(Object.keys(v)));
  R.view({ name: 'a' });
  assert.throws(() => R.view({ name: 'a' }), /two views named a/);
});

test('views: prepare may return a promise; builds wait for all of them and keep what they return', async () => {
  const R = V.makeRegistry(() => {});
  const log = [];
  R.view({ name: 'slow', prepare: () => new Promise((r) => setTimeout(() => { log.push('slow ready'); r(); }, 30)),
    build: () => { log.push('build slow'); return { ok: 1 }; } });
  R.view({ name: 'quick', prepare: () => { log.push('quick ready'); }, build: () => { log.push('build quick'); } });
  await R.prepare({});
  const hero = { parts: {} };
  R.build(hero, {});
  assert.deepEqual(log, ['quick ready', 'slow ready', 'build slow', 'build quick'], 'prepared at once, built in order');
  assert.deepEqual(hero.parts, { slow: { ok: 1 } });

  const R2 = V.makeRegistry(() => {});
  R2.view({ name: 'cast', prepare: () => Promise.reject(new Error('image did not decode')) });
  await assert.rejects(R2.prepare({}), /view cast prepare: image did not decode/);
});

// A scheduler on a clock that only moves when a unit of work says so.
function fakeSlices(budget) {
  let clock = 0;
  const frames = [];
  const s = makeSlices({ now: () => clock, frame: (fn) => frames.push(fn), budget });
  const step = () => { const f = frames.shift(); if (f) f(); return !!f; };
  return { s, work: (ms) => { clock += ms; }, step, frames };
}

test('slices: at most 6 ms of units per animation frame, first come first served', async () => {
  const { s, work, step } = fakeSlices();
  assert.equal(s.BUDGET_MS, 6);
  const done = [];
  const a = s.each(Array.from({ length: 10 }, (_, i) => i), (v) => { work(1.5); done.push('a' + v); });
  const b = s.each([0, 1], (v) => { work(2.5); done.push('b' + v); });
  const perFrame = [];
  while (step()) perFrame.push(s.lastFrame());
  await Promise.all([a.done, b.done]);
  assert.deepEqual(perFrame.map((f) => f.units), [4, 4, 3, 1], 'a: 4 + 4 + 2, then b0 fits after a9; b1 goes next frame');
  for (const f of perFrame) assert.ok(f.ms <= 6, `frame of ${f.ms} ms`);
  assert.deepEqual(done.slice(-3), ['a9', 'b0', 'b1']);
  assert.equal(s.pending(), 0);
});

test('slices: a unit longer than the budget runs alone; errors reject that task only; cancel stops a task', async () => {
  const { s, work, step } = fakeSlices();
  const big = s.each([1, 2], () => work(9));
  const bad = s.add(() => { throw new Error('still failed'); });
  let n = 0;
  const endless = s.add(() => { work(1); n++; return true; });
  step();
  assert.deepEqual(s.lastFrame(), { units: 1, ms: 9 });
  step();
  await big.done;
  step();
  await assert.rejects(bad.done, /still failed/);
  assert.equal(n, 6, 'the next task takes the rest of that frame');
  endless.cancel();
  await endless.done;
  const before = n;
  while (step());
  assert.equal(n, before, 'a cancelled task runs no more units');
});

test('stage state: setters clamp, mark what changed, and time the sign', () => {
  const S = makeState();
  assert.deepEqual([S.litMask, S.crowd, S.wear, S.show, S.spotlight, S.preview, S.hidden, S.sign], [63, 18, 0.22, 0, -1, -1, -1, '']);
  assert.equal(S.takeChanged(), true, 'a fresh state is drawn once');
  assert.equal(S.takeChanged(), false);
  const table = [
    [() => S.setLit([true, false, true, false, false, false]), () => S.litMask, 5],
    [() => S.setHopping([0, 5, 9]), () => S.hoppingMask, 33],
    [() => S.setShow(1.7), () => S.show, 1],
    [() => S.setWear(-1), () => S.wear, 0],
    [() => S.setEngine(23), () => S.engine, 1],
    [() => S.setEngine(-1), () => S.engine, 21],
    [() => S.setOutro(1), () => S.outro, true],
    [() => S.setSpotlight(2), () => S.spotlight, 2],
    [() => S.setSpotlight(6), () => S.spotlight, -1],
    [() => S.setLean(7), () => S.lean, 4],
    [() => S.setPreview('12'), () => S.preview, 12],
    [() => S.setHidden(5), () => S.hidden, 5]
  ];
  for (const [set, get, want] of table) {
    set();
    assert.equal(get(), want, set.toString());
    assert.equal(S.takeChanged(), true, set.toString());
    set();
    assert.equal(S.takeChanged(), false, 'the same value again is no change: ' + set.toString());
  }
  const v = S.version;
  S.setMeters([0.5, 2, -1, 'x']);
  assert.deepEqual([0, 1, 2, 3].map(S.meter), [0.5, 1, 0, 0]);
  assert.equal(S.version, v + 1);
  assert.equal(S.takeChanged(), false, 'meters alone do not redraw a still stage');

  S.setSign('VALVE STACK', 1700, 1000);
  assert.equal(S.expireSign(2699), false);
  assert.equal(S.sign, 'VALVE STACK');
  assert.equal(S.expireSign(2700), true);
  assert.equal(S.sign, '');
  S.setSign('SHOWSTOPPER');
  assert.equal(S.expireSign(1e9), false, 'a sign without a time stays');
  assert.equal(S.clearSign('SOMETHING ELSE'), false);
  assert.equal(S.clearSign('SHOWSTOPPER'), true);
});

// Mulberry32 and the seed fold written out with BigInt, apart from the page's code.
function referenceDraws(seed, n) {
  const M = 0xffffffffn;
  let h = 1779033703n;
  for (const ch of seed) h = ((h ^ BigInt(ch.charCodeAt(0))) * 3432918353n) & M;
  const out = [];
  for (let i = 0; i < n; i++) {
    h = (h + 0x6d2b79f5n) & M;
    let t = h;
    t = ((t ^ (t >> 15n)) * (t | 1n)) & M;
    t = (t ^ ((t + (((t ^ (t >> 7n)) * (t | 61n)) & M)) & M)) & M;
    out.push(Number((t ^ (t >> 14n)) & M) / 4294967296);
  }
  return out;
}

test('pixel helpers: the string-seeded generator, the Bayer threshold and colour mixing', () => {
  for (const seed of ['stars', 'stage-crowd', 'DOTTIE0.25', '']) {
    const r = PXH.rngFrom(seed);
    assert.deepEqual(Array.from({ length: 5 }, r), referenceDraws(seed, 5), seed);
  }
  assert.notDeepEqual(PXH.rngFrom('stars')(), PXH.rngFrom('city')());
  const rows = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]];
  for (let y = 0; y < 4; y++) for (let x = 0; x < 4; x++) {
    assert.equal(PXH.bayer(x, y), (rows[y][x] + 0.5) / 16);
    assert.equal(PXH.bayer(x + 8, y + 4), PXH.bayer(x, y));
  }
  assert.deepEqual(PXH.mix('#000000', '#ff8001', 0.5), [128, 64, 1]);
  assert.equal(PXH.hex([300, -2, 16]), '#ff0010');
  assert.deepEqual(PXH.rgb('#abc'), [170, 187, 204]);
});

test('art tables: records by id in the order added; an id twice is refused', () => {
  const T = makeTables();
  T.add('scenes', 'lounge', { name: 'Velvet Lounge' });
  T.add('scenes', 'neon', { name: 'Neon Rooftop' });
  assert.deepEqual(T.ids('scenes'), ['lounge', 'neon']);
  assert.equal(T.get('scenes', 'neon').name, 'Neon Rooftop');
  assert.equal(T.get('scenes', 'tv'), null);
  assert.equal(T.get('skins', 'tv'), null);
  assert.throws(() => T.add('scenes', 'lounge', {}), /two records with the id lounge/);
});

test('hit-testing goes through the zoom-correct helpers only', () => {
  const banned = /\b(clientX|clientY|pageX|pageY|offsetX|offsetY|layerX|layerY|screenX|screenY|getBoundingClientRect)\b/;
  const offenders = [];
  for (const rel of pageFiles()) {
    if (!rel.endsWith('.js') || rel === path.join('core', 'widgets.js') || rel === path.join('mock', 'mock.js')) continue;
    const lines = fs.readFileSync(path.join(webDir, rel), 'utf8').split('\n');
    lines.forEach((l, i) => { if (banned.test(l)) offenders.push(`${rel}:${i + 1}: ${l.trim()}`); });
  }
  assert.deepEqual(offenders, [], 'use T.P.localPoint / canvasPoint / fraction / rectIn');
});

// A page file's text without its comments (line comments and /* ... */ blocks), strings kept.
function code(rel) {
  return fs.readFileSync(path.join(webDir, rel), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"\\])\/\/.*$/gm, '$1');
}
const scripts = () => pageFiles().filter((rel) => rel.endsWith('.js'));

test('page files reach each other by import: no window.TVR... global but the hooks published in core/hooks.js', () => {
  const offenders = [];
  for (const rel of scripts()) {
    if (rel === path.join('core', 'hooks.js')) continue;
    code(rel).split('\n').forEach((l, i) => {
      if (/\bTVR[A-Z_]\w*|\bTVR\.|window\.__(?!JUCE__)/.test(l.replace(/'\[TVR\][^']*'/g, ''))) offenders.push(`${rel}:${i + 1}: ${l.trim()}`);
    });
  }
  assert.deepEqual(offenders, []);
});

test('time comes from the page clock: no other timer, frame or time source in the page', () => {
  // the exceptions: main.js waits for two painted frames (a paint, not a time); a zero timeout
  // runs something after the current event's task; the mock stamps "frontendReady" with the date
  const allowed = [
    [path.join('main.js'), /requestAnimationFrame\(function \(\) \{ requestAnimationFrame\(res\)/],
    [null, /(?<![.\w])setTimeout\((function \(\) \{[^}]*\}|\w+), 0\)/],
    [path.join('mock', 'mock.js'), /Date\.now\(\)/]
  ];
  const banned = /performance\.now|(?<![.\w])(setTimeout|setInterval|clearTimeout|clearInterval|requestAnimationFrame|cancelAnimationFrame)\(|Date\.now/;
  const offenders = [];
  for (const rel of scripts()) {
    if (rel === path.join('core', 'clock.js')) continue;
    code(rel).split('\n').forEach((l, i) => {
      let rest = l;
      for (const [file, re] of allowed) if (file === null || file === rel) rest = rest.replace(re, '');
      if (banned.test(rest)) offenders.push(`${rel}:${i + 1}: ${l.trim()}`);
    });
  }
  assert.deepEqual(offenders, [], 'use clock.now, clock.setTimeout, clock.frame ... (core/clock.js)');
});
