#pragma once
// A loaded CLAP module: the file opened by the system's loader, clap_entry found, its CLAP
// version checked and init called; deinit and unloading when destroyed.
#include <string>

#include "common/clap/entry.h"
#include "common/clap/plugin.h"

namespace tools::clap_host {

class Module {
 public:
  // ok() tells whether loading worked, error() why not ("it exports no clap_entry", ...).
  explicit Module(const std::string& path);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool ok() const { return entry_ != nullptr && initialized_; }
  const std::string& error() const { return error_; }
  const clap_plugin_entry_t* entry() const { return entry_; }
  // The plug-in factory, or null when the module is not loaded or has none.
  const clap_plugin_factory_t* factory() const;

 private:
  void* handle_ = nullptr;
  const clap_plugin_entry_t* entry_ = nullptr;
  bool initialized_ = false;
  std::string error_;
};

}  // namespace tools::clap_host
