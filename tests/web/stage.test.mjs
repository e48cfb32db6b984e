// The stage in Chromium on the mock: the cast's sprites, the sixteen scene pictures, the view
// state driven by the mock's tick, show change and preview, the engine-change announcement,
// reduced motion, the singer spotlight, the curtain, confetti, the stills and the labels.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openPage, booted, advance } from './browser.mjs';
import { HELPERS, spotCheck } from './stage-helpers.mjs';

// The pages run on the virtual clock: a test moves their time on itself (advance).
let srv, br, shared;
before(async () => {
  srv = await startServer();
  br = await launch();
  // one booted page, its engine stopped, for the tests that only look
  shared = await page({ init: HELPERS, ownContext: true });
});
after(async () => { await shared.context.close(); await br.close(); await srv.close(); });

const QUIET = (ui) => ({ fn: (u) => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify(u)); }, arg: ui });
async function page(opts = {}) {
  const p = await openPage(br.browser, srv.base + '/plugin.html', {
    init: [QUIET({ intro: false })].concat(opts.init || []), reducedMotion: opts.reducedMotion, goto: !opts.route, clock: 'virtual',
    ownContext: opts.ownContext
  });
  // a script served in place of a page file (an empty one leaves its art out)
  if (opts.route) {
    for (const [file, body] of Object.entries(opts.route)) {
      await p.page.route('**/' + file, (r) => r.fulfill({ status: 200, contentType: 'application/javascript', body }));
    }
    await p.page.goto(srv.base + '/plugin.html?clock=virtual');
  }
  await booted(p.page);
  await p.page.evaluate(() => TVRMock.stop());
  // the page's own background work (the 55 stills, after the intro) done first
  if (opts.settled) {
    for (let i = 0; i < 40 && !(await p.page.evaluate(() => TVRHero.parts.stage.stillStats.doneAt > 0)); i++) await advance(p.page, 500);
  }
  return p;
}
test('the cast: DOTTIE at 0.25 is a 50 x 110 sprite with pinned counts and her face where the rules put it; the six differ', async () => {
  const pg = shared.page;
  const r = await pg.evaluate(() => TVRHero.parts.stage.sets.rasters.map((sp) => {
    const roles = {}, shade = [0, 0, 0], face = {};
    let seq = 0;
    for (let k = 0; k < sp.w * sp.h; k++) {
      if (sp.role[k] >= 0) { roles[T.E.ROLES[sp.role[k]]] = (roles[T.E.ROLES[sp.role[k]]] || 0) + 1; shade[sp.shade[k]]++; }
      if (sp.face[k] >= 0) face[(k % sp.w) + ',' + Math.floor(k / sp.w)] = sp.face[k];
      seq += sp.seq[k];
    }
    return { w: sp.w, h: sp.h, roles, shade, face, seq, feet: sp.feetRow, key: Array.from(sp.role).join(',') };
  }));
  const d = r[0];
  assert.deepEqual([d.w, d.h], [50, 110]);
  // pinned from Chromium's rasterising of the drawing: antialiased edges land on neighbouring roles
  assert.deepEqual(d.roles, { hair: 142, skin: 174, gown: 835, jacket: 11, lapel: 3, pants: 6, accent: 77, gold: 4 });
  assert.deepEqual(d.shade, [938, 171, 143]);
  assert.equal(d.seq, 79, 'about one gown pixel in ten is a sequin');
  assert.equal(d.feet, 108);
  // head (100, 122) at 0.25 -> (25, 31); ex = 2, my = 2: closed eyes, blush, a round mouth of two pixels
  assert.deepEqual(d.face, { '23,31': 0, '27,31': 0, '22,32': 2, '28,32': 2, '25,33': 1, '25,34': 1 });
  // CURTIS's sunglasses are a row from hx - ex - 1 to hx + ex + 1; BIG LOU has a moustache above a deep mouth
  assert.deepEqual(Object.keys(r[4].face).filter((k) => r[4].face[k] === 3), ['22,31', '23,31', '24,31', '25,31', '26,31', '27,31', '28,31']);
  assert.deepEqual(Object.keys(r[5].face).filter((k) => r[5].face[k] === 4), ['24,31', '25,31', '26,31']);
  assert.equal(new Set(r.map((x) => x.key)).size, 6, 'six different figures');
  assert.ok(r.slice(0, 3).every((x) => x.roles.gown > 500) && r.slice(3).every((x) => x.roles.jacket > 500 && x.roles.pants > 150),
    'three gowns, three suits');
});

