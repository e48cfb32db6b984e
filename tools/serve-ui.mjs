// Serves the editor page on localhost for work in a browser against the mock engine.
// Lookup follows the plug-in's resource provider: the query and fragment are dropped and the
// path names a file by its path under web/ (or a mapped npm file, or the generated symbol font);
// a path with an empty, "." or ".." segment or a backslash names nothing, so nothing outside the
// page is ever served.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { cachedSymbolFont, SYMBOL_FONT_NAME } from './symbol-font.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..');
export const webDir = path.join(repoRoot, 'web');
const nodeModules = path.join(repoRoot, 'node_modules');

const MIME = {
  html: 'text/html', js: 'application/javascript', css: 'text/css', ttf: 'font/ttf',
  woff2: 'font/woff2', png: 'image/png', svg: 'image/svg+xml', json: 'application/json'
};

export function mimeFor(name) {
  const dot = name.lastIndexOf('.');
  const ext = (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
  return MIME[ext] || 'application/octet-stream';
}

// The page's own files: everything under web/ but the asset manifest, READMEs and dot files
// (the same rule as cmake/WebResources.cmake), as paths relative to web/.
export function pageFiles(dir = webDir) {
  const out = [];
  const walk = (d) => {
    for (const name of fs.readdirSync(d).sort()) {
      const full = path.join(d, name);
      if (fs.statSync(full).isDirectory()) { walk(full); continue; }
      if (name === 'tvr-assets.json' || name.startsWith('.') || name.startsWith('README')) continue;
      out.push(path.relative(dir, full));
    }
  };
  walk(dir);
  return out;
}

// Served path -> absolute path (or GENERATED): the page's own files by their path under web/, the
// generated symbol font and the npm files mapped by web/tvr-assets.json.
export const GENERATED = Symbol('generated');
export const SYMBOL_FONT_PATH = 'fonts/' + SYMBOL_FONT_NAME;
export function fileTable() {
  const table = new Map();
  const add = (served, where) => {
    if (table.has(served)) throw new Error(`two page files are both served as ${served}`);
    table.set(served, where);
  };
  for (const rel of pageFiles()) add(rel.split(path.sep).join('/'), path.join(webDir, rel));
  add(SYMBOL_FONT_PATH, GENERATED);
  const assets = JSON.parse(fs.readFileSync(path.join(webDir, 'tvr-assets.json'), 'utf8'));
  for (const [served, source] of Object.entries(assets)) add(served, path.join(nodeModules, source));
  return table;
}

let symbolFont = null;
// memo: a map of files read before (the tests' servers keep what they served; the one of npm run ui
// reads every request afresh, so an edit shows on reload).
function readServed(file, done, memo) {
  if (file !== GENERATED) {
    if (memo && memo.has(file)) { done(null, memo.get(file)); return; }
    fs.readFile(file, (err, data) => {
      if (!err && memo) memo.set(file, data);
      done(err, data);
    });
    return;
  }
  symbolFont = symbolFont || cachedSymbolFont();
  symbolFont.then((b) => done(null, b), (e) => { symbolFont = null; done(e); });
}

export function resolveRequest(table, url) {
  let p = url.split('?')[0].split('#')[0];
  try { p = decodeURIComponent(p); } catch { return null; }
  if (p.startsWith('/')) p = p.slice(1);
  if (!p) p = 'plugin.html';
  if (p.includes('\\') || p.split('/').some((s) => s === '' || s === '.' || s === '..')) return null;
  return table.has(p) ? { name: p, file: table.get(p) } : null;
}

// extra: optional map of exact request paths to { type, body } used by the browser tests;
// keep: keep the files in memory once read (the tests).
export function createServer({ extra = {}, keep = false } = {}) {
  const table = fileTable();
  const memo = keep ? new Map() : null;
  return http.createServer((req, res) => {
    const url = req.url || '/';
    const bare = url.split('?')[0];
    if (extra[bare]) {
      res.writeHead(200, { 'Content-Type': extra[bare].type || 'text/html', 'Cache-Control': 'no-store' });
      res.end(extra[bare].body);
      return;
    }
    const hit = resolveRequest(table, url);
    if (!hit) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    readServed(hit.file, (err, data) => {
      if (err) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('not found');
        return;
      }
      // the tests' pages may keep what they loaded (the files do not change during a run)
      res.writeHead(200, { 'Content-Type': mimeFor(hit.name), 'Cache-Control': memo ? 'max-age=3600, immutable' : 'no-store' });
      res.end(data);
    }, memo);
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const arg = process.argv.indexOf('--port');
  const port = Number(arg > 0 ? process.argv[arg + 1] : process.env.PORT || 8980);
  createServer().listen(port, '127.0.0.1', () => {
    console.log(`Tavrin page (mock engine): http://127.0.0.1:${port}/plugin.html`);
  });
}
