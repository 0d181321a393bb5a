// The Windows loader, as a Windows host uses it: the path goes in as UTF-16.
#include <windows.h>

#include <filesystem>

#include "clap_host/loader.h"

namespace tools::clap_host::loader {

void* open(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryW(std::filesystem::path(path).wstring().c_str());
  if (module == nullptr) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return module;
}

void* symbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace tools::clap_host::loader
