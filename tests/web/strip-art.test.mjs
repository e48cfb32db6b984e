// The strip's DOM-free parts: the column widths, the skins a show wears, and the texts and
// values the dioramas show, against hand-worked cases.
import test from 'node:test';
import assert from 'node:assert/strict';

import * as SU from '../../web/strip/util.js';
import * as SK from '../../web/strip/skins.js';
import * as A from '../../web/art/algos.js';
const M = '\u2212';

test('column widths: the ratios rounded down to even pixels, the minimums taken from the last column and then the first', () => {
  // worked by hand: inner width (bay minus margins), gap -> widths
  const cases = [
    // 964 - 16 = 948 with gaps of 12 (Shadowbox): 888 shared as 164, 126, 126, 132, 126, 214;
    // the fourth and fifth need 12 each, all from the last (214 - 24 = 190 >= 180)
    [948, 12, [164, 126, 126, 144, 138, 190]],
    // 964 with gaps of 14 (Pilasters): 894 as 166, 126, 126, 134, 126, 216; 10 + 12 from the last
    [964, 14, [166, 126, 126, 144, 138, 194]],
    // 964 with no gaps (Panorama): 964 as 178, 136, 136, 144, 136, 234 (1.05 x 137.7 = 144.6 -> 144); 2 for the fifth
    [964, 0, [178, 136, 136, 144, 138, 232]],
    // 880 - 16 = 864, gaps 12: 804 as 148, 114, 114, 120, 114, 194; 24 + 24 needed, the last
    // gives 14 (down to 180), the first the other 34
    [864, 12, [114, 114, 114, 144, 138, 180]],
    // 1280 - 16 = 1264, gaps 18 (Corridor): 1174 as 218, 166, 166, 176, 166, 282; nothing below its minimum
    [1264, 18, [218, 166, 166, 176, 166, 282]]
  ];
  for (const [inner, gap, want] of cases) {
    const w = SU.columns(inner, gap);
    assert.deepEqual(w, want, `${inner} / ${gap}`);
    assert.equal(w.reduce((a, b) => a + b, 0) + 5 * gap, inner, 'the columns and gaps fill the strip');
  }
  // each family's gap and margins, with the carnival's own margins
  const geo = (id) => SU.geometry(SK.SKINS.find((s) => s.id === id), SK.GEO);
  assert.deepEqual(geo('tv'), { gap: 14, left: 0, right: 0, top: 0, bottom: 0 });
  assert.deepEqual(geo('neon'), { gap: 10, left: 0, right: 0, top: 0, bottom: 0 });
  assert.deepEqual(geo('moon'), { gap: 0, left: 0, right: 0, top: 0, bottom: 0 });
  assert.deepEqual(geo('haunt'), { gap: 18, left: 8, right: 8, top: 8, bottom: 6 });
  assert.deepEqual(geo('aqua'), { gap: 12, left: 8, right: 8, top: 7, bottom: 7 });
  assert.deepEqual(geo('carnival'), { gap: 12, left: 8, right: 8, top: 14, bottom: 4 });
  // the layout's gaps lie between the sections
  const lay = SU.layout(964, 150, geo('haunt'));
  assert.deepEqual(lay.sections.map((s) => [s.x, s.y, s.h]).slice(0, 2), [[8, 8, 136], [8 + lay.widths[0] + 18, 8, 136]]);
  lay.gaps.forEach((g, i) => {
    assert.equal(g.start, lay.sections[i].x + lay.sections[i].w);
    assert.equal(g.end, lay.sections[i + 1].x);
    assert.equal(g.centre, g.start + 9);
  });
});

test('skins: one per factory show in show order, each bank show borrows gold, choir, haunt or disco', () => {
  const ids = ['lounge', 'neon', 'tv', 'select', 'beach', 'broadcast', 'disco', 'gold', 'choir', 'winter', 'moon', 'aqua', 'diner', 'haunt', 'carnival'];
  assert.deepEqual(ids.map((_, k) => SK.forShow(k).id), ids);
  assert.deepEqual([15, 24, 25, 34, 35, 44, 45, 54].map((k) => SK.forShow(k).id), ['gold', 'gold', 'choir', 'choir', 'haunt', 'haunt', 'disco', 'disco']);
  const fam = Object.fromEntries(SK.SKINS.map((s) => [s.id, s.family]));
  assert.deepEqual(fam, { lounge: 'box', neon: 'jew', tv: 'pil', select: 'jew', beach: 'pan', broadcast: 'cor', disco: 'jew', gold: 'pil',
    choir: 'pil', winter: 'pan', moon: 'pan', aqua: 'box', diner: 'cor', haunt: 'cor', carnival: 'box' });
  for (const s of SK.SKINS) assert.ok(s.deco, `${s.id} says what its dividers are made of`);
});

