/*
 * Plain, array and nothrow forms of operator new go through Allocate, which counts and calls
 * malloc, and the matching deletes go through Release, so memory returns to the allocator it came
 * from.
 */
#include "tests/support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> allocations{0};

// Out of line, so the compiler does not pair the replaced operators with malloc and free.
[[gnu::noinline]] void* Allocate(std::size_t size) noexcept {
    // Counted before malloc, so failed attempts are included. Relaxed order suffices, as the count
    // guards no other data.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new would report as bad_alloc.
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }

}  // namespace

int64_t testsupport::AllocationCount() { return allocations.load(); }

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
