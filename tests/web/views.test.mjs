// The page's structure in Chromium: the page as modules, the views' order in the real page,
// prepare promises, the header slots, the stage state, hit-testing under zoom, the slice
// scheduler and the fonts.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openPage, booted, advance, probe } from './browser.mjs';
import { pageCharacters } from '../../tools/symbol-font.mjs';

const SEEN_TOUR = () => localStorage.setItem('tvr.tour', '1');
const QUIET = () => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify({ intro: false })); };

// Test views registered before the page's own: one that listens to phases, one whose prepare
// takes 400 ms, one whose prepare fails.
const PROBES = {
  ...probe('probe-phases', `
    import { registry } from './core/views.js';
    window.__calls = [];
    const rec = (tag) => (x) => __calls.push(tag + (typeof x === 'object' ? ':' + Object.keys(x).join() : ''));
    registry.view({ name: 'probe-late', params: { popovers: rec('popovers'), redraw: () => __calls.push('redraw:bypass lit=' +
      document.querySelector('.bypass').classList.contains('lit')) } });
    registry.view({ name: 'probe-early', params: { announce: rec('announce'), state: rec('state') },
      frame: { sign: () => __calls.push('sign'), compose: () => __calls.push('compose'), effects: () => __calls.push('effects') } });`),
  ...probe('probe-slow', `
    import { registry } from './core/views.js';
    window.__log = [];
    registry.view({ name: 'art', prepare: (st) => new Promise((r) => setTimeout(() => { __log.push('art ready, preset ' + st.preset); r(); }, 400)),
      build: (hero) => { __log.push('build, stage ' + !!hero.regions.stage); return { sprites: 6 }; } });`),
  ...probe('probe-broken', `
    import { registry } from './core/views.js';
    registry.view({ name: 'cast', prepare: () => Promise.reject(new Error('no sprites')) });`)
};

let srv, br, shared;
before(async () => {
  srv = await startServer(PROBES);
  br = await launch();
  // one booted page for the tests that only look
  shared = await openPage(br.browser, srv.base + '/plugin.html', { init: QUIET, ownContext: true });
  await booted(shared.page);
});
after(async () => { await shared.context.close(); await br.close(); await srv.close(); });

async function page(opts = {}) {
  const p = await openPage(br.browser, srv.base + (opts.path || '/plugin.html'), {
    init: [opts.quiet ? QUIET : SEEN_TOUR].concat(opts.init || []), reducedMotion: opts.reducedMotion, viewport: opts.viewport,
    clock: opts.clock
  });
  if (opts.boot !== false) await booted(p.page);
  return p;
}
async function until(fn, ms = 10000) {
  const end = Date.now() + ms;
  while (!fn()) {
    if (Date.now() > end) throw new Error('timed out waiting for ' + fn);
    await new Promise((r) => setTimeout(r, 20));
  }
}

test('the page loads as modules: one entry module, no classic page script but the early one, nothing from elsewhere', async () => {
  const pg = shared.page;
  const scripts = await pg.evaluate(() => [...document.scripts].map((s) => [s.type || 'classic', s.getAttribute('src'), s.textContent.trim().length]));
  assert.deepEqual(scripts, [['classic', 'early.js', 0], ['module', 'main.js', 0]]);
  const requested = await pg.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
  assert.ok(requested.some((u) => u.endsWith('/stage/view.js')) && requested.some((u) => u.endsWith('/mock/mock.js')), 'modules load by path');
  assert.deepEqual(requested.filter((u) => !u.startsWith(srv.base)), [], 'every request stays on the page\'s own origin');
  assert.equal(await pg.evaluate(() => !!document.querySelector('script[src*="juce_frontend"]')), false);
  assert.deepEqual(shared.errors, []);
});

test('the page runs "params" through its phases and a stage beat through its steps, in order', async () => {
  const { page: pg, context } = await page({ path: '/probe-phases.html', clock: 'virtual' });
  // set and read in one go
  assert.deepEqual(await pg.evaluate(() => { __calls.length = 0; TVRHero.store.set('bypass', 1); return __calls.slice(); }), ['announce:bypass', 'state:bypass', 'redraw:bypass lit=true', 'popovers:bypass'],
    'the header (bypass) is lit before the stage redraws');
  // the mock reports the edit back 33 ms later: the echo runs no phase again
  await advance(pg, 200);
  assert.equal(await pg.evaluate(() => __calls.filter((c) => c === 'announce:bypass').length), 1);
  assert.equal(await pg.evaluate(() => TVRHero.store.stats().echoes >= 1), true, 'the echo came and was dropped');
  await pg.evaluate(() => { __calls.length = 0; });
  await advance(pg, 250);
  const beat = await pg.evaluate(() => __calls.slice(0, 6));
  assert.deepEqual(beat, ['sign', 'compose', 'effects', 'sign', 'compose', 'effects']);
  await context.close();
});

