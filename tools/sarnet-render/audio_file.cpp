#include "sarnet-render/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "sarnet-render/file_name.h"
#include "sarnet-render/input_file.h"
#include "sarnet-render/tool_error.h"

namespace tools::render {
namespace {

struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// A file in memory behind libsndfile's virtual I/O: standard input is read whole into one, and
// every output is encoded into one before it is written anywhere.
struct MemoryFile {
  std::vector<char> bytes;
  sf_count_t pos = 0;

  static MemoryFile& of(void* user) { return *static_cast<MemoryFile*>(user); }
  static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).bytes.size()); }
  static sf_count_t seek(sf_count_t offset, int whence, void* user) {
    MemoryFile& m = of(user);
    const sf_count_t base = whence == SEEK_CUR ? m.pos : whence == SEEK_END ? length(user) : 0;
    m.pos = std::max<sf_count_t>(0, base + offset);
    return m.pos;
  }
  static sf_count_t read(void* ptr, sf_count_t count, void* user) {
    MemoryFile& m = of(user);
    const sf_count_t n = std::clamp<sf_count_t>(length(user) - m.pos, 0, count);
    std::memcpy(ptr, m.bytes.data() + m.pos, static_cast<size_t>(n));
    m.pos += n;
    return n;
  }
  static sf_count_t write(const void* ptr, sf_count_t count, void* user) {
    MemoryFile& m = of(user);
    const auto end = static_cast<size_t>(m.pos + count);
    if (end > m.bytes.size()) m.bytes.resize(end);
    std::memcpy(m.bytes.data() + m.pos, ptr, static_cast<size_t>(count));
    m.pos += count;
    return count;
  }
  static sf_count_t tell(void* user) { return of(user).pos; }
};
SF_VIRTUAL_IO kMemoryIo{MemoryFile::length, MemoryFile::seek, MemoryFile::read, MemoryFile::write, MemoryFile::tell};

// libsndfile notes a header whose sizes exceed the file as "... (should be N)" in its log.
bool header_disagrees_with_file(SNDFILE* file) {
  char log[8192] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
  return std::strstr(log, "(should be") != nullptr;
}

bool is_pcm(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
      return true;
    default:
      return false;
  }
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

struct Container {
  const char* ext;
  int major;
  const char* name;
};

// The container an output's name asks for; throws ToolError for an extension it does not know.
const Container* container_of(const std::string& path) {
  static const Container kContainers[] = {
      {".wav", SF_FORMAT_WAV, "WAV"},    {".flac", SF_FORMAT_FLAC, "FLAC"}, {".aif", SF_FORMAT_AIFF, "AIFF"},
      {".aiff", SF_FORMAT_AIFF, "AIFF"}, {".ogg", SF_FORMAT_OGG, "Ogg"},
  };
  const std::string ext = path == "-" ? ".wav" : lower(std::filesystem::path(path).extension().string());
  for (const auto& c : kContainers) {
    if (ext == c.ext) return &c;
  }
  throw ToolError("output " + quote_name(path) + ": " +
                  (ext.empty() ? "no extension" : "unknown extension " + quote_name(ext)) +
                  "; sarnet-render writes .wav, .flac, .aif/.aiff and .ogg files");
}

// The samples that follow, planar, read a block at a time. Throws ToolError past
// `max_frames` frames.
std::vector<std::vector<float>> read_samples(SNDFILE* file, size_t nch, size_t max_frames, const std::string& named) {
  constexpr size_t kBlockFrames = 1 << 16;
  std::vector<float> block(kBlockFrames * nch);
  std::vector<std::vector<float>> channels(nch);
  size_t frames = 0;
  sf_count_t got = 0;
  while ((got = sf_readf_float(file, block.data(), static_cast<sf_count_t>(kBlockFrames))) > 0) {
    const auto n = static_cast<size_t>(got);
    if (n > max_frames - frames) {
      throw ToolError(named + " holds more than " + std::to_string(max_frames) +
                      " frames, the most sarnet-render reads (--max-frames)");
    }
    for (size_t c = 0; c < nch; ++c) {
      std::vector<float>& ch = channels[c];
      ch.resize(frames + n);  // grows by doubling, as push_back does
      for (size_t i = 0; i < n; ++i) ch[frames + i] = block[i * nch + c];
    }
    frames += n;
  }
  return channels;
}

}  // namespace

