// Loading a module file with the Windows loader, as a Windows host does.
#include <windows.h>

#include <filesystem>
#include <string>

#include "support/clap_host.h"

namespace test {

ClapModule::ClapModule(const std::string& path) {
  const std::wstring wide = std::filesystem::path(path).wstring();
  HMODULE module = LoadLibraryW(wide.c_str());
  if (module == nullptr) {
    error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return;
  }
  handle_ = module;
  entry_ = reinterpret_cast<const clap_plugin_entry_t*>(GetProcAddress(module, "clap_entry"));
  if (entry_ == nullptr) {
    error_ = "no clap_entry";
    return;
  }
  initialized_ = entry_->init(path.c_str());
  if (!initialized_) error_ = "clap_entry.init returned false";
}

ClapModule::~ClapModule() {
  if (initialized_) entry_->deinit();
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

const clap_plugin_factory_t* ClapModule::factory() const {
  if (!ok()) return nullptr;
  return static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

std::string isolate_log_folder() {
  std::error_code ec;
  const auto dir = std::filesystem::temp_directory_path(ec) /
                   ("sarnet-test-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(dir, ec);
  SetEnvironmentVariableW(L"LOCALAPPDATA", dir.wstring().c_str());
  return dir.string();
}

}  // namespace test
