// The page's structure in Chromium: the views' order in the real page, prepare promises,
// the header slots, the stage state, hit-testing under zoom, the slice scheduler and the fonts.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openPage, booted } from './browser.mjs';
import { pageCharacters } from '../../tools/symbol-font.mjs';

let srv, br;
before(async () => { srv = await startServer(); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

const SEEN_TOUR = () => localStorage.setItem('tvr.tour', '1');
// Runs fn(TVRPage) the moment tvr-views.js creates it, before any view registers.
const withPage = (fn) => ({
  fn: (src) => {
    let api;
    Object.defineProperty(window, 'TVRPage', { configurable: true, get() { return api; }, set(v) { api = v; (0, eval)(src)(v); } });
  },
  arg: fn.toString()
});
async function page(opts = {}) {
  const p = await openPage(br.browser, srv.base + '/plugin.html', {
    init: [SEEN_TOUR].concat(opts.init || []), reducedMotion: opts.reducedMotion, viewport: opts.viewport
  });
  if (opts.boot !== false) await booted(p.page);
  return p;
}

test('the page runs "params" through its phases and a stage beat through its steps, in order', async () => {
  const probe = withPage((P) => {
    window.__calls = [];
    const rec = (tag) => (x) => __calls.push(tag + (typeof x === 'object' ? ':' + Object.keys(x).join() : ''));
    // a view registered first that listens late, and one registered last that listens early
    P.view({ name: 'probe-late', params: { popovers: rec('popovers'), redraw: () => __calls.push('redraw:bypass lit=' +
      document.querySelector('.bypass').classList.contains('lit')) } });
    P.view({ name: 'probe-early', order: -1, params: { announce: rec('announce'), state: rec('state') },
      frame: { sign: () => __calls.push('sign'), compose: () => __calls.push('compose'), effects: () => __calls.push('effects') } });
  });
  const { page: pg, context } = await page({ init: probe });
  // set and read in one go: a stage beat may come between two evaluations
  assert.deepEqual(await pg.evaluate(() => { __calls.length = 0; TVR.set('bypass', 1); return __calls.slice(); }), ['announce:bypass', 'state:bypass', 'redraw:bypass lit=true', 'popovers:bypass'],
    'the header (bypass) is lit before the stage redraws');
  await pg.evaluate(() => { __calls.length = 0; });
  await pg.waitForFunction(() => __calls.filter((c) => c === 'effects').length >= 2);
  const beat = await pg.evaluate(() => __calls.slice(0, 6));
  assert.deepEqual(beat, ['sign', 'compose', 'effects', 'sign', 'compose', 'effects']);
  await context.close();
});

test('a view\'s prepare may return a promise: the hero is built once it resolves; a failure keeps the veil', async () => {
  const slow = withPage((P) => {
    window.__log = [];
    P.view({ name: 'art', prepare: (st) => new Promise((r) => setTimeout(() => { __log.push('art ready, preset ' + st.preset); r(); }, 400)),
      build: (hero) => { __log.push('build, stage ' + !!hero.regions.stage); return { sprites: 6 }; } });
  });
  let p = await page({ init: slow });
  assert.deepEqual(await p.page.evaluate(() => __log), ['art ready, preset 2', 'build, stage true']);
  assert.deepEqual(await p.page.evaluate(() => TVRHero.parts.art), { sprites: 6 });
  await p.context.close();

  const broken = withPage((P) => { P.view({ name: 'cast', prepare: () => Promise.reject(new Error('no sprites')) }); });
  p = await page({ init: broken, boot: false });
  await p.page.waitForFunction(() => window.TVRMock && TVRMock.log.some((c) => c[0] === 'getState'));
  await p.page.waitForTimeout(300);
  assert.equal(await p.page.evaluate(() => !!document.getElementById('veil') && !window.TVRHero), true);
  assert.ok(p.logs.some((l) => l.startsWith('error: [TVR] building the page failed') && l.includes('view cast prepare: no sprites')), p.logs.join('\n'));
  await p.context.close();
});

test('header slots: the showbill fills the preset window; the dice and SAVE wait empty in their places', async () => {
  const { page: pg, context } = await page();
  const r = await pg.evaluate(() => ({
    order: [...document.querySelectorAll('.hdr .mid > *')].map((e) => e.className),
    number: document.querySelector('.slot-pwin .pnum').textContent,
    empty: [TVRHero.slots.dice.childElementCount, TVRHero.slots.save.childElementCount],
    widths: [TVRHero.slots.dice.offsetWidth, TVRHero.slots.presetWindow.offsetWidth, TVRHero.slots.save.offsetWidth]
  }));
  assert.deepEqual(r, { order: ['slot slot-dice', 'slot slot-pwin', 'slot slot-save'], number: '03', empty: [0, 0], widths: [34, 340, 58] });
  await pg.evaluate(() => TVRMock.call('loadPreset', [40]));
  await pg.waitForFunction(() => document.querySelector('.slot-pwin .pnum').textContent === '41');
  await context.close();
});

test('the stage state follows the tick and the parameters; under reduced motion a change draws one frame', async () => {
  const { page: pg, context } = await page({ reducedMotion: 'reduce' });
  await pg.evaluate(() => TVRMock.stop());
  await pg.evaluate(() => TVRMock.emit('tick', { active: [true, false, true, true, false, false], meters: [0.5, 0, 1, 0.2, 0, 0] }));
  await pg.evaluate(() => TVRMock.automate({ crowd: 30, wear: 0.7, encore: 3, engine: 14, loop: 1 }));
  const s = await pg.evaluate(() => { const S = TVRHero.stage; return [S.litMask, S.meter(2), S.crowd, S.wear, S.outro, S.engine, S.loop]; });
  assert.deepEqual(s, [13, 1, 30, 0.7, true, 14, true]);
  await pg.waitForTimeout(400);
  const f0 = await pg.evaluate(() => TVRHero.frame);
  await pg.waitForTimeout(400);
  assert.equal(await pg.evaluate(() => TVRHero.frame), f0, 'a still stage is not redrawn');
  await pg.evaluate(() => TVRHero.stage.setSpotlight(3));
  await pg.waitForFunction((f) => TVRHero.frame === f + 1, f0);
  await pg.waitForTimeout(400);
  assert.equal(await pg.evaluate(() => TVRHero.frame), f0 + 1, 'one change, one frame');
  await context.close();
});

test('hit-testing: local points are right at every window size', async () => {
  for (const scale of [1, 1.3, 1.5]) {
    const { page: pg, context } = await page({
      viewport: { width: Math.round(980 * scale), height: Math.round(642 * scale) },
      init: { fn: (s) => localStorage.setItem('tvrmock.ui', JSON.stringify({ scale: s })), arg: scale }
    });
    await pg.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 380; c.height = 118;
      c.style.cssText = 'position:absolute;left:8px;top:60px;width:964px;height:299px;z-index:99';
      document.querySelector('.plug').appendChild(c);
      c.addEventListener('pointerdown', (e) => { window.__hit = { local: TVRPage.localPoint(e, c), px: TVRPage.canvasPoint(e, c), root: TVRPage.localPoint(e) }; });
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
    await context.close();
  }
});

test('the slice scheduler keeps to 6 ms a frame in the page', async () => {
  const { page: pg, context } = await page();
  // the stills are the page's own background work: measure once they are built
  await pg.waitForFunction(() => TVRHero.parts.stage.stillStats.doneAt > 0, null, { timeout: 20000 });
  const r = await pg.evaluate(() => new Promise((resolve) => {
    const S = TVRPage.slices;
    const frames = [];
    const spin = (ms) => { const t = performance.now(); while (performance.now() - t < ms); };
    const job = S.each(Array.from({ length: 30 }, (_, i) => i), () => spin(1.2));
    const watch = () => { frames.push(S.lastFrame()); if (S.pending()) requestAnimationFrame(watch); };
    requestAnimationFrame(watch);
    job.done.then(() => resolve({ frames, pending: S.pending() }));
  }));
  const counted = r.frames.filter((f) => f.units > 0);
  assert.equal(r.pending, 0);
  assert.ok(counted.length >= 6, `30 units of 1.2 ms need at least 6 frames, took ${counted.length}`);
  // Time on a busy machine stretches (the page can be pre-empted mid-unit), so count units:
  // with 1.2 ms units no frame may start a sixth (5 x 1.2 = 6 ms is the budget).
  for (const f of counted) assert.ok(f.units <= 5, JSON.stringify(f));
  await context.close();
});

test('fonts: every glyph the page shows comes from the page\'s own fonts', async () => {
  const { page: pg, context } = await page();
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
  await context.close();
});
