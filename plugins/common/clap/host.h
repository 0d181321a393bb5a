#pragma once
// CLAP ABI: the host object handed to a plug-in at creation.
#include "common/clap/version.h"

extern "C" {

typedef struct clap_host {
  clap_version_t clap_version;
  void* host_data;  // reserved for the host
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;

  // Returns the host's extension with this id, or null. [thread-safe]
  const void* (*get_extension)(const struct clap_host* host, const char* extension_id);
  // Asks the host to deactivate and reactivate the plug-in, possibly later. [thread-safe]
  void (*request_restart)(const struct clap_host* host);
  // Asks the host to activate and start processing. [thread-safe]
  void (*request_process)(const struct clap_host* host);
  // Asks for a later call of the plug-in's on_main_thread. [thread-safe]
  void (*request_callback)(const struct clap_host* host);
} clap_host_t;

}  // extern "C"
