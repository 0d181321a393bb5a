#include "sarnet/core/engine.h"

#include <algorithm>
#include <array>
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

common::dsp::tracker::TrackerSettings tracker_settings(const Settings& s) noexcept {
  return {s.gate, s.pitch, s.source, s.glide > 0.0f, s.snap};
}

constexpr float kInitialSplit = 90.0f;

// Frames run in chunks of up to kChunk. The stages that only read the input (sanitising, the
// two delays and the band split) run over the whole chunk first, and the phone filter runs
// over its output last: each of those loops is short, so the processor overlaps one frame's
// filter chain with the next frame's instead of waiting on the whole per-frame chain. Every
// value is computed by the same operations in the same order as one frame at a time.
constexpr size_t kChunk = 64;

struct Chunk {
  size_t frames = 0;
  std::array<float, kChunk> tracker_in{};  // the undelayed input, channels averaged
  std::array<float, kChunk> kick{};
  std::array<float, kChunk> kick_delayed{};
  std::array<Frame, kChunk> dry{};
  std::array<Bands, kChunk> left{}, right{};
  std::array<Frame, kChunk> out{};
};

// Sanitised input, the delays and the band split of frames [from, from + c.frames). Kept out
// of line: inlined into the frame loop, the whole engine runs a few per cent slower.
[[gnu::noinline]] void take_inputs(Engine::State& s, const Engine::Block& b, size_t from, Chunk& c) noexcept {
  const bool stereo = s.channels == 2;
  for (size_t i = 0; i < c.frames; ++i) {
    const float l = sanitize(b.l[from + i]);
    const float r = stereo ? sanitize(b.r[from + i]) : 0.0f;
    const float kick = b.kick != nullptr ? sanitize(b.kick[from + i]) : 0.0f;
    c.tracker_in[i] = stereo ? (l + r) / 2.0f : l;
    c.kick[i] = kick;
    c.kick_delayed[i] = s.kick_delay.push_pop(kick);
    c.dry[i] = s.dry.push_pop({l, r});
  }
  for (size_t i = 0; i < c.frames; ++i) {
    c.left[i] = s.crossovers[0].split_sample(c.dry[i].l);
    c.right[i] = stereo ? s.crossovers[1].split_sample(c.dry[i].r) : c.left[i];
  }
}

// The values one frame hands from step to step after the band split.
struct Work {
  float low_mid = 0.0f, high_mid = 0.0f;
  float rms = 0.0f;
  float duck_factor = 1.0f;
  SubOut sub;
};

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

MixInput mix_input(const Engine::State& s, const Chunk& c, size_t i, const Work& w) noexcept {
  MixInput in;
  in.dry = c.dry[i];
  in.left = c.left[i];
  in.right = c.right[i];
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
      meter(rate, Ghost::kLast),  // the harmonics Ghost and the editor read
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

namespace {

// Every step of one frame after the band split, in order; the numbers are the frame steps.
Frame process_frame(Engine::State& s, const Chunk& c, size_t i, MonitorFlags flags) noexcept {
  Work w;
  w.low_mid = (c.left[i].low + c.right[i].low) / 2.0f;  // 7
  w.high_mid = (c.left[i].high + c.right[i].high) / 2.0f;
  s.kick.audition_toggle(flags.audition);                                               // 1
  s.kick.detect(c.kick[i], s.sample_counter, s.lookahead, flags.audition);              // 2
  s.tracker.step(c.tracker_in[i], s.voice_commands);                                    // 4
  s.sub.update_fallback(s.tracker.active(), s.tracker.confident(), s.settings.source);  // 5
  meter_harmonics(s, w);                                                                // 8
  w.rms = s.sub.measure_dynamics(w.low_mid);                                            // 9
  s.output.step_controls();                                                             // 10
  s.kick.fire_due(s.sample_counter, s.sub.voice, s.settings.phase);                     // 11
  w.duck_factor = s.kick.duck_step();                                                   // 12
  s.ghost.update(s.sub.voice.main.freq_hz, s.output.controls.level_lin);                // 13
  w.sub = s.sub.render(w.rms, s.ghost, s.output.controls.level_lin, w.duck_factor);     // 14
  s.kick.measure(c.kick_delayed[i], w.sub.new_sub);                                     // 15
  ++s.sample_counter;                                                                   // 16
  s.output.meter(w.low_mid, w.sub.new_sub, w.sub.generated);                            // 17
  return s.output.mix(mix_input(s, c, i, w), flags);                                    // 18
}

}  // namespace

void Engine::process(const Block& b, MonitorFlags flags) noexcept {
  State& s = *s_;
  const bool stereo = s.channels == 2;
  Chunk c;
  for (size_t from = 0; from < b.frames; from += c.frames) {
    c.frames = std::min(kChunk, b.frames - from);
    take_inputs(s, b, from, c);  // 3, 6, 7
    for (size_t i = 0; i < c.frames; ++i) c.out[i] = process_frame(s, c, i, flags);
    if (flags.phone)
      for (size_t i = 0; i < c.frames; ++i) c.out[i] = s.output.listen_phone(c.out[i]);  // 18
    for (size_t i = 0; i < c.frames; ++i) {
      b.out_l[from + i] = c.out[i].l;
      if (stereo) b.out_r[from + i] = c.out[i].r;
    }
  }
}

Frame Engine::process_sample(float in_l, float in_r, float kick, MonitorFlags flags) noexcept {
  Frame out;
  process({&in_l, &in_r, &kick, &out.l, &out.r, 1}, flags);
  return out;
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
