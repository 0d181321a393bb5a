#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/dsp/filters/one_pole.h"
#include "sarnet/core/engine_rig.h"
#include "support/workload.h"

using namespace sarnet::core;
using test::Rig;

namespace {

// A bass line and a kick every 250 ms.
const test::BassAndKick kInput = test::bass_and_kick(48000.0f, 48000, 12000);
float bass(size_t i) { return kInput.l[i % kInput.l.size()]; }
float kick(size_t i) { return kInput.kick[i % kInput.kick.size()]; }

}  // namespace

TEST(Engine, InitialStateAfterCreate) {
  Rig r;
  auto& s = r.st();
  EXPECT_EQ(s.sample_counter, 0u);
  EXPECT_NEAR(s.output.controls.level_lin, 0.354813f, 1e-6f);  // -9 dB
  EXPECT_EQ(s.output.controls.keep_lin, 0.0f);
  EXPECT_EQ(s.output.controls.output_gain, 1.0f);
  EXPECT_EQ(s.output.controls.bypass_mix, 0.0f);
  EXPECT_EQ(s.sub.generate_gain, 1.0f);
  EXPECT_EQ(s.sub.voice.main.env, 0.0f);
  EXPECT_EQ(s.crossovers[1].sections[0].c.a1, common::dsp::design_lowpass(48000, 90, Crossover::kQ).a1);
  for (const auto& slot : s.kick.slots) EXPECT_FALSE(slot.has_value());
  for (float m : s.kick.audition_mean) EXPECT_TRUE(std::isnan(m));
  EXPECT_TRUE(std::isnan(s.kick.last_sum_db));
  EXPECT_EQ(s.sub.glide_coef, 1.0f);
  Settings glide;
  glide.glide = 30;
  r.apply(glide);
  EXPECT_FLOAT_EQ(s.sub.glide_coef, common::dsp::one_pole_coef(10.0f, 48000.0f));
}

TEST(Engine, NonFiniteInputIsSilenceAndOutputStaysFinite) {
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (uint32_t channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    Rig clean(48000, channels, test::everything_on());
    Rig dirty(48000, channels, test::everything_on());
    const MonitorFlags flags{false, true, false};
    clean.play(33);
    dirty.play(33);
    for (size_t i = 0; i < 30000; ++i) {
      const bool hit = i % 997 == 0;
      const float b = bad[i % 3];
      // The dirty engine gets a non-finite sample where the clean one gets silence.
      const Frame a =
          clean.step(hit && i % 2 ? 0.0f : bass(i), hit && i % 3 ? 0.0f : bass(i), hit ? 0.0f : kick(i), flags);
      const Frame d = dirty.step(hit && i % 2 ? b : bass(i), hit && i % 3 ? b : bass(i), hit ? b : kick(i), flags);
      ASSERT_TRUE(std::isfinite(d.l) && std::isfinite(d.r)) << i;
      ASSERT_EQ(a.l, d.l) << i;
      ASSERT_EQ(a.r, d.r) << i;
    }
  }
  // Absurdly loud but finite input cannot overflow a filter state or a mean square either.
  Rig loud(48000, 2, test::everything_on());
  loud.play(33);
  for (size_t i = 0; i < 20000; ++i) {
    const float x = (i % 2 ? 1.0f : -1.0f) * std::numeric_limits<float>::max();
    const Frame f = loud.step(x, -x, x, {false, i % 3 == 0, false});
    ASSERT_TRUE(std::isfinite(f.l) && std::isfinite(f.r)) << i;
  }
  Feedback fb;
  loud.engine->write_feedback(fb);
  EXPECT_TRUE(std::isfinite(fb.low_band_db));
}

// The shell hands the engine whole host blocks; any split of the frames into blocks, in place
// or not, gives the same output as one frame at a time, down to the last bit.
TEST(Engine, BlocksOfAnySizeMatchFrameByFrame) {
  const size_t sizes[] = {1, 7, 64, 65, 300, 1024, 5};
  for (uint32_t channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    Rig frames(48000, channels);
    Rig blocks(48000, channels);
    for (Rig* r : {&frames, &blocks}) {
      r->use_tracker = true;  // the audio source: the tracker's commands land inside blocks
      r->apply(test::everything_on());
    }
    const MonitorFlags flags{false, true, false};
    std::vector<float> l(kInput.l), r(kInput.r);
    for (size_t from = 0, k = 0; from < l.size(); ++k) {
      const size_t n = std::min(sizes[k % std::size(sizes)], l.size() - from);
      blocks.engine->process({&l[from], &r[from], &kInput.kick[from], &l[from], &r[from], n}, flags);
      from += n;
    }
    for (size_t i = 0; i < l.size(); ++i) {
      const Frame f = frames.step(kInput.l[i], kInput.r[i], kInput.kick[i], flags);
      ASSERT_EQ(f.l, l[i]) << i;
      if (channels == 2) {
        ASSERT_EQ(f.r, r[i]) << i;
      }
    }
  }
}

