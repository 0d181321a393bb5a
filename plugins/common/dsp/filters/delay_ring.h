#pragma once
// A fixed delay of `delay` frames: a ring of delay + 1 elements. push_pop stores the new
// element, advances the write position and returns the element at the new position, which
// was stored `delay` pushes earlier (zero until the ring has filled once). `clear` zeroes
// the contents and keeps the write position.
#include <cstddef>
#include <vector>

namespace common::dsp {

template <class T>
class DelayRing {
 public:
  explicit DelayRing(size_t delay) : ring_(delay + 1, T{}) {}

  // audio thread
  T push_pop(const T& x) noexcept {
    ring_[pos_] = x;
    pos_ = (pos_ + 1 == ring_.size()) ? 0 : pos_ + 1;
    return ring_[pos_];
  }
  void clear() noexcept {
    for (auto& v : ring_) v = T{};
  }
  size_t delay() const noexcept { return ring_.size() - 1; }

 private:
  std::vector<T> ring_;
  size_t pos_ = 0;
};

}  // namespace common::dsp
