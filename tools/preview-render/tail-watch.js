/* Where a render's tail ends, as the native render tool decides it: once the output has stayed
   below -120 dB on both sides for 100 ms after the input, those 100 ms included; or, should it
   never fall quiet, after MOST_SECONDS. */
'use strict';

const QUIET = Math.fround(1e-6);   // -120 dB, as a 32-bit float like the samples it is held against
const MOST_SECONDS = 30;

class TailWatch {
  constructor(rate) {
    this.quietNeeded = Math.ceil(rate / 10);
    this.most = Math.ceil(rate * MOST_SECONDS);
    this.quiet = 0;
    this.samples = 0;
  }

  /* Takes the tail's next samples, left[from ... from + n) and right's, and returns how many of
     them belong to it: n, or fewer once it has ended. */
  take(left, right, from, n) {
    let i = 0;
    for (; i < n && !this.ended(); i++, this.samples++) {
      this.quiet = Math.abs(left[from + i]) < QUIET && Math.abs(right[from + i]) < QUIET ? this.quiet + 1 : 0;
    }
    return i;
  }

  ended() { return this.quiet >= this.quietNeeded || this.samples >= this.most; }
}

module.exports = { TailWatch, QUIET, MOST_SECONDS };
