#pragma once
// CLAP ABI: periodic timers run by the host on its main thread (the editor's frame tick on
// systems where the plug-in's window has no message loop of its own).
#include <cstddef>

#include "common/clap/plugin.h"

inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

extern "C" {

typedef struct clap_plugin_timer_support {
  // A registered timer fired. [main-thread]
  void (*on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support {
  // Registers a periodic timer; the host may round the period. [main-thread]
  bool (*register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
  // [main-thread]
  bool (*unregister_timer)(const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

}  // extern "C"

static_assert(sizeof(clap_plugin_timer_support_t) == sizeof(void*));
static_assert(sizeof(clap_host_timer_support_t) == 2 * sizeof(void*));
static_assert(offsetof(clap_host_timer_support_t, unregister_timer) == sizeof(void*));
