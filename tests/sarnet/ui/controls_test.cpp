// The controls as a user works them, headless: knob drags (with and without Shift, at two
// scales), double-click reset, arrow keys with clamping, the integer Octave, and the gestures
// each produces for the host.
#include <gtest/gtest.h>

#include <cmath>

#include "common/ui/knob.h"
#include "sarnet/ui/controls.h"
#include "support/ui/headless_editor.h"

namespace sarnet::test {
namespace {

int count(const std::vector<Gesture>& g, Gesture::Kind kind) {
  int n = 0;
  for (const Gesture& x : g) n += x.kind == kind;
  return n;
}

TEST(Knob, DragMovesByTheRangeOver180PointsAndShiftIsTenTimesFiner) {
  struct Case {
    const char* control;
    uint32_t param;
    bool advanced;
    float scale;
    bool fine;
    float dy;  // points, up is negative
    float expected;
  };
  // The change is range × -dy / 180, with a tenth of that under Shift. Split spans 160, so 45
  // points down takes 40 off its 90, and 400 points up would add about 356 but stops at 200.
  // Release spans 290, so 90 points up adds 145, or 14.5 with Shift. The rows at scale 1.5 show
  // that travel counts in points, not pixels.
  const Case cases[] = {
      {"Release", kKickRelease, true, 1.0f, false, -90, 80 + 145},
      {"Release", kKickRelease, true, 1.0f, true, -90, 80 + 14.5f},
      {"Release", kKickRelease, true, 1.5f, false, -90, 80 + 145},
      {"Split", kSplit, false, 1.0f, false, 45, 90 - 40},
      {"Split", kSplit, false, 1.0f, false, -400, 200},  // clamped at the top
      {"Sub level", kLevel, false, 1.5f, true, 60, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + (c.fine ? " fine" : "") + " at " + std::to_string(c.scale));
    HeadlessEditor e(c.scale);
    e.frame();
    if (c.advanced) e.click("ADVANCED");
    // Shift has to be down before the drag starts and stay down until it ends, so that the whole
    // travel is scaled alike.
    e.shift(c.fine);
    e.drag(c.control, c.dy);
    e.shift(false);
    e.frame();
    EXPECT_NEAR(e.plain(c.param), c.expected, 1e-3);
    // One begin and one end for the whole drag, values between them.
    const auto g = e.gestures_of(c.param);
    // Fatal, because front, back and the index size - 2 below need these entries to exist.
    ASSERT_GE(g.size(), 3u);
    EXPECT_EQ(count(g, Gesture::Kind::Begin), 1);
    EXPECT_EQ(count(g, Gesture::Kind::End), 1);
    EXPECT_EQ(g.front().kind, Gesture::Kind::Begin);
    EXPECT_EQ(g.back().kind, Gesture::Kind::End);
    EXPECT_GE(count(g, Gesture::Kind::Value), 2);
    // With End in last place, the entry before it is the final value sent, which must match where
    // the knob came to rest.
    EXPECT_NEAR(g[g.size() - 2].normalized, normalize(c.param, c.expected), 1e-5);
  }
}

TEST(Knob, GestureStaysOpenWhileTheButtonIsHeldWithoutMovement) {
  HeadlessEditor e;
  e.frame();
  // Pointer and button changes go into separate frames, so the knob is already hovered when the
  // press arrives.
  e.move_to(e.centre_of("Split"));
  e.frame();
  e.press();
  e.frame();
  // 18 points up is a tenth of the 180-point travel, so Split gains 16 and goes from 90 to 106. It
  // all happens in one frame, hence the single Value expected below.
  e.move_by(ImVec2(0, -18));
  e.frame();
  for (int i = 0; i < 20; ++i) e.frame();  // held still
  EXPECT_EQ(count(e.gestures_of(kSplit), Gesture::Kind::End), 0);
  e.release();
  e.frame();
  const auto g = e.gestures_of(kSplit);
  EXPECT_EQ(count(g, Gesture::Kind::Begin), 1);
  EXPECT_EQ(count(g, Gesture::Kind::Value), 1);
  EXPECT_EQ(count(g, Gesture::Kind::End), 1);
  EXPECT_NEAR(e.plain(kSplit), 106.0f, 1e-3);
}

TEST(Knob, DoubleClickResetsToTheDefault) {
  struct Case {
    const char* control;
    uint32_t param;
    float from;
    float reset;
  };
  // Each starting value differs from its default, so a double-click that does nothing cannot pass.
  for (const Case& c : {Case{"Gate", kGate, -25, -42}, Case{"Octave", kOctave, -2, 0},
                        Case{"Offset", kKickOffset, 12.5f, 0}, Case{"Ghost from", kGhostFrom, 555, 300}}) {
    SCOPED_TRACE(c.control);
    HeadlessEditor e;
    e.set_plain(c.param, c.from);
    e.frame();
    e.click("ADVANCED");
    e.double_click(c.control);
    EXPECT_NEAR(e.plain(c.param), c.reset, 1e-4);
  }
}

TEST(Knob, ArrowKeysStepByOneOrATenthWithShiftAndClamp) {
  HeadlessEditor e;
  e.frame();
  e.click("ADVANCED");
  e.click("Offset");  // the click gives the knob keyboard focus
  struct Step {
    float from;
    ImGuiKey key;
    bool fine;
    float expected;
  };
  // Steps are in plain units and Offset runs from -30 to 30: up from 29.5 would reach 30.5 and
  // stops at 30, and a fine step down from -30 stays there. Left with Shift takes 0 to -0.1.
  const Step steps[] = {
      {29.5f, ImGuiKey_UpArrow, false, 30},     {-30, ImGuiKey_DownArrow, true, -30},
      {0, ImGuiKey_RightArrow, false, 1},       {0, ImGuiKey_LeftArrow, true, -0.1f},
      {-29.5f, ImGuiKey_DownArrow, false, -30},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.from);
    // Each step starts from its own value, so rounding does not build up, while the focus from the
    // click above lasts through the loop.
    e.set_plain(kKickOffset, s.from);
    e.frame();
    e.shift(s.fine);
    e.tap(s.key);
    e.shift(false);
    e.frame();
    EXPECT_NEAR(e.plain(kKickOffset), s.expected, 1e-4);
  }
  // Without focus the keys do nothing.
  e.move_to(ImVec2(500, 850));
  e.frame();
  e.press();
  e.frame();
  e.release();
  e.frame();
  // 5 leaves room in both directions, so an arrow key that still reached the knob would show up as
  // 6.
  e.set_plain(kKickOffset, 5);
  e.frame();
  e.tap(ImGuiKey_UpArrow);
  EXPECT_NEAR(e.plain(kKickOffset), 5.0f, 1e-4);
}

TEST(Knob, OctaveStoresTheRoundedValueAndSlowDragsAddUp) {
  // MAIN view: the 64-point Octave knob, 60 points of travel per octave.
  struct Case {
    float dy;
    int steps;
    int expected;
  };
  // `dy` is the whole travel, spread over `steps` frames. In the third row 30 points make -0.5,
  // which rounds to -1; rounding each frame's -0.05 by itself would never leave 0. The last row
  // would add 3.3 octaves and stops at the top, 1.
  const Case cases[] = {
      {84, 1, -1},   // -1.4 stores -1
      {90, 1, -2},   // -1.5 stores -2 (halves away from zero)
      {30, 10, -1},  // ten frames of -0.05 each: the fraction carries over while dragging
      {-24, 12, 0},  // +0.4 rounds back to 0
      {-200, 20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dy);
    HeadlessEditor e;
    e.frame();
    e.drag("Octave", c.dy, c.steps);
    e.frame();
    EXPECT_EQ(e.plain(kOctave), static_cast<float>(c.expected));
    // octave_drag holds the unrounded position during a drag, and NaN means that no drag is
    // running.
    EXPECT_TRUE(std::isnan(e.editor().state().octave_drag));  // redraws at the whole value
    // At +0.4 the stored value may never leave 0, so nothing is claimed about gestures there, and
    // back() would need a list that is not empty.
    if (c.expected != 0) {
      const auto g = e.gestures_of(kOctave);
      EXPECT_EQ(count(g, Gesture::Kind::Begin), count(g, Gesture::Kind::End));
      EXPECT_EQ(g.back().kind, Gesture::Kind::End);
    }
  }
}

TEST(Controls, TogglesAndModeSendBeginSetEndInOneFrame) {
  HeadlessEditor e;
  e.frame();
  e.click("ADVANCED");
  struct Case {
    const char* item;
    uint32_t param;
    float expected;
  };
  for (const Case& c : {Case{"RETRIGGER", kRetrigger, 0}, Case{"SNAP TO SEMITONE", kSnap, 0}, Case{"ENHANCE", kMode, 1},
                        Case{"KICK LOCK", kKickLock, 1}}) {
    SCOPED_TRACE(c.item);
    e.move_to(e.centre_of(c.item));
    e.frame();
    e.press();
    e.frame();
    // Cleared after the press, so what is counted below comes from the release frame alone. The
    // last check, on the gestures of all parameters, shows that the click touched no other one.
    e.gestures().clear();
    e.release();
    e.frame();  // the click lands here
    const auto g = e.gestures_of(c.param);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].kind, Gesture::Kind::Begin);
    EXPECT_EQ(g[1].kind, Gesture::Kind::Value);
    EXPECT_EQ(g[1].normalized, c.expected);
    EXPECT_EQ(g[2].kind, Gesture::Kind::End);
    EXPECT_EQ(e.gestures().size(), 3u);
  }
}

