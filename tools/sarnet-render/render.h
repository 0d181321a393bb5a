#pragma once
// The render loop: a whole file through a hosted plug-in, block by block, with the kick in the
// sidechain, notes at their frames and parameter values at the start.
#include <cstdint>
#include <functional>
#include <vector>

#include "sarnet-render/audio_file.h"
#include "sarnet-render/hosted_plugin.h"
#include "sarnet-render/midi_file.h"

namespace tools::render {

struct ParamSetting {
  clap_id id = 0;
  double value = 0.0;  // host units: normalized, or steps for stepped parameters
};

struct TimedNote {
  uint64_t frame = 0;  // frame of the input file
  MidiNote note;
};

// Frame of each note at this sample rate (nearest frame), order kept.
std::vector<TimedNote> place_notes(const std::vector<MidiNote>& notes, double sample_rate);

struct RenderRequest {
  const Audio* input = nullptr;
  const Audio* kick = nullptr;  // optional; same rate as the input, any length
  std::vector<ParamSetting> params;
  std::vector<TimedNote> notes;
  // `latency` frames of silence always follow the input, so its last frames come out. With
  // `align` the first `latency` frames of output are dropped and the output lines up with the
  // input at the input's length; without, the output is `latency` frames longer than the input.
  bool align = false;
  uint32_t block = 512;
  std::function<void(double done)> progress;  // 0..1, called after each block
};

struct RenderResult {
  Audio output;  // the input's rate and channels
  uint32_t latency = 0;
};

// Selects the port configuration for the input's channels, activates at its rate, processes,
// and stops processing. Throws ToolError, naming the supported rates for one the plug-in
// does not take.
RenderResult render(HostedPlugin& plugin, const RenderRequest& request);

}  // namespace tools::render
