// The console in Chromium on the mock: the knobs and their readouts, drag, wheel, keys,
// double-click, the knob menu (RESET, LOCK, MIDI LEARN), trims and designs per show, heat,
// the duck lamp, what is redrawn when, and the singer popover.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openPage, booted, advance } from './browser.mjs';

let srv, br;
before(async () => { srv = await startServer(); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

const M = '\u2212';
async function page(opts = {}) {
  // the tour seen and the intro off: both would lie over the knobs at first
  const init = [() => localStorage.setItem('tvr.tour', '1')];
  init.push({ fn: (s) => localStorage.setItem('tvrmock.ui', JSON.stringify({ scale: s, intro: false })), arg: opts.scale || 1 });
  const s = opts.scale || 1;
  // on the virtual clock: a test moves the page's time on itself
  const p = await openPage(br.browser, srv.base + '/plugin.html', {
    init: init.concat(opts.init || []), reducedMotion: opts.reducedMotion,
    viewport: { width: Math.round(980 * s), height: Math.round(642 * s) }, clock: 'virtual'
  });
  await booted(p.page);
  return p;
}
const state = (pg) => pg.evaluate(() => TVRHero.parts.console.state());
const param = (pg, id) => pg.evaluate((i) => TVRMock.state.params[i], id);
const clearLog = (pg) => pg.evaluate(() => { TVRMock.log.length = 0; TVRMock.sets.length = 0; });
const calls = (pg, names) => pg.evaluate((n) => TVRMock.log.filter((c) => n.includes(c[0])).map((c) => [c[0], ...c[1]]), names);
const readout = (pg, k) => pg.textContent(`.kcol[data-k="${k}"] .ktxt`);
async function centre(pg, k) {
  const b = await pg.locator(`.kcol[data-k="${k}"] .khit`).boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}
// Drags knob k by dy window pixels (negative is up) in steps.
async function dragKnob(pg, k, dy, { steps = 10, release = true } = {}) {
  const c = await centre(pg, k);
  await pg.mouse.move(c.x, c.y);
  await pg.mouse.down();
  for (let i = 1; i <= steps; i++) await pg.mouse.move(c.x, c.y + (dy * i) / steps);
  if (release) await pg.mouse.up();
  return c;
}
// Every setParam of these identifiers lies inside a beginGesture / endGesture on the same one.
function assertBracketed(log, ids) {
  const open = new Map();
  for (const [name, id] of log) {
    if (!ids.includes(id)) continue;
    if (name === 'beginGesture') open.set(id, (open.get(id) || 0) + 1);
    else if (name === 'endGesture') {
      assert.ok(open.get(id) > 0, `endGesture ${id} without a begin`);
      open.set(id, open.get(id) - 1);
    } else if (name === 'setParam') assert.ok(open.get(id) > 0, `setParam ${id} outside a gesture`);
  }
  for (const [id, n] of open) assert.equal(n, 0, `gesture on ${id} left open`);
}
const close = (a, b, eps = 1e-9) => Math.abs(a - b) < eps;

test('eight knobs with labels, accessible sliders and the readouts of show 3', async () => {
  const { page: pg, context, errors } = await page();
  const r = await pg.evaluate(() => [...document.querySelectorAll('.kcol')].map((c) => {
    const k = c.querySelector('canvas.knob');
    return [c.querySelector('.klbl').textContent, k.width, k.height, k.getAttribute('role'), k.getAttribute('aria-label'),
      k.getAttribute('aria-valuenow'), k.getAttribute('aria-valuetext'), c.querySelector('.ktxt').textContent, k.tabIndex];
  }));
  assert.deepEqual(r, [
    ['MIX', 56, 56, 'slider', 'MIX', '50', '50%', '50%', 0],
    ['SPREAD', 56, 56, 'slider', 'SPREAD', '62', '62%', '62%', 0],
    ['HUMANIZE', 56, 56, 'slider', 'HUMANIZE', '25', '25%', '25%', 0],
    ['TONE', 56, 56, 'slider', 'TONE', '50', '0.0 dB', '0.0 dB', 0],
    ['AIR', 56, 56, 'slider', 'AIR', '40', '40%', '40%', 0],
    ['GLIDE', 56, 56, 'slider', 'GLIDE', '30', '36 ms', '36 ms', 0],
    ['DUCK', 56, 56, 'slider', 'DUCK', '20', '20%', '20%', 0],
    ['DRIVE', 56, 56, 'slider', 'DRIVE', '15', '+2.7 dB', '+2.7 dB', 0]
  ]);
  const s = await state(pg);
  assert.deepEqual([s.trim, s.design, s.accent], ['tv', 'amp', '#e8c26a']);
  assert.equal(await pg.evaluate(() => document.querySelector('.console').className), 'console con tr-tv');
  // layout: a 30 px cheek, the face, a 30 px cheek; the DUCK lamp 23 px right of its column's centre, 45 px above the middle
  const g = await pg.evaluate(() => {
    const R = (e) => T.P.rectIn(document.querySelector('.plug'), e);
    const con = R(document.querySelector('.console')), duck = R(document.querySelector('.kcol[data-k="6"]'));
    const lamp = R(document.querySelector('.klamp')), read = R(document.querySelector('.kcol[data-k="5"] .kread'));
    return { con, cheeks: [...document.querySelectorAll('.console .cheek')].map((c) => c.offsetWidth),
      lamp: [lamp.x + lamp.w / 2 - (duck.x + duck.w / 2), lamp.y + lamp.h / 2 - (duck.y + duck.h / 2)], read: [read.w >= 48, read.h],
      title: document.querySelector('.klamp').title };
  });
  assert.deepEqual([g.con.y, g.con.w, g.con.h], [369, 980, 100]);
  assert.deepEqual(g.cheeks, [30, 30]);
  assert.ok(Math.abs(g.lamp[0] - 23) <= 0.5 && Math.abs(g.lamp[1] + 45) <= 0.5, `lamp at ${g.lamp}`);
  assert.deepEqual(g.read, [true, 15]);
  assert.equal(g.title, 'Ducking');
  const boot = await calls(pg, ['getLocks', 'getMidiMap']);
  assert.deepEqual(boot.map((c) => c[0]), ['getLocks', 'getMidiMap']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('drag: 70 px up from 0.5 ends at 1.0, fine mode moves a quarter as far, Shift mid-drag does not jump', async () => {
  const { page: pg, context } = await page();
  await clearLog(pg);
  await dragKnob(pg, 0, -70);
  assert.equal(await param(pg, 'mix'), 1);
  assert.equal(await readout(pg, 0), '100%');
  let log = await calls(pg, ['beginGesture', 'setParam', 'endGesture']);
  assert.deepEqual(log[0], ['beginGesture', 'mix']);
  assert.deepEqual(log[log.length - 1], ['endGesture', 'mix']);
  assert.ok(log.filter((c) => c[0] === 'setParam').length >= 5, 'every move sends');
  assertBracketed(log, ['mix']);

  // fine: 280 px up moves SPREAD from 0.2 by 0.5
  await pg.evaluate(() => TVRMock.automate({ spread: 0.2 }));
  await pg.keyboard.down('Shift');
  await dragKnob(pg, 1, -280, { steps: 20 });
  await pg.keyboard.up('Shift');
  assert.ok(close(await param(pg, 'spread'), 0.7), String(await param(pg, 'spread')));

  // 35 px coarse (+0.25), Shift, then 56 px fine (+0.1): no jump when the modifier changes
  await pg.evaluate(() => TVRMock.automate({ humanize: 0.1 }));
  const c = await dragKnob(pg, 2, -35, { steps: 5, release: false });
  const before = await param(pg, 'humanize');
  assert.ok(close(before, 0.35), String(before));
  await pg.keyboard.down('Shift');
  assert.ok(close(await param(pg, 'humanize'), before), 'pressing Shift alone changes nothing');
  assert.equal(await pg.evaluate(() => getComputedStyle(document.querySelector('.kcol[data-k="2"] .ktxt')).color), 'rgb(228, 242, 255)',
    'the fine readout turns pale blue');
  for (let i = 1; i <= 4; i++) await pg.mouse.move(c.x, c.y - 35 - 14 * i, { steps: 1 });
  assert.ok(close(await param(pg, 'humanize'), 0.45), String(await param(pg, 'humanize')));
  await pg.keyboard.up('Shift');
  await pg.mouse.move(c.x, c.y - 35 - 56 - 14);
  assert.ok(close(await param(pg, 'humanize'), 0.55), 'and releasing it goes back to the coarse rate');
  await pg.mouse.up();
  assert.notEqual(await pg.evaluate(() => getComputedStyle(document.querySelector('.kcol[data-k="2"] .ktxt')).color), 'rgb(228, 242, 255)');

  // a press on the label or the readout drags the same knob; the value never leaves 0 ... 1
  await dragKnob(pg, 3, 0);
  const lbl = await pg.locator('.kcol[data-k="3"] .kread').boundingBox();
  await pg.mouse.move(lbl.x + 10, lbl.y + 5);
  await pg.mouse.down();
  await pg.mouse.move(lbl.x + 10, lbl.y + 200, { steps: 8 });
  await pg.mouse.up();
  assert.equal(await param(pg, 'tone'), 0);
  assert.equal(await readout(pg, 3), M + '6.0 dB');
  log = await calls(pg, ['beginGesture', 'setParam', 'endGesture']);
  assertBracketed(log, ['mix', 'spread', 'humanize', 'tone']);
  await context.close();
});

test('a drag ends on release, blur, a hidden page, the 20 s watchdog or the next press; "params" do not move the dragged knob', async () => {
  const { page: pg, context } = await page();
  const ends = () => pg.evaluate(() => TVRMock.log.filter((c) => c[0] === 'endGesture').length);
  await clearLog(pg);
  await dragKnob(pg, 0, -14, { release: false });
  assert.equal((await state(pg)).dragged, 0);
  await pg.evaluate(() => TVRMock.automate({ mix: 0.1, spread: 0.3 }));
  let s = await state(pg);
  assert.ok(close(s.values[0], 0.6), 'the dragged knob stays where the drag put it');
  assert.equal(s.values[1], 0.3, 'the others follow');
  assert.equal(await readout(pg, 0), '60%');
  await pg.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.equal((await state(pg)).dragged, -1);
  assert.equal(await ends(), 1);
  await pg.mouse.up();

  await dragKnob(pg, 1, -14, { release: false });
  await pg.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
    delete document.hidden;
  });
  assert.equal((await state(pg)).dragged, -1);
  assert.equal(await ends(), 2);
  await pg.mouse.up();

  // a release that never comes: the next press ends the old drag first
  await pg.evaluate(() => {
    const k = document.querySelector('.kcol[data-k="4"] .khit');
    k.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 7 }));
    document.querySelector('.kcol[data-k="5"] .khit').dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 8 }));
  });
  assert.deepEqual(await calls(pg, ['beginGesture', 'endGesture']).then((l) => l.slice(-3)), [['beginGesture', 'air'], ['endGesture', 'air'], ['beginGesture', 'glide']]);
  // ... and with no movement for more than 20 s the watchdog (every 4 s) lets go
  await advance(pg, 19000);
  assert.equal((await state(pg)).dragged, 5, 'still held after 19 s');
  await advance(pg, 5000);
  assert.equal((await state(pg)).dragged, -1);
  assert.deepEqual((await calls(pg, ['endGesture'])).slice(-1), [['endGesture', 'glide']]);
  await context.close();
});

