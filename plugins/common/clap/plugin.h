#pragma once
// CLAP ABI: the plug-in descriptor and the plug-in object.
#include "common/clap/host.h"
#include "common/clap/process.h"

extern "C" {

typedef struct clap_plugin_descriptor {
  clap_version_t clap_version;
  const char* id;  // reverse-domain identifier, compared byte for byte by hosts
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features;  // null-terminated list of feature strings
} clap_plugin_descriptor_t;

typedef struct clap_plugin {
  const clap_plugin_descriptor_t* desc;
  void* plugin_data;  // reserved for the plug-in

  // Second step of construction; on false the host destroys the plug-in. [main-thread]
  bool (*init)(const struct clap_plugin* plugin);
  // Frees the plug-in; it may still be active. [main-thread]
  void (*destroy)(const struct clap_plugin* plugin);
  // Prepares processing at this rate for blocks of min..max frames. [main-thread]
  bool (*activate)(const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                   uint32_t max_frames_count);
  // Ends the active period. [main-thread]
  void (*deactivate)(const struct clap_plugin* plugin);
  // Called before the first process call of a processing period. [audio-thread]
  bool (*start_processing)(const struct clap_plugin* plugin);
  // Called after the last process call of a processing period. [audio-thread]
  void (*stop_processing)(const struct clap_plugin* plugin);
  // Clears all buffers and voices, as after activation. [audio-thread]
  void (*reset)(const struct clap_plugin* plugin);
  // Processes one block of audio and events. [audio-thread]
  clap_process_status (*process)(const struct clap_plugin* plugin, const clap_process_t* process);
  // Returns the plug-in's extension with this id, or null. [thread-safe]
  const void* (*get_extension)(const struct clap_plugin* plugin, const char* id);
  // Answers an earlier host request_callback. [main-thread]
  void (*on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

}  // extern "C"

// Feature strings used by this project's descriptor.
inline constexpr char CLAP_PLUGIN_FEATURE_AUDIO_EFFECT[] = "audio-effect";
inline constexpr char CLAP_PLUGIN_FEATURE_STEREO[] = "stereo";
inline constexpr char CLAP_PLUGIN_FEATURE_MONO[] = "mono";