test('the tints of the stage sprites: lit, base, tired and dim visibly differ', async () => {
  const pg = shared.page;
  const m = await pg.evaluate(() => {
    const S = TVRHero.parts.stage.sets.stage;
    const mean = (cv) => {
      const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
      const s = [0, 0, 0]; let n = 0;
      for (let p = 0; p < d.length; p += 4) if (d[p + 3] === 255) { s[0] += d[p]; s[1] += d[p + 1]; s[2] += d[p + 2]; n++; }
      return s.map((v) => v / n);
    };
    return Object.fromEntries(['lit', 'base', 'tired', 'dim'].map((t) => [t, [0, 3].map((i) => mean(S[t][i][0]))]));
  });
  const dist = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  for (const i of [0, 1]) {
    const L = (t) => 0.3 * m[t][i][0] + 0.59 * m[t][i][1] + 0.11 * m[t][i][2];
    assert.ok(L('lit') > L('base') + 10 && L('base') > L('tired') + 10 && L('tired') > L('dim') + 10,
      `brightness falls lit > base > tired > dim: ${['lit', 'base', 'tired', 'dim'].map((t) => L(t).toFixed(0))}`);
    const sat = (t) => Math.max(...m[t][i]) - Math.min(...m[t][i]);
    assert.ok(sat('tired') < sat('base') * 0.6, 'tired is washed out');
    assert.ok(dist(m.lit[i], m.dim[i]) > 80);
  }
});

// The fifteen factory scenes in show order: id, name, frame rate (from the show table).
const FACTORY = [['lounge', 'Velvet Lounge', 4], ['neon', 'Neon Rooftop', 6], ['tv', 'Saturday Night Special', 4],
  ['select', 'Select Your Voice', 5], ['beach', 'Sunset Beach Party', 5], ['broadcast', 'Live B&W Broadcast', 8],
  ['disco', 'Mirrorball', 6], ['gold', 'Gold Leaf', 4], ['choir', 'Sunday Choir', 4], ['winter', 'Winter Wonderland', 5],
  ['moon', 'Moonshot ’69', 4], ['aqua', 'Aquarium Lounge', 6], ['diner', 'Midnight Diner', 5], ['haunt', 'Haunted Harmony', 5],
  ['carnival', 'Boardwalk Carnival', 6]];
const LABELS = { lounge: ['TAVRIN'], neon: ['TAVRIN'], tv: [], select: ['SELECT YOUR VOICE', 'DOTTIE', 'BIG LOU'], beach: ['TAVRIN · SUMMER SESSIONS'],
  broadcast: ['LIVE', 'TAVRIN', 'LIVE FROM STUDIO B · SIX-PART HARMONY'], disco: ['TAVRIN · AFTER HOURS'], gold: ['Tavrin'], choir: [],
  winter: ['TAVRIN · HOLIDAY SPECIAL'], moon: ['MISSION: HARMONY · T+00:04:99'], aqua: ['TAVRIN · DEEP END'], diner: ['OPEN 24 HRS'],
  haunt: ['TAVRIN · AFTER DARK'], carnival: ['★ STEP RIGHT UP ★'] };