test('wheel, keys and double-click step as they should, each in one gesture', async () => {
  const { page: pg, context } = await page();
  const c = await centre(pg, 0);
  await pg.mouse.move(c.x, c.y);
  await clearLog(pg);
  const steps = [[-100, false, 0.54], [-100, false, 0.58], [100, false, 0.54], [-3, true, 0.55], [40, true, 0.54]];
  for (const [dy, fine, want] of steps) {
    if (fine) await pg.keyboard.down('Shift');
    await pg.mouse.wheel(0, dy);
    if (fine) await pg.keyboard.up('Shift');
    await pg.waitForFunction((w) => Math.abs(TVRMock.state.params.mix - w) < 1e-9, want, { timeout: 2000 });   // the native call settles
  }
  let log = await calls(pg, ['beginGesture', 'setParam', 'endGesture']);
  assert.equal(log.filter((l) => l[0] === 'beginGesture').length, steps.length, 'one gesture per wheel event');
  assertBracketed(log, ['mix']);
  assert.equal(await pg.evaluate(() => document.scrollingElement.scrollTop), 0);

  await pg.focus('.kcol[data-k="3"] canvas.knob');
  await clearLog(pg);
  const keys = [['ArrowUp', 0.55], ['ArrowRight', 0.6], ['Shift+ArrowDown', 0.59], ['Control+ArrowLeft', 0.58], ['Home', 0], ['End', 1], ['ArrowUp', 1]];
  for (const [key, want] of keys) {
    await pg.keyboard.press(key);
    assert.ok(close(await param(pg, 'tone'), want), `${key}: ${await param(pg, 'tone')}`);
  }
  log = await calls(pg, ['beginGesture', 'setParam', 'endGesture']);
  assert.equal(log.filter((l) => l[0] === 'setParam').length, 6, 'End then ArrowUp at the top sends nothing');
  assertBracketed(log, ['tone']);
  assert.equal(await readout(pg, 3), '+6.0 dB');
  assert.equal(await pg.getAttribute('.kcol[data-k="3"] canvas.knob', 'aria-valuetext'), '+6.0 dB');

  // double-click restores the snapshot taken at boot
  await clearLog(pg);
  await pg.dblclick('.kcol[data-k="3"] .khit');
  assert.equal(await param(pg, 'tone'), 0.5);
  log = await calls(pg, ['beginGesture', 'setParam', 'endGesture']);
  assert.deepEqual(log.filter((l) => l[0] === 'setParam'), [['setParam', 'tone', 0.5]]);
  assertBracketed(log, ['tone']);
  await context.close();
});

