#pragma once
// CLAP ABI: the fixed port layouts a plug-in offers and the host selects from.
#include "common/clap/plugin.h"

inline constexpr char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

extern "C" {

typedef struct clap_audio_ports_config {
  clap_id id;
  char name[CLAP_NAME_SIZE];
  uint32_t input_port_count;
  uint32_t output_port_count;
  bool has_main_input;
  uint32_t main_input_channel_count;
  const char* main_input_port_type;
  bool has_main_output;
  uint32_t main_output_channel_count;
  const char* main_output_port_type;
} clap_audio_ports_config_t;

typedef struct clap_plugin_audio_ports_config {
  // Number of configurations. [main-thread]
  uint32_t (*count)(const clap_plugin_t* plugin);
  // Fills config for index; false when there is none. [main-thread]
  bool (*get)(const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
  // Makes the configuration with this id current; only while inactive. [main-thread]
  bool (*select)(const clap_plugin_t* plugin, clap_id config_id);
} clap_plugin_audio_ports_config_t;

typedef struct clap_host_audio_ports_config {
  // Tells the host that the configuration list changed. [main-thread]
  void (*rescan)(const clap_host_t* host);
} clap_host_audio_ports_config_t;

}  // extern "C"
