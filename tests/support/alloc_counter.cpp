#include "support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <algorithm>
#include <new>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

namespace {
std::atomic<bool> g_armed{false};
std::atomic<uint64_t> g_count{0};
std::atomic<bool> g_fail_new{false};
void note_allocation() {
  if (g_armed.load(std::memory_order_relaxed)) g_count.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace test {
void arm_alloc_counter() {
  g_count.store(0);
  g_armed.store(true);
}
uint64_t disarm_alloc_counter() {
  g_armed.store(false);
  return g_count.load();
}
void fail_operator_new(bool on) { g_fail_new.store(on); }
}  // namespace test

extern "C" void* malloc(size_t n) {
  note_allocation();
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
  note_allocation();
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
  note_allocation();
  return __libc_realloc(p, n);
}

void* operator new(size_t n) {
  note_allocation();
  if (g_fail_new.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = __libc_malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  note_allocation();
  return __libc_malloc(n != 0 ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

void* operator new(size_t n, std::align_val_t align) {
  note_allocation();
  if (g_fail_new.load(std::memory_order_relaxed)) throw std::bad_alloc();
  void* p = nullptr;
  if (posix_memalign(&p, std::max(static_cast<size_t>(align), sizeof(void*)), n != 0 ? n : 1) != 0) {
    throw std::bad_alloc();
  }
  return p;
}
void* operator new[](size_t n, std::align_val_t align) { return operator new(n, align); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
