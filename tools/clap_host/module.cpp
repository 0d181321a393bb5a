/*
 * Takes a module through open, symbol lookup, version check and init, stopping at the first
 * failure with a reason in error_. The members record how far it got, and the destructor undoes
 * just those steps.
 */
#include "clap_host/module.h"

#include "clap_host/loader.h"

namespace tools::clap_host {

Module::Module(const std::string& path) {
  handle_ = loader::open(path, error_);
  if (handle_ == nullptr) return;
  const auto* entry = static_cast<const clap_plugin_entry_t*>(loader::symbol(handle_, "clap_entry"));
  if (entry == nullptr) {
    // handle_ stays set, so the destructor still unloads the file.
    error_ = "it exports no clap_entry";
    return;
  }
  // Structures of another major version are laid out differently: nothing of it may be called.
  if (entry->clap_version.major != CLAP_VERSION_MAJOR) {
    error_ = "it speaks CLAP " + std::to_string(entry->clap_version.major) + ".x";
    return;
  }
  entry_ = entry;
  initialized_ = entry_->init(path.c_str());
  if (!initialized_) error_ = "its entry refused init";
}

Module::~Module() {
  // deinit runs only after a successful init, and before close, which may unmap its code.
  if (initialized_) entry_->deinit();
  if (handle_ != nullptr) loader::close(handle_);
}

const clap_plugin_factory_t* Module::factory() const {
  if (!ok()) return nullptr;
  return static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

}  // namespace tools::clap_host
