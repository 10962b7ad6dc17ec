'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { serve } = require('../../tools/preview/serve.js');

test('the preview server serves page files by name with their types, on 127.0.0.1 only', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kx-page-'));
  const files = { 'index.html': '<p>face</p>', 'kx-lite.css': 'a{}', 'kx-host.js': '1', 'Montserrat-n500.woff2': 'wf', 'notes.TXT': 'n' };
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), text);
  fs.writeFileSync(path.join(os.tmpdir(), 'kx-outside.txt'), 'secret');
  const server = await serve(dir, 0);
  const { address, port } = server.address();
  assert.equal(address, '127.0.0.1');
  try {
    const cases = [
      // path, status, type, body
      ['/', 200, 'text/html', '<p>face</p>'],
      ['/?rate=48000', 200, 'text/html', '<p>face</p>'],
      ['/index.html?x=1', 200, 'text/html', '<p>face</p>'],
      ['/some/folder/kx-lite.css', 200, 'text/css', 'a{}'],
      ['/kx-host.js', 200, 'text/javascript', '1'],
      ['/Montserrat-n500.woff2', 200, 'font/woff2', 'wf'],
      ['/notes.TXT', 200, 'application/octet-stream', 'n'],
      ['/Index.html', 404],
      ['/missing.js', 404],
      ['/..%2Fkx-outside.txt', 404]
    ];
    for (const [p, status, type, body] of cases) {
      const res = await fetch(`http://127.0.0.1:${port}${p}`);
      assert.equal(res.status, status, p);
      if (status === 200) {
        assert.equal(res.headers.get('content-type'), type, p);
        assert.equal(await res.text(), body, p);
      }
    }
  } finally {
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(path.join(os.tmpdir(), 'kx-outside.txt'), { force: true });
  }
});

test('with several faces the first page links each, and each face is served under its own path', async () => {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'kx-pages-'));
  for (const key of ['lite', 'full']) {
    fs.mkdirSync(path.join(base, key));
    fs.writeFileSync(path.join(base, key, 'index.html'), `<p>${key}</p>`);
    fs.writeFileSync(path.join(base, key, 'face.js'), key);
  }
  const server = await serve({ lite: path.join(base, 'lite'), full: path.join(base, 'full') }, 0);
  const at = `http://127.0.0.1:${server.address().port}`;
  try {
    const first = await (await fetch(`${at}/`)).text();
    assert.match(first, /href="\/lite\/"[^<]*>Lumenor Tandrel Lite</);
    assert.match(first, /href="\/full\/"[^<]*>Lumenor Tandrel</);
    const cases = [
      ['/lite/', 200, '<p>lite</p>'], ['/full/', 200, '<p>full</p>'], ['/full/face.js?x', 200, 'full'],
      ['/lite/face.js', 200, 'lite'], ['/full', 200, '<p>full</p>'],   // redirected to the folder
      ['/face.js', 404], ['/other/index.html', 404], ['/full/..%2Flite%2Fface.js', 404]
    ];
    for (const [p, status, body] of cases) {
      const res = await fetch(at + p);
      assert.equal(res.status, status, p);
      if (body) assert.equal(await res.text(), body, p);
    }
  } finally {
    server.close();
    fs.rmSync(base, { recursive: true, force: true });
  }
});
