// Measures the stage on the mock engine in Chromium: boot to the first stage frame, building the
// 55 stills (total, longest unit, longest slice of a frame), the cost of one composed frame for
// every show, and the page's script time over 10 s on the tv stage, on the factory scene that
// costs most per second, on the one that changes its picture most often and on the busiest scene
// of each bank (most pictures a second, then most script). Prints a table and writes
// build/web-screenshots/stage-performance.txt.
// Usage: npm run perf:stage
import fs from 'node:fs';
import { startServer, launch, openPage, booted, shotPath } from '../tests/web/browser.mjs';

const SECONDS = 10;
const LOADS = 5;
const srv = await startServer();
const br = await launch();
const lines = [];
const say = (l) => { console.log(l); lines.push(l); };
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const QUIET = { fn: () => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify({ intro: false })); } };
try {
  // boot and stills, over a few page loads
  const boots = [];
  for (let n = 0; n < LOADS; n++) {
    const { page, context } = await openPage(br.browser, srv.base + '/plugin.html', { init: [QUIET, {
      // watch the slice scheduler's frames while the stills are built
      fn: () => {
        window.__slices = [];
        import(new URL('core/slices.js', document.baseURI).href).then(({ slices }) => {
          const watch = () => { const f = slices.lastFrame(); if (f.units) __slices.push(f.ms); requestAnimationFrame(watch); };
          requestAnimationFrame(watch);
        });
      } }] });
    await booted(page);
    await page.waitForFunction(() => T.Stage.stats && T.Stage.stats.stills.doneAt > 0, null, { timeout: 30000 });
    boots.push(await page.evaluate(() => {
      const s = T.Stage.stats;
      return { first: s.stage.firstFrameAt, prepare: s.stage.prepareMs, stillsWall: s.stills.doneAt - s.stills.startedAt,
        stillsWork: s.stills.totalMs, maxUnit: s.stills.maxUnitMs, slowest: s.stills.slowest, units: s.stills.units,
        maxSlice: Math.max(...__slices), slices: __slices.length, each: s.stills.each, what: s.stills.what };
    }));
    await context.close();
  }
  const m = (k) => median(boots.map((b) => b[k]));
  say(`boot to the first stage frame: ${m('first').toFixed(0)} ms after navigation (median of ${LOADS}; sprite sets ${m('prepare').toFixed(0)} ms)`);
  say(`55 stills: ${m('stillsWall').toFixed(0)} ms from start to end, ${m('stillsWork').toFixed(1)} ms of work in ${m('units')} units over ${m('slices')} frames; ` +
    `longest unit ${m('maxUnit').toFixed(1)} ms, longest slice (a frame's units) ${m('maxSlice').toFixed(1)} ms`);
  say(`  slowest units: ${boots.map((b) => b.slowest + ' ' + b.maxUnit.toFixed(1)).join(', ')}`);
  // a unit's own cost is its shortest time over the loads (the others waited for the machine)
  const own = boots[0].each.map((_, u) => Math.min(...boots.map((b) => (b.each[u] === undefined ? Infinity : b.each[u]))));
  const sorted = [...own].sort((a, b) => b - a);
  say('  ' + own.map((v, u) => [v, boots[0].what[u]]).sort((a, b) => b[0] - a[0]).slice(0, 8).map((x) => x[1] + ' ' + x[0].toFixed(1)).join(', '));
  say(`  each unit's own cost (shortest over ${LOADS} loads): longest ${sorted[0].toFixed(1)} ms, then ${sorted.slice(1, 4).map((x) => x.toFixed(1)).join(', ')}; ` +
    `median ${median(own).toFixed(1)} ms; all ${own.length} together ${own.reduce((a, b) => a + b, 0).toFixed(0)} ms`);

  // one composed frame per show: the median over 24 frames of its own animation
  const { page, context } = await openPage(br.browser, srv.base + '/plugin.html', { init: [QUIET] });
  await booted(page);
  const cost = await page.evaluate(() => {
    const S = TVRHero.parts.stage, C = S.composer, cv = T.PXH.canvas(380, 118), ctx = cv.getContext('2d');
    const view = T.Stage.makeState();
    view.setMeters([0.5, 0.8, 0.3, 0.6, 0.5, 0.9]);
    return Array.from({ length: 55 }, (_, k) => {
      const rec = C.scene(k), times = [];
      for (let f = 0; f < 48; f++) {
        const t = performance.now();
        C.compose(ctx, k, view, 1000 + f, { cache: true });
        times.push(performance.now() - t);
      }
      times.sort((a, b) => a - b);
      return { k, id: rec.id, fps: rec.fps, pack: rec.pack || 0, ms: times[24], perSecond: times[24] * 8 };
    });
  });
  await context.close();
  say('one stage frame (median of 48 at the 8 Hz clock, Chromium on the mock):');
  for (const c of cost) say(`  ${String(c.k + 1).padStart(2, '0')} ${c.id.padEnd(10)} ${c.fps} fps  ${c.ms.toFixed(2)} ms a beat, ${c.perSecond.toFixed(1)} ms a second`);
  const factory = cost.filter((c) => !c.pack && c.id !== 'tv');
  const busiest = [...factory].sort((a, b) => b.perSecond - a.perSecond || b.fps - a.fps)[0];
  // the scene whose picture changes most often (the web view repaints per changed picture)
  const byPictures = (list) => [...list].sort((a, b) => b.fps - a.fps || b.perSecond - a.perSecond)[0];
  const fastest = byPictures(factory);
  say(`busiest factory scene by script: ${busiest.id} (show ${busiest.k + 1}); by pictures a second: ${fastest.id} (show ${fastest.k + 1}, ${fastest.fps} fps)`);
  const banks = [1, 2, 3, 4].map((b) => {
    const list = cost.filter((c) => c.pack === b), ms = list.map((c) => c.ms);
    return { b, list, top: byPictures(list), dearest: [...list].sort((x, y) => y.perSecond - x.perSecond)[0], min: Math.min(...ms), max: Math.max(...ms) };
  });
  for (const x of banks) {
    say(`bank ${x.b}: one beat ${x.min.toFixed(2)} ... ${x.max.toFixed(2)} ms; dearest by script ${x.dearest.id} (${x.dearest.perSecond.toFixed(1)} ms a second); ` +
      `busiest for the web view ${x.top.id} (show ${x.top.k + 1}, ${x.top.fps} fps, ${x.top.perSecond.toFixed(1)} ms a second)`);
  }

  for (const k of [...new Set([2, busiest.k, fastest.k, ...banks.map((x) => x.top.k)])]) {
    const { page: pg, context: cx } = await openPage(br.browser, srv.base + '/plugin.html', { init: [QUIET] });
    await booted(pg);
    await pg.evaluate((x) => TVRMock.call('loadPreset', [x]), k);
    await pg.waitForTimeout(3000);
    const cdp = await cx.newCDPSession(pg);
    await cdp.send('Performance.enable', { timeDomain: 'timeTicks' });
    const read = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((x) => [x.name, x.value]));
    const s0 = await pg.evaluate(() => ({ ...T.Stage.stats.stage }));
    const a = await read();
    await pg.waitForTimeout(SECONDS * 1000);
    const b = await read();
    const s1 = await pg.evaluate(() => ({ ...T.Stage.stats.stage }));
    const wall = b.Timestamp - a.Timestamp;
    say(`show ${k + 1} with the mock singing: script ${((b.ScriptDuration - a.ScriptDuration) / wall * 100).toFixed(2)} % of one core, ` +
      `all main-thread tasks ${((b.TaskDuration - a.TaskDuration) / wall * 100).toFixed(2)} %; the stage composed ${s1.composes - s0.composes} times ` +
      `(${((s1.composeMs - s0.composeMs) / Math.max(1, s1.composes - s0.composes)).toFixed(2)} ms each) and drew ${s1.draws - s0.draws} pictures in ${wall.toFixed(1)} s`);
    await cx.close();
  }
} finally {
  await br.close();
  await srv.close();
}
fs.writeFileSync(shotPath('stage-performance.txt'), lines.join('\n') + '\n');