test('the menu: RESET, LOCK and MIDI LEARN change what the mock reports; the Ctrl guard; keyboard', async () => {
  const { page: pg, context } = await page();
  const menuOpen = () => pg.isVisible('.pop-knob');
  const rows = () => pg.evaluate(() => [...document.querySelectorAll('.pop-knob .km-row')].filter((b) => !b.hidden)
    .map((b) => b.querySelector('.km-act').textContent + ' ' + b.querySelector('.km-note').textContent));
  await pg.evaluate(() => { TVRMock.automate({ mix: 0.9 }); TVRHero.parts.console.takeSnapshot(); });
  const c = await centre(pg, 0);
  await pg.mouse.click(c.x, c.y, { button: 'right' });
  assert.ok(await menuOpen());
  const m = await pg.evaluate(() => ({ left: parseFloat(document.querySelector('.pop-knob').style.left), top: parseFloat(document.querySelector('.pop-knob').style.top),
    head: document.querySelector('.km-head').textContent, focus: document.activeElement.className }));
  assert.ok(Math.abs(m.left - (c.x + 2)) <= 1 && Math.abs(m.top - (c.y + 2)) <= 1, `menu at ${m.left},${m.top} for a click at ${c.x},${c.y}`);
  assert.equal(m.head, 'MIX');
  assert.equal(m.focus, 'km-row km-reset');
  assert.deepEqual(await rows(), ['RESET 50%', 'LOCK KEEP ON PRESET', 'MIDI LEARN MOVE A CC'], 'the show\'s stored value, not the snapshot');
  await pg.keyboard.press('ArrowUp');
  assert.equal(await pg.evaluate(() => document.activeElement.className), 'km-row km-learn', 'Up from the first wraps to the last');
  await pg.keyboard.press('ArrowDown');
  assert.equal(await pg.evaluate(() => document.activeElement.className), 'km-row km-reset');
  await clearLog(pg);
  await pg.click('.km-reset');
  assert.equal(await param(pg, 'mix'), 0.5);
  assert.ok(!(await menuOpen()));
  assert.equal(await pg.evaluate(() => document.activeElement.getAttribute('aria-label')), 'MIX', 'focus back on the knob');
  assertBracketed(await calls(pg, ['beginGesture', 'setParam', 'endGesture']), ['mix']);

  // LOCK, kept through a preset load; UNLOCK
  await pg.mouse.click(c.x, c.y, { button: 'right' });
  await pg.click('.km-lock');
  assert.deepEqual(await pg.evaluate(() => TVRMock.state.locks), ['mix']);
  assert.equal(await pg.isVisible('.kcol[data-k="0"] .kpad'), true);
  assert.equal(await pg.getAttribute('.kcol[data-k="0"] canvas.knob', 'aria-description'), 'locked');
  await pg.evaluate(() => TVRMock.automate({ mix: 0.77 }));
  await pg.evaluate(() => TVRMock.call('loadPreset', [0]));
  await advance(pg, 200);
  assert.equal((await state(pg)).show, 0);
  assert.equal(await param(pg, 'mix'), 0.77);
  await pg.mouse.click(c.x, c.y, { button: 'right' });
  assert.deepEqual((await rows()).slice(1, 2), ['UNLOCK LOCKED']);
  await pg.click('.km-lock');
  assert.deepEqual(await pg.evaluate(() => TVRMock.state.locks), []);
  assert.equal(await pg.isVisible('.kcol[data-k="0"] .kpad'), false);

  // MIDI LEARN: the readout says LEARN until the mock binds CC 21, then CC 21 for 1.6 s
  await pg.mouse.click(c.x, c.y, { button: 'right' });
  await pg.click('.km-learn');
  assert.equal(await pg.evaluate(() => TVRMock.state.learning), 'mix');
  assert.equal(await readout(pg, 0), 'LEARN');
  assert.equal(await pg.evaluate(() => document.querySelector('.kcol[data-k="0"] .kwrap').classList.contains('learning')), true);
  await advance(pg, 1500);
  assert.equal(await readout(pg, 0), 'CC 21', 'bound 1.5 s after the learn');
  assert.deepEqual(await pg.evaluate(() => TVRMock.state.midiMap), { mix: 21 });
  await advance(pg, 1590);
  assert.equal(await readout(pg, 0), 'CC 21');
  await advance(pg, 40);
  assert.equal(await readout(pg, 0), '77%', 'CC 21 shows for 1.6 s');
  await pg.mouse.click(c.x, c.y, { button: 'right' });
  assert.equal(await pg.textContent('.km-head'), 'MIXCC 21');
  assert.deepEqual(await rows(), ['RESET 55%', 'LOCK KEEP ON PRESET', 'MIDI LEARN MOVE A CC', 'FORGET MIDI CC 21']);
  await pg.click('.km-forget');
  assert.deepEqual(await pg.evaluate(() => TVRMock.state.midiMap), {});
  const s = await centre(pg, 1);
  await pg.mouse.click(s.x, s.y, { button: 'right' });
  assert.deepEqual(await rows(), ['RESET 70%', 'LOCK KEEP ON PRESET', 'MIDI LEARN MOVE A CC'], 'no FORGET without a controller');
  await pg.click('.km-learn');
  await pg.mouse.click(s.x, s.y, { button: 'right' });
  assert.deepEqual((await rows())[2], 'CANCEL LEARN LISTENING');
  await pg.click('.km-learn');
  assert.equal(await pg.evaluate(() => TVRMock.state.learning), null);
  assert.equal(await readout(pg, 1), '70%');
  // Escape with the menu open during a learn cancels the learn and closes the menu
  await pg.mouse.click(s.x, s.y, { button: 'right' });
  await pg.click('.km-learn');
  await pg.mouse.click(s.x, s.y, { button: 'right' });
  await pg.keyboard.press('Escape');
  assert.ok(!(await menuOpen()));
  assert.deepEqual(await pg.evaluate(() => [TVRMock.state.learning, document.querySelector('.kcol[data-k="1"] .ktxt').textContent]), [null, '70%']);
  await advance(pg, 1700);
  assert.deepEqual(await pg.evaluate(() => TVRMock.state.midiMap), {}, 'the cancelled learn binds nothing');

  // a right-click within 800 ms of a Ctrl-press opens nothing; later it does; the ContextMenu key opens at the knob's edge
  await pg.keyboard.down('Control');
  await pg.mouse.click(c.x, c.y);
  await pg.keyboard.up('Control');
  await pg.mouse.click(c.x, c.y, { button: 'right' });
  assert.ok(!(await menuOpen()), 'Ctrl guard');
  await advance(pg, 790);
  await pg.mouse.click(c.x, c.y, { button: 'right' });
  assert.ok(!(await menuOpen()), 'still guarded 790 ms after the Ctrl-press');
  await advance(pg, 20);
  await pg.mouse.click(c.x, c.y, { button: 'right' });
  assert.ok(await menuOpen());
  await pg.keyboard.press('Escape');
  await pg.focus('.kcol[data-k="7"] canvas.knob');
  await pg.keyboard.press('Shift+F10');
  assert.ok(await menuOpen());
  const edge = await pg.evaluate(() => {
    const r = T.P.rectIn(document.querySelector('.plug'), document.querySelector('.kcol[data-k="7"] canvas.knob'));
    const p = document.querySelector('.pop-knob');
    return [parseFloat(p.style.left), r.x + r.w + 2, parseFloat(p.style.top), r.y + r.h / 2 + 2, p.offsetWidth];
  });
  assert.equal(edge[2], edge[3]);
  assert.equal(edge[0], Math.min(edge[1], 980 - 6 - edge[4]), 'at the right edge, kept inside the page');
  assert.equal(await pg.textContent('.km-head'), 'DRIVE');
  await pg.keyboard.press('Escape');
  // no menu while a drag runs
  await dragKnob(pg, 0, -5, { release: false });
  await pg.mouse.click(s.x, s.y, { button: 'right' });
  assert.ok(!(await menuOpen()));
  await pg.mouse.up();
  await context.close();
});

