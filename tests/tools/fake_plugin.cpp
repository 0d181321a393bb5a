// A stand-in CLAP module for sarnet-render's tests. It has Sarnet's id, ports, port
// configurations and parameters (the real parameter table and texts), delays the sum of main
// input and sidechain by sample rate / 160 frames, and writes a log of everything the host did
// to the file named by FAKE_CLAP_LOG when it is destroyed. FAKE_CLAP_DIALECT=midi makes its
// note port take MIDI only, FAKE_CLAP_DIALECT=none removes it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/clap/entry.h"
#include "common/clap/ext/audio_ports.h"
#include "common/clap/ext/audio_ports_config.h"
#include "common/clap/ext/latency.h"
#include "common/clap/ext/note_ports.h"
#include "common/clap/ext/params.h"
#include "sarnet/params.h"

namespace {

// An unset variable and an empty one look the same to the callers.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// One instance. `plugin` is the struct the host holds, and its plugin_data points back here;
// create allocates the object and destroy deletes it. `values` are in the host's units, not
// normalized.
struct Fake {
  clap_plugin_t plugin{};
  uint32_t channels = 2;
  double rate = 0.0;
  uint32_t latency = 0;
  uint64_t position = 0;                 // frames processed since start_processing
  std::vector<std::vector<float>> ring;  // per channel, `latency` frames
  size_t ring_pos = 0;
  double values[sarnet::kParamCount] = {};
  std::vector<std::string> log;

