/* The board in the preview: the plug-in's own seven-effect board and frame, compiled to
   WebAssembly by the build (tandrel-board.wasm, and tandrel-board-simd.wasm for browsers with
   WebAssembly SIMD). `lumenorTandrelWorklet(B)` is source text for the worklet module, after the
   frame's glue B (lumenor-worklet.js): it names the module's C interface and the page's keys for
   the board's choices, and registers the processor. `lumenorTandrelEngine` tells the page which
   module files to compile. */

function lumenorTandrelWorklet(B) {
  'use strict';

  // The page's keys for the board's choices, in the order of the board's own options.
  const CHOICES = {
    phStages: ['s4', 's6', 's8', 's12'],
    chMode: ['two', 'three', 'dim'],
    trType: ['amp', 'pan', 'harm'],
    roSpeed: ['slow', 'fast', 'brake']
  };

  class LumenorTandrel extends B.LumenorProcessor {
    static get prefix() { return 'tandrel'; }
    static get choices() { return CHOICES; }
  }

  registerProcessor('lumenor-tandrel', LumenorTandrel);
  return LumenorTandrel;
}

var lumenorTandrelEngine = { simd: 'tandrel-board-simd.wasm', scalar: 'tandrel-board.wasm' };

if (typeof module !== 'undefined') module.exports = { lumenorTandrelWorklet, lumenorTandrelEngine };
