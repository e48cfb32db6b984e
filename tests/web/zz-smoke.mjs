import { startServer, launch, openPage, booted } from './browser.mjs';
import fs from 'node:fs';
const srv = await startServer(); const br = await launch();
try {
  const p = await openPage(br.browser, srv.base + '/plugin.html', { init: () => { localStorage.setItem('tvr.tour','1'); localStorage.setItem('tvrmock.ui', JSON.stringify({intro:false})); } });
  await booted(p.page);
  await p.page.evaluate(() => TVRMock.call('loadPreset', [8]));
  await p.page.waitForTimeout(800);
  await p.page.click('.save');
  await p.page.click('.sv-print');
  await p.page.waitForFunction(() => TVRMock.lastStub, null, {timeout: 10000});
  await p.page.waitForTimeout(300);
  const d = await p.page.evaluate(() => TVRMock.lastStub.data);
  fs.writeFileSync('/tmp/sbt/stub.png', Buffer.from(d.split(',')[1], 'base64'));
  await p.page.screenshot({ path: '/tmp/sbt/save2.png' });
  await p.page.click('.pbtn');
  await p.page.waitForTimeout(800);
  await p.page.screenshot({ path: '/tmp/sbt/list2.png' });
  console.log(p.errors, p.logs.filter(l => !l.startsWith('log')).slice(0, 20), await p.page.evaluate(() => TVRMock.lastStub.name));
} finally { await br.close(); await srv.close(); }
