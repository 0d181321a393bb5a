// The editor as the window shell sees it; linked into the module only.
#include "sarnet/boundary/editor_content.h"

#include "sarnet/ui/editor.h"

namespace sarnet {
namespace {

class EditorContent final : public common::ui::ShellClient {
 public:
  explicit EditorContent(const EditorShares& s) : editor_(s.params, s.link, s.state) {}
  void opened(float scale) override { editor_.opened(scale); }
  bool changed() override { return editor_.changed(); }
  bool frame() override { return editor_.frame(); }

 private:
  ui::Editor editor_;
};

}  // namespace

std::unique_ptr<common::ui::ShellClient> make_editor_content(const EditorShares& shares) {
  return std::make_unique<EditorContent>(shares);
}

}  // namespace sarnet
