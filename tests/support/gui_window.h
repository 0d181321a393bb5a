#pragma once
// What a host does around a plug-in's editor: a top-level window of its own for the editor to
// sit in, the loop that runs the editor's timers and descriptors (Linux) or messages
// (Windows), pointer input sent to the editor's window, and a look at what the window shows.
// One implementation per system (gui_window_x11.cpp, gui_window_win32.cpp).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clap_host/host.h"

namespace test {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// RGBA pixels, top row first.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;

  Rgb at(uint32_t x, uint32_t y) const {
    const uint8_t* p = rgba.data() + (size_t{y} * width + x) * 4;
    return {p[0], p[1], p[2]};
  }
  // Pixels of the rectangle [x0, x1) × [y0, y1) within `tolerance` of `colour` in every channel.
  int count(Rgb colour, int tolerance, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const;
  // Binary PPM (P6), for looking at a failed test or making the README's screenshot.
  bool write_ppm(const std::filesystem::path& path) const;
};

// Keys the tests press.
enum class Key { kSpace, kDigit0, kDigit9, kReturn, kEscape };
// The window holding the keyboard focus.
enum class FocusHolder { kHost, kEditor, kElsewhere };

class HostWindow {
 public:
  // A window of width × height pixels; null with `error` when the system has none to offer
  // (no X display).
  static std::unique_ptr<HostWindow> open(uint32_t width, uint32_t height, std::string& error);
  virtual ~HostWindow() = default;

  virtual clap_window_t clap_window() const = 0;
  // Runs the host's loop for about `ms` milliseconds: on Linux the timers and descriptors
  // `host` holds go to the plug-in's timer and fd support, on Windows messages are dispatched.
  virtual void run(tools::clap_host::Host& host, const clap_plugin_t* plugin, int ms) = 0;
  // Child windows the editor has in this window.
  virtual int child_count() = 0;
  // Pointer input to the editor's window, in its pixels.
  virtual void pointer_move(int x, int y, bool left_down, bool shift) = 0;
  virtual void pointer_button(int x, int y, bool down, bool shift) = 0;
  // What the screen shows of the editor's window. False where an OpenGL child window cannot be
  // read from the screen (Windows under wine): then the frame read-back extension serves.
  virtual bool capture(Image& out) = 0;

  // The keyboard. The host's window takes the focus when it opens, as a host's main window has
  // it. A key pressed and released goes where the system sends it: on X11 a real key event
  // (XTest) that the server delivers by its focus rules, on Windows the messages a keyboard
  // sends to the window with the focus (the host's when none has it).
  virtual void press_key(Key key) = 0;
  // Presses of `key` the host's own window received.
  virtual int key_presses(Key key) = 0;
  virtual FocusHolder focus() = 0;
  // The host hands the keyboard focus to the editor's window, as some hosts do on a click.
  virtual void give_editor_focus() = 0;
  // The real pointer onto the editor's window at (x, y): on X11 a key goes to the window under
  // the pointer when that one asks for keys. Nothing on Windows, whose keys follow the focus.
  virtual void place_pointer(int x, int y) = 0;
};

}  // namespace test
