/*
 * Replaces the global scalar and array new and delete with malloc and free, counting each
 * allocation made while the calling thread's counting flag is set.
 */
#include "CountingNew.h"

#include <cstdlib>
#include <new>

namespace tvr::test::heap
{
thread_local bool counting = false;
std::atomic<long> allocations { 0 };

namespace
{
void* allocate (std::size_t n)
{
    if (counting)
        ++allocations;
    // A zero-byte request asks malloc for one byte, because malloc(0) may return null, which would
    // throw here.
    if (void* p = std::malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
} // namespace
} // namespace tvr::test::heap

void* operator new (std::size_t n) { return tvr::test::heap::allocate (n); }
void* operator new[] (std::size_t n) { return tvr::test::heap::allocate (n); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
