/*
 * Digs the plug-in's own state block out of what a hosted instance saves, and puts a block back in
 * the same place. VST3 state is handled as XML with base64 in a child element, LV2 state as Turtle
 * text with base64 between quotes. Loading a block turns it into base64 and takes the text path,
 * so both loads share one route into the instance.
 */
#include "HostedState.h"

#include <gtest/gtest.h>

namespace hosts
{
namespace
{

// The framework's VST3 wrapper appends its private data to the plug-in's block: 8 zero bytes,
// the data, its size in 8 bytes and this name.
constexpr char const* privateDataName = "JUCEPrivateData";

juce::MemoryBlock withoutPrivateData (juce::MemoryBlock block)
{
    auto const nameLength = std::strlen (privateDataName);
    auto const* bytes = static_cast<char const*> (block.getData());

    // Shorter than 31 bytes (15 for the name, 16 for the zeros and the size) it can't hold a
    // trailer, and the test also keeps the comparison inside the block.
    if (block.getSize() < nameLength + 16
        || std::memcmp (bytes + block.getSize() - nameLength, privateDataName, nameLength) != 0)
        return block;

    juce::uint64 dataSize = 0;
    std::memcpy (&dataSize, bytes + block.getSize() - nameLength - 8, 8);
    block.setSize (block.getSize() - nameLength - 8 - (size_t) dataSize - 8);
    return block;
}

// The LV2 state's property that holds the block, as base64 text: it is named by the edition's URI.
juce::Range<int> lv2BlockText (Edition edition, juce::String const& turtle)
{
    auto const lv2StateProperty = juce::String (identityOf (edition).lv2Uri) + ":StateString>";
    auto const property = turtle.indexOf (lv2StateProperty);
    if (property < 0)
        return {};
    // The range runs from after the opening quote up to the closing one, exclusive: quotes at 40
    // and 52 give 41 to 52, 11 characters.
    auto const open = turtle.indexOfChar (property + lv2StateProperty.length(), '"');
    auto const close = turtle.indexOfChar (open + 1, '"');
    return open < 0 || close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
}

} // namespace

juce::MemoryBlock ownState (Plugin plugin, juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    juce::MemoryBlock own;

    if (plugin.format == Format::vst3)
    {
        auto const xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        auto const* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        // A failure is recorded but doesn't stop the caller, who may then get an empty block.
        if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
            ADD_FAILURE() << "no component state in the VST3 host's state";
        return withoutPrivateData (own);
    }

    auto const turtle = state.toString();
    auto const text = lv2BlockText (plugin.edition, turtle);
    if (text.isEmpty() || ! own.fromBase64Encoding (turtle.substring (text.getStart(), text.getEnd())))
        ADD_FAILURE() << "no state property in the LV2 host's state:\n" << turtle;
    return own;
}

void loadOwnState (Plugin plugin, juce::AudioPluginInstance& instance, juce::MemoryBlock const& own)
{
    loadOwnStateText (plugin, instance, own.toBase64Encoding());
}

// The text goes in undecoded, so malformed base64 reaches the instance just as given.
void loadOwnStateText (Plugin plugin, juce::AudioPluginInstance& instance, juce::String const& text)
{
    if (plugin.format == Format::vst3)
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (text);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);
        instance.setStateInformation (state.getData(), (int) state.getSize());
        return;
    }

    // The instance's own state as the frame, with the block put in.
    juce::MemoryBlock current;
    instance.getStateInformation (current);
    auto const turtle = current.toString();
    auto const range = lv2BlockText (plugin.edition, turtle);
    // Without the property there is nowhere to put the text; the assertion returns here and leaves
    // the instance's state untouched.
    ASSERT_FALSE (range.isEmpty()) << turtle;
    auto const replaced = turtle.replaceSection (range.getStart(), range.getLength(), text);
    instance.setStateInformation (replaced.toRawUTF8(), (int) replaced.getNumBytesAsUTF8());
}

} // namespace hosts
