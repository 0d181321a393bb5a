#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/dsp/filters/one_pole.h"
#include "sarnet/core/engine_rig.h"
#include "sarnet/core/kick_lock.h"

using namespace sarnet::core;
using test::Rig;

namespace {

constexpr float kRate = 48000.0f;
constexpr uint64_t kLookahead = 3888;

// A kick lock at 48 kHz with Kick lock on, stepped frame by frame with its own counter.
struct LockRig {
  explicit LockRig(Settings s = {}) : lock(kRate) {
    s.kick_lock = true;
    lock.configure(s);
  }
  void detect(float x, bool audition = false) {
    lock.audition_toggle(audition);
    lock.detect(x, counter++, kLookahead, audition);
  }
  void silence(uint64_t n, bool audition = false) {
    for (uint64_t i = 0; i < n; ++i) detect(0.0f, audition);
  }
  std::vector<KickEvent> events() const {
    std::vector<KickEvent> out;
    for (const auto& s : lock.slots)
      if (s) out.push_back(*s);
    return out;
  }
  size_t kicks() const { return events().size() / 2; }
  void fire_all() {
    Voice v;
    lock.fire_due(~uint64_t{0}, v, 0.0f);
  }
  KickLock lock;
  uint64_t counter = 0;
};

}  // namespace

TEST(KickLock, SmoothingCoefficientsAt48k) {
  const struct {
    float tau_ms, c;
  } cases[] = {{10, 0.0020812f},  {5, 0.0041580f},   {150, 0.00013888f},
               {0.5f, 0.040811f}, {30, 0.00069420f}, {1.0f / 3.0f, 0.060587f}};
  for (const auto& c : cases) EXPECT_NEAR(common::dsp::one_pole_coef(c.tau_ms, kRate), c.c, c.c * 2e-4f) << c.tau_ms;
  const KickLock lock(kRate);
  EXPECT_NEAR(lock.c_fast, 0.040811f, 1e-5f);
  EXPECT_NEAR(lock.c_slow, 0.00069420f, 1e-7f);
  EXPECT_NEAR(lock.c_attack, 0.060587f, 1e-5f);
}

TEST(KickLock, DetectsARiseAboveTheFloorOnly) {
  LockRig quiet;
  for (int i = 0; i < 48000; ++i) quiet.detect(i % 4800 < 2400 ? 0.005f : 0.0f);  // bursts at -46 dBFS
  EXPECT_EQ(quiet.kicks(), 0u);

  LockRig loud;
  loud.silence(100);
  loud.detect(0.5f);  // the first frame of the step is already a kick
  EXPECT_NEAR(loud.lock.env_fast, 0.0204f, 1e-4f);
  EXPECT_EQ(loud.kicks(), 1u);

  Settings off;
  KickLock unlocked(kRate);
  unlocked.configure(off);
  unlocked.detect(0.5f, 0, kLookahead, false);
  EXPECT_EQ(unlocked.slots[0], std::nullopt);
  EXPECT_GT(unlocked.env_fast, 0.0f);  // the envelopes run anyway
}

TEST(KickLock, SecondKickWithinSixtyMillisecondsIsIgnored) {
  for (uint64_t gap : {uint64_t{1440}, uint64_t{2879}, uint64_t{2880}}) {
    SCOPED_TRACE(gap);
    LockRig r;
    r.detect(1.0f);
    r.silence(gap - 1);
    r.detect(1.0f);
    EXPECT_EQ(r.kicks(), gap >= 2880 ? 2u : 1u);
  }
}

TEST(KickLock, OffsetPlacesTheRestartAroundTheDuck) {
  const struct {
    float offset_ms;
    int64_t frames;
  } cases[] = {{-30, -1440}, {30, 1440}, {0, 0}, {-10.01f, -480}, {0.0104f, 0}, {0.0105f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset_ms);
    Settings s;
    s.kick_offset = c.offset_ms;
    LockRig r(s);
    r.silence(500);
    r.detect(1.0f);
    const auto ev = r.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].action, KickAction::Duck);
    EXPECT_EQ(ev[1].action, KickAction::Restart);
    EXPECT_EQ(ev[0].due, 500 + kLookahead);  // the frame this kick reaches the output
    EXPECT_EQ(static_cast<int64_t>(ev[1].due) - static_cast<int64_t>(ev[0].due), c.frames);
    EXPECT_EQ(ev[1].offset_ms, c.offset_ms);
    EXPECT_EQ(ev[1].kind, KickKind::Ordinary);
  }
  // A restart before the counter's start is due at 0.
  Settings early;
  early.kick_offset = -30;
  KickLock lock(kRate);
  early.kick_lock = true;
  lock.configure(early);
  lock.detect(1.0f, 0, 100, false);
  EXPECT_EQ(lock.slots[1]->due, 0u);
}

