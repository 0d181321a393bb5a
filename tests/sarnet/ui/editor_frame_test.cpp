// The editor's frame run headless: the per-frame order of the link (held levels, gestures,
// monitor flags), the footer's help text, the view switch, the grip, reopening, and two
// editors alive at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "common/ui/theme.h"
#include "sarnet/ui/controls.h"
#include "sarnet/ui/frame.h"
#include "support/ui/headless_editor.h"

namespace sarnet::test {
namespace {

using ui::kFirstUseHint;

// The closest any pixel within `radius` points of `at` comes to `colour` (thin lines land on
// whole pixels only roughly).
int nearest(const Image& img, ImVec2 at, Rgba colour, int radius = 2) {
  int best = 255;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      best = std::min(best, distance(img.at(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy), colour));
  return best;
}

core::Feedback levels(float low_db, float sub_db) {
  core::Feedback f = ui::initial_feedback();
  f.low_band_db = low_db;
  f.new_sub_db = sub_db;
  return f;
}

TEST(EditorFrame, KnownColoursAtKnownPointsInBothViewsAndScales) {
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    HeadlessEditor e(scale);
    e.frames(2);
    Image img = e.render();
    EXPECT_EQ(img.width, static_cast<int>(std::lround(980 * scale)));
    EXPECT_EQ(img.height, static_cast<int>(std::lround(872 * scale)));
    // The accent bar at the header's left edge, 2 points down plus the row's centring.
    EXPECT_LE(distance(img.at(ImVec2(2 * scale, 17 * scale)), rgba(common::ui::kAccent)), 2);
    // Inside the note card below its top edge: the card gradient's upper colour.
    EXPECT_LE(distance(img.at(ImVec2(150 * scale, 50 * scale)), rgba(common::ui::kCardTop)), 3);
    // The selected MAIN label's fill, near its left edge.
    const ImVec2 main = e.centre_of("MAIN");
    EXPECT_LE(distance(img.at(ImVec2((main.x - 12) * scale, main.y * scale)), rgba(common::ui::kSelectionFill)), 2);
    e.keep_picture(scale == 1.0f ? "main" : "main-150");
    e.click("ADVANCED");
    e.frames(2);
    EXPECT_TRUE(e.editor().state().advanced);
    EXPECT_TRUE(e.has_item("KICK LOCK"));
    EXPECT_TRUE(e.has_item("Ghost from"));
    e.keep_picture(scale == 1.0f ? "advanced" : "advanced-150");
  }
}

// A playing note with Ghost and a running audition: the bars, traces and chart are drawn
// where the layout puts them.
// Separators cover whole pixel rows in the border colour (one point, rounded to whole pixels),
// never two rows at half contrast.
TEST(EditorFrame, SeparatorsLieOnThePixelGrid) {
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    HeadlessEditor e(scale);
    e.frames(2);
    const Image img = e.render();
    const auto [min, max] = e.rect_of("separator");
    const int x = static_cast<int>((min.x + max.x) * 0.5f * scale);
    const int top = static_cast<int>(std::lround(min.y * scale));
    int rows = 0;
    for (int y = top - 3; y <= top + 4; ++y) rows += distance(img.at(x, y), rgba(common::ui::kBorder)) == 0;
    EXPECT_EQ(rows, std::max(1L, std::lround(scale)));
    for (const int y : {top - 1, top + static_cast<int>(std::max(1L, std::lround(scale)))})
      EXPECT_GT(distance(img.at(x, y), rgba(common::ui::kBorder)), 3) << "a half-covered row at " << y;
  }
}

// The simple mode selector's texts are centred under its centred pair of buttons, line by line.
TEST(EditorFrame, ModeSelectorParagraphsAreCentred) {
  HeadlessEditor e;
  e.frame();
  const float centre = (e.rect_of("REPLACE").first.x + e.rect_of("ENHANCE").second.x) * 0.5f;
  const struct {
    const char* id;
    int lines;  // at least, at the default width
  } texts[] = {{"mode text", 2}, {"fallback text", 1}};
  for (const auto& [id, least] : texts) {
    int lines = 0;
    for (int n = 0; e.has_item(std::string(id) + " line " + std::to_string(n)); ++n, ++lines) {
      SCOPED_TRACE(std::string(id) + " line " + std::to_string(n));
      EXPECT_NEAR(e.centre_of(std::string(id) + " line " + std::to_string(n)).x, centre, 1.0f);
    }
    EXPECT_GE(lines, least) << id;
  }
}

