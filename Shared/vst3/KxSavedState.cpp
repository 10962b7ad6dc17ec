#include "KxShellProcessor.h"

#include <cmath>

namespace kx
{
namespace
{

constexpr juce::uint32 blockMagic = 0x21324356;   // "VC2!"

// The framework's binary XML block: magic, length, UTF-8 text. The length is unsigned and may
// exceed what the block holds; only the bytes present are read.
std::unique_ptr<juce::XmlElement> parseBlock (void const* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    auto const* bytes = static_cast<char const*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
        return {};

    auto const length = juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length == 0)
        return {};

    auto const textBytes = (int) juce::jmin ((juce::int64) length, (juce::int64) sizeInBytes - 8);
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, textBytes));
}

// Anything that is not a usable number counts as no stored scale.
double scaleFrom (juce::var const& stored)
{
    auto const scale = static_cast<double> (stored);
    return std::isfinite (scale) ? scale : 0.0;
}

} // namespace

void ShellProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty ("ui", faceStoredText(), nullptr);

    if (auto const scale = editorScale.load(); scale > 0.0)
        state.setProperty ("winScale", scale, nullptr);
    else
        state.removeProperty ("winScale", nullptr);

    state.setProperty ("eng", engine->saveState(), nullptr);

    if (auto const xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ShellProcessor::setStateInformation (void const* data, int sizeInBytes)
{
    auto const xml = parseBlock (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTag))
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    setFaceStoredText (state.getProperty ("ui").toString());

    if (state.hasProperty ("winScale"))
        editorScale.store (scaleFrom (state.getProperty ("winScale")));

    engine->restoreState (state.getProperty ("eng").toString());

    // The tree sets each parameter from its child, and would set one without a child to its
    // default: such a parameter gets a child holding its current value instead.
    for (size_t i = 0; i < config.params.size(); ++i)
    {
        auto const& id = config.params[i].id;

        if (values[i] != nullptr && ! state.getChildWithProperty ("id", id).isValid())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", values[i]->load(), nullptr);
            state.appendChild (child, nullptr);
        }
    }

    apvts.replaceState (state);
    ++stateGeneration;
}

} // namespace kx