TEST(Engine, ResetClearsSignalStateAndKeepsTheRest) {
  Rig r(48000, 2, test::everything_on());
  r.play(33);
  const MonitorFlags audition{false, false, true};
  for (size_t i = 0; i < 48000; ++i) r.step(bass(i), bass(i), kick(i), audition);
  auto& s = r.st();
  ASSERT_GT(s.kick.kick_count, 0u);
  const uint64_t counter = s.sample_counter;
  const auto controls = s.output.controls;
  const size_t scope_pos = s.output.scope_pos;
  const uint32_t kicks = s.kick.kick_count;
  const float last_offset = s.kick.last_offset_ms;
  r.engine->reset();

  EXPECT_EQ(s.sample_counter, counter);
  EXPECT_EQ(s.output.controls.level_lin, controls.level_lin);
  EXPECT_EQ(s.output.controls.output_gain, controls.output_gain);
  EXPECT_EQ(s.output.scope_pos, scope_pos);
  EXPECT_EQ(s.kick.kick_count, kicks);
  EXPECT_EQ(s.kick.last_offset_ms, last_offset);
  EXPECT_TRUE(s.kick.audition_on);
  EXPECT_EQ(s.settings.ghost, 100.0f);

  EXPECT_EQ(s.sub.voice.main.env, 0.0f);
  EXPECT_TRUE(s.sub.voice.main.released);
  EXPECT_EQ(s.sub.voice.tail_gain, 0.0f);
  EXPECT_EQ(s.sub.voice.note_peak_rms, 0.0f);
  EXPECT_EQ(s.sub.low_power, 0.0f);
  EXPECT_EQ(s.sub.generate_gain, 1.0f);
  EXPECT_FALSE(s.sub.fallback);
  EXPECT_EQ(s.crossovers[0].sections[0].s1, 0.0f);
  EXPECT_EQ(s.output.low_band_ms, 0.0f);
  EXPECT_EQ(s.output.phone[0].ic1, 0.0f);
  EXPECT_EQ(s.meter.pos(), 0u);
  EXPECT_EQ(s.meter.level_db(1), -120.0f);
  for (int k = 2; k <= 10; ++k) {
    EXPECT_EQ(s.ghost.gain(k), 0.0f);
    EXPECT_EQ(s.ghost.present(k), 0.0f);
  }
  for (const auto& slot : s.kick.slots) EXPECT_FALSE(slot.has_value());
  EXPECT_TRUE(std::isnan(s.kick.last_sum_db));
  // The delay rings hold silence: nothing of the old input comes out.
  for (uint64_t i = 0; i < r.engine->latency() + 10; ++i) ASSERT_EQ(r.step(0, 0, 0, audition).l, 0.0f) << i;
}

TEST(EngineFallback, ASourceChangeEndsAFallbackLatchedByTheAudioSource) {
  // Loud noise opens the gate with no usable pitch: the Audio source falls back to the
  // unprocessed sub. MIDI and Note never fall back, so switching to either ends it at once,
  // not only at their first note.
  for (Source next : {Source::Midi, Source::Note}) {
    SCOPED_TRACE(static_cast<int>(next));
    Rig r(48000.0f);
    r.use_tracker = true;
    Settings s;
    s.source = Source::Audio;
    r.apply(s);
    uint32_t seed = 1;
    auto noise = [&seed](size_t) {
      seed = seed * 1664525u + 1013904223u;
      return 0.5f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    };
    r.run(r.engine->latency() + r.ms(100), noise);
    ASSERT_TRUE(r.st().sub.fallback);
    s.source = next;
    r.apply(s);
    r.run(r.ms(1), noise);
    EXPECT_FALSE(r.st().sub.fallback);
    r.run(r.ms(100), noise);
    EXPECT_FALSE(r.st().sub.fallback);
    EXPECT_GT(r.st().sub.generate_gain, 0.99f);
  }
}
