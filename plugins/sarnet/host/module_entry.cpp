// The module's only exported symbol.
#include "common/clap/entry.h"
#include "sarnet/boundary/editor_content.h"
#include "sarnet/host/entry.h"

namespace {

bool init(const char* plugin_path) noexcept {
  sarnet::set_editor_maker(&sarnet::make_editor_content);
  return sarnet::entry_init(plugin_path);
}
void deinit() noexcept { sarnet::entry_deinit(); }
const void* get_factory(const char* factory_id) noexcept { return sarnet::entry_get_factory(factory_id); }

}  // namespace

extern "C" SARNET_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION, init, deinit, get_factory};
