#pragma once
// CLAP ABI: the plug-in's voice count, for hosts that allocate modulation voices.
#include "common/clap/plugin.h"

inline constexpr char CLAP_EXT_VOICE_INFO[] = "clap.voice-info";

extern "C" {

enum {
  CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES = 1 << 0,
};

typedef struct clap_voice_info {
  uint32_t voice_count;
  uint32_t voice_capacity;
  uint64_t flags;
} clap_voice_info_t;

typedef struct clap_plugin_voice_info {
  // Fills info. [main-thread && active]
  bool (*get)(const clap_plugin_t* plugin, clap_voice_info_t* info);
} clap_plugin_voice_info_t;

typedef struct clap_host_voice_info {
  // Tells the host the voice info changed. [main-thread]
  void (*changed)(const clap_host_t* host);
} clap_host_voice_info_t;

}  // extern "C"
