#pragma once
// Where the module's diagnostic log goes while tests load it.
#include <filesystem>

namespace test {

// Points the module's diagnostic log at a fresh temporary folder (XDG_STATE_HOME on POSIX,
// LOCALAPPDATA on Windows) so tests never write into the user's own log. Returns the folder.
std::filesystem::path isolate_log_folder();

}  // namespace test
