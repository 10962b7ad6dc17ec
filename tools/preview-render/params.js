/* The settings the preview's render tool takes on its command line, as the native render tool
   takes them: the board's 43 in the board's order (with --board) or the edition's eight, with
   the native ranges and choice labels; how a typed value becomes what the page would send the
   preview's processor (switches as booleans, choices as keys); and the value a host parameter of
   the plug-in actually holds for it. */
'use strict';

// The board's settings in the order of its list.
const BOARD_ORDER = [
  'ocSub1', 'ocSub2', 'ocUp', 'ocDry',
  'phRate', 'phDepth', 'phCentre', 'phFeedback', 'phMix',
  'flRate', 'flDepth', 'flManual', 'flFeedback', 'flMix',
  'chRate', 'chDepth', 'chTone', 'chMix',
  'vbRate', 'vbDepth', 'vbRise',
  'trRate', 'trDepth', 'trShape',
  'roDrive', 'roBalance', 'roDist',
  'tempo', 'mix', 'out',
  'phStages', 'chMode', 'trType', 'roSpeed',
  'ocOn', 'phOn', 'flOn', 'chOn', 'vbOn', 'trOn', 'roOn',
  'sync', 'bypass'
];

// The edition's parameters, in the order of its description.
const EDITION_ORDER = ['chOn', 'chMix', 'phOn', 'phMix', 'trOn', 'trDepth', 'mix', 'bypass'];

// The labels the native tool takes for each choice, in the order of the processor's keys.
const LABELS = {
  phStages: ['4', '6', '8', '12'],
  chMode: ['Stereo', 'Tri', 'Dimension'],
  trType: ['Amp', 'Pan', 'Harmonic'],
  roSpeed: ['Slow', 'Fast', 'Brake']
};

// How the plug-in's host parameters spread a setting over their travel: logarithmically for
// frequencies and times that start above 0, on a square law for a time from 0, else linearly.
const MAPPING = {
  phRate: 'log', phCentre: 'log', flRate: 'log', chRate: 'log', chTone: 'log', vbRate: 'log', trRate: 'log',
  flManual: 'log', vbRise: 'square'
};

/* The tool's parameters, each { id, kind: 'number' | 'choice' | 'switch', min, max, keys,
   labels }, from the processor's declarations (decl: by id, from the board's own list). */
function parameterList(decl, board) {
  return (board ? BOARD_ORDER : EDITION_ORDER).map((id) => {
    const d = decl[id];
    if (d.bool) return { id, kind: 'switch' };
    if (d.options) return { id, kind: 'choice', keys: d.options, labels: LABELS[id] };
    return { id, kind: 'number', min: d.min, max: d.max, mapping: MAPPING[id] || 'linear' };
  });
}

// The whole text as a finite number ("12", "-0.5", "+3", "1e3", ".5"), or null.
function parseNumber(text) {
  let s = String(text).trim();
  if (s.length > 1 && s[0] === '+' && s[1] !== '-') s = s.slice(1);
  if (!/^-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(s)) return null;
  const v = Number(s);
  return Number.isFinite(v) ? v : null;
}

/* A value typed for an id: { id, value } with the value as the processor takes it (a number held
   to the 32-bit float the plug-in's parameter holds), plus `warning` when it was brought into
   range, or { error }. */
function assign(params, id, text) {
  const param = params.find((p) => p.id === id);
  if (!param) return { error: `unknown parameter "${id}"; valid ids: ${params.map((p) => p.id).join(', ')}` };
  const word = String(text).trim().toLowerCase();

  if (param.kind === 'switch') {
    if (['1', 'on', 'true'].includes(word)) return { id, value: true };
    if (['0', 'off', 'false'].includes(word)) return { id, value: false };
    return { error: `${id} is a switch: expected 0, 1, on, off, true or false, got "${text}"` };
  }

  // A label wins over an index: labels such as "4" or "12" are what a user means by them.
  let lowest = param.min, highest = param.max;
  if (param.kind === 'choice') {
    const at = param.labels.findIndex((l) => l.toLowerCase() === word);
    if (at >= 0) return { id, value: param.keys[at] };
    lowest = 0;
    highest = param.keys.length - 1;
  }

  const number = parseNumber(text);
  if (number === null) {
    return {
      error: param.kind === 'choice'
        ? `${id} expects one of ${param.labels.join(', ')} or an index, got "${text}"`
        : `${id} expects a number, got "${text}"`
    };
  }
  if (param.kind === 'choice' && number !== Math.floor(number)) return { error: `${id} expects a whole index, got "${text}"` };

  const typed = Math.fround(number);
  const plain = Math.min(Math.fround(highest), Math.max(Math.fround(lowest), typed));
  const out = { id, value: param.kind === 'choice' ? param.keys[plain] : plain };
  if (plain !== typed) out.warning = `${id}=${String(text).trim()} is outside ${lowest} to ${highest}; using ${plain}`;
  return out;
}

/* The value a host parameter of the plug-in holds when given v: v goes to the parameter's travel
   (0 ... 1) and back, in the 32-bit arithmetic of the plug-in's parameter ranges, so it may land
   an ulp or two away (5.5 Hz on the 0.5 ... 12 Hz travel holds 5.5000005). */
function hostValue(param, v) {
  const f = Math.fround, a = f(param.min), b = f(param.max);
  const x = Math.min(b, Math.max(a, f(v)));
  const unit = (t) => Math.min(1, Math.max(0, t));
  if (param.mapping === 'log') {
    const t = f(unit(Math.log(x / a) / Math.log(b / a)));
    return Math.min(b, Math.max(a, f(a * Math.pow(b / a, t))));
  }
  if (param.mapping === 'square') {
    const t = f(Math.min(1, Math.sqrt((x - a) / (b - a))));
    return Math.min(b, Math.max(a, f(a + (b - a) * t * t)));
  }
  const span = f(b - a);
  const t = unit(f(f(x - a) / span));
  return Math.min(b, Math.max(a, f(a + f(span * t))));
}

/* Changes made while rendering (--at), each { seconds, ... }, in the order they take effect: by
   time, and as given where times are equal. due(at, rate) hands out, once, those whose time (in
   samples: seconds x rate) has come by a block that starts at sample `at`. */
function timeline(timed) {
  const order = timed.slice().sort((a, b) => a.seconds - b.seconds);
  let next = 0;
  return {
    order,
    due(at, rate) {
      const from = next;
      while (next < order.length && order[next].seconds * rate <= at) next++;
      return order.slice(from, next);
    }
  };
}

module.exports = { BOARD_ORDER, EDITION_ORDER, LABELS, parameterList, parseNumber, assign, hostValue, timeline };
