// The built module doing its job, driven the way a host drives it: a bass line in, the sine on
// the played note out at the delayed position of each note and at one level; MIDI through the
// note port; a kick in the sidechain dipping and restarting the sub; automation at its frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <vector>

#include "common/dsp/filters/biquad.h"
#include "common/dsp/pitch/pitch.h"
#include "sarnet/built_module.h"
#include "clap_host/audio_block.h"
#include "clap_host/events.h"
#include "clap_host/host.h"
#include "clap_host/module.h"
#include "support/signals.h"

namespace {

using test::param_id;
constexpr const char* kId = test::kPluginId;
constexpr double kRate = 48000.0;
constexpr float kPeak = 0.35481339f;  // -9 dBFS, the default Sub level
tools::clap_host::Module& module() { return test::built_module(); }

// Host-side events at absolute frames of the whole signal.
struct Timeline {
  struct Param {
    uint32_t frame;
    const char* id;
    double value;
  };
  struct Note {
    uint32_t frame;
    bool on;
    int16_t key;
  };
  std::vector<Param> params;
  std::vector<Note> notes;
};

// One instance processing a whole mono signal (plus an optional mono kick) in host blocks.
std::vector<float> render(const std::vector<float>& input, const Timeline& t, const std::vector<float>& kick = {},
                          uint32_t block = 512, double rate = kRate) {
  tools::clap_host::Host host;
  const clap_plugin_factory_t* f = module().factory();
  const clap_plugin_t* p = f->create_plugin(f, host.host(), kId);
  EXPECT_TRUE(p != nullptr && p->init(p));
  const auto* config = tools::clap_host::extension<clap_plugin_audio_ports_config_t>(p, CLAP_EXT_AUDIO_PORTS_CONFIG);
  EXPECT_TRUE(config->select(p, 1));  // mono with sidechain
  EXPECT_TRUE(tools::clap_host::activate(host, p, rate, 1, block));
  EXPECT_TRUE(p->start_processing(p));

  std::vector<float> out(input.size());
  for (size_t start = 0; start < input.size(); start += block) {
    const auto n = static_cast<uint32_t>(std::min<size_t>(block, input.size() - start));
    tools::clap_host::AudioBlock audio(1, n, 1, true);
    for (uint32_t i = 0; i < n; ++i) {
      audio.in(0)[i] = input[start + i];
      audio.side(0)[i] = kick.empty() ? 0.0f : kick[start + i];
    }
    tools::clap_host::EventList events;
    // Time order within the block; on equal times params go first.
    std::multimap<uint32_t, std::function<void()>> due;
    for (const auto& e : t.params)
      if (e.frame >= start && e.frame < start + n)
        due.emplace(e.frame - start, [&events, e, start] {
          events.param_value(static_cast<uint32_t>(e.frame - start), param_id(e.id), e.value);
        });
    for (const auto& e : t.notes)
      if (e.frame >= start && e.frame < start + n)
        due.emplace(e.frame - start, [&events, e, start] {
          events.note(e.on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, static_cast<uint32_t>(e.frame - start), e.key,
                      1.0);
        });
    for (auto& [time, add] : due) add();
    const clap_process_t proc = audio.process(events.in(), nullptr);
    EXPECT_EQ(p->process(p, &proc), CLAP_PROCESS_CONTINUE);
    std::copy(audio.out(0).begin(), audio.out(0).begin() + n, out.begin() + static_cast<long>(start));
  }
  p->stop_processing(p);
  p->deactivate(p);
  p->destroy(p);
  return out;
}

uint32_t latency_at(double rate) {
  tools::clap_host::Host host;
  const clap_plugin_factory_t* f = module().factory();
  const clap_plugin_t* p = f->create_plugin(f, host.host(), kId);
  p->init(p);
  tools::clap_host::activate(host, p, rate);
  const uint32_t l = tools::clap_host::extension<clap_plugin_latency_t>(p, CLAP_EXT_LATENCY)->get(p);
  p->destroy(p);
  return l;
}

// What the plug-in generated: its output minus the high band of the delayed input, computed
// with the same two cascaded Butterworth high-pass sections at the default split.
std::vector<float> generated_part(const std::vector<float>& input, const std::vector<float>& output, uint32_t latency) {
  common::dsp::Biquad hp1, hp2;
  hp1.c = hp2.c = common::dsp::design_highpass(static_cast<float>(kRate), 90.0f, 0.70710678f);
  std::vector<float> g(output.size());
  for (size_t i = 0; i < output.size(); ++i) {
    const float dry = i >= latency ? input[i - latency] : 0.0f;
    g[i] = output[i] - hp2.step(hp1.step(dry));
  }
  return g;
}

// A bass tone: harmonics 1..6 at 1/k, a 3 ms attack and a 20 ms decay at the end.
void add_bass_note(std::vector<float>& x, size_t from, size_t length, double hz, double amplitude) {
  for (size_t i = 0; i < length && from + i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double env = std::min(1.0, t / 0.003);
    env *= std::min(1.0, static_cast<double>(length - i) / (0.02 * kRate));
    double v = 0.0;
    for (int k = 1; k <= 6; ++k) v += std::sin(2.0 * std::numbers::pi * hz * k * t) / k;
    x[from + i] += static_cast<float>(amplitude * env * v);
  }
}

double frequency(const std::vector<float>& x, size_t from, size_t to) {
  return test::zero_crossing_hz(x, kRate, from, to);
}
using test::cents;
using test::peak;

class ModuleEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module().ok()) << module().error(); }
};

