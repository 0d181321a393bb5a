#pragma once
// The editor without a window: its own ImGui context with a display of a given size, the font
// atlas built in memory, scripted pointer and key input one event per frame, the items' places
// as the editor reports them, the host's gestures recorded, and a software rendering of the
// frame's draw lists for checks of what is on screen.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imgui.h"
#include "sarnet/link/editor_link.h"
#include "sarnet/link/editor_state.h"
#include "sarnet/params.h"
#include "sarnet/ui/editor.h"
#include "support/ui/raster.h"

namespace sarnet::test {

struct Gesture {
  enum class Kind { Begin, Value, End } kind;
  uint32_t param;
  float normalized;
};

class HeadlessEditor final : private ParamGestureSink, private common::ui::ItemProbe {
 public:
  // A new plug-in instance's shared records and its editor, opened at `scale` in a window of
  // the EditorState's size (980 × 872 points unless `size` is given).
  explicit HeadlessEditor(float scale = 1.0f);
  ~HeadlessEditor();
  HeadlessEditor(const HeadlessEditor&) = delete;
  HeadlessEditor& operator=(const HeadlessEditor&) = delete;

  // Closes and opens the window again (a fresh context, as the window side does).
  void reopen(float scale);
  // One frame with this editor's context current; returns what Editor::frame returned.
  bool frame();
  // Frames until nothing moves (popups and layout settle).
  void frames(int n);

  // Input, each taking effect in the next frame. Points are logical (times the scale).
  void move_to(ImVec2 points);
  void move_by(ImVec2 points);
  void press();
  void release();
  void key(ImGuiKey key, bool down);
  void tap(ImGuiKey key);  // down, frame, up, frame
  void shift(bool down);
  void ctrl(bool down);
  // Mouse wheel notches (positive: away from the user) in one frame's input.
  void wheel(float notches);
  // Typed characters, as a keyboard sends them to a text field.
  void type(const std::string& text);
  // Moves onto an item, presses and releases (two frames each step).
  void click(const std::string& item);
  void double_click(const std::string& item);
  // Presses on an item, drags by `dy` points in `steps` frames and releases.
  void drag(const std::string& item, float dy, int steps = 10);
  // The same by `delta` points in both directions.
  void drag(const std::string& item, ImVec2 delta, int steps);

  // The pixel rectangle of an item as the last frame placed it; fails the test when missing.
  ImVec2 centre_of(const std::string& item) const;
  // The item's corners in points.
  std::pair<ImVec2, ImVec2> rect_of(const std::string& item) const;
  bool has_item(const std::string& item) const { return items_.count(item) > 0; }
  // The text an item showed in the last frame (a number field's readout); empty when none.
  std::string shown(const std::string& item) const;
  // The item holding the keyboard focus in the last frame (by where ImGui's focus rectangle
  // lies), empty when none.
  std::string focused_item() const;
  ImVec2 points_of(ImVec2 pixels) const { return {pixels.x / scale_, pixels.y / scale_}; }

  Image render() const;
  // With SARNET_EDITOR_PNG=folder set, writes the last frame there as name.png for a person
  // to look at; otherwise nothing.
  void keep_picture(const std::string& name) const;

  SarnetParams& params() { return *params_; }
  EditorLink& link() { return *link_; }
  EditorState& editor_state() { return *editor_state_; }
  ui::Editor& editor() { return *editor_; }
  ImGuiContext* context() const { return context_; }
  std::vector<Gesture>& gestures() { return gestures_; }
  std::vector<Gesture> gestures_of(uint32_t param) const;
  float plain(uint32_t param) const { return params_->base_plain(param); }
  // A value set as the host would (automation), not through the editor.
  void set_plain(uint32_t param, float v) { params_->set_normalized(param, normalize(param, v)); }

 private:
  void open(float scale);
  void close();
  void gesture_begin(uint32_t index) noexcept override;
  void gesture_value(uint32_t index, float normalized) noexcept override;
  void gesture_end(uint32_t index) noexcept override;
  void item(const char* name, ImVec2 min, ImVec2 max) override;
  void shown(const char* name, std::string_view text) override;

  std::shared_ptr<SarnetParams> params_;
  std::shared_ptr<EditorLink> link_;
  std::shared_ptr<EditorState> editor_state_;
  std::unique_ptr<ui::Editor> editor_;
  ImGuiContext* context_ = nullptr;
  float scale_ = 1.0f;
  ImVec2 mouse_{-1000, -1000};  // pixels
  std::vector<Gesture> gestures_;
  std::map<std::string, std::pair<ImVec2, ImVec2>> items_;
  std::map<std::string, std::pair<ImVec2, ImVec2>> frame_items_;
  std::map<std::string, std::string> shown_;
  std::map<std::string, std::string> frame_shown_;
  Image last_{};
};

}  // namespace sarnet::test
