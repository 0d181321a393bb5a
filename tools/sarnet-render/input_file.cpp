#include "sarnet-render/input_file.h"

#include <cstdio>
#include <filesystem>

#include "sarnet-render/tool_error.h"

namespace tools::render {

void check_input_path(const std::string& path, const std::string& named) {
  if (path == "-") return;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) throw ToolError("cannot read " + named + ": no such file");
  if (std::filesystem::is_directory(status)) throw ToolError(named + " is a folder, not a file");
  if (std::filesystem::is_regular_file(status) && std::filesystem::file_size(path, ec) == 0) {
    throw ToolError(named + " is empty (0 bytes)");
  }
}

std::vector<char> read_standard_input(const std::string& named) {
  std::vector<char> bytes;
  char chunk[1 << 16];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  if (bytes.empty()) throw ToolError(named + " (standard input) is empty");
  return bytes;
}

}  // namespace tools::render
