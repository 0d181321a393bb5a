#include "sarnet/core/engine.h"

#include <cmath>

#include "common/dsp/delay_ring.h"
#include "common/dsp/src/tracker/pitch_tracker.h"

namespace sarnet::core {
namespace {

// Until the voice exists the tracker's commands go nowhere.
class NoVoice final : public common::dsp::VoiceCommands {
 public:
  void start_note(float, bool) noexcept override {}
  void bend_to(float) noexcept override {}
  void release() noexcept override {}
};

// A NaN or infinite input sample would stay in every filter state; it enters as silence.
float sanitize(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

common::dsp::TrackerSettings tracker_settings(const Settings& s) {
  return {s.gate, s.pitch, s.source, s.glide > 0.0f};
}

}  // namespace

struct Engine::State {
  State(float rate, uint32_t ch)
      : sample_rate(rate), channels(ch), tracker(rate), lookahead(tracker.window_delay()),
        dry(lookahead) {}

  float sample_rate;
  uint32_t channels;
  common::dsp::PitchTracker tracker;
  uint64_t lookahead;
  Settings settings;
  common::dsp::DelayRing<Frame> dry;
  NoVoice voice;
  uint64_t sample_counter = 0;
};

EngineOrError Engine::create(float sample_rate, uint32_t channels) {
  if (!(sample_rate >= 8000.0f && sample_rate <= 768000.0f)) return {nullptr, "unsupported sample rate"};
  if (channels != 1 && channels != 2) return {nullptr, "unsupported channel count"};
  std::unique_ptr<Engine> e(new Engine(std::make_unique<State>(sample_rate, channels)));
  e->apply_settings(Settings{});
  return {std::move(e), nullptr};
}

Engine::Engine(std::unique_ptr<State> s) : s_(std::move(s)) {}
Engine::~Engine() = default;

const char* Engine::apply_settings(const Settings& s) noexcept {
  if (const char* e = validate(s)) return e;
  s_->tracker.apply_settings(tracker_settings(s), s_->voice);
  s_->settings = s;
  return nullptr;
}

Frame Engine::process_sample(float in_l, float in_r, float kick, MonitorFlags) noexcept {
  in_l = sanitize(in_l);
  in_r = s_->channels == 2 ? sanitize(in_r) : 0.0f;
  (void)sanitize(kick);
  const Frame dry = s_->dry.push_pop({in_l, in_r});
  ++s_->sample_counter;
  return {dry.l, s_->channels == 2 ? dry.r : 0.0f};
}

void Engine::note_on(uint8_t key) noexcept { s_->tracker.note_on(key); }
void Engine::note_off(uint8_t key) noexcept { s_->tracker.note_off(key); }

void Engine::reset() noexcept {
  s_->dry.clear();
  s_->tracker.reset();
}

void Engine::write_feedback(Feedback& out) const noexcept {
  out = Feedback{};
  out.latency_samples = static_cast<uint32_t>(s_->lookahead);
  out.sample_rate = s_->sample_rate;
}

uint64_t Engine::latency() const noexcept { return s_->lookahead; }
uint32_t Engine::channels() const noexcept { return s_->channels; }
float Engine::sample_rate() const noexcept { return s_->sample_rate; }
const Settings& Engine::settings() const noexcept { return s_->settings; }
const Engine::State& Engine::state() const noexcept { return *s_; }
Engine::State& Engine::state() noexcept { return *s_; }

}  // namespace sarnet::core
