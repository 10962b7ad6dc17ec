'use strict';
/* Each edition's LV2 parameters besides the bypass (which hosts get as the `enabled` port): symbol,
   name, range and default in their own units, as the stand-alone application shows them, and the
   LV2 unit (none for a depth the board prints without one); a switch is `lv2:toggled`, a choice
   an integer port with a scale point for each label. */
const knob = (id, name, min, max, def, unit) => ({ id, name, min, max, def, unit });
const toggle = (id, name, def) => ({ id, name, min: 0, max: 1, def, toggled: true });
const choice = (id, name, labels) => ({ id, name, min: 0, max: labels.length - 1, def: 0, labels });
const PARAMETERS = {
  lite: [
    toggle('chOn', 'Chorus', 1), knob('chMix', 'Chorus mix', 0, 100, 45, 'pc'),
    toggle('phOn', 'Phaser', 0), knob('phMix', 'Phaser mix', 0, 100, 50, 'pc'),
    toggle('trOn', 'Tremolo', 0), knob('trDepth', 'Tremolo depth', 0, 100, 60, 'pc'),
    knob('mix', 'Mix', 0, 100, 100, 'pc'),
  ],
  full: [
    knob('ocSub1', 'Octave \u22121', 0, 100, 70, 'pc'), knob('ocSub2', 'Octave \u22122', 0, 100, 0, 'pc'),
    knob('ocUp', 'Octave +1', 0, 100, 0, 'pc'), knob('ocDry', 'Octave Dry', 0, 100, 100, 'pc'),
    knob('phRate', 'Phaser Rate', 0.02, 10, 0.5, 'hz'), knob('phDepth', 'Phaser Depth', 0, 100, 60, null),
    knob('phCentre', 'Phaser Centre', 100, 4000, 700, 'hz'), knob('phFeedback', 'Phaser Feedback', -95, 95, 30, 'pc'),
    knob('phMix', 'Phaser Mix', 0, 100, 50, 'pc'),
    knob('flRate', 'Flanger Rate', 0.02, 10, 0.25, 'hz'), knob('flDepth', 'Flanger Depth', 0, 100, 70, null),
    knob('flManual', 'Flanger Manual', 0.2, 10, 2, 'ms'), knob('flFeedback', 'Flanger Feedback', -95, 95, 50, 'pc'),
    knob('flMix', 'Flanger Mix', 0, 100, 50, 'pc'),
    knob('chRate', 'Chorus Rate', 0.05, 10, 0.5, 'hz'), knob('chDepth', 'Chorus Depth', 0, 100, 45, 'pc'),
    knob('chTone', 'Chorus Tone', 1000, 16000, 9000, 'hz'), knob('chMix', 'Chorus Mix', 0, 100, 45, 'pc'),
    knob('vbRate', 'Vibrato Rate', 0.5, 12, 5.5, 'hz'), knob('vbDepth', 'Vibrato Depth', 0, 100, 30, null),
    knob('vbRise', 'Vibrato Rise', 0, 2000, 0, 'ms'),
    knob('trRate', 'Tremolo Rate', 0.1, 20, 5, 'hz'), knob('trDepth', 'Tremolo Depth', 0, 100, 60, 'pc'),
    knob('trShape', 'Tremolo Shape', 0, 100, 0, 'pc'),
    knob('roDrive', 'Rotary Drive', 0, 100, 20, 'pc'), knob('roBalance', 'Rotary Balance', -100, 100, 0, 'pc'),
    knob('roDist', 'Rotary Mic Distance', 0, 100, 40, 'pc'),
    knob('tempo', 'Tempo', 40, 240, 120, 'bpm'), knob('mix', 'Mix', 0, 100, 100, 'pc'),
    // "out" is the plug-in's event output: the output level's port is "out_2".
    { ...knob('out', 'Output', -24, 24, 0, 'db'), symbol: 'out_2' },
    choice('phStages', 'Phaser Stages', ['4', '6', '8', '12']), choice('chMode', 'Chorus Voices', ['Stereo', 'Tri', 'Dimension']),
    choice('trType', 'Tremolo Type', ['Amp', 'Pan', 'Harmonic']), choice('roSpeed', 'Rotary Speed', ['Slow', 'Fast', 'Brake']),
    toggle('ocOn', 'Octave', 0), toggle('phOn', 'Phaser', 0), toggle('flOn', 'Flanger', 0), toggle('chOn', 'Chorus', 1),
    toggle('vbOn', 'Vibrato', 0), toggle('trOn', 'Tremolo', 0), toggle('roOn', 'Rotary', 0), toggle('sync', 'Tempo Sync', 0),
  ],
};

module.exports = { PARAMETERS };