TEST(KickLock, AuditionCyclesThirteenOffsetsFourKicksEach) {
  LockRig r;
  for (int kick = 1; kick <= 53; ++kick) {
    SCOPED_TRACE(kick);
    r.detect(1.0f, true);
    const auto ev = r.events();
    ASSERT_EQ(ev.size(), 2u);
    const size_t index = static_cast<size_t>((kick - 1) / 4 % 13);
    EXPECT_EQ(ev[1].kind, KickKind::Audition);
    EXPECT_EQ(ev[1].audition_index, index);
    EXPECT_EQ(ev[1].offset_ms, -30.0f + 5.0f * static_cast<float>(index));
    r.fire_all();
    r.silence(3000, true);
  }
}

TEST(KickLock, DueEventsDuckMeasureAndRestart) {
  Settings s;
  s.kick_offset = -10;
  LockRig r(s);
  r.detect(1.0f);
  Voice v;
  v.main = {0.4f, 55.0f, 55.0f, 1.0f, false};
  const uint64_t duck = kLookahead, restart = kLookahead - 480;
  r.lock.fire_due(restart - 1, v, 90.0f);
  EXPECT_EQ(v.tail_gain, 0.0f);
  r.lock.fire_due(restart, v, 90.0f);
  EXPECT_EQ(v.tail_gain, 1.0f);
  EXPECT_EQ(v.main.cycle_phase, 0.25f);
  EXPECT_EQ(r.lock.last_offset_ms, -10.0f);
  EXPECT_EQ(r.lock.kick_count, 0u);
  r.lock.fire_due(duck, v, 90.0f);
  EXPECT_EQ(r.lock.kick_count, 1u);
  EXPECT_TRUE(r.lock.duck_attack);
  EXPECT_EQ(r.lock.measure_countdown, 2880u);
  EXPECT_TRUE(r.events().empty());

  // A restart on a silent voice changes only the remembered offset.
  Settings later;
  later.kick_offset = 20;
  LockRig q(later);
  q.detect(1.0f);
  Voice silent;
  const Voice before = silent;
  q.fire_all();
  q.lock.fire_due(~uint64_t{0}, silent, 90.0f);
  EXPECT_EQ(silent.main.cycle_phase, before.main.cycle_phase);
  EXPECT_EQ(silent.tail_gain, 0.0f);
  EXPECT_EQ(q.lock.last_offset_ms, 20.0f);
}

TEST(KickLock, DuckEnvelopeDepthAndRecovery) {
  const struct {
    float duck_db;
    float factor_at_full;
  } depths[] = {{0, 1.0f}, {6, 0.501187f}, {24, 0.0630957f}};
  for (const auto& d : depths) {
    SCOPED_TRACE(d.duck_db);
    Settings s;
    s.kick_duck = d.duck_db;
    LockRig r(s);
    r.lock.duck_env = 1.0f;  // full envelope
    r.lock.duck_attack = true;
    EXPECT_NEAR(r.lock.duck_step(), d.factor_at_full, 1e-6f);
  }
  // Attack in well under a millisecond, then about 95 % recovered after kick_release.
  Settings s;
  s.kick_release = 80;
  LockRig r(s);
  r.lock.duck_attack = true;
  int attack = 0;
  while (r.lock.duck_attack) {
    r.lock.duck_step();
    ++attack;
  }
  // the first n with 1 - (1 - c(1/3 ms))^n > 0.98
  EXPECT_EQ(attack, static_cast<int>(std::ceil(std::log(0.02) / std::log(1.0 - r.lock.c_attack))));
  EXPECT_LT(attack, 72);  // within 1.5 ms
  const float top = r.lock.duck_env;
  for (int i = 0; i < 3840; ++i) r.lock.duck_step();
  EXPECT_NEAR(r.lock.duck_env / top, std::exp(-3.0f), 1e-3f);
  // Kick lock off holds the envelope at 0.
  Settings off;
  r.lock.configure(off);
  r.lock.duck_attack = true;
  EXPECT_EQ(r.lock.duck_step(), 1.0f);
  EXPECT_EQ(r.lock.duck_env, 0.0f);
}