TEST(Controls, SimpleModeSelectorHintAndPadding) {
  HeadlessEditor e;
  e.frame();
  e.move_to(e.centre_of("ENHANCE"));
  e.frame();
  EXPECT_EQ(e.editor().state().hint.text(), "Replace swaps the sub; Enhance keeps it and adds weight.");
  e.click("ENHANCE");
  EXPECT_EQ(e.plain(kMode), 1.0f);
  // The pair is centred in its column: (310 - 200) / 2 points after the card's margin.
  const ImVec2 replace = e.centre_of("REPLACE");
  EXPECT_NEAR(replace.x, 14 + 55 + 48, 1.0);
}

TEST(Controls, OutOfRangeValueIsClampedByTheNumberFieldAndSentAsAnEdit) {
  HeadlessEditor e;
  // set_plain does not clamp, so 450 stays until the Glide field is drawn in the ADVANCED view.
  // Drawing it pulls the value to 200 and reports that to the host as a complete gesture, although
  // the user never touched the control.
  e.params().set_plain(kGlide, 450.0f);  // a loaded state out of range
  e.frame();
  e.click("ADVANCED");
  EXPECT_EQ(e.plain(kGlide), 200.0f);
  const auto g = e.gestures_of(kGlide);
  ASSERT_FALSE(g.empty());
  EXPECT_EQ(g.front().kind, Gesture::Kind::Begin);
  EXPECT_EQ(g.back().kind, Gesture::Kind::End);
}

