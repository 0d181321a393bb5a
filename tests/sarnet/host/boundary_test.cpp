// The host boundary in process (linked, not loaded), where the processing's counters can be
// read: how a host block is cut into pieces and which note traffic reaches the engine.
#include <gtest/gtest.h>

#include "sarnet/host/entry.h"
#include "sarnet/host/host_boundary.h"
#include "sarnet/params.h"
#include "common/dsp/filters/flush_to_zero.h"
#include "clap_host/audio_block.h"
#include "clap_host/events.h"
#include "clap_host/host.h"

namespace sarnet {
namespace {

class BoundaryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& f = plugin_factory();
    clap = f.create_plugin(&f, host.host(), "io.tevo.wendmark.sarnet");
    ASSERT_NE(clap, nullptr);
    ASSERT_TRUE(clap->init(clap));
    self = HostBoundary::from(clap);
  }
  void TearDown() override {
    if (clap != nullptr) clap->destroy(clap);
  }
  void start(double rate = 48000.0) {
    ASSERT_TRUE(tools::clap_host::activate(host, clap, rate));
    ASSERT_TRUE(clap->start_processing(clap));
  }
  clap_process_status run(tools::clap_host::AudioBlock& block, const tools::clap_host::EventList& events) {
    const clap_process_t p = block.process(events.in(), out.out());
    return clap->process(clap, &p);
  }

  tools::clap_host::Host host;
  tools::clap_host::OutputEvents out;
  const clap_plugin_t* clap = nullptr;
  HostBoundary* self = nullptr;
};

TEST_F(BoundaryFixture, ParameterChangesCutTheBlockAndTakeEffectForTheRest) {
  start();
  tools::clap_host::EventList events;
  const clap_id output = param_clap_id("output");
  events.param_value(0, output, 0.25);
  events.param_value(100, output, 0.5);
  events.param_value(100, param_clap_id("level"), 1.0);
  events.transport(150);
  events.param_mod(170, output, 0.1);  // whole-plug-in modulation: applied, no cut
  events.param_value(200, output, 0.75);
  tools::clap_host::AudioBlock block(2, 256);
  EXPECT_EQ(run(block, events), CLAP_PROCESS_CONTINUE);
  EXPECT_EQ(self->plugin().counters().pieces, 4u);  // [0,100) [100,150) [150,200) [200,256)
  EXPECT_FLOAT_EQ(self->params().normalized(kOutput), 0.75f);
  EXPECT_FLOAT_EQ(self->params().plain(kOutput), 0.85f * 24.0f - 12.0f);  // modulation adds 0.1
  EXPECT_EQ(self->plugin().engine()->settings().output, self->params().plain(kOutput));
  EXPECT_EQ(self->plugin().engine()->settings().level, 0.0f);
  EXPECT_TRUE(out.events.empty());                    // host automation is never echoed
  EXPECT_FALSE(common::dsp::flush_to_zero_active());  // the host thread's mode is restored
}

TEST_F(BoundaryFixture, SteppedParametersArriveInHostSteps) {
  start();
  tools::clap_host::EventList events;
  events.param_value(0, param_clap_id("octave"), 3.0);  // top step: +1 octave
  events.param_value(0, param_clap_id("source"), 1.0);  // MIDI
  events.param_value(0, param_clap_id("note"), 60.0);   // 12 + 60 = 72
  tools::clap_host::AudioBlock block(2, 32);
  run(block, events);
  const core::Settings& s = self->plugin().engine()->settings();
  EXPECT_EQ(s.octave, 1);
  EXPECT_EQ(s.source, core::Source::Midi);
  EXPECT_EQ(s.pitch.note, 72);
}

TEST_F(BoundaryFixture, ForeignSpaceAndVoiceEventsChangeNothing) {
  start();
  tools::clap_host::EventList events;
  events.param_value(10, param_clap_id("output"), 1.0, 3);  // another event space
  events.param_mod(20, param_clap_id("output"), 0.5, 7);    // aimed at a voice
  events.param_value(30, 12345, 1.0);                       // unknown id
  tools::clap_host::AudioBlock block(2, 64);
  run(block, events);
  EXPECT_FLOAT_EQ(self->params().plain(kOutput), 0.0f);
}

