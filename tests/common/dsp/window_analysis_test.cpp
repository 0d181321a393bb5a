#include "common/dsp/tracker/window_analysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/dsp/tracker/tracker_config.h"
#include "support/signals.h"

using namespace common::dsp;
using namespace common::dsp::tracker;
using Kind = ReadingKind;
constexpr ReaderConfig kConfig = kTrackerConfig.reader;

TEST(KeyLock, SnapsToTheNearestAllowedNoteAndPrefersTheLowerOnTies) {
  const struct {
    float x;
    Scale scale;
    uint8_t root_note;
    float expected;
  } cases[] = {
      {42.5f, Scale::Major, 29, 43.0f},  // root F: G is nearest
      {42.0f, Scale::Major, 29, 41.0f},  // F# lies 1.0 from F and from G: the lower wins
      {41.4f, Scale::Root, 29, 41.0f},  {47.0f, Scale::Root, 29, 41.0f},  // 41 and 53 both 6 away
      {47.0f, Scale::Root, 41, 41.0f},                                    // the root's octave is irrelevant
      {44.6f, Scale::Minor, 33, 45.0f},                                   // A minor: G# is out, A is nearest
      {43.4f, Scale::Minor, 33, 43.0f}, {42.3f, Scale::Free, 29, 42.3f},
      {-3.2f, Scale::Major, 12, -3.0f},  // below note 0 the pitch classes still wrap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " scale " << static_cast<int>(c.scale));
    EXPECT_EQ(key_lock(c.x, c.scale, c.root_note), c.expected);
  }
}

class WindowAnalysisTest : public testing::Test {
 protected:
  // The ring holds `x` oldest first and its newest sample just before the slot
  // `write_index`: the front end stores silence up to where `x` begins, then `x`, each sample
  // held for one decimation step.
  void store(float v) {
    for (uint32_t d = 0; d < s.timing.decimation; ++d) s.front.store(v);
  }
  void load(const std::vector<float>& x, uint32_t write_index = 0) {
    const size_t n = s.front.ring().size();
    const auto begin = static_cast<uint32_t>((write_index + n - x.size() % n) % n);
    for (size_t i = 0; i < n; ++i) store(0.0f);
    while (s.front.write_index() != begin) store(0.0f);
    for (const float v : x) store(v);
    ASSERT_EQ(s.front.write_index(), write_index);
  }
  std::vector<float> sine_window(float hz) const {
    return test::sine(hz, 0.5f, s.timing.analysis_rate, s.timing.window_length);
  }
  // Adds a sine, one window long, to `x`.
  void add_sine(std::vector<float>& x, float hz, float amplitude, float phase_cycles = 0.0f) const {
    const auto tone = test::sine(hz, amplitude, s.timing.analysis_rate, x.size(), phase_cycles);
    for (size_t j = 0; j < x.size(); ++j) x[j] += tone[j];
  }

  PitchTracker::State s{48000.0f};
};

TEST_F(WindowAnalysisTest, ReadsTheNewestAudioAsANoteWhereverTheRingStands) {
  for (uint32_t w : {0u, 17u, 242u}) {
    SCOPED_TRACE(w);
    load(sine_window(110.0f), w);
    const Reading r = read_newest(s);
    ASSERT_EQ(r.kind, Kind::Pitched);
    EXPECT_NEAR(r.note, 45.0f, 0.01f);  // A2; the detector's bias is under a cent
  }
}

TEST_F(WindowAnalysisTest, KeyLockAppliesToTheReadNote) {
  load(sine_window(note_to_hz(42.7f)));
  TrackerSettings major = s.settings;
  major.pitch = {false, Scale::Major, 29};
  s.configure(major);
  const Reading r = read_newest(s);
  ASSERT_EQ(r.kind, Kind::Pitched);
  EXPECT_EQ(r.note, 43.0f);
}