TEST(EditorFrame, FilledReadoutsDrawTheirBarsTracesAndChart) {
  HeadlessEditor e;
  core::Feedback f = ui::initial_feedback();
  f.note_valid = true;
  f.note_hz = 55.0f;
  f.note_midi = 33;
  f.low_band_db = -12.0f;
  f.new_sub_db = -9.0f;
  for (int i = 0; i < core::kScopePoints; ++i) {
    f.scope_low_band[static_cast<size_t>(i)] = 0.3f * std::sin(0.1f * static_cast<float>(i) + 0.4f);
    f.scope_new[static_cast<size_t>(i)] = 0.35f * std::sin(0.1f * static_cast<float>(i));
  }
  for (int k = 0; k < core::kGhostHarmonics; ++k) {
    f.present_db[static_cast<size_t>(k)] = k < 3 ? -6.0f * static_cast<float>(k + 1) : -120.0f;
    f.ghost_db[static_cast<size_t>(k)] = k < 3 ? -120.0f : -12.0f - 3.0f * static_cast<float>(k);
  }
  f.latency_samples = 3888;
  f.kick_count = 12;
  f.last_sum_db = 3.5f;
  f.last_offset_ms = -15.0f;
  for (int i = 0; i < 5; ++i) f.audition_sum_db[static_cast<size_t>(i)] = -6.0f + 2.0f * static_cast<float>(i);
  e.params().set_normalized(kGhost, 0.3f);
  e.params().set_normalized(kKickLock, 1.0f);
  e.link().feedback_queue.force_push(f);
  e.frame();
  e.frame();
  Image main = e.render();
  e.keep_picture("main-playing");
  // NEW SUB at -9 dB fills 85 of its 100 points, ORIGINAL at -12 dB 80.
  const ImVec2 sub = e.centre_of("NEW SUB");
  EXPECT_LE(distance(main.at(ImVec2(sub.x + 30, sub.y)), rgba(common::ui::kAccent)), 2);
  EXPECT_LE(distance(main.at(ImVec2(sub.x + 40, sub.y)), rgba(common::ui::kDisplay)), 2);
  const ImVec2 low = e.centre_of("ORIGINAL");
  EXPECT_LE(distance(main.at(ImVec2(low.x + 25, low.y)), rgba(common::ui::kUnprocessed)), 2);
  EXPECT_LE(distance(main.at(ImVec2(low.x + 35, low.y)), rgba(common::ui::kDisplay)), 2);
  // The accent trace starts on the centre line going up (trigger aligned); a quarter period
  // later (i = 15.7) it is near its crest, 0.35 × 0.42 × 196 / 0.35 points above the centre.
  const auto [scope0, scope1] = e.rect_of("scope");
  const float centre_y = (scope0.y + scope1.y) / 2;
  const float x_crest = scope0.x + 15.7f * (scope1.x - scope0.x) / 255;
  EXPECT_LE(nearest(main, ImVec2(x_crest, centre_y - 0.42f * 196), rgba(common::ui::kAccent)), 10);
  EXPECT_LE(nearest(main, ImVec2(scope0.x + 3, centre_y - 1), rgba(common::ui::kAccent)), 10);
  // Half a period on, the trace is at its trough, nowhere near the crest's height.
  const float x_trough = scope0.x + 47.1f * (scope1.x - scope0.x) / 255;
  EXPECT_GT(nearest(main, ImVec2(x_trough, centre_y - 0.42f * 196), rgba(common::ui::kAccent)), 60);
  EXPECT_LE(nearest(main, ImVec2(x_trough, centre_y + 0.42f * 196), rgba(common::ui::kAccent)), 10);
  e.click("ADVANCED");
  e.click("AUDITION");
  e.link().feedback_queue.force_push(f);
  e.frames(2);
  e.keep_picture("advanced-audition");
  Image adv = e.render();
  // The chart's column for -15 ms (index 3) is the accent one while auditioning; the other
  // measured ones are in the unprocessed colour; bars end 12 points above the chart's bottom.
  const auto chart = e.rect_of("chart");  // a lambda below reads it: no structured binding
  const ImVec2 chart0 = chart.first;
  const ImVec2 chart1 = chart.second;
  const float column = (chart1.x - chart0.x) / 13;
  auto bar = [&](int i) { return adv.at(ImVec2(chart0.x + (static_cast<float>(i) + 0.5f) * column, chart1.y - 13)); };
  EXPECT_LE(distance(bar(3), rgba(common::ui::kAccent)), 2);
  EXPECT_LE(distance(bar(2), rgba(common::ui::kUnprocessed)), 2);
  EXPECT_LE(distance(bar(4), rgba(common::ui::kUnprocessed)), 2);
  EXPECT_LE(distance(bar(5), rgba(common::ui::kDisplay)), 2);  // not measured: no bar
  // The Offset marker (0 ms, column 6) is a triangle in the accent colour.
  EXPECT_LE(distance(adv.at(ImVec2(chart0.x + 6.5f * column, chart1.y - 3)), rgba(common::ui::kAccent)), 2);
}

