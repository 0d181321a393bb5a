// What the editor shows in a real window of this system, at 100 % and 150 %: colours at known
// places of the header, the cards and the displays, and a knob's value arc after a scripted drag,
// which also reaches the host as one gesture. Not a pixel-exact golden: text antialiasing may
// differ by a shade between renderers. On Linux the pixels come from the X server (what the
// screen shows); under wine, where an OpenGL child window is not on the X screen, from the
// frame read-back hook. With SARNET_SCREENSHOT_DIR set, the frames are also written there (PPM).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sarnet/editor_session.h"

namespace {

using test::EditorSession;
using test::Image;
using test::Rgb;

constexpr Rgb kAccent{255, 1, 96};

void keep(const Image& image, const std::string& name) {
  const char* dir = std::getenv("SARNET_SCREENSHOT_DIR");
  if (dir != nullptr && *dir != '\0') image.write_ppm(std::filesystem::path(dir) / (name + ".ppm"));
}

bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string str(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

class EditorScreenshot : public ::testing::TestWithParam<double> {
 protected:
  // A logical coordinate of the editor in this window's pixels.
  uint32_t px(double points) const { return static_cast<uint32_t>(std::lround(points * GetParam())); }
  int ipx(double points) const { return static_cast<int>(px(points)); }
  Rgb at(const Image& image, double x, double y) const { return image.at(px(x), px(y)); }
  int accent_in(const Image& image, double x0, double y0, double x1, double y1) const {
    return image.count(kAccent, 40, px(x0), px(y0), px(x1), px(y1));
  }
  std::string name(const std::string& what) const { return what + "-" + std::to_string(std::lround(GetParam() * 100)); }
};

TEST_P(EditorScreenshot, HeaderCardsAndDisplaysInTheirColours) {
  EditorSession s;
  ASSERT_TRUE(s.gui->set_scale(s.plugin, GetParam()));
  ASSERT_TRUE(s.open());
  s.run(150);
  Image shot;
  ASSERT_TRUE(s.screenshot(shot));
  keep(shot, name("main"));
  ASSERT_EQ(shot.width, px(980));
  ASSERT_EQ(shot.height, px(872));

  // The header's accent bar, 4 × 26 points at the left edge.
  EXPECT_GE(accent_in(shot, 0, 0, 8, 40), static_cast<int>(0.8 * 4 * 26 * GetParam() * GetParam()));
  // The note card: its gradient runs from (34, 36, 41) at the top to (25, 27, 31) at the bottom.
  const Rgb card_upper = at(shot, 200, 100), card_lower = at(shot, 150, 262);
  for (const Rgb c : {card_upper, card_lower}) {
    SCOPED_TRACE(str(c));
    EXPECT_TRUE(c.r >= 24 && c.r <= 35 && c.g >= 26 && c.g <= 37 && c.b >= 30 && c.b <= 42);
  }
  EXPECT_GT(card_upper.r + card_upper.g + card_upper.b, card_lower.r + card_lower.g + card_lower.b);
  // The scope's display background and the window's background at the bottom.
  EXPECT_TRUE(near(at(shot, 900, 240), {9, 10, 11}, 2)) << str(at(shot, 900, 240));
  EXPECT_TRUE(near(at(shot, 700, 850), {14, 15, 17}, 3)) << str(at(shot, 700, 850));
  // The MAIN switch is selected: accent-bordered, the selection fill inside.
  EXPECT_GT(accent_in(shot, 170, 0, 230, 36), 20);
}

TEST_P(EditorScreenshot, DraggingTheSplitKnobMovesItsArcAndReachesTheHostAsOneGesture) {
  EditorSession s;
  ASSERT_TRUE(s.gui->set_scale(s.plugin, GetParam()));
  ASSERT_TRUE(s.open());
  s.run(100);
  // The Split knob of the MAIN card, centred near (490, 380) points.
  const double box[] = {430, 320, 550, 440};
  Image before;
  ASSERT_TRUE(s.screenshot(before));
  const int arc_before = accent_in(before, box[0], box[1], box[2], box[3]);

  const int x = ipx(490), y = ipx(380);
  s.window->pointer_move(x, y, false, false);
  s.run(40);
  s.window->pointer_button(x, y, true, false);
  s.run(40);
  for (int step = 1; step <= 4; ++step) {
    s.window->pointer_move(x, y - ipx(20) * step, true, false);
    s.run(40);
  }
  s.window->pointer_button(x, y - ipx(80), false, false);
  s.run(80);
  Image after;
  ASSERT_TRUE(s.screenshot(after));
  keep(after, name("split-dragged"));
  const int arc_after = accent_in(after, box[0], box[1], box[2], box[3]);
  EXPECT_GT(arc_after, arc_before + arc_before / 4) << arc_before << " -> " << arc_after;

  // Not processing, so the plug-in asked for a flush; the flush carries one gesture for Split.
  EXPECT_GT(s.host.flush_requests, 0);
  const auto* params = tools::clap_host::extension<clap_plugin_params_t>(s.plugin, CLAP_EXT_PARAMS);
  tools::clap_host::EventList in;
  tools::clap_host::OutputEvents out;
  params->flush(s.plugin, in.in(), out.out());
  const uint32_t split = test::param_id("split");
  int begins = 0, values = 0, ends = 0;
  double last = -1;
  for (const auto& e : out.events) {
    ASSERT_EQ(e.param_id, split);
    if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) ++begins;
    if (e.type == CLAP_EVENT_PARAM_GESTURE_END) ++ends;
    if (e.type == CLAP_EVENT_PARAM_VALUE) {
      ++values;
      last = e.value;
    }
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_GE(values, 1);
  double now = -1;
  ASSERT_TRUE(params->get_value(s.plugin, split, &now));
  EXPECT_DOUBLE_EQ(last, now);
  EXPECT_GT(now, 0.4);  // above the default 90 Hz
  ASSERT_FALSE(out.events.empty());
  EXPECT_EQ(out.events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(out.events.back().type, CLAP_EVENT_PARAM_GESTURE_END);
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorScreenshot, ::testing::Values(1.0, 1.5),
                         [](const auto& p) { return p.param == 1.0 ? "At100" : "At150"; });

}  // namespace
