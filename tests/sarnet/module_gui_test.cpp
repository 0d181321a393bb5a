// The built module's "clap.gui" as hosts use it, with a real window on this system (Linux:
// under the Xvfb the test command starts; Windows: under wine): the API offered, create /
// set_parent / set_scale / get_size / set_size / destroy and their misuse, many openings
// without leaks (descriptors, heap), two instances open at once with their own input, and a
// size change while open.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#ifndef _WIN32
#include <malloc.h>
#endif

#include "clap_host/audio_block.h"
#include "clap_host/events.h"
#include "sarnet/editor_session.h"
#include "support/state_stream.h"

namespace {

using test::EditorSession;

#ifdef _WIN32
constexpr const char* kSystemApi = CLAP_WINDOW_API_WIN32;
#else
constexpr const char* kSystemApi = CLAP_WINDOW_API_X11;
#endif

// Open descriptors of this process: X connections left open would show here. Under wine the
// count is wine's own and moves by itself, so Windows relies on the child windows and the
// window class instead.
int open_descriptors() {
#ifdef _WIN32
  return 0;
#endif
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++n;
  }
  return ec ? -1 : n;
}

// Editor content has been drawn: the window is not one flat colour.
bool has_content(const test::Image& image) {
  if (image.width == 0 || image.rgba.empty()) return false;
  const test::Rgb first = image.at(0, 0);
  return image.count(first, 0, 0, 0, image.width, image.height) < static_cast<int>(image.width * image.height * 9 / 10);
}

TEST(ModuleGui, OffersEmbeddedWindowsOfThisSystemOnly) {
  EditorSession s;
  ASSERT_NE(s.gui, nullptr);
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(s.gui->get_preferred_api(s.plugin, &api, &floating));
  EXPECT_STREQ(api, kSystemApi);
  EXPECT_FALSE(floating);
  const struct {
    const char* api;
    bool floating;
    bool supported;
  } cases[] = {{kSystemApi, false, true},
               {kSystemApi, true, false},
               {CLAP_WINDOW_API_COCOA, false, false},
               {CLAP_WINDOW_API_WAYLAND, false, false},
               {"x11 ", false, false},
               {nullptr, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.api != nullptr ? c.api : "(null)");
    EXPECT_EQ(s.gui->is_api_supported(s.plugin, c.api, c.floating), c.supported);
    EXPECT_EQ(s.gui->create(s.plugin, c.api, c.floating), c.supported);
    s.gui->destroy(s.plugin);
  }
  EXPECT_FALSE(s.gui->can_resize(s.plugin));
  clap_gui_resize_hints_t hints{};
  EXPECT_FALSE(s.gui->get_resize_hints(s.plugin, &hints));
  uint32_t w = 100, h = 100;
  EXPECT_FALSE(s.gui->adjust_size(s.plugin, &w, &h));
  EXPECT_FALSE(s.gui->show(s.plugin));
  EXPECT_FALSE(s.gui->hide(s.plugin));
  s.gui->suggest_title(s.plugin, "ignored");
}

#ifndef _WIN32
TEST(ModuleGui, LinuxNeedsTheHostsTimerAndFdSupport) {
  for (const bool timer : {false, true}) {
    for (const bool fd : {false, true}) {
      SCOPED_TRACE(std::string("timer ") + (timer ? "on" : "off") + ", fd " + (fd ? "on" : "off"));
      tools::clap_host::HostOptions options;
      options.timer_support = timer;
      options.posix_fd_support = fd;
      EditorSession s(options);
      EXPECT_EQ(s.gui->is_api_supported(s.plugin, kSystemApi, false), timer && fd);
      EXPECT_EQ(s.gui->create(s.plugin, kSystemApi, false), timer && fd);
      s.gui->destroy(s.plugin);
    }
  }
}
#endif

