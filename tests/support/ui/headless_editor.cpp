#include "support/ui/headless_editor.h"

#include "imgui_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sarnet::test {

HeadlessEditor::HeadlessEditor(float scale)
    : params_(std::make_shared<SarnetParams>()),
      link_(std::make_shared<EditorLink>()),
      editor_state_(std::make_shared<EditorState>()),
      editor_(std::make_unique<ui::Editor>(params_, link_, editor_state_)) {
  params_->set_gesture_sink(this);
  editor_->set_probe(this);
  open(scale);
}

HeadlessEditor::~HeadlessEditor() {
  close();
  params_->set_gesture_sink(nullptr);
}

void HeadlessEditor::open(float scale) {
  scale_ = scale;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DeltaTime = 1.0f / 60.0f;
  editor_state_->set_scale(scale);
  editor_state_->set_open(true);
  editor_->opened(scale);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
}

void HeadlessEditor::close() {
  if (!context_) return;
  editor_state_->set_open(false);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::DestroyContext(context_);
  if (previous != context_) ImGui::SetCurrentContext(previous);
  context_ = nullptr;
}

void HeadlessEditor::reopen(float scale) {
  close();
  open(scale);
}

bool HeadlessEditor::frame() {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DeltaTime = 1.0f / 60.0f;
  const EditorSize px = editor_state_->pixel_size();
  io.DisplaySize = ImVec2(static_cast<float>(px.width), static_cast<float>(px.height));
  ImGui::NewFrame();
  frame_items_.clear();
  frame_shown_.clear();
  const bool again = editor_->frame();
  ImGui::Render();
  items_ = frame_items_;
  shown_ = frame_shown_;
  return again;
}

void HeadlessEditor::frames(int n) {
  for (int i = 0; i < n; ++i) frame();
}

void HeadlessEditor::move_to(ImVec2 points) {
  mouse_ = ImVec2(points.x * scale_, points.y * scale_);
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().AddMousePosEvent(mouse_.x, mouse_.y);
}

void HeadlessEditor::move_by(ImVec2 points) {
  move_to(ImVec2(mouse_.x / scale_ + points.x, mouse_.y / scale_ + points.y));
}

void HeadlessEditor::press() {
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
}

void HeadlessEditor::release() {
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
}

void HeadlessEditor::key(ImGuiKey k, bool down) {
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().AddKeyEvent(k, down);
}

void HeadlessEditor::tap(ImGuiKey k) {
  key(k, true);
  frame();
  key(k, false);
  frame();
}

void HeadlessEditor::shift(bool down) { key(ImGuiMod_Shift, down); }
void HeadlessEditor::ctrl(bool down) { key(ImGuiMod_Ctrl, down); }

void HeadlessEditor::wheel(float notches) {
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().AddMouseWheelEvent(0.0f, notches);
}

void HeadlessEditor::type(const std::string& text) {
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
}

std::string HeadlessEditor::shown(const std::string& item) const {
  const auto it = shown_.find(item);
  return it != shown_.end() ? it->second : std::string();
}

std::string HeadlessEditor::focused_item() const {
  ImGui::SetCurrentContext(context_);
  const ImGuiContext& g = *GImGui;
  if (g.NavId == 0 || g.NavWindow == nullptr) return {};
  const ImRect r = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[ImGuiNavLayer_Main]);
  const ImVec2 c = r.GetCenter();
  std::string best;
  float best_area = 0.0f;
  for (const auto& [name, rect] : items_) {
    const ImRect item(rect.first, rect.second);
    // The smallest item around the focus rectangle's centre: a field inside its column.
    if (item.Contains(c) && (best.empty() || item.GetArea() < best_area)) {
      best = name;
      best_area = item.GetArea();
    }
  }
  return best;
}

ImVec2 HeadlessEditor::centre_of(const std::string& name) const {
  const auto it = items_.find(name);
  if (it == items_.end()) {
    ADD_FAILURE() << "no item named " << name << " in the last frame";
    return {};
  }
  return ImVec2((it->second.first.x + it->second.second.x) * 0.5f / scale_,
                (it->second.first.y + it->second.second.y) * 0.5f / scale_);
}

std::pair<ImVec2, ImVec2> HeadlessEditor::rect_of(const std::string& name) const {
  const auto it = items_.find(name);
  if (it == items_.end()) {
    ADD_FAILURE() << "no item named " << name << " in the last frame";
    return {};
  }
  return {points_of(it->second.first), points_of(it->second.second)};
}

void HeadlessEditor::click(const std::string& name) {
  move_to(centre_of(name));
  frame();
  press();
  frame();
  release();
  frame();
}

void HeadlessEditor::double_click(const std::string& name) {
  move_to(centre_of(name));
  frame();
  for (int i = 0; i < 2; ++i) {
    press();
    frame();
    release();
    frame();
  }
}

void HeadlessEditor::drag(const std::string& name, float dy, int steps) { drag(name, ImVec2(0, dy), steps); }

void HeadlessEditor::drag(const std::string& name, ImVec2 delta, int steps) {
  move_to(centre_of(name));
  frame();
  press();
  frame();
  for (int i = 0; i < steps; ++i) {
    move_by(delta / static_cast<float>(steps));
    frame();
  }
  release();
  frame();
}

Image HeadlessEditor::render() const {
  ImGui::SetCurrentContext(context_);
  return rasterize(*ImGui::GetDrawData(), *ImGui::GetIO().Fonts);
}

void HeadlessEditor::keep_picture(const std::string& name) const {
  if (const char* dir = std::getenv("SARNET_EDITOR_PNG")) {
    EXPECT_TRUE(write_png(render(), std::string(dir) + "/" + name + ".png"));
  }
}

std::vector<Gesture> HeadlessEditor::gestures_of(uint32_t param) const {
  std::vector<Gesture> out;
  for (const Gesture& g : gestures_)
    if (g.param == param) out.push_back(g);
  return out;
}

void HeadlessEditor::gesture_begin(uint32_t index) noexcept {
  gestures_.push_back({Gesture::Kind::Begin, index, 0.0f});
}
void HeadlessEditor::gesture_value(uint32_t index, float normalized) noexcept {
  gestures_.push_back({Gesture::Kind::Value, index, normalized});
}
void HeadlessEditor::gesture_end(uint32_t index) noexcept { gestures_.push_back({Gesture::Kind::End, index, 0.0f}); }

void HeadlessEditor::item(const char* name, ImVec2 min, ImVec2 max) {
  frame_items_.emplace(name, std::make_pair(min, max));
}

void HeadlessEditor::shown(const char* name, std::string_view text) { frame_shown_.emplace(name, text); }

}  // namespace sarnet::test
