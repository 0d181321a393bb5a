#include "sarnet-render/input_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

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

std::vector<char> read_standard_input(const std::string& named, size_t max_bytes) {
  std::vector<char> bytes;
  char chunk[1 << 16];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
    if (n > max_bytes - bytes.size()) {
      throw ToolError(named + " (standard input) holds more than " + std::to_string(max_bytes) +
                      " bytes, the most sarnet-render reads from it");
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  if (bytes.empty()) throw ToolError(named + " (standard input) is empty");
  return bytes;
}

std::vector<char> read_input_bytes(const std::string& path, const std::string& named, size_t max_bytes) {
  check_input_path(path, named);
  if (path == "-") return read_standard_input(named, max_bytes);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) throw ToolError("cannot read " + named + ": " + ec.message());
  if (size > max_bytes) {
    throw ToolError(named + " holds " + std::to_string(size) + " bytes, more than the " + std::to_string(max_bytes) +
                    " sarnet-render reads");
  }
  std::vector<char> bytes(static_cast<size_t>(size));
  std::ifstream in(path, std::ios::binary);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) throw ToolError("cannot read " + named);
  return bytes;
}

}  // namespace tools::render
