// Serves the editor page on localhost for work in a browser against the mock engine.
// Lookup follows the plug-in's resource provider: the query and every directory part
// of the path are dropped and the bare file name is looked up, so a page that works
// here asks for its files the way the plug-in can answer.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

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

// File name -> absolute path: the page's own files plus the mapped npm files.
export function fileTable() {
  const table = new Map();
  for (const name of fs.readdirSync(webDir)) {
    const full = path.join(webDir, name);
    if (fs.statSync(full).isFile()) table.set(name, full);
  }
  const assets = JSON.parse(fs.readFileSync(path.join(webDir, 'tvr-assets.json'), 'utf8'));
  for (const [served, source] of Object.entries(assets)) {
    const name = served.slice(served.lastIndexOf('/') + 1);
    if (table.has(name)) throw new Error(`duplicate served file name ${name}`);
    table.set(name, path.join(nodeModules, source));
  }
  return table;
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
    fs.readFile(hit.file, (err, data) => {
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
