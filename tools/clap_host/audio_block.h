#pragma once
// Audio buffers for process calls: planar float channels per port and the pointer tables CLAP
// reads. The main output can share the main input's buffers, as a host processing in place does.
#include <cstdint>
#include <vector>

#include "common/clap/process.h"

namespace tools::clap_host {

class AudioBlock {
 public:
  // The main input and output with `channels` each and, when sidechain_channels >= 0, a
  // second input port with that many channels (0: a port without buffers).
  AudioBlock(uint32_t channels, uint32_t frames, int sidechain_channels = -1, bool in_place = false);
  // Any ports, by channel count; in_place shares input 0's buffers with output 0.
  AudioBlock(const std::vector<uint32_t>& inputs, const std::vector<uint32_t>& outputs, uint32_t frames,
             bool in_place);
  AudioBlock(const AudioBlock&) = delete;
  AudioBlock& operator=(const AudioBlock&) = delete;
  AudioBlock(AudioBlock&&) = default;  // the buffers stay where they are
  AudioBlock& operator=(AudioBlock&&) = default;

  std::vector<float>& in(uint32_t c) { return in(0, c); }
  std::vector<float>& out(uint32_t c) { return out(0, c); }
  std::vector<float>& side(uint32_t c) { return in(1, c); }
  std::vector<float>& in(uint32_t port, uint32_t c) { return in_[port].channels[c]; }
  std::vector<float>& out(uint32_t port, uint32_t c) {
    return port == 0 && in_place_ ? in_[0].channels[c] : out_[port].channels[c];
  }
  uint32_t input_channels(uint32_t port) const { return static_cast<uint32_t>(in_[port].channels.size()); }
  uint32_t frames() const { return frames_; }

  // The process record over all frames; in and out may be null.
  clap_process_t process(const clap_input_events_t* in, const clap_output_events_t* out);

 private:
  struct Port {
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
  };
  static Port make_port(uint32_t channels, uint32_t frames);
  uint32_t frames_;
  bool in_place_;
  std::vector<Port> in_, out_;
  std::vector<clap_audio_buffer_t> in_buffers_, out_buffers_;
};

}  // namespace tools::clap_host
