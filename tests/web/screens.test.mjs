// Pictures of the page for review, saved under build/web-screenshots.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startServer, launch, openPage, booted, shotPath } from './browser.mjs';

let srv, br;
before(async () => { srv = await startServer(); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

const settle = (pg) => pg.evaluate(() => document.fonts.ready).then(() => pg.waitForTimeout(400));

async function open(scale, extra = {}) {
  const ui = Object.assign({ scale }, extra.ui || {});
  const p = await openPage(br.browser, srv.base + '/plugin.html' + (extra.query || ''), {
    viewport: { width: Math.round(980 * scale), height: Math.round(642 * scale) },
    init: [{ fn: (u) => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify(u)); }, arg: ui }]
  });
  await booted(p.page);
  await settle(p.page);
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
  await p.page.evaluate(() => TVRPage.Pop.closeAll());
  await p.page.evaluate(() => TVRHero.startTour());
  await settle(p.page);
  await shoot(p.page, 'tour-1.png');
  await p.page.click('.tour-bubble');
  await p.page.click('.tour-bubble');
  await p.page.click('.tour-bubble');
  await settle(p.page);
  await shoot(p.page, 'tour-4.png');
  await p.context.close();

  const v = await openPage(br.browser, srv.base + '/plugin.html', { goto: false });
  await v.page.route('**/tvr-shell.js', (route) => route.fulfill({ status: 200, contentType: 'application/javascript', body: '' }));
  await v.page.goto(srv.base + '/plugin.html');
  await settle(v.page);
  await shoot(v.page, 'boot-veil.png');
  await v.context.close();
});

// The console in every trim, each with its knob design, the knobs spread over their travel
// (DRIVE at the top shows the heat and MIX at 0 the start of travel); shot at twice the size.
test('screenshots of the console: one per trim and knob design, the knob menu, a learn, the singer popover', async () => {
  const p = await openPage(br.browser, srv.base + '/plugin.html', {
    deviceScaleFactor: 2,
    init: [{ fn: () => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify({ intro: false })); } }]
  });
  const pg = p.page;
  await booted(pg);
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
    for (const d of TVRArt.all('designs')) {
      for (const v of [0, 0.25, 0.5, 0.75, 1]) {
        const c = document.createElement('canvas');
        c.width = 56; c.height = 56;
        c.style.cssText = 'width:56px;height:56px;image-rendering:pixelated';
        const ctx = c.getContext('2d');
        const img = ctx.createImageData(56, 56);
        TVRKnobs.render(d, v, '#e8c26a', img.data);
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
    const S = TVRHero.parts.stage.sets, T = ['lit', 'base', 'tired', 'dim'];
    const cv = document.createElement('canvas');
    cv.width = 6 * 210 + 10; cv.height = 450 + 4 * 450 + 20;
    const c = cv.getContext('2d');
    c.imageSmoothingEnabled = false;
    c.fillStyle = '#1a1013'; c.fillRect(0, 0, cv.width, cv.height);
    TVRCast.CAST.forEach((singer, i) => {
      c.save(); c.translate(10 + i * 210, 5);
      TVRCast.drawShapes(c, TVRCast.drawSinger(singer), 1);
      c.restore();
      T.forEach((t, r) => c.drawImage(S.stage[t][i][0], 10 + i * 210 + 5, 460 + r * 450, 200, 440));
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
  await pg.evaluate(() => TVRHero.stage.setPreview(10));
  await settle(pg);
  await pg.locator('.stage').screenshot({ path: shotPath('stage-preview.png') });
  await pg.evaluate(() => TVRHero.stage.setPreview(-1));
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
