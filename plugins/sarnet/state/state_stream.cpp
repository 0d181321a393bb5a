/*
 * Frames the saved state on the host's byte streams and joins that framing to the document code.
 * Saving formats the whole text first, then sends an eight-byte count and the text; loading reads
 * both back, parses and applies. Both directions loop over the host's callable until the full
 * amount has passed. The entry points are noexcept, so standard exceptions are turned into error
 * texts here.
 */
#include "sarnet/state/state_stream.h"

#include <algorithm>
#include <array>
#include <exception>

namespace sarnet {
namespace {

constexpr const char* kFormatError = "Could not format as JSON";

bool read_exact(const StateReader& read, char* dst, uint64_t n) {
  uint64_t got = 0;
  while (got < n) {
    const int64_t r = read(dst + got, n - got);
    if (r <= 0) return false;
    // Capping at the remainder keeps got at or below n even if the callable reports more than it
    // was asked for; otherwise n - got could wrap to a huge size.
    got += std::min(static_cast<uint64_t>(r), n - got);
  }
  return true;
}

bool write_all(const StateWriter& write, const char* src, uint64_t n) {
  uint64_t put = 0;
  while (put < n) {
    const int64_t w = write(src + put, n - put);
    if (w <= 0) return false;
    put += std::min(static_cast<uint64_t>(w), n - put);
  }
  return true;
}

}  // namespace

const char* write_state_stream(const StateWriter& write, std::string_view document) noexcept {
  try {
    std::array<char, 8> prefix{};
    const uint64_t n = document.size();
    // Lowest byte first, whatever the machine's own order: a 300-byte document gives 0x2c, 0x01
    // and six zero bytes.
    for (size_t i = 0; i < prefix.size(); ++i) prefix[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    if (!write_all(write, prefix.data(), prefix.size()) || !write_all(write, document.data(), n))
      return "state stream refused the bytes";
    return nullptr;
  } catch (const std::exception&) {
    return "state stream failed";
  }
}

ReadState read_state_stream(const StateReader& read) noexcept {
  try {
    std::array<char, 8> prefix{};
    if (!read_exact(read, prefix.data(), prefix.size())) return {std::nullopt, "state stream ended early"};
    uint64_t n = 0;
    // Going through unsigned char keeps a byte such as 0xff from being sign-extended where char is
    // signed, which would set every higher bit of n.
    for (size_t i = 0; i < prefix.size(); ++i)
      n |= static_cast<uint64_t>(static_cast<unsigned char>(prefix[i])) << (8 * i);
    // Grow the buffer only as bytes arrive, so a length that promises more than the stream
    // holds costs no more memory than the stream really has.
    constexpr uint64_t kChunk = uint64_t{64} * 1024;
    std::string doc;
    while (doc.size() < n) {
      const uint64_t chunk = std::min(kChunk, n - doc.size());
      const size_t at = doc.size();
      doc.resize(at + chunk);
      if (!read_exact(read, doc.data() + at, chunk)) return {std::nullopt, "state stream ended early"};
    }
    // A count of zero skips the loop and gives an empty document, not an error; the parser is what
    // refuses it.
    return {std::move(doc), nullptr};
  } catch (const std::exception&) {
    return {std::nullopt, "state stream failed"};
  }
}

const char* save_state(const StateWriter& write, const SarnetParams& params, const EditorState& editor) noexcept {
  std::string text;
  try {
    // Formatting ends before the first write, so a failure here leaves the stream untouched.
    text = format_state(capture_state(params, editor));
  } catch (const std::exception&) {
    return kFormatError;
  }
  return write_state_stream(write, text);
}

LoadOutcome load_state(const StateReader& read, SarnetParams& params, EditorState& editor) noexcept {
  LoadOutcome out;
  try {
    ReadState bytes = read_state_stream(read);
    if (!bytes.document) {
      out.error = bytes.error;
      return out;
    }
    const ParsedState parsed = parse_state(*bytes.document);
    if (!parsed.document) {
      out.error = parsed.error;
      return out;
    }
    out.changed = apply_state(*parsed.document, params, editor);
  } catch (const std::exception&) {
    out.error = "out of memory";
  }
  return out;
}

}  // namespace sarnet
