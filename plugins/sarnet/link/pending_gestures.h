#pragma once
// Editor-made parameter changes on their way to the host, one slot per parameter. The editor's
// thread marks begins, values and ends; the consumer (process or params flush, never both at
// once) takes each slot and sends what the host has not yet seen, collapsed to its shortest
// faithful form. Values of one parameter coalesce to the latest while they wait, and nothing
// waits in a ring that could fill: a drag of any length while the host does not flush still
// reaches the host as one begin, its latest value and its end. Lock-free on both sides.
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

namespace sarnet {

struct GestureEvent {
  enum class Kind : uint8_t { Begin, Value, End };
  Kind kind = Kind::Value;
  uint32_t index = 0;       // parameter index
  float normalized = 0.0f;  // Value only
};

template <uint32_t Count>
class PendingGestures {
 public:
  static constexpr uint32_t kCount = Count;

  // Editor's thread. A begin while the editor's gesture is open and an end while it is
  // closed are no-ops; an index out of range is ignored.
  void begin(uint32_t i) noexcept {
    update(i, [](uint64_t w) { return (w & kOpen) != 0 ? w : w | kOpen | kBegan; });
  }
  void value(uint32_t i, float normalized) noexcept {
    const uint64_t bits = std::bit_cast<uint32_t>(normalized);
    update(i, [bits](uint64_t w) { return (w & ~kValueMask) | bits | kDirty; });
  }
  void end(uint32_t i) noexcept {
    update(i, [](uint64_t w) {
      if ((w & kOpen) == 0) return w;
      w &= ~kOpen;
      // A gesture the host saw open must be closed; one it never saw collapses into the
      // begin .. end the take sends.
      return (w & kHostOpen) != 0 ? w | kEnded : w;
    });
  }

  // Consumer: calls emit(GestureEvent) for everything waiting, parameter by parameter in
  // index order, each parameter's events in gesture order.
  template <class Emit>
  void take(Emit&& emit) noexcept {
    for (uint32_t i = 0; i < Count; ++i) {
      uint64_t w = slots_[i].load();
      uint64_t taken = 0;
      do {
        if ((w & kPending) == 0) break;
        taken = (w & ~(kPending | kHostOpen)) | ((w & kOpen) != 0 ? kHostOpen : 0);
      } while (!slots_[i].compare_exchange_weak(w, taken));
      if ((w & kPending) != 0) send(i, w, emit);
    }
  }

 private:
  // One word per parameter: the latest value's bits, and what the host knows and is owed.
  static constexpr uint64_t kValueMask = 0xffffffffu;
  static constexpr uint64_t kHostOpen = uint64_t{1} << 32;  // the host has seen a begin, no end
  static constexpr uint64_t kOpen = uint64_t{1} << 33;      // the editor's gesture is open
  static constexpr uint64_t kBegan = uint64_t{1} << 34;     // a begin the host has not seen
  static constexpr uint64_t kEnded = uint64_t{1} << 35;     // an end of the host's open gesture
  static constexpr uint64_t kDirty = uint64_t{1} << 36;     // a value the host has not seen
  static constexpr uint64_t kPending = kBegan | kEnded | kDirty;

  template <class F>
  void update(uint32_t i, F&& next) noexcept {
    if (i >= Count) return;
    uint64_t w = slots_[i].load();
    while (!slots_[i].compare_exchange_weak(w, next(w))) {
    }
  }

  template <class Emit>
  static void send(uint32_t i, uint64_t w, Emit& emit) noexcept {
    const auto event = [&](GestureEvent::Kind kind) {
      emit(GestureEvent{kind, i, std::bit_cast<float>(static_cast<uint32_t>(w & kValueMask))});
    };
    const bool dirty = (w & kDirty) != 0;
    const bool open = (w & kOpen) != 0;
    if ((w & kHostOpen) != 0) {
      if (dirty) event(GestureEvent::Kind::Value);
      if ((w & kEnded) == 0) return;
      event(GestureEvent::Kind::End);
      if (!open) return;
      event(GestureEvent::Kind::Begin);
      if (dirty) event(GestureEvent::Kind::Value);
    } else if ((w & kBegan) != 0) {
      event(GestureEvent::Kind::Begin);
      if (dirty) event(GestureEvent::Kind::Value);
      if (!open) event(GestureEvent::Kind::End);
    } else if (dirty) {
      event(GestureEvent::Kind::Value);  // a value outside any gesture stays a bare value
    }
  }

  std::array<std::atomic<uint64_t>, Count> slots_{};
};

}  // namespace sarnet