TEST(ModuleGui, ScaleAndSizeFollowTheRules) {
  EditorSession s;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(s.gui->get_size(s.plugin, &w, &h));
  EXPECT_EQ(w, 980u);
  EXPECT_EQ(h, 872u);
  // Refused scales leave the size alone.
  for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(s.gui->set_scale(s.plugin, bad));
    ASSERT_TRUE(s.gui->get_size(s.plugin, &w, &h));
    EXPECT_EQ(w, 980u);
  }
  // Any other scale is taken, held to what the editor can be drawn at (half to eight times).
  const struct {
    double scale;
    uint32_t width, height;
  } held[] = {{0.25, 490, 436}, {4.5, 4410, 3924}, {6.0, 5880, 5232}, {100.0, 7840, 6976}};
  for (const auto& c : held) {
    SCOPED_TRACE(c.scale);
    EXPECT_TRUE(s.gui->set_scale(s.plugin, c.scale));
    ASSERT_TRUE(s.gui->get_size(s.plugin, &w, &h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  ASSERT_TRUE(s.gui->set_scale(s.plugin, 1.5));
  ASSERT_TRUE(s.gui->get_size(s.plugin, &w, &h));
  EXPECT_EQ(w, 1470u);
  EXPECT_EQ(h, 1308u);
  // set_size accepts exactly the current size, open or not.
  EXPECT_TRUE(s.gui->set_size(s.plugin, 1470, 1308));
  EXPECT_FALSE(s.gui->set_size(s.plugin, 980, 872));
  ASSERT_TRUE(s.open());
  EXPECT_FALSE(s.gui->set_scale(s.plugin, 1.0));
  ASSERT_TRUE(s.gui->get_size(s.plugin, &w, &h));
  EXPECT_EQ(w, 1470u);
  EXPECT_TRUE(s.gui->set_size(s.plugin, 1470, 1308));
  EXPECT_FALSE(s.gui->set_size(s.plugin, 1000, 1000));
  s.run(60);
  test::Image frame;
  ASSERT_TRUE(s.read_frame(frame));
  EXPECT_EQ(frame.width, 1470u);
  EXPECT_EQ(frame.height, 1308u);
  s.gui->destroy(s.plugin);
  // Closed again: the scale may change for the next opening.
  EXPECT_TRUE(s.gui->set_scale(s.plugin, 1.0));
}

TEST(ModuleGui, MisuseIsRefusedAndNeverCrashes) {
  EditorSession s;
  s.gui->destroy(s.plugin);  // without create
  EXPECT_FALSE(s.gui->set_parent(s.plugin, nullptr));
  std::string error;
  s.window = test::HostWindow::open(980, 872, error);
  ASSERT_NE(s.window, nullptr) << error;
  const clap_window_t parent = s.parent();
  EXPECT_FALSE(s.gui->set_parent(s.plugin, &parent)) << "set_parent without create";

  ASSERT_TRUE(s.gui->create(s.plugin, kSystemApi, false));
  EXPECT_TRUE(s.gui->create(s.plugin, kSystemApi, false)) << "a second create before any window opened";
  EXPECT_FALSE(s.gui->set_parent(s.plugin, nullptr));
  clap_window_t null_parent{};
  null_parent.api = kSystemApi;
  EXPECT_FALSE(s.gui->set_parent(s.plugin, &null_parent));
  // A handle that names no window: refused, the host stays up, and the editor can still open.
  clap_window_t invalid = parent;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a made-up handle
  invalid.ptr = reinterpret_cast<void*>(uintptr_t{0x7ffff1});
  EXPECT_FALSE(s.gui->set_parent(s.plugin, &invalid));
  EXPECT_EQ(s.window->child_count(), 0);
  ASSERT_TRUE(s.gui->set_parent(s.plugin, &parent));
  EXPECT_FALSE(s.gui->set_parent(s.plugin, &parent)) << "set_parent twice";
  EXPECT_FALSE(s.gui->create(s.plugin, kSystemApi, false)) << "create while the window is open";
  EXPECT_EQ(s.window->child_count(), 1);
  s.gui->destroy(s.plugin);
  s.gui->destroy(s.plugin);
  EXPECT_EQ(s.window->child_count(), 0);
  // A failed set_parent followed by destroy.
  ASSERT_TRUE(s.gui->create(s.plugin, kSystemApi, false));
  EXPECT_FALSE(s.gui->set_parent(s.plugin, &invalid));
  s.gui->destroy(s.plugin);
}

TEST(ModuleGui, OpensAndClosesFiftyTimesWithoutLeaks) {
  EditorSession s;
  ASSERT_TRUE(s.open());
  s.run(30);
  s.gui->destroy(s.plugin);
  const int descriptors = open_descriptors();
  const clap_window_t parent = s.parent();
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(s.gui->create(s.plugin, kSystemApi, false));
    ASSERT_TRUE(s.gui->set_parent(s.plugin, &parent));
    ASSERT_EQ(s.window->child_count(), 1);
    s.run(i % 10 == 0 ? 20 : 0);
    s.gui->destroy(s.plugin);
    ASSERT_EQ(s.window->child_count(), 0);
    ASSERT_TRUE(s.host.timers.empty());
    ASSERT_TRUE(s.host.fds.empty());
  }
  EXPECT_EQ(open_descriptors(), descriptors);
  // Still able to draw afterwards.
  ASSERT_TRUE(s.gui->create(s.plugin, kSystemApi, false));
  ASSERT_TRUE(s.gui->set_parent(s.plugin, &parent));
  test::Image frame;
  ASSERT_TRUE(s.read_frame(frame));
  EXPECT_TRUE(has_content(frame));
}

#ifndef _WIN32
// Heap bytes in use in this process, the loaded module and the libraries it uses included.
size_t heap_in_use() { return mallinfo2().uordblks; }

// Many openings, each a create, set_parent and destroy without frames (a frame costs more
// than an opening and leaks nothing of its own; the fifty openings above draw some): the
// heap grows only in the first ones, which set up what the module keeps for its life.
TEST(ModuleGui, FiveHundredOpeningsLeaveTheHeapWhereTenLeftIt) {
  EditorSession s;
  ASSERT_TRUE(s.open());
  s.gui->destroy(s.plugin);
  const clap_window_t parent = s.parent();
  const auto open_and_close = [&](int times) {
    for (int i = 0; i < times; ++i) {
      if (!s.gui->create(s.plugin, kSystemApi, false) || !s.gui->set_parent(s.plugin, &parent)) return false;
      s.gui->destroy(s.plugin);
    }
    return true;
  };
  ASSERT_TRUE(open_and_close(10));
  const size_t after_ten = heap_in_use();
  ASSERT_TRUE(open_and_close(490));
  const size_t after_five_hundred = heap_in_use();
  // Mesa's software renderer keeps a little of every GL context it made, in kilobyte steps
  // (about 110 bytes an opening here, up to 240 with other Mesa builds), which the module
  // cannot give back; 256 bytes an opening allow for it. An X connection per opening cost
  // 20 KB each, events left queued for a closed window about 1 KB.
  constexpr size_t kTolerance = size_t{490} * 256;
  EXPECT_LE(after_five_hundred, after_ten + kTolerance)
      << "after 10 openings " << after_ten << " bytes, after 500 " << after_five_hundred;
}
#endif

TEST(ModuleGui, TwoInstancesOpenAtOnceDrawIndependently) {
  EditorSession a, b;
  ASSERT_TRUE(b.gui->set_scale(b.plugin, 1.5));
  ASSERT_TRUE(a.open());
  ASSERT_TRUE(b.open());
  for (int i = 0; i < 5; ++i) {
    a.run(20);
    b.run(20);
  }
  test::Image fa, fb;
  ASSERT_TRUE(a.read_frame(fa));
  ASSERT_TRUE(b.read_frame(fb));
  EXPECT_EQ(fa.width, 980u);
  EXPECT_EQ(fb.width, 1470u);
  EXPECT_TRUE(has_content(fa));
  EXPECT_TRUE(has_content(fb));
  // Closing one leaves the other drawing the same picture.
  a.gui->destroy(a.plugin);
  b.run(30);
  test::Image fb2;
  ASSERT_TRUE(b.read_frame(fb2));
  EXPECT_EQ(fb2.rgba, fb.rgba);
}

// The Split knob's value as the host reads it.
double split_value(const EditorSession& s) {
  const auto* params = tools::clap_host::extension<clap_plugin_params_t>(s.plugin, CLAP_EXT_PARAMS);
  double v = -1;
  return params->get_value(s.plugin, test::param_id("split"), &v) ? v : -1;
}

// Drags the Split knob of `s` upwards (at 100 %, near (490, 380)). The host loop of `other`
// runs first after every step, so when both editors share one X connection, `other` reads
// the input meant for `s` off it before `s` draws.
void drag_split(EditorSession& s, EditorSession* other) {
  const auto step = [&](int ms) {
    if (other != nullptr) other->run(ms);
    s.run(ms);
  };
  const int x = 490, y = 380;
  s.window->pointer_move(x, y, false, false);
  step(30);
  s.window->pointer_button(x, y, true, false);
  step(30);
  for (int i = 1; i <= 4; ++i) {
    s.window->pointer_move(x, y - 20 * i, true, false);
    step(30);
  }
  s.window->pointer_button(x, y - 80, false, false);
  step(30);
}

// Two editors open at once: each one's input reaches it alone, whichever host entry reads the
// connection, and closing either first leaves the other drawing, taking input and closing.
TEST(ModuleGui, TwoOpenEditorsEachTakeTheirOwnInputAndCloseInEitherOrder) {
  for (const bool first_closes_first : {true, false}) {
    SCOPED_TRACE(first_closes_first ? "first opened closes first" : "last opened closes first");
    EditorSession a, b;
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    a.run(30);
    b.run(30);
    const double a0 = split_value(a), b0 = split_value(b);
    drag_split(a, &b);
    const double a1 = split_value(a);
    EXPECT_GT(a1, a0);
    EXPECT_EQ(split_value(b), b0);
    drag_split(b, &a);
    const double b1 = split_value(b);
    EXPECT_GT(b1, b0);
    EXPECT_EQ(split_value(a), a1);

    EditorSession& closed = first_closes_first ? a : b;
    EditorSession& open = first_closes_first ? b : a;
    closed.gui->destroy(closed.plugin);
    EXPECT_EQ(closed.window->child_count(), 0);
    EXPECT_TRUE(closed.host.fds.empty());
    open.run(30);
    test::Image frame;
    ASSERT_TRUE(open.read_frame(frame));
    EXPECT_TRUE(has_content(frame));
    const double before = split_value(open);
    drag_split(open, nullptr);
    EXPECT_GT(split_value(open), before);
    open.gui->destroy(open.plugin);
    EXPECT_EQ(open.window->child_count(), 0);
    EXPECT_TRUE(open.host.fds.empty());
  }
}

TEST(ModuleGui, ALoadedSizeResizesTheOpenWindowThroughTheHost) {
  EditorSession s;
  ASSERT_TRUE(s.gui->set_scale(s.plugin, 1.5));
  ASSERT_TRUE(s.open());
  s.run(30);
  const auto* state = tools::clap_host::extension<clap_plugin_state_t>(s.plugin, CLAP_EXT_STATE);
  tools::clap_host::MemoryIStream in(
      test::framed_state_bytes(R"({"version":"0.4.0","params":{},"fields":{"editor":"{\"size\":[1200,900]}"}})"));
  ASSERT_TRUE(state->load(s.plugin, in.stream()));
  s.run(60);
  ASSERT_FALSE(s.host.resize_requests.empty());
  EXPECT_EQ(s.host.resize_requests.back(), std::make_pair(1800u, 1350u));
  EXPECT_TRUE(s.gui->set_size(s.plugin, 1800, 1350));
  test::Image frame;
  ASSERT_TRUE(s.read_frame(frame));
  EXPECT_EQ(frame.width, 1800u);
  EXPECT_EQ(frame.height, 1350u);
}

// A project whose stored editor size no window system can draw, or too small for the layout,
// opens the editor held to the sizes it can draw (at most 8192 pixels a side), and a load
// while the window is open resizes it within the same limits.
TEST(ModuleGui, StoredSizesOutsideTheEditorsRangeOpenHeld) {
  const struct {
    uint32_t width, height;
    double scale;
    uint32_t pixel_width, pixel_height;
  } cases[] = {
      {32767, 32767, 1.0, 3920, 3488},   {4294967295u, 65535, 1.0, 3920, 3488},
      {100000, 100000, 4.0, 8192, 8192}, {0, 0, 1.0, 900, 832},
      {0, 872, 4.0, 3600, 3488},         {1, 1, 4.0, 3600, 3328},
  };
  const auto stored = [](uint32_t w, uint32_t h) {
    return test::framed_state_bytes(R"({"params":{},"fields":{"editor":"{\"size\":[)" + std::to_string(w) + "," +
                                    std::to_string(h) + R"(]}"}})");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at scale " << c.scale);
    EditorSession s;
    ASSERT_TRUE(s.gui->set_scale(s.plugin, c.scale));
    const auto* state = tools::clap_host::extension<clap_plugin_state_t>(s.plugin, CLAP_EXT_STATE);
    tools::clap_host::MemoryIStream in(stored(c.width, c.height));
    ASSERT_TRUE(state->load(s.plugin, in.stream()));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(s.gui->get_size(s.plugin, &w, &h));
    EXPECT_EQ(w, c.pixel_width);
    EXPECT_EQ(h, c.pixel_height);
    ASSERT_TRUE(s.open());
    test::Image frame;
    ASSERT_TRUE(s.read_frame(frame));
    EXPECT_EQ(frame.width, c.pixel_width);
    EXPECT_EQ(frame.height, c.pixel_height);
    s.gui->destroy(s.plugin);
  }

  EditorSession s;
  ASSERT_TRUE(s.open());
  s.run(30);
  const auto* state = tools::clap_host::extension<clap_plugin_state_t>(s.plugin, CLAP_EXT_STATE);
  tools::clap_host::MemoryIStream in(stored(32767, 32767));
  ASSERT_TRUE(state->load(s.plugin, in.stream()));
  s.run(60);
  ASSERT_FALSE(s.host.resize_requests.empty());
  EXPECT_EQ(s.host.resize_requests.back(), std::make_pair(3920u, 3488u));
  test::Image frame;
  ASSERT_TRUE(s.read_frame(frame));
  EXPECT_EQ(frame.width, 3920u);
}

