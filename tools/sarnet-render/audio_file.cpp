#include "sarnet-render/audio_file.h"

#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "sarnet-render/tool_error.h"

namespace tools::render {
namespace {

struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

}  // namespace

Audio read_audio(const std::string& path, const std::string& role) {
  SF_INFO info{};
  SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) throw ToolError("cannot read " + role + " '" + path + "': " + sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > 2) {
    throw ToolError(role + " '" + path + "' has " + std::to_string(info.channels) +
                    " channels; only mono and stereo files are supported");
  }
  if (info.samplerate <= 0) throw ToolError(role + " '" + path + "' has no sample rate");
  const auto frames = static_cast<size_t>(info.frames);
  const auto nch = static_cast<size_t>(info.channels);
  std::vector<float> interleaved(frames * nch);
  const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), static_cast<sf_count_t>(frames));
  if (got != static_cast<sf_count_t>(frames)) {
    throw ToolError("cannot read " + role + " '" + path + "': " + sf_strerror(file.get()));
  }
  Audio audio;
  audio.sample_rate = info.samplerate;
  audio.channels.assign(nch, std::vector<float>(frames));
  for (size_t i = 0; i < frames; ++i) {
    for (size_t c = 0; c < nch; ++c) audio.channels[c][i] = interleaved[i * nch + c];
  }
  return audio;
}

void check_output_path(const std::string& path, bool overwrite) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) throw ToolError("output '" + path + "' is a folder");
  if (std::filesystem::exists(status) && !overwrite) {
    throw ToolError("output '" + path + "' exists; pass --force to overwrite it");
  }
}

void write_float_wav(const std::string& path, const Audio& audio, bool overwrite) {
  check_output_path(path, overwrite);
  const std::string partial = path + ".partial";
  SF_INFO info{};
  info.samplerate = audio.sample_rate;
  info.channels = static_cast<int>(audio.channel_count());
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  {
    SndfilePtr file(sf_open(partial.c_str(), SFM_WRITE, &info));
    if (!file) throw ToolError("cannot write output '" + path + "': " + sf_strerror(nullptr));
    const size_t frames = audio.frames();
    const size_t nch = audio.channel_count();
    std::vector<float> interleaved(frames * nch);
    for (size_t i = 0; i < frames; ++i) {
      for (size_t c = 0; c < nch; ++c) interleaved[i * nch + c] = audio.channels[c][i];
    }
    const sf_count_t wrote = sf_writef_float(file.get(), interleaved.data(), static_cast<sf_count_t>(frames));
    if (wrote != static_cast<sf_count_t>(frames)) {
      const std::string why = sf_strerror(file.get());
      file.reset();
      std::remove(partial.c_str());
      throw ToolError("cannot write output '" + path + "': " + why);
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    std::remove(partial.c_str());
    throw ToolError("cannot write output '" + path + "': " + ec.message());
  }
}

Audio with_channels(const Audio& audio, uint32_t channels) {
  if (audio.channel_count() == channels || audio.channels.empty()) return audio;
  Audio out;
  out.sample_rate = audio.sample_rate;
  if (channels == 1) {
    out.channels.assign(1, std::vector<float>(audio.frames(), 0.0f));
    const float share = 1.0f / static_cast<float>(audio.channel_count());
    for (const auto& ch : audio.channels) {
      for (size_t i = 0; i < ch.size(); ++i) out.channels[0][i] += share * ch[i];
    }
  } else {
    for (uint32_t c = 0; c < channels; ++c) out.channels.push_back(audio.channels[c % audio.channel_count()]);
  }
  return out;
}

}  // namespace tools::render
