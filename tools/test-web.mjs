// Runs the web tests (node:test helpers and the Chromium browser tests) with HOME
// pointing at a fresh temporary folder, so nothing they start touches the real home.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tvr-test-home-'));
const files = process.argv.slice(2);
// Two test files at a time (TVR_TEST_JOBS sets another number): each drives its own Chromium, and
// the browser tests count time on the page's virtual clock, so a busy machine slows them without
// failing them; the few real-time checks keep margins for a loaded machine.
const jobs = Math.max(1, Number(process.env.TVR_TEST_JOBS) || 2);
const [major, minor] = process.versions.node.split('.').map(Number);
const concurrency = major > 20 || (major === 20 && minor >= 10) ? [`--test-concurrency=${jobs}`] : [];
const child = spawn(process.execPath, ['--test', ...concurrency, ...(files.length ? files : ['tests/web/'])], {
  cwd: root,
  stdio: 'inherit',
  env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache') }
});
child.on('exit', (code, signal) => {
  fs.rmSync(home, { recursive: true, force: true });
  process.exit(signal ? 1 : code);
});