// Kick lock switched off between a kick's detection and its delayed duck: the duck fires while
// off and must leave nothing behind, so switching on later neither dips the sub with no kick
// behind it nor records a measurement mixed from unrelated audio.
TEST(KickLock, SwitchedOffWithinALookaheadOfAKickLeavesNothingPending) {
  LockRig r;
  r.detect(1.0f, true);  // an audition kick
  Settings off;
  r.lock.configure(off);
  Voice v;
  for (uint64_t t = 0; t <= kLookahead + 10; ++t) {
    r.lock.fire_due(t, v, 0.0f);
    EXPECT_EQ(r.lock.duck_step(), 1.0f);
    r.lock.measure(0.5f, 0.5f);
  }
  EXPECT_FALSE(r.lock.duck_attack);
  EXPECT_EQ(r.lock.measure_countdown, 0u);

  Settings on;
  on.kick_lock = true;
  r.lock.configure(on);
  for (int i = 0; i < 4800; ++i) {
    ASSERT_EQ(r.lock.duck_step(), 1.0f) << i;  // no dip without a kick
    r.lock.measure(0.5f, 0.5f);
  }
  EXPECT_TRUE(std::isnan(r.lock.last_sum_db));
  EXPECT_TRUE(std::isnan(r.lock.audition_mean[0]));
}

