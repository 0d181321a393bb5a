#pragma once
// The saved-state stream around a document: its byte count (or any count a test wants to
// announce) as 8 bytes, least significant first, then the document.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

inline std::string framed_state(std::string_view doc, uint64_t announced) {
  std::string out(8, '\0');
  for (size_t i = 0; i < 8; ++i) out[i] = static_cast<char>((announced >> (8 * i)) & 0xff);
  out.append(doc);
  return out;
}
inline std::string framed_state(std::string_view doc) { return framed_state(doc, doc.size()); }

inline std::vector<uint8_t> framed_state_bytes(std::string_view doc) {
  const std::string s = framed_state(doc);
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace test
