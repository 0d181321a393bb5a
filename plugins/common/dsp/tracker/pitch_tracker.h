#pragma once
// The note tracker: turns the undelayed bass into note decisions for the sub voice. Its stages
// live in common::dsp::tracker beside it; PitchTracker is the entry the engine uses.
// Construction allocates every buffer; after it, every operation is allocation-free and
// runs on the audio thread.
#include <cstdint>
#include <memory>

#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/voice_commands.h"

namespace common::dsp::tracker {

// Values derived from the host sample rate at construction.
struct TrackerTiming {
  uint32_t decimation;     // D = max(nearest(sr / 3000), 1)
  float analysis_rate;     // sr / D
  uint32_t tau_max;        // ceil(analysis_rate / 25)
  uint32_t window_length;  // N = 2 tau_max + 3
  uint64_t window_delay;   // D * N input samples: the engine's lookahead
  // N + tau_max: the stored samples, the window and one longest period older, so that a
  // change confirmed at its deadline still finds a period of the old note behind it
  uint32_t history_length;
  uint32_t hop;  // max(floor(analysis_rate * 0.005), 1)
  float hop_ms;
  uint32_t quiet_hops;    // 20 ms of hops
  uint32_t compare;       // decimated samples compared by a reading of the newest audio
  uint64_t gate_hold;     // 20 ms of input samples
  float release_coef;     // exp(-1 / (sr * 0.03))
  uint64_t reattack_gap;  // input samples between onsets at least
};
TrackerTiming tracker_timing(float sample_rate) noexcept;

// What the tracker takes from the engine's settings.
struct TrackerSettings {
  float gate_db = -42.0f;
  Pitch pitch;
  Source source = Source::Audio;
  bool glide_on = false;
  bool snap = false;  // the voice rounds to the semitone (Snap)
};

class PitchTracker {
 public:
  explicit PitchTracker(float sample_rate);
  ~PitchTracker();
  PitchTracker(const PitchTracker&) = delete;
  PitchTracker& operator=(const PitchTracker&) = delete;

  const TrackerTiming& timing() const noexcept;
  uint64_t window_delay() const noexcept;

  // audio thread. A change of source clears the note state and releases the voice.
  void apply_settings(const TrackerSettings& s, VoiceCommands& voice) noexcept;
  void note_on(uint8_t key) noexcept;
  void note_off(uint8_t key) noexcept;
  // One input sample (mono, undelayed); may issue voice commands.
  void step(float sample, VoiceCommands& voice) noexcept;
  void reset() noexcept;

  bool active() const noexcept;
  bool confident() const noexcept;
  Source source() const noexcept;

  struct State;  // defined in tracker_state.h; tests may inspect it through state()
  const State& state() const noexcept;

 private:
  std::unique_ptr<State> s_;
};

}  // namespace common::dsp::tracker