test('the scene list: fifteen factory scenes in show order with their names, rates and labels; a show whose scene is missing gets a stand-in', async () => {
  const pg = shared.page;
  const r = await pg.evaluate(() => {
    const C = TVRHero.parts.stage.composer;
    return Array.from({ length: 15 }, (_, k) => {
      const s = C.scene(k);
      const div = document.createElement('div');
      div.innerHTML = s.overlay && !s.full ? s.overlay() : '';
      return { id: s.id, name: s.name, fps: s.fps, W: s.W, H: s.H, scale: s.scale, pack: s.pack,
        text: [...div.querySelectorAll('*')].map((e) => [...e.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join('')).filter(Boolean) };
    });
  });
  FACTORY.forEach(([id, name, fps], k) => {
    assert.deepEqual([r[k].id, r[k].name, r[k].fps, r[k].W, r[k].H, r[k].scale, r[k].pack], [id, name, fps, 300, 118, 0.25, undefined], `show ${k + 1}`);
    for (const t of LABELS[id]) assert.ok(r[k].text.includes(t), `${id}: "${t}" in ${JSON.stringify(r[k].text)}`);
  });
  assert.deepEqual(r[2].text, [], 'the tv stage has no overlay labels');

  // the page without the bank scenes: shows 16 ... 55 stand in, each told apart, each moving
  const bare = await page({ route: { 'vibes-packs.js': '' }, init: HELPERS });
  const s = await bare.page.evaluate(() => [15, 20, 54].map((k) => {
    const rec = TVRHero.parts.stage.composer.scene(k);
    return { placeholder: !!rec.placeholder, index: rec.index, f3: __h.hash(__h.picture(k, null, { vt: 3 })), f4: __h.hash(__h.picture(k, null, { vt: 4 })) };
  }));
  assert.deepEqual(s.map((x) => [x.placeholder, x.index]), [[true, 15], [true, 20], [true, 54]]);
  assert.equal(new Set(s.map((x) => x.f3)).size, 3, 'stand-ins are told apart');
  assert.ok(s.every((x) => x.f3 !== x.f4), 'stand-ins move');
  assert.deepEqual(bare.errors, []);
  await bare.context.close();
});

test('all 55 pictures: frame 3 is the same on every run, each differs from the others, each moves', async () => {
  const shows = [...Array(55).keys()];
  const run = async (p) => {
    const r = await p.page.evaluate((ks) => ks.map((k) => ({
      f3: __h.hash(__h.picture(k, null, { vt: 3, tb: 3 })),
      again: __h.hash(__h.picture(k, null, { vt: 3, tb: 3 })),
      next: [4, 5, 6, 7].map((f) => __h.hash(__h.picture(k, null, { vt: f, tb: f })))
    })), shows);
    return r;
  };
  const other = await page({ init: HELPERS });
  const a = await run(shared), b = await run(other);
  await other.context.close();
  shows.forEach((k, j) => {
    assert.equal(a[j].f3, a[j].again, `show ${k + 1}: two renders of frame 3`);
    assert.equal(a[j].f3, b[j].f3, `show ${k + 1}: frame 3 in another page`);
    assert.ok(a[j].next.some((h) => h !== a[j].f3), `show ${k + 1} animates`);
  });
  assert.equal(new Set(a.map((x) => x.f3)).size, shows.length, 'every picture differs from every other');
});

test('the mock\'s tick drives the tv stage: unlit singers dim, the audience grows with crowd, the Showstopper hops everyone', async () => {
  const { page: pg, context } = await page({ init: HELPERS });
  const lum = await pg.evaluate(async () => {
    const out = {};
    for (const act of [[true, true, true, true, true, true], [true, false, true, true, true, true]]) {
      TVRMock.emit('tick', { active: act, meters: [0, 0, 0, 0, 0, 0] });
      await __h.nextFrame();
      out[act[1] ? 'lit' : 'unlit'] = __h.luma(__h.live(), 112, 60, 7, 35);
    }
    return out;
  });
  assert.ok(lum.unlit < lum.lit * 0.6, JSON.stringify(lum));

  // the audience band left and right of the risers, against the picture with no audience (crowd 6)
  const crowd = await pg.evaluate(async () => {
    const band = (d) => { const o = []; for (let y = 20; y < 100; y++) for (const x0 of [0, 341]) for (let x = x0; x < x0 + 39; x++) o.push(d[(y * 380 + x) * 4 + 1]); return o; };
    const out = [];
    let empty = null;
    for (const crowd of [6, 12, 24, 36]) {
      TVRMock.automate({ crowd });
      await __h.nextFrame();
      const b = band(__h.live());
      if (!empty) empty = b;
      out.push(b.filter((v, i) => v !== empty[i]).length);
    }
    return out;
  });
  assert.ok(crowd[0] === 0 && crowd[1] > 0 && crowd[2] > crowd[1] && crowd[3] > crowd[2], `more clones with more crowd: ${crowd}`);
  const outro = await pg.evaluate(() => {
    const at = (crowd, outro) => { const v = T.Stage.makeState(); v.setCrowd(crowd); v.setOutro(outro); return __h.hash(__h.picture(2, v, { tb: 1 })); };
    return { full: at(36, false), outro30: at(30, true), plain30: at(30, false), over: at(36, true) };
  });
  assert.equal(outro.outro30, outro.full, 'in the outro crowd 30 already shows all thirty');
  assert.equal(outro.over, outro.full, 'never more than thirty');
  assert.notEqual(outro.plain30, outro.full);

  // crowd 6 shows no audience: the picture left of the risers above y 100 is the bare cyclorama
  const bare = await pg.evaluate(async () => {
    TVRMock.automate({ crowd: 6, encore: 2 });
    await __h.nextFrame();
    const live = __h.live();
    const v = T.Stage.makeState(); v.setCrowd(6);
    const cyc = __h.picture(2, v, { tb: 0 });
    let diff = 0;
    for (let y = 20; y < 100; y++) for (let x = 0; x < 40; x++) { const p = (y * 380 + x) * 4; if (live[p] !== cyc[p]) diff++; }
    return diff;
  });
  assert.equal(bare, 0);

  const hops = await pg.evaluate(async () => {
    TVRMock.automate({ show: 1 });
    TVRMock.emit('tick', { active: [false, false, false, false, false, false], meters: [0, 0, 0, 0, 0, 0], show: 0.9 });
    const ys = [];
    for (let k = 0; k < 4; k++) { await __h.nextFrame(); ys.push(TVRHero.parts.stage.positions().map((p) => [p.y, p.tint, p.lit])); }
    return { ys, hopping: TVRHero.parts.stage.state.hoppingMask, show: TVRHero.parts.stage.state.show };
  });
  assert.equal(hops.hopping, 63);
  const RISER = [0, -3, -6, -6, -3, 0];
  for (let i = 0; i < 6; i++) {
    const ys = hops.ys.map((f) => f[i][0]);
    // wear 0.22 droops lit singers by 1; a hop lifts them 3 on two frames of three; meters 0: no bob
    assert.deepEqual([...new Set(ys)].sort((a, b) => a - b), [1 + RISER[i], 4 + RISER[i]], `singer ${i + 1}: ${ys}`);
    assert.ok(hops.ys.every((f) => f[i][1] === 'lit' && f[i][2] === true), 'everyone lit by the Showstopper');
  }
  await context.close();
});

test('the tv stage\'s singers by wear and meters: droop, lag, the tired tint, bob only when lit and loud enough', async () => {
  const pg = shared.page;
  const rows = await pg.evaluate(() => {
    const C = TVRHero.parts.stage.composer, cv = T.PXH.canvas(380, 118);
    const at = (set, t) => {
      const v = T.Stage.makeState();
      set(v);
      const pos = [];
      C.compose(cv.getContext('2d'), 2, v, t, { cache: false, positions: pos });
      return pos.map((p) => [p.y, p.tint]);
    };
    return {
      quiet: at((v) => v.setWear(0.22), 0),
      loud: at((v) => { v.setWear(0.22); v.setMeters([0.5, 0.5, 0.5, 0.8, 0.5, 0.02]); }, 0),
      lag: at((v) => { v.setWear(0.5); v.setMeters([0.5, 0.5, 0.5, 0.5, 0.5, 0.5]); }, 0),
      tired: at((v) => { v.setWear(0.7); v.setMeters([0.5, 0.5, 0.5, 0.5, 0.5, 0.5]); v.setLit([0, 1, 2, 3, 4]); }, 0),
      fresh: at((v) => v.setWear(0), 0)
    };
  });
  const R = [0, -3, -6, -6, -3, 0];
  assert.deepEqual(rows.quiet.map((r) => r[0]), R.map((o) => 4 + o), 'wear 0.22: droop 1, nobody bobs while silent');
  assert.deepEqual(rows.fresh.map((r) => r[0]), R.map((o) => 3 + o), 'wear 0: no droop');
  // tb = 0: bob when (i + lag) mod 4 < 2, plus 1 above 0.7; singer 6 below 0.04 does not bob
  assert.deepEqual(rows.loud.map((r) => r[0]), [3, 0, -2, -3, 0, 4]);
  // wear 0.5: lag 2i, so singers bob when 3i mod 4 < 2 (1, 4 and 5, not 1, 2, 5 and 6); droop round(1.2) = 1
  assert.deepEqual(rows.lag.map((r) => r[0]), [3, 1, -2, -3, 0, 4]);
  assert.ok(rows.lag.every((r) => r[1] === 'base'), 'wear 0.5 keeps the base tint');
  assert.deepEqual(rows.tired.map((r) => r[1]), ['tired', 'tired', 'tired', 'tired', 'tired', 'dim'], 'wear 0.7: tired; unlit: dim');
  assert.deepEqual(rows.tired[5][0], 1 + 3 + R[5], 'an unlit singer sinks 1 px and never bobs');
});

test('show change: two changes within 110 ms apply only the second, with a crossfade; preview shows the PREVIEW tag except for the current show', async () => {
  const { page: pg, context } = await page({ init: HELPERS, settled: true });
  await pg.evaluate(() => {
    window.__applied = [];
    TVRHero.moments.on('show', (k) => __applied.push(k));
    TVRMock.call('loadPreset', [5]);
  });
  await advance(pg, 40);
  await pg.evaluate(() => TVRMock.call('loadPreset', [9]));
  await advance(pg, 250);
  const r = await pg.evaluate(() => ({
    applied: __applied, current: TVRHero.parts.stage.current(), dimmed: TVRHero.root.classList.contains('show-changing'),
    strip: TVRHero.parts.strip.bay().show, console: TVRHero.parts.console.state().show,
    scene: document.querySelector('.stage').classList.contains('scene-stage'),
    overlay: document.querySelector('.st-ov').textContent, onair: document.querySelector('.onair').hidden,
    bg: TVRHero.root.style.getPropertyValue('--bg1'), xfade: document.querySelector('.stage-xfade').style.opacity
  }));
  assert.deepEqual(r.applied, [9], 'the first change was dropped');
  assert.deepEqual([r.current, r.strip, r.console], [9, 9, 9], 'the stage, the strip and the console all dressed for show 10');
  assert.equal(r.dimmed, false, 'the strip and console are back');
  assert.equal(r.xfade, '0', 'the old picture fades out over the new one');
  assert.equal(r.scene, true);
  assert.equal(r.overlay, 'TAVRIN · HOLIDAY SPECIAL');
  assert.equal(r.onair, true, 'a scene stage hides the on-air tag');
  assert.equal(r.bg, '#0e1a2c', 'the page tint follows the skin');

  const tag = async (k) => {
    await pg.evaluate((x) => TVRHero.moments.preview(x), k);
    await advance(pg, 40);
    return pg.evaluate(() => ({ tag: !document.querySelector('.st-preview').hidden, overlay: document.querySelector('.st-ov').textContent,
      shown: TVRHero.parts.stage.displayed() }));
  };
  assert.deepEqual(await tag(6), { tag: true, overlay: 'TAVRIN · AFTER HOURS', shown: 6 });
  assert.deepEqual(await tag(9), { tag: false, overlay: 'TAVRIN · HOLIDAY SPECIAL', shown: 9 }, 'previewing the current show');
  await tag(6);
  await pg.click('.gear');
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.state.preview), -1, 'opening a popover ends the preview');
  await context.close();
});

