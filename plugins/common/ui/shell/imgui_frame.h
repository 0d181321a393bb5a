#pragma once
// The part of a window shell that is the same on every system: the window's own ImGui context
// with the OpenGL 3 renderer, and one frame from NewFrame to the rendered draw data. The
// system's shell provides the window, the GL context (current around every call that says so)
// and the input.
#include <string>

#include <imgui.h>

#include "common/ui/shell/keyboard_focus.h"
#include "common/ui/shell/redraw_schedule.h"
#include "common/ui/shell/window_shell.h"

namespace common::ui {

class ImGuiFrame {
 public:
  ImGuiFrame();
  ~ImGuiFrame();
  ImGuiFrame(const ImGuiFrame&) = delete;
  ImGuiFrame& operator=(const ImGuiFrame&) = delete;

  ImGuiContext* context() const noexcept { return context_; }

  // Makes this window's ImGui context current for one entry from the host and leaves none
  // current afterwards, so no other editor instance ever draws into it.
  class Current {
   public:
    explicit Current(const ImGuiFrame& frame) noexcept { ImGui::SetCurrentContext(frame.context_); }
    ~Current() { ImGui::SetCurrentContext(nullptr); }
    Current(const Current&) = delete;
    Current& operator=(const Current&) = delete;
  };

  // With the GL context current: lets the client install style and fonts, then starts the
  // renderer. False, with `error` set and nothing to stop, when OpenGL 3.0 is not there.
  bool start(ShellClient& client, float scale, std::string& error);
  // With the GL context current: releases the renderer's GL objects.
  void stop();

  // When the window's frames are due; the shell reports resizes and exposures to it.
  RedrawSchedule& schedule() noexcept { return schedule_; }
  const RedrawSchedule& schedule() const noexcept { return schedule_; }
  // Whether the window holds the keyboard focus and which keys are the editor's.
  KeyboardFocus& focus() noexcept { return focus_; }
  const KeyboardFocus& focus() const noexcept { return focus_; }
  // At a tick, with no context current and the input read: why the tick draws, from the
  // input events waiting for ImGui and the client's changes; kNone when it does not.
  DrawReason due(ShellClient& client);

  // What a frame leaves for the ticks after it.
  struct Outcome {
    // Another frame is wanted at once: the client asks for it, or ImGui needs it (a held
    // button or drag, a text field's cursor, keys held for repeat, a tooltip's delay, input
    // events it trickles over several frames).
    bool wants_more = false;
    // What the shell does with the keyboard focus now.
    KeyboardFocus::Step focus = KeyboardFocus::Step::kKeep;
  };

  // With the GL context and this ImGui context current, after the shell's own new-frame step
  // (display size, time, input): one frame of the client drawn into the current framebuffer
  // at `size`, read back into `readback` when given. A frame drawn for `reason` goes into the
  // schedule; kNone (a frame read back for tests) leaves it as it was.
  Outcome run(ShellClient& client, PixelSize size, FrameImage* readback, DrawReason reason);

 private:
  ImGuiContext* context_ = nullptr;
  bool renderer_ = false;
  RedrawSchedule schedule_;
  KeyboardFocus focus_;
};

}  // namespace common::ui