TEST(Controls, HelpTextsDifferByViewWhereTheTableSaysSo) {
  using ui::Control;
  using ui::View;
  EXPECT_STREQ(std::string(ui::knob_entry(Control::Ghost, View::Advanced).help).c_str(),
               "Adds the sub's harmonics 2\xE2\x80\x93"
               "10 above Ghost from, so phones hear the "
               "note. Only harmonics the patch lacks are added. The sub itself stays the same.");
  EXPECT_EQ(ui::knob_entry(Control::Octave, View::Advanced).help,
            "Shift the sub against the detected note. \xE2\x88\x92"
            "1 for basses played high.");
  EXPECT_EQ(ui::knob_entry(Control::Level, View::Main).help, ui::knob_entry(Control::Level, View::Advanced).help);
  EXPECT_EQ(common::ui::number_format(false, " %"), "%.1f %%");
  EXPECT_EQ(common::ui::number_format(true, ""), "%.0f");
}

// The number under a knob moves in tenths whatever value it starts from, Shift makes it ten
// times finer (as on the knob), and it reads with one decimal (Octave, an integer, with none).
TEST(NumberField, DragsInTenthsShowsADecimalAndShiftIsFiner) {
  struct Case {
    float from;
    float dx;  // points, one step
    bool fine;
    float expected;
  };
  const Case cases[] = {
      {120.5f, 23, false, 122.8f},  // not rounded to 123
      {90.0f, 4, false, 90.4f},     // a small drag of a whole value moves it
      {120.5f, 23, true, 120.7f},   // 0.23 with Shift, shown in tenths
      {90.0f, -10, false, 89.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << (c.fine ? " fine" : "") << " by " << c.dx);
    HeadlessEditor e;
    e.set_plain(kSplit, c.from);
    e.frame();
    e.shift(c.fine);
    e.drag("Split field", ImVec2(c.dx, 0), 1);
    e.shift(false);
    e.frame();
    EXPECT_NEAR(e.plain(kSplit), c.expected, 1e-4);
  }
  HeadlessEditor e;
  e.frame();
  EXPECT_EQ(e.shown("Split field"), "90.0 Hz");
  EXPECT_EQ(e.shown("Sub level field"), "-9.0 dBFS");
  EXPECT_EQ(e.shown("Octave field"), "0");
}

