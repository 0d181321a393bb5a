// The POSIX dynamic loader, and the log folder rule of POSIX systems.
#include <dlfcn.h>
#include <stdlib.h>

#include "support/clap_host.h"

namespace test {
namespace loader {

void* open(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* e = dlerror();
    error = e != nullptr ? e : "dlopen failed";
  }
  return handle;
}

void* symbol(void* library, const char* name) { return dlsym(library, name); }

void close(void* library) { dlclose(library); }

}  // namespace loader

std::filesystem::path isolate_log_folder() {
  char tmpl[] = "/tmp/sarnet-test-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) return {};
  setenv("XDG_STATE_HOME", dir, 1);
  return dir;
}

}  // namespace test
