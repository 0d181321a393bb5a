#pragma once
// The last stage of every frame: puts the frame back together from the high band, the kept
// low band and the generated signal; applies SOLO SUB, the output trim, the bypass crossfade
// to the delayed dry signal and PHONE listening; feeds the two meters and the two scopes.
#include <array>
#include <cstdint>

#include "common/dsp/filters/svf.h"
#include "sarnet/core/crossover.h"
#include "sarnet/core/feedback.h"
#include "sarnet/core/frame.h"
#include "sarnet/core/settings.h"

namespace sarnet::core {

// Smoothed with c(10 ms) toward the active settings; set at creation and never reset.
struct SmoothedControls {
  float level_lin = 0.0f;    // 10^(level / 20)
  float keep_lin = 0.0f;     // keep / 100
  float output_gain = 1.0f;  // 10^(output / 20)
  float bypass_mix = 0.0f;   // 1 = dry only
};

struct MixInput {
  Frame dry;
  Bands left, right;  // a mono engine passes the left bands twice
  float generated = 0.0f;
  float generate_gain = 1.0f;
};

class OutputStage {
 public:
  static constexpr size_t kScopeRing = 512;

  OutputStage(float sample_rate, uint32_t channels) noexcept;

  void configure(const Settings& s) noexcept;
  // audio thread
  void reset() noexcept;
  void step_controls() noexcept;
  void meter(float low_mid, float new_sub, float generated) noexcept;
  // SOLO SUB, trim and bypass; PHONE is listen_phone, applied to what mix returns.
  Frame mix(const MixInput& in, MonitorFlags flags) noexcept;
  // The phone filter on the mono sum of a mixed frame (a mono stage keeps r at 0).
  Frame listen_phone(Frame mixed) noexcept;
  // Meter levels, scope span and the trigger-aligned scope copy.
  void fill_feedback(Feedback& out) const noexcept;
  // Start of the 256 points shown: the first rising zero crossing of the generated signal,
  // searching back from the oldest of the newest 256 points; the oldest point if none.
  size_t scope_trigger() const noexcept;

  SmoothedControls controls;
  float low_band_ms = 0.0f;  // mean squares, c(150 ms)
  float new_sub_ms = 0.0f;
  std::array<float, kScopeRing> scope_low{};
  std::array<float, kScopeRing> scope_gen{};
  size_t scope_pos = 0;  // the oldest point, next to be written
  uint32_t scope_count = 0;
  uint32_t decimation;                    // D_s: about 60 ms across 256 points
  std::array<common::dsp::Svf, 3> phone;  // high-pass 400 Hz (4th-order Butterworth), low-pass

 private:
  float sample_rate_;
  bool stereo_;
  float c10_, c150_;
  SmoothedControls target_;
  Mode mode_ = Mode::Replace;
};

}  // namespace sarnet::core