test('trims and knob designs follow the show; the console dims through a show change; screws twist', async () => {
  const { page: pg, context } = await page();
  const shows = [[0, 'lounge', 'spot', '#e8c26a'], [1, 'neon', 'neon', '#ff4fb0'], [13, 'haunt', 'moon', '#8adca0'],
    [20, 'pk1', 'valve', '#f0c860'], [30, 'pk2', 'rose', '#ffe7b8'], [40, 'pk3', 'lab', '#5affa0'], [54, 'pk4', 'led', '#ff7cd0'],
    [2, 'tv', 'amp', '#e8c26a']];
  let twist = (await state(pg)).twist;
  assert.equal(twist, 0);
  for (const [k, trim, design, accent] of shows) {
    await pg.evaluate((i) => TVRMock.call('loadPreset', [i]), k);
    await advance(pg, 10);
    assert.equal(await pg.evaluate(() => document.querySelector('.console').classList.contains('dim')), true, 'dimmed while the change holds');
    await advance(pg, 150);
    assert.deepEqual(await pg.evaluate(() => [TVRHero.parts.console.state().show, document.querySelector('.console').classList.contains('dim')]), [k, false]);
    const s = await state(pg);
    assert.deepEqual([s.trim, s.design, s.accent], [trim, design, accent], `show ${k + 1}`);
    const cls = await pg.evaluate(() => [...document.querySelector('.console').classList].filter((c) => c.startsWith('tr-')));
    assert.deepEqual(cls, ['tr-' + trim]);
    await advance(pg, 100);
    const t2 = (await state(pg)).twist;
    assert.ok(t2 - twist >= 20 && t2 - twist <= 60, `twist grew by ${t2 - twist}`);
    twist = t2;
    // the knob values come from the preset
    const mix = await param(pg, 'mix');
    assert.ok(close(s.values[0], mix), `mix ${s.values[0]} against ${mix}`);
  }
  const hauntScrew = await pg.evaluate(async () => {
    await TVRMock.call('loadPreset', [13]);
    await TVRHero.clock.advance(400);
    return getComputedStyle(document.querySelector('.s-bl .slot')).transform;
  });
  const ang = Math.round(Math.atan2(Number(hauntScrew.split(',')[1]), Number(hauntScrew.split('(')[1].split(',')[0])) * 180 / Math.PI);
  assert.equal(ang, 84, 'the loose screw of the haunted trim');
  await context.close();
});

