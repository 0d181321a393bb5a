#include "sarnet/sarnet_plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace sarnet {
namespace {

TEST(SidechainMono, MakesTheKickMonoWhateverTheHostSupplies) {
  const std::vector<float> l = {0.5f, -1.0f};
  const std::vector<float> r = {0.25f, 1.0f};
  struct Case {
    const char* name;
    bool has_sidechain;
    uint32_t channels;
    std::array<const float*, 2> data;
    float expected_frame0;
    float expected_frame1;
  };
  const std::vector<Case> cases = {
      {"no sidechain buffer", false, 0, {nullptr, nullptr}, 0.0f, 0.0f},
      {"mono kick passes unchanged", true, 1, {l.data(), nullptr}, 0.5f, -1.0f},
      {"stereo kick is averaged", true, 2, {l.data(), r.data()}, 0.375f, 0.0f},
      {"channels past the second are not read, the sum is still halved", true, 3, {l.data(), r.data()}, 0.375f, 0.0f},
      {"a missing channel pointer reads silence", true, 2, {l.data(), nullptr}, 0.25f, -0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PieceAudio a;
    a.frames = 2;
    a.has_sidechain = c.has_sidechain;
    a.sidechain_channels = c.channels;
    a.sidechain = c.data;
    EXPECT_EQ(sidechain_mono(a, 0), c.expected_frame0);
    EXPECT_EQ(sidechain_mono(a, 1), c.expected_frame1);
  }
}

TEST(SidechainMono, ZeroChannelBufferReadsNegativeZero) {
  PieceAudio a;
  a.frames = 4;
  a.has_sidechain = true;
  a.sidechain_channels = 0;
  const float k = sidechain_mono(a, 0);
  EXPECT_EQ(k, 0.0f);
  EXPECT_TRUE(std::signbit(k));
  a.has_sidechain = false;
  EXPECT_FALSE(std::signbit(sidechain_mono(a, 0)));  // no buffer at all: +0
}

TEST(SnapshotInterval, ThirtyPerSecondWithSaturation) {
  EXPECT_EQ(snapshot_interval(44100.0), 1470u);
  EXPECT_EQ(snapshot_interval(48000.0), 1600u);
  EXPECT_EQ(snapshot_interval(96000.0), 3200u);
  EXPECT_EQ(snapshot_interval(1234.5678), 41u);
  EXPECT_EQ(snapshot_interval(-48000.0), 0u);
  EXPECT_EQ(snapshot_interval(std::nan("")), 0u);
  EXPECT_EQ(snapshot_interval(1e300), std::numeric_limits<uint64_t>::max());
}

// A plug-in with its own parameters and link, and buffers for pieces of any length.
class PluginFixture : public ::testing::Test {
 protected:
  std::shared_ptr<SarnetParams> params = std::make_shared<SarnetParams>();
  std::shared_ptr<EditorLink> link = std::make_shared<EditorLink>();
  std::shared_ptr<EditorState> editor = std::make_shared<EditorState>();
  SarnetPlugin plugin{params, link, editor};
  std::vector<float> left, right;

  PieceAudio piece(uint32_t frames, uint32_t channels) {
    left.assign(frames, 0.0f);
    right.assign(frames, 0.0f);
    PieceAudio a;
    a.frames = frames;
    a.main_channels = channels;
    a.main[0] = left.data();
    if (channels == 2) a.main[1] = right.data();
    return a;
  }
};

TEST_F(PluginFixture, WithoutAnEngineThePiecePassesThroughUntouched) {
  PieceAudio a = piece(16, 2);
  for (uint32_t i = 0; i < 16; ++i) left[i] = right[i] = static_cast<float>(i) + 1.0f;
  EXPECT_EQ(plugin.process(a, {}), ProcessStatus::Normal);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(left[i], static_cast<float>(i) + 1.0f);
  EXPECT_EQ(plugin.counters().pieces, 0u);
}

TEST_F(PluginFixture, InitializationBuildsTheEngineForTheLayoutAndRate) {
  link->solo_sub = link->phone = link->audition = true;
  const auto r = plugin.initialize(Layout::MonoWithSidechain, 48000.0, false);
  ASSERT_EQ(r.error, nullptr);
  EXPECT_EQ(r.latency, 3888u);
  ASSERT_NE(plugin.engine(), nullptr);
  EXPECT_EQ(plugin.engine()->channels(), 1u);
  EXPECT_EQ(plugin.publish_interval(), 1600u);
  EXPECT_FALSE(link->solo_sub || link->phone || link->audition);  // cleared by every activation
}

TEST_F(PluginFixture, FailedInitializationKeepsThePreviousEngine) {
  ASSERT_EQ(plugin.initialize(Layout::StereoWithSidechain, 44100.0, false).error, nullptr);
  const core::Engine* before = plugin.engine();
  EXPECT_STREQ(plugin.initialize(Layout::StereoWithSidechain, 7999.0, false).error, "unsupported sample rate");
  EXPECT_EQ(plugin.engine(), before);
  EXPECT_EQ(plugin.publish_interval(), 1470u);

  params->set_plain(kSplit, 500.0f);  // out of range: the engine refuses the settings
  EXPECT_STREQ(plugin.initialize(Layout::StereoWithSidechain, 96000.0, false).error, "setting out of range");
  EXPECT_EQ(plugin.engine(), before);
}

TEST_F(PluginFixture, EachPieceAppliesTheCurrentParametersAndRefusedOnesAreIgnored) {
  ASSERT_EQ(plugin.initialize(Layout::StereoWithSidechain, 48000.0, false).error, nullptr);
  params->set_plain(kOutput, -6.5f);
  params->set_plain(kSource, 2.0f);
  params->set_plain(kNote, 40.0f);
  plugin.process(piece(8, 2), {});
  EXPECT_EQ(plugin.engine()->settings().output, -6.5f);
  EXPECT_EQ(plugin.engine()->settings().source, core::Source::Note);
  EXPECT_EQ(plugin.engine()->settings().pitch.note, 40);

  params->set_plain(kSplit, 500.0f);
  params->set_plain(kOutput, 3.0f);
  EXPECT_EQ(plugin.process(piece(8, 2), {}), ProcessStatus::KeepAlive);
  EXPECT_EQ(plugin.engine()->settings().split, 90.0f);  // the whole record was refused
  EXPECT_EQ(plugin.engine()->settings().output, -6.5f);

  params->set_plain(kSplit, 120.0f);
  plugin.process(piece(0, 2), {});  // even an empty piece applies the settings
  EXPECT_EQ(plugin.engine()->settings().split, 120.0f);
  EXPECT_EQ(plugin.engine()->settings().output, 3.0f);
}

TEST_F(PluginFixture, NotesReachTheEngineByKindAndVelocity) {
  ASSERT_EQ(plugin.initialize(Layout::StereoWithSidechain, 48000.0, false).error, nullptr);
  const std::vector<NoteEvent> notes = {
      {NoteKind::On, 40, 0, 0.8f},                                     // on
      {NoteKind::On, 41, 3, 0.0f},                                     // on with velocity 0: off
      {NoteKind::Off, 40, 3, 0.0f},                                    // off
      {NoteKind::Choke, 41, 5, 0.0f}, {NoteKind::Other, 40, 6, 0.5f},  // pressure: consumed, nothing reaches the engine
      {NoteKind::On, 43, 8, 1.0f},                                     // due right after the piece's last frame
  };
  plugin.process(piece(8, 2), notes);
  EXPECT_EQ(plugin.counters().note_ons, 2u);
  EXPECT_EQ(plugin.counters().note_offs, 3u);

  plugin.process(piece(0, 2), notes);  // an empty piece delivers nothing
  EXPECT_EQ(plugin.counters().note_ons, 2u);
  EXPECT_EQ(plugin.counters().note_offs, 3u);
}

// The engine runs on stretches of the piece cut at note events and snapshots: each note still
// takes effect at its own frame, exactly as with one frame at a time.
TEST_F(PluginFixture, NotesTakeEffectAtTheirFrameInsideAPiece) {
  // 8 kHz: the notes sound one latency (648 frames) after they arrive, inside the piece.
  ASSERT_EQ(plugin.initialize(Layout::StereoWithSidechain, 8000.0, false).error, nullptr);
  params->set_plain(kSource, 1.0f);  // MIDI
  auto reference = core::Engine::create(8000.0f, 2).engine;
  ASSERT_EQ(reference->apply_settings(params->settings()), nullptr);
  const std::vector<NoteEvent> notes = {
      {NoteKind::On, 33, 100, 1.0f}, {NoteKind::Off, 33, 613, 0.0f}, {NoteKind::On, 36, 1601, 1.0f}};
  PieceAudio a = piece(2000, 2);
  for (uint32_t i = 0; i < a.frames; ++i) left[i] = right[i] = 0.3f * std::sin(0.01f * static_cast<float>(i));
  const std::vector<float> in = left;
  plugin.process(a, notes);
  for (uint32_t i = 0; i < a.frames; ++i) {
    if (i == 100) reference->note_on(33);
    if (i == 613) reference->note_off(33);
    if (i == 1601) reference->note_on(36);
    const core::Frame f = reference->process_sample(in[i], in[i], 0.0f, {});
    ASSERT_EQ(left[i], f.l) << i;
    ASSERT_EQ(right[i], f.r) << i;
  }
}

TEST_F(PluginFixture, PublishesASnapshotEveryIntervalAcrossPieces) {
  ASSERT_EQ(plugin.initialize(Layout::StereoWithSidechain, 48000.0, false).error, nullptr);
  plugin.reset();
  plugin.process(piece(4800, 2), {});
  EXPECT_EQ(plugin.snapshots_published(), 3u);  // after frames 1600, 3200 and 4800
  EXPECT_EQ(plugin.publish_counter(), 0u);
  ReceivedFeedback view;
  EXPECT_EQ(drain_feedback(link->feedback_queue, view), 2u);  // the queue keeps the newest two
  EXPECT_EQ(view.last.sample_rate, 48000.0f);
  EXPECT_EQ(view.last.latency_samples, 3888u);

  plugin.process(piece(1000, 2), {});
  plugin.process(piece(599, 2), {});
  EXPECT_EQ(plugin.snapshots_published(), 3u);
  EXPECT_EQ(plugin.publish_counter(), 1599u);
  plugin.process(piece(1, 2), {});
  EXPECT_EQ(plugin.snapshots_published(), 4u);

  plugin.process(piece(700, 2), {});
  plugin.reset();  // the host's reset starts the count afresh
  EXPECT_EQ(plugin.publish_counter(), 0u);
}

// With Bypass on and settled, the engine passes the input through delayed by its latency, so
// the routing of channels in and out can be seen in the output.
constexpr float kBypassTolerance = 1e-3f;  // what is left of the 10 ms bypass fade after 150 ms

TEST_F(PluginFixture, MonoLayoutReadsAndWritesChannelZeroOnly) {
  ASSERT_EQ(plugin.initialize(Layout::MonoWithSidechain, 8000.0, false).error, nullptr);
  params->set_plain(kBypass, 1.0f);
  plugin.process(piece(1200, 1), {});  // 150 ms for the bypass fade to settle
  const uint64_t latency = plugin.engine()->latency();
  const uint32_t n = static_cast<uint32_t>(latency) + 8;
  PieceAudio a = piece(n, 1);
  right.assign(n, 7.0f);
  a.main[1] = right.data();  // a second channel the mono layout must leave alone
  left[0] = 1.0f;
  plugin.process(a, {});
  EXPECT_NEAR(left[latency], 1.0f, kBypassTolerance);
  for (float v : right) ASSERT_EQ(v, 7.0f);
}

TEST_F(PluginFixture, StereoWritesBothChannelsInPlace) {
  ASSERT_EQ(plugin.initialize(Layout::StereoWithSidechain, 8000.0, false).error, nullptr);
  params->set_plain(kBypass, 1.0f);
  plugin.process(piece(1200, 2), {});
  const uint64_t latency = plugin.engine()->latency();
  PieceAudio a = piece(static_cast<uint32_t>(latency) + 4, 2);
  left[0] = 0.5f;
  right[1] = -0.25f;
  plugin.process(a, {});
  EXPECT_NEAR(left[latency], 0.5f, kBypassTolerance);
  EXPECT_NEAR(right[latency], 0.0f, kBypassTolerance);
  EXPECT_NEAR(right[latency + 1], -0.25f, kBypassTolerance);
  EXPECT_NEAR(left[latency + 1], 0.0f, kBypassTolerance);
}

}  // namespace
}  // namespace sarnet
