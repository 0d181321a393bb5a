#pragma once
// A small reader for the WAV files of the bass corpus (PCM 16, 24 or 32 bit, or 32-bit float),
// so programs that run under wine need no audio library.
#include <filesystem>
#include <string>
#include <vector>

namespace test {

struct Wav {
  double sample_rate = 0;
  std::vector<std::vector<float>> channels;
  size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// False with `error` set when the file cannot be read or is not such a WAV file.
bool read_wav(const std::filesystem::path& path, Wav& out, std::string& error);

}  // namespace test
