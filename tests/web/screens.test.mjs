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
