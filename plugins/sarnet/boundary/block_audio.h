#pragma once
// A host block's audio as the processing takes it, whatever the format: the main output's
// channels hold the input (the processing works in place), the sidechain is read where it is;
// pieces are cut by offsetting the channel pointers.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sarnet/sarnet_plugin.h"

namespace sarnet {

struct BlockAudio {
  PieceAudio whole;

  PieceAudio slice(uint32_t begin, uint32_t end) const noexcept {
    PieceAudio p = whole;
    for (auto& c : p.main) c = c != nullptr ? c + begin : nullptr;
    for (auto& c : p.sidechain) c = c != nullptr ? c + begin : nullptr;
    p.frames = end - begin;
    return p;
  }
  void silence() const noexcept {
    for (float* c : whole.main)
      if (c != nullptr) std::fill_n(c, whole.frames, 0.0f);
  }
};

// The host's buses for one block. Channel arrays may be null; so may single channels.
struct HostBuses {
  uint32_t frames = 0;
  float* const* out = nullptr;  // the main output
  uint32_t out_channels = 0;
  const float* const* in = nullptr;  // the main input
  uint32_t in_channels = 0;
  uint64_t in_silent = 0;  // input channels the host flagged all zero (not read)
  bool has_sidechain = false;
  const float* const* sidechain = nullptr;
  uint32_t sidechain_channels = 0;
};

// Binds a block for processing in place: each main input channel is copied into its output
// channel unless the host already shares them; output channels without an input, or with one
// flagged silent, are zeroed. The first two channels are processed.
inline BlockAudio bind_in_place(const HostBuses& b) noexcept {
  const auto at = [](auto* const* list, uint32_t n, uint32_t c) {
    return list != nullptr && c < n ? list[c] : nullptr;
  };
  BlockAudio a;
  a.whole.frames = b.frames;
  if (b.out != nullptr) {
    a.whole.main_channels = std::min<uint32_t>(b.out_channels, 2);
    for (uint32_t c = 0; c < b.out_channels; ++c) {
      float* dst = b.out[c];
      if (dst == nullptr) continue;
      const bool silent = c < 64 && ((b.in_silent >> c) & 1u) != 0;
      const float* src = silent ? nullptr : at(b.in, b.in_channels, c);
      if (src == nullptr) {
        std::fill_n(dst, b.frames, 0.0f);
      } else if (src != dst) {
        std::memmove(dst, src, sizeof(float) * b.frames);
      }
      if (c < 2) a.whole.main[c] = dst;
    }
  }
  if (b.has_sidechain) {
    a.whole.has_sidechain = true;
    a.whole.sidechain_channels = b.sidechain_channels;
    for (uint32_t c = 0; c < 2; ++c) a.whole.sidechain[c] = at(b.sidechain, b.sidechain_channels, c);
  }
  return a;
}

}  // namespace sarnet
