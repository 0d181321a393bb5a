// The log folder rule of Windows.
#include <windows.h>

#include <string>

#include "support/log_folder.h"

namespace test {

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
