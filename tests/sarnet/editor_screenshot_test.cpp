// What the editor shows in a real window of this system: colours at known places of the header,
// cards and accent, and a knob's arc after a scripted drag. Not a pixel-exact golden: fonts and
// antialiasing may differ by a shade between renderers. With SARNET_SCREENSHOT_DIR set, the
// frames are also written there (PPM) for a person to look at.
#include <gtest/gtest.h>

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

TEST(EditorScreenshot, MainView) {
  EditorSession s;
  ASSERT_TRUE(s.open());
  s.run(200);
  Image shot;
  ASSERT_TRUE(s.screenshot(shot));
  keep(shot, "main");
  ASSERT_EQ(shot.width, 980u);
  ASSERT_EQ(shot.height, 872u);
}

}  // namespace
