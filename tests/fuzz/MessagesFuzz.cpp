// The bridge's handling of the page's messages alone, without audio, so that the fuzzer gets
// through thousands of inputs a second: whatever the page sends, the bridge acts on good messages,
// ignores the rest, keeps every parameter a number in its range, asks only for sane editor sizes,
// sends only valid records and leaves no gesture open. (The bridge target runs the same messages
// with audio between them.)
//
// One processor per description lives for the whole run; each input starts from its fresh state,
// loaded back, with a bridge of its own.
//
// Input: as for the bridge target: one byte choosing the description (bit 0: the edition or the
// full board); the rest is lines, each handed to the bridge as one message (its JSON when it
// parses, else the line as a string). A display tick follows the last.

#include "FuzzInput.h"
#include "PageView.h"
#include "Promises.h"

#include "support/HostRig.h"
#include "Shared/vst3/KxBridge.h"

#include <memory>

namespace
{

struct Subject
{
    explicit Subject (hostRig::Board board) : processor (hostRig::makeProcessor (board))
    {
        processor->getStateInformation (fresh);
    }

    void reset()
    {
        processor->editorScale = 0.0;
        processor->setStateInformation (fresh.getData(), (int) fresh.getSize());
    }

    std::unique_ptr<kx::ShellProcessor> processor;
    juce::MemoryBlock fresh;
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

    fuzz::PageView view;
    kx::Bridge bridge (processor, view);
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (static_cast<char const*> (rest.getData()), (int) rest.getSize()));

    for (auto const& line : lines)
    {
        auto const parsed = juce::JSON::parse (line);
        bridge.receive (parsed.isVoid() ? juce::var (line) : parsed);
        fuzz::requireParametersInRange (processor);
    }

    bridge.tick();
    bridge.endGestures();
    fuzz::require (bridge.openGestures().isEmpty(), "no gesture left open");
    return 0;
}