test('shine, flare and sparkle; heat from DRIVE; the duck lamp from the tick', async () => {
  const { page: pg, context } = await page();
  const glow = () => pg.evaluate(() => {
    const g = document.querySelector('.kcol[data-k="0"] .kglow');
    return { opacity: Number(g.style.opacity), flares: g.getAnimations().length, glint: Number(document.querySelector('.kcol[data-k="0"] .kglint').style.opacity) > 0.01,
      sparkle: document.querySelector('.kcol[data-k="0"] .kspark').classList.contains('on') };
  });
  await pg.evaluate(() => TVRMock.automate({ mix: 0.8 }));
  let g = await glow();
  assert.ok(g.opacity > 0 && g.opacity < 0.5 && !g.glint && !g.sparkle && g.flares === 0, JSON.stringify(g));
  await pg.evaluate(() => TVRMock.automate({ mix: 0.99 }));
  assert.equal((await glow()).glint, true);
  // the glint turns on every second stage beat (the strip's)
  const turns = await pg.evaluate(async () => {
    const g = document.querySelector('.kcol[data-k="0"] .kglint'), seen = new Set();
    for (let i = 0; i < 36; i++) { await TVRHero.clock.advance(40); seen.add(g.style.transform); }
    return [...seen].filter((t) => t !== 'none');
  });
  assert.ok(turns.length >= 4 && turns.every((t) => /^rotate\(\d+deg\)$/.test(t)), JSON.stringify(turns));
  await pg.evaluate(() => TVRMock.automate({ mix: 1 }));
  g = await glow();
  assert.deepEqual([g.opacity, g.flares, g.sparkle], [1, 1, true], 'reaching 1 from below flares once');
  await pg.waitForTimeout(800);   // the flare is a CSS animation of 700 ms, in real time
  await pg.evaluate(() => TVRMock.automate({ spread: 0.1 }));
  g = await glow();
  assert.deepEqual([g.flares, g.sparkle], [0, true], 'staying at 1 keeps the sparkle and flares no more');

  const heat = () => pg.evaluate(() => { const h = document.querySelector('.heat'); return h.hidden ? 0 : Number(h.style.opacity); });
  for (const [drive, want] of [[0.6, 0], [0.8, 0.5], [1, 1], [0.15, 0]]) {
    await pg.evaluate((d) => TVRMock.automate({ drive: d }), drive);
    await advance(pg, 40);
    assert.equal(await heat(), want, `heat at DRIVE ${drive}`);
  }
  await pg.evaluate(() => TVRMock.stop());
  for (const [duck, want] of [[0.5, 'rgb(149, 52, 34)'], [1, 'rgb(255, 90, 58)'], [0, 'rgb(42, 14, 10)']]) {
    await pg.evaluate((d) => TVRMock.emit('tick', { duck: d }), duck);
    await advance(pg, 275);   // the lamp moves on every second stage beat (the strip's)
    assert.equal(await pg.evaluate(() => getComputedStyle(document.querySelector('.klamp')).backgroundColor), want, `the lamp at duck ${duck}`);
  }
  await context.close();
});

