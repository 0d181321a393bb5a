#pragma once
// CLAP ABI: real-time or offline rendering.
#include "common/clap/plugin.h"

inline constexpr char CLAP_EXT_RENDER[] = "clap.render";

extern "C" {

enum {
  CLAP_RENDER_REALTIME = 0,
  CLAP_RENDER_OFFLINE = 1,
};
typedef int32_t clap_plugin_render_mode;

typedef struct clap_plugin_render {
  // True when the plug-in cannot render offline. [main-thread]
  bool (*has_hard_realtime_requirement)(const clap_plugin_t* plugin);
  // Sets the render mode; true when accepted. [main-thread]
  bool (*set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;

}  // extern "C"