test('engine change: the name flashes and a 500 ms curtain plays; from a preset load the name flashes without a curtain', async () => {
  const { page: pg, context } = await page();
  await pg.evaluate(() => TVRMock.automate({ engine: 14 }));
  await advance(pg, 90);
  let r = await pg.evaluate(() => ({ sign: TVRHero.parts.stage.state.sign, curtain: TVRHero.parts.stage.curtainRunning() }));
  assert.deepEqual(r, { sign: 'VALVE STACK', curtain: true });
  await advance(pg, 1700);
  assert.deepEqual(await pg.evaluate(() => [TVRHero.parts.stage.state.sign, TVRHero.parts.stage.curtainRunning()]), ['', false], 'the name goes after 1700 ms');
  // preset 3 (show 4) runs on engine 3
  await pg.evaluate(() => TVRMock.call('loadPreset', [3]));
  await advance(pg, 100);
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.state.engine), 3);
  r = await pg.evaluate(() => ({ sign: TVRHero.parts.stage.state.sign, curtain: TVRHero.parts.stage.curtainRunning() }));
  assert.deepEqual(r, { sign: 'RANDOM SPLICE', curtain: false });
  await context.close();
});

test('reduced motion: nobody bobs, scenes hold frame 3, curtains run their callback at once and draw nothing, no confetti', async () => {
  const { page: pg, context } = await page({ reducedMotion: 'reduce', init: HELPERS });
  const tv = await pg.evaluate(async () => {
    TVRMock.emit('tick', { meters: [1, 1, 1, 1, 1, 1] });
    TVRHero.parts.stage.state.setWear(0.3);
    await __h.nextFrame();
    return TVRHero.parts.stage.positions().map((p) => p.y);
  });
  assert.deepEqual(tv, [0, -3, -6, -6, -3, 0].map((o) => 4 + o), 'loud singers stand still (droop 1)');
  await pg.evaluate(() => TVRMock.call('loadPreset', [4]));
  await advance(pg, 20);
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.current()), 4, 'under reduced motion the show changes at once');
  const r = await pg.evaluate(async () => {
    const S = TVRHero.parts.stage;
    const a = S.positions().map((p) => p.y), fa = __h.hash(__h.live());
    TVRHero.parts.stage.state.setWear(0.4);
    await __h.nextFrame();
    let ran = 0;
    S.curtain(1000, () => ran++);
    const conf = document.querySelector('.confetti');
    S.confetti(document.querySelector('.gear'));
    await TVRHero.clock.advance(200);
    const cd = conf.getContext('2d').getImageData(0, 0, conf.width, conf.height).data;
    return { vt: S.sceneFrame(), same: fa === __h.hash(__h.live()), a, b: S.positions().map((p) => p.y), ran, curtain: S.curtainRunning(),
      curtainHidden: document.querySelector('.stage-curtain').hidden, confetti: cd.some((v, i) => i % 4 === 3 && v > 0) };
  });
  assert.equal(r.vt, 3);
  assert.deepEqual(r.a, r.b);
  assert.equal(r.same, true, 'the same picture on the next frame');
  assert.deepEqual([r.ran, r.curtain, r.curtainHidden, r.confetti], [1, false, true, false]);
  await context.close();
});

