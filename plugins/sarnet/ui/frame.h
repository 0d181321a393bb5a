#pragma once
// The editor's frame, built top to bottom every frame: background, header (accent bar, title,
// subtitle, MAIN / ADVANCED, the pitch source panel and the monitor buttons), the top row of
// note card and scope, the body of the chosen view, the footer hint and the resize grip.
#include "sarnet/link/editor_state.h"
#include "sarnet/ui/panel.h"

namespace sarnet::ui {

inline constexpr float kGripSize = 12;

// The logical window size that keeps the grip's centre under the pointer (`pointer` in points
// from the window's top-left corner), rounded: at least kMinimumSize, at most `largest`.
EditorSize grip_size_for(ImVec2 pointer, EditorSize largest) noexcept;

// One frame into the current ImGui context (between NewFrame and Render), laid out over the
// whole display. The grip writes the size it asks for into `editor`.
void draw_frame(Panel& p, EditorState& editor);

}  // namespace sarnet::ui
