#pragma once
// CLAP ABI: pages of eight parameters for hardware controllers.
#include "common/clap/plugin.h"

inline constexpr char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
inline constexpr uint32_t CLAP_REMOTE_CONTROLS_COUNT = 8;

extern "C" {

typedef struct clap_remote_controls_page {
  char section_name[CLAP_NAME_SIZE];
  clap_id page_id;
  char page_name[CLAP_NAME_SIZE];
  clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT];  // CLAP_INVALID_ID for an empty slot
  bool is_for_preset;
} clap_remote_controls_page_t;

typedef struct clap_plugin_remote_controls {
  // Number of pages. [main-thread]
  uint32_t (*count)(const clap_plugin_t* plugin);
  // Fills page for page_index; false when there is none. [main-thread]
  bool (*get)(const clap_plugin_t* plugin, uint32_t page_index, clap_remote_controls_page_t* page);
} clap_plugin_remote_controls_t;

typedef struct clap_host_remote_controls {
  // Tells the host the pages changed. [main-thread]
  void (*changed)(const clap_host_t* host);
  // Suggests a page to show. [main-thread]
  void (*suggest_page)(const clap_host_t* host, clap_id page_id);
} clap_host_remote_controls_t;

}  // extern "C"
