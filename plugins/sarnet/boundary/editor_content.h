#pragma once
// The editor (sarnet/ui) as the window shell sees it. The module hands the maker to the shell
// at entry init, so the shell library does not depend on the editor; without a maker (the
// shell linked into a test program) the GUI extension's create fails.
#include <memory>

#include "common/ui/shell/window_shell.h"
#include "sarnet/link/editor_link.h"
#include "sarnet/link/editor_state.h"
#include "sarnet/params.h"

namespace sarnet {

// What the editor shares with its instance.
struct EditorShares {
  std::shared_ptr<SarnetParams> params;
  std::shared_ptr<EditorLink> link;
  std::shared_ptr<EditorState> state;
};

using EditorMaker = std::unique_ptr<common::ui::ShellClient> (*)(const EditorShares& shares);

// Main thread, at module init.
void set_editor_maker(EditorMaker maker) noexcept;
EditorMaker editor_maker() noexcept;

// The module's maker (editor_content.cpp).
std::unique_ptr<common::ui::ShellClient> make_editor_content(const EditorShares& shares);

}  // namespace sarnet
