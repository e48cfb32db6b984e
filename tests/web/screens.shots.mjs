// Pictures of the page for review, saved under build/web-screenshots: npm run shots (not part of
// npm test; what the pictures' sizes must be is checked by the fast tests, views.test.mjs).
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startServer, launch, openPage, booted, exposeModules, shotPath } from './browser.mjs';

let srv, br;
before(async () => { srv = await startServer(); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

const settle = (pg) => pg.evaluate(() => document.fonts.ready).then(() => pg.waitForTimeout(400));

async function open(scale, extra = {}) {
  const ui = Object.assign({ scale, intro: false }, extra.ui || {});
  const p = await openPage(br.browser, srv.base + '/plugin.html' + (extra.query || ''), {
    viewport: { width: Math.round(980 * scale), height: Math.round(642 * scale) },
    init: [{ fn: (u) => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify(u)); }, arg: ui }]
  });
  await booted(p.page);
  await settle(p.page);
  return p;
}

// The page at twice the device pixels, without the tour or the intro, booted.
async function openSharp() {
  const p = await openPage(br.browser, srv.base + '/plugin.html', {
    deviceScaleFactor: 2,
    init: [{ fn: () => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify({ intro: false })); } }]
  });
  await booted(p.page);
  return p;
}
async function shoot(pg, name) {
  const file = shotPath(name);
  await pg.screenshot({ path: file });
  assert.ok(fs.statSync(file).size > 10000, `${name} holds a picture`);
}

for (const scale of [1, 1.15, 1.3, 1.5]) {
  test(`screenshots at ${Math.round(scale * 100)} %`, async () => {
    const { page: pg, context, errors, logs } = await open(scale);
    assert.equal(await pg.evaluate(() => document.documentElement.style.zoom || '1'), String(scale));
    const box = await pg.locator('.plug').boundingBox();
    assert.ok(Math.abs(box.width - 980 * scale) < 1 && Math.abs(box.height - 642 * scale) < 1, JSON.stringify(box));
    const tag = String(Math.round(scale * 100));
    await shoot(pg, `page-${tag}.png`);
    await pg.click('.keychip');
    await settle(pg);
    await shoot(pg, `key-detective-${tag}.png`);
    await pg.click('.gear');
    await settle(pg);
    await shoot(pg, `settings-${tag}.png`);
    assert.deepEqual(errors, []);
    assert.deepEqual(logs.filter((l) => l.startsWith('error')), []);
    await context.close();
  });
}

test('screenshots of states: manual key, a proposal, a capture, large texts, bypass, the tour, the boot veil', async () => {
  let p = await open(1, { ui: { text: 'xl' }, query: '?muted=1' });
  await p.page.evaluate(() => TVRMock.call('savePreset', ['Late Show']).then(() => TVRMock.call('savePreset', ['Sunday Best'])));
  await p.page.click('.bypass');
  await p.page.click('.gear');
  await settle(p.page);
  await shoot(p.page, 'settings-xl-text-bypassed-muted.png');
  await p.page.evaluate(() => {
    TVRMock.stop();
    TVRMock.emit('tick', { key: { root: 9, minor: true, conf: 0.66, auto: true, listened: 48, locked: true,
      pending: { root: 0, minor: false, bar: 26 },
      listen: { on: false, ready: true, root: 9, minor: true, conf: 0.64, progress: 1 } }, bpm: 120 });
  });
  await p.page.click('.keychip');
  await settle(p.page);
  await shoot(p.page, 'key-detective-proposal-result.png');
  await p.context.close();

  p = await open(1);
  await p.page.evaluate(() => { TVRMock.automate({ keymode: 0, key: 7, scale: 3 }); TVRMock.call('keyAction', ['listen']); });
  await p.page.waitForTimeout(1500);
  await p.page.click('.keychip');
  await settle(p.page);
  await shoot(p.page, 'key-detective-manual-listening.png');
  await p.page.evaluate(() => T.P.Pop.closeAll());
  await p.page.evaluate(() => TVRHero.parts.tour.start());
  await settle(p.page);
  await shoot(p.page, 'tour-1.png');
  await p.page.click('.tour-bubble');
  await p.page.click('.tour-bubble');
  await p.page.click('.tour-bubble');
  await settle(p.page);
  await shoot(p.page, 'tour-4.png');
  await p.context.close();

  const v = await openPage(br.browser, srv.base + '/plugin.html', { goto: false });
  // the page without its entry module: nothing boots, the boot veil stays
  await v.page.route('**/main.js', (route) => route.fulfill({ status: 200, contentType: 'application/javascript', body: '' }));
  await v.page.goto(srv.base + '/plugin.html');
  await settle(v.page);
  await shoot(v.page, 'boot-veil.png');
  await v.context.close();
});

