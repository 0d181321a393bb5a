#pragma once
// The module's entry functions and its one plug-in factory. The module exports them as the
// single symbol clap_entry (module_entry.cpp).
#include "common/clap/entry.h"

namespace sarnet {

// Sets up the diagnostic log once; plugin_path names the module file (may be null).
bool entry_init(const char* plugin_path) noexcept;
void entry_deinit() noexcept;
// The plug-in factory for exactly "clap.plugin-factory", null otherwise.
const void* entry_get_factory(const char* factory_id) noexcept;

const clap_plugin_factory_t& plugin_factory() noexcept;

}  // namespace sarnet
