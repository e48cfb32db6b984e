// The console's DOM-free parts: readouts, shine, glide curve, heat, the duck lamp,
// placements, the trims, and the nineteen knob designs drawn into plain pixel arrays.
import test from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';

import * as CU from '../../web/console/util.js';
import * as K from '../../web/console/knobs.js';
import * as T from '../../web/console/trims.js';
const M = '\u2212';

test('knob readouts for a table of values', () => {
  const cases = [
    [0, 0.5, '50%'], [0, 1, '100%'], [0, 0.004, '0%'], [1, 0.62, '62%'], [0, 'x', '0%'], [0, NaN, '0%'], [0, 1.7, '100%'],
    [3, 0, M + '6.0 dB'], [3, 0.5, '0.0 dB'], [3, 0.504, '0.0 dB'], [3, 0.505, '+0.1 dB'], [3, 0.508, '+0.1 dB'],
    [3, 0.496, '0.0 dB'], [3, 0.49, M + '0.1 dB'], [3, 1, '+6.0 dB'], [3, 0.75, '+3.0 dB'],
    [5, 0, '0 ms'], [5, 0.3, '36 ms'], [5, 0.5, '100 ms'], [5, 1, '400 ms'],
    [7, 0, '+0.0 dB'], [7, 0.15, '+2.7 dB'], [7, 1, '+18.0 dB'], [7, -1, '+0.0 dB']
  ];
  for (const [k, v, want] of cases) assert.equal(CU.fmtKnob(k, v), want, `${CU.KNAMES[k][0]} at ${v}`);
  assert.deepEqual(CU.KNAMES.map((k) => k[2]), ['mix', 'spread', 'humanize', 'tone', 'air', 'glide', 'duck', 'drive']);
  assert.deepEqual(CU.KNAMES.map((k) => k[1]), [0.5, 0.62, 0.25, 0.5, 0.4, 0.3, 0.2, 0.15]);
});

test('singer readouts: signs are + above 0, U+2212 below and none at 0', () => {
  const f = CU.fmt;
  const cases = [
    [f.interval, 12, '+12 st'], [f.interval, -5, M + '5 st'], [f.interval, 0, '0 st'], [f.interval, undefined, '0 st'],
    [f.level, 0.8, '80%'], [f.level, 0, '0%'],
    [f.pan, 0, 'C'], [f.pan, 0.019, 'C'], [f.pan, -0.019, 'C'], [f.pan, -0.5, 'L50'], [f.pan, 0.8, 'R80'], [f.pan, 1, 'R100'],
    [f.detune, 4, '+4\u00a2'], [f.detune, -4, M + '4\u00a2'], [f.detune, 0, '0\u00a2'], [f.detune, -0.3, '0\u00a2'], [f.detune, 49.6, '+50\u00a2'],
    [f.formant, 2, '+2.0 st'], [f.formant, -1, M + '1.0 st'], [f.formant, 0, '0.0 st'], [f.formant, -0.04, '0.0 st'], [f.formant, 6, '+6.0 st'],
    [f.delay, 0, '0 ms'], [f.delay, 12.4, '12 ms'], [f.delay, 200, '200 ms']
  ];
  for (const [fn, v, want] of cases) assert.equal(fn(v), want, `${v}`);
});

test('shine, heat and the duck lamp', () => {
  assert.deepEqual([0.5, 0.72].map((v) => CU.shine(v).s1), [0, 0]);
  assert.equal(CU.shine(1).s1, 1);
  assert.ok(CU.shine(0.86).s1 > 0.3 && CU.shine(0.86).s1 < 0.7);
  assert.equal(CU.shine(0.86).s2, 0);
  assert.equal(CU.shine(0.87).glint, true, 'the glint turns once s2 is past 0.01');
  assert.equal(CU.shine(0.861).glint, false);
  assert.deepEqual([0.994, 0.995, 1].map((v) => CU.shine(v).sparkle), [false, true, true]);

  assert.deepEqual([0, 0.6, 0.7, 0.8, 0.9, 1, 2, 'x'].map(CU.heat), [0, 0, 0.16, 0.5, 0.84, 1, 1, 0]);

  const lamp = [0, 0.024, 0.026, 0.5, 1, 3].map(CU.duckLamp);
  assert.deepEqual(lamp.map((l) => l.d), [0, 0, 0.05, 0.5, 1, 1]);
  assert.equal(lamp[0].colour, 'rgb(42,14,10)');
  assert.equal(lamp[4].colour, 'rgb(255,90,58)');
  assert.equal(lamp[3].colour, 'rgb(149,52,34)');
  assert.deepEqual([lamp[4].glow, lamp[4].hi, lamp[0].hi], [7, 0.75, 0.15]);
});

