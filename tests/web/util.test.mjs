// Pure helpers of the page and the local server's file lookup.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileTable, resolveRequest, mimeFor, repoRoot, pageFiles } from '../../tools/serve-ui.mjs';

import * as U from '../../web/core/util.js';
import { tickDefaults } from '../../web/core/tick-schema.js';

test('key info: manual keys come from the parameters, automatic ones from the tick', () => {
  const cases = [
    { p: { keymode: 0, key: 3, scale: 0 }, want: { root: 3, minor: false, label: 'MAJOR', short: 'MAJ', name: 'Eb', conf: 1, auto: false } },
    { p: { keymode: 0, key: 15, scale: 1 }, want: { root: 3, minor: true, label: 'MINOR', short: 'MIN', name: 'Ebm' } },
    { p: { keymode: 0, key: 7, scale: 3 }, want: { root: 7, minor: false, label: 'MIXOLYDIAN', short: 'MIX', name: 'G' } },
    { p: { keymode: 0, key: 11, scale: 4 }, want: { label: 'CHROMATIC', short: 'CHR', name: 'B' } },
    { p: { keymode: 1, key: 0, scale: 2 }, eng: { key: { root: 9, minor: true, conf: 0.4 } },
      want: { root: 9, minor: true, label: 'MINOR', short: 'MIN', name: 'Am', conf: 0.4, auto: true } },
    { p: {}, eng: tickDefaults(), want: { root: 0, label: 'MAJOR', auto: true, conf: 0 } }
  ];
  for (const c of cases) {
    const ki = U.keyInfo((id) => c.p[id], c.eng);
    for (const [k, v] of Object.entries(c.want)) assert.equal(ki[k], v, `${JSON.stringify(c.p)} ${k}`);
  }
});

test('relative keys: a minor result offers the major a minor third up, a major one the minor a sixth up', () => {
  assert.deepEqual(U.relativeKey(9, true), { root: 0, minor: false });
  assert.deepEqual(U.relativeKey(0, false), { root: 9, minor: true });
  assert.deepEqual(U.relativeKey(11, true), { root: 2, minor: false });
  assert.equal(U.keyName(3, true), 'Ebm');
});

test('readout formats', () => {
  const db = [[undefined, '—'], [null, '—'], [0, '0.0 dB'], [0.04, '0.0 dB'], [-0.049, '0.0 dB'], [0.06, '+0.1 dB'],
    [3.25, '+3.3 dB'], [-12, '−12.0 dB'], [NaN, '—']];
  for (const [v, want] of db) assert.equal(U.fmtDb(v), want, `dB ${v}`);
  const ms = [[undefined, '—'], [3.2, '3.2 ms'], [9.94, '9.9 ms'], [12.4, '12 ms'], [47.4, '47 ms'], [0, '0.0 ms']];
  for (const [v, want] of ms) assert.equal(U.fmtLatency(v), want, `latency ${v}`);
  const seeds = [[42, '#042'], [0, '#001'], [1000, '#999'], [7.4, '#007'], [undefined, '#001']];
  for (const [v, want] of seeds) assert.equal(U.seedText(v), want, `seed ${v}`);
});

test('the listened subtitle counts bars at the host tempo', () => {
  assert.equal(U.listenedText(0, 120), 'LISTENED 0:00 · 0 BARS');
  assert.equal(U.listenedText(2.5, 120), 'LISTENED 0:02 · 1 BAR');
  assert.equal(U.listenedText(75, 96), 'LISTENED 1:15 · 30 BARS');
});

test('LISTEN texts', () => {
  assert.equal(U.listenText({ on: true, secs: 3.26, limit: 20 }), 'listening · 3.3s · stops by itself in 17s');
  assert.equal(U.listenText({ on: true, secs: 25 }), 'listening · 25.0s · stops by itself in 0s');
  assert.equal(U.listenText({ failed: true }), 'heard nothing — play something and press LISTEN again');
  assert.equal(U.listenText({ ready: true, root: 1, minor: true, conf: 0.876 }), 'Db MINOR · 88% sure');
  assert.equal(U.listenText({}), 'play a few seconds and it will name the key');
});

test('RE-ROLL never gives the current seed, even when the generator points at it', () => {
  const seed = 20261213;
  let s = seed;
  const rnd = () => { s = (s * 1103515245 + 12345) % 2147483648; return s / 2147483648; };
  console.log(`seed ${seed}`);
  let cur = 42;
  for (let i = 0; i < 5000; i++) {
    const next = U.rerollSeed(cur, rnd);
    assert.notEqual(next, cur);
    assert.ok(next >= 1 && next <= 999 && Number.isInteger(next));
    cur = next;
  }
  for (const c of [1, 500, 999]) {
    // a generator that lands exactly on the current seed, and the extremes
    for (const r of [(c - 1) / 998, 0, 0.999999]) assert.notEqual(U.rerollSeed(c, () => r), c, `seed ${c} r ${r}`);
  }
});

test('window scales outside the four sizes fall back to 100 %, unknown text sizes to normal', () => {
  for (const [v, want] of [[1, 1], [1.15, 1.15], [1.3, 1.3], [1.5, 1.5], [1.2, 1], [3, 1], ['1.3', 1.3], [undefined, 1]]) {
    assert.equal(U.normScale(v), want, String(v));
  }
  assert.equal(U.normTextSize('xl'), 'xl');
  assert.equal(U.normTextSize('huge'), 'normal');
});

