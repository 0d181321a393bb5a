// Where notes begin, found in views of synthetic windows holding harmonic notes, at the
// common host rates.
#include "common/dsp/tracker/onset_locator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/pitch_tracker.h"

using namespace common::dsp;
using namespace common::dsp::tracker;

namespace {

// A note with its second and third harmonics, `j` decimated samples into it.
float harmonic(float note, size_t j, float rate, float amplitude = 0.3f) {
  const float phase = 6.2831853f * note_to_hz(note) * static_cast<float>(j) / rate;
  return amplitude * (std::sin(phase) + 0.5f * std::sin(2.0f * phase) + 0.33f * std::sin(3.0f * phase));
}

// A window at `sample_rate`, with the history before it, whose newest-first sample j is
// `at(j)`; the ring holds the same, oldest at index 0.
struct Window {
  Window(float sample_rate, const std::function<float(size_t)>& at) : timing(tracker_timing(sample_rate)) {
    const size_t n = timing.history_length;
    newest.resize(n);
    ring.resize(n);
    scratch.resize(n);
    for (size_t j = 0; j < n; ++j) newest[j] = at(j);
    for (size_t i = 0; i < n; ++i) ring[i] = newest[n - 1 - i];
  }
  WindowView view() const {
    const std::span<const float> history = newest;
    return {ring,
            0,
            history.first(timing.window_length),
            history,
            timing.decimation,
            timing.hop,
            timing.tau_max,
            timing.analysis_rate};
  }
  size_t samples(float ms) const { return static_cast<size_t>(timing.analysis_rate * ms * 0.001f); }
  float period(float note) const { return timing.analysis_rate / note_to_hz(note); }

  TrackerTiming timing;
  std::vector<float> newest, ring, scratch;
};

constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f};

}  // namespace

TEST(OnsetLocator, AChangeOfNoteIsPlacedWhereTheNewPeriodStartsToExplainTheWindow) {
  // A change whose readings agreed only at its deadline lies nearly a whole window back: the
  // window holds less than a period of the old note there, the history before it more.
  const struct {
    const char* name;
    float before, after;
    float back_ms;
  } cases[] = {{"fifth up", 33.0f, 40.0f, 30.0f},
               {"fourth down", 40.0f, 35.0f, 30.0f},
               {"semitone up", 36.0f, 37.0f, 30.0f},
               {"fifth up, agreed at the deadline", 33.0f, 40.0f, 76.0f},
               {"fourth down, agreed at the deadline", 40.0f, 35.0f, 76.0f}};
  for (float rate : kRates) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << c.name);
      const TrackerTiming t = tracker_timing(rate);
      const auto change = static_cast<size_t>(t.analysis_rate * c.back_ms * 0.001f);
      Window w(rate, [&](size_t j) {
        return j < change ? harmonic(c.after, j, t.analysis_rate) : harmonic(c.before, j, t.analysis_rate);
      });
      const auto located = tracker::locate_change(w.view(), w.period(c.after), w.period(c.before), w.scratch);
      // The old note explains the window before the change, so the change is traced to it: at
      // the change, or older by at most the quarter period the old note's fit compares (the
      // stretch whose older period straddles the change is not all the old note's).
      EXPECT_TRUE(located.behind_old_note);
      const double d = w.timing.decimation;
      const double at = static_cast<double>(located.back) / d;
      EXPECT_GE(at, static_cast<double>(change) - 2.0);
      EXPECT_LE(at, static_cast<double>(change) + w.period(c.before) / 4.0 + 2.0);
    }
  }
}

TEST(OnsetLocator, ANoteThatCrossedTheGateBeganWhereItFirstReachedTheStartLevel) {
  // The note began `ago` ms before the newest sample, after silence; the search reaches back
  // 20 ms at most.
  const struct {
    float ago_ms;
    float expected_ms;
  } cases[] = {{8.0f, 8.0f}, {15.0f, 15.0f}, {60.0f, 20.0f}};
  for (float rate : kRates) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << c.ago_ms << " ms");
      const TrackerTiming t = tracker_timing(rate);
      const auto begun = static_cast<size_t>(t.analysis_rate * c.ago_ms * 0.001f);
      Window w(rate, [&](size_t j) { return j <= begun ? harmonic(33.0f, begun - j, t.analysis_rate) : 0.0f; });
      const uint64_t back = tracker::find_start(w.view(), 0.005f);
      const double expected = static_cast<double>(w.samples(c.expected_ms) * t.decimation);
      EXPECT_NEAR(static_cast<double>(back), expected, 2.0 * t.decimation);
    }
  }
}

TEST(OnsetLocator, ARiseIsFoundAtTheFirstSampleOfTheNewestHopAboveTheLevel) {
  for (float rate : kRates) {
    SCOPED_TRACE(rate);
    const TrackerTiming t = tracker_timing(rate);
    const size_t rise = t.hop / 2;
    Window w(rate, [&](size_t j) { return j <= rise ? 0.9f : 0.1f; });
    EXPECT_EQ(tracker::find_rise(w.view(), 0.5f), rise * t.decimation);
    EXPECT_EQ(tracker::find_rise(w.view(), 2.0f), 0u);  // none is
  }
}

TEST(OnsetLocator, AChangeDoesNotBeginInsideASilentStretch) {
  // Newest first: the new note for 10 ms, a gap, the old note before. Searched from inside
  // the old note, the change begins where a gap of 5 ms or more ends; a shorter gap is a
  // stretch of one note, not silence. Searched from inside the new note, there is no silent
  // stretch to come out of.
  for (float rate : kRates) {
    for (float gap_ms : {12.0f, 5.5f, 4.5f}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, gap " << gap_ms << " ms");
      const TrackerTiming t = tracker_timing(rate);
      const auto ms = [&](float m) { return static_cast<size_t>(t.analysis_rate * m * 0.001f); };
      const size_t silence_from = ms(10.0f), silence_to = silence_from + ms(gap_ms);
      Window w(rate, [&](size_t j) {
        if (j < silence_from) return harmonic(40.0f, j, t.analysis_rate);
        if (j < silence_to) return 0.0f;
        return harmonic(33.0f, j, t.analysis_rate);
      });
      const uint64_t from = (silence_to + ms(5.0f)) * t.decimation;
      const bool silent = gap_ms >= 5.0f;
      EXPECT_EQ(tracker::after_silence(w.view(), from, 0, 0.01f), silent ? (silence_from - 1) * t.decimation : from);
      const uint64_t inside_new = ms(8.0f) * t.decimation;
      EXPECT_EQ(tracker::after_silence(w.view(), inside_new, 0, 0.01f), inside_new);
    }
  }
}
