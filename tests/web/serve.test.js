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
