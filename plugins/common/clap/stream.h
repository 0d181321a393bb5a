#pragma once
// CLAP ABI: byte streams for saving and loading state.
#include <cstdint>

extern "C" {

typedef struct clap_istream {
  void* ctx;  // reserved for the stream
  // Reads up to size bytes; returns the count read, 0 at the end, -1 on error. [main-thread]
  int64_t (*read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
  void* ctx;  // reserved for the stream
  // Writes up to size bytes; returns the count written, -1 on error. [main-thread]
  int64_t (*write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

}  // extern "C"
