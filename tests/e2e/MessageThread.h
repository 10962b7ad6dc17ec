#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace e2e
{

// Runs fn on the message thread and waits until it has run. A message thread that does not
// answer within the limit is stuck: the run ends there rather than leaving fn to run later on
// the references it holds.
template <typename Fn>
void onMessageThread (Fn&& fn, int limitMs = 10000)
{
    auto done = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync ([&fn, done] { fn(); done->signal(); });

    if (! done->wait (limitMs))
    {
        std::fprintf (stderr, "kx-tests-e2e: the message thread did not answer within %d ms\n", limitMs);
        std::fflush (stderr);
        std::_Exit (4);
    }
}

// A value read on the message thread.
template <typename Fn>
auto readOnMessageThread (Fn&& fn)
{
    decltype (fn()) value {};
    onMessageThread ([&] { value = fn(); });
    return value;
}

// Polls `condition` (run on the test thread) until it holds or the limit passes.
template <typename Condition>
bool waitUntil (Condition&& condition, int limitMs)
{
    auto const end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    for (;;)
    {
        if (condition())
            return true;

        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (40);
    }
}

} // namespace e2e
