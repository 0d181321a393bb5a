#pragma once
// What the audio and MIDI readers share: the checks that give a clear message before a library
// gets a path it cannot read, and standard input ("-") read whole.
#include <string>
#include <vector>

namespace tools::render {

// Throws ToolError when `path` names nothing, a folder or an empty file. `named` is how errors
// name it ("input 'bass.wav'"). "-" passes.
void check_input_path(const std::string& path, const std::string& named);

// All of standard input. Throws ToolError when it is empty.
std::vector<char> read_standard_input(const std::string& named);

}  // namespace tools::render
