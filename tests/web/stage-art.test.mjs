// The pixel engine without a browser: the string-seeded generator's first draws, rasterising a
// small hand-made picture into a role sprite, painting it, the lean bands and the curtain's
// coverage, the engine catalogue's capital names and the scene kit's checks.
import test from 'node:test';
import assert from 'node:assert/strict';

import * as PXH from '../../web/art/px.js';
import * as E from '../../web/stage/engine.js';
import * as Algos from '../../web/art/algos.js';

test('rngFrom: the first draws of a few seeds (worked out apart from the page, in a short Python script)', () => {
  const want = {
    stars: [0.045558157842606306, 0.4779810768086463, 0.4339578333310783],
    'stage-crowd': [0.23365258146077394, 0.5047860760241747, 0.5807935036718845],
    'DOTTIE0.25': [0.5464048003777862, 0.08222905779257417, 0.3474018066190183],
    motes: [0.6667823689058423, 0.7876822722610086, 0.6761076762340963],
    '': [0.41696262010373175, 0.9287681325804442, 0.7078936931211501]
  };
  for (const [seed, draws] of Object.entries(want)) {
    const r = PXH.rngFrom(seed);
    assert.deepEqual([r(), r(), r()], draws, seed);
  }
});

// A 7 x 6 picture in the base colours: hair on top, a skin block, two gown rows (one pixel a
// little off the gown colour, one too transparent to count) and two trouser legs.
const FIX = { name: 'FIX', index: 0, hair: '#101010', skin: '#f0c49a', colour: '#ff5a7a',
  head: { cx: 8, cy: 4, r: 4 }, eyes: { kind: 'dots' }, mouth: { kind: 'round' }, moustache: true };
const C = { '.': null, H: [16, 16, 16, 255], S: [240, 196, 154, 255], G: [227, 165, 58, 255], g: [224, 160, 64, 255],
  a: [227, 165, 58, 100], P: [35, 26, 34, 255] };
const ROWS = ['..HHH..', '.SSSSS.', '.SSSSS.', 'GGGGGGG', 'GGgGGGa', 'PP.PP..'];
function fixturePixels() {
  const data = new Uint8ClampedArray(7 * 6 * 4);
  ROWS.forEach((row, y) => [...row].forEach((ch, x) => { if (C[ch]) data.set(C[ch], (y * 7 + x) * 4); }));
  return data;
}
const at = (sp, field, x, y) => sp[field][y * sp.w + x];

test('rasterising: roles by nearest base colour, the alpha cut, shading edges, sequins, face marks, feet row', () => {
  const sp = E.spriteFromPixels(FIX, 0.25, 7, 6, fixturePixels());
  const R = E.R;
  const roles = ROWS.map((row, y) => [...row].map((ch, x) => at(sp, 'role', x, y)));
  assert.deepEqual(roles, [
    [-1, -1, R.hair, R.hair, R.hair, -1, -1],
    [-1, R.skin, R.skin, R.skin, R.skin, R.skin, -1],
    [-1, R.skin, R.skin, R.skin, R.skin, R.skin, -1],
    Array(7).fill(R.gown),
    [R.gown, R.gown, R.gown, R.gown, R.gown, R.gown, -1],
    [R.pants, R.pants, -1, R.pants, R.pants, -1, -1]
  ], 'the off-gown pixel is gown; alpha 100 is below the cut');
  // 1 dark edge (right neighbour differs or outside), 2 light edge (else left differs)
  const shade = ROWS.map((row, y) => [...row].map((ch, x) => at(sp, 'shade', x, y)).join(''));
  assert.deepEqual(shade, ['0020100', '0200010', '0200010', '2000001', '2000010', '2102100']);
  // gown pixels in row order draw from rngFrom('FIX0.25'); only the 9th draw (0.043) is below 0.1
  const seq = [];
  for (let i = 0; i < 42; i++) if (sp.seq[i]) seq.push([i % 7, Math.floor(i / 7)]);
  assert.deepEqual(seq, [[1, 4]]);
  // head centre (2, 1), ex 2, my 2: one eye lands on the figure, one blush, two mouth pixels, the moustache
  const F = E.F;
  const face = {};
  for (let i = 0; i < 42; i++) if (sp.face[i] >= 0) face[`${i % 7},${Math.floor(i / 7)}`] = sp.face[i];
  assert.deepEqual(face, { '4,1': F.ink, '5,2': F.blush, '2,3': F.mouth, '2,4': F.mouth, '1,2': F.moustache, '2,2': F.moustache, '3,2': F.moustache });
  assert.equal(sp.feetRow, 7, 'last opaque row + 2');
});