test('glide curve: a short glide is a hard step, a long one a slow rise', () => {
  const short = CU.glideCurve(0), long = CU.glideCurve(1);
  assert.equal(short.length, 14);
  assert.deepEqual(short.slice(0, 2), [[7, 7], [7, 7]]);
  assert.deepEqual(short[2], [2, 7], 'the step climbs five rows in one column');
  assert.deepEqual(short.slice(4).map((c) => c[0]), Array(10).fill(1), 'and stays at the top');
  for (const c of long) assert.ok(c[1] - c[0] <= 1, 'a long glide never climbs more than one row a column');
  assert.ok(long[10][0] > long[13][0] && long[13][0] > short[13][0], 'and is still rising at the right edge');
  assert.ok(CU.glideCurve(0.3)[5][0] < CU.glideCurve(0.6)[5][0], 'a longer glide rises later');
});

test('knob menu and singer popover placement', () => {
  assert.deepEqual(CU.menuPlace(100, 400, 168, 90, 980, 642), { left: 102, top: 402 });
  assert.deepEqual(CU.menuPlace(950, 620, 168, 90, 980, 642), { left: 806, top: 546 });
  assert.deepEqual(CU.menuPlace(-20, -20, 168, 90, 980, 642), { left: 6, top: 6 });
  const stage = { x: 8, y: 60, w: 964 };
  const dottie = CU.singerPlace(0, stage, 292), lou = CU.singerPlace(5, stage, 292);
  assert.ok(dottie.left > dottie.centre + 50, 'DOTTIE\'s opens to her right');
  assert.ok(lou.left + 292 < lou.centre - 50, 'BIG LOU\'s to his left');
  assert.equal(dottie.top, 78);
  for (let i = 0; i < 6; i++) {
    const p = CU.singerPlace(i, stage, 380);
    assert.ok(p.left >= 8 && p.left <= 980 - 380 - 8, `${i} kept inside`);
  }
});

test('RESET takes the show\'s stored value, then the snapshot, then the fallback', () => {
  assert.equal(CU.resetValue(0.7, 0.2, 0.5), 0.7);
  assert.equal(CU.resetValue(undefined, 0.2, 0.5), 0.2);
  assert.equal(CU.resetValue(undefined, undefined, 0.5), 0.5);
  assert.equal(CU.resetValue(1.4, 0.2, 0.5), 1);
});

