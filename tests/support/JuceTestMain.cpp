#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Processors start timers and parameter trees talk to the message thread: every test program
// runs with the framework initialised, the test thread acting as the message thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
