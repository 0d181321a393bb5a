#pragma once
// Whether a frame tick draws. An idle editor costs nothing: a tick draws only for a reason
// below and otherwise returns before touching the GL context. Shared by every window shell;
// the shell tells what happened to the window, the ImGui frame (imgui_frame.h) what the last
// frame still needs, the client whether what it shows changed. Main thread.
#include <cstdint>

namespace common::ui {

// Why a tick draws, or kNone when it does not.
enum class DrawReason : uint8_t {
  kNone,
  kOpening,    // the first frames of a new window, while ImGui lays it out
  kResized,    // the window changed size
  kExposed,    // the system lost what the window showed
  kInput,      // pointer, keys, wheel or focus events wait for ImGui
  kContent,    // the client's content changed (a snapshot, a parameter)
  kAnimation,  // the last frame wants another (a held control, a tooltip's delay, a sounding note)
  kSettling,   // the frames after input, so hover states settle
};

const char* to_string(DrawReason reason) noexcept;

class RedrawSchedule {
 public:
  static constexpr int kOpeningFrames = 3;
  static constexpr int kSettleFrames = 2;

  void resized() noexcept { resized_ = true; }
  void exposed() noexcept { exposed_ = true; }

  // At a tick: whether to draw and why. `input_waiting`: ImGui's input queue holds events;
  // `content_changed`: the client says what it shows changed since its last frame.
  DrawReason decide(bool input_waiting, bool content_changed) noexcept;
  // After a frame drawn on the last decision; `wants_more`: the frame asks for another at
  // once. A frame that took input, whatever its reason, is followed by the settling frames.
  void drawn(bool wants_more) noexcept;

  // Frames drawn since the window opened.
  uint64_t frames() const noexcept { return frames_; }

 private:
  int opening_ = kOpeningFrames;
  int settling_ = 0;
  bool resized_ = false;
  bool exposed_ = false;
  bool animating_ = false;
  bool input_taken_ = false;  // input waited at the last decision
  uint64_t frames_ = 0;
};

}  // namespace common::ui
