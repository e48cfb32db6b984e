// Makes the page's symbol font "tvr-symbols.woff2": the characters beyond ASCII that the
// page's files use (◀ ▶ ☆ ★ ✦ → ✓ ⚠ ✕ ● ■ ◉ and the like), cut from Debian's DejaVu Sans, so
// that no glyph the page shows comes from whatever fonts the system has installed.
// The build runs it (cmake/WebResources.cmake) and the page server calls it (tools/serve-ui.mjs).
// Usage: node tools/symbol-font.mjs OUT.woff2
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import subsetFont from 'subset-font';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..');
export const SOURCE_FONT = process.env.TVR_SYMBOL_SOURCE || '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
export const SYMBOL_FONT_NAME = 'tvr-symbols.woff2';

// Symbols the views are known to need even before their code is written.
const ALWAYS = '◀▶☆★✦→←↑↓✓⚠✕●○■□◉↻·—–…−×¢°“”‘’♪♫♥▲▼';

export function pageSourceFiles(webDir = path.join(repoRoot, 'web')) {
  const out = [];
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir).sort()) {
      const full = path.join(dir, name);
      if (fs.statSync(full).isDirectory()) walk(full);
      else if (/\.(js|html|css)$/.test(name)) out.push(full);
    }
  };
  walk(webDir);
  return out;
}

// Every character above ASCII that the page's files hold, written or escaped.
export function pageCharacters(files = pageSourceFiles()) {
  const set = new Set([...ALWAYS]);
  for (const f of files) {
    const text = fs.readFileSync(f, 'utf8');
    for (const ch of text) if (ch.codePointAt(0) > 0x7e) set.add(ch);
    for (const m of text.matchAll(/\\u\{([0-9a-fA-F]+)\}|\\u([0-9a-fA-F]{4})/g)) set.add(String.fromCodePoint(parseInt(m[1] || m[2], 16)));
    for (const m of text.matchAll(/&#x([0-9a-fA-F]+);|&#([0-9]+);/g)) set.add(String.fromCodePoint(m[1] ? parseInt(m[1], 16) : Number(m[2])));
  }
  for (const ch of [...set]) {
    const c = ch.codePointAt(0);
    if (c < 0xa0 || (c >= 0xfe00 && c <= 0xfe0f) || c === 0xfeff) set.delete(ch);
  }
  return [...set].sort((a, b) => a.codePointAt(0) - b.codePointAt(0)).join('');
}

export async function buildSymbolFont(files) {
  if (!fs.existsSync(SOURCE_FONT)) {
    throw new Error(`symbol font: ${SOURCE_FONT} is missing (Debian package fonts-dejavu-core; tools/bootstrap.sh installs it)`);
  }
  const chars = pageCharacters(files);
  return subsetFont(fs.readFileSync(SOURCE_FONT), chars, { targetFormat: 'woff2' });
}

// The same font for the page server, kept in the system's temporary folder under the hash of its
// characters and source font: cutting it takes a moment of CPU, and every test file starts a server.
export async function cachedSymbolFont() {
  const chars = pageCharacters();
  const key = crypto.createHash('sha256').update(chars).update(String(fs.statSync(SOURCE_FONT).mtimeMs)).digest('hex').slice(0, 16);
  const file = path.join(os.tmpdir(), `tvr-symbols-${key}.woff2`);
  try { return fs.readFileSync(file); } catch { /* not made yet */ }
  const font = Buffer.from(await subsetFont(fs.readFileSync(SOURCE_FONT), chars, { targetFormat: 'woff2' }));
  const tmp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, font);
  fs.renameSync(tmp, file);
  return font;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: node tools/symbol-font.mjs OUT.woff2');
    process.exit(2);
  }
  try {
    const font = await buildSymbolFont();
    const old = fs.existsSync(out) ? fs.readFileSync(out) : null;
    if (!old || !old.equals(font)) {
      fs.mkdirSync(path.dirname(out), { recursive: true });
      fs.writeFileSync(out + '.tmp', font);
      fs.renameSync(out + '.tmp', out);
    }
  } catch (e) {
    console.error(String(e && e.message ? e.message : e));
    process.exit(1);
  }
}