test('the singer spotlight lifts the singer whole, dark clothes on a dark scene included, and never the moving scenery beside them', async () => {
  const { page: pg, context } = await page({ init: HELPERS });
  for (const [show, i] of [[13, 3], [11, 1], [1, 5], [2, 4]]) {
    const r = await spotCheck(pg, show, i);
    assert.equal(r.outside, 0, `show ${show + 1}, singer ${i + 1}: nothing outside the singer is lifted ${JSON.stringify(r)}`);
    assert.ok(r.lifted >= 0.97 * r.silhouette - 6, `show ${show + 1}, singer ${i + 1}: the singer is lifted whole ${JSON.stringify(r)}`);
    assert.ok(r.outline > 60 && r.badOutline < 4, `an outline round the singer ${JSON.stringify(r)}`);
    assert.deepEqual([r.spot, r.lean, r.veil, r.hlWidth, r.counted], [i, 4, true, '964px', r.lifted]);
    await pg.evaluate(() => TVRHero.moments.spotlight(-1));
  }
  await pg.evaluate(() => __h.nextFrame());
  assert.deepEqual(await pg.evaluate(() => [TVRHero.parts.stage.state.lean, document.querySelector('.spot-veil').hidden]), [0, true]);
  await context.close();
});

test('a click on a singer opens the console\'s singer popover; a second click ends the spotlight and closes it', async () => {
  const { page: pg, context } = await page({ init: HELPERS });
  const box = await pg.locator('.stage-cv').boundingBox();
  const click = (i) => pg.mouse.click(box.x + (40 + 50 * i + 25) / 380 * box.width, box.y + box.height * 0.6);
  const now = () => pg.evaluate(() => [TVRHero.parts.stage.state.spotlight, TVRHero.parts.console.singerOpen(), T.P.Pop.current()]);
  await click(2);
  await pg.evaluate(() => __h.nextFrame());
  assert.deepEqual(await now(), [2, 2, 'singer']);
  await click(2);
  assert.deepEqual(await now(), [-1, -1, null]);
  await click(4);
  await click(0);
  assert.deepEqual(await now(), [0, 0, 'singer'], 'another singer moves the popover');
  await pg.mouse.click(box.x + 10, box.y + box.height * 0.6);   // the drape: no singer there, a click elsewhere
  assert.deepEqual(await now(), [-1, -1, null]);
  await context.close();
});

