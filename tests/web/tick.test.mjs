// The tick's one schema (web/core/tick-schema.js): the page's defaults and merging, the check
// the mock's and the page tests' ticks go through, and the strict JSON the plug-in's
// event-stream test reads out of the stored page.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { repoRoot } from '../../tools/serve-ui.mjs';
import { TICK_SCHEMA, tickDefaults, mergeTick, checkTick } from '../../web/core/tick-schema.js';

// A tick of every field, as the plug-in sends it.
function fullTick() {
  const six = (v) => Array(6).fill(v);
  return {
    meters: six(0.25), notes: [60, 64, 67, -1, -1, 48], active: six(true), lead: 0.5, midi: 60.2, show: 0,
    key: { root: 2, minor: false, conf: 0.8, auto: true, locked: true, listened: 12.5, pending: null,
      listen: { on: false, ready: false, progress: 0, heard: 0, root: 0, minor: false, conf: 0, altRoot: 0, altMinor: false,
        secs: 0, limit: 20, failed: false },
      chroma: Array(12).fill(0.1), from: 'band' },
    sc: { bar: 3, looping: false, loopBar: -1, phase: 0, cues: [-1, -1, -1], levels: Array(32).fill(0) },
    bpm: 120, playing: true, duck: 0.1, sib: 0, inGainDb: 0, latencyMs: 12, gliding: six(false), inMuted: false,
    band: { on: true, playing: true, level: 0.4, chord: { name: 'G7/B', root: 7, kind: 'dom7', bass: 11 } }
  };
}

test('the schema lists the plug-in\'s fields in its order, and its JSON part reads as strict JSON', () => {
  assert.deepEqual(Object.keys(TICK_SCHEMA), ['meters', 'notes', 'active', 'lead', 'midi', 'show', 'key', 'sc', 'bpm',
    'playing', 'duck', 'sib', 'inGainDb', 'latencyMs', 'gliding', 'inMuted', 'band']);
  const text = fs.readFileSync(path.join(repoRoot, 'web', 'core', 'tick-schema.js'), 'utf8');
  const begin = text.indexOf('// -- tick schema begins --'), end = text.indexOf('// -- tick schema ends --');
  assert.ok(begin > 0 && end > begin);
  const block = text.slice(text.indexOf('{', begin), text.lastIndexOf('}', end) + 1);
  assert.deepEqual(JSON.parse(block), TICK_SCHEMA, 'the part between the markers is the schema, in strict JSON');
});

test('defaults: what the page shows before the first tick; a tick merges over them object by object', () => {
  const d = tickDefaults();
  assert.deepEqual(d.notes, [-1, -1, -1, -1, -1, -1]);
  assert.deepEqual(d.active, Array(6).fill(true));
  assert.deepEqual(d.key, { root: 0, minor: false, conf: 0, auto: true, locked: false, listened: 0, pending: null, from: '' });
  assert.deepEqual(d.band, { on: false, playing: false, level: 0, chord: null });
  assert.equal(d.sc.levels.length, 32);
  assert.equal(d.bpm, 120);
  assert.equal('duck' in d, false, 'no default: left out until a tick brings it');
  assert.equal('listen' in d.key, false);

  const m = mergeTick({ lead: 0.5, key: { root: 4 }, sc: { bar: 9 } });
  assert.equal(m.lead, 0.5);
  assert.equal(m.midi, -1);
  assert.equal(m.key.root, 4);
  assert.equal(m.key.conf, 0);
  assert.equal(m.key.pending, null);
  assert.equal(m.sc.bar, 9);
  assert.equal(m.sc.levels.length, 32);
  assert.deepEqual(mergeTick(null), d);
  assert.deepEqual(mergeTick({ key: 'broken' }).key, d.key, 'a field that is not an object keeps the defaults');
});

test('the check finds every kind of fault in a tick', () => {
  assert.deepEqual(checkTick(fullTick()), []);
  const withPending = fullTick();
  withPending.key.pending = { root: 9, minor: true, bar: 17 };
  assert.deepEqual(checkTick(withPending), []);
  const cases = [
    [(t) => { delete t.bpm; }, 'tick.bpm is missing'],
    [(t) => { t.extra = 1; }, 'tick.extra is not in the schema'],
    [(t) => { t.meters = [0, 0]; }, 'tick.meters is not a list of 6'],
    [(t) => { t.notes[2] = 60.5; }, 'tick.notes[2] is not int'],
    [(t) => { t.playing = 1; }, 'tick.playing is not bool'],
    [(t) => { t.lead = NaN; }, 'tick.lead is not number'],
    [(t) => { t.sc = null; }, 'tick.sc is null'],
    [(t) => { t.key.pending = { root: 1, minor: 'no', bar: 2 }; }, 'tick.key.pending.minor is not bool'],
    [(t) => { delete t.key.listen.limit; }, 'tick.key.listen.limit is missing'],
    [(t) => { t.key.chroma.pop(); }, 'tick.key.chroma is not a list of 12'],
    [(t) => { t.key.from = 3; }, 'tick.key.from is not text'],
    [(t) => { t.band.chord.name = null; }, 'tick.band.chord.name is null']
  ];
  const noChord = fullTick();
  noChord.band.chord = null;
  assert.deepEqual(checkTick(noChord), [], 'no chord in force: null');
  for (const [spoil, want] of cases) {
    const t = fullTick();
    spoil(t);
    assert.deepEqual(checkTick(t), [want], want);
  }
});
