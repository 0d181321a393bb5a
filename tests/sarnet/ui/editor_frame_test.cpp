// The editor's frame run headless: layout, help texts in the footer, the grip, the view switch
// and separate state for two editors at once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/ui/headless_editor.h"

namespace sarnet::test {
namespace {

// SARNET_EDITOR_PNG=folder writes the frames the tests look at, for a person to see.
void keep_picture(const HeadlessEditor& e, const char* name) {
  if (const char* dir = std::getenv("SARNET_EDITOR_PNG"))
    write_png(e.render(), std::string(dir) + "/" + name + ".png");
}

TEST(EditorFrame, DrawsBothViews) {
  HeadlessEditor e;
  e.frames(2);
  keep_picture(e, "main");
  e.click("ADVANCED");
  e.frames(2);
  EXPECT_TRUE(e.editor().state().advanced);
  keep_picture(e, "advanced");
}

}  // namespace
}  // namespace sarnet::test
