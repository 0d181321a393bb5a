#pragma once
// Counts heap allocations made by this process (global operator new and malloc family) while
// armed. Link alloc_counter.cpp into a test program to replace the allocation functions;
// modules loaded at run time bind to them as well when the program exports its symbols.
#include <cstdint>

namespace test {

void arm_alloc_counter();
// Disarms and returns the allocations counted since arming.
uint64_t disarm_alloc_counter();

// While on, every throwing operator new throws std::bad_alloc (malloc keeps working, so C code
// and the C runtime are unaffected): a way to see what an out-of-memory failure does.
void fail_operator_new(bool on);

}  // namespace test
