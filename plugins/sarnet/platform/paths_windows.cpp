// Windows: the module handle is found from an address inside it; the log goes to the user's
// local application data folder (%LOCALAPPDATA%\Sarnet\sarnet.log).
#include <windows.h>

#include <string>

#include "sarnet/platform/paths.h"

namespace sarnet::platform {
namespace {

void module_anchor() {}

}  // namespace

std::filesystem::path module_path() {
  HMODULE module = nullptr;
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&module_anchor), &module)) return {};
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);  // truncated: try a larger buffer
  }
}

std::filesystem::path log_file_path() {
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), n);
  if (got == 0 || got >= n) return {};
  value.resize(got);
  return std::filesystem::path(value) / L"Sarnet" / L"sarnet.log";
}

}  // namespace sarnet::platform