// The module's audio side driven from the test: process calls with a bass or silence, and a
// parameter change through the host's flush while inactive.
class AudioSide {
 public:
  static constexpr double kRate = 48000.0;
  static constexpr uint32_t kBlock = 2400;  // 50 ms: at least one snapshot each

  explicit AudioSide(EditorSession& s) : s_(s), block_(2, kBlock, 2) {}
  ~AudioSide() {
    if (!active_) return;
    s_.plugin->stop_processing(s_.plugin);
    s_.plugin->deactivate(s_.plugin);
  }
  AudioSide(const AudioSide&) = delete;
  AudioSide& operator=(const AudioSide&) = delete;

  void set_param(const char* id, double value) {
    ASSERT_FALSE(active_) << "flush from the main thread only while inactive";
    const auto* params = tools::clap_host::extension<clap_plugin_params_t>(s_.plugin, CLAP_EXT_PARAMS);
    tools::clap_host::EventList in;
    tools::clap_host::OutputEvents out;
    in.param_value(0, test::param_id(id), value);
    params->flush(s_.plugin, in.in(), out.out());
  }
  // `blocks` blocks of a 55 Hz bass, or of silence, with a turn of the host's loop after each,
  // so the editor sees every snapshot (its queue keeps the newest two).
  void play(int blocks, bool bass) {
    if (!active_) {
      ASSERT_TRUE(tools::clap_host::activate(s_.host, s_.plugin, kRate, 1, kBlock));
      ASSERT_TRUE(s_.plugin->start_processing(s_.plugin));
      active_ = true;
    }
    for (int b = 0; b < blocks; ++b) {
      for (uint32_t i = 0; i < kBlock; ++i, ++t_) {
        const double x = bass ? 0.4 * std::sin(2 * std::numbers::pi * 55 * static_cast<double>(t_) / kRate) : 0.0;
        block_.in(0)[i] = block_.in(1)[i] = static_cast<float>(x);
        block_.side(0)[i] = block_.side(1)[i] = 0.0f;
      }
      tools::clap_host::EventList in;
      tools::clap_host::OutputEvents out;
      const clap_process_t p = block_.process(in.in(), out.out());
      s_.plugin->process(s_.plugin, &p);
      s_.run(16);
    }
  }