test('a view\'s prepare may return a promise: the hero is built once it resolves; a failure keeps the veil', async () => {
  let p = await page({ path: '/probe-slow.html' });
  assert.deepEqual(await p.page.evaluate(() => __log), ['art ready, preset 2', 'build, stage true']);
  assert.deepEqual(await p.page.evaluate(() => TVRHero.parts.art), { sprites: 6 });
  await p.context.close();

  p = await page({ path: '/probe-broken.html', boot: false });
  await until(() => p.logs.some((l) => l.startsWith('error: [TVR] building the page failed')));
  assert.ok(p.logs.some((l) => l.startsWith('error: [TVR] building the page failed') && l.includes('view cast prepare: no sprites')), p.logs.join('\n'));
  assert.equal(await p.page.evaluate(() => !!document.getElementById('veil') && !window.TVRHero), true);
  await p.context.close();
});

test('header slots: the showbill fills the dice, the preset window and SAVE in their places', async () => {
  const r = await shared.page.evaluate(() => ({
    order: [...document.querySelectorAll('.hdr .mid > *')].map((e) => e.className),
    number: document.querySelector('.slot-pwin .pnum').textContent,
    filled: [TVRHero.slots.dice.querySelector('button.dice') && TVRHero.slots.dice.childElementCount,
      TVRHero.slots.save.querySelector('button.save') && TVRHero.slots.save.childElementCount],
    widths: [TVRHero.slots.dice.offsetWidth, TVRHero.slots.presetWindow.offsetWidth, TVRHero.slots.save.offsetWidth]
  }));
  assert.deepEqual(r, { order: ['slot slot-dice', 'slot slot-pwin', 'slot slot-save'], number: '03', filled: [1, 1], widths: [34, 340, 58] });
});

test('the stage state follows the tick and the parameters; under reduced motion a change draws one frame', async () => {
  const { page: pg, context } = await page({ reducedMotion: 'reduce', clock: 'virtual' });
  await pg.evaluate(() => TVRMock.stop());
  await pg.evaluate(() => TVRMock.emit('tick', { active: [true, false, true, true, false, false], meters: [0.5, 0, 1, 0.2, 0, 0] }));
  await pg.evaluate(() => TVRMock.automate({ crowd: 30, wear: 0.7, encore: 3, engine: 14, loop: 1 }));
  const s = await pg.evaluate(() => { const S = TVRHero.parts.stage.state; return [S.litMask, S.meter(2), S.crowd, S.wear, S.outro, S.engine, S.loop]; });
  assert.deepEqual(s, [13, 1, 30, 0.7, true, 14, true]);
  // the engine change flashed its name for 1.7 s: its end is a change too
  await advance(pg, 2000);
  const f0 = await pg.evaluate(() => TVRHero.frame);
  await advance(pg, 2000);
  assert.equal(await pg.evaluate(() => TVRHero.frame), f0, 'a still stage is not redrawn');
  await pg.evaluate(() => TVRHero.moments.spotlight(3));
  await advance(pg, 2000);
  assert.equal(await pg.evaluate(() => TVRHero.frame), f0 + 1, 'one change, one frame');
  await context.close();
});

