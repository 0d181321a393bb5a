// The saved state and the editor link as the host meets them through the plug-in object:
// "clap.state" save and load on a running instance, and editor edits reaching the host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sarnet/host/entry.h"
#include "sarnet/host/host_boundary.h"
#include "sarnet/link/settings_exchange.h"
#include "sarnet/state/state_stream.h"
#include "clap_host/audio_block.h"
#include "clap_host/events.h"
#include "clap_host/host.h"
#include "clap_host/streams.h"
#include "support/state_stream.h"

namespace sarnet {
namespace {

// A load that changes values is expected to produce one rescan carrying both bits, since a changed
// value also changes the text shown for it. The tests compare the recorded flags for equality, so
// a missing or extra bit fails.
constexpr clap_param_rescan_flags kRescan = CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT;

class StateBoundary : public ::testing::Test {
 protected:
  void SetUp() override { clap = make(); }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so `host` still exists while the
    // instances created with `host.host()` are torn down.
    for (const clap_plugin_t* p : made) p->destroy(p);
  }
  // Creates and initialises an instance but does not activate it, so it has no engine until
  // `start`. Every instance goes into `made`, which is how TearDown finds the extra ones a test
  // creates; a test must not destroy them itself. All of them share the one `host`, so its
  // counters and lists add up over instances.
  const clap_plugin_t* make() {
    const auto& f = plugin_factory();
    const clap_plugin_t* p = f.create_plugin(&f, host.host(), "io.tevo.wendmark.sarnet");
    EXPECT_NE(p, nullptr);
    EXPECT_TRUE(p->init(p));
    made.push_back(p);
    return p;
  }
  HostBoundary& self() { return *HostBoundary::from(clap); }
  const clap_plugin_state_t& state() { return *tools::clap_host::extension<clap_plugin_state_t>(clap, CLAP_EXT_STATE); }
  void start(double rate = 48000.0) {
    ASSERT_TRUE(tools::clap_host::activate(host, clap, rate));
    ASSERT_TRUE(clap->start_processing(clap));
  }
  // Passes no input events. Output events are appended to `out`, which is not emptied between
  // calls, so expected event counts are running totals for the whole test.
  void run(uint32_t frames) {
    tools::clap_host::AudioBlock block(2, frames);
    const clap_process_t p = block.process(nullptr, out.out());
    clap->process(clap, &p);
  }
  // Frames `doc` as a saved state before handing it to the plug-in and returns the plug-in's own
  // answer, because several tests expect a refusal. A small `chunk` makes the stream deliver the
  // bytes in pieces.
  bool load(const std::string& doc, uint64_t chunk = UINT64_MAX) {
    tools::clap_host::MemoryIStream in(test::framed_state_bytes(doc), chunk);
    return state().load(clap, in.stream());
  }
  // Takes the instance as an argument, unlike `load`, so that two instances can be saved and
  // compared.
  std::vector<uint8_t> save(const clap_plugin_t* p, uint64_t chunk = UINT64_MAX) {
    tools::clap_host::MemoryOStream o(chunk);
    EXPECT_TRUE(tools::clap_host::extension<clap_plugin_state_t>(p, CLAP_EXT_STATE)->save(p, o.stream()));
    return o.bytes;
  }