// The console in every trim, each with its knob design, the knobs spread over their travel
// (DRIVE at the top shows the heat and MIX at 0 the start of travel); shot at twice the size.
test('screenshots of the console: one per trim and knob design, the knob menu, a learn, the singer popover', async () => {
  const p = await openSharp();
  const pg = p.page;
  await settle(pg);
  const spread = { mix: 0, spread: 0.2, humanize: 0.4, tone: 0.55, air: 0.7, glide: 0.85, duck: 0.93, drive: 1 };
  const clip = { x: 0, y: 361, width: 980, height: 116 };
  const shows = Array.from({ length: 15 }, (_, i) => i).concat([15, 25, 35, 45]);
  for (const k of shows) {
    await pg.evaluate((i) => TVRMock.call('loadPreset', [i]), k);
    await pg.waitForFunction((i) => TVRHero.parts.console.state().show === i && !document.querySelector('.console.dim'), k);
    await pg.evaluate((v) => TVRMock.automate(v), spread);
    await pg.waitForTimeout(250);
    const s = await pg.evaluate(() => TVRHero.parts.console.state());
    const file = shotPath(`console-${String(k + 1).padStart(2, '0')}-${s.trim}-${s.design}.png`);
    await pg.screenshot({ path: file, clip });
    assert.ok(fs.statSync(file).size > 10000, file);
  }
  // every design at five values, drawn by the page itself
  await pg.evaluate(() => {
    const box = document.createElement('div');
    box.id = 'design-sheet';
    box.style.cssText = 'position:absolute;left:0;top:0;z-index:999;background:#3a3630;padding:6px;display:grid;grid-template-columns:repeat(10,62px);gap:4px';
    for (const d of T.Art.all('designs')) {
      for (const v of [0, 0.25, 0.5, 0.75, 1]) {
        const c = document.createElement('canvas');
        c.width = 56; c.height = 56;
        c.style.cssText = 'width:56px;height:56px;image-rendering:pixelated';
        const ctx = c.getContext('2d');
        const img = ctx.createImageData(56, 56);
        T.Knobs.render(d, v, '#e8c26a', img.data);
        ctx.putImageData(img, 0, 0);
        box.appendChild(c);
      }
    }
    document.body.appendChild(box);
  });
  await pg.locator('#design-sheet').screenshot({ path: shotPath('knob-designs.png') });
  await pg.evaluate(() => document.getElementById('design-sheet').remove());

  await pg.evaluate(() => TVRMock.call('loadPreset', [2]));
  await pg.waitForFunction(() => TVRHero.parts.console.state().show === 2 && !document.querySelector('.console.dim'));
  const kb = await pg.locator('.kcol[data-k="2"] .khit').boundingBox();
  await pg.mouse.click(kb.x + 32, kb.y + 32, { button: 'right' });
  await settle(pg);
  await pg.evaluate(() => TVRMock.call('midiLearn', ['air']));
  await pg.waitForTimeout(300);
  await pg.screenshot({ path: shotPath('console-knob-menu-learning.png'), clip: { x: 0, y: 300, width: 980, height: 300 } });
  await pg.keyboard.press('Escape');
  await pg.evaluate(() => TVRHero.parts.console.openSinger(1));
  await settle(pg);
  await pg.screenshot({ path: shotPath('console-singer-popover-ronnie.png') });
  await pg.evaluate(() => TVRHero.parts.console.openSinger(5));
  await settle(pg);
  await pg.screenshot({ path: shotPath('console-singer-popover-big-lou.png') });
  assert.deepEqual(p.errors, []);
  await p.context.close();
});