TEST(NumberField, DoubleClickOrCtrlClickOnTheKnobTypesAValue) {
  HeadlessEditor e;
  e.frame();
  e.double_click("Split field");
  e.type("123.4");
  e.tap(ImGuiKey_Enter);
  EXPECT_NEAR(e.plain(kSplit), 123.4f, 1e-4);

  // Ctrl+click on a knob moves nothing and puts the typing into its field.
  e.ctrl(true);
  e.click("Sub level");
  e.ctrl(false);
  e.frames(2);
  EXPECT_NEAR(e.plain(kLevel), -9.0f, 1e-4);
  e.type("-12.5");
  e.tap(ImGuiKey_Enter);
  EXPECT_NEAR(e.plain(kLevel), -12.5f, 1e-4);
  const auto g = e.gestures_of(kLevel);
  EXPECT_EQ(count(g, Gesture::Kind::Begin), count(g, Gesture::Kind::End));
}

// While the Octave knob is dragged to -1.4 the parameter holds -1, and so does its readout.
TEST(NumberField, OctaveShowsTheStoredWholeValueDuringADrag) {
  HeadlessEditor e;
  e.frame();
  e.move_to(e.centre_of("Octave"));
  e.frame();
  e.press();
  e.frame();
  e.move_by(ImVec2(0, 84));  // -1.4 octaves
  e.frame();
  e.frame();
  EXPECT_EQ(e.plain(kOctave), -1.0f);
  EXPECT_EQ(e.shown("Octave field"), "-1");
  e.release();
  e.frame();
}

// Each notch of the wheel over a knob or its number steps by 1 (0.1 with Shift); one turn of
// the wheel is one gesture for the host, ended once the wheel rests.
TEST(Knob, WheelStepsTheValueAndOneBurstIsOneGesture) {
  HeadlessEditor e;
  e.frame();
  e.move_to(e.centre_of("Split"));
  e.frame();
  for (int i = 0; i < 3; ++i) {
    e.wheel(1);
    e.frame();
  }
  EXPECT_NEAR(e.plain(kSplit), 93.0f, 1e-4);
  EXPECT_EQ(count(e.gestures_of(kSplit), Gesture::Kind::Begin), 1);
  EXPECT_EQ(count(e.gestures_of(kSplit), Gesture::Kind::End), 0) << "the burst is still going";
  e.frames(30);  // half a second of rest
  EXPECT_EQ(count(e.gestures_of(kSplit), Gesture::Kind::End), 1);

  e.shift(true);
  e.wheel(-1);
  e.frame();
  e.shift(false);
  e.move_to(e.centre_of("Split field"));
  e.frame();
  e.wheel(-2);
  e.frame();
  e.frames(30);
  EXPECT_NEAR(e.plain(kSplit), 90.9f, 1e-4);
  EXPECT_EQ(count(e.gestures_of(kSplit), Gesture::Kind::Begin), 2);
  EXPECT_EQ(count(e.gestures_of(kSplit), Gesture::Kind::End), 2);
}

}  // namespace
}  // namespace sarnet::test
