#pragma once
// CLAP ABI: asking the host which of its threads is calling.
#include "common/clap/host.h"

inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

extern "C" {

typedef struct clap_host_thread_check {
  // True on the host's main thread. [thread-safe]
  bool (*is_main_thread)(const clap_host_t* host);
  // True on one of the host's audio threads. [thread-safe]
  bool (*is_audio_thread)(const clap_host_t* host);
} clap_host_thread_check_t;

}  // extern "C"