  tools::clap_host::Host host;
  tools::clap_host::OutputEvents out;
  std::vector<const clap_plugin_t*> made;
  const clap_plugin_t* clap = nullptr;
};

TEST_F(StateBoundary, SavesTheDocumentThroughShortWrites) {
  SarnetParams fresh;
  EditorState fresh_editor;
  std::string expected;
  // The reference bytes come from calling `save_state` directly on default objects with a writer
  // that accepts everything at once. A null result means no error.
  ASSERT_EQ(save_state(
                [&](const void* d, uint64_t n) {
                  expected.append(static_cast<const char*>(d), n);
                  return static_cast<int64_t>(n);
                },
                fresh, fresh_editor),
            nullptr);
  // With at most 3 bytes taken per write, the save has to carry on from where the last write
  // stopped; ignoring the returned count would lose or repeat bytes.
  const std::vector<uint8_t> bytes = save(clap, 3);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST_F(StateBoundary, SaveLoadSaveAcrossInstancesGivesTheSameBytes) {
  self().params().set_normalized(kGhost, 0.33f);
  self().params().set_normalized(kScale, 1.0f);
  // This size differs from the 980 by 872 a new editor state starts with, so the second instance
  // can only get it from the loaded document.
  self().editor_state().set_size({1111, 999});
  const std::vector<uint8_t> first = save(clap);
  const clap_plugin_t* other = make();
  tools::clap_host::MemoryIStream in(first, 1);
  ASSERT_TRUE(tools::clap_host::extension<clap_plugin_state_t>(other, CLAP_EXT_STATE)->load(other, in.stream()));
  // Saving again compares the whole document at once, including how the floating-point values
  // survive the trip through text. The size check below shows that the loaded size also reached
  // the editor state.
  EXPECT_EQ(save(other), first);
  EXPECT_EQ(HostBoundary::from(other)->editor_state().size(), (EditorSize{1111, 999}));
}

TEST_F(StateBoundary, LoadOnARunningInstanceRebuildsResetsAndRescans) {
  start();
  run(1000);
  const core::Engine* before = self().plugin().engine();
  ASSERT_NE(before, nullptr);
  // One count per processed frame. It has to be non-zero here, or the zero expected after the load
  // would prove nothing.
  EXPECT_EQ(self().plugin().publish_counter(), 1000u);
  // All three flags are raised so that the load has something to clear.
  self().link().store_flags({true, true, true});
  // The two counts are added because a latency change may be told to the host in either way. They
  // are read after `start`, so notices from activation itself are not blamed on the load.
  const int latency_notices = host.latency_changed + host.restart_requests;

  ASSERT_TRUE(load(R"({"params":{"split":{"f32":120.0},"mode":{"string":"enhance"}},"fields":{}})", 5));
  EXPECT_NE(self().plugin().engine(), before);  // a new engine, built for the loaded values
  EXPECT_EQ(self().plugin().engine()->settings().split, 120.0f);
  EXPECT_EQ(self().plugin().engine()->settings().mode, core::Mode::Enhance);
  EXPECT_EQ(self().plugin().publish_counter(), 0u);  // reset
  EXPECT_FALSE(self().link().solo_sub || self().link().phone || self().link().audition);
  EXPECT_EQ(host.rescans, std::vector<clap_param_rescan_flags>{kRescan});
  EXPECT_EQ(host.latency_changed + host.restart_requests, latency_notices);  // same rate, same latency
  run(256);                                                                  // and it keeps processing
  // The 1000-frame block and the 256-frame block count one piece each. The total is 2 because the
  // load resets the publish counter but leaves this one running.
  EXPECT_EQ(self().plugin().counters().pieces, 2u);
}

TEST_F(StateBoundary, LoadingTheSameValuesNeedsNoRescan) {
  start();
  // 90 is already the value of `split` on a fresh instance, so the load succeeds without any value
  // differing and the host has nothing to read again.
  ASSERT_TRUE(load(R"({"params":{"split":{"f32":90.0}},"fields":{}})"));
  EXPECT_TRUE(host.rescans.empty());
}

TEST_F(StateBoundary, RefusedDocumentsChangeNothingAndTellNoOne) {
  start();
  const core::Engine* before = self().plugin().engine();
  const std::string doc = R"({"params":{"split":{"f32":120.0}},"fields":{}})";
  std::vector<uint8_t> bytes = test::framed_state_bytes(doc);
  bytes.pop_back();  // one byte short of what the length announces
  tools::clap_host::MemoryIStream truncated(bytes);
  EXPECT_FALSE(state().load(clap, truncated.stream()));
  EXPECT_FALSE(load(R"({"params":{"split":{"f32":120.0}}})"));  // no "fields"
  EXPECT_EQ(self().plugin().engine(), before);
  // Still the starting value: neither refused document may apply its 120 before the refusal, even
  // though that value itself is readable.
  EXPECT_EQ(self().params().base_plain(kSplit), 90.0f);
  EXPECT_TRUE(host.rescans.empty());
  // A missing stream is answered with a failed load as well.
  EXPECT_FALSE(state().load(clap, nullptr));
}

TEST_F(StateBoundary, SettingsTheEngineRefusesStayLoadedButThePreviousEngineRuns) {
  start();
  const core::Engine* before = self().plugin().engine();
  // The load reports failure although the parameter values stick: reading the document and
  // building an engine from it are separate steps, and only the second one fails here.
  EXPECT_FALSE(load(R"({"params":{"split":{"f32":500.0}},"fields":{}})"));
  EXPECT_EQ(self().params().base_plain(kSplit), 500.0f);
  // The plain value keeps the 500 from the document, while its normalized form stops at the top of
  // the range.
  EXPECT_EQ(self().params().normalized(kSplit), 1.0f);
  EXPECT_EQ(self().plugin().engine(), before);
  EXPECT_EQ(self().plugin().engine()->settings().split, 90.0f);
  EXPECT_EQ(host.rescans.size(), 1u);  // the values did change
  run(128);
  EXPECT_EQ(self().plugin().engine()->settings().split, 90.0f);  // refused piece by piece
}

TEST_F(StateBoundary, LoadBeforeActivationOnlySetsTheValues) {
  ASSERT_TRUE(load(R"({"params":{"glide":{"f32":40.0}},"fields":{}})"));
  // Without an activation there is no engine to rebuild, so the values wait in the parameters and
  // the engine built by `start` picks them up.
  EXPECT_EQ(self().plugin().engine(), nullptr);
  start();
  EXPECT_EQ(self().plugin().engine()->settings().glide, 40.0f);
}

TEST_F(StateBoundary, WithTheEditorOpenALoadAsksForTheScaledSize) {
  const std::string doc = R"({"params":{},"fields":{"editor":"{\"size\":[1200,900]}"}})";
  ASSERT_TRUE(load(doc));
  EXPECT_TRUE(host.resize_requests.empty());  // closed: nothing to resize
  EXPECT_EQ(self().editor_state().size(), (EditorSize{1200, 900}));

