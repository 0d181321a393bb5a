#pragma once
// CLAP ABI: the plug-in's processing latency.
#include "common/clap/plugin.h"

inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";

extern "C" {

typedef struct clap_plugin_latency {
  // Latency in frames. [main-thread]
  uint32_t (*get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency {
  // Tells the host the latency changed; only legal while the plug-in is being activated. [main-thread]
  void (*changed)(const clap_host_t* host);
} clap_host_latency_t;

}  // extern "C"
