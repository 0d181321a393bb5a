// The VST 3 module's editor in a window of the test host's own, as a VST 3 host opens it: the
// view for this system's platform type, attached to the host's window; on Linux its frame tick
// and X connection through the frame's run loop (refused without one); the size, the host's
// resizing held to the editor's range, and removal.
#include <gtest/gtest.h>

#include <string>

#include "support/gui_window.h"
#include "support/log_folder.h"
#include "vst3_host/module.h"

namespace {

using namespace vst3;

tools::vst3_host::Module& vst3_module() {
  static auto* m = [] {
    test::isolate_log_folder();
    return new tools::vst3_host::Module(SARNET_VST3_PATH);
  }();
  return *m;
}

#if defined(_WIN32)
constexpr const char* kType = "HWND";
void* parent_of(const clap_window_t& w) { return w.win32; }
#else
constexpr const char* kType = "X11EmbedWindowID";
// The X11 window id travels in the pointer, as VST 3 hosts pass it.
// NOLINTNEXTLINE(performance-no-int-to-ptr)
void* parent_of(const clap_window_t& w) { return reinterpret_cast<void*>(static_cast<uintptr_t>(w.x11)); }
#endif

TEST(Vst3Editor, TheViewOpensInTheHostsWindowResizesWithinItsRangeAndCloses) {
  ASSERT_TRUE(vst3_module().ok()) << vst3_module().error();
  std::string error;
  auto window = test::HostWindow::open(1200, 1000, error);
  ASSERT_NE(window, nullptr) << error;
  tools::vst3_host::Instance v(vst3_module());
  ASSERT_TRUE(v.ok());
  IPlugView* view = v.controller->create_view("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(v.controller->create_view("editor"), nullptr);  // one at a time
  EXPECT_EQ(view->is_platform_type_supported(kType), kResultTrue);
  EXPECT_EQ(view->is_platform_type_supported("NSView"), kResultFalse);
  void* scale = nullptr;
  ASSERT_EQ(view->query_interface(kIPlugViewContentScaleSupportIid.data(), &scale), kResultOk);
  static_cast<IPlugViewContentScaleSupport*>(scale)->release();

  ViewRect r{};
  ASSERT_EQ(view->get_size(&r), kResultOk);
  EXPECT_EQ(r.right - r.left, 980);
  EXPECT_EQ(r.bottom - r.top, 872);
  EXPECT_EQ(view->can_resize(), kResultTrue);
  ViewRect small{10, 10, 110, 110};
  ASSERT_EQ(view->check_size_constraint(&small), kResultTrue);
  EXPECT_EQ(small.right - small.left, 900);
  EXPECT_EQ(small.bottom - small.top, 832);

#if !defined(_WIN32)
  {
    // An X11 host without a run loop cannot drive the window.
    tools::vst3_host::Frame bare(false);
    view->set_frame(&bare);
    EXPECT_EQ(view->attached(parent_of(window->clap_window()), kType), kResultFalse);
    EXPECT_EQ(window->child_count(), 0);
    view->set_frame(nullptr);  // the view holds the frame until told otherwise
  }
#endif
  tools::vst3_host::Frame frame;
  ASSERT_EQ(view->set_frame(&frame), kResultOk);
  EXPECT_EQ(view->attached(parent_of(window->clap_window()), "HWND_OR_X11"), kInvalidArgument);
  ASSERT_EQ(view->attached(parent_of(window->clap_window()), kType), kResultOk);
  EXPECT_EQ(window->child_count(), 1);
#if !defined(_WIN32)
  ASSERT_EQ(frame.timers.size(), 1u);
  EXPECT_EQ(frame.timers[0].millis, 15u);
  ASSERT_EQ(frame.watches.size(), 1u);
  for (int i = 0; i < 5; ++i) frame.run_once();  // frames drawn on the host's ticks
#endif
  // The host resizing: below the minimum it is held there, within the range it is taken.
  ViewRect smaller{0, 0, 800, 700};
  ASSERT_EQ(view->on_size(&smaller), kResultOk);
  ASSERT_EQ(view->get_size(&r), kResultOk);
  EXPECT_EQ(r.right, 900);
  EXPECT_EQ(r.bottom, 832);
  ViewRect larger{0, 0, 1100, 950};
  ASSERT_EQ(view->on_size(&larger), kResultOk);
  ASSERT_EQ(view->get_size(&r), kResultOk);
  EXPECT_EQ(r.right, 1100);
  EXPECT_EQ(r.bottom, 950);
#if !defined(_WIN32)
  frame.run_once();
#endif
  // While open the scale waits for the next opening.
  EXPECT_EQ(static_cast<IPlugViewContentScaleSupport*>(scale)->set_content_scale_factor(2.0f), kResultFalse);

  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(frame.timers.empty());
  EXPECT_TRUE(frame.watches.empty());
  EXPECT_EQ(view->removed(), kResultFalse);
  view->set_frame(nullptr);
  view->release();
  // A new view after the first is gone; the scale applies to it.
  IPlugView* again = v.controller->create_view("editor");
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->query_interface(kIPlugViewContentScaleSupportIid.data(), &scale), kResultOk);
  EXPECT_EQ(static_cast<IPlugViewContentScaleSupport*>(scale)->set_content_scale_factor(1.5f), kResultOk);
  static_cast<IPlugViewContentScaleSupport*>(scale)->release();
  ASSERT_EQ(again->get_size(&r), kResultOk);
  EXPECT_EQ(r.right, 1650);
  EXPECT_EQ(r.bottom, 1425);
  again->release();
}

}  // namespace
