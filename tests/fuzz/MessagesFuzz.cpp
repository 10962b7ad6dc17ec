// The bridge's handling of the page's messages alone, without audio, so that the fuzzer gets
// through thousands of inputs a second: whatever the page sends, the bridge acts on good messages,
// ignores the rest, keeps every parameter a number in its range, asks only for sane editor sizes,
// answers "ready" only with records of finite numbers, the last of them read back as JSON, and
// leaves no gesture open. (The bridge target runs the same messages with audio and a display tick
// after each, and reads every record back.)
//
// One processor per description lives for the whole run; each input starts from its parameters'
// defaults, with a bridge of its own.
//
// Input: as for the bridge target: one byte choosing the description (bit 0: the edition or the
// full board); the rest is lines, each handed to the bridge as one message (its JSON when it
// parses, else the line as a string).

#include "FuzzInput.h"
#include "PageLines.h"
#include "PageView.h"
#include "Promises.h"

#include "support/HostRig.h"
#include "Shared/vst3/KxBridge.h"

#include <memory>

namespace
{

// A processor whose parameters go back to their defaults and whose face text is emptied before
// every input: all that the page's messages change on it, but for what the engine keeps of its
// own messages.
struct Subject
{
    explicit Subject (hostRig::Board board) : processor (hostRig::makeProcessor (board)), ranges (*processor) {}

    void reset()
    {
        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        processor->setFaceStoredText ({});
    }

    std::unique_ptr<kx::ShellProcessor> processor;
    fuzz::ParameterRanges ranges;
};

Subject& subjectFor (hostRig::Board board)
{
    static Subject edition (hostRig::Board::edition), full (hostRig::Board::full);
    return board == hostRig::Board::full ? full : edition;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (std::uint8_t const* data, std::size_t size)
{
    fuzz::Input in (data, size);
    auto const choices = in.take<std::uint8_t>();
    auto const rest = in.bytes (size);

    auto& subject = subjectFor ((choices & 1) != 0 ? hostRig::Board::full : hostRig::Board::edition);
    subject.reset();
    auto& processor = *subject.processor;

    fuzz::PageView view (false);
    kx::Bridge bridge (processor, view);
    auto const lines = fuzz::pageLines (rest);

    for (auto const& line : lines)
    {
        auto const parsed = juce::JSON::parse (line);
        bridge.receive (parsed.isVoid() ? juce::var (line) : parsed);
        subject.ranges.require();
    }

    view.requireLastAsJson();
    bridge.endGestures();
    fuzz::require (bridge.openGestures().isEmpty(), "no gesture left open");
    return 0;
}
