#pragma once
// Where the module lives and where its diagnostic log goes. Main thread.
#include <filesystem>

namespace sarnet::platform {

// The file of the loaded module (the .clap), or empty when the system cannot tell.
std::filesystem::path module_path();

// The per-user diagnostic log file; empty when no location is known. The folder may not exist yet.
std::filesystem::path log_file_path();

}  // namespace sarnet::platform
