'use strict';
/* jalv's console as the host tests drive it: lines typed in, a second apart after a start of three
   seconds, and what it printed once the end of its input has ended it (its output, a pipe, is
   written out only then). */
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const { setTimeout: sleep } = require('node:timers/promises');

/* Ends a child: asked first, then killed after five seconds. */
async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  if (await Promise.race([ended.then(() => true), sleep(5000).then(() => false)])) return;
  child.kill('SIGKILL');
  await ended;
}

async function jalvConsole(args, lines, env) {
  const jalv = spawn('jalv', args, { env, stdio: ['pipe', 'pipe', 'pipe'] });
  let said = '';
  jalv.stdout.on('data', (d) => { said += d; });
  jalv.stderr.on('data', (d) => { said += d; });
  const ended = new Promise((resolve) => jalv.once('exit', resolve));
  try {
    await sleep(3000);
    assert.equal(jalv.exitCode, null, `jalv ended:\n${said}`);
    for (const line of lines) {
      jalv.stdin.write(`${line}\n`);
      await sleep(1000);
    }
    jalv.stdin.end();
    await Promise.race([ended, sleep(10000)]);
    return said;
  } finally {
    await stop(jalv);
  }
}

/* "symbol = value" lines of jalv's console: the last value of each symbol. */
function controlValues(text) {
  const values = {};
  for (const [, symbol, value] of text.matchAll(/^(?:> )?(\w+) = (-?[\d.]+)$/gm)) values[symbol] = Number(value);
  return values;
}

module.exports = { jalvConsole, controlValues, stop };
