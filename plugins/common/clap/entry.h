#pragma once
// CLAP ABI: the module entry point and the plug-in factory.
#include "common/clap/plugin.h"

inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

extern "C" {

typedef struct clap_plugin_entry {
  clap_version_t clap_version;
  // First call into the module, once; plugin_path is the module file. [thread-safe]
  bool (*init)(const char* plugin_path);
  // Last call into the module. [thread-safe]
  void (*deinit)(void);
  // Returns the factory with this id, or null. [thread-safe]
  const void* (*get_factory)(const char* factory_id);
} clap_plugin_entry_t;

typedef struct clap_plugin_factory {
  // Number of plug-ins in the module. [thread-safe]
  uint32_t (*get_plugin_count)(const struct clap_plugin_factory* factory);
  // Descriptor of plug-in index, or null. [thread-safe]
  const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const struct clap_plugin_factory* factory, uint32_t index);
  // Builds the plug-in with this id bound to host, or null. [main-thread]
  const clap_plugin_t* (*create_plugin)(const struct clap_plugin_factory* factory, const clap_host_t* host,
                                        const char* plugin_id);
} clap_plugin_factory_t;

}  // extern "C"
