// Shared fixtures of the browser tests: the page server and Debian's Chromium
// driven by playwright-core, each test in a fresh context (fresh local storage).
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createServer, repoRoot } from '../../tools/serve-ui.mjs';

export const CHROMIUM = process.env.TVR_CHROMIUM || '/usr/bin/chromium';
export const SHOTS = path.join(repoRoot, 'build', 'web-screenshots');

const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// A test page that runs a module of the test's own (source, served at /<name>.js beside the page,
// so './core/views.js' and the like reach the page's modules) before the page's entry module:
// extra server entries for startServer, the page at /<name>.html.
export function probe(name, source) {
  const html = fs.readFileSync(path.join(repoRoot, 'web', 'plugin.html'), 'utf8');
  const main = '<script type="module" src="main.js"></script>';
  if (!html.includes(main)) throw new Error('plugin.html has no entry module to put the probe before');
  return {
    [`/${name}.html`]: { type: 'text/html', body: html.replace(main, `<script type="module" src="${name}.js"></script>\n${main}`) },
    [`/${name}.js`]: { type: 'application/javascript', body: source }
  };
}

export async function startServer(extra) {
  const server = createServer({ extra, keep: true });
  await new Promise((res) => server.listen(0, '127.0.0.1', res));
  const { port } = server.address();
  return { server, base: `http://127.0.0.1:${port}`, close: () => new Promise((res) => server.close(res)) };
}

// Chromium under a temporary HOME; playwright gives it a fresh, empty profile folder of its own.
export async function launch() {
  if (!fs.existsSync(CHROMIUM)) throw new Error(`Chromium not found at ${CHROMIUM} (Debian package "chromium"; or set TVR_CHROMIUM)`);
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tvr-web-'));
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ARGS.filter((a) => a !== '--headless'),
    headless: true,
    env: { ...process.env, HOME: home }
  });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(home, { recursive: true, force: true });
    }
  };
}

// Opens the page; errors on the page are collected for the test to check. Each page starts with
// empty browser storage (kept through its own reloads). Pages that run one after another share a
// browser context, so its HTTP cache serves the page's modules after the first load; a page that
// stays open beside others (opts.ownContext) or needs other device pixels gets a context of its own.
// opts.clock 'virtual': the page runs on a virtual clock that only advance(page, ms) moves.
const sharedContexts = new WeakMap();
const FRESH_STORAGE = () => {
  if (!sessionStorage.getItem('tvr-test-page')) { localStorage.clear(); sessionStorage.setItem('tvr-test-page', '1'); }
};
export async function openPage(browser, url, opts = {}) {
  if (opts.clock === 'virtual') url += (url.includes('?') ? '&' : '?') + 'clock=virtual';
  const viewport = opts.viewport || { width: 980, height: 642 };
  const reducedMotion = opts.reducedMotion || 'no-preference';
  const own = !!opts.ownContext || (opts.deviceScaleFactor || 1) !== 1;
  let context;
  if (own) context = await browser.newContext({ viewport, reducedMotion, deviceScaleFactor: opts.deviceScaleFactor || 1 });
  else {
    context = sharedContexts.get(browser);
    if (!context) { context = await browser.newContext({ viewport }); sharedContexts.set(browser, context); }
  }
  const page = await context.newPage();
  if (!own) {
    await page.setViewportSize(viewport);
    await page.emulateMedia({ reducedMotion });
  }
  const errors = [];
  const logs = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => logs.push(`${m.type()}: ${m.text()}`));
  await page.addInitScript(FRESH_STORAGE);
  if (opts.init) for (const s of [].concat(opts.init)) await page.addInitScript(s.fn || s, s.arg);
  if (opts.goto !== false) await page.goto(url);
  // the page's own "context": closing it closes the page (and a context of its own)
  const handle = {
    close: () => (own ? context.close() : page.close()),
    newCDPSession: (p) => context.newCDPSession(p)
  };
  return { page, context: handle, errors, logs };
}

// The page's modules the tests reach into, as window.T.<name> once the page has booted (the
// same module instances the page runs: a module is loaded once per page).
const MODULES = {
  P: 'core/widgets.js', U: 'core/util.js', PXH: 'art/px.js', E: 'stage/engine.js', Cast: 'stage/cast.js',
  tables: 'art/tables.js', kit: 'stage/scenes/kit.js', Knobs: 'console/knobs.js', intro: 'fx/intro.js', loop: 'core/loop.js',
  shell: 'shell/shell.js', hooks: 'core/hooks.js', slices: 'core/slices.js', views: 'core/views.js', state: 'stage/state.js',
  compose: 'stage/compose.js', stills: 'stage/stills.js', stageView: 'stage/view.js', FX: 'fx/pixels.js', schema: 'core/tick-schema.js'
};
export async function exposeModules(page) {
  await page.evaluate(async (mods) => {
    const T = {};
    for (const [k, p] of Object.entries(mods)) T[k] = await import(new URL(p, document.baseURI).href);
    T.Art = T.tables.Art;
    T.K = T.kit.K;
    const stage = T.stageView.stage;
    T.Stage = { makeState: T.state.makeState, makeComposer: T.compose.makeComposer, makeStills: T.stills.makeStills,
      stats: { stage: stage.stats, stills: stage.stillStats } };
    window.T = T;
  }, MODULES);
}

export async function booted(page) {
  await page.waitForFunction(() => window.TVRHero && window.TVRMock && window.TVRMock.frontendReadyAt, null, { timeout: 10000 });
  await exposeModules(page);
}

// Moves a page on the virtual clock on by ms of its time (timers, frames and the mock in order).
export async function advance(page, ms) {
  return page.evaluate((t) => TVRHero.clock.advance(t), ms);
}

// Runs fn(rgba, width, height, arg) in the page over a PNG (a Buffer, say a screenshot) decoded
// there; its answer.
export async function withPixels(page, png, fn, arg) {
  return page.evaluate(async ([b64, src, a]) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const x = c.getContext('2d');
    x.drawImage(img, 0, 0);
    return (0, eval)(src)(x.getImageData(0, 0, c.width, c.height).data, c.width, c.height, a);
  }, [png.toString('base64'), fn.toString(), arg]);
}

export function shotPath(name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  return path.join(SHOTS, name);
}
