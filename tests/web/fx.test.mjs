// The stage effects and the intro in Chromium on the mock: the intro plays on a fresh page and
// hands over to the page, a press or Escape skips it at once, reduced motion and embedded mode
// never show it; each effect appears under its condition and not otherwise, driven through the
// mock's tick and parameters. (The script time with the effects on and off: npm run perf:fx.)
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openPage, booted, advance } from './browser.mjs';

let srv, br;
before(async () => { srv = await startServer(); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

const UI = (ui) => ({ fn: (u) => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify(u)); }, arg: ui });
// The pages run on the virtual clock: a test moves their time on itself.
async function page(opts = {}) {
  const p = await openPage(br.browser, srv.base + '/plugin.html' + (opts.query || ''), {
    init: [UI(opts.ui || { intro: false })].concat(opts.init || []), reducedMotion: opts.reducedMotion, clock: 'virtual'
  });
  if (opts.boot !== false) await booted(p.page);
  return p;
}

// In-page helpers: wait for stage pictures, read the effects canvas, count pixels in a region.
const HELPERS = () => {
  window.__fx = {
    // moves the page on until the stage has drawn n more pictures (each followed by an effects pass)
    async draws(n) {
      const st = TVRHero.parts.stage.stats, want = st.draws + n;
      for (let i = 0; i < 400 * n && st.draws < want; i++) await TVRHero.clock.advance(25);
      return st.draws;
    },
    // pixels of the effects canvas in [x0, x1) x [y0, y1) that pass the test (r, g, b, a)
    count(x0, y0, x1, y1, fn) {
      const d = TVRHero.parts.fx.canvas.getContext('2d').getImageData(0, 0, 380, 118).data;
      let n = 0;
      for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) {
        const p = (y * 380 + x) * 4;
        if (d[p + 3] > 0 && fn(d[p], d[p + 1], d[p + 2], d[p + 3])) n++;
      }
      return n;
    },
    near(hex, tol) {
      const c = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
      return (r, g, b, a) => a >= 60 && Math.abs(r - c[0]) <= tol && Math.abs(g - c[1]) <= tol && Math.abs(b - c[2]) <= tol;
    },
    tick(extra) {
      TVRMock.emit('tick', Object.assign({ lead: 0, notes: [-1, -1, -1, -1, -1, -1], active: [true, true, true, true, true, true],
        meters: [0, 0, 0, 0, 0, 0], gliding: [false, false, false, false, false, false], show: 0, bpm: 120, playing: false }, extra));
    },
    async show(k) {
      if (TVRHero.parts.stage.current() !== k) TVRMock.call('loadPreset', [k]);
      for (let i = 0; i < 100 && TVRHero.parts.stage.current() !== k; i++) await TVRHero.clock.advance(25);
    }
  };
};

// Each row: the show, how to set the condition (on) and its absence (off), how many stage
// pictures to look at, and the pixels that only the effect draws (the sweep's row leaves the
// singers unlit, or the glints on their hems would count).
const ANY = '() => true';
const CASES = [
  { name: 'chase lights on the bulb sign while the lead is loud', show: 2, passes: 4,
    on: '__fx.tick({ lead: 0.9 })', off: '__fx.tick({ lead: 0.45 })', region: [100, 0, 280, 2], test: ANY },
  { name: 'idle sweep: the pool of light on the floor while the page is idle', show: 2, passes: 4,
    on: 'TVRHero.store.ui.idle = true; __fx.tick({ active: [false, false, false, false, false, false] })',
    off: 'TVRHero.store.ui.idle = false; __fx.tick({ active: [false, false, false, false, false, false] })', region: [0, 106, 380, 114], test: ANY },
  { name: 'sequin glints on the lit singers', show: 2, passes: 6,
    on: '__fx.tick({ playing: true })', off: '__fx.tick({ active: [false, false, false, false, false, false] })',
    region: [40, 20, 340, 110], test: '__fx.near("#fffbe8", 14)' },
  { name: 'pitch-bend dust over a gliding singer', show: 2, passes: 1, repeat: 3,
    on: '__fx.tick({ gliding: [true, true, true, true, true, true] })', off: '__fx.tick({})',
    region: [40, 20, 340, 104], test: '(r, g, b, a) => a === 255' },
  { name: 'breath of a singer starting a note in the cold', show: 9, passes: 1, repeat: 3,
    on: '__fx.tick({}); await __fx.draws(1); __fx.tick({ notes: [60, 64, 67, 60, 55, 48] })', off: '__fx.tick({})',
    region: [40, 0, 340, 80], test: '__fx.near("#eef6ff", 6)' },
  { name: 'rain on the glass in the haunted graveyard', show: 13, passes: 12,
    on: '', off: '', offShow: 0, region: [0, 0, 380, 118],
    test: '(r, g, b, a) => ["#e6f4ec", "#5a7a6a", "#cfe3d8", "#6a8a7a"].some((c) => __fx.near(c, 6)(r, g, b, a))' },
  { name: 'the comet over the moon', show: 10, passes: 3,
    on: 'TVRHero.parts.fx.pixels.state.nextComet = 0', off: 'TVRHero.parts.fx.pixels.state.nextComet = 1e12',
    region: [40, 0, 340, 60], test: '(r, g, b, a) => __fx.near("#8ab4e8", 10)(r, g, b, a) || __fx.near("#e8f2ff", 8)(r, g, b, a)' },
  { name: 'bubbles in the aquarium', show: 11, passes: 2,
    on: '', off: '', offShow: 0, region: [40, 0, 340, 118], test: '(r, g, b, a) => __fx.near("#a8f0e4", 8)(r, g, b, a) || __fx.near("#d8fff4", 8)(r, g, b, a)' }
];