test('a knob canvas is redrawn only when its value, design or accent changes; readouts write only on change', async () => {
  const init = () => {
    window.__puts = 0;
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...a) { if (this.canvas.classList.contains('knob')) window.__puts++; return put.apply(this, a); };
  };
  const { page: pg, context } = await page({ init });
  assert.equal(await pg.evaluate(() => __puts), 8, 'eight knobs drawn once at boot');
  await pg.evaluate(() => {
    window.__writes = 0;
    new MutationObserver((l) => { window.__writes += l.length; })
      .observe(document.querySelector('.krow'), { subtree: true, childList: true, characterData: true });
  });
  await advance(pg, 1200);   // the mock ticks at 30 Hz meanwhile
  await pg.evaluate(() => TVRMock.automate({ crowd: 30, wear: 0.5 }));
  assert.deepEqual(await pg.evaluate(() => [__puts, __writes]), [8, 0], 'nothing redrawn while nothing changed');
  await pg.evaluate(() => TVRMock.automate({ mix: 0.7 }));
  await pg.evaluate(() => TVRMock.automate({ mix: 0.7004 }));
  assert.deepEqual(await pg.evaluate(() => [__puts, __writes]), [10, 1], 'two values drawn, one readout text changed');
  await context.close();
});

test('at 150 % window size a drag of 70 page pixels still takes a knob from 0.5 to 1', async () => {
  const { page: pg, context } = await page({ scale: 1.5 });
  await dragKnob(pg, 0, -70 * 1.5);
  assert.equal(await param(pg, 'mix'), 1);
  const c = await centre(pg, 6);
  await pg.mouse.click(c.x, c.y, { button: 'right' });
  assert.equal(await pg.textContent('.km-head'), 'DUCK', 'the menu opens for the knob under the pointer');
  const left = await pg.evaluate(() => parseFloat(document.querySelector('.pop-knob').style.left));
  assert.ok(Math.abs(left - (c.x / 1.5 + 2)) <= 1.5, `menu at ${left}, pointer at ${c.x / 1.5}`);
  await context.close();
});