// Writes a PNG made on the page (a data URL) under build/web-screenshots.
async function saveDataUrl(name, url) {
  const file = shotPath(name);
  fs.writeFileSync(file, Buffer.from(url.split(',')[1], 'base64'));
  assert.ok(fs.statSync(file).size > 10000, `${name} holds a picture`);
}

test('stage: a contact sheet of all 55 stills by bank, each bank at 3x, the cast and its tints, every scene on the page, the stage\'s states', async () => {
  const { page: pg, context, errors } = await open(1);
  await pg.evaluate(() => TVRMock.stop());
  // all 55 stills at 2x, five to a row: the fifteen factory shows, then each bank under its name;
  // then each group alone at 3x, two to a row, labelled with number, name, id and fps
  const GROUPS = [['THE FACTORY SHOWS', 0, 15], ['THE HORN SECTION', 15, 10], ['THE REVIVAL', 25, 10],
    ['THE MACHINE ROOM', 35, 10], ['THE AFTER PARTY', 45, 10]];
  const sheet = (groups, sc, cols) => pg.evaluate(({ groups, sc, cols }) => {
    const S = TVRHero.parts.stage, gap = 10, lab = 22, head = 40;
    const w = 380 * sc, h = 118 * sc;
    const rows = groups.map((g) => Math.ceil(g[2] / cols));
    const cv = document.createElement('canvas');
    cv.width = cols * (w + gap) + gap;
    cv.height = groups.length * head + rows.reduce((a, r) => a + r * (h + lab + gap), 0) + gap;
    const c = cv.getContext('2d');
    c.imageSmoothingEnabled = false;
    c.fillStyle = '#140c0e'; c.fillRect(0, 0, cv.width, cv.height);
    let y0 = gap;
    groups.forEach(([title, first, n], g) => {
      c.font = '28px VT323, "Tavrin Symbols"'; c.fillStyle = '#ffffff';
      c.fillText(title + ' · shows ' + (first + 1) + '–' + (first + n), gap, y0 + 28);
      y0 += head;
      c.font = '20px VT323, "Tavrin Symbols"'; c.fillStyle = '#e8c26a';
      for (let j = 0; j < n; j++) {
        const k = first + j, rec = S.composer.scene(k);
        const x = gap + (j % cols) * (w + gap), y = y0 + Math.floor(j / cols) * (h + lab + gap);
        c.fillText(String(k + 1).padStart(2, '0') + ' · ' + rec.name + ' · ' + rec.id + ' · ' + rec.fps + ' fps' + (rec.placeholder ? ' (stand-in)' : ''), x, y + 16);
        c.drawImage(S.still(k), x, y + lab, w, h);
      }
      y0 += rows[g] * (h + lab + gap);
    });
    return cv.toDataURL('image/png');
  }, { groups, sc, cols });
  await saveDataUrl('stage-stills.png', await sheet(GROUPS, 2, 5));
  for (const [g, group] of GROUPS.entries()) await saveDataUrl(`stage-stills-3x-${g}.png`, await sheet([group], 3, 2));
  // the cast: the drawings at full size, the stage sprites at 4x, and the four stage tints
  await saveDataUrl('stage-cast.png', await pg.evaluate(async () => {
    const S = TVRHero.parts.stage.sets, TINTS = ['lit', 'base', 'tired', 'dim'];
    const cv = document.createElement('canvas');
    cv.width = 6 * 210 + 10; cv.height = 450 + 4 * 450 + 20;
    const c = cv.getContext('2d');
    c.imageSmoothingEnabled = false;
    c.fillStyle = '#1a1013'; c.fillRect(0, 0, cv.width, cv.height);
    T.Cast.CAST.forEach((singer, i) => {
      c.save(); c.translate(10 + i * 210, 5);
      T.Cast.drawShapes(c, T.Cast.drawSinger(singer), 1);
      c.restore();
      TINTS.forEach((t, r) => c.drawImage(S.stage[t][i][0], 10 + i * 210 + 5, 460 + r * 450, 200, 440));
    });
    return cv.toDataURL('image/png');
  }));
  // each scene as the page shows it, overlay labels and drapes included: the factory scenes one
  // file each, each bank's ten on one sheet of page shots, two to a row
  const pageShots = [];
  for (let k = 0; k < 55; k++) {
    await pg.evaluate((x) => TVRMock.call('loadPreset', [x]), k);
    await pg.waitForFunction((x) => TVRHero.parts.stage.current() === x, k);
    await pg.waitForTimeout(500);
    const id = await pg.evaluate(() => TVRHero.parts.stage.composer.scene(TVRHero.parts.stage.current()).id);
    if (k < 15) await pg.locator('.stage').screenshot({ path: shotPath(`stage-${String(k + 1).padStart(2, '0')}-${id}.png`) });
    else pageShots.push([`${k + 1} · ${id}`, (await pg.locator('.stage').screenshot()).toString('base64')]);
  }
  for (let b = 0; b < 4; b++) {
    await saveDataUrl(`stage-bank-${b + 1}-page.png`, await pg.evaluate(async (shots) => {
      const imgs = await Promise.all(shots.map(([, png]) => { const im = new Image(); im.src = 'data:image/png;base64,' + png; return im.decode().then(() => im); }));
      const w = imgs[0].width, h = imgs[0].height, gap = 8, lab = 20;
      const cv = document.createElement('canvas');
      cv.width = 2 * (w + gap) + gap; cv.height = 5 * (h + lab + gap) + gap;
      const c = cv.getContext('2d');
      c.fillStyle = '#140c0e'; c.fillRect(0, 0, cv.width, cv.height);
      c.font = '18px VT323, "Tavrin Symbols"'; c.fillStyle = '#e8c26a';
      imgs.forEach((im, j) => {
        const x = gap + (j % 2) * (w + gap), y = gap + Math.floor(j / 2) * (h + lab + gap);
        c.fillText(shots[j][0], x, y + 15);
        c.drawImage(im, x, y + lab);
      });
      return cv.toDataURL('image/png');
    }, pageShots.slice(b * 10, b * 10 + 10)));
  }
  // states: the monitor, a preview, the spotlight, the curtain at its middle
  await pg.evaluate(() => TVRMock.call('loadPreset', [2]));
  await pg.waitForFunction(() => TVRHero.parts.stage.current() === 2);
  await pg.evaluate(() => {
    TVRMock.emit('tick', { notes: [72, 67, 64, -1, 55, 48], midi: 60, active: [true, true, true, false, true, true], meters: [0.5, 0.8, 0.3, 0, 0.6, 0.5] });
  });
  await pg.click('.mon-btn');
  await settle(pg);
  await pg.locator('.stage').screenshot({ path: shotPath('stage-monitor.png') });
  await pg.click('.mon-btn');
  await pg.evaluate(() => TVRHero.moments.preview(10));
  await settle(pg);
  await pg.locator('.stage').screenshot({ path: shotPath('stage-preview.png') });
  await pg.evaluate(() => TVRHero.moments.preview(-1));
  const box = await pg.locator('.stage-cv').boundingBox();
  await pg.mouse.click(box.x + (40 + 50 * 4 + 25) / 380 * box.width, box.y + box.height * 0.5);
  await settle(pg);
  await shoot(pg, 'stage-spotlight.png');
  await pg.mouse.click(box.x + (40 + 50 * 4 + 25) / 380 * box.width, box.y + box.height * 0.5);
  await pg.evaluate(() => TVRHero.parts.stage.curtain(4000));
  await pg.waitForTimeout(1800);
  await pg.locator('.stage').screenshot({ path: shotPath('stage-curtain.png') });
  assert.deepEqual(errors, []);
  await context.close();
});

