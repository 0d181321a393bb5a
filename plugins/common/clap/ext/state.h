#pragma once
// CLAP ABI: saving and loading the plug-in's state.
#include "common/clap/plugin.h"
#include "common/clap/stream.h"

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

extern "C" {

typedef struct clap_plugin_state {
  // Writes the whole state into stream. [main-thread]
  bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
  // Reads a state written by save. [main-thread]
  bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
  // Tells the host the state changed and the project is unsaved. [main-thread]
  void (*mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

}  // extern "C"
