#pragma once
// The tracker's front end, the only part that runs on every input sample: the 4th-order
// low-pass, decimation into the ring (the window and the history before it) and its tilted
// copy, the hop count, and the peak-envelope gate with hold and hysteresis. What it finds (a
// gate edge, a due hop) is handled by the rest of the tracker. audio thread; allocation-free after construction.
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "common/dsp/filters/biquad.h"

namespace common::dsp::tracker {

// What a sample's level did to the gate.
enum class GateEdge : uint8_t { None, Opened, Closed };

class FrontEnd {
 public:
  // `decimation` input samples per stored sample, a ring of `ring_length` stored samples,
  // `hop` stored samples per hop; the gate holds for `gate_hold` input samples and its
  // envelope falls by `release_coef` per sample.
  FrontEnd(float sample_rate, uint32_t decimation, uint32_t ring_length, uint32_t hop, uint64_t gate_hold,
           float release_coef);

  // The gate opens above `gate_db` and closes below it less the hysteresis.
  void set_gate(float gate_db) noexcept;

  // One input sample through the low-pass; a non-finite sample enters as silence.
  float filter(float sample) noexcept {
    if (!std::isfinite(sample)) sample = 0.0f;
    return lowpass_[1].step(lowpass_[0].step(sample));
  }

  // The gate's envelope after the filtered sample `y`: instant attack, exponential release;
  // a hold that reloads on every loud sample, and hysteresis in which it does not count down.
  GateEdge gate(float y) noexcept {
    const float magnitude = std::fabs(y);
    envelope_ = envelope_ < magnitude ? magnitude : envelope_ * release_coef_;
    const float level = envelope_ > kEnvelopeFloor ? envelope_ : kEnvelopeFloor;  // fmax, inline
    if (level > open_above_) {
      hold_remaining_ = gate_hold_;
      if (!gate_open_) {
        gate_open_ = true;
        return GateEdge::Opened;
      }
    } else if (level < close_below_ && gate_open_) {
      if (hold_remaining_ > 0) {
        --hold_remaining_;
      } else {
        gate_open_ = false;
        return GateEdge::Closed;
      }
    }
    return GateEdge::None;
  }

  // Keeps every D-th filtered sample in the ring; true when that completes a hop. The
  // hop count runs whether or not an analysis follows, so hops keep a fixed grid.
  bool store(float y) noexcept {
    if (++decimation_count_ < decimation_) return false;
    decimation_count_ = 0;
    ring_[write_index_] = y;
    tilted_[write_index_] = y - last_stored_;
    last_stored_ = y;
    write_index_ = static_cast<uint32_t>((write_index_ + 1) % ring_.size());
    if (++hop_count_ < hop_) return false;
    hop_count_ = 0;
    return true;
  }

  // Clears the signal state; the write index is kept.
  void clear() noexcept;

  // The ring of stored samples (the oldest at write_index()) and its copy tilted up by 6 dB
  // per octave (each sample minus the one before): there the harmonics weigh more than
  // whatever sounds below the fundamental.
  std::span<const float> ring() const noexcept { return ring_; }
  std::span<const float> tilted() const noexcept { return tilted_; }
  uint32_t write_index() const noexcept { return write_index_; }

  bool gate_open() const noexcept { return gate_open_; }
  float envelope() const noexcept { return envelope_; }
  uint64_t hold_remaining() const noexcept { return hold_remaining_; }
  uint32_t decimation_count() const noexcept { return decimation_count_; }
  uint32_t hop_count() const noexcept { return hop_count_; }
  std::span<const Biquad> lowpass() const noexcept { return lowpass_; }

 private:
  static constexpr float kEnvelopeFloor = 1e-9f;

  uint32_t decimation_;
  uint32_t hop_;
  uint64_t gate_hold_;
  float release_coef_;

  // Low-pass: two identical sections.
  Biquad lowpass_[2];
  uint32_t decimation_count_ = 0;
  std::vector<float> ring_;
  std::vector<float> tilted_;
  float last_stored_ = 0.0f;
  uint32_t write_index_ = 0;  // next slot to write = oldest sample
  uint32_t hop_count_ = 0;

  // Gate: the edges are amplitudes, so the per-sample test needs no logarithm.
  float envelope_ = 0.0f;
  float open_above_ = 0.0f;
  float close_below_ = 0.0f;
  bool gate_open_ = false;
  uint64_t hold_remaining_ = 0;
};

}  // namespace common::dsp::tracker