test('the curtain: callbacks at its middle (one added while it runs, a throwing one logged), full cover at the middle, gone at the end', async () => {
  const { page: pg, context, logs } = await page({ init: HELPERS });
  const r = await pg.evaluate(async () => {
    const S = TVRHero.parts.stage, cv = document.querySelector('.stage-curtain'), clock = TVRHero.clock;
    const ran = [];
    const t0 = clock.now();
    S.curtain(800, () => ran.push(['first', clock.now() - t0]));
    await clock.advance(100);
    S.curtain(5000, () => { throw new Error('broken callback'); });
    S.curtain(5000, () => ran.push(['second', clock.now() - t0]));
    await clock.advance(300);
    const d = cv.getContext('2d').getImageData(0, 0, 380, 118).data;
    const covered = [0, 100, 189, 190, 300, 379].every((x) => d[(60 * 380 + x) * 4 + 3] === 255);
    const edge = [...d.slice((60 * 380) * 4, (60 * 380) * 4 + 3)];
    S.curtain(100, () => ran.push(['late', clock.now() - t0]));
    await clock.advance(600);
    return { ran, covered, running: S.curtainRunning(), hidden: cv.hidden, edge };
  });
  assert.deepEqual(r.ran.map((x) => x[0]), ['first', 'second', 'late']);
  // the middle of 800 ms is 320 ms, run on the next tick of the 30 Hz clock
  assert.ok(r.ran[0][1] >= 320 && r.ran[0][1] < 320 + 1000 / 30 + 1, `the middle of 800 ms: ${r.ran[0][1]}`);
  assert.equal(r.ran[1][1], r.ran[0][1], 'a callback added while it runs comes with the first');
  assert.equal(r.ran[2][1], 400, 'a request after the middle runs at once');
  assert.equal(r.covered, true, 'the whole stage is covered at the middle');
  assert.deepEqual([r.running, r.hidden], [false, true]);
  assert.ok(logs.some((l) => l.startsWith('error: [TVR] curtain callback')), 'the throwing callback is logged');
  await context.close();
});

