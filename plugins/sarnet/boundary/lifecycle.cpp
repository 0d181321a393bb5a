#include "sarnet/boundary/lifecycle.h"

#include <string>

#include "sarnet/boundary/guarded.h"
#include "sarnet/platform/diag_log.h"
#include "sarnet/platform/paths.h"

namespace sarnet {

void module_start(const char* module_path) noexcept {
  // A log that cannot be set up (out of memory, an unusable folder) leaves the plug-in working.
  guarded([module_path] {
    const std::string module = module_path != nullptr ? std::string(module_path) : platform::module_path().string();
    diag::init_once(platform::log_file_path(), module);
  });
}

void module_finish() noexcept {
  guarded([] { diag::finish(); });
}

SarnetPlugin::InitResult rebuild_engine(SarnetPlugin& plugin, Layout layout, double sample_rate, bool reset_after,
                                        const char* why) {
  const SarnetPlugin::InitResult r = plugin.initialize(layout, sample_rate, reset_after);
  if (r.error != nullptr) {
    diag::warn(std::string(why) + " at " + std::to_string(sample_rate) + " Hz refused: " + r.error);
  }
  return r;
}

bool save_document(const StateWriter& write, const SarnetParams& params, const EditorState& editor) {
  const char* error = save_state(write, params, editor);
  if (error != nullptr) diag::warn(std::string("state save failed: ") + error);
  return error == nullptr;
}

LoadOutcome load_document(const StateReader& read, SarnetParams& params, EditorState& editor) {
  LoadOutcome loaded = load_state(read, params, editor);
  if (!loaded.ok()) {
    diag::warn("state load refused: " + loaded.error);
    return loaded;
  }
  if (const auto& stored = loaded.changed.editor_size_held_from) {
    const EditorSize held = editor.size();
    diag::warn("state load: the editor size " + std::to_string(stored->width) + " x " + std::to_string(stored->height) +
               " is outside " + std::to_string(kMinimumSize.width) + " x " + std::to_string(kMinimumSize.height) +
               " .. " + std::to_string(kMaximumSize.width) + " x " + std::to_string(kMaximumSize.height) +
               "; it loaded as " + std::to_string(held.width) + " x " + std::to_string(held.height));
  }
  return loaded;
}

}  // namespace sarnet