TEST(EditorFrame, FooterShowsTheHoveredControlsHelpInTheSameFrame) {
  HeadlessEditor e;
  e.frame();
  EXPECT_EQ(e.editor().state().hint.text(), kFirstUseHint);
  e.move_to(e.centre_of("Keep"));
  e.frame();
  EXPECT_EQ(e.editor().state().hint.text(), "Blend some of the original sub back under the new one (Replace mode).");
  e.move_to(ImVec2(500, 850));  // the footer, no control
  e.frame();
  EXPECT_EQ(e.editor().state().hint.text(), kFirstUseHint);

  e.click("ADVANCED");
  e.move_to(e.centre_of("Keep"));
  e.frame();
  EXPECT_EQ(e.editor().state().hint.text(), "Blend some original low band back under the new sub.");
  e.move_to(e.centre_of("REPLACE"));
  e.frame();
  EXPECT_EQ(e.editor().state().hint.text(), "Swap the sub below Split for the clean sine.");
}

// A knob clicked earlier keeps the keyboard focus, but the control under the pointer speaks;
// the focused one only while the pointer is on no control, and a click on nothing ends the
// focus.
TEST(EditorFrame, TheHoveredControlsHelpWinsOverTheFocusedOnes) {
  HeadlessEditor e;
  e.frame();
  e.click("Output");
  e.move_to(e.centre_of("Split"));
  e.frame();
  EXPECT_EQ(e.editor().state().hint.text(), "Set it just above the sub. Below it the sub is replaced (or enhanced).");
  e.move_to(ImVec2(500, 850));  // the footer, no control
  e.frame();
  EXPECT_EQ(e.editor().state().hint.text(), "Output trim.");
  e.press();
  e.frame();
  e.release();
  e.frames(2);
  EXPECT_EQ(e.editor().state().hint.text(), kFirstUseHint);
  EXPECT_EQ(e.focused_item(), "");
}

// With the pointer away, Tab visits every control of the view (toggles, selectors, monitor
// buttons and the pitch sources too), and Space activates the one it is on.
TEST(EditorFrame, TabReachesEveryControlAndSpaceActivatesIt) {
  HeadlessEditor e;
  e.frame();
  e.click("ADVANCED");
  e.move_to(ImVec2(-100, -100));
  e.frame();
  std::set<std::string> reached;
  for (int i = 0; i < 80; ++i) {
    e.tap(ImGuiKey_Tab);
    reached.insert(e.focused_item());
  }
  for (const char* name :
       {"MAIN", "AUDIO", "MIDI", "NOTE", "BYPASS", "SOLO SUB", "PHONE", "Sub level", "Split", "Octave", "Output",
        "RETRIGGER", "SNAP TO SEMITONE", "REPLACE", "ENHANCE", "KICK LOCK", "Offset", "AUDITION", "Split field"}) {
    EXPECT_TRUE(reached.count(name) == 1) << name << " is not reached by Tab";
  }
  for (int i = 0; i < 80 && e.focused_item() != "RETRIGGER"; ++i) e.tap(ImGuiKey_Tab);
  ASSERT_EQ(e.focused_item(), "RETRIGGER");
  EXPECT_EQ(e.plain(kRetrigger), 1.0f);
  e.tap(ImGuiKey_Space);
  e.frame();
  EXPECT_EQ(e.plain(kRetrigger), 0.0f);
  // Arrow keys on a focused knob step it rather than moving the focus.
  for (int i = 0; i < 80 && e.focused_item() != "Glide"; ++i) e.tap(ImGuiKey_Tab);
  ASSERT_EQ(e.focused_item(), "Glide");
  e.tap(ImGuiKey_UpArrow);
  EXPECT_EQ(e.focused_item(), "Glide");
  EXPECT_NEAR(e.plain(kGlide), 1.0f, 1e-4);
}

