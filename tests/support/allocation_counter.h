// Counts the allocations of a program that compiles allocation_counter.cpp
// in: it replaces the global allocation functions with counting ones.
#pragma once

#include <cstdint>

namespace testsupport {

// Allocations made so far, by any thread.
int64_t AllocationCount();

}  // namespace testsupport
