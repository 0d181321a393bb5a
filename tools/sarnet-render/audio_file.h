#pragma once
// Audio files for sarnet-render (libsndfile): reading any file it knows, planar float samples,
// and encoding the output in the format its name asks for.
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

struct AudioRead {
  Audio audio;
  int format = 0;          // libsndfile's format of the file
  bool truncated = false;  // its header announces more samples than the file holds
};

// The longest audio file read unless --max-frames says otherwise: 2^27 frames (46 minutes
// at 48 kHz). Standard input is read up to kStdinBytesPerFrame bytes a frame of the limit, as
// many as a stereo 32-bit file takes (1 GiB by default).
constexpr size_t kDefaultMaxFrames = size_t{1} << 27;
constexpr size_t kStdinBytesPerFrame = 8;

// Reads a file with one or two channels, or standard input for "-", in blocks: memory grows
// with the samples the file really holds, whatever its header announces. `role` names the
// file in errors ("input", "kick"). Throws ToolError for a folder, an empty file, a header
// without samples, more than `max_frames` frames, or anything libsndfile cannot read.
AudioRead read_audio(const std::string& path, const std::string& role, size_t max_frames = kDefaultMaxFrames);

// The same signal with `channels` channels: a mono signal is copied to every channel, and
// a mix down to mono is the mean of the channels.
Audio with_channels(const Audio& audio, uint32_t channels);

enum class Bits { Default, Pcm16, Pcm24, Float32 };

struct OutputFormat {
  int sndfile_format = 0;
  std::string name;  // "WAV 32-bit float", "FLAC 24-bit", "Ogg Vorbis"
};

// Throws ToolError unless the output's name ends in an extension output_format knows.
void check_output_extension(const std::string& path);

// The format an output name asks for by its extension (.wav, .flac, .aif/.aiff, .ogg; "-" is
// WAV), with `bits` or by default the input's PCM depth, else 32-bit float. Throws ToolError
// for an unknown extension or a depth the format cannot hold; adds a warning where it chose
// something other than what was asked.
OutputFormat output_format(const std::string& path, Bits bits, int input_format, std::vector<std::string>& warnings);

// The whole file in memory, as it will be written. PCM samples over full scale are clipped
// and NaN is written as 0, since a fixed-point file cannot hold either.
std::vector<char> encode(const Audio& audio, const OutputFormat& format);

struct Levels {
  float peak = 0.0f;      // largest finite magnitude
  size_t non_finite = 0;  // NaN and infinite samples
};
Levels measure_levels(const Audio& audio);
// "-3.1 dBFS", "+2.0 dBFS", "-inf dBFS" for silence.
std::string dbfs_text(float peak);

}  // namespace tools::render
