#pragma once
// Editor-made parameter changes on their way to the host: a bounded lock-free ring with one
// producer (the editor's thread) and one consumer (process or params flush, never both at
// once). A full ring refuses the new entry; the editor's next change brings the value again.
#include <array>
#include <atomic>
#include <cstdint>

namespace sarnet {

struct GestureEvent {
  enum class Kind : uint8_t { Begin, Value, End };
  Kind kind = Kind::Value;
  uint32_t index = 0;       // parameter index
  float normalized = 0.0f;  // Value only
};

class GestureQueue {
 public:
  static constexpr uint32_t kCapacity = 256;

  bool push(const GestureEvent& e) noexcept {
    const uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= kCapacity) return false;
    slots_[tail % kCapacity] = e;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  bool pop(GestureEvent& out) noexcept {
    const uint32_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    out = slots_[head % kCapacity];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

 private:
  std::array<GestureEvent, kCapacity> slots_{};
  // Free-running cursors; their difference is the fill level (kCapacity divides 2^32).
  alignas(64) std::atomic<uint32_t> head_{0};
  alignas(64) std::atomic<uint32_t> tail_{0};
};

}  // namespace sarnet