TEST(EditorFrame, GripKeepsTheMinimumSizeAndItsCentreUnderThePointer) {
  HeadlessEditor e;
  e.frame();
  e.drag("corner", 0, 1);  // a press without travel keeps the grip's centre where it is
  EXPECT_EQ(e.editor_state().size(), (EditorSize{980, 872}));

  e.move_to(e.centre_of("corner"));
  e.frame();
  e.press();
  e.frame();
  e.move_by(ImVec2(-500, -500));
  e.frame();
  EXPECT_EQ(e.editor_state().size(), (EditorSize{900, 832}));
  e.move_to(ImVec2(1100, 950));  // ImGui keeps the pointer on whole pixels
  e.frame();
  EXPECT_EQ(e.editor_state().size(), (EditorSize{1106, 956}));
  e.release();
  e.frame();
  e.move_to(ImVec2(10, 400));
  e.frame();
  EXPECT_EQ(e.editor_state().size(), (EditorSize{1106, 956}));

  EXPECT_EQ(ui::grip_size_for(ImVec2(899.5f, 2000.4f), kMaximumSize), (EditorSize{906, 2006}));
  EXPECT_EQ(ui::grip_size_for(ImVec2(1e12f, NAN), kMaximumSize), (EditorSize{3920, 832}));
  EXPECT_EQ(ui::grip_size_for(ImVec2(5000, 5000), EditorSize{2048, 2048}), (EditorSize{2048, 2048}));
}

TEST(EditorFrame, HeldLevelsFallOnePointFivePerSnapshotAndRiseAtOnce) {
  HeadlessEditor e;
  e.frame();
  EXPECT_EQ(e.editor().state().feedback.low_band_db, -120.0f);
  e.link().feedback_queue.force_push(levels(-20, -10));
  e.frame();
  EXPECT_FLOAT_EQ(e.editor().state().feedback.low_band_db, -20.0f);
  float expected = -20;
  for (int i = 0; i < 30; ++i) {
    e.link().feedback_queue.force_push(levels(-60, -10));
    e.frame();
    expected = std::max(-60.0f, expected - 1.5f);
    ASSERT_FLOAT_EQ(e.editor().state().feedback.low_band_db, expected) << i;
  }
  // Two waiting snapshots are both taken, in order; no snapshot leaves the levels alone.
  e.link().feedback_queue.force_push(levels(-30, -10));
  e.link().feedback_queue.force_push(levels(-60, -10));
  e.frame();
  EXPECT_FLOAT_EQ(e.editor().state().feedback.low_band_db, -31.5f);
  e.frame();
  EXPECT_FLOAT_EQ(e.editor().state().feedback.low_band_db, -31.5f);
  // A missing level keeps the peak falling.
  e.link().feedback_queue.force_push(levels(NAN, -10));
  e.frame();
  EXPECT_FLOAT_EQ(e.editor().state().feedback.low_band_db, -33.0f);
}

