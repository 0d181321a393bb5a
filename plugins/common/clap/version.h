#pragma once
// CLAP ABI: version triple and the basic scalar types every other declaration uses.
// The project's own declarations of the published CLAP 1.2.2 standard; no logic.
#include <cstdint>

inline constexpr uint32_t CLAP_VERSION_MAJOR = 1;
inline constexpr uint32_t CLAP_VERSION_MINOR = 2;
inline constexpr uint32_t CLAP_VERSION_REVISION = 2;

// Fixed sizes of the character arrays in info records.
inline constexpr uint32_t CLAP_NAME_SIZE = 256;
inline constexpr uint32_t CLAP_PATH_SIZE = 1024;

extern "C" {

typedef uint32_t clap_id;

typedef struct clap_version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
} clap_version_t;

// Timeline positions in fixed point: value × 2^31.
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;

}  // extern "C"

inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;
inline constexpr clap_version_t CLAP_VERSION = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