test('confetti: a burst in the singers\' colours from an element, gone after 1.2 s', async () => {
  const { page: pg, context } = await page();
  const r = await pg.evaluate(async () => {
    const cv = document.querySelector('.confetti'), c = cv.getContext('2d');
    const VC = T.U.VC.map((h) => h.slice(1));
    const colours = () => {
      const d = c.getImageData(0, 0, cv.width, cv.height).data, seen = new Set();
      for (let p = 0; p < d.length; p += 4) if (d[p + 3] > 0) seen.add([d[p], d[p + 1], d[p + 2]].map((v) => v.toString(16).padStart(2, '0')).join(''));
      return [...seen].filter((h) => VC.includes(h)).length;
    };
    TVRHero.parts.stage.confetti(document.querySelector('.console'));
    await TVRHero.clock.advance(150);
    const early = colours();
    await TVRHero.clock.advance(1050);
    const gone = colours();
    return { early, late: gone };
  });
  assert.deepEqual(r, { early: 6, late: 0 }, 'gone 1.2 s after the burst');
  await context.close();
});

test('stills: all 55 are built after the intro, each the show at frame 3 with a fresh view; a still that fails is logged and blank', async () => {
  const pg = shared.page;
  for (let i = 0; i < 40 && !(await pg.evaluate(() => TVRHero.parts.stage.stillStats.doneAt > 0)); i++) await advance(pg, 500);
  const r = await pg.evaluate(() => {
    const S = TVRHero.parts.stage;
    const crowd = S.state.crowd;
    S.state.setCrowd(30);   // the live view differs; stills never do
    const h = (cv) => __h.hash(cv.getContext('2d').getImageData(0, 0, 380, 118).data);
    const hashes = Array.from({ length: 55 }, (_, k) => h(S.still(k)));
    const same = [2, 7, 30].every((k) => h(S.still(k)) === __h.hash(__h.picture(k, null, { vt: 3, tb: 3 })));
    S.state.setCrowd(crowd);
    // a composer whose scene throws
    const C = T.Stage.makeComposer(S.sets);
    const broken = Object.assign({}, C, { compose: () => { throw new Error('no paint'); } });
    const still = T.Stage.makeStills(broken, T.slices.slices).still(4);
    const blank = still.getContext('2d').getImageData(0, 0, 380, 118).data.every((v) => v === 0);
    return { n: new Set(hashes).size, same, blank, stats: S.stillStats };
  });
  assert.equal(r.n, 55, 'fifty-five different stills');
  assert.equal(r.same, true);
  assert.equal(r.blank, true);
  assert.ok(shared.logs.some((l) => l.startsWith('error: [TVR] still of show 5')), shared.logs.join('\n'));
  assert.ok(r.stats.units >= 55 && r.stats.maxUnitMs > 0, JSON.stringify(r.stats));
});