test('the dioramas\' texts and values', () => {
  // Wear & Tear: the hour and the pitch and timing readout
  const wear = [[0, '9 PM', '0¢ · 0 ms LATE'], [0.03, '9 PM', '0¢ · 1 ms LATE'], [0.04, '9 PM', M + '1¢ · 1 ms LATE'],
    [0.249, '9 PM', M + '3¢ · 6 ms LATE'], [0.25, '11 PM', M + '4¢ · 7 ms LATE'], [0.5, '1 AM', M + '7¢ · 13 ms LATE'],
    [0.799, '1 AM', M + '11¢ · 21 ms LATE'], [0.8, '3 AM', M + '11¢ · 21 ms LATE'], [1, '3 AM', M + '14¢ · 26 ms LATE'],
    [1.7, '3 AM', M + '14¢ · 26 ms LATE'], [-1, '9 PM', '0¢ · 0 ms LATE']];
  for (const [w, hour, read] of wear) {
    assert.equal(SU.hourText(w), hour, `hour at ${w}`);
    assert.equal(SU.wearReadout(w), read, `readout at ${w}`);
  }
  assert.deepEqual([0, 0.12345, 0.5, 1, 1.2].map(SU.wearFromFraction), [0, 0.123, 0.5, 1, 1]);
  // The Crowd: 6 at the far left, 36 at the far right, the plate never outside 6 ... 36
  assert.deepEqual([0, 0.5, 1, -0.2, 1.3, 0.31].map(SU.crowdFromFraction), [6, 21, 36, 6, 36, 15]);
  assert.deepEqual([undefined, 3, 6.4, 36.6, 50, 'x'].map(SU.crowdCount), [18, 6, 6, 36, 36, 18]);
  assert.equal(SU.crowdMeter(21), 0.5);
  // Encore: the lit singers, +8VA only with the 8VA ceiling on Chorus 3 and the Outro
  const act = [true, false, true, true, false, true];
  assert.deepEqual([0, 1, 2, 3].map((e) => SU.encorePlate(act, 2, e)), ['4', '4', '4 +8VA', '4 +8VA']);
  assert.deepEqual([0, 1].map((c) => SU.encorePlate(act, c, 3)), ['4', '4']);
  assert.deepEqual(SU.ENC.map((e) => e[1]), ['CH 1', 'CH 2', 'CH 3', 'OUTRO']);
  // the curtain: eases by 0.35 a draw towards 0.34, 0.62, 1, 1.2; at once with reduced motion
  assert.ok(Math.abs(SU.easeOpening(0.34, 3, false) - (0.34 + 0.86 * 0.35)) < 1e-12);
  assert.equal(SU.easeOpening(0.34, 3, true), 1.2);
  assert.deepEqual(SU.curtainCover(64, 70, 0.34), { cols: 21, rise: 0 });
  assert.deepEqual(SU.curtainCover(64, 70, 1), { cols: 0, rise: 0 });
  assert.deepEqual(SU.curtainCover(64, 70, 1.2), { cols: 0, rise: 70 });
  // Soundcheck: SING FIRST until the engine loops; then the chosen cue's bar, or a dash
  const sc = { bar: 40, looping: false, cues: [12, -1, 38], levels: [] };
  assert.equal(SU.soundPlate(true, sc, 0), 'SING FIRST');
  assert.equal(SU.soundPlate(false, sc, 0), 'BAR 12');
  assert.equal(SU.soundPlate(true, Object.assign({}, sc, { looping: true }), 2), 'BAR 38');
  assert.equal(SU.soundPlate(false, sc, 1), '—');
  assert.equal(SU.cueSign(1, sc), 'FLATTEST · —');
  assert.equal(SU.cueSign(2, sc), 'QUIETEST · BAR 38');
  // the monitor's window starts at max(0, bar - 31): bar 40 shows 9 ... 40
  assert.equal(SU.monitorBase(sc), 9);
  assert.deepEqual([8, 9, 12, 38, 40, 41].map((b) => SU.monitorColumn(sc, b)), [-1, 0, 2, 27, 29, -1]);
  assert.equal(SU.monitorColumn({ bar: 3 }, 2), 1);
  // the engine steps wrap over the 22 engines
  assert.deepEqual([[0, 1], [21, 1], [0, -1], [12, -1], [43, 1]].map(([e, d]) => SU.engineStep(e, d)), [1, 0, 21, 11, 0]);
  // Showstopper: the smoothed level, the plate and the tags
  assert.equal(SU.smoothShow(0, 1, false), 0.35);
  assert.equal(SU.smoothShow(0.4, 0, true), 0);
  assert.equal(SU.smoothShow(0.0025, 0, false), 0, 'below 0.002 it is 0');
  assert.deepEqual([[true, 0], [false, 0.5], [false, 0.02], [false, 0.021]].map(([h, s]) => SU.showPlate(h, s)), ['LIVE', 'FALLING', 'HOLD', 'FALLING']);
  assert.deepEqual([0.55, 0.56, 0.7, 0.84].map(SU.showTags), [[false, false, false], [true, false, false], [true, true, false], [true, true, true]]);
});

test('the engine catalogue as the strip shows it: eras, colours, banks and badges', () => {
  assert.deepEqual([0, 10, 11, 14].map(A.eraLabel), ['1963', 'OURS', 'OURS', '1959']);
  assert.deepEqual([11, 12, 15, 17, 20].map((k) => (A.bankOf(k) || {}).badge || null), [null, 'HORN', 'REVIVAL', 'MACHINE', 'AFTER']);
  assert.equal(A.bankOf(21).upper, 'THE AFTER PARTY');
  // a family with a colour gives it; Formant and Frequency shift have none, so their bank's shows
  assert.deepEqual([0, 4, 11, 12, 18].map(A.colourOf), ['#6dd6a0', '#ff5a7a', '#f3e6c8', '#f0c860', '#5affa0']);
  assert.equal(A.LIST_HEADER, 'THE GREEN ROOM · TWENTY-TWO ENGINES');
  assert.ok(A.ALGOS.every((a) => typeof a.desc === 'string' && a.desc.length > 20), 'a line on every engine');
});