  self().editor_state().set_scale(1.25);
  self().editor_state().set_open(true);
  // Loads the size that is already stored, so the request to the host depends on the editor being
  // open and not on the size having changed.
  ASSERT_TRUE(load(doc));
  using Size = std::pair<uint32_t, uint32_t>;
  // The document holds the unscaled size and the host is asked for the scaled one: 1200 * 1.25 =
  // 1500 and 900 * 1.25 = 1125.
  EXPECT_EQ(host.resize_requests, std::vector<Size>{Size(1500, 1125)});
  self().editor_state().set_open(false);
}

TEST_F(StateBoundary, EditorEditsReachTheHostAsGestures) {
  // Has to outlive the single frames: it remembers which gestures are open, so a later frame knows
  // whether to begin one or end one.
  GestureFlags gestures;
  auto frame = [&](bool pointer_down, float drive) {
    const core::Settings before = self().params().settings();
    core::Settings after = before;
    after.drive = drive;
    exchange_settings(before, after, pointer_down, gestures, self().params());
  };
  // Not processing: each change asks the host for a flush, which carries the events.
  frame(true, 10.0f);
  EXPECT_GT(host.flush_requests, 0);
  const auto* params = tools::clap_host::extension<clap_plugin_params_t>(clap, CLAP_EXT_PARAMS);
  // The flush has no input events; it only collects what the edit left waiting.
  params->flush(clap, nullptr, out.out());
  // A begin and a value but no end, because the pointer is still down.
  ASSERT_EQ(out.events.size(), 2u);
  EXPECT_EQ(out.events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(out.events[1].type, CLAP_EVENT_PARAM_VALUE);
  // Hosts get the normalized value: a drive of 10 is sent as 0.1.
  EXPECT_NEAR(out.events[1].value, 0.1, 1e-6);

  // Processing: the next block carries them.
  start();
  frame(true, 20.0f);
  // The drive is already 20 here, so this frame adds no value and only the release ends the
  // gesture.
  frame(false, 20.0f);
  run(64);
  // Two events from the flush plus two from this block. The gesture begun before processing
  // started is still open, so no second begin appears.
  ASSERT_EQ(out.events.size(), 4u);
  EXPECT_EQ(out.events[2].type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(out.events[3].type, CLAP_EVENT_PARAM_GESTURE_END);
  EXPECT_EQ(out.events[3].param_id, param_clap_id("drive"));
}

}  // namespace
}  // namespace sarnet
