// POSIX: the module is found through the dynamic loader; the log follows the XDG base
// directory convention for state files ($XDG_STATE_HOME, else ~/.local/state).
#include <dlfcn.h>

#include <cstdlib>

#include "sarnet/platform/paths.h"

namespace sarnet::platform {
namespace {

// Any address inside this module identifies it to dladdr.
void module_anchor() {}

std::filesystem::path env_path(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return {};
  std::filesystem::path p(v);
  return p.is_absolute() ? p : std::filesystem::path{};  // relative values are invalid by the convention
}

}  // namespace

std::filesystem::path module_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&module_anchor), &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

std::filesystem::path log_file_path() {
  std::filesystem::path base = env_path("XDG_STATE_HOME");
  if (base.empty()) {
    const std::filesystem::path home = env_path("HOME");
    if (home.empty()) return {};
    base = home / ".local" / "state";
  }
  return base / "sarnet" / "sarnet.log";
}

}  // namespace sarnet::platform
