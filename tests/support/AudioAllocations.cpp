/*
 * Replaces malloc, calloc, realloc and the new and delete operators; the allocating ones run
 * note() before the C library's allocator does the work. note() raises one shared atomic counter
 * if the calling thread's flag is set and, once a library has been chosen, if that library is on
 * the call stack. A Counting scope sets and clears the flag, and taken() collects the sum. In a
 * checked build the replacements drop out.
 */
#include "support/AudioAllocations.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <new>

namespace
{

thread_local bool counting = false;
std::atomic<int> allocations { 0 };
std::atomic<void const*> library { nullptr };   // the base of the library that counts, or all

} // namespace

namespace audioAllocations
{

// A plain flag, not a depth: scopes on one thread must not nest, as the inner one's end stops the
// count.
Counting::Counting() noexcept { counting = true; }
Counting::~Counting() { counting = false; }
// The exchange reads and resets in one step, so an allocation counted meanwhile is not lost.
int taken() noexcept { return allocations.exchange (0); }

void countOnlyWithin (void const* addressInLibrary) noexcept
{
    Dl_info info {};
    // An address that dladdr cannot place also gives null, and everything counts.
    library = addressInLibrary != nullptr && dladdr (addressInLibrary, &info) != 0 ? info.dli_fbase : nullptr;
}

} // namespace audioAllocations

#if ! KX_CHECKED_BUILD

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{

// The library's code is on the calling thread's stack. The walk may itself allocate (the first
// one loads the unwinder), which the flag keeps out of the count.
bool fromLibrary (void const* base) noexcept
{
    thread_local bool walking = false;

    // Without this an allocation inside backtrace would re-enter through note() and start another
    // walk.
    if (walking)
        return false;

    walking = true;
    void* frames[64];
    auto const depth = backtrace (frames, 64);
    auto found = false;

    for (int i = 0; i < depth && ! found; ++i)
    {
        Dl_info info {};
        found = dladdr (frames[i], &info) != 0 && info.dli_fbase == base;
    }

    walking = false;
    return found;
}

void note() noexcept
{
    // Tested first, so that threads outside a scope never pay for the stack walk.
    if (! counting)
        return;

    if (auto const* base = library.load (std::memory_order_relaxed); base == nullptr || fromLibrary (base))
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (size_t n)
{
    note();
    // malloc (0) may return null, which would look like failure here, so zero becomes one byte.
    if (void* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t n, std::align_val_t alignment)
{
    note();
    void* p = nullptr;
    // posix_memalign refuses alignments below a pointer's size: 4 becomes 8 on a 64-bit system.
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

#endif
