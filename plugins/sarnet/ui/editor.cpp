#include "sarnet/ui/editor.h"

#include <cmath>

#include "imgui.h"
#include "sarnet/link/settings_exchange.h"
#include "sarnet/ui/frame.h"

namespace sarnet::ui {

Editor::Editor(std::shared_ptr<SarnetParams> params, std::shared_ptr<EditorLink> link,
               std::shared_ptr<EditorState> editor_state)
    : params_(std::move(params)), link_(std::move(link)), editor_state_(std::move(editor_state)) {}

void Editor::opened(float scale) {
  state_.solo_sub = false;
  state_.phone = false;
  state_.audition = false;
  ui_.scale = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;

  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing written into the host's folder
  io.LogFilename = nullptr;
  // Tab and the arrow keys reach every control, Space and Enter activate it.
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  common::ui::install_style(ImGui::GetStyle(), ui_.scale);
  io.Fonts->Clear();
  fonts_.add_to(*io.Fonts, ui_.scale);
}

void Editor::drain_feedback() noexcept {
  core::Feedback snapshot;
  while (link_->feedback_queue.pop(snapshot)) {
    const float low = hold_level(state_.feedback.low_band_db, snapshot.low_band_db);
    const float sub = hold_level(state_.feedback.new_sub_db, snapshot.new_sub_db);
    state_.feedback = snapshot;
    state_.feedback.low_band_db = low;
    state_.feedback.new_sub_db = sub;
  }
}

bool Editor::changed() noexcept {
  if (!link_->feedback_queue.empty()) {
    const core::Feedback shown = state_.feedback;
    drain_feedback();
    if (!core::same_values(shown, state_.feedback)) unshown_feedback_ = true;
  }
  return unshown_feedback_ || !(params_->settings() == drawn_settings_);
}

bool Editor::frame() {
  drain_feedback();
  unshown_feedback_ = false;
  const core::Settings before = params_->settings();
  core::Settings edited = before;
  Panel panel{ui_, state_, edited};
  draw_frame(panel, *editor_state_);
  exchange_settings(before, edited, state_.pointer_down, state_.gestures, *params_);
  drawn_settings_ = edited;
  link_->store_flags({state_.solo_sub, state_.phone, state_.audition});
  // Another frame at once until a wheel burst's gestures have ended. A sounding note needs no
  // frames of its own: what it moves comes with the snapshots, which changed() reports.
  return ImGui::GetTime() < state_.wheel_hold_until;
}

}  // namespace sarnet::ui
