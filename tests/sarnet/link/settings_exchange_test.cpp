/*
 * Turns the difference between two settings snapshots into host gestures and checks the exact
 * events. `frame` reads the current settings, lets a test edit a copy and hands both to
 * `exchange_settings`, which updates the parameters; these report begin, value and end to the
 * recording sink. The `gestures` flags carry open gestures from one frame to the next, so the
 * order of frames matters. Continuous parameters stay open while the pointer is down, and the
 * others end in the frame that changed them.
 */
#include "sarnet/link/settings_exchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace sarnet;
using core::Settings;

namespace {

struct Event {
  char kind;  // 'b'egin, 's'et, 'e'nd
  uint32_t param;
  float value;
  // The value counts only for 's' events, since begin and end carry a placeholder 0. The tolerance
  // allows for rounding in the normalized values.
  bool operator==(const Event& o) const {
    return kind == o.kind && param == o.param && (kind != 's' || std::fabs(value - o.value) < 1e-6f);
  }
};
// Lets a failed comparison of event lists print readable entries with the parameter's id.
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << e.kind << ':' << param_info(e.param).id << '=' << e.value;
}

class Recorder final : public ParamGestureSink {
 public:
  void gesture_begin(uint32_t i) noexcept override { events.push_back({'b', i, 0}); }
  void gesture_value(uint32_t i, float n) noexcept override { events.push_back({'s', i, n}); }
  void gesture_end(uint32_t i) noexcept override { events.push_back({'e', i, 0}); }
  std::vector<Event> events;
};

class ExchangeTest : public ::testing::Test {
 protected:
  // The sink must be set before the first frame, or that frame's events would go unrecorded.
  void SetUp() override { params.set_gesture_sink(&sink); }
  // One editor frame: the controls turn `before` into `after`.
  template <class Edit>
  void frame(bool pointer_down, Edit edit) {
    // Read anew in each frame, so an edit starts from what the previous frame left in the
    // parameters and changes add up.
    const Settings before = params.settings();
    Settings after = before;
    edit(after);
    exchange_settings(before, after, pointer_down, gestures, params);
  }
  size_t count(char kind, uint32_t param) const {
    size_t n = 0;
    for (const auto& e : sink.events) n += e.kind == kind && e.param == param;
    return n;
  }
  SarnetParams params;
  Recorder sink;
  GestureFlags gestures;
};

TEST_F(ExchangeTest, DraggingAKnobGivesOneBeginManyValuesAndOneEnd) {
  // Two seconds of frames at 15 ms with the button held, the value moving in most frames.
  for (int i = 0; i < 133; ++i)
    frame(true, [&](Settings& s) {
      // Every fifth frame leaves the value alone. Of the 133 frames 26 are such pauses (i = 4, 9,
      // up to 129), which leaves 107 changes and a final drive of 107 * 0.5 = 53.5.
      if (i % 5 != 4) s.drive += 0.5f;
    });
  // The pauses must not end the gesture; only the release may.
  EXPECT_TRUE(gestures.open[kDrive]);
  EXPECT_EQ(count('e', kDrive), 0u);
  frame(false, [](Settings&) {});  // released without a further change
  EXPECT_EQ(count('b', kDrive), 1u);
  EXPECT_EQ(count('s', kDrive), 107u);  // only frames that changed it
  EXPECT_EQ(count('e', kDrive), 1u);
  EXPECT_EQ(sink.events.front().kind, 'b');
  EXPECT_EQ(sink.events.back().kind, 'e');
  EXPECT_FALSE(gestures.open[kDrive]);
  EXPECT_NEAR(params.base_plain(kDrive), 107 * 0.5f, 1e-3f);
}

TEST_F(ExchangeTest, ChangeInTheReleaseFrameIsSetThenEnded) {
  frame(true, [](Settings& s) { s.split = 80.0f; });
  frame(false, [](Settings& s) { s.split = 130.0f; });
  // The second frame finds the gesture open, so it adds no begin. Its value has to come before the
  // end, or the host would see a change outside the gesture.
  const std::vector<Event> expected = {{'b', kSplit, 0}, {'s', kSplit, 0.5f}, {'s', kSplit, 0.75f}, {'e', kSplit, 0}};
  EXPECT_EQ(sink.events, expected);
}

