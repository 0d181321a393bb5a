#include "sarnet/core/engine.h"

#include <algorithm>
#include <cmath>

#include "common/dsp/pitch/pitch.h"
#include "sarnet/core/engine_state.h"

namespace sarnet::core {
namespace {

// A NaN or infinite sample would stay in every filter state: it enters as silence. Finite
// samples beyond +120 dBFS are clipped there, so no square or filter state can overflow.
constexpr float kInputLimit = 1e6f;
float sanitize(float x) noexcept {
  if (!std::isfinite(x)) return 0.0f;
  return std::clamp(x, -kInputLimit, kInputLimit);
}

common::dsp::TrackerSettings tracker_settings(const Settings& s) noexcept {
  return {s.gate, s.pitch, s.source, s.glide > 0.0f};
}

constexpr float kInitialSplit = 90.0f;

// The values one frame hands from step to step.
struct Work {
  float in_l = 0.0f, in_r = 0.0f, kick = 0.0f;
  float kick_delayed = 0.0f;
  Frame dry;
  Bands left, right;
  float low_mid = 0.0f, high_mid = 0.0f;
  float rms = 0.0f;
  float duck_factor = 1.0f;
  SubOut sub;
};

Work take_input(const Engine::State& s, float in_l, float in_r, float kick) noexcept {
  Work w;
  w.in_l = sanitize(in_l);
  w.in_r = s.channels == 2 ? sanitize(in_r) : 0.0f;
  w.kick = sanitize(kick);
  return w;
}

float tracker_input(const Engine::State& s, const Work& w) noexcept {
  return s.channels == 2 ? (w.in_l + w.in_r) / 2.0f : w.in_l;
}

void split_bands(Engine::State& s, Work& w) noexcept {
  w.left = s.crossovers[0].split_sample(w.dry.l);
  w.right = s.channels == 2 ? s.crossovers[1].split_sample(w.dry.r) : w.left;
  w.low_mid = (w.left.low + w.right.low) / 2.0f;
  w.high_mid = (w.left.high + w.right.high) / 2.0f;
}

// A note command discards the running window. A window that begins with a note command
// analyses the new note although its envelope is still 0, so the first levels of a note
// arrive one window after it starts.
void meter_harmonics(Engine::State& s, const Work& w) noexcept {
  Voice& v = s.sub.voice;
  const bool restarted = v.restart_analysis;
  if (restarted) {
    v.restart_analysis = false;
    s.meter.restart();
    s.ghost.clear_present();
  }
  const bool sounding = !v.main.released && (v.main.env > 0.0f || restarted);
  if (s.meter.step(w.high_mid, sounding ? v.main.freq_hz : 0.0f)) s.ghost.take_levels(s.meter);
}

MixInput mix_input(const Engine::State& s, const Work& w) noexcept {
  MixInput in;
  in.dry = w.dry;
  in.left = w.left;
  in.right = w.right;
  in.generated = w.sub.generated;
  in.generate_gain = s.sub.generate_gain;
  return in;
}

void configure_stages(Engine::State& s) noexcept {
  s.sub.configure(s.settings);
  s.ghost.configure(s.settings);
  s.kick.configure(s.settings);
  s.output.configure(s.settings);
}

}  // namespace

Engine::State::State(float rate, uint32_t ch)
    : sample_rate(rate),
      channels(ch),
      tracker(rate),
      lookahead(tracker.window_delay()),
      dry(lookahead),
      kick_delay(lookahead),
      meter(rate),
      ghost(rate),
      sub(rate),
      voice_commands(sub.voice, settings),
      kick(rate),
      output(rate, ch) {
  for (auto& x : crossovers) x.design(rate, kInitialSplit);
}

EngineOrError Engine::create(float sample_rate, uint32_t channels) {
  if (!(sample_rate >= kMinSampleRate && sample_rate <= kMaxSampleRate)) return {nullptr, "unsupported sample rate"};
  if (channels != 1 && channels != 2) return {nullptr, "unsupported channel count"};
  std::unique_ptr<Engine> e(new Engine(std::make_unique<State>(sample_rate, channels)));
  e->apply_settings(Settings{});  // defaults always pass
  return {std::move(e), nullptr};
}

Engine::Engine(std::unique_ptr<State> s) : s_(std::move(s)) {}
Engine::~Engine() = default;

const char* Engine::apply_settings(const Settings& next) noexcept {
  if (const char* e = validate(next)) return e;
  State& s = *s_;
  // Coefficients jump at the block boundary; the filter states carry over.
  if (std::fabs(next.split - s.settings.split) > 0.001f)
    for (auto& x : s.crossovers) x.design(s.sample_rate, next.split);
  s.tracker.apply_settings(tracker_settings(next), s.voice_commands);
  s.settings = next;
  configure_stages(s);
  return nullptr;
}

Frame Engine::process_sample(float in_l, float in_r, float kick, MonitorFlags flags) noexcept {
  State& s = *s_;
  Work w = take_input(s, in_l, in_r, kick);
  s.kick.audition_toggle(flags.audition);                                               // 1
  s.kick.detect(w.kick, s.sample_counter, s.lookahead, flags.audition);                 // 2
  w.kick_delayed = s.kick_delay.push_pop(w.kick);                                       // 3
  s.tracker.step(tracker_input(s, w), s.voice_commands);                                // 4
  s.sub.update_fallback(s.tracker.active(), s.tracker.confident(), s.settings.source);  // 5
  w.dry = s.dry.push_pop({w.in_l, w.in_r});                                             // 6
  split_bands(s, w);                                                                    // 7
  meter_harmonics(s, w);                                                                // 8
  w.rms = s.sub.measure_dynamics(w.low_mid);                                            // 9
  s.output.step_controls();                                                             // 10
  s.kick.fire_due(s.sample_counter, s.sub.voice, s.settings.phase);                     // 11
  w.duck_factor = s.kick.duck_step();                                                   // 12
  s.ghost.update(s.sub.voice.main.freq_hz, s.output.controls.level_lin);                // 13
  w.sub = s.sub.render(w.rms, s.ghost, s.output.controls.level_lin, w.duck_factor);     // 14
  s.kick.measure(w.kick_delayed, w.sub.new_sub);                                        // 15
  ++s.sample_counter;                                                                   // 16
  s.output.meter(w.low_mid, w.sub.new_sub, w.sub.generated);                            // 17
  return s.output.mix(mix_input(s, w), flags);                                          // 18
}

void Engine::note_on(uint8_t key) noexcept { s_->tracker.note_on(key); }
void Engine::note_off(uint8_t key) noexcept { s_->tracker.note_off(key); }

void Engine::reset() noexcept {
  State& s = *s_;
  s.dry.clear();
  s.kick_delay.clear();
  for (auto& x : s.crossovers) x.clear();
  s.tracker.reset();
  s.sub.reset();
  s.meter.restart();
  s.ghost.clear();
  s.kick.reset();
  s.output.reset();
}

void Engine::write_feedback(Feedback& out) const noexcept {
  const State& s = *s_;
  out.kick_count = s.kick.kick_count;
  out.last_sum_db = s.kick.last_sum_db;
  out.last_offset_ms = s.kick.last_offset_ms;
  out.audition_sum_db = s.kick.audition_mean;

  s.output.fill_feedback(out);  // meters, scope span and scopes
  out.ghost_start_hz = s.ghost.start_hz();

  const float level = std::fmax(s.output.controls.level_lin, 0.000001f);
  for (int k = Ghost::kFirst; k <= Ghost::kLast; ++k) {
    const auto i = static_cast<size_t>(k - Ghost::kFirst);
    const float h = s.ghost.present(k);
    out.present_db[i] = h > 0.000001f ? 20.0f * std::log10(h / level) : -120.0f;
    const float g = s.ghost.gain(k) * level;
    out.ghost_db[i] = g > 0.000001f ? 20.0f * std::log10(g / level) : -120.0f;
  }

  out.latency_samples = static_cast<uint32_t>(s.lookahead);
  out.sample_rate = s.sample_rate;
  out.fallback = s.sub.fallback;
  const VoiceState& m = s.sub.voice.main;
  out.note_valid = m.env > 0.0f && !s.sub.fallback && !m.released;
  out.note_hz = out.note_valid ? m.freq_hz : 0.0f;
  const int32_t midi = common::dsp::round_half_away(common::dsp::hz_to_note(out.note_hz));
  out.note_midi = static_cast<uint8_t>(midi < 0 ? 0 : (midi > 127 ? 127 : midi));
}

uint64_t Engine::latency() const noexcept { return s_->lookahead; }
uint32_t Engine::channels() const noexcept { return s_->channels; }
float Engine::sample_rate() const noexcept { return s_->sample_rate; }
const Settings& Engine::settings() const noexcept { return s_->settings; }
const Engine::State& Engine::state() const noexcept { return *s_; }
Engine::State& Engine::state() noexcept { return *s_; }

}  // namespace sarnet::core
