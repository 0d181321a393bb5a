#pragma once
// CLAP ABI: file descriptors watched by the host's main loop (the X connection of the editor's
// window on Linux).
#include <cstddef>

#include "common/clap/plugin.h"

inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

extern "C" {

typedef uint32_t clap_posix_fd_flags_t;
enum : clap_posix_fd_flags_t {
  CLAP_POSIX_FD_READ = 1 << 0,
  CLAP_POSIX_FD_WRITE = 1 << 1,
  CLAP_POSIX_FD_ERROR = 1 << 2,
};

typedef struct clap_plugin_posix_fd_support {
  // The descriptor is ready for what flags say. [main-thread]
  void (*on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support {
  // [main-thread]
  bool (*register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
  // [main-thread]
  bool (*modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
  // [main-thread]
  bool (*unregister_fd)(const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

}  // extern "C"

static_assert(sizeof(clap_plugin_posix_fd_support_t) == sizeof(void*));
static_assert(sizeof(clap_host_posix_fd_support_t) == 3 * sizeof(void*));
static_assert(offsetof(clap_host_posix_fd_support_t, unregister_fd) == 2 * sizeof(void*));
