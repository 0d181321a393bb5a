#pragma once
// The MIDI notes held down, oldest first, at most 16. A note pressed again moves to the newest
// place; a seventeenth note forgets the oldest.
#include <array>
#include <cstddef>
#include <cstdint>

namespace common::dsp::tracker {

class HeldNotes {
 public:
  static constexpr size_t capacity = 16;

  size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  uint8_t newest() const noexcept { return notes_[count_ - 1]; }
  uint8_t operator[](size_t i) const noexcept { return notes_[i]; }
  void clear() noexcept { count_ = 0; }

  // Removes `key` if held (later entries move down); returns whether it was.
  bool remove(uint8_t key) noexcept {
    for (size_t i = 0; i < count_; ++i) {
      if (notes_[i] != key) continue;
      for (size_t j = i + 1; j < count_; ++j) notes_[j - 1] = notes_[j];
      --count_;
      return true;
    }
    return false;
  }

  // Appends `key` as the newest entry, dropping the oldest when full.
  void push_newest(uint8_t key) noexcept {
    if (count_ == capacity) remove(notes_[0]);
    notes_[count_++] = key;
  }

 private:
  std::array<uint8_t, capacity> notes_{};
  size_t count_ = 0;
};

}  // namespace common::dsp::tracker
