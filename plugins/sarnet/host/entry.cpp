#include "sarnet/host/entry.h"

#include <cstring>

#include "sarnet/host/clap_tables.h"
#include "sarnet/boundary/lifecycle.h"
#include "sarnet/host/host_boundary.h"

namespace sarnet {
namespace {

uint32_t factory_count(const clap_plugin_factory_t* f) noexcept { return f != nullptr ? 1u : 0u; }

const clap_plugin_descriptor_t* factory_descriptor(const clap_plugin_factory_t* f, uint32_t index) noexcept {
  return f != nullptr && index == 0 ? &plugin_descriptor() : nullptr;
}

const clap_plugin_t* factory_create(const clap_plugin_factory_t* f, const clap_host_t* host, const char* id) noexcept {
  if (f == nullptr || id == nullptr || std::strcmp(id, kPluginId) != 0) return nullptr;
  return HostBoundary::create(host);
}

constexpr clap_plugin_factory_t kFactory{factory_count, factory_descriptor, factory_create};

}  // namespace

bool entry_init(const char* plugin_path) noexcept {
  module_start(plugin_path);
  return true;
}

void entry_deinit() noexcept { module_finish(); }

const void* entry_get_factory(const char* factory_id) noexcept {
  if (factory_id == nullptr || std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) != 0) return nullptr;
  return &kFactory;
}

const clap_plugin_factory_t& plugin_factory() noexcept { return kFactory; }

}  // namespace sarnet
