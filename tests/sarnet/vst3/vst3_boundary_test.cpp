// The VST 3 boundary linked in, for what a host cannot see from outside: a block that meets
// the busy plug-in lock, and the editor's gestures on their way to the component handler.
#include <gtest/gtest.h>

#include <cmath>

#include "sarnet/vst3/vst3_params.h"
#include "sarnet/vst3/vst3_plugin.h"
#include "vst3_host/module.h"

namespace {

using namespace vst3;

struct Owned {
  sarnet::Vst3Plugin* p = sarnet::Vst3Plugin::create();
  ~Owned() {
    p->terminate();
    p->release();
  }
};

TEST(Vst3Boundary, ABlockAtTheBusyLockIsSilentAppliesItsChangesAndKeepsItsNotes) {
  Owned o;
  sarnet::Vst3Plugin& v = *o.p;
  ProcessSetup setup{kRealtime, kSample32, 512, 48000};
  ASSERT_EQ(v.setup_processing(setup), kResultOk);
  ASSERT_EQ(v.set_active(1), kResultOk);
  tools::vst3_host::Block b(2, 256);
  for (float& x : b.in(0)) x = 0.5f;
  for (float& x : b.in(1)) x = 0.5f;
  tools::vst3_host::ParamChanges params;
  const ParamID split = sarnet::vst3_params::id_of(sarnet::kSplit);
  params.point(split, 100, 0.75);
  tools::vst3_host::EventList notes;
  notes.note_on(10, 40, 0.9f);
  notes.note_off(200, 40);
  const uint64_t ons_before = v.plugin().counters().note_ons;
  {
    const std::lock_guard<std::mutex> busy(v.plugin().lock());
    ASSERT_EQ(v.process(b.data(&params, &notes)), kResultOk);
  }
  for (uint32_t c = 0; c < 2; ++c)
    for (float x : b.out(c)) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(b.output().silence_flags, 3u);
  EXPECT_DOUBLE_EQ(v.get_param_normalized(split), 0.75);
  EXPECT_EQ(v.held_notes(), 2u);
  EXPECT_EQ(v.plugin().counters().note_ons, ons_before);

  // The next block plays them at its first frame.
  tools::vst3_host::Block next(2, 64);
  ASSERT_EQ(v.process(next.data(nullptr, nullptr)), kResultOk);
  EXPECT_EQ(v.held_notes(), 0u);
  EXPECT_EQ(v.plugin().counters().note_ons, ons_before + 1);
  EXPECT_EQ(v.plugin().counters().note_offs, 1u);
  EXPECT_EQ(next.output().silence_flags, 0u);
}

TEST(Vst3Boundary, EditorGesturesReachTheComponentHandlerOnTheUiThread) {
  Owned o;
  sarnet::Vst3Plugin& v = *o.p;
  tools::vst3_host::ComponentHandler handler;
  ASSERT_EQ(v.set_component_handler(&handler), kResultOk);
  sarnet::SarnetParams& params = v.params();
  // As the editor does during a drag of Octave, a stepped parameter, and a click on Bypass.
  params.begin_gesture(sarnet::kOctave);
  params.set_from_editor(sarnet::kOctave, 1.0f / 3.0f);
  params.set_from_editor(sarnet::kOctave, 2.0f / 3.0f);
  EXPECT_TRUE(handler.edits.empty());  // nothing until the frame is over
  v.hand_over_gestures();
  params.end_gesture(sarnet::kOctave);
  params.begin_gesture(sarnet::kBypass);
  params.set_from_editor(sarnet::kBypass, 1.0f);
  params.end_gesture(sarnet::kBypass);
  v.hand_over_gestures();
  const ParamID octave = sarnet::vst3_params::id_of(sarnet::kOctave);
  const ParamID bypass = sarnet::vst3_params::id_of(sarnet::kBypass);
  struct Expected {
    char kind;
    ParamID id;
    double value;
  };
  const Expected expected[] = {{'b', octave, 0}, {'p', octave, 2.0 / 3.0}, {'e', octave, 0},
                               {'b', bypass, 0}, {'p', bypass, 1.0},       {'e', bypass, 0}};
  ASSERT_EQ(handler.edits.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(handler.edits[i].kind, expected[i].kind) << i;
    EXPECT_EQ(handler.edits[i].id, expected[i].id) << i;
    EXPECT_EQ(handler.edits[i].value, expected[i].value) << i;  // exactly on the step
  }
  // Without a handler the gestures are dropped, not kept for a later one.
  v.set_component_handler(nullptr);
  params.begin_gesture(sarnet::kSplit);
  v.hand_over_gestures();
  v.set_component_handler(&handler);
  v.hand_over_gestures();
  EXPECT_EQ(handler.edits.size(), std::size(expected));
  v.set_component_handler(nullptr);
}

TEST(Vst3Boundary, WithoutTheEditorLinkedInNoViewIsMade) {
  Owned o;
  EXPECT_EQ(o.p->create_view("editor"), nullptr);
  EXPECT_EQ(o.p->create_view("other"), nullptr);
  EXPECT_EQ(o.p->create_view(nullptr), nullptr);
}

}  // namespace