TEST_F(WindowAnalysisTest, TheFixedNoteSourcesQuietTestReadsTheOldestHopWhateverFollows) {
  for (uint32_t w : {0u, 17u, 242u}) {
    SCOPED_TRACE(w);
    auto x = sine_window(100.0f);
    for (uint32_t j = 0; j < s.timing.hop; ++j) x[j] = 0.0035f;  // -49 dBFS, below the -48 edge
    load(x, w);
    EXPECT_TRUE(oldest_hop_quiet(s));
    for (uint32_t j = 0; j < s.timing.hop; ++j) x[j] = 0.0045f;  // -47 dBFS
    load(x, w);
    EXPECT_FALSE(oldest_hop_quiet(s));
  }
  TrackerSettings higher_gate = s.settings;
  higher_gate.gate_db = -40.0f;  // the quiet level follows the gate: now -46
  s.configure(higher_gate);
  EXPECT_TRUE(oldest_hop_quiet(s));
}

TEST_F(WindowAnalysisTest, LoudButAperiodicOrNanIsUnsure) {
  std::vector<float> noise(s.timing.window_length);
  uint32_t seed = 1;
  for (float& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
  load(noise);
  EXPECT_EQ(read_newest(s).kind, Kind::Unsure);

  auto x = sine_window(100.0f);
  x[x.size() - 20] = std::numeric_limits<float>::infinity();  // the detectors' clarity comes out NaN
  load(x);
  EXPECT_EQ(read_newest(s).kind, Kind::Unsure);
}

// A note with a weak tone at a half or a third of its frequency repeats exactly only every
// two or three of its periods, and the detector may take that lag. The reading of the newest
// audio then names the note itself: certain for a third (no bass plays a twelfth below its
// note), in doubt for a half. A strong low tone is the note. A weaker one under a note the
// detector reads leaves the octave below in doubt: the window repeats better at twice the lag.
// The reading keeps the hypotheses it picked from: the note is the picked one's.
TEST_F(WindowAnalysisTest, AReadingOfASubharmonicLagNamesTheNoteAbove) {
  const struct {
    uint32_t parts;
    float low_share;  // amplitude of the tone at 1/parts of the note's frequency, relative
    float expected;
    bool doubt;
    Multiple pick;
    float within = 0.1f;  // of the expected note
  } cases[] = {
      // 82.5 Hz over 27.5 Hz
      {3, 0.5f, 40.0f, false, Multiple::Third},
      {3, 0.8f, 21.0f, false, Multiple::Period},
      // 82.5 Hz over 41.25 Hz
      {2, 0.4f, 40.0f, true, Multiple::Half},
      {2, 0.6f, 28.0f, false, Multiple::Period},
      {2, 0.3f, 40.0f, true, Multiple::Half},  // a weaker low tone: still the longer lag
      // the detector takes the shorter lag, but the window repeats clearly better at twice it:
      // a low string whose fundamental faded under its second harmonic
      // (read at the shorter lag of a window that truly repeats only at the longer one, the
      // pitch lies up to 0.4 semitone off)
      {2, 0.26f, 40.0f, true, Multiple::Period, 0.4f},
      // fainter still: the window repeats better at twice the lag by less than 0.1, which on
      // a recorded C1 whose second harmonic leads is all the evidence the attack gives
      {2, 0.2f, 40.0f, true, Multiple::Period, 0.4f},
      {2, 0.0f, 40.0f, false, Multiple::Period},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.parts << " parts, low tone " << c.low_share);
    const float note_hz = 82.5f;
    auto x = sine_window(note_hz);
    add_sine(x, note_hz / static_cast<float>(c.parts), 0.5f * c.low_share, 0.16f);
    load(x);
    const Reading r = read_newest(s);
    ASSERT_EQ(r.kind, Kind::Pitched);
    EXPECT_NEAR(r.note, c.expected, c.within);
    EXPECT_EQ(r.octave_below_possible(), c.doubt);
    EXPECT_EQ(r.pick, c.pick);
    const WindowEvidence& w = r.read();
    EXPECT_EQ(r.note, w[r.pick].note);  // a free scale locks nothing
    EXPECT_EQ(r.period, w[r.pick].period);
    // The evidence behind the pick: the window repeats at the part of the lag taken.
    if (c.pick == Multiple::Half) {
      EXPECT_LT(w.at_half, kConfig.half_lag_repeat);
    }
    if (c.pick == Multiple::Third) {
      EXPECT_LT(std::fmax(w.at_third, w.at_two_thirds), kConfig.half_lag_repeat);
    }
    EXPECT_EQ(w[Multiple::Double].supported, c.doubt && c.pick == Multiple::Period);
  }
}

