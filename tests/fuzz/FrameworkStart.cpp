// Every fuzz target runs inside a started framework: the fuzzer's thread becomes the message
// thread. It is never shut down, as the fuzzer ends the process with exit() after the framework's
// own statics.

#include <juce_gui_basics/juce_gui_basics.h>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI();
    return 0;
}
