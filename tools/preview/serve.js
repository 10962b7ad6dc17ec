#!/usr/bin/env node
/* Serves the built page folder on 127.0.0.1 so the face can be opened in a browser.
     node tools/preview/serve.js FOLDER [--port N]
   Files are served by name, as the plug-in's resource table serves them: any folder part of
   the path is ignored, "/" is the page. Prints the address once listening. */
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

function serve(folder, port) {
  const root = path.resolve(folder);
  const server = http.createServer((req, res) => {
    const notFound = () => {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('Not found\n');
    };
    const name = req.method === 'GET' || req.method === 'HEAD' ? fileNameOf(req.url) : null;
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
  const folder = args[0];
  if (!folder || !fs.existsSync(path.join(folder, 'index.html')) || !Number.isInteger(port)) {
    console.error('usage: serve.js FOLDER [--port N]   (FOLDER holds the built page: index.html, ...)');
    process.exit(2);
  }
  serve(folder, port).then((server) => {
    console.log(`http://127.0.0.1:${server.address().port}/`);
  }, (err) => {
    console.error(`serve.js: ${err.message}`);
    process.exit(1);
  });
}

module.exports = { serve, mimeFor, fileNameOf };
