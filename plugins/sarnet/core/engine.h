#pragma once
// The whole signal path of one activated plug-in instance. Created on activation with a
// sample rate and a channel count; after `create` nothing allocates and nothing fails except
// the validation of `apply_settings`. Audio thread only, one call at a time.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sarnet/core/feedback.h"
#include "sarnet/core/frame.h"
#include "sarnet/core/settings.h"

namespace sarnet::core {

// The sample rates an engine is built for, in Hz.
inline constexpr float kMinSampleRate = 8000.0f;
inline constexpr float kMaxSampleRate = 768000.0f;

class Engine;
struct EngineOrError {
  std::unique_ptr<Engine> engine;  // null on failure
  const char* error = nullptr;     // "unsupported sample rate", "unsupported channel count"
};

class Engine {
 public:
  static EngineOrError create(float sample_rate, uint32_t channels);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // nullptr on success; on error the engine is unchanged.
  const char* apply_settings(const Settings& s) noexcept;
  // One frame. For a mono engine in_r is 0 and the returned r is 0.
  Frame process_sample(float in_l, float in_r, float kick, MonitorFlags flags) noexcept;
  // `frames` frames, with the same result as that many process_sample calls. A mono engine
  // reads no `r` and writes no `out_r`; a null `kick` is a silent sidechain. The outputs may
  // be the inputs (processing in place).
  struct Block {
    const float* l = nullptr;
    const float* r = nullptr;
    const float* kick = nullptr;
    float* out_l = nullptr;
    float* out_r = nullptr;
    size_t frames = 0;
  };
  void process(const Block& b, MonitorFlags flags) noexcept;
  void note_on(uint8_t key) noexcept;
  void note_off(uint8_t key) noexcept;
  void reset() noexcept;
  void write_feedback(Feedback& out) const noexcept;

  uint64_t latency() const noexcept;
  uint32_t channels() const noexcept;
  float sample_rate() const noexcept;
  const Settings& settings() const noexcept;

  struct State;  // defined in engine_state.h; tests may inspect and drive it through state()
  const State& state() const noexcept;
  State& state() noexcept;

 private:
  explicit Engine(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace sarnet::core
