#include "sarnet-render/render.h"

#include <algorithm>
#include <cmath>

#include "clap_host/audio_block.h"
#include "clap_host/events.h"
#include "sarnet-render/tool_error.h"
#include "sarnet/core/engine.h"

namespace tools::render {
namespace {

// Frames [from, from + n) of `source` into an input port, silence past its end.
void fill(clap_host::AudioBlock& block, uint32_t port, const Audio* source, uint64_t from, uint32_t n) {
  for (uint32_t c = 0; c < block.input_channels(port); ++c) {
    float* dst = block.in(port, c).data();
    std::fill(dst, dst + n, 0.0f);
    if (source == nullptr || from >= source->frames()) continue;
    const auto take = static_cast<uint32_t>(std::min<uint64_t>(n, source->frames() - from));
    const float* src = source->channels[c].data() + from;
    std::copy(src, src + take, dst);
  }
}

void add_note(clap_host::EventList& events, uint32_t time, const MidiNote& note, NoteDialect dialect) {
  if (dialect == NoteDialect::Midi) {
    // A note off keeps its release velocity; a note on never carries 0, which would mean off.
    events.midi(time, static_cast<uint8_t>((note.on ? 0x90 : 0x80) | note.channel), note.key, note.velocity);
  } else {
    events.note(note.on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, time, note.key, note.velocity / 127.0,
                note.channel);
  }
}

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

  const auto rate = static_cast<float>(input.sample_rate);
  if (rate < sarnet::core::kMinSampleRate || rate > sarnet::core::kMaxSampleRate) {
    throw ToolError("the input runs at " + std::to_string(input.sample_rate) + " Hz; the plug-in works at " +
                    std::to_string(static_cast<int>(sarnet::core::kMinSampleRate)) + "–" +
                    std::to_string(static_cast<int>(sarnet::core::kMaxSampleRate)) + " Hz (resample the file first)");
  }
  plugin.activate(input.sample_rate, block);
  const uint32_t latency = plugin.latency();
  plugin.start_processing();

  // Input port 0 shares its buffers with the output it is paired with, as a host processing
  // in place does; every other port has its own.
  const bool in_place = outputs[0].in_place_pair == inputs[0].id && inputs[0].in_place_pair == outputs[0].id;
  std::vector<uint32_t> in_channels, out_channels;
  for (const auto& p : inputs) in_channels.push_back(p.channels);
  for (const auto& p : outputs) out_channels.push_back(p.channels);
  clap_host::AudioBlock buffers(in_channels, out_channels, block, in_place);

  const uint64_t skip = request.align ? latency : 0;
  const uint64_t total = input.frames() + latency;
  RenderResult result;
  result.latency = latency;
  result.output.sample_rate = input.sample_rate;
  result.output.channels.assign(nch, std::vector<float>(total - skip, 0.0f));

  clap_host::EventList events;
  clap_host::OutputEvents ignored;  // what the plug-in sends back is not needed
  size_t next_note = 0;
  for (uint64_t start = 0; start < total; start += block) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(block, total - start));
    fill(buffers, 0, &input, start, n);
    if (inputs.size() > 1) fill(buffers, 1, request.kick != nullptr ? &kick : nullptr, start, n);
    for (uint32_t p = 2; p < inputs.size(); ++p) fill(buffers, p, nullptr, start, n);

    events.clear();
    if (start == 0) {
      for (const auto& s : request.params) events.param_value(0, s.id, s.value);
    }
    while (next_note < request.notes.size() && request.notes[next_note].frame < start + n) {
      const auto& tn = request.notes[next_note++];
      add_note(events, static_cast<uint32_t>(tn.frame - start), tn.note, dialect);
    }

    ignored.events.clear();
    clap_process_t process = buffers.process(events.in(), ignored.out());
    process.steady_time = static_cast<int64_t>(start);
    process.frames_count = n;
    if (plugin.process(process) == CLAP_PROCESS_ERROR) {
      throw ToolError("the plug-in reported a processing error at frame " + std::to_string(start));
    }

    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t at = start + i;
      if (at < skip) continue;
      const uint64_t dst = at - skip;
      for (uint32_t c = 0; c < nch; ++c) result.output.channels[c][dst] = buffers.out(c)[i];
    }
    if (request.progress) request.progress(static_cast<double>(start + n) / static_cast<double>(total));
  }
  plugin.stop_processing();
  return result;
}

}  // namespace tools::render
