#pragma once
// The module built in this tree, loaded once per test program the way a host loads it, with
// its log pointed at a fresh folder. SARNET_CLAP_PATH comes from the test target.
#include <cstdint>
#include <filesystem>

#include "clap_host/module.h"
#include "support/log_folder.h"

namespace test {

inline constexpr char kPluginId[] = "io.tevo.wendmark.sarnet";

// The folder the module's log goes to in these tests.
inline std::filesystem::path& log_home() {
  static std::filesystem::path p;
  return p;
}

inline tools::clap_host::Module& built_module() {
  static tools::clap_host::Module* m = [] {
    log_home() = isolate_log_folder();
    return new tools::clap_host::Module(SARNET_CLAP_PATH);
  }();
  return *m;
}

// A parameter's CLAP id from its string id, computed here rather than by the plug-in's code so
// the tests check the ids a host stores.
inline uint32_t param_id(const char* id) {
  uint32_t h = 0;
  for (const char* c = id; *c != '\0'; ++c) h = h * 31u + static_cast<uint8_t>(*c);
  return h & 0x7FFFFFFFu;
}

}  // namespace test
