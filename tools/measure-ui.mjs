// Measures the page's script time on the mock engine: Chromium's DevTools
// performance metrics (ScriptDuration) over 10 s with the page idle, then with
// each popover open. Prints the share of one core and fails above 10 %.
// Usage: npm run perf
import fs from 'node:fs';
import { startServer, launch, openPage, booted, shotPath } from '../tests/web/browser.mjs';

const LIMIT = 0.10;
const SECONDS = 10;
const srv = await startServer();
const br = await launch();
const lines = [];
let worst = 0;
try {
  const scenes = [['page', null], ['Key Detective open', '.keychip'], ['Settings open', '.gear'],
    ['singer popover open', () => TVRHero.parts.console.openSinger(0)],
    ['console moving (MIX and DRIVE at the top: glint, sparkle, heat)', () => TVRMock.automate({ mix: 1, drive: 1 })]];
  for (const [label, opener] of scenes) {
    const { page, context } = await openPage(br.browser, srv.base + '/plugin.html', { init: () => localStorage.setItem('tvr.tour', '1') });
    await booted(page);
    if (typeof opener === 'function') await page.evaluate(opener);
    else if (opener) await page.click(opener);
    await page.waitForTimeout(1500);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable', { timeDomain: 'timeTicks' });
    const read = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const a = await read();
    await page.waitForTimeout(SECONDS * 1000);
    const b = await read();
    const wall = b.Timestamp - a.Timestamp;
    const script = (b.ScriptDuration - a.ScriptDuration) / wall;
    const tasks = (b.TaskDuration - a.TaskDuration) / wall;
    worst = Math.max(worst, script);
    const line = `${label}: script ${(script * 100).toFixed(2)} % of one core, all main-thread tasks ${(tasks * 100).toFixed(2)} %, over ${wall.toFixed(1)} s`;
    console.log(line);
    lines.push(line);
    await context.close();
  }
} finally {
  await br.close();
  await srv.close();
}
fs.writeFileSync(shotPath('performance.txt'), lines.join('\n') + '\n');
if (worst >= LIMIT) {
  console.error(`page script time ${(worst * 100).toFixed(2)} % is above ${LIMIT * 100} %`);
  process.exit(1);
}