TEST_F(BoundaryFixture, NoteAndMidiTrafficReachesTheEngine) {
  start();
  tools::clap_host::EventList events;
  events.note(CLAP_EVENT_NOTE_ON, 0, 40, 0.9);
  events.note(CLAP_EVENT_NOTE_ON, 5, 41, 0.0);  // CLAP on with velocity 0 ends the note
  events.midi(10, 0x90, 42, 100);
  events.midi(12, 0x90, 42, 0);   // MIDI on with velocity 0 is an off
  events.midi(14, 0xB0, 7, 127);  // controller: dropped
  events.param_value(16, param_clap_id("gate"), 0.5);
  events.note(CLAP_EVENT_NOTE_OFF, 16, 40, 0.0);    // in the second piece
  events.note(CLAP_EVENT_NOTE_CHOKE, 20, -1, 0.0);  // wildcard key: nothing to end
  events.midi(500, 0x80, 43, 0);                    // past the block: clamped to its last frame
  tools::clap_host::AudioBlock block(2, 64);
  run(block, events);
  EXPECT_EQ(self->plugin().counters().note_ons, 2u);
  EXPECT_EQ(self->plugin().counters().note_offs, 4u);
  EXPECT_EQ(self->plugin().counters().pieces, 2u);
}

TEST_F(BoundaryFixture, EditorChangesLeaveAsGesturesThroughFlushOrProcess) {
  self->params().begin_gesture(kLevel);
  self->params().set_from_editor(kLevel, 0.5f);
  self->params().end_gesture(kLevel);
  EXPECT_GE(host.flush_requests, 1);  // not processing: the host is asked for a flush
  auto* params = tools::clap_host::extension<clap_plugin_params_t>(clap, CLAP_EXT_PARAMS);
  params->flush(clap, nullptr, out.out());
  ASSERT_EQ(out.events.size(), 3u);
  EXPECT_EQ(out.events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(out.events[1].type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_DOUBLE_EQ(out.events[1].value, 0.5);
  EXPECT_EQ(out.events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
  for (const auto& e : out.events) EXPECT_EQ(e.param_id, param_clap_id("level"));

  start();
  out.events.clear();
  self->params().begin_gesture(kOctave);
  self->params().set_from_editor(kOctave, 1.0f);
  self->params().end_gesture(kOctave);
  tools::clap_host::EventList none;
  tools::clap_host::AudioBlock block(2, 16);
  run(block, none);
  ASSERT_EQ(out.events.size(), 3u);
  EXPECT_DOUBLE_EQ(out.events[1].value, 3.0);  // stepped: normalized x step count
}

// A host that asks for nothing to be flushed for a long time (inactive, slow to flush) still
// gets the end of a drag, with the drag's latest value.
TEST_F(BoundaryFixture, ALongDragTheHostDidNotFlushStillEnds) {
  self->params().begin_gesture(kSplit);
  for (int k = 1; k <= 1000; ++k) self->params().set_from_editor(kSplit, static_cast<float>(k) / 1000.0f);
  self->params().end_gesture(kSplit);
  auto* params = tools::clap_host::extension<clap_plugin_params_t>(clap, CLAP_EXT_PARAMS);
  params->flush(clap, nullptr, out.out());
  ASSERT_EQ(out.events.size(), 3u);
  EXPECT_EQ(out.events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(out.events[1].type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_DOUBLE_EQ(out.events[1].value, 1.0);
  EXPECT_EQ(out.events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
}

TEST_F(BoundaryFixture, WithoutAnEngineTheBlockPassesThrough) {
  ASSERT_TRUE(clap->start_processing(clap));  // a host that never activated
  tools::clap_host::AudioBlock block(2, 8);
  block.in(0)[3] = 0.5f;
  tools::clap_host::EventList none;
  EXPECT_EQ(run(block, none), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  EXPECT_EQ(block.out(0)[3], 0.5f);
  EXPECT_EQ(self->plugin().counters().pieces, 0u);
}

}  // namespace
}  // namespace sarnet