test('each effect appears under its condition and not otherwise (pixels of the effect in its region)', async () => {
  const { page: pg, context, errors } = await page();
  await pg.evaluate(HELPERS);
  await pg.evaluate(() => TVRMock.stop());
  const rows = [];
  for (const c of CASES) {
    const got = {};
    for (const side of ['off', 'on']) {
      const k = side === 'off' && c.offShow !== undefined ? c.offShow : c.show;
      got[side] = await pg.evaluate(async ({ c, k, side }) => {
        await __fx.show(k);
        TVRHero.parts.fx.pixels.reset();
        TVRHero.store.ui.idle = false;
        __fx.tick({});
        await __fx.draws(3);
        let most = 0;
        const test = eval(c.test);
        for (let r = 0; r < (c.repeat || 1); r++) {
          await eval('(async () => { ' + c[side] + '; })()');
          for (let i = 0; i < c.passes; i++) {
            await __fx.draws(1);
            most = Math.max(most, __fx.count(c.region[0], c.region[1], c.region[2], c.region[3], test));
          }
        }
        TVRHero.store.ui.idle = false;
        return most;
      }, { c, k, side });
    }
    rows.push(`${c.name}: on ${got.on}, off ${got.off}`);
    assert.ok(got.on > 0 && got.off === 0, rows.join('\n'));
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('bubbles follow GLIDE: they rise 1.8 px a frame at GLIDE 0 and 0.45 px at 1, big ones 0.85 of it', async () => {
  const pix = await (async () => {
    const { page: pg, context } = await page();
    await pg.evaluate(HELPERS);
    await pg.evaluate(() => TVRMock.stop());
    const out = {};
    await pg.evaluate(() => __fx.show(11));
    for (const g of [0, 1]) {
      out[g] = await pg.evaluate(async (g) => {
        TVRMock.automate({ glide: g });
        await __fx.draws(2);
        const b = TVRHero.parts.fx.pixels.state.bubbles;
        const y0 = b.map((q) => q.y);
        await __fx.draws(1);
        return b.map((q, i) => ({ big: q.big, dy: y0[i] - q.y })).filter((q) => q.dy > 0);
      }, g);
    }
    await context.close();
    return out;
  })();
  const speeds = (list, big) => list.filter((q) => q.big === big).map((q) => +q.dy.toFixed(4));
  for (const q of pix[0]) assert.equal(+q.dy.toFixed(4), q.big ? 1.53 : 1.8);
  for (const q of pix[1]) assert.equal(+q.dy.toFixed(4), q.big ? 0.3825 : 0.45);
  assert.ok(speeds(pix[0], false).length + speeds(pix[0], true).length >= 5);
});

test('chase target: a lead of 0.6 aims at half strength; at 0.5 or below the chase fades out', async () => {
  const { page: pg, context } = await page();
  await pg.evaluate(HELPERS);
  await pg.evaluate(() => TVRMock.stop());
  const r = await pg.evaluate(async () => {
    await __fx.show(2);
    __fx.tick({ lead: 0.6 });
    await __fx.draws(14);
    const half = TVRHero.parts.fx.state().chase.a;
    __fx.tick({ lead: 0.5 });
    await __fx.draws(40);
    return { half, after: TVRHero.parts.fx.state().chase.a };
  });
  assert.ok(Math.abs(r.half - 0.5) < 0.01, JSON.stringify(r));
  assert.equal(r.after, 0);
  await context.close();
});

test('sequin glints pass once every 3.4 s with the host stopped and twice a second at 120 BPM playing', async () => {
  const { page: pg, context } = await page();
  await pg.evaluate(HELPERS);
  await pg.evaluate(() => TVRMock.stop());
  const r = await pg.evaluate(async () => {
    const fx = TVRHero.parts.fx;
    const rate = async (extra) => {
      __fx.tick(extra);
      await __fx.draws(2);
      const a = fx.state().beats, t0 = TVRHero.clock.now();
      await __fx.draws(8);
      return (fx.state().beats - a) / ((TVRHero.clock.now() - t0) / 1000);
    };
    return { stopped: await rate({ playing: false }), playing: await rate({ playing: true, bpm: 120 }) };
  });
  // beats per second of the page's time, over two seconds of stage pictures
  assert.ok(Math.abs(r.stopped - 1 / 3.4) < 0.02, JSON.stringify(r));
  assert.ok(Math.abs(r.playing - 2) < 0.1, JSON.stringify(r));
  await context.close();
});

test('DOM effects: the flare at the Showstopper peak, the neon buzz above DRIVE 0.7, the note tag under the pointer', async () => {
  const { page: pg, context, errors } = await page();
  await pg.evaluate(HELPERS);
  await pg.evaluate(() => TVRMock.stop());
  // lens flare: nothing at 0.9, shown and rising at 0.97 and fully in after about a second
  const flare = await pg.evaluate(async () => {
    const fx = TVRHero.parts.fx, el = document.querySelector('.fx-flare');
    const wait = (ms) => TVRHero.clock.advance(ms);
    __fx.tick({ show: 0.9 });
    await wait(400);
    const low = { s: fx.state().flare, hidden: el.hidden };
    __fx.tick({ show: 0.97 });
    await wait(300);
    const early = { s: fx.state().flare, hidden: el.hidden };
    await wait(1200);
    const late = { s: fx.state().flare, opacity: Number(el.style.opacity) };
    __fx.tick({ show: 0 });
    const t0 = TVRHero.clock.now();
    while (!el.hidden && TVRHero.clock.now() - t0 < 8000) await wait(50);
    return { low, early, late, gone: el.hidden, fades: TVRHero.clock.now() - t0 };
  });
  assert.deepEqual(flare.low, { s: 0, hidden: true });
  assert.ok(!flare.early.hidden && flare.early.s > 0 && flare.early.s < 0.5, JSON.stringify(flare));
  assert.ok(flare.late.s > 0.75 && flare.late.opacity > 0.85, JSON.stringify(flare));
  assert.equal(flare.gone, true);

  // neon buzz: at DRIVE 0.7 nothing is scheduled; above it the first flicker comes 1.5 ... 4 s later
  const buzz = await pg.evaluate(async () => {
    const fx = TVRHero.parts.fx, name = TVRHero.slots.presetWindow.querySelector('.ptitle');
    const wait = (ms) => TVRHero.clock.advance(ms);
    TVRMock.automate({ drive: 0.7 });
    await wait(300);
    const at07 = fx.state().nextBuzz;
    TVRMock.automate({ drive: 0.9 });
    const t0 = TVRHero.clock.now();
    while (!name.classList.contains('fx-buzz') && TVRHero.clock.now() - t0 < 5000) await wait(10);
    const first = TVRHero.clock.now() - t0;
    await wait(800);
    const over = !name.classList.contains('fx-buzz');
    TVRMock.automate({ drive: 0.5 });
    await wait(200);
    return { at07, first, over, reset: fx.state().nextBuzz };
  });
  assert.equal(buzz.at07, -1);
  // scheduled 1.5 ... 4 s after the first tick of the 30 Hz clock above 0.7, shown on a later tick
  assert.ok(buzz.first >= 1500 && buzz.first <= 4000 + 2 * 1000 / 30 + 10, JSON.stringify(buzz));
  assert.equal(buzz.over, true);
  assert.equal(buzz.reset, -1);

  // note tag: over singer 4's column it reads the note (C4 for MIDI 60), over the drape nothing,
  // and it hides while a singer is spotlit
  await pg.evaluate(() => __fx.tick({ notes: [72, 67, 64, 60, -1, 48] }));
  const box = await pg.locator('.stage-cv').boundingBox();
  const at = async (sx) => {
    await pg.mouse.move(box.x + sx / 380 * box.width, box.y + 60 / 118 * box.height);
    await advance(pg, 40);
    return pg.evaluate(() => { const t = document.querySelector('.fx-tag'); return t.hidden ? null : t.textContent; });
  };
  assert.equal(await at(40 + 50 * 3 + 25), 'C4');
  assert.equal(await at(40 + 50 * 4 + 25), '—');
  assert.equal(await at(40 + 50 * 5 + 10), 'C3');
  assert.equal(await at(20), null);
  await at(40 + 25);
  await pg.evaluate(() => TVRHero.moments.spotlight(0));
  await advance(pg, 40);
  assert.equal(await pg.evaluate(() => document.querySelector('.fx-tag').hidden), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('reduced motion: no effect is drawn, the DOM effects stay off and the intro never plays', async () => {
  const { page: pg, context, errors } = await page({ ui: {}, reducedMotion: 'reduce' });
  await pg.evaluate(HELPERS);
  await pg.evaluate(() => TVRMock.stop());
  const r = await pg.evaluate(async () => {
    const wait = (ms) => TVRHero.clock.advance(ms);
    TVRHero.store.ui.idle = true;
    __fx.tick({ lead: 0.95, show: 1, gliding: [true, true, true, true, true, true] });
    TVRMock.automate({ drive: 1, crowd: 20 });
    await __fx.show(11);
    await wait(1500);
    return {
      pixels: __fx.count(0, 0, 380, 118, () => true), flare: document.querySelector('.fx-flare').hidden,
      intro: !!document.querySelector('.intro'), done: TVRIntro.done
    };
  });
  assert.deepEqual(r, { pixels: 0, flare: true, intro: false, done: true });
  assert.deepEqual(errors, []);
  await context.close();
});

test('the intro: a fresh page plays it and reaches the stage; a press or Escape ends it at once; Space does not', async () => {
  const introTime = (pg) => pg.evaluate(() => T.intro.introTime());
  const untilIntro = (pg, t) => pg.evaluate(async (want) => {
    for (let i = 0; i < 400 && T.intro.introTime() <= want; i++) await TVRHero.clock.advance(20);
    return T.intro.introTime();
  }, t);
  // plays: the stage window sits exactly over the live stage, spots click on, and it hands over
  {
    const { page: pg, context, errors } = await page({ ui: {} });
    assert.equal(await introTime(pg), 0, 'the intro waits for the page\'s time');
    await untilIntro(pg, 0.9);
    const mid = await pg.evaluate(() => {
      const w = document.querySelector('.intro-win'), s = TVRHero.regions.stage;
      const a = T.P.rectIn(TVRHero.root, w), b = T.P.rectIn(TVRHero.root, s);
      return { playing: TVRIntro.playing, done: TVRIntro.done, same: a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h };
    });
    assert.deepEqual(mid, { playing: true, done: false, same: true });
    await pg.keyboard.press('Space');
    await advance(pg, 300);
    assert.equal(await pg.evaluate(() => TVRIntro.done), false, 'Space belongs to the host');
    // 4.2 s of intro time at 1.35 x: about 3.1 s of the page's time in all
    await advance(pg, 2200);
    assert.equal(await pg.evaluate(() => TVRIntro.done), true);
    await advance(pg, 300);
    assert.equal(await pg.evaluate(() => !!document.querySelector('.intro')), false, 'its layer goes');
    assert.ok(await pg.evaluate(() => TVRHero.parts.stage.stats.draws > 0));
    assert.deepEqual(errors, []);
    await context.close();
  }
  // skipped by a press or by Escape: over in 220 ms, from early in the intro
  for (const how of ['press', 'Escape']) {
    const { page: pg, context, errors } = await page({ ui: {} });
    await untilIntro(pg, 0.3);
    if (how === 'press') await pg.mouse.click(490, 500);
    else await pg.keyboard.press('Escape');
    await advance(pg, 240);
    assert.equal(await pg.evaluate(() => TVRIntro.done), true);
    // from early in the intro straight to its end: the 220 ms run-out takes a handful of frames
    const s = await pg.evaluate(() => T.intro.introInfo());
    assert.ok(s.skippedAt > 0.3 && s.skippedAt < 0.4, JSON.stringify(s));
    assert.ok(s.framesAfterSkip <= 15 && s.t === 4.2, JSON.stringify(s));
    await advance(pg, 300);
    assert.equal(await pg.evaluate(() => !!document.querySelector('.intro')), false);
    assert.deepEqual(errors, []);
    await context.close();
  }
});

test('embedded mode never shows the intro', async () => {
  const { page: pg, context, errors } = await page({ ui: {}, query: '?embed=stage' });
  await advance(pg, 400);
  const r = await pg.evaluate(() => ({ intro: !!document.querySelector('.intro'), done: TVRIntro.done }));
  assert.deepEqual(r, { intro: false, done: true });
  assert.deepEqual(errors, []);
  await context.close();
});
