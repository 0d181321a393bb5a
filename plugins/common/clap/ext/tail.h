#pragma once
// CLAP ABI: how long the plug-in keeps sounding after its input falls silent.
#include "common/clap/plugin.h"

inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";

extern "C" {

typedef struct clap_plugin_tail {
  // Tail length in frames; UINT32_MAX for infinite. [main-thread, audio-thread]
  uint32_t (*get)(const clap_plugin_t* plugin);
} clap_plugin_tail_t;

typedef struct clap_host_tail {
  // Tells the host the tail changed. [audio-thread]
  void (*changed)(const clap_host_t* host);
} clap_host_tail_t;

}  // extern "C"