// Some sampled basses carry partials below the fundamental as strong as it (a body's thump,
// a layer sliding into the note). Over a plain window they pull the period off the note; the
// harmonics above still repeat at the note's period, and the reading names the note. A partial
// strong enough to dominate the plain window outright is read there clearly, and what is left
// of it in the tilted window blurs the note's reading: the note is still the one named. One
// nearer the fundamental pulls the plain reading off the note's pitch, and one just below a
// low note draws it flat while the tilted window still repeats at the plain lag.
TEST_F(WindowAnalysisTest, PartialsBelowTheFundamentalDoNotPullTheReading) {
  const struct {
    float note_hz, partial_ratio, partial_amplitude, expected;
  } cases[] = {
      {55.0f, 0.8f, 0.28f, 33.0f},  // A1 under a partial at 44 Hz
      // three times the fundamental's level: the plain window reads the partial clearly
      {55.0f, 0.8f, 0.6f, 33.0f},  // and the tilted reading lies below the floor
      {55.0f, 0.6f, 0.6f, 33.0f},  // and the tilted reading is less clear than the plain one
      // nearer the fundamental: the plain reading lies a semitone flat, still within a
      // semitone of the tilted one
      {55.0f, 0.82f, 0.36f, 33.0f},
      // D#1 over a partial just below it (a body's resonance): the plain reading lies more
      // than half a semitone flat, and the tilted window still repeats at its lag
      {38.9f, 0.88f, 0.4f, 27.0f},
  };
  const size_t n = s.timing.window_length;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.note_hz << " Hz, partial at " << c.partial_ratio << " of it, level "
                                    << c.partial_amplitude);
    std::vector<float> x(n, 0.0f);
    add_sine(x, c.note_hz, 0.2f, 0.0f);
    add_sine(x, 2.0f * c.note_hz, 0.15f, 0.3f);
    add_sine(x, 3.0f * c.note_hz, 0.1f, 0.6f);
    add_sine(x, 4.0f * c.note_hz, 0.08f, 0.1f);
    add_sine(x, c.partial_ratio * c.note_hz, c.partial_amplitude, 0.4f);
    load(x);
    const Reading r = read_newest(s);
    ASSERT_EQ(r.kind, Kind::Pitched);
    EXPECT_NEAR(r.note, c.expected, 0.3f);
    // Both windows' readings are kept; the tilted one names the note.
    EXPECT_TRUE(r.windows[static_cast<size_t>(ReadWindow::Plain)].found);
    EXPECT_EQ(r.window, ReadWindow::Tilted);
    EXPECT_FALSE(r.harmonics_unheard);
  }
}

