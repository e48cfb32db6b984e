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

export async function startServer(extra) {
  const server = createServer({ extra });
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

// Opens the page in a new context; errors on the page are collected for the test to check.
export async function openPage(browser, url, opts = {}) {
  const context = await browser.newContext({
    viewport: opts.viewport || { width: 980, height: 642 },
    reducedMotion: opts.reducedMotion || 'no-preference',
    deviceScaleFactor: opts.deviceScaleFactor || 1
  });
  const page = await context.newPage();
  const errors = [];
  const logs = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => logs.push(`${m.type()}: ${m.text()}`));
  if (opts.init) for (const s of [].concat(opts.init)) await page.addInitScript(s.fn || s, s.arg);
  if (opts.goto !== false) await page.goto(url);
  return { page, context, errors, logs };
}

export async function booted(page) {
  await page.waitForFunction(() => window.TVRHero && window.TVRMock && window.TVRMock.frontendReadyAt, null, { timeout: 10000 });
}

export function shotPath(name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  return path.join(SHOTS, name);
}