TEST_F(ModuleEndToEnd, SubFollowsASynthesizedBassLine) {
  const uint32_t latency = latency_at(kRate);
  ASSERT_EQ(latency, 3888u);
  struct NoteSpec {
    double start_s, length_s;
    int key;
    double amplitude;
    bool after_rest;
  };
  // A1 loud, rest, D2 soft, straight into E1: every note must come out at the same peak level.
  const NoteSpec notes[] = {{0.2, 0.6, 33, 0.4, true}, {1.1, 0.5, 38, 0.1, true}, {1.6, 0.6, 28, 0.25, false}};
  std::vector<float> in(static_cast<size_t>(2.5 * kRate), 0.0f);
  for (const auto& n : notes)
    add_bass_note(in, static_cast<size_t>(n.start_s * kRate), static_cast<size_t>(n.length_s * kRate),
                  common::dsp::note_to_hz(static_cast<float>(n.key)), n.amplitude);
  const auto out = render(in, {});
  const auto gen = generated_part(in, out, latency);

  for (const auto& n : notes) {
    SCOPED_TRACE(n.key);
    const size_t onset = static_cast<size_t>(n.start_s * kRate) + latency;  // where the delayed note starts
    const size_t end = static_cast<size_t>((n.start_s + n.length_s) * kRate) + latency;
    if (n.after_rest) {
      // The sine starts with the delayed note: nothing before it, sound within 2 ms after it.
      EXPECT_LT(peak(gen, onset - 480, onset), 1e-3f);
      size_t first = onset;
      while (first < end && std::fabs(gen[first]) < 1e-4f) ++first;
      EXPECT_LE(first - onset, 96u) << "sine starts " << (first - onset) << " frames late";
    }
    // The right note (confirmed after the first 100 ms at the latest) at the set peak level.
    const size_t body = onset + static_cast<size_t>(0.1 * kRate);
    const size_t body_end = end - static_cast<size_t>(0.05 * kRate);
    EXPECT_NEAR(cents(frequency(gen, body, body_end), common::dsp::note_to_hz(static_cast<float>(n.key))), 0.0, 5.0);
    EXPECT_NEAR(20.0 * std::log10(peak(gen, body, body_end)), 20.0 * std::log10(kPeak), 0.2);
  }
  // The rest between the first and second note: released within the 20 ms quiet test plus the
  // 15 ms release, then silent.
  const size_t rest_from = static_cast<size_t>(0.8 * kRate) + latency + static_cast<size_t>(0.1 * kRate);
  EXPECT_LT(peak(gen, rest_from, static_cast<size_t>(1.1 * kRate) + latency), 1e-3f);
}

TEST_F(ModuleEndToEnd, MidiNoteStartsItsSineOneLatencyLaterAtPhaseZero) {
  const uint32_t latency = latency_at(kRate);
  std::vector<float> silence(static_cast<size_t>(0.6 * kRate), 0.0f);
  Timeline t;
  t.params.push_back({0, "source", 1.0});  // MIDI (host value: index on a 0..2 scale)
  t.notes.push_back({1000, true, 45});     // A2, 110 Hz
  t.notes.push_back({1000 + 9600, false, 45});
  const auto out = render(silence, t);
  const size_t start = 1000 + latency;
  EXPECT_EQ(peak(out, 0, start), 0.0f);
  // Phase 0 with a 2 ms attack: the first samples rise from zero on a rising sine.
  EXPECT_EQ(out[start], 0.0f);
  EXPECT_GT(out[start + 5], 0.0f);
  EXPECT_NEAR(frequency(out, start + 480, start + 9000), 110.0, 0.05);
  EXPECT_NEAR(peak(out, start + 480, start + 9000), kPeak, 0.002f);
  // Released 200 ms later, silent 15 ms after that.
  EXPECT_EQ(peak(out, start + 9600 + 720 + 5, start + 12000), 0.0f);
}

