/*
 * Serves the web view's page files out of the resource table in the description. findWebResource()
 * reduces the requested path to a bare file name, walks the table for the first entry whose
 * original name matches, and copies its bytes into the reply together with the type from
 * mimeTypeFor().
 */
#include "KxResourceProvider.h"

namespace kx
{

juce::String mimeTypeFor (juce::String const& fileName)
{
    static constexpr std::pair<char const*, char const*> types[] {
        { ".html", "text/html" },  { ".css", "text/css" },      { ".js", "text/javascript" },
        { ".woff2", "font/woff2" }, { ".png", "image/png" },     { ".svg", "image/svg+xml" },
        { ".jpg", "image/jpeg" },  { ".json", "application/json" },
    };

    for (auto const& [ending, type] : types)
        if (fileName.endsWithIgnoreCase (ending))
            return type;

    return "application/octet-stream";
}

std::optional<juce::WebBrowserComponent::Resource> findWebResource (Config const& description,
                                                                    juce::String const& path)
{
    // Folders are ignored: the page's files all sit side by side.
    auto name = path.fromLastOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false);

    // A path such as "/" or "/?a=1" ends up here with nothing left.
    if (name.isEmpty())
        name = "index.html";

    if (description.resourceNames == nullptr || description.getResource == nullptr
        || description.getResourceFilename == nullptr)
        return std::nullopt;

    for (int i = 0; i < description.resourceCount; ++i)
    {
        auto const* resourceName = description.resourceNames[i];
        auto const* fileName = description.getResourceFilename (resourceName);

        // Letter case counts here, unlike in the ending lookup: "Index.html" does not find
        // "index.html".
        if (fileName == nullptr || name != juce::String::fromUTF8 (fileName))
            continue;

        int size = 0;
        auto const* bytes = reinterpret_cast<std::byte const*> (description.getResource (resourceName, size));

        juce::WebBrowserComponent::Resource resource;

        // An entry without bytes still gives a reply, with empty data, rather than no result.
        if (bytes != nullptr && size > 0)
            resource.data.assign (bytes, bytes + size);

        resource.mimeType = mimeTypeFor (name);
        return resource;
    }

    return std::nullopt;
}

} // namespace kx
