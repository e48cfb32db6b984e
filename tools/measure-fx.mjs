// Measures what the stage effects cost the page on the mock: Chromium's DevTools performance
// metrics (ScriptDuration, and all main-thread tasks) over a stretch of seconds, with the effects
// on and off, idle (the mock stopped: nothing but the stage's own animation) and ticking (the
// mock's simulated singer), on the `tv` stage and on the three scenes with the busiest effects.
// On and off runs alternate, so a busy machine weighs on both alike; beside them the effects' own
// script time (the passes and the 30 Hz steps, timed inside the page), which a busy machine
// disturbs far less. Prints a table; checks nothing.
// Usage: npm run perf:fx [-- seconds]
import fs from 'node:fs';
import { startServer, launch, openPage, booted, shotPath } from '../tests/web/browser.mjs';

const SECONDS = Number(process.argv[2] || 8);
const SHOWS = [[2, 'tv stage'], [13, 'haunt (rain)'], [11, 'aqua (bubbles)'], [9, 'winter (breath)']];
const srv = await startServer();
const br = await launch();
const lines = [`script time on the mock, ${SECONDS} s per run (% of one core: script / all main-thread tasks)`];
try {
  for (const [show, label] of SHOWS) {
    for (const ticking of [false, true]) {
      const row = {};
      for (const on of [true, false]) {
        const { page, context } = await openPage(br.browser, srv.base + '/plugin.html', {
          init: () => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify({ intro: false })); }
        });
        await booted(page);
        // the stills are built in slices after boot: measure once they are done
        await page.waitForFunction(() => T.Stage.stats && T.Stage.stats.stills.doneAt > 0, null, { timeout: 30000 });
        await page.evaluate((k) => TVRMock.call('loadPreset', [k]), show);
        if (!ticking) await page.evaluate(() => TVRMock.stop());
        await page.evaluate((v) => TVRHero.parts.fx.enabled(v), on);
        await page.waitForTimeout(1000);
        const cdp = await context.newCDPSession(page);
        await cdp.send('Performance.enable', { timeDomain: 'timeTicks' });
        const read = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
        const own = () => page.evaluate(() => Object.assign({}, TVRHero.parts.fx.stats));
        const a = await read(), oa = await own();
        await page.waitForTimeout(SECONDS * 1000);
        const b = await read(), ob = await own();
        const wall = b.Timestamp - a.Timestamp;
        row[on ? 'on' : 'off'] = `${((b.ScriptDuration - a.ScriptDuration) / wall * 100).toFixed(2)} / ${((b.TaskDuration - a.TaskDuration) / wall * 100).toFixed(2)}`;
        if (on) {
          row.own = `effects' own script ${((ob.passMs - oa.passMs + ob.domMs - oa.domMs) / wall / 10).toFixed(3)} % ` +
            `(${((ob.passes - oa.passes) / wall).toFixed(1)} passes/s, ${((ob.passMs - oa.passMs) / Math.max(1, ob.passes - oa.passes)).toFixed(3)} ms each)`;
        }
        await context.close();
      }
      const line = `${label.padEnd(16)} ${ticking ? 'ticking' : 'idle   '}  effects on ${row.on.padEnd(14)} off ${row.off.padEnd(14)} ${row.own}`;
      console.log(line);
      lines.push(line);
    }
  }
} finally {
  await br.close();
  await srv.close();
}
fs.writeFileSync(shotPath('performance-fx.txt'), lines.join('\n') + '\n');
