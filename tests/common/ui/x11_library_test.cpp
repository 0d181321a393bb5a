// The X11 shell's library table: loaded from the system's libraries it has every function;
// a library that is not there, or one without the functions, leaves it empty and says which
// library or function was missing.
#include <gtest/gtest.h>

#include <string>

#include "common/ui/shell/x11_library.h"

namespace {

using common::ui::X11Library;

TEST(X11Library, LoadsEveryFunctionFromTheSystemsLibraries) {
  X11Library table;
  std::string error;
  ASSERT_TRUE(table.load(X11Library::kX11, X11Library::kGL, error)) << error;
  EXPECT_TRUE(error.empty());
#define SARNET_CHECK_ENTRY(name) EXPECT_NE(table.name, nullptr) << #name;
  SARNET_X11_FUNCTIONS(SARNET_CHECK_ENTRY)
  SARNET_GLX_FUNCTIONS(SARNET_CHECK_ENTRY)
#undef SARNET_CHECK_ENTRY
  // The process's own table is the same.
  const char* reason = "unset";
  ASSERT_NE(common::ui::x11_library(&reason), nullptr);
  EXPECT_EQ(reason, nullptr);
  EXPECT_EQ(common::ui::x11().XOpenDisplay, table.XOpenDisplay);
}

TEST(X11Library, AMissingLibraryOrFunctionLeavesTheTableEmptyAndSaysWhich) {
  const struct {
    const char* x11;
    const char* gl;
    const char* named;  // what the reason names
  } cases[] = {
      {"libX11-not-installed.so.6", X11Library::kGL, "libX11-not-installed.so.6 could not be loaded"},
      {X11Library::kX11, "libGL-not-installed.so.1", "libGL-not-installed.so.1 could not be loaded"},
      // A library that is there but has none of the GLX functions.
      {X11Library::kX11, X11Library::kX11, "libX11.so.6 has no glXQueryExtension"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    X11Library table;
    std::string error;
    EXPECT_FALSE(table.load(c.x11, c.gl, error));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_EQ(table.XOpenDisplay, nullptr);
    EXPECT_EQ(table.glXSwapBuffers, nullptr);
  }
}

}  // namespace