TEST_F(ModuleEndToEnd, KickInTheSidechainDipsAndRestartsTheSubAtItsDelayedPosition) {
  const uint32_t latency = latency_at(kRate);
  std::vector<float> silence(static_cast<size_t>(1.6 * kRate), 0.0f);
  std::vector<float> kick(silence.size(), 0.0f);
  const size_t kick_at = 20000;
  for (size_t i = 0; i < 2400; ++i)  // a 50 ms, 60 Hz kick body
    kick[kick_at + i] = 0.7f * std::exp(-static_cast<float>(i) / 800.0f) *
                        static_cast<float>(std::sin(2.0 * std::numbers::pi * 60.0 * static_cast<double>(i) / kRate));
  Timeline t;
  t.params.push_back({0, "source", 1.0});
  t.params.push_back({0, "phase", 0.25});           // 90 degrees
  t.params.push_back({0, "kick_release", 1.0});     // 300 ms: a slow, measurable recovery
  t.notes.push_back({0, true, 33});                 // A1, 55 Hz, held throughout
  const auto reference = render(silence, t, kick);  // Kick lock off: the kick does nothing
  t.params.push_back({0, "kick_lock", 1.0});
  const auto out = render(silence, t, kick);

  // The sub is untouched until the kick reaches the output, one latency after it arrived
  // (plus the detector's few samples of rise).
  size_t first = 0;
  while (first < out.size() && out[first] == reference[first]) ++first;
  const size_t duck = kick_at + latency;
  ASSERT_LT(first, out.size() - 48000) << "the kick changed nothing";
  EXPECT_GE(first, duck);
  EXPECT_LE(first, duck + 48);
  // It restarts there at Phase: a quarter cycle later (after the 3 ms crossfade of the old
  // sine) the new sine crosses zero downwards.
  size_t crossing = first + 160;
  while (crossing < out.size() && !(out[crossing - 1] > 0.0f && out[crossing] <= 0.0f)) ++crossing;
  EXPECT_NEAR(static_cast<double>(crossing - first), 0.25 * kRate / 55.0, 3.0);
  // The dip: about the default 6 dB down right after the kick, recovering slowly.
  const float dipped = peak(out, first + 240, first + 240 + 880);
  EXPECT_NEAR(20.0 * std::log10(dipped / kPeak), -5.0, 1.0);
  EXPECT_NEAR(peak(out, first + 48000 - 2000, first + 48000 - 1000), kPeak, 0.01f);
}

TEST_F(ModuleEndToEnd, AutomationTakesEffectAtItsFrame) {
  // Enhance passes the whole low band; Replace without a note removes it at once (no smoothing
  // on the mode), so the output shows the frame at which the host's change lands.
  std::vector<float> in(static_cast<size_t>(0.5 * kRate));
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 40.0 * static_cast<double>(i) / kRate));
  Timeline base;
  base.params.push_back({0, "source", 1.0});  // MIDI: no note will come
  base.params.push_back({0, "mode", 1.0});    // Enhance
  Timeline change = base;
  const uint32_t k = 20000 + 123;  // inside a host block
  change.params.push_back({k, "mode", 0.0});
  const auto a = render(in, base);
  const auto b = render(in, change);
  for (size_t i = 0; i < k; ++i) ASSERT_EQ(a[i], b[i]) << i;
  EXPECT_GT(std::fabs(a[k] - b[k]), 0.1f);
}

TEST_F(ModuleEndToEnd, OutputStaysFiniteAndNeverDenormalWhateverTheInput) {
  // Validators' odd rates and block sizes; input with NaN, infinities, huge and subnormal
  // values, a note that sounds and decays, then a long silence in which envelopes die out.
  const struct {
    double rate;
    uint32_t block;
  } cases[] = {{8000, 1}, {44100, 17}, {48000, 2027}, {768000, 16384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block);
    const auto n = static_cast<size_t>(c.rate * 0.8);
    std::vector<float> in(n, 0.0f), kick(n, 0.0f);
    for (size_t i = 0; i < n / 4; ++i)
      in[i] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 55.0 * static_cast<double>(i) / c.rate));
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         3e38f,
                         -3e38f,
                         1e-40f};
    for (size_t k = 0; k < std::size(odd); ++k) {
      in[n / 8 + 7 * k] = odd[k];
      kick[n / 8 + 5 * k] = odd[(k + 1) % std::size(odd)];
    }
    Timeline t;
    t.params.push_back({0, "kick_lock", 1.0});
    t.params.push_back({0, "ghost", 1.0});
    t.params.push_back({0, "drive", 0.5});
    const auto out = render(in, t, kick, c.block, c.rate);
    size_t bad = 0;
    for (float x : out)
      if (!std::isfinite(x) || (x != 0.0f && std::fabs(x) < FLT_MIN)) ++bad;
    EXPECT_EQ(bad, 0u);
    EXPECT_LT(std::fabs(out.back()), 1e-20f);  // everything has died out
  }
}

TEST_F(ModuleEndToEnd, OutputTrimActsOnTheProcessedSignal) {
  std::vector<float> in(static_cast<size_t>(0.5 * kRate));
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = 0.1f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 300.0 * static_cast<double>(i) / kRate));
  Timeline t;
  t.params.push_back({0, "source", 1.0});  // no note: the high band passes alone
  const auto flat = render(in, t);
  t.params.push_back({0, "output", 1.0});  // +12 dB
  const auto loud = render(in, t);
  const size_t from = in.size() / 2;
  EXPECT_NEAR(20.0 * std::log10(peak(loud, from, in.size()) / peak(flat, from, in.size())), 12.0, 0.05);
}

}  // namespace