test('slider values are clamped and rounded to the step', () => {
  assert.equal(U.quantise(0.12345, 0, 1, 0), 0.123);
  assert.equal(U.quantise(1.7, 0, 1, 0), 1);
  assert.equal(U.quantise(3.14159, -24, 24, 0.1), 3.1);
  assert.equal(U.quantise(-30, -24, 24, 0.1), -24);
  assert.equal(U.arrowStep(-24, 24, 0.1, false), 0.1);
  assert.equal(U.arrowStep(0, 1, 0, false), 1 / 40);
  assert.equal(U.arrowStep(0, 1, 0, true), 1 / 200);
});

test('film grain: white or black pixels, alpha 22/13 at the extremes, heavier late at night', () => {
  const seed = 7;
  console.log(`seed ${seed}`);
  const data = new Uint8ClampedArray(128 * 128 * 4);
  U.fillGrain(data, U.xorshift(seed), 0.22);
  const alphas = new Set();
  let strong = 0;
  for (let i = 0; i < data.length; i += 4) {
    assert.ok(data[i] === 0 || data[i] === 255);
    alphas.add(data[i + 3]);
    if (data[i + 3] === 22) { strong++; assert.equal(data[i], 255); }
    if (data[i + 3] === 13) assert.equal(data[i], 0);
  }
  assert.deepEqual([...alphas].sort((a, b) => a - b), [0, 13, 22]);
  // v > 235 happens for 20 of 256 values: about 7.8 % of the pixels (binomial, 16384 draws: ±1 %)
  assert.ok(Math.abs(strong / 16384 - 20 / 256) < 0.01, `strong share ${strong / 16384}`);
  assert.equal(U.grainStrength(0.6), 1);
  assert.equal(U.grainStrength(1), 1.8);
  U.fillGrain(data, U.xorshift(seed), 1);
  const late = new Set();
  for (let i = 3; i < data.length; i += 4) late.add(data[i]);
  assert.deepEqual([...late].sort((a, b) => a - b), [0, 23, 40]);
});

test('served files: the provider rule finds every page file and every mapped npm file by its path, and nothing outside', () => {
  const table = fileTable();
  const assets = JSON.parse(fs.readFileSync(path.join(repoRoot, 'web', 'tvr-assets.json'), 'utf8'));
  for (const [served, source] of Object.entries(assets)) {
    assert.ok(fs.existsSync(path.join(repoRoot, 'node_modules', source)), `missing ${source}`);
    assert.ok(resolveRequest(table, '/' + served + '?v=3'), served);
  }
  assert.equal(resolveRequest(table, '/').name, 'plugin.html');
  assert.equal(resolveRequest(table, '').name, 'plugin.html');
  assert.equal(resolveRequest(table, '/juce_frontend/index.js').name, 'juce_frontend/index.js');
  assert.equal(resolveRequest(table, '/stage/view.js#x').file, path.join(repoRoot, 'web', 'stage', 'view.js'));
  assert.equal(resolveRequest(table, '/strip/view.js').file, path.join(repoRoot, 'web', 'strip', 'view.js'));
  assert.equal(resolveRequest(table, '/fonts/tvr-symbols.woff2').name, 'fonts/tvr-symbols.woff2');
  for (const refused of ['/Plugin.html', '/view.js', '/index.js', '/some/dir/stage/view.js', '/fonts/', '/../package.json',
    '/stage/../plugin.html', '/%2e%2e/package.json', '/./plugin.html', '//plugin.html', '/stage//view.js', '/stage%5cview.js',
    '/tvr-assets.json', '/README.md', '/%']) {
    assert.equal(resolveRequest(table, refused), null, refused);
  }
  assert.equal(mimeFor('x.woff2'), 'font/woff2');
  assert.equal(mimeFor('index.js'), 'application/javascript');
  assert.equal(mimeFor('README'), 'application/octet-stream');
});

test('every file the page asks for is served: its links, style sheet urls and every module import', () => {
  const table = fileTable();
  const web = path.join(repoRoot, 'web');
  const refs = [];  // [from (path under web/), reference]
  const html = fs.readFileSync(path.join(web, 'plugin.html'), 'utf8');
  for (const m of html.matchAll(/(?:src|href)="([^"]+)"/g)) refs.push(['plugin.html', m[1]]);
  for (const rel of pageFiles()) {
    const text = fs.readFileSync(path.join(web, rel), 'utf8');
    if (rel.endsWith('.css')) for (const m of text.matchAll(/url\("([^"]+)"\)/g)) refs.push([rel, m[1]]);
    if (rel.endsWith('.js')) {
      for (const m of text.matchAll(/^\s*(?:import|export)\s[^'"]*?from\s+'([^']+)'/gm)) refs.push([rel, m[1]]);
      for (const m of text.matchAll(/^\s*import\s+'([^']+)'/gm)) refs.push([rel, m[1]]);
      for (const m of text.matchAll(/\bimport\('([^']+)'\)/g)) refs.push([rel, m[1]]);
    }
  }
  const local = refs.filter(([, r]) => !r.startsWith('data:'));
  assert.ok(local.filter(([from]) => from.endsWith('.js')).length > 150, 'found the imports');
  for (const [from, r] of local) {
    assert.ok(!/^[a-z]+:/i.test(r) && !r.startsWith('/'), `${from}: ${r} is not a path inside the page`);
    const served = path.posix.normalize(path.posix.join(path.posix.dirname(from.split(path.sep).join('/')), r));
    assert.ok(resolveRequest(table, '/' + served), `${from}: ${r} (${served}) is not served`);
  }
});
