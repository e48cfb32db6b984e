#pragma once

#include <atomic>

// A counting replacement of the global operator new, linked only into the allocation test
// executables (the folders under tests/ whose names end in "alloc").
namespace tvr::test::heap
{
// Allocations are counted while this thread's flag is set, so other threads never disturb a count.
extern thread_local bool counting;
extern std::atomic<long> allocations;

struct Counting
{
    Counting() { counting = true; }
    ~Counting() { counting = false; }
};
} // namespace tvr::test::heap
