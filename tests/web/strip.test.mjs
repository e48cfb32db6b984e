// The diorama strip in Chromium on the mock, its controls found by their accessible names: the
// Green Room and its engine list, The Crowd, Encore, Soundcheck, Wear & Tear and the Showstopper
// (with the stage's sign, hopping and layers); the bay's column widths for a table of widths and
// skins; the skins per show; what is redrawn when.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openPage, booted, advance } from './browser.mjs';

let srv, br;
before(async () => { srv = await startServer(); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

const M = '\u2212';
const QUIET = (ui) => ({ fn: (u) => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify(u)); }, arg: ui });
// The pages run on the virtual clock: a test moves their time on itself.
async function page(opts = {}) {
  const p = await openPage(br.browser, srv.base + '/plugin.html', {
    init: [QUIET({ intro: false })].concat(opts.init || []), reducedMotion: opts.reducedMotion, viewport: opts.viewport, clock: 'virtual'
  });
  await booted(p.page);
  if (opts.still) await p.page.evaluate(() => TVRMock.stop());
  return p;
}
const param = (pg, id) => pg.evaluate((i) => TVRMock.state.params[i], id);
const clearLog = (pg) => pg.evaluate(() => { TVRMock.log.length = 0; });
const calls = (pg, ids) => pg.evaluate((n) => TVRMock.log.filter((c) => ['beginGesture', 'setParam', 'endGesture'].includes(c[0]) && n.includes(c[1][0]))
  .map((c) => [c[0], ...c[1]]), ids);
// Every setParam of these identifiers lies inside a beginGesture / endGesture on the same one.
function assertBracketed(log, ids) {
  const open = new Map();
  for (const [name, id] of log) {
    if (!ids.includes(id)) continue;
    if (name === 'beginGesture') open.set(id, (open.get(id) || 0) + 1);
    else if (name === 'endGesture') { assert.ok(open.get(id) > 0, `endGesture ${id} without a begin`); open.set(id, open.get(id) - 1); }
    else if (name === 'setParam') assert.ok(open.get(id) > 0, `setParam ${id} outside a gesture`);
  }
  for (const [id, n] of open) assert.equal(n, 0, `gesture on ${id} left open`);
}
const plate = (pg, id) => pg.textContent(`.dio-${id} .dio-val`);
// The next stage beat (the strip draws and the Showstopper steps on every beat).
const nextBeat = (pg, n = 1) => pg.evaluate(async (k) => {
  const b0 = TVRHero.loopInfo().beats;
  for (let i = 0; i < 40 * k && TVRHero.loopInfo().beats < b0 + k; i++) await TVRHero.clock.advance(25);
}, n);
// Moves the page on until fn() holds in it (at most ms of its time); the time it took.
const until = (pg, fn, ms = 3000) => pg.evaluate(async ([src, limit]) => {
  const f = (0, eval)(src), t0 = TVRHero.clock.now();
  while (!f() && TVRHero.clock.now() - t0 < limit) await TVRHero.clock.advance(20);
  return f() ? TVRHero.clock.now() - t0 : -1;
}, [fn.toString(), ms]);