test('every show has a trim and a design: its own, its bank\'s, or the Amp Pointer', () => {
  assert.equal(K.DESIGNS.length, 19);
  assert.equal(new Set(K.DESIGNS.map((d) => d.id)).size, 19);
  const shows = K.DESIGNS.filter((d) => d.show).map((d) => d.show).sort((a, b) => a - b);
  assert.deepEqual(shows, Array.from({ length: 15 }, (_, i) => i + 1));
  assert.deepEqual(K.DESIGNS.filter((d) => d.bank).map((d) => [d.bank, d.id]), [[1, 'valve'], [2, 'rose'], [3, 'lab'], [4, 'led']]);
  const want = { 0: 'spot', 1: 'neon', 2: 'amp', 6: 'ball', 14: 'carousel', 15: 'valve', 24: 'valve', 25: 'rose', 44: 'lab', 45: 'led', 54: 'led', 55: 'amp', '-1': 'amp' };
  for (const [k, id] of Object.entries(want)) assert.equal(K.designIdForShow(Number(k)), id, `show ${k}`);

  assert.equal(T.TRIMS.length, 19);
  assert.deepEqual(T.TRIMS.slice(0, 15).map((t) => t.id), ['lounge', 'neon', 'tv', 'select', 'beach', 'broadcast', 'disco', 'gold',
    'choir', 'winter', 'moon', 'aqua', 'diner', 'haunt', 'carnival']);
  const trims = { 0: 'lounge', 2: 'tv', 13: 'haunt', 15: 'pk1', 25: 'pk2', 35: 'pk3', 54: 'pk4', 99: 'tv' };
  for (const [k, id] of Object.entries(trims)) assert.equal(T.trimIdForShow(Number(k)), id, `show ${k}`);
  for (const t of T.TRIMS) {
    assert.match(t.accent, /^#[0-9a-f]{6}$/);
    assert.match(t.readout, /^#[0-9a-f]{6}$/);
    assert.equal(t.cls, 'tr-' + t.id);
  }
  assert.deepEqual([T.TRIMS[1].accent, T.TRIMS[1].readout, T.TRIMS[18].accent], ['#ff4fb0', '#ff7cc8', '#ff7cd0']);
});

// ---- the designs, drawn into pixel arrays ----------------------------------------
const N = 56;
function draw(id, v, accent) {
  const data = new Uint8ClampedArray(N * N * 4);
  K.render(K.DESIGNS.find((d) => d.id === id), v, accent, data);
  return data;
}
const hash = (data) => crypto.createHash('sha1').update(data).digest('hex');
const hex = (data, i) => '#' + [data[i], data[i + 1], data[i + 2]].map((c) => c.toString(16).padStart(2, '0')).join('');
function pixels(data) {
  const out = [];
  for (let y = 0; y < N; y++) {
    for (let x = 0; x < N; x++) {
      const i = (y * N + x) * 4, dx = x - 27.5, dy = y - 27.5;
      out.push({ x, y, d: Math.hypot(dx, dy), a: Math.atan2(dx, -dy) / (2 * Math.PI), on: data[i + 3] === 255, c: data[i + 3] ? hex(data, i) : null });
    }
  }
  return out;
}
const count = (data, pred) => pixels(data).filter(pred).length;
const is = (...colours) => (p) => colours.includes(p.c);
const va = (v) => (v - 0.5) * 0.75;
// the pixel at angle a (turns) and radius r
function at(data, a, r) {
  const x = Math.floor(27.5 + r * Math.sin(a * 2 * Math.PI)), y = Math.floor(27.5 - r * Math.cos(a * 2 * Math.PI));
  return hex(data, (y * N + x) * 4);
}
// separate blobs of pixels that satisfy pred (4-neighbours)
function blobs(data, pred) {
  const px = pixels(data), seen = new Set();
  let n = 0;
  for (const p of px) {
    if (!pred(p) || seen.has(p.y * N + p.x)) continue;
    n++;
    const stack = [p];
    seen.add(p.y * N + p.x);
    while (stack.length) {
      const q = stack.pop();
      for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
        const x = q.x + dx, y = q.y + dy;
        if (x < 0 || y < 0 || x >= N || y >= N || seen.has(y * N + x)) continue;
        const r = px[y * N + x];
        if (pred(r)) { seen.add(y * N + x); stack.push(r); }
      }
    }
  }
  return n;
}
const rising = (f) => { const c = [0, 0.5, 1].map(f); assert.ok(c[0] < c[1] && c[1] < c[2], JSON.stringify(c)); };

test('each design draws a different picture for 0, 0.5 and 1, the same one every time, inside the canvas', () => {
  for (const d of K.DESIGNS) {
    const h = [0, 0.5, 1].map((v) => hash(draw(d.id, v, '#e8c26a')));
    assert.equal(new Set(h).size, 3, d.id);
    assert.equal(hash(draw(d.id, 0.5, '#e8c26a')), h[1], `${d.id} is deterministic`);
    const img = draw(d.id, 0.3, '#e8c26a');
    assert.equal(img[3], 0, `${d.id}: the corner is transparent`);
    assert.equal(img[(28 * N + 28) * 4 + 3], 255, `${d.id}: the centre is drawn`);
    assert.ok(count(img, (p) => p.on && p.d > 28) === 0, `${d.id} stays inside the circle of the canvas`);
    assert.equal(hash(draw(d.id, 'nonsense', '#e8c26a')), h[0], `${d.id}: a non-number draws as 0`);
  }
});

test('each design shows the value the way that identifies it', () => {
  const checks = {
    spot: () => {
      rising((v) => count(draw('spot', v), (p) => p.on && p.d >= 25.5 && p.d < 28));   // the beam widens
      for (const v of [0, 0.4, 1]) assert.equal(at(draw('spot', v), va(v), 24), '#ffffff', 'white core at the value');
      assert.notEqual(at(draw('spot', 0), 0, 2), '#000000');
    },
    neon: () => {
      assert.equal(at(draw('neon', 1), -0.3, 20), '#ffe8ff');
      assert.notEqual(at(draw('neon', 0), -0.3, 20), '#ffe8ff');
      rising((v) => count(draw('neon', v), is('#ffe8ff')));
      assert.equal(at(draw('neon', 0.7), va(0.7), 10), '#3ae8ff', 'cyan pointer');
    },
    amp: () => {
      rising((v) => count(draw('amp', v), is('#ffe08a')));
      assert.equal(at(draw('amp', 0.2), va(0.2), 12), '#2a1a10', 'the nose\'s centre line points at the value');
    },
    juke: () => {
      const seg = (v) => { const p = pixels(draw('juke', v)).filter(is('#ffe8a0')); return p.reduce((s, q) => s + q.x, 0) / p.length; };
      for (const v of [0, 0.3, 0.5, 1]) assert.ok(Math.abs(seg(v) - (17.5 + 2 * Math.round(v * 9) + 1)) < 1.01, `segment at ${v}: ${seg(v)}`);
    },
    sun: () => {
      const sea = (v) => count(draw('sun', v), (p) => p.d < 20 && is('#1a4a6a', '#2a6a8a', '#8ad0e8')(p));
      rising(sea);
      const h = 19 - 0.5 * 36;
      assert.equal(hex(draw('sun', 0.5), ((Math.ceil(27.5 + h)) * N + 20) * 4), '#ffd27a', 'the horizon sits where the value puts it');
    },
    tuner: () => {
      assert.equal(at(draw('tuner', 0.8), va(0.8), 14), '#ffffff');
      const centre = (v) => hash(draw('tuner', v).slice((22 * N) * 4, (34 * N) * 4));
      assert.notEqual(centre(0.4), centre(0.41), 'the static changes with the value');
      rising((v) => count(draw('tuner', v), is('#f2f2f2')));
    },
    ball: () => {
      const inside = (v) => hash(draw('ball', v).slice((20 * N) * 4, (36 * N) * 4));
      assert.notEqual(inside(0.2), inside(0.25), 'the tiles turn');
      rising((v) => count(draw('ball', v, '#ff00ff'), (p) => p.d >= 23.5 && is('#ff00ff')(p)));
    },
    sequin: () => {
      rising((v) => count(draw('sequin', v), is('#ffe08a')));
      for (const v of [0, 0.5, 1]) assert.equal(at(draw('sequin', v), va(v), 18), '#fff9e0');
      assert.ok(count(draw('sequin', 0.5), is('#3a2c18')) > 50);
    },
    organ: () => {
      for (const v of [0.1, 0.9]) assert.equal(at(draw('organ', v), va(v), 14), '#c82020');
      rising((v) => count(draw('organ', v), is('#f0c860')));
    },
    orn: () => rising((v) => count(draw('orn', v), (p) => p.d < 19 && is('#dceaf8')(p))),
    gauge: () => {
      assert.equal(count(draw('gauge', 0.6), is('#ff3a2a')), 0, 'no danger below +0.2 turn');
      assert.ok(count(draw('gauge', 1), is('#ff3a2a')) > 10);
      rising((v) => count(draw('gauge', v), is('#3aff6a')));
      assert.equal(at(draw('gauge', 0.3), va(0.3), 10), '#c8ffd8');
    },
    port: () => rising((v) => count(draw('port', v), is('#1a7a8a', '#0e4a5a', '#cffaff', '#8af0f0'))),
    vinyl: () => {
      rising((v) => count(draw('vinyl', v), is('#e8c26a')));
      assert.ok(count(draw('vinyl', 0.5, '#2ad0c0'), (p) => p.d < 9.5 && is('#2ad0c0')(p)) > 60, 'the label wears the accent');
      assert.ok(count(draw('vinyl', 0.5, null), (p) => p.d < 9.5 && is('#c8323a')(p)) > 60, 'red without one');
    },
    moon: () => {
      const lit = (v) => count(draw('moon', v), is('#f4eed0', '#d0c8a8'));
      assert.equal(lit(0), 0, 'new moon');
      rising(lit);
      const full = count(draw('moon', 1), (p) => p.d < 13);
      assert.ok(lit(1) >= full - 2, `full moon ${lit(1)} of ${full}`);
    },
    carousel: () => {
      for (const v of [0, 0.3, 0.5, 0.77, 1]) {
        assert.equal(blobs(draw('carousel', v), is('#fff2b0')), Math.round(v * 13) + 1, `lit bulbs at ${v}`);
        assert.equal(blobs(draw('carousel', v), is('#fff2b0', '#6a4a20')), 14, 'fourteen bulbs');
      }
    },
    valve: () => {
      const bell = (p) => p.d >= 15 && p.d < 20 && p.c !== null && !is('#3a2a14', '#2a1e10', '#2a1a0a')(p);
      rising((v) => count(draw('valve', v), bell));
      const img = draw('valve', 1);
      assert.equal(at(img, -0.36, 17.5), '#ffe7a8');
      assert.equal(at(img, 0.36, 17.5), '#ffb43a');
    },
    rose: () => {
      const boss = (v) => at(draw('rose', v), 0.1, 2);
      assert.notEqual(boss(0.02), boss(0.03), 'the boss lights once v is past 0.02');
      rising((v) => count(draw('rose', v), is('#c02430', '#eaa93c', '#f4dc98')));
    },
    lab: () => {
      for (const v of [0, 0.5, 1]) {
        assert.equal(blobs(draw('lab', v), is('#d8ffe8')) >= 1, true);
        assert.equal(at(draw('lab', v), Math.max(-7, Math.min(7, Math.round(va(v) * 20))) / 20, 25), '#d8ffe8', `the tick at ${v}`);
      }
      rising((v) => count(draw('lab', v), is('#5affa0')));
    },
    led: () => {
      for (const v of [0.1, 0.5, 0.9]) assert.equal(at(draw('led', v), va(v), 23), '#ffffff', `white-hot at ${v}`);
      const rgbOf = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
      const [r0, , b0] = rgbOf(at(draw('led', 1), -0.36, 23)), [r1, g1] = rgbOf(at(draw('led', 1), 0.355, 23));
      assert.ok(r0 > 240 && b0 > 150 && r1 < 80 && g1 > 200, 'magenta at the start of travel, cyan at its end');
      const unlit = rgbOf(at(draw('led', 0.5), 0.3, 23));
      assert.ok(unlit[0] + unlit[1] + unlit[2] < 130, `unlit LEDs are dark: ${unlit}`);
      assert.ok(count(draw('led', 0.5), (p) => p.d < 2.5 && p.c === '#' + K.mix('#ff3ab0', '#3ae8ff', 0.5).map((c) => c.toString(16).padStart(2, '0')).join('')) > 10, 'the centre in the value\'s colour');
    }
  };
  assert.deepEqual(Object.keys(checks).sort(), K.DESIGNS.map((d) => d.id).sort());
  for (const [id, fn] of Object.entries(checks)) {
    try { fn(); } catch (e) { e.message = `${id}: ${e.message}`; throw e; }
  }
});