// The showbill: the list in every tab (two shows signed, two saved), a search, a tag, a drag over
// the stage, the preset window on a bank show with the modified dot, SAVE with its ticket, the
// name field refusing a name and accepting one, and the printed stub as "saveStub" receives it.
test('screenshots of the showbill: each tab, search and tag, a drag, the preset window, SAVE and a printed stub', async () => {
  const { page: pg, context, errors } = await open(1, { ui: { intro: false } });
  await pg.evaluate(() => Promise.all([TVRMock.call('savePreset', ['Late Show']), TVRMock.call('savePreset', ['Sunday Best (take 2)'])]));
  const openList = async () => {
    await pg.click('.pwin .pbtn');
    await pg.waitForFunction(() => T.P.Pop.current() === 'bill' && document.querySelector('.pop-bill .sb-card'));
  };
  await openList(pg);
  await pg.waitForFunction(() => !document.querySelector('.pop-bill .sb-card.developing'), null, { timeout: 20000 });
  for (const k of [4, 11]) {
    await pg.hover(`.pop-bill .sb-card[data-k="${k}"] .sb-still`);
    await pg.click(`.pop-bill .sb-card[data-k="${k}"] .sb-pen`);
  }
  await pg.keyboard.press('Escape');
  await openList();
  for (const tab of ['all', 'signed', 'factory', 'mine', 'hornsection', 'revival', 'machineroom', 'afterparty']) {
    await pg.click(`.pop-bill .sb-tab[data-tab="${tab}"]`);
    await pg.waitForFunction(() => !document.querySelector('.pop-bill .sb-card.developing'), null, { timeout: 20000 });
    await pg.waitForTimeout(900); // the cards' entrance
    await pg.mouse.move(975, 637);
    await shoot(pg, `showbill-${tab}.png`);
  }
  await pg.click('.pop-bill .sb-tab[data-tab="all"]');
  await pg.fill('.pop-bill .sb-search', 'tape');
  await pg.waitForTimeout(300);
  await shoot(pg, 'showbill-search-tape.png');
  await pg.fill('.pop-bill .sb-search', '');
  await pg.click('.pop-bill .sb-chip[data-tag="CHOIR"]');
  await pg.hover('.pop-bill .sb-card[data-k="8"] .sb-still');
  await pg.waitForTimeout(500);
  await shoot(pg, 'showbill-tag-choir-hover-preview.png');
  await pg.click('.pop-bill .sb-chip[data-tag="CHOIR"]');
  // a still dragged over the stage
  const card = await pg.locator('.pop-bill .sb-card[data-k="6"] .sb-still').boundingBox();
  await pg.mouse.move(card.x + 60, card.y + 40);
  await pg.mouse.down();
  await pg.mouse.move(card.x + 20, card.y + 20, { steps: 4 });
  await pg.mouse.move(420, 200, { steps: 6 });
  await pg.waitForTimeout(200);
  await shoot(pg, 'showbill-drag-over-stage.png');
  await pg.mouse.move(900, 620, { steps: 3 });
  await pg.mouse.up();
  await pg.keyboard.press('Escape');

  // the preset window: a bank show, a favourite, modified
  await pg.evaluate(() => TVRMock.call('loadPreset', [11]));
  await pg.waitForFunction(() => TVRHero.parts.showbill.current() === 11);
  await pg.evaluate(() => TVRMock.automate({ mix: 0.12 }));
  await pg.waitForFunction(() => !document.querySelector('.pwin .pdot').hidden);
  await pg.waitForTimeout(400);
  await pg.screenshot({ path: shotPath('preset-window-favourite-modified.png'), clip: { x: 280, y: 0, width: 500, height: 56 } });
  await pg.evaluate(() => TVRMock.call('loadPreset', [37]));
  await pg.waitForFunction(() => TVRHero.parts.showbill.current() === 37);
  await pg.waitForTimeout(600);
  await pg.screenshot({ path: shotPath('preset-window-bank.png'), clip: { x: 280, y: 0, width: 500, height: 56 } });

  // SAVE: the ticket, the name field with a refused name, a saved one
  await pg.evaluate(() => TVRMock.call('loadPreset', [8]));
  await pg.waitForFunction(() => TVRHero.parts.showbill.current() === 8);
  await pg.waitForTimeout(400);
  await pg.click('.save');
  await pg.waitForFunction(() => document.querySelector('.pop-save .tk-no'));
  await settle(pg);
  await shoot(pg, 'save-popover.png');
  await pg.click('.pop-save .sv-save');
  await pg.fill('.pop-save .sv-name', 'CON');
  await pg.press('.pop-save .sv-name', 'Enter');
  await settle(pg);
  await shoot(pg, 'save-name-refused.png');
  await pg.fill('.pop-save .sv-name', 'Choir Practice');
  await pg.press('.pop-save .sv-name', 'Enter');
  await pg.waitForFunction(() => document.querySelector('.pop-save .sv-msg').textContent.startsWith('SAVED'));
  await pg.waitForTimeout(1500); // the confetti settles
  await shoot(pg, 'save-saved.png');
  await pg.click('.pop-save .sv-print');
  await pg.waitForFunction(() => TVRMock.lastStub && document.querySelector('.pop-save .sv-print').textContent === 'STUB SAVED \u2713', null, { timeout: 15000 });
  await saveDataUrl('stub-printed.png', await pg.evaluate(() => TVRMock.lastStub.data));
  await pg.waitForTimeout(1500);
  await shoot(pg, 'save-stub-printed.png');
  assert.deepEqual(errors, []);
  await context.close();
});

