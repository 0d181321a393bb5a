#pragma once
// A fixed-capacity FIFO that never allocates after construction and, when full, drops its
// oldest entry to make room. The tracker's event queue (64 entries) is built on it.
#include <array>
#include <cstddef>

namespace common::dsp {

template <class T, size_t Capacity>
class DropOldestQueue {
 public:
  static constexpr size_t capacity = Capacity;

  void push(const T& v) noexcept {
    if (count_ == Capacity) {
      head_ = (head_ + 1) % Capacity;
      --count_;
    }
    items_[(head_ + count_) % Capacity] = v;
    ++count_;
  }
  bool empty() const noexcept { return count_ == 0; }
  size_t size() const noexcept { return count_; }
  const T& front() const noexcept { return items_[head_]; }
  void pop() noexcept {
    if (count_ == 0) return;
    head_ = (head_ + 1) % Capacity;
    --count_;
  }
  // Empties the queue; the head position is kept.
  void clear() noexcept { count_ = 0; }
  const T& operator[](size_t i) const noexcept { return items_[(head_ + i) % Capacity]; }

 private:
  std::array<T, Capacity> items_{};
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace common::dsp