TEST(KickLock, SumCompareKickAndSubEnergies) {
  struct Case {
    const char* name;
    float sub_gain;  // the sub as a multiple of the kick's low band
    float db;
  };
  const Case cases[] = {{"in phase", 1.0f, 3.0103f}, {"opposite", -1.0f, -60.0f}, {"no sub", 0.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LockRig r;
    r.detect(1.0f);
    r.fire_all();              // opens a 60 ms measurement
    common::dsp::Biquad twin;  // the same 150 Hz low-pass the measurement uses
    twin.c = r.lock.kick_lowpass.c;
    const auto kick = test::tone(60, 0.5, kRate);
    for (size_t i = 0; i < 2880; ++i) r.lock.measure(kick(i), c.sub_gain * twin.step(kick(i)));
    EXPECT_EQ(r.lock.measure_countdown, 0u);
    EXPECT_NEAR(r.lock.last_sum_db, c.db, 1e-3f);
  }
  // Almost no energy: nothing recorded.
  LockRig r;
  r.detect(1.0f);
  r.fire_all();
  for (int i = 0; i < 2880; ++i) r.lock.measure(0.0f, 1e-7f);
  EXPECT_TRUE(std::isnan(r.lock.last_sum_db));
}

TEST(KickLock, AuditionMeansAverageAcrossCycles) {
  LockRig r;
  const auto kick = test::tone(60, 0.5, kRate);
  // Measures one audition kick; `sign` 1 sums in phase (+3.01 dB), 0 leaves the sub out (0 dB).
  common::dsp::Biquad twin;  // the measurement's own low-pass, run on the same kick
  twin.c = r.lock.kick_lowpass.c;
  const auto measure_kick = [&](float sign) {
    r.detect(1.0f, true);
    r.fire_all();
    for (size_t i = 0; i < 2880; ++i) {
      r.lock.measure(kick(i), sign * twin.step(kick(i)));
      r.detect(0.0f, true);
    }
  };
  for (int cycle = 0; cycle < 2; ++cycle)
    for (int offset = 0; offset < 13; ++offset)
      for (int k = 0; k < 4; ++k) measure_kick(cycle == 0 && offset == 0 ? 1.0f : 0.0f);
  EXPECT_NEAR(r.lock.audition_mean[0], 3.0103f / 2.0f, 1e-3f);  // 4 at +3.01, 4 at 0
  EXPECT_EQ(r.lock.audition_count[0], 8u);
  EXPECT_NEAR(r.lock.audition_mean[12], 0.0f, 1e-4f);
  r.detect(0.0f, false);  // audition off clears the results
  EXPECT_TRUE(std::isnan(r.lock.audition_mean[0]));
  EXPECT_EQ(r.lock.audition_count[0], 0u);
  EXPECT_EQ(r.lock.audition_index, 0u);
}

TEST(KickLock, ResetClearsAllButCountOffsetAndFlag) {
  Settings s;
  s.kick_offset = 5;
  LockRig r(s);
  r.detect(1.0f, true);
  r.fire_all();
  r.lock.measure(0.3f, 0.2f);
  r.silence(3000, true);
  r.detect(1.0f, true);
  ASSERT_FALSE(r.events().empty());
  r.lock.reset();
  EXPECT_TRUE(r.events().empty());
  EXPECT_EQ(r.lock.env_fast, 0.0f);
  EXPECT_EQ(r.lock.env_slow, 0.0f);
  EXPECT_EQ(r.lock.holdoff, 0u);
  EXPECT_EQ(r.lock.duck_env, 0.0f);
  EXPECT_FALSE(r.lock.duck_attack);
  EXPECT_EQ(r.lock.measure_countdown, 0u);
  EXPECT_EQ(r.lock.sum_mix, 0.0f);
  EXPECT_EQ(r.lock.kick_lowpass.s1, 0.0f);
  EXPECT_EQ(r.lock.kicks_at_offset, 0u);
  EXPECT_TRUE(std::isnan(r.lock.last_sum_db));
  EXPECT_EQ(r.lock.kick_count, 1u);
  EXPECT_EQ(r.lock.last_offset_ms, -30.0f);
  EXPECT_TRUE(r.lock.audition_on);
}

// --- Through the engine -------------------------------------------------------------------

TEST(KickLockEngine, RestartAndDuckLandAroundTheDelayedKick) {
  for (float offset : {-30.0f, 0.0f, 30.0f}) {
    SCOPED_TRACE(offset);
    Settings s;
    s.kick_lock = true;
    s.kick_offset = offset;
    s.phase = 90;
    Rig r(kRate, 2, s);
    r.play(33);
    const uint64_t kick_at = 1000;
    int64_t restart_frame = -1, duck_frame = -1;
    for (uint64_t i = 0; i < kick_at + kLookahead + 2000; ++i) {
      r.step(0, 0, i == kick_at ? 0.8f : 0.0f);
      if (restart_frame < 0 && r.st().sub.voice.tail_gain > 0.99f) restart_frame = static_cast<int64_t>(i);
      if (duck_frame < 0 && r.st().kick.kick_count == 1) duck_frame = static_cast<int64_t>(i);
    }
    EXPECT_EQ(duck_frame, static_cast<int64_t>(kick_at + kLookahead));
    EXPECT_EQ(restart_frame - duck_frame, static_cast<int64_t>(offset * 48.0f));
    EXPECT_EQ(r.st().kick.last_offset_ms, offset);
  }
}

TEST(KickLockEngine, SineDipsByKickDuck) {
  Settings s;
  s.kick_duck = 12;
  s.kick_offset = 10;  // the restart comes after the deepest point
  Rig plain(kRate, 2, s);
  s.kick_lock = true;
  Rig locked(kRate, 2, s);
  plain.play(33);
  locked.play(33);
  const MonitorFlags solo{true, false, false};
  const uint64_t kick_at = 100, duck_at = kick_at + kLookahead;
  float min_ratio = 1.0f, max_env = 0.0f;
  for (uint64_t i = 0; i < duck_at + 400; ++i) {
    const float a = plain.step(0, 0, 0, solo).l;
    const float b = locked.step(0, 0, i == kick_at ? 0.8f : 0.0f, solo).l;
    max_env = std::max(max_env, locked.st().kick.duck_env);
    if (i < duck_at)
      ASSERT_EQ(a, b) << i;  // untouched until the kick reaches the output
    else if (std::fabs(a) > 0.05f)
      min_ratio = std::min(min_ratio, b / a);
  }
  EXPECT_NEAR(max_env, 0.98f, 0.002f);
  EXPECT_NEAR(min_ratio, 1.0f - (1.0f - std::pow(10.0f, -12.0f / 20.0f)) * max_env, 0.01f);
  // Turning Kick lock off during a dip brings the sine back at once.
  Settings off = s;
  off.kick_lock = false;
  locked.apply(off);
  locked.generated(1);
  EXPECT_EQ(locked.st().kick.duck_env, 0.0f);
}