 private:
  EditorSession& s_;
  tools::clap_host::AudioBlock block_;
  bool active_ = false;
  uint64_t t_ = 0;
};

// An open editor with nothing new to show draws no frames, however many ticks pass; input, a
// parameter changed by the host and a snapshot with other values each draw, and once their
// frames have settled it is idle again. Snapshots that change nothing shown draw nothing, nor
// does a note that still sounds in the last snapshot.
TEST(ModuleGui, AnIdleEditorDrawsOnlyWhenSomethingChanges) {
  EditorSession s;
  ASSERT_TRUE(s.open());
  AudioSide audio(s);
  s.run(300);
  const uint64_t opened = s.frames_drawn();
  ASSERT_GT(opened, 0u) << "the opening frames";
  s.run(400);
  EXPECT_EQ(s.frames_drawn(), opened) << "the idle editor drew frames";

  const struct {
    const char* news;
    bool draws;
    int settle_ms;  // until its frames are done: a tooltip's delay on a control
    std::function<void()> happen;
  } cases[] = {
      {"a pointer move on empty space", true, 150, [&] { s.window->pointer_move(20, 20, false, false); }},
      {"a pointer move onto a knob", true, 1000, [&] { s.window->pointer_move(490, 380, false, false); }},
      {"the pointer leaving", true, 150, [&] { s.window->pointer_move(-10, -10, false, false); }},
      {"a parameter the host set", true, 150, [&] { audio.set_param("split", 120.0); }},
      {"the same parameter value again", false, 150, [&] { audio.set_param("split", 120.0); }},
      {"the first snapshots of silence", true, 150, [&] { audio.play(2, false); }},
      {"more snapshots of silence", false, 150, [&] { audio.play(6, false); }},
      {"snapshots of a bass", true, 150, [&] { audio.play(3, true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.news);
    const uint64_t before = s.frames_drawn();
    c.happen();
    s.run(100);
    if (c.draws)
      EXPECT_GT(s.frames_drawn(), before);
    else
      EXPECT_EQ(s.frames_drawn(), before);
    s.run(c.settle_ms);
    const uint64_t settled = s.frames_drawn();
    s.run(300);
    EXPECT_EQ(s.frames_drawn(), settled) << "still drawing after it settled";
  }
}

// A pointer click (down and up) at (x, y) of the editor's window, a host loop turn after each.
void click(EditorSession& s, int x, int y) {
  s.window->pointer_move(x, y, false, false);
  s.run(30);
  s.window->pointer_button(x, y, true, false);
  s.run(30);
  s.window->pointer_button(x, y, false, false);
  s.run(30);
}

void press(EditorSession& s, test::Key key) {
  s.window->press_key(key);
  s.run(40);
}

// The host keeps the keyboard: after a click on a knob the focus stays with the host's window
// and the space bar (the host's play and stop) reaches it, also with the pointer resting on
// the editor. Typing a number into a control's field takes the focus, the digits go to the
// field, and Enter or Escape ends the edit and gives the focus back.
TEST(ModuleGui, TheHostKeepsTheKeyboardUnlessANumberIsTyped) {
  using test::FocusHolder;
  using test::Key;
  EditorSession s;
  ASSERT_TRUE(s.open());
  s.run(60);
  ASSERT_EQ(s.window->focus(), FocusHolder::kHost);
  constexpr int kKnobX = 490, kKnobY = 380;    // Split at 100 %
  constexpr int kFieldX = 490, kFieldY = 486;  // its number field

  s.window->place_pointer(kKnobX, kKnobY);
  click(s, kKnobX, kKnobY);
  EXPECT_EQ(s.window->focus(), FocusHolder::kHost) << "a click on a knob";
  press(s, Key::kSpace);
  EXPECT_EQ(s.window->key_presses(Key::kSpace), 1) << "the space bar after a click on a knob";

  const struct {
    const char* ends;
    Key key;
    bool takes_the_value;
  } edits[] = {{"Enter", Key::kReturn, true}, {"Escape", Key::kEscape, false}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.ends);
    const double before = split_value(s);
    s.run(350);  // so the next clicks are not taken for the third and fourth of the last ones
    s.window->place_pointer(kFieldX, kFieldY);
    click(s, kFieldX, kFieldY);
    click(s, kFieldX, kFieldY);  // a double-click types into the field
    s.run(30);
    EXPECT_EQ(s.window->focus(), FocusHolder::kEditor) << "typing into the field";
    press(s, Key::kDigit9);
    press(s, Key::kDigit9);
    press(s, e.key);
    EXPECT_EQ(s.window->key_presses(Key::kDigit9), 0) << "a digit typed into the field";
    EXPECT_EQ(s.window->key_presses(e.key), 0) << "the key that ends the edit";
    EXPECT_EQ(s.window->focus(), FocusHolder::kHost) << "after the edit";
    EXPECT_EQ(split_value(s) != before, e.takes_the_value) << before << " -> " << split_value(s);
    const int spaces = s.window->key_presses(Key::kSpace);
    press(s, Key::kSpace);
    EXPECT_EQ(s.window->key_presses(Key::kSpace), spaces + 1) << "the space bar after the edit";
  }

  // A host that hands the editor's window the focus still gets the keys the editor does not use.
  s.window->give_editor_focus();
  s.run(30);
  const int spaces = s.window->key_presses(Key::kSpace);
  press(s, Key::kSpace);
  EXPECT_EQ(s.window->key_presses(Key::kSpace), spaces + 1) << "the space bar with the editor's window focused";
}

}  // namespace