  // Lines are cut at 255 characters. The format attribute counts the hidden `this` as argument 1,
  // hence 2 and 3.
  [[gnu::format(printf, 2, 3)]] void note(const char* fmt, ...) {
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    log.emplace_back(line);
  }
};

Fake* self(const clap_plugin_t* p) { return static_cast<Fake*>(p->plugin_data); }

// Continuous parameters stay at 0 to 1 and stepped ones become a step number: with 3 steps, a
// normalized 1/3 is step 1.
double host_value(uint32_t i, float normalized) {
  const uint32_t steps = sarnet::step_count(i);
  return steps == 0 ? normalized : normalized * static_cast<double>(steps);
}

// --- audio ports and configurations
uint32_t ports_count(const clap_plugin_t*, bool is_input) { return is_input ? 2 : 1; }
bool ports_get(const clap_plugin_t* p, uint32_t index, bool is_input, clap_audio_port_info_t* info) {
  if (index >= ports_count(p, is_input)) return false;
  const uint32_t ch = self(p)->channels;
  // Inputs have ids 0 and 1 and the output has 2, so ids are unique across both directions.
  info->id = is_input ? index : 2;
  std::snprintf(info->name, sizeof info->name, "%s", !is_input ? "Output" : index == 0 ? "Input" : "Kick");
  info->flags = (is_input && index == 1) ? 0 : CLAP_AUDIO_PORT_IS_MAIN;
  info->channel_count = ch;
  info->port_type = ch == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
  // The main input and the output name each other, which lets the host give both the same buffer;
  // process logs whether it did. The sidechain has no partner.
  info->in_place_pair = !is_input ? 0 : index == 0 ? 2 : CLAP_INVALID_ID;
  return true;
}
const clap_plugin_audio_ports_t kPorts{ports_count, ports_get};

uint32_t configs_count(const clap_plugin_t*) { return 2; }
bool configs_get(const clap_plugin_t*, uint32_t index, clap_audio_ports_config_t* c) {
  if (index > 1) return false;
  const uint32_t ch = index == 0 ? 2 : 1;
  c->id = index;
  std::snprintf(c->name, sizeof c->name, "%s", index == 0 ? "Stereo with sidechain" : "Mono with sidechain");
  c->input_port_count = 2;
  c->output_port_count = 1;
  c->has_main_input = c->has_main_output = true;
  c->main_input_channel_count = c->main_output_channel_count = ch;
  c->main_input_port_type = c->main_output_port_type = ch == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
  return true;
}
// The channel count reaches the delay line only when activate sizes it, so a configuration has to
// be selected before activation.
bool configs_select(const clap_plugin_t* p, clap_id id) {
  if (id > 1) return false;
  self(p)->channels = id == 0 ? 2 : 1;
  self(p)->note("select %u", id);
  return true;
}
const clap_plugin_audio_ports_config_t kConfigs{configs_count, configs_get, configs_select};

// --- notes
uint32_t notes_count(const clap_plugin_t*, bool is_input) { return is_input ? 1 : 0; }
bool notes_get(const clap_plugin_t*, uint32_t index, bool is_input, clap_note_port_info_t* info) {
  if (!is_input || index != 0) return false;
  // Only "midi" matters here. "none" is handled in get_extension, which then withholds this whole
  // table.
  const bool midi_only = env("FAKE_CLAP_DIALECT") == "midi";
  info->id = 0;
  info->supported_dialects = midi_only ? CLAP_NOTE_DIALECT_MIDI : CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
  info->preferred_dialect = midi_only ? CLAP_NOTE_DIALECT_MIDI : CLAP_NOTE_DIALECT_CLAP;
  std::snprintf(info->name, sizeof info->name, "Note Input");
  return true;
}
const clap_plugin_note_ports_t kNotes{notes_count, notes_get};

// --- parameters: Sarnet's own table and texts
uint32_t params_count(const clap_plugin_t*) { return sarnet::kParamCount; }
bool params_info(const clap_plugin_t*, uint32_t i, clap_param_info_t* info) {
  if (i >= sarnet::kParamCount) return false;
  const auto& p = sarnet::param_info(i);
  *info = {};
  info->id = sarnet::param_clap_id(p.id);
  info->flags = CLAP_PARAM_IS_AUTOMATABLE | (sarnet::is_stepped(i) ? CLAP_PARAM_IS_STEPPED : 0);
  std::snprintf(info->name, sizeof info->name, "%.*s", static_cast<int>(p.name.size()), p.name.data());
  // min_value stays 0 from the clearing above, so a continuous parameter runs from 0 to 1 and a
  // stepped one from 0 to its number of steps.
  info->max_value = sarnet::is_stepped(i) ? sarnet::step_count(i) : 1.0;
  info->default_value = host_value(i, sarnet::default_normalized(i));
  return true;
}
bool params_value(const clap_plugin_t* p, clap_id id, double* out) {
  const auto i = sarnet::param_index_of_clap_id(id);
  if (!i) return false;
  *out = self(p)->values[*i];
  return true;
}
bool params_to_text(const clap_plugin_t*, clap_id id, double value, char* buf, uint32_t cap) {
  const auto i = sarnet::param_index_of_clap_id(id);
  if (!i || cap == 0) return false;
  const uint32_t steps = sarnet::step_count(*i);
  // The reverse of host_value, because the text function takes normalized values. Continuous
  // parameters have 0 steps and must skip the division. Text longer than the buffer is cut.
  const auto text = sarnet::value_to_text(*i, static_cast<float>(steps == 0 ? value : value / steps));
  std::snprintf(buf, cap, "%s", text.c_str());
  return true;
}
bool params_from_text(const clap_plugin_t*, clap_id id, const char* text, double* out) {
  const auto i = sarnet::param_index_of_clap_id(id);
  if (!i) return false;
  // Text that does not parse returns false and leaves `out` as it was.
  const auto n = sarnet::text_to_normalized(*i, text);
  if (!n) return false;
  *out = host_value(*i, *n);
  return true;
}
// Events passed here are neither applied nor logged; parameter changes show up only when they
// arrive through process.
void params_flush(const clap_plugin_t*, const clap_input_events_t*, const clap_output_events_t*) {}
const clap_plugin_params_t kParams{params_count,   params_info,      params_value,
                                   params_to_text, params_from_text, params_flush};

// This is 0 until activate has worked it out from the sample rate, so the host has to ask after
// activation.
uint32_t latency_get(const clap_plugin_t* p) { return self(p)->latency; }
const clap_plugin_latency_t kLatency{latency_get};

// --- the plug-in
void log_event(Fake& f, const clap_event_header_t* e) {
  // Event times count from the start of their block. Adding the block's position gives the frame
  // in the whole run: time 50 in the second block of 500 is logged as 550.
  const uint64_t at = f.position + e->time;
  // Type numbers have meaning only within their event space, so events of other spaces are not
  // interpreted.
  if (e->space_id != CLAP_CORE_EVENT_SPACE_ID) return;
  if (e->type == CLAP_EVENT_PARAM_VALUE) {
    const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
    const auto i = sarnet::param_index_of_clap_id(v->param_id);
    // An unknown id is still logged, but has no value to store.
    if (i) f.values[*i] = v->value;
    f.note("param %u %.6f %llu", v->param_id, v->value, static_cast<unsigned long long>(at));
  } else if (e->type == CLAP_EVENT_NOTE_ON || e->type == CLAP_EVENT_NOTE_OFF) {
    const auto* n = reinterpret_cast<const clap_event_note_t*>(e);
    f.note("%s %d %d %.4f %llu", e->type == CLAP_EVENT_NOTE_ON ? "note_on" : "note_off", n->channel, n->key,
           n->velocity, static_cast<unsigned long long>(at));
  } else if (e->type == CLAP_EVENT_MIDI) {
    const auto* m = reinterpret_cast<const clap_event_midi_t*>(e);
    f.note("midi %02x %d %d %llu", m->data[0], m->data[1], m->data[2], static_cast<unsigned long long>(at));
  }
}

// Handles all the block's events before its audio. That is enough because the parameter values do
// not affect the sound: the output is just the delayed sum of the two inputs.
clap_process_status process(const clap_plugin_t* p, const clap_process_t* proc) {
  Fake& f = *self(p);
  // The position is 0 for the first block after start_processing, so the buffer check is logged
  // once per run rather than for each block.
  if (f.position == 0) {
    f.note("in_place %d", proc->audio_outputs[0].data32 == proc->audio_inputs[0].data32 ? 1 : 0);
  }
  uint32_t last_time = 0;
  for (uint32_t k = 0; k < proc->in_events->size(proc->in_events); ++k) {
    const auto* e = proc->in_events->get(proc->in_events, k);
    // Equal times are allowed, as when one note ends on the frame where the next begins. Times
    // must stay below the block's length.
    if (e->time < last_time || e->time >= proc->frames_count) f.note("event out of order or outside the block");
    last_time = e->time;
    log_event(f, e);
  }
  const clap_audio_buffer_t& in = proc->audio_inputs[0];
  const clap_audio_buffer_t& side = proc->audio_inputs[1];
  const clap_audio_buffer_t& out = proc->audio_outputs[0];
  for (uint32_t i = 0; i < proc->frames_count; ++i) {
    for (uint32_t c = 0; c < f.channels; ++c) {
      // The input is read before the output is written, since both may be the same buffer. Main
      // channels that the sidechain lacks get silence added.
      const float x = in.data32[c][i] + (c < side.channel_count ? side.data32[c][i] : 0.0f);
      float& slot = f.ring[c][f.ring_pos];
      // The slot still holds the sum from `latency` frames ago, so it has to be read before it is
      // overwritten. With a latency of 300, input frame 0 comes out at frame 300.
      const float y = f.latency == 0 ? x : slot;
      slot = x;
      out.data32[c][i] = y;
    }
    // Moves once per frame, after all channels, because they share one position. The test also
    // keeps the modulo from dividing by 0.
    if (f.latency > 0) f.ring_pos = (f.ring_pos + 1) % f.latency;
  }
  f.position += proc->frames_count;
  return CLAP_PROCESS_CONTINUE;
}

// The tables are constants shared by all instances; per-instance state is reached through the
// plug-in pointer each function receives.
const void* get_extension(const clap_plugin_t* p, const char* id) {
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kPorts;
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS_CONFIG) == 0) return &kConfigs;
  // Returning null is how the module shows a host that it takes no notes at all.
  if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return env("FAKE_CLAP_DIALECT") == "none" ? nullptr : &kNotes;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
  (void)p;
  return nullptr;
}

