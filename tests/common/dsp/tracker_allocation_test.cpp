// After construction the tracker must never allocate: this program counts every allocation
// (support/alloc_counter) while it runs the tracker through all its paths.
#include <gtest/gtest.h>

#include <vector>

#include "common/dsp/tracker/pitch_tracker.h"
#include "support/alloc_counter.h"
#include "support/signals.h"

namespace {

using namespace common::dsp;
using namespace common::dsp::tracker;

// Counts calls without storing them, since a growing log would allocate while the counter is armed
// and fail the test.
class CountingVoice final : public VoiceCommands {
 public:
  void start_note(float, bool) noexcept override { ++commands; }
  void bend_to(float) noexcept override { ++commands; }
  void release() noexcept override { ++commands; }
  long commands = 0;
};

}  // namespace

TEST(TrackerAllocation, NothingIsAllocatedAfterConstruction) {
  const float sr = 48000.0f;
  auto note = test::sine(55.0f, 0.5f, sr, 12000);
  const auto fifth = test::sine(82.407f, 0.5f, sr, 12000);
  note.insert(note.end(), fifth.begin(), fifth.end());
  // The fifth fades, and a new pluck rises out of its tail inside the gate.
  const auto tail = test::sine(82.407f, 0.02f, sr, 2880);
  note.insert(note.end(), tail.begin(), tail.end());
  const auto pluck = test::sine(55.0f, 0.5f, sr, 12000);
  note.insert(note.end(), pluck.begin(), pluck.end());
  note.resize(note.size() + 24000, 0.0f);
  PitchTracker t(sr);
  CountingVoice voice;

  test::arm_alloc_counter();
  for (Source source : {Source::Audio, Source::Note, Source::Midi}) {
    t.apply_settings({-42.0f, {true, Scale::Major, 29}, source, true}, voice);
    for (size_t i = 0; i < note.size(); ++i) {
      if (i % 500 == 0) t.note_on(static_cast<uint8_t>(30 + i / 500 % 40));
      if (i % 700 == 0) t.note_off(static_cast<uint8_t>(30 + i / 700 % 40));
      t.step(note[i], voice);
    }
    t.reset();
  }
  EXPECT_EQ(test::disarm_alloc_counter(), 0u);
  EXPECT_GT(voice.commands, 10);
}