TEST_F(ExchangeTest, OneFrameChangesWithoutAPointerAreWholeGestures) {
  frame(false, [](Settings& s) {
    s.level = -30.0f;     // typed into a number field
    s.retrigger = false;  // a clicked switch
    s.octave = -1;
    s.source = core::Source::Note;
    s.mode = core::Mode::Enhance;
    s.pitch.bends = true;
    s.pitch.scale = core::Scale::Root;
    s.pitch.note = 41;
  });
  // Each parameter gets its begin, value and end together before the next one starts. The order is
  // that of the exchange and not of the assignments above: `retrigger` is edited second but
  // reported fifth.
  const std::vector<Event> expected = {
      {'b', kLevel, 0},         {'s', kLevel, 0.0f},     {'e', kLevel, 0},     {'b', kOctave, 0},
      {'s', kOctave, 1.0f / 3}, {'e', kOctave, 0},       {'b', kSource, 0},    {'s', kSource, 1.0f},
      {'e', kSource, 0},        {'b', kMode, 0},         {'s', kMode, 1.0f},   {'e', kMode, 0},
      {'b', kRetrigger, 0},     {'s', kRetrigger, 0.0f}, {'e', kRetrigger, 0}, {'b', kNote, 0},
      {'s', kNote, 29.0f / 60}, {'e', kNote, 0},         {'b', kScale, 0},     {'s', kScale, 1.0f},
      {'e', kScale, 0},         {'b', kBends, 0},        {'s', kBends, 1.0f},  {'e', kBends, 0},
  };
  EXPECT_EQ(sink.events, expected);
  const Settings now = params.settings();
  EXPECT_EQ(now.pitch.note, 41);
  EXPECT_EQ(now.source, core::Source::Note);
  EXPECT_FALSE(now.retrigger);
  for (bool open : gestures.open) EXPECT_FALSE(open);
}

TEST_F(ExchangeTest, SwitchClickedWhileTheButtonIsHeldStillEndsAtOnce) {
  frame(true, [](Settings& s) { s.kick_lock = true; });
  // A switch does not follow the pointer, so its end cannot wait for the release as a knob's does.
  const std::vector<Event> expected = {{'b', kKickLock, 0}, {'s', kKickLock, 1.0f}, {'e', kKickLock, 0}};
  EXPECT_EQ(sink.events, expected);
}

TEST_F(ExchangeTest, ChangesToAndFromNaNCount) {
  Settings a = params.settings();
  Settings b = a;
  b.glide = NAN;
  // Calls the exchange directly, because the test needs to choose both snapshots itself, whatever
  // the parameters hold by then.
  exchange_settings(a, b, false, gestures, params);
  EXPECT_EQ(count('s', kGlide), 1u);
  exchange_settings(b, a, false, gestures, params);
  EXPECT_EQ(count('s', kGlide), 2u);
  // NaN compares unequal even to itself, so a plain `!=` would report a change here, and again in
  // every later frame.
  exchange_settings(b, b, false, gestures, params);  // NaN to NaN is no change
  EXPECT_EQ(count('s', kGlide), 2u);
  // Two whole gestures of three events each; the third call added nothing.
  EXPECT_EQ(sink.events.size(), 6u);
}

TEST(FollowsPointer, ExactlyTheFourteenContinuousParameters) {
  int n = 0;
  for (uint32_t i = 0; i < kParamCount; ++i) {
    SCOPED_TRACE(param_info(i).id);
    EXPECT_EQ(follows_pointer(i), param_info(i).kind == ParamKind::Continuous);
    // Adds one for each true result, so the total also fixes how many parameters are continuous. A
    // new continuous parameter needs this number raised.
    n += follows_pointer(i);
  }
  EXPECT_EQ(n, 14);
}

}  // namespace
