/* An output file under construction, as the native render tool writes its own: a new temporary
   file beside the target, written with every step checked, flushed to the disk and closed, and
   only then moved over the target. Until it has moved, the temporary is deleted by discard(), or
   when SIGINT, SIGTERM or SIGHUP stops the program (which then ends of the signal as it would
   have anyway). */
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const STOP_SIGNALS = ['SIGINT', 'SIGTERM', 'SIGHUP'];
const pending = new Set();

function onStop(signal) {
  for (const file of pending) {
    try { fs.unlinkSync(file); } catch (ignored) { /* already gone */ }
  }
  pending.clear();
  listen(false);
  process.kill(process.pid, signal);
}

/* The handlers stay only while there is something to delete, so that otherwise the signals act as
   they always do. */
function listen(on) {
  STOP_SIGNALS.forEach((s) => (on ? process.on(s, onStop) : process.removeListener(s, onStop)));
}

/* The system's reason, as the C library words it ("File too large"). */
function reason(e) {
  const text = String(e && e.message || e).replace(/^E[A-Z]+: /, '').replace(/, \w+.*$/, '');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

class PendingFile {
  constructor(target) {
    this.target = target;
    this.temporary = null;
    this.fd = null;
  }

  /* Each of these throws an Error whose message is the system's reason. */
  create() {
    if (pending.size === 0) listen(true);
    for (let attempt = 0; ; attempt++) {
      const name = path.join(path.dirname(this.target),
                             `.${path.basename(this.target)}.${crypto.randomBytes(4).toString('hex')}.part`);
      pending.add(name);   // listed before it exists, so that it never exists unlisted
      try {
        this.fd = fs.openSync(name, 'wx', 0o666);
        this.temporary = name;
        return;
      } catch (e) {
        pending.delete(name);
        if (e.code !== 'EEXIST' || attempt >= 15) {
          if (pending.size === 0) listen(false);
          throw new Error(reason(e));
        }
      }
    }
  }

  write(bytes, position) {
    try {
      for (let done = 0; done < bytes.length;) {
        done += fs.writeSync(this.fd, bytes, done, bytes.length - done, position + done);
      }
    } catch (e) {
      throw new Error(reason(e));
    }
  }

  /* Flushes to the disk and closes. */
  finish() {
    const fd = this.fd;
    this.fd = null;
    let failure = null;
    try { fs.fsyncSync(fd); } catch (e) { failure = e; }
    try { fs.closeSync(fd); } catch (e) { failure = failure || e; }
    if (failure) throw new Error(reason(failure));
  }

  moveIntoPlace() {
    try {
      fs.renameSync(this.temporary, this.target);
    } catch (e) {
      throw new Error(reason(e));
    }
    this.forget();
  }

  /* Closes and deletes the temporary, if any is left. */
  discard() {
    if (this.fd !== null) {
      try { fs.closeSync(this.fd); } catch (ignored) { /* it goes anyway */ }
      this.fd = null;
    }
    if (this.temporary) {
      try { fs.unlinkSync(this.temporary); } catch (ignored) { /* never written */ }
      this.forget();
    }
  }

  forget() {
    pending.delete(this.temporary);
    this.temporary = null;
    if (pending.size === 0) listen(false);
  }
}

module.exports = { PendingFile, reason };