test('every window size: the page zoomed to fill it exactly; local points right under the zoom', async () => {
  const { page: pg, context, errors } = await page({ quiet: true });
  for (const scale of [1, 1.15, 1.3, 1.5]) {
    await pg.setViewportSize({ width: Math.round(980 * scale), height: Math.round(642 * scale) });
    await pg.evaluate((s) => T.shell.applyScale(s), scale);
    // the size the screenshots of npm run shots are taken at
    assert.equal(await pg.evaluate(() => document.documentElement.style.zoom || '1'), String(scale));
    const box = await pg.locator('.plug').boundingBox();
    assert.ok(Math.abs(box.width - 980 * scale) < 1 && Math.abs(box.height - 642 * scale) < 1, `${scale}: ${JSON.stringify(box)}`);
    for (const pop of ['.keychip', '.gear']) {
      await pg.click(pop);
      const p = await pg.locator('.pop:not([hidden])').boundingBox();
      assert.ok(p.x >= 0 && p.y >= 0 && p.x + p.width <= box.width + 1 && p.y + p.height <= box.height + 1, `${scale} ${pop}: inside the page ${JSON.stringify(p)}`);
    }
    await pg.keyboard.press('Escape');
    await pg.evaluate(() => {
      const c = document.querySelector('#hit-probe') || document.createElement('canvas');
      c.id = 'hit-probe';
      c.width = 380; c.height = 118;
      c.style.cssText = 'position:absolute;left:8px;top:60px;width:964px;height:299px;z-index:99';
      document.querySelector('.plug').appendChild(c);
      c.onpointerdown = (e) => { window.__hit = { local: T.P.localPoint(e, c), px: T.P.canvasPoint(e, c), root: T.P.localPoint(e) }; };
    });
    // the middle of singer 4's column (x = 40 + 50 * 3 + 25 of 380) at two thirds of the height
    const lx = (215 / 380) * 964, ly = (2 / 3) * 299;
    await pg.mouse.click((8 + lx) * scale, (60 + ly) * scale);
    const h = await pg.evaluate(() => __hit);
    const tol = 1.5;
    assert.ok(Math.abs(h.local.x - lx) < tol && Math.abs(h.local.y - ly) < tol, `${scale}: ${JSON.stringify(h.local)}`);
    assert.ok(Math.abs(h.px.x - 215) < tol && Math.abs(h.px.y - 118 * 2 / 3) < tol, `${scale}: ${JSON.stringify(h.px)}`);
    assert.ok(Math.abs(h.root.x - (8 + lx)) < tol && Math.abs(h.root.y - (60 + ly)) < tol, `${scale}: ${JSON.stringify(h.root)}`);
    assert.deepEqual([h.local.w, h.local.h], [964, 299]);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('the slice scheduler keeps to 6 ms a frame in the page', async () => {
  const { page: pg, context } = await page({ quiet: true, clock: 'virtual' });
  // the stills are the page's own background work (after the intro): let them be built first
  for (let i = 0; i < 40 && !(await pg.evaluate(() => TVRHero.parts.stage.stillStats.doneAt > 0)); i++) await advance(pg, 500);
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.stillStats.doneAt > 0), true, 'the stills were built');
  const r = await pg.evaluate(async () => {
    const S = T.slices.slices;
    const frames = [];
    const spin = (ms) => { const t = performance.now(); while (performance.now() - t < ms); };
    const job = S.each(Array.from({ length: 30 }, (_, i) => i), () => spin(1.2));
    let settled = false;
    job.done.then(() => { settled = true; });
    // one animation frame of the page's clock at a time
    for (let f = 0; f < 60 && !settled; f++) {
      await TVRHero.clock.advance(1000 / 60);
      frames.push(S.lastFrame());
    }
    return { frames, pending: S.pending(), settled };
  });
  const counted = r.frames.filter((f) => f.units > 0);
  assert.equal(r.settled, true);
  assert.equal(r.pending, 0);
  assert.ok(counted.length >= 6, `30 units of 1.2 ms need at least 6 frames, took ${counted.length}`);
  // Time on a busy machine stretches (the page can be pre-empted mid-unit), so count units:
  // with 1.2 ms units no frame may start a sixth (5 x 1.2 = 6 ms is the budget).
  for (const f of counted) assert.ok(f.units <= 5, JSON.stringify(f));
  await context.close();
});

test('fonts: every glyph the page shows comes from the page\'s own fonts', async () => {
  const { page: pg, context } = shared;
  const chars = pageCharacters();
  for (const sym of '◀▶☆★✦→✓⚠✕') assert.ok(chars.includes(sym), sym);
  // a line of every character the page's files use, in each face and weight the page uses
  await pg.evaluate((text) => {
    const faces = [['400', '"Josefin Sans"'], ['600', '"Josefin Sans"'], ['700', '"Josefin Sans"'], ['400', 'VT323'],
      ['400', 'Limelight'], ['400', '"Abril Fatface"'], ['500', '"DM Mono"'], ['400', '"Press Start 2P"']];
    const box = document.createElement('div');
    box.id = 'specimen';
    box.style.cssText = 'position:absolute;left:0;top:0;z-index:999;background:#000';
    for (const [w, f] of faces) {
      const d = document.createElement('div');
      d.style.font = `${w} 14px ${f}, "Tavrin Symbols", sans-serif`;
      d.textContent = 'Aa ' + text;
      box.appendChild(d);
    }
    document.body.appendChild(box);
  }, chars);
  await pg.evaluate(() => document.fonts.ready);
  await pg.click('.gear');
  const cdp = await context.newCDPSession(pg);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
  const system = new Map();
  const custom = new Set();
  let rendered = 0;
  const walk = async (n) => {
    if (n.nodeType === 3 && n.nodeValue.trim()) {
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId: n.parentId });
      if (fonts.length) rendered++;
      for (const f of fonts) {
        if (f.isCustomFont) custom.add(f.familyName);
        else system.set(f.familyName, (system.get(f.familyName) || '') + ' | ' + n.nodeValue.slice(0, 30));
      }
    }
    for (const c of n.children || []) await walk(c);
  };
  await walk(root);
  assert.deepEqual([...system.entries()], [], 'system fonts used');
  assert.ok(rendered > 40, `measured ${rendered} text nodes`);
  assert.ok(custom.has('DejaVu Sans'), 'the symbols came from the symbol font: ' + [...custom].join(', '));
  await cdp.detach();
});
