#pragma once
// The module's diagnostic log: set up once at module initialization, written only from the
// host's main thread (never from the audio thread). Messages before set-up, or when the log
// file cannot be opened, are dropped. The file is capped: at kMaxFileBytes it moves to one
// previous file (sarnet.1.log beside sarnet.log, replacing the one before), and a message
// repeated call after call is written once and then counted (repeat_fold.h).
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace sarnet::diag {

inline constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

// Opens the log at path (creating its folder) the first time it is called, from any thread;
// later calls do nothing. An empty path leaves the log closed.
void init_once(const std::filesystem::path& path, std::string_view module_path);

void info(std::string_view message);
void warn(std::string_view message);
// Writes the count of a message still repeating (module unload).
void finish();

// Where the log was opened, empty when it is closed.
std::filesystem::path current_path();

}  // namespace sarnet::diag
