#pragma once
// WAV reading and writing for sarnet-render (libsndfile), planar float samples.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools::render {

struct Audio {
  int sample_rate = 0;
  std::vector<std::vector<float>> channels;  // planar: channels[c][frame]

  size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
  uint32_t channel_count() const { return static_cast<uint32_t>(channels.size()); }
};

// Reads any file libsndfile understands with one or two channels. `role` names the file in
// errors ("input", "kick").
Audio read_audio(const std::string& path, const std::string& role);

// Throws unless `path` may be written: it must not exist unless `overwrite`.
void check_output_path(const std::string& path, bool overwrite);

// Writes 32-bit float WAV. The samples go to a temporary file beside `path` that replaces
// `path` only once complete, so a failed write leaves no half file behind.
void write_float_wav(const std::string& path, const Audio& audio, bool overwrite);

// The same signal with `channels` channels: a mono signal is copied to every channel, and
// a mix down to mono is the mean of the channels.
Audio with_channels(const Audio& audio, uint32_t channels);

}  // namespace tools::render
