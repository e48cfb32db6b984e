// The page shell against the mock: boot, popovers, header, Key Detective, Settings, scaling, tour,
// embedding, idle, the main loop and the grain. Where a test counts what happens in time it runs
// the page on the virtual clock and moves it on itself (advance).
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openPage, booted, advance, probe } from './browser.mjs';

const PAGES = {
  '/h/embed.html': { body: `<!DOCTYPE html><body style="margin:0"><script>
window.msgs = [];
window.addEventListener('message', (e) => { if (e.data && e.data.tvr) msgs.push(e.data); });
const f = document.createElement('iframe');
f.src = '/plugin.html' + location.search;
f.width = 980; f.height = 642; f.style.border = '0';
document.body.appendChild(f);
window.frame = f;
</script></body>` },
  // "getState" answers nothing
  ...probe('silent', `import { mock } from './mock/mock.js';
    const call = mock.call;
    mock.call = (n, a) => (n === 'getState' ? (mock.log.push([n, a]), Promise.resolve(null)) : call(n, a));`),
  // the animation frames between "getState" and "frontendReady"
  ...probe('frames', `import { mock } from './mock/mock.js';
    const call = mock.call;
    mock.call = (n, a) => { if (n === 'getState') __order.push('getState@' + __frames()); if (n === 'frontendReady') __order.push('ready@' + __frames()); return call(n, a); };`),
  // "getState" answers 600 ms late, so the boot veil is there to be clicked
  ...probe('late-state', `import { mock } from './mock/mock.js';
    const call = mock.call;
    mock.call = (n, a) => (n === 'getState' ? new Promise((r) => setTimeout(r, 600)).then(() => call(n, a)) : call(n, a));`),
  // a view whose build throws
  ...probe('broken-build', `import { registry } from './core/views.js';
    registry.view({ name: 'broken', build() { throw new Error('no art'); } });`),
  // the intro's first picture fails
  ...probe('broken-intro', `import { registry } from './core/views.js';
    import { stageComposer } from './stage/art.js';
    registry.view({ name: 'sabotage', build() {
      const c = stageComposer(), compose = c.compose;
      c.compose = function (ctx, k, view, frame, o) { if (o && o.only === 99) throw new Error('intro broke'); return compose.apply(this, arguments); };
    } });`)
};