// The lowest notes of a double bass carry their fundamental far under the second harmonic
// (here 40 dB), so the window nearly repeats at half the note's period, or, where the third
// harmonic leads, at its thirds. The odd harmonics are in antiphase there, and the tilted
// window, which weighs them more, repeats there clearly worse than at the note's period: the
// reading names the note, not its second or third harmonic.
TEST_F(WindowAnalysisTest, OddHarmonicsOverAWeakFundamentalKeepTheLongerPeriod) {
  const struct {
    float note_hz;
    std::array<float, 6> harmonics;  // amplitudes of the 1st to 6th harmonic
    float expected;
  } cases[] = {
      {49.0f, {0.005f, 0.5f, 0.2f, 0.1f, 0.1f, 0.05f}, 31.0f},   // G1 under its octave
      {32.7f, {0.005f, 0.2f, 0.5f, 0.1f, 0.1f, 0.05f}, 24.0f},   // C1 under its twelfth
      {38.9f, {0.005f, 0.4f, 0.4f, 0.15f, 0.1f, 0.05f}, 27.0f},  // D#1, both strong
  };
  const size_t n = s.timing.window_length;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.note_hz << " Hz");
    std::vector<float> x(n, 0.0f);
    for (size_t k = 0; k < c.harmonics.size(); ++k)
      add_sine(x, c.note_hz * static_cast<float>(k + 1), c.harmonics[k], 0.1f * static_cast<float>(k));
    load(x);
    const Reading r = read_newest(s);
    ASSERT_EQ(r.kind, Kind::Pitched);
    EXPECT_NEAR(r.note, c.expected, 0.3f);
    EXPECT_EQ(r.window, ReadWindow::Plain);
    EXPECT_EQ(r.pick, Multiple::Period);
    // The odd harmonics broke the shorter periods' repeats in the tilted window.
    EXPECT_GE(r.tilted_at_plain_half - r.tilted_at_plain_lag, kConfig.odd_harmonic_margin);
  }
}

// The same string in a real room, just after it was struck: noise under it (low-passed, as the
// front end leaves it) keeps any lag from repeating it nearly exactly, and its pitch still
// falls (newest lowest). The odd harmonics still break the half period: the longer one is
// the note.
TEST_F(WindowAnalysisTest, OddHarmonicsOverAWeakFundamentalKeepTheLongerPeriodInNoiseWhileThePitchFalls) {
  const std::array<float, 6> harmonics = {0.005f, 0.5f, 0.2f, 0.1f, 0.1f, 0.05f};
  const struct {
    float fall;   // semitones across the window
    float noise;  // peak of the white noise before its low-pass
  } cases[] = {{0.2f, 0.4f}, {0.5f, 0.5f}, {1.0f, 0.6f}};
  const size_t n = s.timing.window_length;
  const float rate = s.timing.analysis_rate;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "falls " << c.fall << " semitone, noise " << c.noise);
    std::vector<float> x(n, 0.0f);
    double phase = 0.0;
    uint32_t seed = 12345u;
    float lp1 = 0.0f, lp2 = 0.0f;
    for (size_t j = 0; j < n; ++j) {  // oldest first: from G1 plus `fall` down to G1
      const float f0 = 49.0f * std::exp2(c.fall * (1.0f - static_cast<float>(j) / static_cast<float>(n)) / 12.0f);
      phase += 2.0 * std::numbers::pi * static_cast<double>(f0 / rate);
      for (size_t k = 0; k < harmonics.size(); ++k)
        x[j] += harmonics[k] *
                static_cast<float>(std::sin(static_cast<double>(k + 1) * phase + 0.1 * static_cast<double>(k)));
      seed = seed * 1664525u + 1013904223u;  // a fixed pseudo-random sequence
      const float white = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
      lp1 += 0.4f * (white - lp1);
      lp2 += 0.4f * (lp1 - lp2);
      x[j] += c.noise * lp2;
    }
    load(x);
    const Reading r = read_newest(s);
    ASSERT_EQ(r.kind, Kind::Pitched);
    EXPECT_GT(r.windows[static_cast<size_t>(ReadWindow::Plain)].at_lag, 0.05f);  // no exact repeat
    EXPECT_NEAR(r.note, 31.0f, 0.4f);
    EXPECT_EQ(r.pick, Multiple::Period);
  }
}