test('stage labels: on air and off air, CH 6, the soundcheck line, the monitor\'s wedges and key line, the scene stage\'s sign', async () => {
  const { page: pg, context } = await page({ init: HELPERS });
  const text = (sel) => pg.evaluate((s) => { const e = document.querySelector(s); return e.hidden ? null : e.textContent; }, sel);
  const settle = () => advance(pg, 40);
  assert.equal(await text('.onair'), '● ON AIR');
  assert.equal(await text('.ch6'), 'CH 6 · LIVE');
  await pg.click('.bypass');
  await settle();
  assert.equal(await text('.onair'), '● OFF AIR');
  await pg.evaluate(() => TVRMock.emit('tick', { sc: { looping: true, loopBar: 7 } }));
  await settle();
  assert.deepEqual([await text('.sndchk'), await text('.ch6')], ['↻ SOUNDCHECK · BAR 7', null]);

  await pg.evaluate(() => {
    TVRMock.automate({ keymode: 0, key: 3, scale: 0 });
    TVRMock.emit('tick', { notes: [72, 67, -1, 60, 55, -1], midi: 60.3, active: [true, true, false, true, true, false], sc: { looping: false } });
  });
  await pg.click('.mon-btn');
  await settle();
  const w = await pg.evaluate(() => [...document.querySelectorAll('.wedge')].map((e) => [e.querySelector('b').textContent, e.querySelector('i').textContent, e.classList.contains('dim')]));
  // singer 3 is silent: its own interval (+4 on the mock); singer 6 silent too (−12)
  assert.deepEqual(w, [['+12', 'C', false], ['+7', 'G', false], ['+4', '—', true], ['0', 'C', false], ['−5', 'G', false], ['−12', '—', true]]);
  assert.equal(await text('.mon-line'), 'Eb MAJOR · 4 VOICES');
  await pg.evaluate(() => TVRMock.emit('tick', { notes: [72, -1, -1, -1, -1, -1], midi: 60, active: [true, false, false, false, false, false], show: 0.5 }));
  await advance(pg, 150);   // a stage beat (on its animation frame) takes the Showstopper's level
  assert.equal(await text('.mon-line'), 'Eb MAJOR · 6 VOICES');
  await pg.evaluate(() => TVRMock.emit('tick', { notes: [72, -1, -1, -1, -1, -1], midi: 60, active: [true, false, false, false, false, false], show: 0 }));
  await advance(pg, 150);
  assert.equal(await text('.mon-line'), 'Eb MAJOR · 1 VOICE');

  // the tv stage's sign carries a flashed text in bulbs; a scene stage shows it in a box
  const signHash = async () => pg.evaluate(async () => { await __h.nextFrame(); return __h.hash(__h.live().slice(0, 380 * 4 * 20)); });
  const plain = await signHash();
  await pg.evaluate(() => TVRHero.parts.stage.flashSign('HELLO', 5000));
  assert.notEqual(await signHash(), plain);
  await pg.evaluate(() => TVRMock.call('loadPreset', [0]));
  await advance(pg, 200);
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.current()), 0);
  await pg.evaluate(() => TVRHero.parts.stage.flashSign('HELLO', 300));
  await settle();
  const sign = await pg.evaluate(() => { const e = document.querySelector('.st-sign'); return [e.hidden, e.textContent, getComputedStyle(e).color]; });
  assert.deepEqual(sign, [false, 'HELLO', 'rgb(232, 194, 106)']);
  assert.deepEqual([await text('.onair'), await text('.ch6')], [null, null], 'a scene stage shows neither');
  await advance(pg, 400);
  assert.equal(await pg.evaluate(() => document.querySelector('.st-sign').hidden), true, 'the timed sign goes');
  await context.close();
});

test('the stage canvas is drawn only when its picture changed: the tv stage at 4 pictures a second, a 4 fps scene at 4, a still one at none', async () => {
  const { page: pg, context } = await page({ init: HELPERS });
  const count = (ms) => pg.evaluate(async (wait) => {
    const st = TVRHero.parts.stage.stats, a = [st.composes, st.draws];
    await TVRHero.clock.advance(wait);
    return { composes: st.composes - a[0], draws: st.draws - a[1] };
  }, ms);
  await advance(pg, 500);
  const tv = await count(2000);
  // 8 beats a second; the tv stage counts in tb = floor(t / 2) and nothing else moves
  assert.equal(tv.composes, 16, JSON.stringify(tv));
  assert.equal(tv.draws, 8, JSON.stringify(tv));
  await pg.evaluate(() => TVRMock.call('loadPreset', [0]));
  await advance(pg, 500);
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.current()), 0);
  const lounge = await count(2000);
  assert.equal(lounge.composes, 16, JSON.stringify(lounge));
  assert.equal(lounge.draws, 8, JSON.stringify(lounge));
  await context.close();
  const still = await page({ reducedMotion: 'reduce' });
  await advance(still.page, 500);
  const before = await still.page.evaluate(() => TVRHero.parts.stage.stats.draws);
  await advance(still.page, 2000);
  assert.equal(await still.page.evaluate(() => TVRHero.parts.stage.stats.draws), before, 'nothing moves, nothing is drawn');
  await still.context.close();
});
