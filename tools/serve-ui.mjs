// Serves the editor page on localhost for work in a browser against the mock engine.
// Lookup follows the plug-in's resource provider: the query and every directory part
// of the path are dropped and the bare file name is looked up, so a page that works
// here asks for its files the way the plug-in can answer.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildSymbolFont, SYMBOL_FONT_NAME } from './symbol-font.mjs';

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

// The naming rule of web/README.md: a page file's name is its folder's stem ("tvr-stage"), alone or
// followed by "-" and lower-case words; the art data files keep their fixed names in their folders;
// and no name is used twice anywhere in the tree. Returns the broken rules as readable lines.
export const FOLDER_STEM = {
  '': 'tvr', art: 'tvr-art', shell: 'tvr-shell', stage: 'tvr-stage', 'stage/scenes': 'tvr-scene',
  console: 'tvr-console', showbill: 'tvr-showbill', strip: 'tvr-strip', fx: 'tvr-fx'
};
export const FIXED_NAMES = {
  'plugin.html': '', 'cast.js': 'stage', 'engine.js': 'stage', 'vibes-a.js': 'stage/scenes',
  'vibes-b.js': 'stage/scenes', 'vibes-c.js': 'stage/scenes', 'vibes-packs.js': 'stage/scenes',
  'knobs.js': 'console', 'algos.js': 'art'
};
export function checkPageNames(relPaths) {
  const problems = [];
  const seen = new Map();
  const folderStems = Object.entries(FOLDER_STEM).filter(([d]) => d !== '').map(([, s]) => s);
  for (const rel of relPaths) {
    const name = path.basename(rel);
    const dir = path.dirname(rel) === '.' ? '' : path.dirname(rel).split(path.sep).join('/');
    if (seen.has(name)) problems.push(`${rel}: the name ${name} is already used by ${seen.get(name)}`);
    else seen.set(name, rel);
    if (dir === 'fonts') continue;
    if (Object.hasOwn(FIXED_NAMES, name)) {
      if (FIXED_NAMES[name] !== dir) problems.push(`${rel}: ${name} belongs in web/${FIXED_NAMES[name] ? FIXED_NAMES[name] + '/' : ''}`);
      continue;
    }
    const stem = FOLDER_STEM[dir];
    if (stem === undefined) { problems.push(`${rel}: web/${dir}/ is not a known folder (add it to the naming rule)`); continue; }
    const base = name.slice(0, name.indexOf('.') < 0 ? name.length : name.indexOf('.'));
    const wellFormed = /^[a-z0-9]+(-[a-z0-9]+)*\.[a-z0-9]+$/.test(name);
    const inFolder = base === stem || base.startsWith(stem + '-');
    // A file in web/ itself must not take a folder's stem and more words, or it could clash with that
    // folder's files (the bare stem, like tvr-shell.js, is caught by the duplicate check).
    const stolen = dir === '' && folderStems.some((s) => base.startsWith(s + '-'));
    if (!wellFormed || !inFolder || stolen) {
      problems.push(`${rel}: names in web/${dir ? dir + '/' : ''} are ${stem}[-<lower-case-words>].<ext>` +
        (stolen ? ' and must not start with a folder\'s stem' : ''));
    }
  }
  return problems;
}

// File name -> absolute path (or GENERATED): the page's own files, the generated symbol font
// and the mapped npm files. The plug-in serves files by bare name, so a name used twice is an error.
export const GENERATED = Symbol('generated');
export function fileTable() {
  const table = new Map();
  const add = (name, where) => {
    if (table.has(name)) throw new Error(`two page files are both named ${name}`);
    table.set(name, where);
  };
  const rels = pageFiles();
  const problems = checkPageNames(rels);
  if (problems.length) throw new Error('page file names:\n' + problems.join('\n'));
  for (const rel of rels) add(path.basename(rel), path.join(webDir, rel));
  add(SYMBOL_FONT_NAME, GENERATED);
  const assets = JSON.parse(fs.readFileSync(path.join(webDir, 'tvr-assets.json'), 'utf8'));
  for (const [served, source] of Object.entries(assets)) add(served.slice(served.lastIndexOf('/') + 1), path.join(nodeModules, source));
  return table;
}

let symbolFont = null;
function readServed(file, done) {
  if (file !== GENERATED) { fs.readFile(file, done); return; }
  symbolFont = symbolFont || buildSymbolFont();
  symbolFont.then((b) => done(null, b), (e) => { symbolFont = null; done(e); });
}

export function resolveRequest(table, url) {
  let p = url.split('?')[0];
  try { p = decodeURIComponent(p); } catch { return null; }
  if (p.startsWith('/')) p = p.slice(1);
  if (!p) p = 'plugin.html';
  const name = p.slice(p.lastIndexOf('/') + 1);
  return table.has(name) ? { name, file: table.get(name) } : null;
}

// extra: optional map of exact request paths to { type, body } used by the browser tests.
export function createServer({ extra = {} } = {}) {
  const table = fileTable();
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
      res.writeHead(200, { 'Content-Type': mimeFor(hit.name), 'Cache-Control': 'no-store' });
      res.end(data);
    });
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const arg = process.argv.indexOf('--port');
  const port = Number(arg > 0 ? process.argv[arg + 1] : process.env.PORT || 8980);
  createServer().listen(port, '127.0.0.1', () => {
    console.log(`Tavrin page (mock engine): http://127.0.0.1:${port}/plugin.html`);
  });
}
