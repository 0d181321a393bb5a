// Loading a module file with the POSIX dynamic loader.
#include <dlfcn.h>
#include <stdlib.h>

#include "support/clap_host.h"

namespace test {

ClapModule::ClapModule(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* e = dlerror();
    error_ = e != nullptr ? e : "dlopen failed";
    return;
  }
  entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
  if (entry_ == nullptr) {
    error_ = "no clap_entry";
    return;
  }
  initialized_ = entry_->init(path.c_str());
  if (!initialized_) error_ = "clap_entry.init returned false";
}

ClapModule::~ClapModule() {
  if (initialized_) entry_->deinit();
  if (handle_ != nullptr) dlclose(handle_);
}

const clap_plugin_factory_t* ClapModule::factory() const {
  if (!ok()) return nullptr;
  return static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

std::string isolate_log_folder() {
  char tmpl[] = "/tmp/sarnet-test-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) return {};
  setenv("XDG_STATE_HOME", dir, 1);
  return dir;
}

}  // namespace test