test('the singer popover: ON without a gesture, interval by 12 with Shift, the formant lock, placement and the spotlight', async () => {
  const { page: pg, context } = await page();
  const con = 'TVRHero.parts.console';
  await pg.evaluate(`${con}.openSinger(2)`);
  assert.ok(await pg.isVisible('.pop-singer'));
  assert.deepEqual(await pg.evaluate(() => [document.querySelector('.sg-name').textContent, document.querySelector('.sg-sub').textContent,
    TVRHero.parts.stage.state.spotlight, TVRHero.parts.console.singerOpen()]), ['BEV', 'ALTO · VOICE 3', 2, 2]);
  assert.equal(await pg.textContent('.sg-semi'), '+4 st');
  await clearLog(pg);
  await pg.click('.sg-step >> nth=1', { modifiers: ['Shift'] });
  assert.equal(await param(pg, 'v3_semi'), 16);
  assert.equal(await pg.textContent('.sg-semi'), '+16 st');
  await pg.click('.sg-step >> nth=1', { modifiers: ['Shift'] });
  assert.equal(await param(pg, 'v3_semi'), 24, 'with Shift, + on 16 stops at 24');
  await pg.click('.sg-step >> nth=0');
  assert.equal(await param(pg, 'v3_semi'), 23);
  assertBracketed(await calls(pg, ['beginGesture', 'setParam', 'endGesture']), ['v3_semi']);

  await clearLog(pg);
  assert.equal(await pg.textContent('.sg-on'), 'ON');
  await pg.click('.sg-on');
  assert.equal(await param(pg, 'v3_on'), 0);
  assert.equal(await pg.textContent('.sg-on'), 'OFF');
  await pg.click('.sg-on');
  assert.equal(await param(pg, 'v3_on'), 1);
  assert.deepEqual(await calls(pg, ['beginGesture', 'setParam', 'endGesture']), [['setParam', 'v3_on', 0], ['setParam', 'v3_on', 1]], 'a plain set');

  // the popover follows "params" while open
  await pg.evaluate(() => TVRMock.automate({ v3_pan: -0.5, v3_detune: -4, v3_level: 0.25, v3_delay: 12 }));
  assert.deepEqual(await pg.evaluate(() => [...document.querySelectorAll('.pop-singer .sl-read')].map((r) => r.textContent)),
    ['25%', 'L50', M + '4\u00a2', '0.0 st', '12 ms']);

  // the formant lock: DOTTIE's formant to +2.0 sets all six
  await pg.evaluate(`${con}.openSinger(0)`);
  assert.deepEqual(await pg.evaluate(() => [document.querySelector('.sg-name').textContent, TVRHero.parts.stage.state.spotlight]), ['DOTTIE', 0]);
  await clearLog(pg);
  await pg.click('.sg-lock');
  assert.deepEqual(await calls(pg, ['setUi']), [['setUi', 'fmtlock', true]]);
  await pg.focus('.pop-singer .sg-formant');
  for (let i = 0; i < 20; i++) await pg.keyboard.press('ArrowUp');
  const f = await pg.evaluate(() => [1, 2, 3, 4, 5, 6].map((n) => TVRMock.state.params[`v${n}_formant`]));
  assert.deepEqual(f, [2, 2, 2, 2, 2, 2]);
  assert.equal(await pg.textContent('.pop-singer .sg-formant .sl-read'), '+2.0 st');
  assertBracketed(await calls(pg, ['beginGesture', 'setParam', 'endGesture']), [1, 2, 3, 4, 5, 6].map((n) => `v${n}_formant`));
  await pg.click('.sg-lock');
  await pg.keyboard.press('ArrowDown');
  await pg.focus('.pop-singer .sg-formant');
  await pg.keyboard.press('ArrowDown');
  assert.deepEqual(await pg.evaluate(() => [1, 2].map((n) => TVRMock.state.params[`v${n}_formant`])), [1.9, 2], 'unlocked, one singer moves');

  // placement: beside the singer, never over it
  const place = async (i) => {
    await pg.evaluate((n) => { TVRHero.parts.console.closeSinger(); TVRHero.parts.console.openSinger(n); }, i);
    return pg.evaluate((n) => {
      const r = T.P.rectIn(document.querySelector('.plug'), document.querySelector('.pop-singer'));
      const st = T.P.rectIn(document.querySelector('.plug'), document.querySelector('.stage'));
      const x = st.x + (40 + 50 * n + 25) / 380 * st.w;
      return { left: r.x, right: r.x + r.w, x, top: r.y - st.y, w: r.w };
    }, i);
  };
  const dottie = await place(0), lou = await place(5);
  assert.ok(dottie.left > dottie.x + 60 && lou.right < lou.x - 60, JSON.stringify([dottie, lou]));
  assert.deepEqual([dottie.top, dottie.w], [18, 292]);
  assert.equal(await pg.textContent('.sg-name'), 'BIG LOU');
  await pg.evaluate(`${con}.openSinger(5)`);
  assert.deepEqual(await pg.evaluate(() => [TVRHero.parts.stage.state.spotlight, TVRHero.parts.console.singerOpen()]), [-1, -1], 'a second click on BIG LOU closes his');
  await pg.evaluate(`${con}.openSinger(5)`);
  await pg.evaluate(`${con}.closeSinger()`);
  assert.deepEqual(await pg.evaluate(() => [TVRHero.parts.stage.state.spotlight, TVRHero.parts.console.singerOpen()]), [-1, -1]);
  assert.ok(!(await pg.isVisible('.pop-singer')));
  // Escape and other popovers end it as well
  await pg.evaluate(`${con}.openSinger(3)`);
  await pg.keyboard.press('Escape');
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.state.spotlight), -1);
  await pg.evaluate(`${con}.openSinger(4)`);
  await pg.click('.gear');
  assert.deepEqual(await pg.evaluate(() => [TVRHero.parts.stage.state.spotlight, TVRHero.parts.console.singerOpen()]), [-1, -1]);
  await context.close();
});

