#pragma once
// The plug-in's editor: its own state, the theme installed at every opening, and one frame's
// work in the link's order (drain the snapshots with held levels, two Settings copies, draw,
// hand the differences to the host as gestures, store the monitor flags). The window side owns
// the ImGui context, makes it current before every call, and feeds input and display size.
#include <memory>

#include "common/ui/theme.h"
#include "sarnet/link/editor_link.h"
#include "sarnet/link/editor_state.h"
#include "sarnet/params.h"
#include "sarnet/ui/editor_ui_state.h"

namespace sarnet::ui {

class Editor {
 public:
  // Created once per plug-in instance (on the first gui `create`); shares the instance's
  // parameter set, EditorLink and EditorState (the three records the instance holds by
  // shared_ptr, so the editor needs no view of the host boundary). Its EditorUiState
  // survives closing the window.
  Editor(std::shared_ptr<SarnetParams> params, std::shared_ptr<EditorLink> link,
         std::shared_ptr<EditorState> editor_state);

  // Main thread, at every opening, with the window's own ImGui context current and before the
  // renderer backend builds its font texture: sets the three toggles off, installs the style
  // and adds the fonts (the atlas does not own their bytes) at `scale`. A scale that is not a
  // finite number above 0 counts as 1.
  void opened(float scale);

  // One frame, between ImGui::NewFrame() and ImGui::Render() with the window's own context
  // current; the display size is the window size in pixels, the editor lays out in logical
  // points times the scale given to `opened`. Returns true when another frame is wanted at
  // once (a wheel burst still holds its gestures).
  bool frame();

  // Main thread, between frames, with no ImGui context needed: takes the snapshots waiting and
  // tells whether the next frame would show something other than the last one did: a snapshot
  // with other values (the held levels falling count), or parameter values other than those
  // last drawn (automation, a host's edit, a loaded state).
  bool changed() noexcept;

  const EditorUiState& state() const noexcept { return state_; }
  EditorUiState& state() noexcept { return state_; }
  float scale() const noexcept { return ui_.scale; }
  // Where the interactive items land, for tests and diagnostics; null to stop.
  void set_probe(common::ui::ItemProbe* probe) noexcept { ui_.probe = probe; }

 private:
  // Step 1: every waiting snapshot in order, the two levels held as falling peaks.
  void drain_feedback() noexcept;

  std::shared_ptr<SarnetParams> params_;
  std::shared_ptr<EditorLink> link_;
  std::shared_ptr<EditorState> editor_state_;
  EditorUiState state_;
  core::Settings drawn_settings_{};  // the values the last frame showed
  bool unshown_feedback_ = true;     // a snapshot taken since the last frame changed the view
  common::ui::FontSet fonts_;
  common::ui::Ui ui_{1.0f, &fonts_};
};

}  // namespace sarnet::ui
