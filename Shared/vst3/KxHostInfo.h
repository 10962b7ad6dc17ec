#pragma once

namespace kx
{

// What the host's transport said at the start of a block. A plain value: engines may copy it.
struct HostInfo
{
    double bpm = 120.0;          // 120 when the host gives no usable tempo
    bool hasBpm = false;
    bool playing = false;
    bool hasPosition = false;
    double ppq = 0.0;            // song position of the block's first sample, quarter notes
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
};

} // namespace kx