test('painting: outline, edge factors, twinkling sequins, face colours, blush, the final colour and clamping', () => {
  const sp = E.spriteFromPixels(FIX, 0.25, 7, 6, fixturePixels());
  const paintAt = (V, t) => {
    const out = { width: 7, height: 6, data: new Uint8ClampedArray(7 * 6 * 4) };
    E.paint(sp, V, t, out);
    return (x, y) => Array.from(out.data.slice((y * 7 + x) * 4, (y * 7 + x) * 4 + 4));
  };
  const px = paintAt({ outline: [1, 2, 3, 0.5], dark: 0.5, light: 1.5, sparkle: '#ffffff', twinkle: true }, 0);
  assert.deepEqual(px(5, 5), [1, 2, 3, 128], 'a transparent pixel beside the figure takes the outline');
  assert.deepEqual(px(6, 5), [0, 0, 0, 0], 'one with no opaque 4-neighbour stays empty');
  assert.deepEqual(px(3, 0), [16, 16, 16, 255], 'plain hair');
  assert.deepEqual(px(2, 0), [32, 32, 32, 255], 'light edge: x 1.5 + 8');
  assert.deepEqual(px(4, 0), [8, 8, 8, 255], 'dark edge: x 0.5');
  assert.deepEqual(px(4, 1), [26, 12, 10, 255], 'eye ink #1a0c0a');
  assert.deepEqual(px(2, 3), [90, 26, 36, 255], 'no lips of its own: #5a1a24');
  assert.deepEqual(px(1, 2), [16, 16, 16, 255], 'the moustache in the hair colour');
  // blush on a dark skin edge: (240, 196, 154) x 0.5 = (120, 98, 77), then 45 % towards #ff7a8a
  assert.deepEqual(px(5, 2), [181, 109, 104, 255]);
  // the sequin at (1, 4) twinkles where (7x + 13y + t) mod 5 = 0: 7 + 52 + t, so t = 1
  assert.deepEqual(px(1, 4), [227, 165, 58, 255], 'frame 0: the gown');
  assert.deepEqual(paintAt({ twinkle: true, sparkle: '#ffffff' }, 1)(1, 4), [255, 255, 255, 255], 'frame 1: sparkle');
  assert.deepEqual(paintAt({ sparkle: null }, 1)(1, 4), [227, 165, 58, 255], 'no sparkle: no sequin');
  const fin2 = paintAt({ blush: false, final: (c) => [c[0] * 2, -5, c[2]] }, 0);
  assert.deepEqual(fin2(3, 1), [255, 0, 154, 255], 'the final colour applies last; channels clamp');
  assert.deepEqual(fin2(5, 2), [255, 0, 111, 255], 'blush off: the dark edge (x 0.72) doubled and clamped');
  const rim = paintAt({ rim: (i, t, x, y, mark) => (mark === 2 ? { c: '#000000', a: 0.5 } : null) }, 0);
  assert.deepEqual(rim(1, 1), [143, 118, 93, 255], 'rim on the light edge: skin x 1.16 + 8, mixed half to black');
});

test('tints: the stage paints differ as stated for one skin-coloured pixel', () => {
  const c = [200, 100, 50];
  const l = 0.3 * 200 + 0.59 * 100 + 0.11 * 50;
  const sat = c.map((v) => l + (v - l) * 1.18);
  const close = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 1e-9);
  // the maps write into the colour they are given (the paint pass's scratch): hand each a copy
  const fin = (tint) => E.STAGE_TINTS[tint].final(c.slice());
  assert.ok(close(fin('base'), sat));
  assert.ok(close(fin('lit'), sat.map((v, i) => v * 1.08 + [26, 20, 8][i])));
  assert.ok(close(fin('dim'), [sat[0] * 0.34 + 6, sat[1] * 0.3 + 5, sat[2] * 0.38 + 10]));
  const ls = 0.3 * sat[0] + 0.59 * sat[1] + 0.11 * sat[2];
  assert.ok(close(fin('tired'), [(ls * 0.5 + sat[0] * 0.3) * 0.8, (ls * 0.5 + sat[1] * 0.26) * 0.8, (ls * 0.5 + sat[2] * 0.24) * 0.8]));
  assert.equal(E.STAGE_TINTS.dim.twinkle, false);
  assert.equal(E.STAGE_TINTS.tired.twinkle, false);
  assert.ok(close(E.CLONE_V.final(c.slice()), [l * 0.22 + 8, l * 0.34 + 44, l * 0.36 + 48]), 'crowd clones are teal silhouettes');
});

test('lean bands: the top 62 % of a 110-row sprite sheared in n + 1 bands', () => {
  // n = 4: ends round(68.2 x (1 - (k - 0.5) / 4)) = 9, 26, 43, 60 for k = 4 ... 1; the rest moves 1 px
  assert.deepEqual(E.leanBands(110, 4), [[0, 9, 4], [9, 26, 3], [26, 43, 2], [43, 60, 1], [60, 110, 1]]);
  // n = 1: one band to round(68.2 x 0.5) = 34, the rest stays
  assert.deepEqual(E.leanBands(110, 1), [[0, 34, 1], [34, 110, 0]]);
  assert.deepEqual(E.leanBands(110, 2), [[0, 17, 2], [17, 51, 1], [51, 110, 0]]);
});

test('curtain coverage: smoothstep in to 0.4, full to 0.6, smoothstep out', () => {
  const cases = [[0, 0], [0.2, 0.5], [0.4, 1], [0.5, 1], [0.6, 1], [0.8, 0.5], [1, 0], [0.1, 0.15625]];
  for (const [u, c] of cases) assert.ok(Math.abs(E.curtainCover(u) - c) < 1e-12, `${u} -> ${E.curtainCover(u)}`);
});

test('engine names in capitals: a typographic apostrophe becomes a plain one; the index wraps', () => {
  assert.equal(Algos.upperName(14), 'VALVE STACK');
  assert.equal(Algos.upperName(2), "SPLICE '75");
  assert.equal(Algos.upperName(22 + 7), 'SMART SCALE');
  assert.equal(Algos.ALGOS.length, 22);
  assert.deepEqual(Algos.ALGOS.filter((a) => a.pack).map((a) => a.pack).filter((p, i, all) => all.indexOf(p) === i),
    ['hornsection', 'revival', 'machineroom', 'afterparty']);
});
