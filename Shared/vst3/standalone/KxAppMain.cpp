#include "KxQuitOnSignals.h"
#include "KxWebViewChild.h"

#include <juce_events/juce_events.h>

// Defined by the framework's stand-alone wrapper: makes its application object.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{

// Called by the framework once it runs, on the message thread, for the application object.
juce::JUCEApplicationBase* createApplication()
{
    kx::quitOnSignals();
    return juce_CreateApplication();
}

} // namespace

// The framework's usual entry, except that the web view's child is started here and that
// termination signals quit the application the orderly way.
int main (int argc, char* argv[])
{
    if (kx::isWebViewChild (argc, argv))
        return kx::runWebViewChild (argc, argv);

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<char const**> (argv));
}
