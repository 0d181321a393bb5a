/*
 * Reads a whole WAV file into memory and decodes its first data chunk into one float vector per
 * channel. The chunk walk keeps the format fields until it meets the samples, so the format chunk
 * has to come first. `out` is touched only once the format is accepted, and `error` only on
 * failure.
 */
#include "support/wav.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace test {
namespace {

// The top byte is widened first, since shifting a value of 128 or more by 24 would overflow an
// int.
uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool read_wav(const std::filesystem::path& path, Wav& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened yields no bytes and ends here too.
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    error = path.string() + ": not a RIFF WAVE file";
    return false;
  }
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const uint32_t size = u32(&b[pos + 4]);
    const uint8_t* body = &b[pos + 8];
    if (pos + 8 + size > b.size()) break;
    if (std::memcmp(&b[pos], "fmt ", 4) == 0 && size >= 16) {
      format = u16(body);
      channels = u16(body + 2);
      rate = u32(body + 4);
      bits = u16(body + 14);
      // The first two bytes of the sub-format identifier hold the plain format code.
      if (format == 0xFFFE && size >= 26) format = u16(body + 24);  // extensible: the sub-format
    } else if (std::memcmp(&b[pos], "data", 4) == 0) {
      const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
      const bool flt = format == 3 && bits == 32;
      if (channels == 0 || (!pcm && !flt)) {
        error = path.string() + ": unsupported sample format";
        return false;
      }
      // The division drops an incomplete last frame: 20 bytes of 24-bit stereo give 3 frames.
      const size_t bytes = bits / 8, frames = size / (bytes * channels);
      out.sample_rate = rate;
      out.channels.assign(channels, std::vector<float>(frames));
      for (size_t i = 0; i < frames; ++i) {
        for (size_t c = 0; c < channels; ++c) {
          const uint8_t* p = body + (i * channels + c) * bytes;
          float v = 0;
          if (flt) {
            std::memcpy(&v, p, 4);
          } else if (bits == 16) {
            v = static_cast<int16_t>(u16(p)) / 32768.0f;
          } else if (bits == 24) {
            // The three bytes fill the top of the word, so the shift back down extends the sign:
            // FF FF FF becomes -1.
            const int32_t x =
                static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 24)) >> 8;
            v = x / 8388608.0f;
          } else {
            v = static_cast<float>(static_cast<int32_t>(u32(p)) / 2147483648.0);
          }
          out.channels[c][i] = v;
        }
      }
      return true;
    }
    // Chunks are padded to an even length: a size of 5 advances 14 bytes.
    pos += 8 + size + (size & 1);
  }
  error = path.string() + ": no audio data";
  return false;
}

}  // namespace test
