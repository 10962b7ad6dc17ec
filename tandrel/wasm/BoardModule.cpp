/*
 * Lets a caller without C++ types run the board through an opaque handle. After creating one, the
 * caller writes settings and samples through the returned pointers, sets the transport if needed,
 * then processes, and finds the result in the same channel arrays. Those arrays are members of the
 * handle's object, so their pointers stay the same from call to call and end with tandrel_destroy.
 */
#include "BoardModule.h"

#include "../Board.h"
#include "../FxSettings.h"

#include <algorithm>
#include <new>

namespace
{

constexpr int CAPACITY = 1024;
constexpr int METER_SIZE = 5;

// The one range check for the setting getters: null here becomes an empty id, kind -1 or 0.0.
fxp::Setting const* settingAt (int index)
{
    return index >= 0 && index < fxp::count ? &fxp::SETTINGS[(size_t) index] : nullptr;
}

} // namespace

struct TandrelBoard
{
    tandrel::Board board;
    float settings[fxp::count] {};
    float left[CAPACITY] {}, right[CAPACITY] {};
    kx::HostInfo host;
    // Copies kept in the object, so the pointers handed out outlive the call; the next meter or
    // report call overwrites them.
    double meter[METER_SIZE] {};
    tandrel::Board::Report report {};
};

extern "C"
{

TandrelBoard* tandrel_create (double sampleRate)
{
    // Written as a negated range so that a NaN rate, which fails both comparisons, is refused too.
    if (! (sampleRate >= 1000.0 && sampleRate <= 768000.0))
        return nullptr;
    auto* b = new (std::nothrow) TandrelBoard;
    if (b == nullptr)
        return nullptr;
    for (int i = 0; i < fxp::count; ++i)
        b->settings[i] = fxp::SETTINGS[(size_t) i].def;
    b->board.prepare (sampleRate);
    return b;
}

void tandrel_destroy (TandrelBoard* b) { delete b; }

int tandrel_setting_count() { return fxp::count; }

char const* tandrel_setting_id (int i)
{
    auto const* s = settingAt (i);
    return s != nullptr ? s->id : "";
}

int tandrel_setting_kind (int i)
{
    auto const* s = settingAt (i);
    return s != nullptr ? (int) s->kind : -1;
}

float tandrel_setting_min (int i) { return settingAt (i) != nullptr ? settingAt (i)->min : 0.0f; }
float tandrel_setting_max (int i) { return settingAt (i) != nullptr ? settingAt (i)->max : 0.0f; }
float tandrel_setting_default (int i) { return settingAt (i) != nullptr ? settingAt (i)->def : 0.0f; }

float* tandrel_settings (TandrelBoard* b) { return b->settings; }
float* tandrel_left (TandrelBoard* b) { return b->left; }
float* tandrel_right (TandrelBoard* b) { return b->right; }
int tandrel_capacity() { return CAPACITY; }

void tandrel_transport (TandrelBoard* b, double bpm, int hasBpm, int playing, int hasPosition, double ppq)
{
    b->host.bpm = bpm;
    b->host.hasBpm = hasBpm != 0;
    b->host.playing = playing != 0;
    b->host.hasPosition = hasPosition != 0;
    b->host.ppq = ppq;
}

double tandrel_song_position (TandrelBoard* b) { return b->host.ppq; }

void tandrel_process (TandrelBoard* b, int n)
{
    // A request for 2000 samples handles the first 1024 only, so longer stretches need several
    // calls; a negative count becomes 0 and does nothing.
    n = std::clamp (n, 0, CAPACITY);
    if (n == 0)
        return;
    b->board.process (b->left, b->right, n, b->settings, b->host);
    // Kept for the next call, so consecutive blocks carry on from here without a new
    // tandrel_transport call.
    b->host.ppq = b->board.transport().ppq;   // the song as the frame moved it on
}

// Reads the settings array as it stands, so settings are written before asking.
int tandrel_latency_hint (TandrelBoard* b) { return b->board.latencyHint (b->settings); }
int tandrel_latency (TandrelBoard* b) { return b->board.latencySamples(); }
double tandrel_tail (TandrelBoard* b) { return b->board.tailSeconds (b->settings); }

double const* tandrel_meter (TandrelBoard* b)
{
    auto const m = b->board.meter();
    // The caller reads these by index, so their order is part of the interface; counts are widened
    // to fit one array of doubles.
    double const values[METER_SIZE] = { m.inPk, m.outPk, (double) m.latency, (double) m.span, (double) m.bad };
    std::copy (values, values + METER_SIZE, b->meter);
    return b->meter;
}

int tandrel_meter_count() { return METER_SIZE; }

float const* tandrel_report (TandrelBoard* b)
{
    b->report = b->board.report();
    return b->report.data();
}

int tandrel_report_count() { return tandrel::Board::REPORT_SIZE; }

char const* tandrel_report_key (int i)
{
    return i >= 0 && i < tandrel::Board::REPORT_SIZE ? tandrel::Board::REPORT_KEYS[(size_t) i] : "";
}

void tandrel_recover (TandrelBoard* b) { b->board.recover(); }

}
