#pragma once

// The whole board behind a small C interface, for the preview's WebAssembly module: the same
// board the plug-in runs, driven with plain numbers. A board lives in the module's memory; its
// settings, channels, meter and report are arrays there that the caller reads and writes
// directly. Nothing here allocates or waits once a board is made.
extern "C"
{

struct TandrelBoard;

// A board prepared at a sample rate (1 kHz to 768 kHz), its settings at the list's defaults;
// null for another rate or when memory runs out.
TandrelBoard* tandrel_create (double sampleRate);
void tandrel_destroy (TandrelBoard* board);

// The settings list: how many, and each one's id, kind (0 knob, 1 pick, 2 toggle), range and
// default. A pick's value is the index of its choice; a toggle is on above 0.5.
int tandrel_setting_count();
char const* tandrel_setting_id (int index);
int tandrel_setting_kind (int index);
float tandrel_setting_min (int index);
float tandrel_setting_max (int index);
float tandrel_setting_default (int index);

// The board's settings, by position: the caller writes them before processing.
float* tandrel_settings (TandrelBoard* board);

// The two channels, tandrel_capacity() samples each, processed in place.
float* tandrel_left (TandrelBoard* board);
float* tandrel_right (TandrelBoard* board);
int tandrel_capacity();

// The host's transport for the next calls; while playing with a position the song moves on with
// every sample processed (tandrel_song_position tells where it is).
void tandrel_transport (TandrelBoard* board, double bpm, int hasBpm, int playing, int hasPosition, double ppq);
double tandrel_song_position (TandrelBoard* board);

// n samples (0 to tandrel_capacity()) of both channels in place.
void tandrel_process (TandrelBoard* board, int n);

// The delay the board will apply with its settings, asked once before it first runs (as a host
// asks after preparing); the delay it applies now (samples); how long it rings on (seconds).
int tandrel_latency_hint (TandrelBoard* board);
int tandrel_latency (TandrelBoard* board);
double tandrel_tail (TandrelBoard* board);

// Since the last call: input peak, output peak, the delay, samples rendered, and sub-blocks whose
// output was not a number (silenced, the board restarted).
double const* tandrel_meter (TandrelBoard* board);
int tandrel_meter_count();

// The values the face animates, and their keys.
float const* tandrel_report (TandrelBoard* board);
int tandrel_report_count();
char const* tandrel_report_key (int index);

// After an error outside the board: it starts clean.
void tandrel_recover (TandrelBoard* board);

}
