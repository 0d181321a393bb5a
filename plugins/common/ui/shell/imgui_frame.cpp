#include "common/ui/shell/imgui_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>
// The renderer's own OpenGL loader: declarations only (the renderer defines them), so this file
// reaches GL through the same function table on every system.
#include <imgui_impl_opengl3_loader.h>

namespace common::ui {
namespace {

// "4.5 (Compatibility Profile) Mesa 22.3.6" or "3.0.0 - Build ..." -> 4, 3; 0 when unreadable.
int gl_major_version(const char* version) {
  int major = 0, minor = 0;
  // Both numbers must be readable at the very start: "4" alone or "OpenGL ES 3.2" gives 0, which
  // start() refuses like an old version.
  if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2) return 0;
  return major;
}

// How long after the pointer came to rest on an item frames still run: longer than any tooltip
// delay ImGui's style sets (stationary time plus the normal delay), with a margin.
float hover_settle_seconds(const ImGuiStyle& style) {
  return style.HoverStationaryDelay + std::max(style.HoverDelayNormal, style.HoverDelayShort) + 0.25f;
}

// Whether ImGui needs the next frame although no new input arrives.
bool imgui_needs_frames() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiIO& io = g.IO;
  // Events are trickled: a press and its release wait for frames of their own.
  if (!g.InputEventsQueue.empty()) return true;
  // A held button, an active drag, a text field with its blinking cursor.
  if (g.ActiveId != 0 || io.WantTextInput) return true;
  if (ImGui::IsAnyMouseDown()) return true;
  // A held key repeats.
  for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_NamedKey_END; ++key) {
    if (ImGui::IsKeyDown(static_cast<ImGuiKey>(key))) return true;
  }
  // A tooltip shows once the pointer rested on its item long enough.
  const float settle = hover_settle_seconds(g.Style);
  return g.HoveredId != 0 && (g.HoveredIdTimer < settle || g.MouseStationaryTimer < settle);
}

}  // namespace

ImGuiFrame::ImGuiFrame() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Nothing is written into the host's working folder.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::SetCurrentContext(previous);
}

ImGuiFrame::~ImGuiFrame() { ImGui::DestroyContext(context_); }

bool ImGuiFrame::start(ShellClient& client, float scale, std::string& error) {
  const Current current(*this);
  client.opened(scale);
  if (!ImGui_ImplOpenGL3_Init("#version 130")) {
    error = "the OpenGL library could not be loaded";
    return false;
  }
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (gl_major_version(version) < 3) {
    // The renderer is already up here, so it is taken down before returning; `renderer_` stays
    // false and a later stop() does nothing.
    ImGui_ImplOpenGL3_Shutdown();
    error = std::string("OpenGL 3.0 is needed, the context offers ") + (version != nullptr ? version : "no version");
    return false;
  }
  renderer_ = true;
  return true;
}

void ImGuiFrame::stop() {
  if (!renderer_) return;
  const Current current(*this);
  ImGui_ImplOpenGL3_Shutdown();
  renderer_ = false;
}

DrawReason ImGuiFrame::due(ShellClient& client) {
  bool input = false;
  {
    const Current current(*this);
    input = !ImGui::GetCurrentContext()->InputEventsQueue.empty();
  }
  return schedule_.decide(input, client.changed());
}

ImGuiFrame::Outcome ImGuiFrame::run(ShellClient& client, PixelSize size, FrameImage* readback, DrawReason reason) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(size.width), static_cast<float>(size.height));
  io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  Outcome outcome;
  outcome.wants_more = client.frame();
  ImGui::Render();
  outcome.wants_more = imgui_needs_frames() || outcome.wants_more;
  {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool navigating = g.NavWindow != nullptr && g.NavId != 0 && !g.NavDisableHighlight;
    outcome.focus = focus_.after_frame(io.WantTextInput, navigating);
  }

  const auto w = static_cast<GLsizei>(size.width), h = static_cast<GLsizei>(size.height);
  glViewport(0, 0, w, h);
  glClearColor(0.055f, 0.059f, 0.067f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

  if (readback != nullptr) {
    readback->width = size.width;
    readback->height = size.height;
    const size_t row = size_t{size.width} * 4;
    std::vector<uint8_t> bottom_up(row * size.height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    readback->rgba.resize(bottom_up.size());
    for (uint32_t y = 0; y < size.height; ++y) {
      std::memcpy(readback->rgba.data() + row * y, bottom_up.data() + row * (size.height - 1 - y), row);
    }
  }
  if (reason != DrawReason::kNone) schedule_.drawn(outcome.wants_more);
  return outcome;
}

}  // namespace common::ui
