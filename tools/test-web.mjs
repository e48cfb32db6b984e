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
// One test file at a time: each drives its own Chromium on a small machine.
const [major, minor] = process.versions.node.split('.').map(Number);
const serial = major > 20 || (major === 20 && minor >= 10) ? ['--test-concurrency=1'] : [];
const child = spawn(process.execPath, ['--test', ...serial, ...(files.length ? files : ['tests/web/'])], {
  cwd: root,
  stdio: 'inherit',
  env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache') }
});
child.on('exit', (code, signal) => {
  fs.rmSync(home, { recursive: true, force: true });
  process.exit(signal ? 1 : code);
});