// The null entry ends the list.
const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};
const clap_plugin_descriptor_t kDescriptor{
    CLAP_VERSION, "io.tevo.wendmark.sarnet", "Fake Sarnet", "Tests", "", nullptr, nullptr, "0", "", kFeatures};

// Answers only to the descriptor's own id. Values start at the real table's defaults in host
// units, so they can be queried before any event arrives.
const clap_plugin_t* create(const clap_plugin_factory_t*, const clap_host_t*, const char* id) {
  if (id == nullptr || std::strcmp(id, kDescriptor.id) != 0) return nullptr;
  auto* f = new Fake;
  for (uint32_t i = 0; i < sarnet::kParamCount; ++i) f->values[i] = host_value(i, sarnet::default_normalized(i));
  f->plugin.desc = &kDescriptor;
  f->plugin.plugin_data = f;
  f->plugin.init = [](const clap_plugin_t*) { return true; };
  // The log is written only here, so a host that exits without destroying the plug-in leaves none.
  // The frame total is added last and counts from the latest start_processing. If the file cannot
  // be opened, the log is dropped.
  f->plugin.destroy = [](const clap_plugin_t* p) {
    Fake* me = self(p);
    me->note("frames %llu", static_cast<unsigned long long>(me->position));
    if (FILE* out = std::fopen(env("FAKE_CLAP_LOG").c_str(), "w")) {
      for (const auto& line : me->log) std::fprintf(out, "%s\n", line.c_str());
      std::fclose(out);
    }
    delete me;
  };
  f->plugin.activate = [](const clap_plugin_t* p, double rate, uint32_t min_frames, uint32_t max_frames) {
    Fake& me = *self(p);
    // Noted before the rate is checked, so a refused activation is in the log too.
    me.note("activate %.0f %u %u", rate, min_frames, max_frames);
    if (rate < 8000.0) return false;
    me.rate = rate;
    // The fraction is cut off: 48000 Hz gives 300 frames and 44100 Hz gives 275. The lowest
    // accepted rate, 8000 Hz, gives 50, so an activated instance has a delay.
    me.latency = static_cast<uint32_t>(rate / 160.0);
    // The zeros are what comes out during the first `latency` frames.
    me.ring.assign(me.channels, std::vector<float>(me.latency, 0.0f));
    return true;
  };
  f->plugin.deactivate = [](const clap_plugin_t* p) { self(p)->note("deactivate"); };
  f->plugin.start_processing = [](const clap_plugin_t* p) {
    self(p)->note("start");
    // Logged event times and the final frame total count from here.
    self(p)->position = 0;
    return true;
  };
  f->plugin.stop_processing = [](const clap_plugin_t* p) { self(p)->note("stop"); };
  f->plugin.reset = [](const clap_plugin_t*) {};
  f->plugin.process = process;
  f->plugin.get_extension = get_extension;
  f->plugin.on_main_thread = [](const clap_plugin_t*) {};
  return &f->plugin;
}

const clap_plugin_factory_t kFactory{
    [](const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [](const clap_plugin_factory_t*, uint32_t i) { return i == 0 ? &kDescriptor : nullptr; },
    create,
};

}  // namespace

// Hosts look this symbol up by name, so it needs C linkage and has to stay visible even in a build
// that hides symbols by default. Requests for other factory types get null.
extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry{
    CLAP_VERSION,
    [](const char*) { return true; },
    [] {},
    [](const char* id) -> const void* {
      return id != nullptr && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
    },
};
