#pragma once
// What the audio and MIDI readers share: the checks that give a clear message before a library
// gets a path it cannot read, and files or standard input ("-") read whole.
#include <cstddef>
#include <string>
#include <vector>

namespace tools::render {

// Throws ToolError when `path` names nothing, a folder or an empty file. `named` is how errors
// name it ("input 'bass.wav'"). "-" passes.
void check_input_path(const std::string& path, const std::string& named);

// All of standard input, read in blocks. Throws ToolError when it is empty or holds more
// than `max_bytes`.
std::vector<char> read_standard_input(const std::string& named, size_t max_bytes);

// The whole file, or standard input for "-", after check_input_path. Throws ToolError for a
// file of more than `max_bytes` or one that cannot be read.
std::vector<char> read_input_bytes(const std::string& path, const std::string& named, size_t max_bytes);

}  // namespace tools::render
