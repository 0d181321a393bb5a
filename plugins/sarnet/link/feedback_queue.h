#pragma once
// A bounded lock-free queue for plain records that, when full, drops its oldest entry so it
// always holds the newest ones. One producer (the audio thread) that never waits; any number
// of consumers (the editor).
//
// Cursors are 64-bit positions that only grow: the slot is position % Capacity, the lap is
// position / Capacity, so a full and an empty ring differ without a separate count and no
// cursor value ever repeats. `tail` is the next position to write (producer only); `head` is
// the oldest unread position, moved by compare-and-swap both by a consumer taking a record
// and by the producer dropping the oldest one to make room.
//
// Each slot carries a stamp naming the position it holds and whether the copy into it is
// complete: 2p + 1 while position p is being written, 2p + 2 once it is. A consumer copies a
// record out and only then claims it by moving `head` on. The producer never waits for a
// consumer that is still copying: it drops that entry (moves `head` past it) and overwrites
// the slot, so the consumer's claim fails and it starts again from the new head. Record words
// are atomics, so such an overlap is a refused copy, not a data race.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace sarnet {

template <class T, size_t Capacity>
class ForcePushQueue {
  static_assert(std::is_trivially_copyable_v<T>, "records are copied word by word");
  static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0);

 public:
  static constexpr size_t capacity = Capacity;

  // Producer thread. Stores `v`; when the queue is full the oldest entry is removed first.
  // Allocation-free; the only loop is a compare-and-swap on `head` that fails only when a
  // consumer moved it meanwhile, which can happen at most Capacity times.
  void force_push(const T& v) noexcept {
    const uint64_t t = tail_.load(std::memory_order_relaxed);
    uint64_t h = head_.load();
    while (t - h >= Capacity && !head_.compare_exchange_strong(h, t - Capacity + 1)) {
    }
    Slot& s = slots_[t % Capacity];
    s.stamp.store(writing(t));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < kWords; ++i) {
      uint64_t w = 0;
      std::memcpy(&w, bytes + i * 8, word_bytes(i));
      s.words[i].store(w, std::memory_order_release);  // not before the "writing" stamp
    }
    s.stamp.store(written(t));
    tail_.store(t + 1);
  }

  // Consumer thread. Copies the oldest record into `out` and removes it; false when empty.
  // `out` is only written with a complete record.
  bool pop(T& out) noexcept {
    std::array<uint64_t, kWords> copy;
    for (;;) {
      uint64_t h = head_.load();
      if (h >= tail_.load()) return false;
      const Slot& s = slots_[h % Capacity];
      // A different stamp means the producer has dropped position h and reuses its slot.
      if (s.stamp.load() != written(h)) continue;
      for (size_t i = 0; i < kWords; ++i) copy[i] = s.words[i].load(std::memory_order_acquire);
      // The producer moves `head` past a position before it rewrites that slot, so a copy
      // that may be torn never wins the compare-and-swap; the stamp check only skips it sooner.
      if (s.stamp.load() != written(h)) continue;
      if (!head_.compare_exchange_strong(h, h + 1)) continue;
      auto* bytes = reinterpret_cast<unsigned char*>(&out);
      for (size_t i = 0; i < kWords; ++i) std::memcpy(bytes + i * 8, &copy[i], word_bytes(i));
      return true;
    }
  }

  // Consumer thread: whether nothing waits. Reads the head before the tail, so a record pushed
  // before the call is never missed; one pushed during it may be.
  bool empty() const noexcept {
    const uint64_t h = head_.load();
    return h >= tail_.load();
  }

  // Entries waiting; exact only while no other thread moves the cursors.
  size_t size() const noexcept { return static_cast<size_t>(tail_.load() - head_.load()); }

 private:
  static constexpr size_t kWords = (sizeof(T) + 7) / 8;
  static constexpr size_t word_bytes(size_t i) noexcept { return i + 1 < kWords ? 8 : sizeof(T) - 8 * (kWords - 1); }
  static constexpr uint64_t writing(uint64_t pos) noexcept { return 2 * pos + 1; }
  static constexpr uint64_t written(uint64_t pos) noexcept { return 2 * pos + 2; }

  struct Slot {
    std::atomic<uint64_t> stamp{0};  // 0: never written
    std::array<std::atomic<uint64_t>, kWords> words{};
  };

  // Each cursor in a 128-byte block of its own, so the two threads do not share a cache line
  // (two lines, for CPUs that fetch lines in pairs).
  alignas(128) std::atomic<uint64_t> head_{0};
  alignas(128) std::atomic<uint64_t> tail_{0};
  alignas(128) std::array<Slot, Capacity> slots_{};
};
static_assert(std::atomic<uint64_t>::is_always_lock_free);

}  // namespace sarnet
