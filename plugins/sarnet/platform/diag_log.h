#pragma once
// The module's diagnostic log: set up once at module initialization, written only from the
// host's main thread (never from the audio thread). Messages before set-up, or when the log
// file cannot be opened, are dropped.
#include <filesystem>
#include <string_view>

namespace sarnet::diag {

// Opens the log at path (creating its folder) the first time it is called, from any thread;
// later calls do nothing. An empty path leaves the log closed.
void init_once(const std::filesystem::path& path, std::string_view module_path);

void info(std::string_view message);
void warn(std::string_view message);

// Where the log was opened, empty when it is closed.
std::filesystem::path current_path();

}  // namespace sarnet::diag