test('Green Room: a click steps the engine 0 → 1 and wraps 21 → 0; ◀ and ▶; arrow keys; the era, the name and a bank engine\'s badge', async () => {
  const { page: pg, context, errors } = await page({ still: true });
  const hit = pg.getByRole('button', { name: 'Green room: click for the next engine' });
  await pg.evaluate(() => TVRMock.automate({ engine: 0 }));
  await clearLog(pg);
  await hit.click();
  assert.equal(await param(pg, 'engine'), 1);
  await pg.evaluate(() => TVRMock.automate({ engine: 21 }));
  await hit.click();
  assert.equal(await param(pg, 'engine'), 0);
  await pg.getByRole('button', { name: 'Previous engine', exact: true }).click();
  assert.equal(await param(pg, 'engine'), 21);
  await pg.getByRole('button', { name: 'Next engine', exact: true }).click();
  assert.equal(await param(pg, 'engine'), 0);
  await hit.focus();
  await pg.keyboard.press('ArrowLeft');
  assert.equal(await param(pg, 'engine'), 21);
  await pg.keyboard.press('ArrowUp');
  await pg.keyboard.press('ArrowRight');
  assert.equal(await param(pg, 'engine'), 1);
  const log = await calls(pg, ['engine']);
  assertBracketed(log, ['engine']);
  assert.deepEqual(log.filter((c) => c[0] === 'setParam').map((c) => c[2]), [1, 0, 21, 0, 21, 0, 1]);

  const look = async (e) => {
    await pg.evaluate((k) => TVRMock.automate({ engine: k }), e);
    return pg.evaluate(() => {
      const g = document.querySelector('.dio-green'), b = g.querySelector('.dio-badge');
      return { era: g.querySelector('.dio-val').textContent, name: g.querySelector('.dio-name').textContent, bank: g.classList.contains('bank'),
        badge: b.hidden ? null : b.textContent, title: b.hidden ? null : b.title };
    });
  };
  assert.deepEqual(await look(2), { era: '1975', name: 'Splice ’75', bank: false, badge: null, title: null });
  assert.deepEqual(await look(10), { era: 'OURS', name: 'Sequin Grains', bank: false, badge: null, title: null });
  assert.deepEqual(await look(14), { era: '1959', name: 'Valve Stack', bank: true, badge: 'HORN', title: 'THE HORN SECTION — expansion engine' });
  assert.deepEqual(await look(19), { era: '1986', name: 'Punch Card', bank: true, badge: 'MACHINE', title: 'THE MACHINE ROOM — expansion engine' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('the engine list: opens above the name marking the current engine, Up and Down wrap, a row sets the engine; Escape, a click elsewhere and another popover close it', async () => {
  const { page: pg, context, errors } = await page({ still: true });
  await pg.evaluate(() => TVRMock.automate({ engine: 5 }));
  const name = pg.getByRole('button', { name: 'Studio Double' });
  assert.equal(await name.getAttribute('title'), 'Click for the engine list');
  await name.click();
  const list = pg.locator('.pop-engines');
  await list.waitFor({ state: 'visible' });
  const r = await pg.evaluate(() => {
    const L = document.querySelector('.pop-engines'), n = document.querySelector('.dio-name');
    const lr = T.P.rectIn(TVRHero.root, L), nr = T.P.rectIn(TVRHero.root, n);
    return {
      head: L.querySelector('.el-head').textContent,
      items: [...L.querySelector('.el-body').children].map((c) => c.classList.contains('el-bank') ? '# ' + c.textContent
        : c.querySelector('.el-name').textContent + ' ' + c.querySelector('.el-era').textContent),
      current: [...L.querySelectorAll('[aria-current="true"]')].map((c) => c.dataset.k),
      focus: document.activeElement.dataset.k, expanded: n.getAttribute('aria-expanded'),
      box: lr, name: nr, height: L.offsetHeight, width: L.offsetWidth,
      dots: [0, 12].map((k) => getComputedStyle(L.querySelector(`[data-k="${k}"] .el-dot`)).backgroundColor),
      bankRow: L.querySelector('[data-k="15"]').classList.contains('bank')
    };
  });
  assert.equal(r.head, 'THE GREEN ROOM · TWENTY-TWO ENGINES');
  assert.deepEqual(r.items, ['RING SHIFT 1963', 'ADT VARISPEED 1966', 'SPLICE \'75 1975', 'RANDOM SPLICE 1977', 'ENSEMBLE BBD 1979',
    'STUDIO DOUBLE 1982', 'HALL SHIFT 1984', 'SMART SCALE 1990', 'THROAT MODEL 1999', 'SPECTRAL CHOIR 1999', 'SEQUIN GRAINS OURS',
    'SIX ROOMS OURS', '# THE HORN SECTION', 'BRASS BELL 1968', 'SECTION FAN 1972', 'VALVE STACK 1959', '# THE REVIVAL', 'PULPIT PLATE 1965',
    'CONGREGATION 1971', '# THE MACHINE ROOM', 'GEARBOX 1981', 'SERVO SHIFT 1974', 'PUNCH CARD 1986', '# THE AFTER PARTY', 'LATE PLATE 1993',
    'SMOKE RING 2003']);
  assert.deepEqual(r.current, ['5']);
  assert.equal(r.focus, '5');
  assert.equal(r.expanded, 'true');
  assert.deepEqual(r.dots, ['rgb(109, 214, 160)', 'rgb(240, 200, 96)'], 'a factory engine\'s family colour, a bank engine\'s bank colour');
  assert.ok(r.bankRow);
  assert.equal(r.width, 210);
  assert.ok(r.height <= 232, `at most 232 px high: ${r.height}`);
  // centred over the name, 8 px above it, kept 6 px inside the page
  const want = Math.max(6, Math.min(980 - 6 - 210, Math.round(r.name.x + r.name.w / 2 - 105)));
  assert.equal(r.box.x, want);
  assert.equal(r.box.y, r.name.y - 8 - r.height);

  await pg.keyboard.press('ArrowDown');
  assert.equal(await pg.evaluate(() => document.activeElement.dataset.k), '6');
  for (let i = 0; i < 7; i++) await pg.keyboard.press('ArrowUp');
  assert.equal(await pg.evaluate(() => document.activeElement.dataset.k), '21', 'Up from the first row wraps to the last');
  await pg.keyboard.press('ArrowDown');
  assert.equal(await pg.evaluate(() => document.activeElement.dataset.k), '0', 'Down from the last wraps to the first');

  await clearLog(pg);
  await pg.locator('.el-row', { hasText: 'BRASS BELL' }).click();
  assert.equal(await param(pg, 'engine'), 12);
  assertBracketed(await calls(pg, ['engine']), ['engine']);
  assert.equal(await list.isHidden(), true);
  assert.equal(await pg.evaluate(() => document.activeElement.classList.contains('dio-name')), true, 'the name has the focus back');

  // Up on the name opens it, marking the new engine; Escape closes and refocuses the name
  await pg.keyboard.press('ArrowUp');
  await list.waitFor({ state: 'visible' });
  assert.equal(await pg.evaluate(() => document.activeElement.dataset.k), '12');
  await pg.keyboard.press('Escape');
  assert.equal(await list.isHidden(), true);
  assert.equal(await pg.evaluate(() => document.activeElement.classList.contains('dio-name') && document.activeElement.getAttribute('aria-expanded')), 'false');
  // Enter opens it; a click elsewhere closes it
  await pg.keyboard.press('Enter');
  await list.waitFor({ state: 'visible' });
  await pg.mouse.click(300, 30);
  assert.equal(await list.isHidden(), true);
  // another popover closes it
  await pg.locator('.dio-name').click();
  await list.waitFor({ state: 'visible' });
  await pg.click('.gear');
  assert.equal(await list.isHidden(), true);
  assert.equal(await pg.evaluate(() => T.P.Pop.current()), 'settings');
  assert.deepEqual(errors, []);
  await context.close();
});

test('The Crowd: a drag across sets crowd from 6 at the far left to 36 at the far right in proportion, in one gesture; arrows ±1; the plate stays in 6 … 36', async () => {
  const { page: pg, context, errors } = await page({ still: true });
  const slider = pg.getByRole('slider', { name: 'Crowd size: drag across' });
  const b = await slider.boundingBox();
  await clearLog(pg);
  const y = Math.round(b.y + b.height / 2), x0 = Math.round(b.x);
  await pg.mouse.move(x0, y);
  await pg.mouse.down();
  const seen = [await param(pg, 'crowd')];
  // whole pixels across the hit area (126 px wide on show 3): 13, 32, 63, 95 and 113 px in
  const dxs = [13, 32, 63, 95, 113];
  for (const dx of dxs) {
    await pg.mouse.move(x0 + dx, y, { steps: 3 });
    seen.push(await param(pg, 'crowd'));
    assert.equal(await plate(pg, 'crowd'), String(seen[seen.length - 1]));
  }
  await pg.mouse.move(x0 + b.width + 40, y, { steps: 3 });
  seen.push(await param(pg, 'crowd'));
  await pg.mouse.up();
  assert.equal(b.width, 126);
  assert.deepEqual(seen, [6].concat(dxs.map((dx) => Math.round(6 + 30 * dx / 126)), [36]));
  assert.deepEqual(seen, [6, 9, 14, 21, 29, 33, 36]);
  const log = await calls(pg, ['crowd']);
  assertBracketed(log, ['crowd']);
  assert.equal(log.filter((c) => c[0] === 'beginGesture').length, 1, 'one gesture for the whole drag');
  const sets = log.filter((c) => c[0] === 'setParam').map((c) => c[2]);
  assert.ok(sets.every((v, i) => i === 0 || v !== sets[i - 1]), `a value is sent only when it changes: ${sets}`);
  assert.equal(await plate(pg, 'crowd'), '36');
  assert.equal(await pg.evaluate(() => document.querySelector('.dio-crowd .dio-meter i').style.width), '100%');
  // arrows add 1 within the range, each in a gesture
  await slider.focus();
  await pg.keyboard.press('ArrowRight');
  assert.equal(await param(pg, 'crowd'), 36);
  await pg.keyboard.press('ArrowDown');
  assert.equal(await param(pg, 'crowd'), 35);
  assertBracketed(await calls(pg, ['crowd']), ['crowd']);
  assert.equal(await slider.getAttribute('aria-valuenow'), '35');
  // values from elsewhere outside the range show as 6 and 36
  await pg.evaluate(() => TVRMock.automate({ crowd: 2 }));
  assert.equal(await plate(pg, 'crowd'), '6');
  await pg.evaluate(() => TVRMock.automate({ crowd: 90 }));
  assert.equal(await plate(pg, 'crowd'), '36');
  assert.deepEqual(errors, []);
  await context.close();
});

test('Encore: clicks cycle Chorus 1 → 2 → 3 → Outro → Chorus 1, arrows wrap, the chips set the ceiling; +8VA on Chorus 3 and the Outro only', async () => {
  const { page: pg, context, errors } = await page({ still: true });
  await pg.evaluate(() => { TVRMock.automate({ encore: 0, ceiling: 2 }); TVRMock.emit('tick', { active: [true, false, true, true, false, false] }); });
  await nextBeat(pg); // the plate counts the tick's singers when the strip next draws
  const hit = pg.getByRole('button', { name: 'Encore: click for the next chorus' });
  const seen = [];
  for (let i = 0; i < 5; i++) {
    seen.push([await param(pg, 'encore'), await pg.textContent('.dio-chorus'), await plate(pg, 'encore')]);
    await hit.click();
  }
  assert.deepEqual(seen, [[0, 'CH 1', '3'], [1, 'CH 2', '3'], [2, 'CH 3', '3 +8VA'], [3, 'OUTRO', '3 +8VA'], [0, 'CH 1', '3']]);
  await hit.focus();
  await pg.keyboard.press('ArrowDown');
  assert.equal(await param(pg, 'encore'), 0, 'clicked five times: 0 → ... → 0 → 1, then back one');
  await pg.keyboard.press('ArrowLeft');
  assert.equal(await param(pg, 'encore'), 3, 'wraps below Chorus 1 to the Outro');
  await pg.keyboard.press('ArrowUp');
  assert.equal(await param(pg, 'encore'), 0, 'wraps above the Outro to Chorus 1');
  for (const [label, v] of [['Ceiling 4', 0], ['Ceiling 6', 1], ['Ceiling 8VA', 2]]) {
    await pg.getByRole('button', { name: label }).click();
    assert.equal(await param(pg, 'ceiling'), v);
    assert.deepEqual(await pg.evaluate(() => [...document.querySelectorAll('.dio-chip')].map((c) => c.classList.contains('on'))), [0, 1, 2].map((i) => i === v));
  }
  await pg.evaluate(() => TVRMock.automate({ encore: 3, ceiling: 1 }));
  assert.equal(await plate(pg, 'encore'), '3');
  assertBracketed(await calls(pg, ['encore', 'ceiling']), ['encore', 'ceiling']);
  // the curtain opens in the outro and falls back on Chorus 1; the active singers are drawn lit
  const cols = await pg.evaluate(async () => {
    const cv = document.querySelector('.dio-encore .dio-cv'), c = cv.getContext('2d');
    const goldCols = () => { const d = c.getImageData(0, 30, cv.width, 1).data; let n = 0; for (let x = 0; x < cv.width; x++) if (d[x * 4] === 0xe8 && d[x * 4 + 1] === 0xc2 && d[x * 4 + 2] === 0x6a) n++; return n; };
    const out = [];
    const beat = async () => { const b = TVRHero.loopInfo().beats; while (TVRHero.loopInfo().beats <= b) await TVRHero.clock.advance(25); };
    for (let i = 0; i < 20; i++) await beat();
    out.push(goldCols());
    TVRMock.automate({ encore: 0 });
    for (let i = 0; i < 20; i++) await beat();
    out.push(goldCols());
    return out;
  });
  assert.deepEqual(cols, [0, 2], 'no curtain edge in the outro, two leading edges on Chorus 1');
  assert.deepEqual(errors, []);
  await context.close();
});

test('Soundcheck: SING FIRST until the engine loops; LOOP and the hit area toggle loop; the cues set cue, light, mark a missing bar and flash on the stage', async () => {
  const { page: pg, context, errors } = await page({ still: true });
  const lv = Array.from({ length: 32 }, (_, j) => (j < 10 ? 0.5 : 0));
  await pg.evaluate((levels) => { TVRMock.automate({ loop: 0, cue: 0 }); TVRMock.emit('tick', { sc: { bar: 0, looping: false, loopBar: -1, phase: 0, cues: [-1, -1, -1], levels } }); }, lv);
  assert.equal(await plate(pg, 'sound'), '—');
  await pg.getByRole('button', { name: 'Soundcheck: click to loop' }).click();
  assert.equal(await param(pg, 'loop'), 1);
  assert.equal(await plate(pg, 'sound'), 'SING FIRST', 'nothing has been sung: the loop waits');
  assert.equal(await pg.textContent('.dio-loop'), '■ LOOP');
  // the engine starts looping bar 4 (bars so far: 9; cues loudest 4, flattest 7, no quietest)
  await pg.evaluate((levels) => TVRMock.emit('tick', { sc: { bar: 9, looping: true, loopBar: 4, phase: 0.5, cues: [4, 7, -1], levels } }), lv);
  await nextBeat(pg, 2);
  assert.equal(await plate(pg, 'sound'), 'BAR 4');
  // the monitor: the chosen cue's bar highlighted at column floor(4 × 30 / 32) = 3, the playhead at
  // 3 + floor(0.5 × 4) = 5 in white, the flattest cue's mark (#ff5a7a) at column 6
  const px = await pg.evaluate(() => {
    const cv = document.querySelector('.dio-sound .dio-cv'), c = cv.getContext('2d');
    const at = (x, y) => Array.from(c.getImageData(3 + x, 12 + y, 1, 1).data.slice(0, 3));
    return { play: at(5, 1), mark: at(6, 0), bar: at(1, 9), empty: at(20, 9) };
  });
  assert.deepEqual(px.play, [255, 255, 255]);
  assert.deepEqual(px.mark, [255, 90, 122]);
  assert.deepEqual(px.bar, [90, 255, 122], 'a sung bar is bright green');
  assert.notDeepEqual(px.empty, [90, 255, 122]);
  await pg.getByRole('button', { name: 'Cue flattest' }).click();
  assert.equal(await param(pg, 'cue'), 1);
  assert.equal(await plate(pg, 'sound'), 'BAR 7');
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.state.sign), 'FLATTEST · BAR 7');
  await pg.getByRole('button', { name: 'Cue quietest' }).click();
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.state.sign), 'QUIETEST · —');
  assert.equal(await plate(pg, 'sound'), '—');
  assert.deepEqual(await pg.evaluate(() => [...document.querySelectorAll('.dio-cue')].map((b) => [b.classList.contains('on'), b.classList.contains('empty')])),
    [[false, false], [false, false], [true, true]]);
  // the same cue again from the host flashes nothing new
  await pg.evaluate(() => { TVRHero.parts.stage.state.clearSign(); TVRMock.emit('params', { cue: 2 }); });
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.state.sign), '');
  await pg.locator('.dio-loop').click();
  assert.equal(await param(pg, 'loop'), 0);
  assert.equal(await pg.textContent('.dio-loop'), '▶ LOOP');
  assertBracketed(await calls(pg, ['loop', 'cue']), ['loop', 'cue']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('Soundcheck\'s plate keeps its whole title beside SING FIRST on every skin in every text size; SING FIRST stays whole and opaque through its blink', async () => {
  const { page: pg, context, errors } = await page({ still: true });
  const faults = [];
  for (const size of ['normal', 'large', 'xl']) {
    await pg.evaluate((t) => T.shell.applyTextSize(t), size);
    for (const k of [...Array(15).keys(), 15, 25, 35, 45]) {
      await pg.evaluate((i) => TVRMock.call('loadPreset', [i]), k);
      await advance(pg, 300);
      await pg.evaluate(() => TVRMock.automate({ loop: 1 }));
      for (const beat of [0, 4]) {
        await nextBeat(pg, beat || 1);
        const r = await pg.evaluate(() => {
          const box = (e) => e.getBoundingClientRect();
          const sec = document.querySelector('.dio-sound'), t = sec.querySelector('.dio-title'), v = sec.querySelector('.dio-val');
          const a = box(t), b = box(v), c = box(sec);
          const cs = getComputedStyle(v);
          return { value: v.textContent, title: t.textContent, cut: t.scrollWidth > t.clientWidth, valueCut: v.scrollWidth > v.clientWidth,
            overlap: !(b.left >= a.right || b.top >= a.bottom || b.right <= a.left || b.bottom <= a.top),
            inside: b.left >= c.left && b.right <= c.right && b.top >= c.top && b.bottom <= c.bottom,
            opacity: Number(cs.opacity), blink: v.classList.contains('blink-off') };
        });
        if (r.value !== 'SING FIRST' || r.title !== 'Soundcheck' || r.cut || r.valueCut || r.overlap || !r.inside || r.opacity !== 1)
          faults.push(`${size} show ${k + 1}: ${JSON.stringify(r)}`);
      }
      await pg.evaluate(() => TVRMock.automate({ loop: 0 }));
    }
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('Wear & Tear: a drag sets wear = round(f × 1000) / 1000 and shows its hour; 0.5 reads 1 AM, −7¢ · 13 ms LATE; 0 reads 9 PM; arrows ±0.08', async () => {
  const { page: pg, context, errors } = await page({ still: true });
  const slider = pg.getByRole('slider', { name: 'Wear and tear: drag through the night' });
  const b = await slider.boundingBox();
  await clearLog(pg);
  const y = Math.round(b.y + b.height * 0.6), x0 = Math.round(b.x);
  assert.equal(b.width, 138);
  await pg.mouse.move(x0 + 28, y);
  await pg.mouse.down();
  const rows = [];
  for (const dx of [28, 41, 86, 117, 138 + 60, -60]) {
    await pg.mouse.move(x0 + dx, y, { steps: 2 });
    const w = await param(pg, 'wear');
    rows.push([w, await plate(pg, 'wear'), await pg.textContent('.dio-readout')]);
    assert.equal(w, Math.round(Math.max(0, Math.min(1, dx / 138)) * 1000) / 1000, `${dx} px in`);
  }
  await pg.mouse.up();
  const hour = (w) => (w < 0.25 ? '9 PM' : w < 0.5 ? '11 PM' : w < 0.8 ? '1 AM' : '3 AM');
  for (const [w, h] of rows) assert.equal(h, hour(w), `the plate shows the hour of ${w}`);
  assert.deepEqual(rows.map((r) => r[1]), ['9 PM', '11 PM', '1 AM', '3 AM', '3 AM', '9 PM']);
  assert.deepEqual(rows.slice(4).map((r) => r[0]), [1, 0]);
  assertBracketed(await calls(pg, ['wear']), ['wear']);
  assert.equal((await calls(pg, ['wear'])).filter((c) => c[0] === 'beginGesture').length, 1);

  await pg.evaluate(() => TVRMock.automate({ wear: 0.5 }));
  assert.deepEqual([await plate(pg, 'wear'), await pg.textContent('.dio-readout')], ['1 AM', M + '7¢ · 13 ms LATE']);
  await slider.focus();
  await pg.keyboard.press('ArrowRight');
  assert.equal(await param(pg, 'wear'), 0.58);
  await pg.keyboard.press('ArrowLeft');
  await pg.keyboard.press('ArrowLeft');
  assert.equal(await param(pg, 'wear'), 0.42);
  await pg.evaluate(() => TVRMock.automate({ wear: 0.03 }));
  await pg.keyboard.press('ArrowDown');
  assert.equal(await param(pg, 'wear'), 0);
  assert.deepEqual([await plate(pg, 'wear'), await pg.textContent('.dio-readout')], ['9 PM', '0¢ · 0 ms LATE']);
  assert.equal(await slider.getAttribute('aria-valuetext'), '9 PM');
  assert.deepEqual(errors, []);
  await context.close();
});

test('Showstopper: held, show is 1 and back to 0 on release; the latch keeps it; a preset dropping it unlatches; Enter holds; the stage sign, hopping and layers follow', async () => {
  const { page: pg, context, errors } = await page({ still: true });
  const hit = pg.getByRole('button', { name: 'Showstopper: press and hold (or hold Enter). Click the latch to keep it on.' });
  const latch = pg.getByRole('switch', { name: 'HOLD' });
  assert.equal(await latch.getAttribute('title'), 'Latch — keeps the big finish held');
  const b = await hit.boundingBox();
  await clearLog(pg);
  await pg.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await pg.mouse.down();
  assert.equal(await param(pg, 'show'), 1, 'held: on');
  assert.equal(await pg.evaluate(() => TVRHero.parts.strip.showstopper.held()), true);
  // the engine's envelope rises: the sign, everybody hopping, sequins falling, the layers on stage
  await pg.evaluate(() => TVRMock.emit('tick', { show: 0.95 }));
  await nextBeat(pg, 3);
  const on = await pg.evaluate(() => {
    const S = TVRHero.parts.stage, ss = S.showstopper();
    return { sign: S.state.sign, hop: S.state.hoppingMask, show: S.state.show, seq: ss.sequins().length,
      layers: [S.layers.behind.filter((f) => f === ss.behind).length, S.layers.front.filter((f) => f === ss.front).length] };
  });
  assert.deepEqual(on, { sign: 'SHOWSTOPPER', hop: 63, show: 0.95, seq: on.seq, layers: [1, 1] });
  assert.ok(on.seq >= 6, `three sequins a tick: ${on.seq}`);
  assert.ok(await until(pg, () => document.querySelector('.dio-show .dio-val').textContent === 'LIVE') >= 0, 'LIVE');
  assert.ok(await until(pg, () => [...document.querySelectorAll('.dio-tag')].every((t) => t.classList.contains('on'))) >= 0, 'every tag on');
  await pg.mouse.up();
  assert.equal(await param(pg, 'show'), 0, 'released without the latch: off');
  let log = await calls(pg, ['show']);
  assert.deepEqual(log, [['beginGesture', 'show'], ['setParam', 'show', 1], ['setParam', 'show', 0], ['endGesture', 'show']]);
  // the envelope falls: FALLING, then the sign goes at 0.3 and nobody hops
  await pg.evaluate(() => TVRMock.emit('tick', { show: 0.5 }));
  await nextBeat(pg);
  assert.equal(await pg.evaluate(() => [TVRHero.parts.stage.state.sign, TVRHero.parts.stage.state.hoppingMask].join()), 'SHOWSTOPPER,0');
  assert.ok(await until(pg, () => document.querySelector('.dio-show .dio-val').textContent === 'FALLING') >= 0, 'FALLING');
  await pg.evaluate(() => TVRMock.emit('tick', { show: 0.3 }));
  await nextBeat(pg);
  assert.equal(await pg.evaluate(() => TVRHero.parts.stage.state.sign), '');
  await pg.evaluate(() => TVRMock.emit('tick', { show: 0 }));
  assert.ok(await until(pg, () => document.querySelector('.dio-show .dio-val').textContent === 'HOLD') >= 0, 'HOLD');

  // the latch: on sets show 1; a press and release leaves it on; off sets it back to 0
  await clearLog(pg);
  await latch.click();
  assert.equal(await latch.getAttribute('aria-checked'), 'true');
  assert.equal(await param(pg, 'show'), 1);
  await pg.mouse.move(b.x + 10, b.y + b.height / 2);
  await pg.mouse.down();
  await pg.mouse.up();
  assert.equal(await param(pg, 'show'), 1, 'latched: stays on after the release');
  await latch.click();
  assert.equal(await param(pg, 'show'), 0);
  log = await calls(pg, ['show']);
  assertBracketed(log, ['show']);
  assert.deepEqual(log.filter((c) => c[0] === 'setParam').map((c) => c[2]), [1, 1, 0], 'latch on, press, latch off; the release sent nothing');
  // a preset that sets show to 0 while latched turns the latch off
  await latch.click();
  await pg.evaluate(() => TVRMock.call('loadPreset', [4]));
  await advance(pg, 300);
  assert.equal(await pg.evaluate(() => document.querySelector('.dio-latch').getAttribute('aria-checked')), 'false');
  assert.equal(await param(pg, 'show'), 0);
  assert.equal(await pg.evaluate(() => TVRHero.root.classList.contains('show-changing')), false);
  // Enter held, then let go
  await hit.focus();
  await pg.keyboard.down('Enter');
  assert.equal(await param(pg, 'show'), 1);
  await pg.keyboard.down('Enter');   // a repeat
  await pg.keyboard.up('Enter');
  assert.equal(await param(pg, 'show'), 0);
  // losing the focus while held releases it
  await pg.keyboard.down('Enter');
  await pg.evaluate(() => document.activeElement.blur());
  assert.equal(await param(pg, 'show'), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the Showstopper on the stage: a scene stage draws the layers only above 0.03, the warm wash brightens the picture; after a show change nobody hops until the next tick', async () => {
  const { page: pg, context, errors } = await page({ still: true });
  await pg.evaluate(() => TVRMock.call('loadPreset', [0]));
  await advance(pg, 300);
  assert.deepEqual(await pg.evaluate(() => [TVRHero.parts.stage.current(), TVRHero.root.classList.contains('show-changing')]), [0, false]);
  const lum = await pg.evaluate(async () => {
    const S = TVRHero.parts.stage;
    const mean = () => { const d = S.canvas.getContext('2d').getImageData(0, 0, 380, 118).data; let s = 0; for (let i = 0; i < d.length; i += 4) s += d[i] + d[i + 1] + d[i + 2]; return s / (d.length / 4); };
    const out = {};
    for (const L of [0, 0.02, 0.9]) { TVRMock.emit('tick', { show: L }); await TVRHero.clock.advance(300); out[L] = mean(); }
    return out;
  });
  assert.ok(lum[0.9] > lum[0] * 1.1, JSON.stringify(lum));
  assert.ok(Math.abs(lum[0.02] - lum[0]) < lum[0] * 0.05, 'no layers below 0.03: ' + JSON.stringify(lum));
  // a show change: the envelope and hopping are 0 until the engine's next tick
  const r = await pg.evaluate(async () => {
    const S = TVRHero.parts.stage;
    TVRMock.automate({ show: 1 });
    TVRMock.emit('tick', { show: 0.9 });
    await TVRHero.clock.advance(150);
    const before = [S.state.show, S.state.hoppingMask];
    TVRHero.moments.changeShow(3);
    await TVRHero.clock.advance(400);
    const after = [S.state.show, S.state.hoppingMask, S.current()];
    TVRMock.emit('tick', { show: 0.9 });
    await TVRHero.clock.advance(150);
    const layers = S.layers.behind.filter((f) => f === S.showstopper().behind).length;
    return { before, after, next: [S.state.show, S.state.hoppingMask], layers };
  });
  assert.deepEqual(r, { before: [0.9, 63], after: [0, 0, 3], next: [0.9, 63], layers: 1 });
  assert.deepEqual(errors, []);
  await context.close();
});

// The column rule worked out here, apart from the page's own code.
function expectedColumns(bayW, gap, margins) {
  const avail = bayW - margins[0] - margins[1] - 5 * gap;
  const r = [1.3, 1, 1, 1.05, 1, 1.65], min = [0, 110, 112, 144, 138, 0];
  const w = r.slice(0, 5).map((x) => 2 * Math.floor((avail * x) / 7 / 2));
  w.push(avail - w.reduce((a, b) => a + b, 0));
  let need = 0;
  for (let i = 0; i < 6; i++) if (w[i] < min[i]) { need += min[i] - w[i]; w[i] = min[i]; }
  const give = Math.min(need, Math.max(0, w[5] - 180));
  w[5] -= give;
  w[0] -= need - give;
  return w;
}

test('column widths for a table of bay widths and skins match the rule; sections sit in the bay by the skin\'s margins and gaps', async () => {
  const { page: pg, context, errors } = await page({ still: true });
  const skins = [[2, 'tv', 14, [0, 0, 0, 0]], [1, 'neon', 10, [0, 0, 0, 0]], [9, 'winter', 0, [0, 0, 0, 0]], [12, 'diner', 18, [8, 8, 8, 6]],
    [11, 'aqua', 12, [8, 8, 7, 7]], [14, 'carnival', 12, [8, 8, 14, 4]]];
  for (const width of [964, 1280, 880, 840]) {
    for (const [show, id, gap, m] of skins) {
      const got = await pg.evaluate(([w, k]) => {
        const region = TVRHero.regions.strip;
        region.style.width = w + 'px';
        TVRHero.parts.strip.buildBay(k);
        return { cls: region.className, secs: [...region.querySelectorAll('.dio')].map((d) => [d.offsetLeft, d.offsetTop, d.offsetWidth, d.offsetHeight]),
          cv: [...region.querySelectorAll('.dio-cv')].map((c) => [c.width, c.height]), layout: TVRHero.parts.strip.layout().gaps };
      }, [width, show]);
      const want = expectedColumns(width, gap, m);
      assert.deepEqual(got.secs.map((s) => s[2]), want, `${width} px, ${id}`);
      assert.ok(want.every((w, i) => i === 5 || w % 2 === 0), 'even columns');
      let x = m[0];
      got.secs.forEach((s, i) => {
        assert.deepEqual([s[0], s[1], s[3]], [x, m[2], 150 - m[2] - m[3]], `${width} px, ${id}, section ${i}`);
        x += s[2] + gap;
      });
      assert.deepEqual(got.cv, got.secs.map((s) => [s[2] / 2, s[3] / 2]), 'canvases of half the section\'s size');
      assert.deepEqual(got.layout.map((g) => g.width), [gap, gap, gap, gap, gap]);
      assert.match(got.cls, new RegExp(`fam-\\w+ sk-${id}`));
    }
  }
  await pg.evaluate(() => { TVRHero.regions.strip.style.width = ''; TVRHero.parts.strip.buildBay(TVRHero.parts.stage.current()); });
  assert.deepEqual(errors, []);
  await context.close();
});

test('each show dresses the bay: fifteen skins, bank shows borrow a room; the dimmed look holds through a show change; the plate colours are the skin\'s', async () => {
  const { page: pg, context, errors } = await page({ still: true });
  const out = [];
  for (const k of [0, 5, 7, 14, 15, 25, 35, 45]) {
    await pg.evaluate((i) => TVRMock.call('loadPreset', [i]), k);
    await advance(pg, 300);
    assert.deepEqual(await pg.evaluate(() => [TVRHero.parts.stage.current(), TVRHero.root.classList.contains('show-changing')]), [k, false]);
    out.push(await pg.evaluate(() => {
      const r = TVRHero.regions.strip, p = r.querySelector('.dio-plate'), t = r.querySelector('.dio-title');
      return [r.className, getComputedStyle(p).backgroundColor, getComputedStyle(t).color, getComputedStyle(r.querySelector('.dio-val')).color];
    }));
  }
  assert.deepEqual(out.map((o) => o[0]), ['strip fam-box sk-lounge', 'strip fam-cor sk-broadcast', 'strip fam-pil sk-gold', 'strip fam-box sk-carnival',
    'strip fam-pil sk-gold', 'strip fam-pil sk-choir', 'strip fam-cor sk-haunt', 'strip fam-jew sk-disco']);
  assert.deepEqual(out[0].slice(1), ['rgba(30, 6, 12, 0.8)', 'rgb(232, 194, 106)', 'rgb(255, 231, 176)']);
  assert.deepEqual(out[1].slice(1), ['rgba(8, 8, 8, 0.86)', 'rgb(242, 242, 242)', 'rgb(255, 255, 255)']);
  // during the hold of a show change the strip is dimmed; the rebuild keeps it dimmed until the stage lets go
  const dim = await pg.evaluate(async () => {
    // seen right after the strip has dressed the new bay (its listener comes first)
    const seen = [];
    TVRHero.moments.on('show', () => seen.push(TVRHero.parts.strip.bay().show + ' ' + (TVRHero.root.classList.contains('show-changing') && getComputedStyle(TVRHero.regions.strip).filter)));
    TVRMock.call('loadPreset', [9]);
    await TVRHero.clock.advance(600);
    return { seen, now: TVRHero.root.classList.contains('show-changing') };
  });
  assert.equal(dim.seen.length, 1);
  assert.match(String(dim.seen[0]), /^9 .*brightness/, 'the new bay, still dimmed');
  assert.equal(dim.now, false);
  // the state lives in the parameters: a rebuild changes nothing the dioramas show
  await pg.evaluate(() => TVRMock.automate({ crowd: 29, wear: 0.9, engine: 17 }));
  const before = await pg.evaluate(() => [...document.querySelectorAll('.dio-val, .dio-name, .dio-readout')].map((e) => e.textContent));
  await pg.evaluate(() => TVRHero.parts.strip.buildBay(9));
  assert.deepEqual(await pg.evaluate(() => [...document.querySelectorAll('.dio-val, .dio-name, .dio-readout')].map((e) => e.textContent)), before);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a diorama is drawn only when its picture changes, on the stage beat; under reduced motion a still strip draws nothing', async () => {
  let p = await page({ still: true, reducedMotion: 'reduce' });
  let pg = p.page;
  await nextBeat(pg, 3);
  const quiet = await pg.evaluate(async () => {
    const d0 = Object.assign({}, TVRHero.parts.strip.stats.draws), x0 = TVRHero.parts.strip.stats.decor;
    await TVRHero.clock.advance(1200);
    const d1 = Object.assign({}, TVRHero.parts.strip.stats.draws);
    const diff = Object.fromEntries(Object.keys(d1).map((k) => [k, d1[k] - d0[k]]));
    TVRMock.automate({ crowd: 30 });
    await TVRHero.clock.advance(400);
    const d2 = TVRHero.parts.strip.stats.draws;
    return { idle: diff, decor: TVRHero.parts.strip.stats.decor - x0, crowd: Object.fromEntries(Object.keys(d2).map((k) => [k, d2[k] - d1[k]])) };
  });
  assert.deepEqual(quiet.idle, { green: 0, crowd: 0, encore: 0, sound: 0, wear: 0, show: 0 });
  assert.equal(quiet.decor, 0);
  assert.deepEqual(quiet.crowd, { green: 0, crowd: 1, encore: 0, sound: 0, wear: 0, show: 0 });
  await p.context.close();

  // moving: the crowd's bulbs chase with the `tv` stage's beat (every second beat), and the strip
  // draws inside the beat's own animation frame
  p = await page({ still: true });
  pg = p.page;
  await nextBeat(pg, 2);
  const r = await pg.evaluate(async () => {
    const st = TVRHero.parts.strip.stats;
    let outside = 0;
    const cv = document.querySelector('.dio-crowd .dio-cv');
    const ctx = cv.getContext('2d');
    const orig = ctx.clearRect.bind(ctx);
    let inBeat = false;
    const R = T.views.registry, phases = R.phases;
    R.phases = function (kind) { inBeat = kind === 'frame'; try { return phases.apply(R, arguments); } finally { inBeat = false; } };
    ctx.clearRect = function () { if (!inBeat) outside++; return orig.apply(ctx, arguments); };
    const b0 = TVRHero.loopInfo().beats, c0 = st.draws.crowd, g0 = st.draws.green;
    await TVRHero.clock.advance(2000);
    R.phases = phases;
    return { beats: TVRHero.loopInfo().beats - b0, crowd: st.draws.crowd - c0, green: st.draws.green - g0, outside };
  });
  assert.equal(r.beats, 16, JSON.stringify(r));
  assert.equal(r.crowd, 8, `the crowd moves every second beat: ${JSON.stringify(r)}`);
  assert.equal(r.green, 8, `the Green Room's singers bob every second beat: ${JSON.stringify(r)}`);
  assert.equal(r.outside, 0, 'drawn only inside the stage beat');
  // ... and on the beats between the `tv` stage's picture changes: a frame's damage is painted as
  // one rectangle, so a strip change on the stage's frame would repaint the console between them
  const beats = await pg.evaluate(async () => {
    const S = TVRHero.parts.stage.stats, st = TVRHero.parts.strip.stats;
    const beat = async () => { const b = TVRHero.loopInfo().beats; while (TVRHero.loopInfo().beats <= b) await TVRHero.clock.advance(25); };
    await beat();
    const out = [];
    for (let i = 0; i < 16; i++) {
      const s0 = S.draws, c0 = st.draws.crowd;
      await beat();
      out.push([S.draws - s0, st.draws.crowd - c0]);
    }
    return out;
  });
  const stageBeats = beats.filter((b) => b[0] > 0).length, stripBeats = beats.filter((b) => b[1] > 0).length;
  assert.deepEqual([stageBeats, stripBeats], [8, 8], JSON.stringify(beats));
  assert.deepEqual(beats.filter((b) => b[0] > 0 && b[1] > 0), [], `the strip moves between the stage's pictures: ${JSON.stringify(beats)}`);
  await p.context.close();
});
