#pragma once
// CLAP ABI: audio buffers and the record of one process call.
#include <cstdint>

#include "common/clap/events.h"

extern "C" {

enum {
  CLAP_PROCESS_ERROR = 0,                  // the output must be discarded
  CLAP_PROCESS_CONTINUE = 1,               // keep calling process
  CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,  // keep calling while the output is not silent
  CLAP_PROCESS_TAIL = 3,                   // keep calling until the tail has played
  CLAP_PROCESS_SLEEP = 4,                  // no more processing until input arrives
};
typedef int32_t clap_process_status;

// One port's channels; exactly one of data32 and data64 is set.
typedef struct clap_audio_buffer {
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;        // latency from or to the audio interface
  uint64_t constant_mask;  // bit n set: channel n holds one value throughout the block
} clap_audio_buffer_t;

typedef struct clap_process {
  int64_t steady_time;  // frame counter of the host, -1 when unavailable
  uint32_t frames_count;
  const clap_event_transport_t* transport;  // null for a free-running host
  const clap_audio_buffer_t* audio_inputs;
  clap_audio_buffer_t* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const clap_input_events_t* in_events;
  const clap_output_events_t* out_events;
} clap_process_t;

}  // extern "C"