// A body's thump under a G1 whose string is still speaking: the thump, a partial with no
// harmonics, leads the plain window, and a click's bright noise blurs the string's harmonics in
// the tilted window so that its detector finds no period there, though the window still
// repeats near the string's. The plain reading then names neither sound: no reading. Where the
// click blurs the tilted window everywhere, it says nothing against the plain reading.
TEST_F(WindowAnalysisTest, APartialBelowANoteWhoseHarmonicsTheTiltedWindowStillHearsIsNoReading) {
  const struct {
    const char* name;
    float thump;  // the partial's peak, at 0.6 of the note's frequency
    float click;  // the bright noise's peak
    Kind kind;
    float note;  // Pitched only
  } cases[] = {
      {"thump under the string", 0.3f, 0.02f, Kind::Unsure, 0.0f},
      {"string under a click", 0.0f, 0.1f, Kind::Pitched, 31.0f},
  };
  const size_t n = s.timing.window_length;
  const float rate = s.timing.analysis_rate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> x(n, 0.0f);
    uint32_t seed = 12345u;
    float previous = 0.0f;
    for (size_t j = 0; j < n; ++j) {
      const double phase = 2.0 * std::numbers::pi * 49.0 / static_cast<double>(rate) * static_cast<double>(j);
      for (int k = 1; k <= 6; ++k)
        x[j] += 0.2f / static_cast<float>(k) * static_cast<float>(std::sin(k * phase + 0.3 * k));
      x[j] += c.thump * static_cast<float>(std::sin(0.6 * phase));
      seed = seed * 1664525u + 1013904223u;  // a fixed pseudo-random sequence
      const float white = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
      x[j] += c.click * (white - previous);  // differenced: bright
      previous = white;
    }
    load(x);
    const Reading r = read_newest(s);
    EXPECT_FALSE(r.windows[static_cast<size_t>(ReadWindow::Tilted)].found);
    EXPECT_GT(r.tilted_at_plain_lag, kConfig.pulled_repeat);  // the plain reading is no period of the tilted window
    ASSERT_EQ(r.kind, c.kind);
    if (c.kind == Kind::Pitched) {
      EXPECT_NEAR(r.note, c.note, 0.3f);
      EXPECT_TRUE(r.harmonics_unheard);  // the click blurs them
    }
  }
}

// Upper partials that share a longer period than the note's (a body's resonances rung by the
// pluck, each well above the note) lead the tilted window, which weighs them more, so that it
// repeats at that period and not at the note's; the plain window still reads the note. The
// tilted reading then lies below the plain one, which no partial below the note could do
// (the plain window would lead with it): the plain reading names the note.
TEST_F(WindowAnalysisTest, UpperPartialsWithALongerCommonPeriodDoNotOverruleThePlainReading) {
  const struct {
    float note_hz, common_hz, expected;
  } cases[] = {
      {58.3f, 31.9f, 34.0f},  // A#1 under partials at 5, 6 and 7 times 31.9 Hz
      {49.0f, 26.8f, 31.0f},  // G1 under partials at 5, 6 and 7 times 26.8 Hz
  };
  const size_t n = s.timing.window_length;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.note_hz << " Hz under partials of " << c.common_hz << " Hz");
    std::vector<float> x(n, 0.0f);
    add_sine(x, c.note_hz, 0.3f, 0.0f);
    add_sine(x, 2.0f * c.note_hz, 0.1f, 0.2f);
    for (int k = 5; k <= 7; ++k)
      add_sine(x, c.common_hz * static_cast<float>(k), 0.5f / static_cast<float>(k), 0.1f * k);
    load(x);
    const Reading r = read_newest(s);
    const WindowEvidence& plain = r.windows[static_cast<size_t>(ReadWindow::Plain)];
    const WindowEvidence& tilted = r.windows[static_cast<size_t>(ReadWindow::Tilted)];
    // The tilted window reads the longer period and does not repeat at the plain one.
    ASSERT_TRUE(plain.found && tilted.found);
    EXPECT_GT(tilted.lag, plain.lag * 3 / 2);
    EXPECT_GT(r.tilted_at_plain_lag, kConfig.pulled_repeat);
    ASSERT_EQ(r.kind, Kind::Pitched);
    EXPECT_EQ(r.window, ReadWindow::Plain);
    EXPECT_NEAR(r.note, c.expected, 0.5f);  // the partials draw the plain period a little
  }
}