test('a still console asks for no frames; moving decorations step on the stage beat', async () => {
  const { page: pg, context } = await page();
  await pg.evaluate(() => TVRMock.stop());
  // beats on which the console marked its picture changed, over the next ms of the page's time
  const painted = (ms) => pg.evaluate(async (t) => {
    const p0 = TVRHero.loopInfo().paintedBeats, b0 = TVRHero.loopInfo().beats;
    await TVRHero.clock.advance(t);
    return { painted: TVRHero.loopInfo().paintedBeats - p0, beats: TVRHero.loopInfo().beats - b0 };
  }, ms);
  await painted(300);
  assert.equal((await painted(1000)).painted, 0, 'nothing on the console moves');
  // a knob at the top twinkles, the glint turns: a changed picture on most beats, never more
  await pg.evaluate(() => TVRMock.automate({ mix: 1 }));
  await painted(125);
  const n = await painted(1000);
  assert.equal(n.beats, 8);
  assert.ok(n.painted >= 4 && n.painted <= n.beats, `${n.painted} painted beats in a second of 8 beats`);
  await pg.evaluate(() => TVRMock.automate({ mix: 0.5 }));
  await painted(300);
  assert.equal((await painted(800)).painted, 0, 'and rests again');
  // learning pulses and blinks; the heat haze drifts
  await pg.evaluate(() => TVRMock.automate({ drive: 0.9 }));
  await painted(300);
  assert.ok((await painted(800)).painted >= 2, 'the haze drifts');
  const blink = await pg.evaluate(async () => {
    TVRMock.automate({ drive: 0.1 });
    const c = TVRHero.parts.console;
    c.openKnobMenu(4);
    document.querySelector('.km-learn').click();
    const t = document.querySelector('.kcol[data-k="4"] .ktxt'), w = document.querySelector('.kcol[data-k="4"] .kwrap'), seen = new Set(), pulse = new Set();
    for (let i = 0; i < 30; i++) { await TVRHero.clock.advance(40); seen.add(t.style.opacity); pulse.add(w.style.getPropertyValue('--pulse')); }
    return { seen: [...seen].sort(), pulse: pulse.size, text: t.textContent };
  });
  assert.deepEqual([blink.seen, blink.text], [['0.2', '1'], 'LEARN']);
  assert.ok(blink.pulse >= 3, `pulse steps ${blink.pulse}`);
  await context.close();

  // under reduced motion nothing turns or blinks
  const r = await page({ reducedMotion: 'reduce' });
  await r.page.evaluate(() => { TVRMock.stop(); TVRMock.automate({ mix: 1 }); });
  await advance(r.page, 400);
  const still = await r.page.evaluate(() => [document.querySelector('.kcol[data-k="0"] .kglint').style.transform,
    document.querySelector('.kcol[data-k="0"] .kspark').style.getPropertyValue('--tw'), document.querySelector('.kcol[data-k="0"] .kspark').className]);
  assert.deepEqual(still, ['none', '1', 'kspark on']);
  await r.context.close();
});
