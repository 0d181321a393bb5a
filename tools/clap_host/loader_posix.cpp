// The POSIX dynamic loader.
#include <dlfcn.h>

#include "clap_host/loader.h"

namespace tools::clap_host::loader {

void* open(const std::string& path, std::string& error) {
  // RTLD_LOCAL keeps the module's symbols to itself, as a host does with every plug-in.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : "dlopen failed";
  }
  return handle;
}

void* symbol(void* library, const char* name) { return dlsym(library, name); }

void close(void* library) { dlclose(library); }

}  // namespace tools::clap_host::loader
