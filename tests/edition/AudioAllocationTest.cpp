// The audio callback of the real edition must not allocate. Every allocation this program makes
// passes through the counting versions below; only those made on the test's own thread while it
// is inside processBlock are counted, so the framework's other threads do not disturb the figure.

#include "Shared/vst3/KxShell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{

thread_local bool counting = false;
std::atomic<int> allocations { 0 };

void note() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (size_t n)
{
    note();
    if (void* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t n, std::align_val_t alignment)
{
    note();
    void* p = nullptr;
    if (posix_memalign (&p, std::max (sizeof (void*), (size_t) alignment), n == 0 ? 1 : n) != 0)
        throw std::bad_alloc();
    return p;
}

} // namespace

extern "C" void* malloc (size_t n) noexcept { note(); return __libc_malloc (n); }
extern "C" void* calloc (size_t count, size_t n) noexcept { note(); return __libc_calloc (count, n); }
extern "C" void* realloc (void* p, size_t n) noexcept { note(); return __libc_realloc (p, n); }

void* operator new (size_t n) { return allocate (n); }
void* operator new[] (size_t n) { return allocate (n); }
void* operator new (size_t n, std::nothrow_t const&) noexcept { note(); return __libc_malloc (n == 0 ? 1 : n); }
void* operator new[] (size_t n, std::nothrow_t const&) noexcept { note(); return __libc_malloc (n == 0 ? 1 : n); }
void* operator new (size_t n, std::align_val_t a) { return allocateAligned (n, a); }
void* operator new[] (size_t n, std::align_val_t a) { return allocateAligned (n, a); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }

namespace
{

TEST (AudioAllocation, ProcessBlockAllocatesNothingWithEveryEffectMoving)
{
    kx::ShellProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& tree = processor.parameters();
    auto set = [&tree] (char const* id, float plain)
    {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    for (auto const* on : { "chOn", "phOn", "trOn" })
        set (on, 1.0f);

    juce::AudioBuffer<float> storage (2, 512);
    juce::MidiBuffer midi;
    int const sizes[] { 512, 300, 128, 1, 511, 64, 17, 512 };

    // Make sure the counter sees what it should.
    counting = true;
    delete new int (1);
    std::free (std::malloc (16));
    counting = false;
    ASSERT_EQ (allocations.exchange (0), 2);

    int t = 0;
    for (int block = 0; block < 600; ++block)
    {
        int const n = sizes[block % 8];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                storage.setSample (c, i, 0.4f * std::sin (0.031f * (float) (t + i) + (float) c));
        t += n;
        juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, n);

        set ("chMix", (float) (block % 101));
        set ("phMix", (float) ((block * 7) % 101));
        set ("trDepth", (float) ((block * 3) % 101));
        set ("mix", (float) ((block * 11) % 101));
        set ("bypass", (block / 40) % 2 == 1 ? 1.0f : 0.0f);
        if (block % 97 == 50)
            set ("phOn", block % 2 == 0 ? 0.0f : 1.0f);

        counting = true;
        processor.processBlock (buffer, midi);
        counting = false;
    }
    EXPECT_EQ (allocations.load(), 0);
}

} // namespace
