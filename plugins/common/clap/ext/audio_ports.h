#pragma once
// CLAP ABI: the audio ports of a plug-in.
#include "common/clap/plugin.h"

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

extern "C" {

enum {
  CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
  CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
  CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info {
  clap_id id;  // stable, unique among ports of both directions
  char name[CLAP_NAME_SIZE];
  uint32_t flags;
  uint32_t channel_count;
  const char* port_type;  // CLAP_PORT_MONO, CLAP_PORT_STEREO or null
  clap_id in_place_pair;  // id of the port that shares this port's buffer, or CLAP_INVALID_ID
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports {
  // Number of input or output ports. [main-thread]
  uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
  // Fills info for port index; false when there is none. [main-thread]
  bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

typedef struct clap_host_audio_ports {
  // Whether the host can honour this rescan flag. [main-thread]
  bool (*is_rescan_flag_supported)(const clap_host_t* host, uint32_t flag);
  // Tells the host that the port list changed. [main-thread]
  void (*rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_audio_ports_t;

}  // extern "C"
