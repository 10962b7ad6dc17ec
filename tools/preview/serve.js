#!/usr/bin/env node
/* Serves built page folders on 127.0.0.1 so the faces can be opened in a browser.
     node tools/preview/serve.js FOLDER [--port N]
     node tools/preview/serve.js KEY=FOLDER KEY=FOLDER ... [--port N]
   Files are served by name, as the plug-in's resource table serves them. With one folder any
   folder part of the path is ignored and "/" is the page; with several, "/" lists them and each
   face is under "/KEY/". Prints the address once listening. */
'use strict';

const http = require('http');
const fs = require('fs');
const path = require('path');

// The same endings and types as the plug-in's resource provider.
const MIME = [
  ['.html', 'text/html'],
  ['.css', 'text/css'],
  ['.js', 'text/javascript'],
  ['.woff2', 'font/woff2'],
  ['.png', 'image/png'],
  ['.svg', 'image/svg+xml'],
  ['.jpg', 'image/jpeg'],
  ['.json', 'application/json']
];

function mimeFor(name) {
  const lower = name.toLowerCase();
  const hit = MIME.find(([end]) => lower.endsWith(end));
  return hit ? hit[1] : 'application/octet-stream';
}

/* The file name a request asks for: the text after the last "/", without a query. */
function fileNameOf(url) {
  let name = url.slice(url.lastIndexOf('/') + 1);
  const q = name.indexOf('?');
  if (q >= 0) name = name.slice(0, q);
  try { name = decodeURIComponent(name); } catch (e) { return null; }
  if (name === '') return 'index.html';
  if (name.includes('/') || name.includes('\\') || name === '.' || name === '..') return null;
  return name;
}

const TITLES = { lite: 'Lumenor Tandrel Lite', full: 'Lumenor Tandrel' };

/* The first page when several faces are served: a link to each. */
function listPage(keys) {
  const esc = (t) => String(t).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
  const items = keys.map((k) => `<li><a href="/${esc(k)}/">${esc(TITLES[k] || k)}</a></li>`).join('');
  return '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Kexon Audio \u2014 preview</title>' +
    '<style>body{font:15px sans-serif;background:#15110b;color:#efe7d4;margin:3em}a{color:#f1d9a0}li{margin:.6em 0}</style>' +
    `</head><body><h1>Faces</h1><ul>${items}</ul></body></html>`;
}

/* folders: one folder, or { KEY: folder, ... }. */
function serve(folders, port) {
  const many = typeof folders === 'object';
  const roots = many ? Object.fromEntries(Object.entries(folders).map(([k, f]) => [k, path.resolve(f)])) : null;
  const single = many ? null : path.resolve(folders);
  const server = http.createServer((req, res) => {
    const notFound = () => {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('Not found\n');
    };
    if (req.method !== 'GET' && req.method !== 'HEAD') return notFound();
    let root = single;
    if (many) {
      const url = req.url.split('?')[0];
      if (url === '/') {
        const page = Buffer.from(listPage(Object.keys(roots)));
        res.writeHead(200, { 'Content-Type': 'text/html', 'Content-Length': page.length, 'Cache-Control': 'no-store' });
        return res.end(req.method === 'HEAD' ? undefined : page);
      }
      const key = url.split('/')[1];
      if (!Object.prototype.hasOwnProperty.call(roots, key)) return notFound();
      if (url === '/' + key) {
        res.writeHead(301, { Location: '/' + key + '/' });
        return res.end();
      }
      root = roots[key];
    }
    const name = fileNameOf(req.url);
    if (!name) return notFound();
    fs.readFile(path.join(root, name), (err, data) => {
      if (err) return notFound();
      res.writeHead(200, {
        'Content-Type': mimeFor(name),
        'Content-Length': data.length,
        'Cache-Control': 'no-store'
      });
      res.end(req.method === 'HEAD' ? undefined : data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (require.main === module) {
  const args = process.argv.slice(2);
  const portAt = args.indexOf('--port');
  const port = portAt >= 0 ? Number(args.splice(portAt, 2)[1]) : 0;
  const keyed = args.length > 0 && args.every((a) => /^[a-z][a-z0-9-]*=/.test(a));
  const folders = keyed ? Object.fromEntries(args.map((a) => [a.slice(0, a.indexOf('=')), a.slice(a.indexOf('=') + 1)])) : args[0];
  const list = keyed ? Object.values(folders) : [folders];
  if ((!keyed && args.length !== 1) || list.some((f) => !f || !fs.existsSync(path.join(f, 'index.html'))) || !Number.isInteger(port)) {
    console.error('usage: serve.js FOLDER | KEY=FOLDER ... [--port N]   (each FOLDER holds a built page: index.html, ...)');
    process.exit(2);
  }
  serve(folders, port).then((server) => {
    console.log(`http://127.0.0.1:${server.address().port}/`);
  }, (err) => {
    console.error(`serve.js: ${err.message}`);
    process.exit(1);
  });
}

module.exports = { serve, mimeFor, fileNameOf, listPage };