AudioRead read_audio(const std::string& path, const std::string& role, size_t max_frames) {
  const std::string named = role + " " + quote_name(path);
  MemoryFile memory;
  SF_INFO info{};
  SndfilePtr file;
  check_input_path(path, named);
  if (path == "-") {
    memory.bytes = read_standard_input(named, max_frames * kStdinBytesPerFrame);
    file.reset(sf_open_virtual(&kMemoryIo, SFM_READ, &info, &memory));
  } else {
    file.reset(sf_open(path.c_str(), SFM_READ, &info));
  }
  if (!file) throw ToolError("cannot read " + named + ": " + sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > 2) {
    throw ToolError(named + " has " + std::to_string(info.channels) +
                    " channels; only mono and stereo files are supported");
  }
  if (info.samplerate <= 0) throw ToolError(named + " has no sample rate");
  if (info.frames <= 0) {
    // A header written before the samples were known announces none, whatever follows it.
    if (header_disagrees_with_file(file.get())) {
      throw ToolError(
          named +
          " announces no samples in its header although data follows it; rewrite the file with its true length");
    }
    throw ToolError(named + " holds no samples (a header only)");
  }

  AudioRead read;
  read.audio.channels = read_samples(file.get(), static_cast<size_t>(info.channels), max_frames, named);
  const size_t frames = read.audio.frames();
  if (frames == 0) throw ToolError("cannot read " + named + ": " + sf_strerror(file.get()));
  read.format = info.format;
  read.truncated = frames < static_cast<size_t>(info.frames) || header_disagrees_with_file(file.get());
  read.audio.sample_rate = info.samplerate;
  return read;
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

void check_output_extension(const std::string& path) { container_of(path); }

OutputFormat output_format(const std::string& path, Bits bits, int input_format, std::vector<std::string>& warnings) {
  const Container* container = container_of(path);
  if (container->major == SF_FORMAT_OGG) {
    if (bits != Bits::Default) warnings.push_back("--bits does not apply to Ogg Vorbis (a lossy format); ignored");
    return {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis"};
  }
  if (bits == Bits::Default) {
    const int sub = input_format & SF_FORMAT_SUBMASK;
    // 8-bit files get 16 bits, 32-bit integer files float: the nearest depth that loses nothing.
    bits = !is_pcm(input_format) || sub == SF_FORMAT_PCM_32 ? Bits::Float32
           : sub == SF_FORMAT_PCM_24                        ? Bits::Pcm24
                                                            : Bits::Pcm16;
    if (container->major == SF_FORMAT_FLAC && bits == Bits::Float32) {
      bits = Bits::Pcm24;
      warnings.push_back("FLAC holds no float samples: writing 24-bit (pass --bits 16 or 24 to choose)");
    }
  } else if (container->major == SF_FORMAT_FLAC && bits == Bits::Float32) {
    throw ToolError("output " + quote_name(path) +
                    ": FLAC holds 16 or 24 bits, not 32-bit float; pass --bits 16 or --bits 24, or write a .wav");
  }
  const int sub = bits == Bits::Pcm16 ? SF_FORMAT_PCM_16 : bits == Bits::Pcm24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
  return {container->major | sub, std::string(container->name) + (bits == Bits::Pcm16   ? " 16-bit"
                                                                  : bits == Bits::Pcm24 ? " 24-bit"
                                                                                        : " 32-bit float")};
}

std::vector<char> encode(const Audio& audio, const OutputFormat& format) {
  SF_INFO info{};
  info.samplerate = audio.sample_rate;
  info.channels = static_cast<int>(audio.channel_count());
  info.format = format.sndfile_format;
  if (!sf_format_check(&info)) {
    throw ToolError(format.name + " cannot hold " + std::to_string(info.channels) + " channels at " +
                    std::to_string(info.samplerate) + " Hz");
  }
  const bool fixed_point = (format.sndfile_format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT;
  MemoryFile memory;
  {
    SndfilePtr file(sf_open_virtual(&kMemoryIo, SFM_WRITE, &info, &memory));
    if (!file) throw ToolError("cannot encode " + format.name + ": " + sf_strerror(nullptr));
    // Without clipping libsndfile wraps samples over full scale around to the other sign.
    if (fixed_point) sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const size_t frames = audio.frames();
    const size_t nch = audio.channel_count();
    std::vector<float> interleaved(frames * nch);
    for (size_t i = 0; i < frames; ++i) {
      for (size_t c = 0; c < nch; ++c) {
        const float x = audio.channels[c][i];
        interleaved[i * nch + c] = fixed_point && std::isnan(x) ? 0.0f : x;
      }
    }
    const sf_count_t wrote = sf_writef_float(file.get(), interleaved.data(), static_cast<sf_count_t>(frames));
    if (wrote != static_cast<sf_count_t>(frames))
      throw ToolError("cannot encode " + format.name + ": " + sf_strerror(file.get()));
  }  // closing writes the final header
  return std::move(memory.bytes);
}

Levels measure_levels(const Audio& audio) {
  Levels l;
  for (const auto& ch : audio.channels) {
    for (const float x : ch) {
      if (!std::isfinite(x)) {
        ++l.non_finite;
      } else {
        l.peak = std::max(l.peak, std::fabs(x));
      }
    }
  }
  return l;
}

std::string dbfs_text(float peak) {
  if (!(peak > 0.0f)) return "-inf dBFS";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.1f dBFS", 20.0 * std::log10(static_cast<double>(peak)));
  return buf;
}

}  // namespace tools::render
