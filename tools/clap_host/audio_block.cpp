/*
 * Owns the sample memory for process calls in three layers: zeroed channels, a table of channel
 * pointers per port, and the CLAP buffer records that process() hands out. Each layer points into
 * the one before it, so construction runs in that order and no channel or table may change size
 * later. Tests write and read samples through the accessors between calls, while process() only
 * describes the same storage again.
 */
#include "clap_host/audio_block.h"

namespace tools::clap_host {
namespace {

std::vector<uint32_t> main_and_sidechain(uint32_t channels, int sidechain_channels) {
  std::vector<uint32_t> ports{channels};
  // With 2 main channels, -1 gives {2}, 0 gives {2, 0} and 1 gives {2, 1}.
  if (sidechain_channels >= 0) ports.push_back(static_cast<uint32_t>(sidechain_channels));
  return ports;
}

clap_audio_buffer_t buffer_of(std::vector<float*>& pointers) {
  return {pointers.empty() ? nullptr : pointers.data(), nullptr, static_cast<uint32_t>(pointers.size()), 0, 0};
}

}  // namespace

AudioBlock::Port AudioBlock::make_port(uint32_t channels, uint32_t frames) {
  Port p;
  p.channels.assign(channels, std::vector<float>(frames, 0.0f));
  for (auto& c : p.channels) p.pointers.push_back(c.data());
  return p;
}

AudioBlock::AudioBlock(uint32_t channels, uint32_t frames, int sidechain_channels, bool in_place)
    : AudioBlock(main_and_sidechain(channels, sidechain_channels), {channels}, frames, in_place) {}

AudioBlock::AudioBlock(const std::vector<uint32_t>& inputs, const std::vector<uint32_t>& outputs, uint32_t frames,
                       bool in_place)
    : frames_(frames), in_place_(in_place && !inputs.empty() && !outputs.empty()) {
  for (uint32_t n : inputs) in_.push_back(make_port(n, frames));
  for (uint32_t n : outputs) out_.push_back(make_port(n, frames));
  for (auto& p : in_) in_buffers_.push_back(buffer_of(p.pointers));
  for (auto& p : out_) out_buffers_.push_back(buffer_of(p.pointers));
  // Copies the whole record, channel count included, so output 0's own storage goes unused.
  if (in_place_) out_buffers_[0] = in_buffers_[0];
}

clap_process_t AudioBlock::process(const clap_input_events_t* in, const clap_output_events_t* out) {
  clap_process_t p{};
  // -1 tells the plug-in that no steady sample clock is available.
  p.steady_time = -1;
  p.frames_count = frames_;
  p.transport = nullptr;
  p.audio_inputs = in_buffers_.data();
  p.audio_outputs = out_buffers_.data();
  p.audio_inputs_count = static_cast<uint32_t>(in_buffers_.size());
  p.audio_outputs_count = static_cast<uint32_t>(out_buffers_.size());
  p.in_events = in;
  p.out_events = out;
  return p;
}

}  // namespace tools::clap_host
