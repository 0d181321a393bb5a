// The Windows loader, as a Windows host uses it, and the log folder rule of Windows.
#include <windows.h>

#include <filesystem>
#include <string>

#include "support/clap_host.h"

namespace test {
namespace loader {

void* open(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryW(std::filesystem::path(path).wstring().c_str());
  if (module == nullptr) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return module;
}

void* symbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace loader

std::filesystem::path isolate_log_folder() {
  std::error_code ec;
  // A non-ASCII folder name, as user profiles often have: the log must open there too.
  const auto dir = std::filesystem::temp_directory_path(ec) /
                   (L"sarnet-test-\u00e9\u00fc-" + std::to_wstring(GetCurrentProcessId()));
  std::filesystem::create_directories(dir, ec);
  SetEnvironmentVariableW(L"LOCALAPPDATA", dir.wstring().c_str());
  return dir;
}

}  // namespace test