let srv, br;
before(async () => { srv = await startServer(PAGES); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

const SEEN_TOUR = () => localStorage.setItem('tvr.tour', '1');
// The page, the tour seen and (unless opts.intro) the intro off: nothing lies over the page.
const QUIET = () => {
  localStorage.setItem('tvr.tour', '1');
  const ui = JSON.parse(localStorage.getItem('tvrmock.ui') || '{}');
  localStorage.setItem('tvrmock.ui', JSON.stringify(Object.assign(ui, { intro: false })));
};
async function page(opts = {}) {
  const p = await openPage(br.browser, srv.base + (opts.path || '/plugin.html') + (opts.query || ''),
    { init: [opts.intro ? SEEN_TOUR : QUIET].concat(opts.init || []), reducedMotion: opts.reducedMotion, viewport: opts.viewport, clock: opts.clock });
  await booted(p.page);
  return p;
}
// On the virtual clock a readout shows on the next tick of the 30 Hz clock.
async function expectText(pg, sel, want) {
  await advance(pg, 40);
  const got = await pg.textContent(sel);
  if (want instanceof RegExp) assert.match(got, want, sel);
  else assert.equal(got, want, sel);
}
async function expectVisible(pg, sel, want) {
  await advance(pg, 40);
  assert.equal(await pg.isVisible(sel), want, sel);
}
const mockLog = (pg, name) => pg.evaluate((n) => TVRMock.log.filter((c) => c[0] === n).map((c) => c[1]), name);
const openPop = (pg) => pg.evaluate(() => T.P.Pop.current());

test('boot with "getState" answering nothing still builds the page and calls "frontendReady"', async () => {
  const { page: pg, context, errors } = await page({ path: '/silent.html', intro: true });
  const r = await pg.evaluate(() => ({
    veil: !!document.getElementById('veil'), header: !!document.querySelector('.hdr .keychip'),
    version: TVRHero.store.ui.version, params: Object.keys(TVRHero.store.get()).length, grain: TVRHero.store.ui.grain
  }));
  assert.deepEqual(r, { veil: false, header: true, version: '', params: 0, grain: true });
  assert.deepEqual(await mockLog(pg, 'getState'), [[]]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('with the intro setting off the page goes live at once and still calls "frontendReady" after two frames', async () => {
  const init = () => {
    localStorage.setItem('tvrmock.ui', JSON.stringify({ intro: false }));
    window.__order = [];
    window.TVRAfterIntro = () => __order.push('after');
    document.addEventListener('tvr-intro-done', () => __order.push('done'));
    let frames = 0;
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => raf((t) => { frames++; cb(t); });
    window.__frames = () => frames;
  };
  const { page: pg, context } = await page({ path: '/frames.html', init });
  const r = await pg.evaluate(() => ({ order: __order, intro: TVRIntro, introOn: TVRHero.store.ui.intro }));
  assert.equal(r.introOn, false);
  assert.equal(r.intro.done, true);
  assert.equal(r.intro.playing, false);
  const ready = r.order.find((x) => x.startsWith('ready@'));
  const got = r.order.find((x) => x.startsWith('getState@'));
  assert.ok(ready && got, r.order.join());
  assert.ok(Number(ready.split('@')[1]) - Number(got.split('@')[1]) >= 2, `frames between: ${r.order.join()}`);
  assert.deepEqual(r.order.filter((x) => !x.includes('@')), ['after', 'done']);
  await context.close();
});

test('Escape and outside clicks close popovers; Escape also cancels a MIDI learn', async () => {
  const { page: pg, context } = await page({ clock: 'virtual' });
  const open = () => openPop(pg);
  await pg.click('.keychip');
  assert.equal(await open(), 'key');
  assert.equal(await pg.getAttribute('.keychip', 'aria-expanded'), 'true');
  assert.ok(await pg.evaluate(() => document.querySelector('.keychip').classList.contains('on')));
  await pg.click('.pop-key .kd-pic');
  assert.equal(await open(), 'key', 'a click inside stays inside');
  await pg.click('.gear');
  assert.equal(await open(), 'settings', 'opening one closes the other');
  assert.equal(await pg.getAttribute('.keychip', 'aria-expanded'), 'false');
  await pg.mouse.click(490, 600);
  assert.equal(await open(), null, 'an outside click closes');
  await pg.click('.gear');
  await pg.keyboard.press('Escape');
  assert.equal(await open(), null, 'Escape closes');
  await pg.click('.gear');
  await pg.click('.pop-set .pop-x');
  assert.equal(await open(), null, 'the ✕ closes');

  await pg.evaluate(() => TVRHero.bridge.call('midiLearn', 'mix'));
  assert.equal(await pg.evaluate(() => TVRHero.store.ui.learning), 'mix');
  await pg.click('.keychip');
  await pg.keyboard.press('Escape');
  assert.equal(await pg.evaluate(() => TVRMock.state.learning), null);
  assert.deepEqual((await mockLog(pg, 'midiLearn')).pop(), ['']);
  assert.equal(await open(), null);
  await advance(pg, 1600);
  assert.deepEqual(await pg.evaluate(() => TVRMock.state.midiMap), {}, 'the cancelled learn binds nothing');
  await context.close();
});

test('header: BYPASS toggles inside a gesture and relights; the key chip follows the key', async () => {
  const { page: pg, context } = await page({ clock: 'virtual' });
  await pg.click('.bypass');
  const r = await pg.evaluate(() => ({
    by: TVRHero.store.get('bypass'), lit: document.querySelector('.bypass').classList.contains('lit'),
    root: document.querySelector('.plug').classList.contains('bypassed'), onair: document.querySelector('.onair').textContent,
    log: TVRMock.log.slice(-3).map((c) => c[0] + ':' + c[1].join())
  }));
  assert.deepEqual(r, { by: 1, lit: true, root: true, onair: '● OFF AIR', log: ['beginGesture:bypass', 'setParam:bypass,1', 'endGesture:bypass'] });
  await pg.click('.bypass');
  assert.equal(await pg.textContent('.onair'), '● ON AIR');

  await pg.evaluate(() => { TVRMock.stop(); TVRMock.emit('tick', { key: { root: 4, minor: true, conf: 0.1, auto: true } }); });
  await expectText(pg, '.kc-note', '··');
  await expectText(pg, '.kc-scale', 'MIN');
  await pg.evaluate(() => TVRMock.emit('tick', { key: { root: 4, minor: true, conf: 0.62, auto: true } }));
  await expectText(pg, '.kc-note', 'E');
  assert.equal(await pg.locator('.bars5 i.lit').count(), 3);
  await pg.evaluate(() => TVRMock.automate({ keymode: 0, key: 10, scale: 2 }));
  await expectText(pg, '.kc-note', 'Bb');
  await expectText(pg, '.kc-scale', 'DOR');
  assert.equal(await pg.locator('.bars5 i.lit').count(), 5);
  await context.close();
});

test('Key Detective: the band on the side chain, the chord it plays, where the key came from, CHORDS FROM', async () => {
  const { page: pg, context } = await page({ clock: 'virtual' });
  await pg.evaluate(() => TVRMock.stop());
  const tick = (band, from) => pg.evaluate(([b, f]) => TVRMock.emit('tick', { key: { root: 4, minor: true, conf: 0.8, auto: true,
    listened: 20, locked: true, from: f }, band: b }), [band, from]);
  await tick({ on: false, playing: false, level: 0, chord: null }, 'voice');
  await pg.click('.keychip');
  await expectText(pg, '.kd-band', 'NOT CONNECTED');
  await expectText(pg, '.kd-pic svg', /CONFIDENCE · FROM THE VOICE/);
  assert.equal(await pg.evaluate(() => document.querySelector('.kd-lamp').classList.contains('lit')), false);
  await tick({ on: true, playing: true, level: 0.5, chord: null }, 'voice');
  await expectText(pg, '.kd-band', 'LISTENING…');
  await tick({ on: true, playing: true, level: 0.5, chord: { name: 'B7/D#', root: 11, kind: 'dom7', bass: 3 } }, 'band');
  await expectText(pg, '.kd-band', 'PLAYING B7/D#');
  await expectText(pg, '.kd-pic svg', /CONFIDENCE · FROM THE BAND/);
  assert.equal(await pg.evaluate(() => document.querySelector('.kd-lamp').classList.contains('lit')), true);
  await tick({ on: true, playing: false, level: 0, chord: null }, 'input');
  await expectText(pg, '.kd-band', 'SILENT');
  await expectText(pg, '.kd-pic svg', /FROM THE INPUT/);

  await pg.click('.kd-bandrow .chip:text-is("BAND")');
  assert.equal(await pg.evaluate(() => TVRHero.store.get('chordsrc')), 1);
  const lit = await pg.evaluate(() => [...document.querySelectorAll('.kd-bandrow .chip')].map((c) => c.classList.contains('on')));
  assert.deepEqual(lit, [false, true]);
  assert.deepEqual(await pg.evaluate(() => TVRMock.sets.filter((s) => s[0] === 'chordsrc')), [['chordsrc', 1]]);
  await context.close();
});

// The chip and the Key Detective read the same tick: both name the key, or neither does. A locked key
// is named at any confidence; a reading before the lock only from 0.2.
test('Key Detective and the key chip agree on every tick', async () => {
  const { page: pg, context } = await page({ clock: 'virtual' });
  await pg.evaluate(() => TVRMock.stop());
  await pg.click('.keychip');
  const cases = [
    { key: { root: 3, minor: false, conf: 0.12, auto: true, locked: true }, note: 'Eb' },
    { key: { root: 3, minor: false, conf: 0.9, auto: true, locked: true }, note: 'Eb' },
    { key: { root: 9, minor: true, conf: 0.1, auto: true, locked: false }, note: '··' },
    { key: { root: 9, minor: true, conf: 0.35, auto: true, locked: false }, note: 'A' }
  ];
  for (const c of cases) {
    await pg.evaluate((k) => TVRMock.emit('tick', { key: k }), c.key);
    await advance(pg, 40);
    const r = await pg.evaluate(() => ({
      chip: document.querySelector('.kc-note').textContent + ' ' + document.querySelector('.kc-scale').textContent,
      detective: [...document.querySelectorAll('.kd-pic svg text')].map((t) => t.textContent).find((t) => t.startsWith('KEY: ')).slice(5)
    }));
    const scale = c.key.minor ? ['MIN', 'MINOR'] : ['MAJ', 'MAJOR'];
    assert.deepEqual(r, { chip: c.note + ' ' + scale[0], detective: c.note + ' ' + scale[1] }, JSON.stringify(c.key));
  }
  await context.close();
});

test('Key Detective: relative-key button only below 0.72 confidence; USE IT and LISTENING TO', async () => {
  const { page: pg, context } = await page({ clock: 'virtual' });
  await pg.evaluate(() => TVRMock.stop());
  const tick = (conf, extra = {}) => pg.evaluate(([c, x]) => TVRMock.emit('tick', { key: Object.assign({ root: 9, minor: true, conf: 0.8, auto: true, listened: 75, locked: true,
    listen: { on: false, ready: true, root: 9, minor: true, conf: c, progress: 1 } }, x), bpm: 96 }), [conf, extra]);
  await tick(0.9);
  await pg.click('.keychip');
  await expectText(pg, '.pop-key .pop-sub', 'LISTENED 1:15 · 30 BARS');
  await expectText(pg, '.kd-ltext', 'A MINOR · 90% sure');
  await expectVisible(pg, '.kd-use button:nth-child(1)', true);
  assert.equal(await pg.isVisible('.kd-use button:nth-child(2)'), false, 'confidence 0.9: no relative key');
  await expectText(pg, '.kd-listen .chip', '◉ AGAIN');
  await tick(0.6);
  await expectVisible(pg, '.kd-use button:nth-child(2)', true);
  await expectText(pg, '.kd-use button:nth-child(2)', 'OR C');
  await expectText(pg, '.kd-pic svg', /✓ LOCKED · LISTENING FOR CHANGES/);

  await pg.click('.kd-use button:nth-child(2)');
  const r = await pg.evaluate(() => ({ p: [TVRHero.store.get('keymode'), TVRHero.store.get('key'), TVRHero.store.get('scale')],
    acts: TVRMock.log.filter((c) => c[0] === 'keyAction').map((c) => c[1][0]) }));
  assert.deepEqual(r.p, [0, 0, 0], 'the relative major: C major, manual');
  assert.deepEqual(r.acts.slice(-2), ['accept', 'cancel']);
  await expectText(pg, '.pop-key .pop-sub', 'MANUAL KEY');
  await expectText(pg, '.kd-pic svg', /SET BY HAND/);
  await pg.click('.kd-pic svg [data-pc="7"]');
  assert.equal(await pg.evaluate(() => TVRHero.store.get('key')), 7, 'a click on the G disc sets the key in manual mode');

  await pg.click('text=VOICE / LEAD');
  const lit = await pg.evaluate(() => [...document.querySelectorAll('.pop-key .kd-body > .kd-row:last-child .chip')].map((c) => c.classList.contains('on')));
  assert.equal(await pg.evaluate(() => TVRHero.store.get('keysrc')), 1);
  assert.deepEqual(lit, [false, true, false]);
  assert.deepEqual(await pg.evaluate(() => TVRMock.sets.filter((s) => s[0] === 'keysrc')), [['keysrc', 1]]);
  await pg.click('text=INSTRUMENT');
  assert.equal(await pg.evaluate(() => TVRHero.store.get('keysrc')), 2);
  assert.equal(await pg.getAttribute('text=INSTRUMENT', 'title'), 'Read the whole spectrum — for chords, loops and samples');

  // a proposal, FOLLOW IT, and the status line after it
  await pg.click('.pop-key .kd-row .chip:text-is("AUTO")');
  await tick(0.9, { pending: { root: 6, minor: false, bar: 14 } });
  await expectText(pg, '.kd-pic svg', /⚠ MODULATION AT BAR 14 → Gb/);
  await pg.click('text=FOLLOW IT');
  await tick(0.9, { pending: null });
  await expectText(pg, '.kd-pic svg', /✓ FOLLOWING THE SONG FROM BAR 14/);
  assert.equal((await mockLog(pg, 'keyAction')).pop()[0], 'follow');
  await context.close();
});

test('Settings: 130 % calls "setWindowScale" 1.3, zooms, keeps pointer positions right and is restored on reopening', async () => {
  const { page: pg, context } = await page({ viewport: { width: 1274, height: 835 } });
  await pg.click('.gear');
  await pg.click('.pop-set .chip:text-is("130%")');
  assert.deepEqual((await mockLog(pg, 'setWindowScale')).pop(), [1.3]);
  assert.equal(await pg.evaluate(() => document.documentElement.style.zoom), '1.3');
  const box = await pg.locator('.pop-set .set-row:has-text("DRY") .sl-track').boundingBox();
  assert.ok(box.width > 150 * 1.3 - 1, `rendered width ${box.width}`);
  await pg.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2);
  const lead = await pg.evaluate(() => TVRHero.store.get('lead'));
  // one rendered pixel of the track is 1/box.width of the range
  assert.ok(Math.abs(lead - 0.75) < 2 / box.width, `lead ${lead}`);
  assert.equal(await pg.textContent('.pop-set .set-row:has-text("DRY") .sl-read'), Math.round(lead * 100) + '%');
  const keyBox = await pg.locator('.keychip').boundingBox();
  assert.ok(keyBox.x + keyBox.width > 980, 'the header is drawn larger');
  await pg.reload();
  await booted(pg);
  assert.equal(await pg.evaluate(() => document.documentElement.style.zoom), '1.3');
  await context.close();
});

test('Settings: text sizes, grain, sliders by keyboard and the user-preset list', async () => {
  const { page: pg, context } = await page({ clock: 'virtual' });
  await pg.evaluate(() => TVRMock.call('savePreset', ['Late Show']));
  await pg.click('.gear');
  await expectText(pg, '.pop-set .mine-count', '1 SAVED');
  const size = () => pg.evaluate(() => parseFloat(getComputedStyle(document.querySelector('.pop-set .lbl')).fontSize));
  assert.equal(await size(), 8.5);
  await pg.click('.pop-set .chip:text-is("LARGE")');
  assert.equal(await pg.getAttribute('.plug', 'data-ts'), 'large');
  assert.ok(Math.abs(await size() - 8.5 * 1.15) < 0.01);
  await pg.click('.pop-set .chip:text-is("X-LARGE")');
  assert.ok(Math.abs(await size() - 8.5 * 1.3) < 0.01);
  assert.deepEqual((await mockLog(pg, 'setUi')).filter((a) => a[0] === 'text'), [['text', 'large'], ['text', 'xl']]);

  await pg.click('.pop-set .set-row:has-text("FILM GRAIN") .chip:text-is("OFF")');
  assert.equal(await pg.evaluate(() => getComputedStyle(document.querySelector('.grain')).backgroundImage), 'none', 'OFF clears the grain');
  assert.deepEqual((await mockLog(pg, 'setUi')).pop(), ['grain', false]);

  const trim = pg.locator('.pop-set .set-row:has-text("INPUT TRIM") .slider');
  await trim.focus();
  await pg.keyboard.press('ArrowUp');
  await pg.keyboard.press('ArrowUp');
  await pg.keyboard.press('ArrowLeft');
  assert.equal(await pg.evaluate(() => TVRHero.store.get('trim')), 0.1);
  assert.equal(await pg.textContent('.pop-set .set-row:has-text("INPUT TRIM") .sl-read'), '+0.1 dB');
  await pg.dblclick('.pop-set .set-row:has-text("INPUT TRIM") .sl-track');
  assert.equal(await pg.evaluate(() => TVRHero.store.get('trim')), 0);
  const tape = pg.locator('.pop-set .set-row:has-text("TAPE") .slider');
  await tape.focus();
  await pg.keyboard.press('Shift+ArrowRight');
  assert.equal(await pg.evaluate(() => TVRHero.store.get('tape')), 0.355, '0.35 + 1/200');

  await pg.click('.pop-set .mine-list .chip:text-is("Late Show")');
  await pg.waitForFunction(() => T.P.Pop.current() === null);
  assert.deepEqual((await mockLog(pg, 'loadUserPreset')).pop(), ['Late Show']);
  await context.close();
});

test('RE-ROLL never repeats the seed, with and without the flicker', async () => {
  const { page: pg, context } = await page({ reducedMotion: 'reduce' });
  await pg.click('.gear');
  const seeds = [await pg.evaluate(() => TVRHero.store.get('seed'))];
  for (let i = 0; i < 25; i++) {
    await pg.click('.pop-set .chip:text-is("RE-ROLL")');
    const s = await pg.evaluate(() => TVRHero.store.get('seed'));
    assert.notEqual(s, seeds[seeds.length - 1]);
    assert.equal(await pg.textContent('.pop-set .set-row:has-text("HUMANIZE SEED") .read'), '#' + String(s).padStart(3, '0'));
    seeds.push(s);
  }
  // a random source that points straight at the current seed
  await pg.evaluate(() => { const cur = TVRHero.store.get('seed'); Math.random = () => (cur - 1) / 998; });
  await pg.click('.pop-set .chip:text-is("RE-ROLL")');
  assert.notEqual(await pg.evaluate(() => TVRHero.store.get('seed')), seeds[seeds.length - 1]);
  await context.close();

  const m = await page({ clock: 'virtual' });
  await m.page.click('.gear');
  await m.page.click('.pop-set .chip:text-is("RE-ROLL")');
  const seed = await m.page.evaluate(() => TVRHero.store.get('seed'));
  const shown = [];
  for (let i = 0; i < 8; i++) { shown.push(await m.page.textContent('.pop-set .set-row:has-text("HUMANIZE SEED") .read')); await advance(m.page, 45); }
  await advance(m.page, 200);
  assert.equal(await m.page.textContent('.pop-set .set-row:has-text("HUMANIZE SEED") .read'), '#' + String(seed).padStart(3, '0'));
  assert.ok(new Set(shown).size > 2, `flickered: ${shown.join(' ')}`);
  await m.context.close();
});

test('Settings rows set their parameters and follow "params"', async () => {
  const { page: pg, context } = await page({ clock: 'virtual' });
  await pg.click('.gear');
  const rows = [['HARMONY SOURCE', 'MIDI CHORD', 'midimode', 1], ['STEREO', 'MONO-SAFE', 'stereo', 2], ['DRIVE CHARACTER', 'FUZZ', 'drivetype', 3],
    ['ANALOGUE NOISE', 'OFF', 'noise', 0], ['AUTO-GAIN', 'ON', 'autogain', 1], ['ZERO LATENCY', 'ON', 'zerolat', 1], ['SCALE', 'MIX', 'scale', 3]];
  for (const [row, chip, id, v] of rows) {
    await pg.click(`.pop-set .set-row:has-text("${row}") .chip:text-is("${chip}")`);
    assert.equal(await pg.evaluate((i) => TVRHero.store.get(i), id), v, row);
    assert.ok(await pg.evaluate(([r, c]) => [...document.querySelectorAll('.pop-set .set-row')].find((e) => e.querySelector('.lbl').textContent.startsWith(r))
      .querySelector('.chip.on').textContent === c, [row, chip]), `${row} lit`);
  }
  await pg.evaluate(() => TVRMock.automate({ stereo: 1 }));
  assert.equal(await pg.textContent('.pop-set .set-row:has-text("STEREO") .chip.on'), 'NARROW', 'rows follow "params" at once');
  assert.equal(await pg.getAttribute('.pop-set .chip:text-is("FUZZ")', 'title'), 'Fuzz — straight into the rails, and it stays there');
  await advance(pg, 34);   // a tick of the mock
  await expectText(pg, '.pop-set .set-row:has-text("STACK LATENCY") .read', '12 ms');
  await context.close();
});

test('readouts write the DOM only when what they show changes', async () => {
  const { page: pg, context } = await page({ clock: 'virtual' });
  // Manual key, no auto-gain, no band changing chords: with ticks still coming at 30 Hz nothing
  // shown changes.
  await pg.evaluate(() => { TVRMock.automate({ keymode: 0 }); TVRMock.band(false); });
  const watch = (openSel) => pg.evaluate(async (sel) => {
    document.querySelector(sel).click();
    await TVRHero.clock.advance(150);
    const records = [];
    const mo = new MutationObserver((l) => records.push(...l));
    const opts = { childList: true, characterData: true, attributes: true, subtree: true };
    mo.observe(document.querySelector('.hdr'), opts);
    mo.observe(document.querySelector('.stage'), opts);
    document.querySelectorAll('.pop').forEach((p) => mo.observe(p, opts));
    await TVRHero.clock.advance(1500);
    mo.disconnect();
    // the S-Guard lamp follows the sibilance, which the mock varies; the logo's halo breathes with time
    const moving = (t) => t.classList && (t.classList.contains('lamp-s') || t.classList.contains('logo-halo'));
    return records.filter((m) => !moving(m.target))
      .map((m) => `${m.type} ${m.target.className || m.target.nodeName} ${m.attributeName || ''}`);
  }, openSel);
  assert.deepEqual(await watch('.gear'), [], 'Settings open');
  assert.deepEqual(await watch('.keychip'), [], 'Key Detective open');
  await context.close();
});

test('the tour: six bubbles, a storage failure counts as seen', async () => {
  let p = await openPage(br.browser, srv.base + '/plugin.html', { reducedMotion: 'reduce', clock: 'virtual' });
  await booted(p.page);
  await advance(p.page, 299);
  assert.equal(await p.page.isVisible('.tour-bubble'), false, 'the tour comes 300 ms after the intro');
  await advance(p.page, 1);
  assert.equal(await p.page.isVisible('.tour-bubble'), true);
  const texts = [];
  for (let i = 0; i < 6; i++) {
    texts.push([await p.page.textContent('.tb-name'), await p.page.textContent('.tb-step'), await p.page.textContent('.tb-next')]);
    await p.page.click('.tour-bubble');
  }
  assert.deepEqual(texts.map((t) => t[0]), ['DOTTIE', 'RONNIE', 'BEV', 'EARL', 'CURTIS', 'BIG LOU']);
  assert.deepEqual(texts.map((t) => t[1]), ['1 / 6', '2 / 6', '3 / 6', '4 / 6', '5 / 6', '6 / 6']);
  assert.equal(texts[0][2], 'TAP FOR NEXT >');
  assert.equal(texts[5][2], 'TAP TO FINISH >');
  assert.equal(await p.page.isVisible('.tour-bubble'), false);
  assert.equal(await p.page.evaluate(() => localStorage.getItem('tvr.tour')), '1');
  assert.deepEqual((await mockLog(p.page, 'setUi')).pop(), ['tour', true]);
  await p.page.reload();
  await booted(p.page);
  await advance(p.page, 2000);
  assert.equal(await p.page.isVisible('.tour-bubble'), false, 'seen once, not again');
  await p.context.close();

  p = await openPage(br.browser, srv.base + '/plugin.html', { reducedMotion: 'reduce', clock: 'virtual', init: () => {
    const get = Storage.prototype.getItem;
    Storage.prototype.getItem = function (k) { if (k === 'tvr.tour') throw new Error('blocked'); return get.call(this, k); };
  } });
  await booted(p.page);
  await advance(p.page, 2000);
  assert.equal(await p.page.isVisible('.tour-bubble'), false, 'unreadable storage: the tour counts as seen');
  await p.page.evaluate(() => TVRHero.parts.tour.start());
  assert.equal(await p.page.isVisible('.tour-bubble'), true, 'REPLAY TOUR still works');
  await p.page.keyboard.press('Escape');
  assert.equal(await p.page.isVisible('.tour-bubble'), false, 'Escape ends the tour');
  await p.context.close();
});

test('embedded mode posts its measurement and answers pause, play and measure', async () => {
  const p = await openPage(br.browser, srv.base + '/h/embed.html?embed=console', { viewport: { width: 980, height: 642 } });
  await p.page.waitForFunction(() => msgs.length >= 3, null, { timeout: 5000 });
  const r = await p.page.evaluate(() => msgs[0]);
  assert.deepEqual(r, { tvr: 'embed', part: 'console', x: 0, y: 369, w: 980, h: 100, plugW: 980, plugH: 642 });
  const f = p.page.frames()[1];
  await booted(f);
  const inner = await f.evaluate(() => ({
    veil: !!document.getElementById('veil'), cls: document.querySelector('.plug').className,
    intro: TVRHero.store.ui.intro, zoom: document.documentElement.style.zoom
  }));
  assert.deepEqual(inner, { veil: false, cls: 'plug embed embed-console embed-crop', intro: false, zoom: '' });
  const n = await p.page.evaluate(() => msgs.length);
  await p.page.evaluate(() => frame.contentWindow.postMessage({ tvr: 'measure' }, '*'));
  await p.page.waitForFunction((k) => msgs.length > k, n);
  const paused = () => f.evaluate(async () => (await import('./core/hooks.js')).isPaused());
  await p.page.evaluate(() => frame.contentWindow.postMessage({ tvr: 'pause' }, '*'));
  await f.waitForFunction(() => T.hooks.isPaused(), null, { timeout: 3000 });
  const beats = await f.evaluate(() => TVRHero.loopInfo().beats);
  await f.waitForTimeout(400);
  assert.ok(await f.evaluate(() => TVRHero.loopInfo().beats) - beats <= 1, 'a paused page runs no beats');
  await p.page.evaluate(() => frame.contentWindow.postMessage({ tvr: 'play' }, '*'));
  await f.waitForFunction(() => !T.hooks.isPaused(), null, { timeout: 3000 });
  assert.equal(await paused(), false);
  await p.context.close();

  const k = await openPage(br.browser, srv.base + '/h/embed.html?embed=key');
  await k.page.waitForFunction(() => msgs.length >= 1, null, { timeout: 5000 });
  const kf = k.page.frames()[1];
  await booted(kf);
  await kf.waitForFunction(() => T.P.Pop.current() === 'key');
  await kf.evaluate(() => T.P.Pop.closeAll());
  await kf.waitForFunction(() => T.P.Pop.current() === 'key', null, { timeout: 1500 });
  const km = await k.page.evaluate(() => msgs[0]);
  assert.equal(km.part, 'key');
  assert.equal(km.w, 424);
  await k.context.close();
});

test('idle: 20 s without activity sets the idle state, activity clears it', async () => {
  const { page: pg, context } = await page({ clock: 'virtual' });
  await pg.evaluate(() => TVRMock.stop());
  await advance(pg, 19900);
  assert.equal(await pg.evaluate(() => TVRHero.store.ui.idle), false);
  await advance(pg, 200);
  assert.equal(await pg.evaluate(() => TVRHero.store.ui.idle), true, 'idle 20 s after the last input');
  assert.ok(await pg.evaluate(() => document.querySelector('.plug').classList.contains('idle')));
  await pg.mouse.move(100, 100);
  assert.equal(await pg.evaluate(() => TVRHero.store.ui.idle), false);
  await pg.click('.gear');
  await advance(pg, 21000);
  assert.equal(await pg.evaluate(() => TVRHero.store.ui.idle), false, 'not while a popover is open');
  await context.close();
});

test('a click on the boot veil before the intro starts makes the intro skip as soon as it begins', async () => {
  const { page: pg, context } = await openPage(br.browser, srv.base + '/late-state.html', { clock: 'virtual', init: SEEN_TOUR });
  await pg.waitForSelector('#veil');
  await pg.mouse.click(490, 321);
  await booted(pg);
  const info = await pg.evaluate(() => ({ intro: T.intro.introInfo(), playing: TVRIntro.playing }));
  assert.equal(info.playing, true);
  assert.equal(info.intro.skippedAt, 0, 'skipped at its very start');
  assert.equal(await pg.evaluate(() => !!document.getElementById('veil')), false);
  await advance(pg, 250);
  assert.equal(await pg.evaluate(() => TVRIntro.done), true, 'a skipped intro runs to its end in 220 ms');
  assert.equal(await pg.evaluate(() => T.intro.introInfo().t), 4.2);
  await context.close();
});

test('a failing hero build stays on the boot veil; a failing intro is logged and the page goes live', async () => {
  let p = await openPage(br.browser, srv.base + '/broken-build.html', { init: SEEN_TOUR });
  for (let i = 0; i < 200 && !p.logs.some((l) => l.startsWith('error: [TVR] building the page failed')); i++) await p.page.waitForTimeout(25);
  assert.equal(await p.page.evaluate(() => !!document.getElementById('veil')), true);
  assert.equal(await p.page.evaluate(() => typeof window.TVRHero), 'undefined');
  assert.ok(p.logs.some((l) => l.startsWith('error: [TVR] building the page failed') && l.includes('no art')), p.logs.join('\n'));
  assert.deepEqual(p.errors, []);
  await p.context.close();

  p = await openPage(br.browser, srv.base + '/broken-intro.html', { init: SEEN_TOUR });
  await booted(p.page);
  await p.page.waitForFunction(() => TVRIntro.done);
  assert.equal(await p.page.evaluate(() => !!document.querySelector('.intro')), false, 'the intro\'s layer is cleaned up');
  assert.ok(p.logs.some((l) => l.startsWith('error: [TVR] intro failed') && l.includes('intro broke')), p.logs.join('\n'));
  await p.context.close();
});

test('a clicked popover slider takes the keyboard focus without scrolling anything', async () => {
  const { page: pg, context } = await page({ viewport: { width: 1470, height: 963 }, init: () => localStorage.setItem('tvrmock.ui', JSON.stringify({ scale: 1.5, intro: false })) });
  await pg.click('.gear');
  const scrolls = () => pg.evaluate(() => [document.documentElement, document.body, document.querySelector('.plug'), document.querySelector('.pop-set')]
    .map((e) => e.scrollTop + ',' + e.scrollLeft).join(' '));
  const before = await scrolls();
  const track = pg.locator('.pop-set .set-row:has-text("TAPE") .sl-track');
  const box = await track.boundingBox();
  await pg.mouse.click(box.x + box.width * 0.5, box.y + box.height / 2);
  assert.equal(await pg.evaluate(() => document.activeElement && document.activeElement.getAttribute('aria-label')), 'Tape');
  const v = await pg.evaluate(() => TVRHero.store.get('tape'));
  await pg.keyboard.press('ArrowRight');
  assert.equal(await pg.evaluate(() => TVRHero.store.get('tape')), Number((v + 1 / 40).toFixed(6)), 'the arrow keys work at once');
  assert.equal(await scrolls(), before);
  await context.close();
});

test('on the real clock the main loop sleeps between its beats instead of taking every animation frame', async () => {
  // The counts per virtual second are exact in core.test.mjs; here the browser's own timers and
  // frames drive the loop. The margins hold on a loaded machine (late timers, fewer frames).
  const count = () => {
    let n = 0;
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => { n++; return raf(cb); };
    window.__rafs = () => n;
  };
  const { page: pg, context } = await page({ init: count });
  // the stills are built on animation frames after the intro: measure once they are done
  await pg.waitForFunction(() => TVRHero.parts.stage.stillStats.doneAt > 0, null, { timeout: 30000 });
  const r = await pg.evaluate(async () => {
    const a = __rafs(), b0 = TVRHero.loopInfo().beats, t = performance.now();
    await new Promise((res) => setTimeout(res, 2000));
    const s = (performance.now() - t) / 1000;
    return { rafs: (__rafs() - a) / s, beats: (TVRHero.loopInfo().beats - b0) / s };
  });
  // the readouts run from a timer; only the 8 stage beats a second ask for a frame (the display gives 60)
  assert.ok(r.rafs < 20, `animation frames asked for per second: ${r.rafs.toFixed(1)}`);
  assert.ok(r.beats > 5 && r.beats < 9.5, `stage beats per second: ${r.beats.toFixed(2)}`);
  await context.close();
});

test('film grain: pre-made tiles swapped twice a second while there is input, resting on an untouched page', async () => {
  // the grain's pictures over n stage beats, one look per beat
  const pics = (pg, beats) => pg.evaluate(async (n) => {
    const seen = [document.querySelector('.grain').style.backgroundImage];
    for (let i = 0; i < n; i++) {
      await TVRHero.clock.advance(125);
      const b = document.querySelector('.grain').style.backgroundImage;
      if (seen[seen.length - 1] !== b) seen.push(b);
    }
    return { changes: seen.length - 1, distinct: new Set(seen).size, grain: TVRHero.store.ui.grain };
  }, beats);
  let p = await page({ clock: 'virtual' });
  await p.page.mouse.move(300, 300);
  const moving = await pics(p.page, 24);
  assert.equal(moving.changes, 6, 'every fourth beat of 24');
  assert.ok(moving.distinct >= 4, 'several tiles');
  const halo = () => p.page.evaluate(() => document.querySelector('.logo-halo').style.opacity);
  // an untouched page: no input, and a silent engine (a singing one moves the console's duck lamp)
  await p.page.evaluate(() => TVRMock.stop());
  await advance(p.page, 4200);
  const h0 = await halo();
  assert.equal((await pics(p.page, 12)).changes, 0, 'no input for 4 s: the grain rests');
  assert.equal(await halo(), h0, 'and so does the halo');
  // a view painting on every beat by itself (a console decoration, a meter) leaves the grain and
  // the halo alone: a grain change repaints the whole window, and the halo would stretch the
  // view's frames up to the header
  const selfPainted = await p.page.evaluate(async () => {
    const g0 = document.querySelector('.grain').style.backgroundImage;
    let changes = 0;
    for (let i = 0; i < 12; i++) {
      T.loop.markPainted();
      await TVRHero.clock.advance(125);
      if (document.querySelector('.grain').style.backgroundImage !== g0) changes++;
    }
    return changes;
  });
  assert.equal(selfPainted, 0, 'the grain moves with input only');
  assert.equal(await halo(), h0, 'and so does the halo');
  await p.page.mouse.move(320, 300);
  assert.equal((await pics(p.page, 12)).changes, 3, 'input wakes them');
  await p.context.close();

  p = await page({ reducedMotion: 'reduce', clock: 'virtual' });
  const still = await pics(p.page, 8);
  assert.equal(still.changes, 0);
  const before = await p.page.evaluate(() => document.querySelector('.grain').style.backgroundImage);
  assert.match(before, /^url\("data:image\/png/);
  await p.page.evaluate(() => TVRMock.automate({ wear: 0.95 }));
  const after = await p.page.evaluate(() => document.querySelector('.grain').style.backgroundImage);
  assert.notEqual(after, before, 'heavier grain late in the night');
  await p.context.close();
});