// Between frames the editor tells whether the next one would show anything new: a snapshot
// with other values (a falling held level counts), parameter values other than those drawn.
// A sounding note asks for no frames of its own; the snapshots bring what it moves.
TEST(EditorFrame, ChangedTellsWhetherTheNextFrameShowsAnythingNew) {
  HeadlessEditor e;
  e.frame();
  EXPECT_FALSE(e.editor().changed());
  core::Feedback f = ui::initial_feedback();
  f.note_valid = true;
  f.note_hz = 55;
  f.note_midi = 33;
  f.low_band_db = -20;
  const struct {
    const char* news;
    std::function<void()> happen;
    bool changed;
  } cases[] = {
      {"nothing", [] {}, false},
      {"a snapshot with a note", [&] { e.link().feedback_queue.force_push(f); }, true},
      {"the same snapshot again", [&] { e.link().feedback_queue.force_push(f); }, false},
      {"a quieter snapshot, the held level falls",
       [&] {
         f.low_band_db = -60;
         e.link().feedback_queue.force_push(f);
       },
       true},
      {"the host moving a parameter", [&] { e.params().set_plain(kSplit, 150.0f); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.news);
    c.happen();
    EXPECT_EQ(e.editor().changed(), c.changed);
    EXPECT_EQ(e.editor().changed(), c.changed) << "asking again changes nothing";
    EXPECT_FALSE(e.frame()) << "the note wants no frames of its own";
    EXPECT_FALSE(e.editor().changed()) << "after the frame that showed it";
  }
}

TEST(EditorFrame, ListeningAidsAreOffAfterReopeningWhileTheViewStays) {
  HeadlessEditor e;
  e.frame();
  e.click("SOLO SUB");
  e.click("PHONE");
  e.click("ADVANCED");
  e.click("AUDITION");
  EXPECT_TRUE(e.link().solo_sub.load());
  EXPECT_TRUE(e.link().phone.load());
  EXPECT_TRUE(e.link().audition.load());
  e.reopen(1.0f);
  EXPECT_FALSE(e.editor().state().solo_sub);
  EXPECT_FALSE(e.editor().state().phone);
  EXPECT_FALSE(e.editor().state().audition);
  EXPECT_TRUE(e.link().solo_sub.load());  // until the first frame writes the toggles
  e.frame();
  EXPECT_FALSE(e.link().solo_sub.load());
  EXPECT_FALSE(e.link().phone.load());
  EXPECT_FALSE(e.link().audition.load());
  EXPECT_TRUE(e.editor().state().advanced);
  // None of them is a parameter: nothing went to the host.
  EXPECT_TRUE(e.gestures().empty());
}

TEST(EditorFrame, BypassFollowsTheParameterAndAClickSendsOneGesture) {
  HeadlessEditor e;
  e.frame();
  const ImVec2 c = e.centre_of("BYPASS");
  auto fill_near_edge = [&] { return e.render().at(ImVec2(c.x - 25, c.y)); };
  EXPECT_GT(distance(fill_near_edge(), rgba(common::ui::kSelectionFill)), 10);
  e.params().set_normalized(kBypass, 1.0f);  // host automation
  e.frame();
  EXPECT_LE(distance(fill_near_edge(), rgba(common::ui::kSelectionFill)), 2);
  EXPECT_TRUE(e.gestures().empty());

  e.click("BYPASS");
  EXPECT_EQ(e.plain(kBypass), 0.0f);
  const auto g = e.gestures_of(kBypass);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].kind, Gesture::Kind::Begin);
  EXPECT_EQ(g[1].kind, Gesture::Kind::Value);
  EXPECT_EQ(g[1].normalized, 0.0f);
  EXPECT_EQ(g[2].kind, Gesture::Kind::End);
}

TEST(EditorFrame, TwoEditorsAtOnceKeepSeparateState) {
  HeadlessEditor a;
  HeadlessEditor b(1.5f);
  a.frame();
  b.frame();
  EXPECT_NE(a.context(), b.context());
  a.click("ADVANCED");
  b.frame();
  a.drag("Release", -90);
  b.move_to(b.centre_of("Keep"));
  b.frame();
  a.frame();
  EXPECT_TRUE(a.editor().state().advanced);
  EXPECT_FALSE(b.editor().state().advanced);
  EXPECT_NEAR(a.plain(kKickRelease), 225.0f, 1e-3);
  EXPECT_EQ(b.plain(kKickRelease), 80.0f);
  EXPECT_TRUE(b.gestures().empty());
  // The dragged knob keeps the keyboard focus, so its help stays in a's footer.
  EXPECT_EQ(a.editor().state().hint.text(), "Time for the sub to come back after a kick.");
  EXPECT_EQ(b.editor().state().hint.text(), "Blend some of the original sub back under the new one (Replace mode).");
  EXPECT_EQ(b.render().width, 1470);
}

}  // namespace
}  // namespace sarnet::test
