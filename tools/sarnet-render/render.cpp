#include "sarnet-render/render.h"

#include <algorithm>
#include <cmath>

#include "sarnet-render/event_list.h"
#include "sarnet-render/tool_error.h"

namespace tools::render {
namespace {

// One audio port's block buffers and the pointer table CLAP wants.
struct PortBuffers {
  std::vector<std::vector<float>> channels;
  std::vector<float*> pointers;

  PortBuffers(uint32_t count, uint32_t frames) : channels(count, std::vector<float>(frames, 0.0f)) {
    for (auto& ch : channels) pointers.push_back(ch.data());
  }
  clap_audio_buffer_t buffer() { return {pointers.data(), nullptr, static_cast<uint32_t>(channels.size()), 0, 0}; }
  // Frames [from, from + n) of `source`, silence past its end.
  void fill(const Audio* source, uint64_t from, uint32_t n) {
    for (size_t c = 0; c < channels.size(); ++c) {
      float* dst = channels[c].data();
      std::fill(dst, dst + n, 0.0f);
      if (source == nullptr || from >= source->frames()) continue;
      const auto take = static_cast<uint32_t>(std::min<uint64_t>(n, source->frames() - from));
      const float* src = source->channels[c].data() + from;
      std::copy(src, src + take, dst);
    }
  }
};

}  // namespace

std::vector<TimedNote> place_notes(const std::vector<MidiNote>& notes, double sample_rate) {
  std::vector<TimedNote> out;
  out.reserve(notes.size());
  for (const auto& n : notes) {
    out.push_back({static_cast<uint64_t>(std::llround(std::max(0.0, n.seconds) * sample_rate)), n});
  }
  // A tempo map never runs backwards, but rounding must not reorder either.
  std::stable_sort(out.begin(), out.end(), [](const TimedNote& a, const TimedNote& b) { return a.frame < b.frame; });
  return out;
}

RenderResult render(HostedPlugin& plugin, const RenderRequest& request) {
  const Audio& input = *request.input;
  const uint32_t nch = input.channel_count();
  const uint32_t block = std::max<uint32_t>(request.block, 1);

  plugin.select_main_channels(nch);
  const auto inputs = plugin.ports(true);
  const auto outputs = plugin.ports(false);
  if (inputs.empty() || inputs[0].channels != nch) throw ToolError("the plug-in's main input does not take " + std::to_string(nch) + " channels");
  if (outputs.empty()) throw ToolError("the plug-in has no audio output");
  if (outputs[0].channels != nch) throw ToolError("the plug-in's main output does not give " + std::to_string(nch) + " channels");
  Audio kick;
  if (request.kick != nullptr) {
    if (inputs.size() < 2) throw ToolError("the plug-in has no sidechain input for the kick");
    if (request.kick->sample_rate != input.sample_rate) {
      throw ToolError("the kick runs at " + std::to_string(request.kick->sample_rate) + " Hz but the input at " +
                      std::to_string(input.sample_rate) + " Hz");
    }
    kick = with_channels(*request.kick, inputs[1].channels);
  }
  const NoteDialect dialect = plugin.note_dialect();
  if (!request.notes.empty() && dialect == NoteDialect::None) throw ToolError("the plug-in has no note input for the MIDI file");

  plugin.activate(input.sample_rate, block);
  const uint32_t latency = plugin.latency();
  plugin.start_processing();

  // Input port 0 shares its buffers with the output it is paired with, as a host processing
  // in place does; every other port has its own.
  std::vector<PortBuffers> in_ports;
  for (const auto& p : inputs) in_ports.emplace_back(p.channels, block);
  std::vector<PortBuffers> out_ports;
  for (const auto& p : outputs) out_ports.emplace_back(p.channels, block);
  const bool in_place = outputs[0].in_place_pair == inputs[0].id && inputs[0].in_place_pair == outputs[0].id;
  std::vector<clap_audio_buffer_t> in_bufs;
  for (auto& p : in_ports) in_bufs.push_back(p.buffer());
  std::vector<clap_audio_buffer_t> out_bufs;
  for (auto& p : out_ports) out_bufs.push_back(p.buffer());
  if (in_place) out_bufs[0] = in_bufs[0];
  PortBuffers& main_out = in_place ? in_ports[0] : out_ports[0];

  RenderResult result;
  result.latency = latency;
  result.output.sample_rate = input.sample_rate;
  result.output.channels.assign(nch, std::vector<float>(input.frames(), 0.0f));

  const uint64_t skip = request.align ? latency : 0;
  const uint64_t total = input.frames() + skip;
  InputEvents events;
  size_t next_note = 0;
  for (uint64_t start = 0; start < total; start += block) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(block, total - start));
    in_ports[0].fill(&input, start, n);
    if (in_ports.size() > 1) in_ports[1].fill(request.kick != nullptr ? &kick : nullptr, start, n);
    for (size_t p = 2; p < in_ports.size(); ++p) in_ports[p].fill(nullptr, start, n);

    events.clear();
    if (start == 0) {
      for (const auto& s : request.params) events.add_param_value(0, s.id, s.value);
    }
    while (next_note < request.notes.size() && request.notes[next_note].frame < start + n) {
      const auto& tn = request.notes[next_note++];
      events.add_note(static_cast<uint32_t>(tn.frame - start), tn.note, dialect);
    }

    clap_process_t process{};
    process.steady_time = static_cast<int64_t>(start);
    process.frames_count = n;
    process.transport = nullptr;
    process.audio_inputs = in_bufs.data();
    process.audio_inputs_count = static_cast<uint32_t>(in_bufs.size());
    process.audio_outputs = out_bufs.data();
    process.audio_outputs_count = static_cast<uint32_t>(out_bufs.size());
    process.in_events = events.list();
    process.out_events = discarding_output_events();
    if (plugin.process(process) == CLAP_PROCESS_ERROR) {
      throw ToolError("the plug-in reported a processing error at frame " + std::to_string(start));
    }

    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t at = start + i;
      if (at < skip) continue;
      const uint64_t dst = at - skip;
      for (uint32_t c = 0; c < nch; ++c) result.output.channels[c][dst] = main_out.channels[c][i];
    }
    if (request.progress) request.progress(static_cast<double>(start + n) / static_cast<double>(total));
  }
  plugin.stop_processing();
  return result;
}

}  // namespace tools::render
