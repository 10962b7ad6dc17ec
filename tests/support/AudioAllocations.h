#pragma once

// Counts the allocations made on the calling thread while a Counting scope is alive. Every
// allocation of the program passes through AudioAllocations.cpp, so nothing escapes the count;
// other threads' allocations are not counted.
//
// Under a sanitizer, whose allocator must stay in charge, nothing is counted: `counted` is false.
#include "CheckedBuild.h"

namespace audioAllocations
{

constexpr bool counted = ! checkedBuild::active;

struct Counting
{
    Counting() noexcept;
    ~Counting();
    Counting (Counting const&) = delete;
    Counting& operator= (Counting const&) = delete;
};

int taken() noexcept;   // the count so far, set back to 0

// From now on only the allocations made with the given library's code on the call stack count
// (any address inside it names the library; null counts every allocation again). A host's test
// measures its plug-in so, and not the host's own bookkeeping. Costs a stack walk per allocation.
void countOnlyWithin (void const* addressInLibrary) noexcept;

} // namespace audioAllocations