// The intro at a few moments of its 4.2 s, and the stage effects each under its condition, at
// twice the size (the stage box clipped from the page).
test('screenshots of the intro and the stage effects', async () => {
  const p = await openPage(br.browser, srv.base + '/plugin.html', {
    init: [{ fn: () => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify({})); } }]
  });
  const pg = p.page;
  await pg.waitForFunction(() => window.TVRHero, null, { timeout: 10000 });
  await exposeModules(pg);
  for (const t of [0.2, 0.9, 1.6, 2.5, 3.1, 3.6, 4.0]) {
    await pg.waitForFunction((t) => T.intro.introTime() >= t, t, { timeout: 10000 });
    await pg.screenshot({ path: shotPath(`intro-${t.toFixed(1)}s.png`) });
  }
  await pg.waitForFunction(() => TVRIntro.done && !document.querySelector('.intro'), null, { timeout: 5000 });
  await p.context.close();

  const q = await openSharp();
  const sp = q.page;
  await settle(sp);
  await sp.evaluate(() => {
    TVRMock.stop();
    window.__tick = (extra) => TVRMock.emit('tick', Object.assign({ lead: 0, notes: [-1, -1, -1, -1, -1, -1],
      active: [true, true, true, true, true, true], meters: [0.3, 0.3, 0.3, 0.3, 0.3, 0.3], gliding: [false, false, false, false, false, false],
      show: 0, bpm: 120, playing: true }, extra));
    window.__draws = (n) => new Promise((res) => {
      const st = TVRHero.parts.stage.stats, want = st.draws + n;
      const w = () => (st.draws >= want ? requestAnimationFrame(() => res()) : requestAnimationFrame(w)); w();
    });
    window.__show = (k) => { if (TVRHero.parts.stage.current() !== k) TVRMock.call('loadPreset', [k]);
      return new Promise((res) => { const w = () => (TVRHero.parts.stage.current() === k ? setTimeout(res, 400) : setTimeout(w, 20)); w(); }); };
  });
  const clip = await sp.locator('.stage').boundingBox();
  const states = [
    ['chase', 2, '__tick({ lead: 0.95 }); await __draws(6)'],
    ['idle-sweep', 2, 'TVRHero.store.ui.idle = true; __tick({}); await __draws(14)'],
    ['glints-and-bend-dust', 2, 'TVRHero.store.ui.idle = false; for (let i = 0; i < 3; i++) { __tick({ gliding: [true, true, true, true, true, true] }); await __draws(1); }'],
    ['breath', 9, '__tick({}); await __draws(1); __tick({ notes: [60, 64, 67, 60, 55, 48] }); await __draws(3)'],
    ['rain', 13, 'await __draws(16)'],
    ['comet', 10, 'TVRHero.parts.fx.pixels.state.nextComet = 0; await __draws(4)'],
    ['bubbles-glide-0', 11, 'TVRMock.automate({ glide: 0 }); await __draws(6)'],
    ['bubbles-glide-1', 11, 'TVRMock.automate({ glide: 1 }); await __draws(12)'],
    ['flare', 0, '__tick({ show: 1, active: [true, true, true, true, true, true] }); await new Promise((r) => setTimeout(r, 2200))'],
    ['chase-scene-sign', 0, 'TVRHero.parts.stage.flashSign("TAVRIN", 20000); __tick({ lead: 0.95 }); await __draws(8)']
  ];
  for (const [name, show, how] of states) {
    await sp.evaluate(async ({ show, how }) => {
      await __show(show);
      TVRHero.parts.fx.pixels.reset();
      __tick({});
      await eval('(async () => { ' + how + '; })()');
    }, { show, how });
    const file = shotPath(`fx-${name}.png`);
    await sp.screenshot({ path: file, clip });
    assert.ok(fs.statSync(file).size > 10000, file);
  }
  // the note tag over EARL, singing C4
  await sp.evaluate(async () => { await __show(2); __tick({ notes: [72, 67, 64, 60, 55, 48] }); });
  await sp.mouse.move(clip.x + (40 + 50 * 3 + 25) / 380 * clip.width, clip.y + clip.height * 0.6);
  await sp.waitForTimeout(200);
  await sp.screenshot({ path: shotPath('fx-note-tag.png'), clip });
  assert.deepEqual(q.errors, []);
  await q.context.close();
});

