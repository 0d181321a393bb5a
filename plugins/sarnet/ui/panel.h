#pragma once
// What every panel of the editor draws with: the kit's Ui, the editor's own state, the frame's
// editable Settings copy. Panels read the Feedback copy in the state and never touch audio.
#include "common/ui/theme.h"
#include "sarnet/core/settings.h"
#include "sarnet/ui/editor_ui_state.h"

namespace sarnet::ui {

struct Panel {
  const common::ui::Ui& ui;
  EditorUiState& state;
  core::Settings& settings;
};

}  // namespace sarnet::ui
