#pragma once
// The system's loader for module files: one source file per system, chosen by CMake.
#include <string>

namespace tools::clap_host::loader {

// Null with `error` filled when the file cannot be loaded.
void* open(const std::string& path, std::string& error);
// The exported symbol's address, or null.
void* symbol(void* library, const char* name);
void close(void* library);

}  // namespace tools::clap_host::loader