// The strip in each of the fifteen skins (shot at twice the size), each show in a different state
// so the shots together show every diorama's looks: engines (three of them bank engines), crowds
// from a handful to a full house with lighters, every chorus and the outro's confetti, the
// soundcheck recording, looping and waiting to loop, the night from 9 PM to 3 AM, the Showstopper
// idle, held and falling. Then the engine list, open.
test('screenshots of the strip: one per skin, the engine list', async () => {
  const p = await openSharp();
  const pg = p.page;
  await settle(pg);
  await pg.evaluate(() => TVRMock.stop());
  const clip = { x: 0, y: 469, width: 980, height: 166 };
  const levels = Array.from({ length: 32 }, (_, j) => (j < 26 ? 0.25 + 0.6 * Math.abs(Math.sin(j * 1.7)) : 0));
  for (let k = 0; k < 15; k++) {
    await pg.evaluate((i) => TVRMock.call('loadPreset', [i]), k);
    await pg.waitForFunction((i) => TVRHero.parts.stage.current() === i && !TVRHero.root.classList.contains('show-changing'), k);
    await pg.evaluate(([i, lv]) => {
      const looping = i % 3 === 1, waiting = i % 3 === 2;
      TVRMock.automate({ engine: [7, 12, 2, 10, 16, 5, 9, 19, 15, 0, 11, 21, 3, 8, 14][i], crowd: 6 + Math.round(i * 30 / 14),
        encore: i % 4, ceiling: i % 3, loop: looping || waiting ? 1 : 0, cue: i % 3, wear: i / 14, show: i % 5 === 4 ? 1 : 0 });
      TVRMock.emit('tick', {
        active: [0, 1, 2, 3, 4, 5].map((s) => [2, 3, 1, 4, 0, 5].indexOf(s) < [2, 4, 6, 6][i % 4]),
        show: i % 5 === 4 ? 0.92 : i % 5 === 3 ? 0.4 : 0,
        sc: { bar: 26, looping, loopBar: looping ? 19 : 0, phase: 0.4, cues: i === 0 ? [-1, -1, -1] : [19, 7, i % 2 ? -1 : 23], levels: lv }
      });
    }, [k, levels]);
    await pg.waitForTimeout(900);
    const id = await pg.evaluate(() => TVRHero.parts.strip.bay().skin.id);
    const file = shotPath(`strip-${String(k + 1).padStart(2, '0')}-${id}.png`);
    await pg.screenshot({ path: file, clip });
    assert.ok(fs.statSync(file).size > 10000, file);
  }
  await pg.evaluate(() => { TVRMock.automate({ show: 0, engine: 13 }); TVRMock.emit('tick', { show: 0 }); });
  await pg.locator('.dio-name').click();
  await settle(pg);
  await pg.screenshot({ path: shotPath('strip-engine-list.png'), clip: { x: 0, y: 200, width: 980, height: 442 } });
  assert.deepEqual(p.errors, []);
  await p.context.close();
});
