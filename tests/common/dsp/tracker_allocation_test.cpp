// After construction the tracker must never allocate: this program counts every global
// operator new and runs the tracker through all its paths between two readings.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "common/dsp/tracker/pitch_tracker.h"
#include "support/signals.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace common::dsp;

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
  note.resize(note.size() + 24000, 0.0f);
  PitchTracker t(sr);
  CountingVoice voice;

  const long before = g_allocations.load();
  for (Source source : {Source::Audio, Source::Note, Source::Midi}) {
    t.apply_settings({-42.0f, {true, Scale::Major, 29}, source, true}, voice);
    for (size_t i = 0; i < note.size(); ++i) {
      if (i % 500 == 0) t.note_on(static_cast<uint8_t>(30 + i / 500 % 40));
      if (i % 700 == 0) t.note_off(static_cast<uint8_t>(30 + i / 700 % 40));
      t.step(note[i], voice);
    }
    t.reset();
  }
  EXPECT_EQ(g_allocations.load(), before);
  EXPECT_GT(voice.commands, 10);
}
