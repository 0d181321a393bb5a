/*
 * Replaces the global allocation operators, and with glibc the C functions too, so that each
 * request passes through note_allocation before memory is fetched. The operators take their memory
 * from the raw allocator, which keeps one request from being counted twice. Three process-wide
 * atomics hold the state, so allocations of all threads are counted while armed. Releases are not
 * counted.
 */
#include "support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <algorithm>
#include <new>
#if defined(_WIN32)
#include <malloc.h>
#endif

#if defined(__GLIBC__)
// glibc's own entry points, so the replaced malloc family below can forward to them.
// NOLINTBEGIN(bugprone-reserved-identifier): these are glibc's names
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
// NOLINTEND(bugprone-reserved-identifier)
#define SARNET_RAW_MALLOC __libc_malloc
#else
#define SARNET_RAW_MALLOC std::malloc
#endif

namespace {
std::atomic<bool> g_armed{false};
std::atomic<uint64_t> g_count{0};
std::atomic<bool> g_fail_new{false};
// Must not allocate itself, or it would call itself again through the replaced functions.
void note_allocation() {
  if (g_armed.load(std::memory_order_relaxed)) g_count.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace test {
void arm_alloc_counter() {
  // Zeroed before arming, so an allocation made right after arming is not wiped out.
  g_count.store(0);
  g_armed.store(true);
}
uint64_t disarm_alloc_counter() {
  g_armed.store(false);
  return g_count.load();
}
void fail_operator_new(bool on) { g_fail_new.store(on); }
}  // namespace test

#if defined(__GLIBC__)
// With glibc the C allocation functions are counted too (what a module's C code allocates).
extern "C" void* malloc(size_t n) {
  note_allocation();
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
  note_allocation();
  return __libc_calloc(n, size);
}
// Each call counts as one, even when the block shrinks or stays in place.
extern "C" void* realloc(void* p, size_t n) {
  note_allocation();
  return __libc_realloc(p, n);
}
#endif

void* operator new(size_t n) {
  note_allocation();
  // Comes after the count, so a forced failure is still counted as an attempt.
  if (g_fail_new.load(std::memory_order_relaxed)) throw std::bad_alloc();
  // A zero-size new must return a non-null pointer, while malloc(0) may return null, so one byte
  // is requested.
  if (void* p = SARNET_RAW_MALLOC(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
// Does not look at g_fail_new, and reports exhaustion by returning null.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  note_allocation();
  return SARNET_RAW_MALLOC(n != 0 ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

void* operator new(size_t n, std::align_val_t align) {
  note_allocation();
  if (g_fail_new.load(std::memory_order_relaxed)) throw std::bad_alloc();
  // posix_memalign rejects alignments below the size of a pointer; with 8-byte pointers a request
  // for 4 becomes 8.
  const size_t a = std::max(static_cast<size_t>(align), sizeof(void*));
#if defined(_WIN32)
  if (void* p = _aligned_malloc(n != 0 ? n : 1, a)) return p;
  throw std::bad_alloc();
#else
  void* p = nullptr;
  if (posix_memalign(&p, a, n != 0 ? n : 1) != 0) throw std::bad_alloc();
  return p;
#endif
}
void* operator new[](size_t n, std::align_val_t align) { return operator new(n, align); }
#if defined(_WIN32)
// Memory from _aligned_malloc has to go back through _aligned_free; plain free would corrupt the
// heap.
void operator delete(void* p, std::align_val_t) noexcept { _aligned_free(p); }
#else
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
#endif
void operator delete[](void* p, std::align_val_t a) noexcept { operator delete(p, a); }
void operator delete(void* p, size_t, std::align_val_t a) noexcept { operator delete(p, a); }
void operator delete[](void* p, size_t, std::align_val_t a) noexcept { operator delete(p, a); }
