#include "sarnet/host/clap_tables.h"
#include "sarnet/state/version.h"

#include <algorithm>
#include <cstring>

namespace sarnet {
namespace {

constexpr const char* kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_STEREO,
                                     CLAP_PLUGIN_FEATURE_MONO, nullptr};

constexpr clap_plugin_descriptor_t kDescriptor = {
    CLAP_VERSION, kPluginId,
    "Sarnet",     "Wendmark",
    "",       // url: empty, not null
    nullptr,  // manual_url
    nullptr,  // support_url
    kVersion,     "Replace the sub with a clean sine at one level and phase for every note",
    kFeatures,
};

constexpr clap_id kMainInputId = 0;
constexpr clap_id kSidechainId = 1;
constexpr clap_id kMainOutputId = kAudioInputPorts + 0;

const char* port_type(uint32_t channels) noexcept { return channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO; }

}  // namespace

const clap_plugin_descriptor_t& plugin_descriptor() noexcept { return kDescriptor; }

void copy_text(char* dst, uint32_t capacity, std::string_view text) noexcept {
  if (dst == nullptr || capacity == 0) return;
  const size_t n = std::min<size_t>(text.size(), capacity - 1);
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

bool audio_port_info(Layout layout, uint32_t index, bool is_input, clap_audio_port_info_t& out) noexcept {
  const uint32_t channels = layout_channels(layout);
  out = clap_audio_port_info_t{};
  out.channel_count = channels;
  out.port_type = port_type(channels);
  if (is_input && index == 0) {
    out.id = kMainInputId;
    copy_text(out.name, CLAP_NAME_SIZE, "Input");
    out.flags = CLAP_AUDIO_PORT_IS_MAIN;
    out.in_place_pair = kMainOutputId;
    return true;
  }
  if (is_input && index == 1) {
    out.id = kSidechainId;
    copy_text(out.name, CLAP_NAME_SIZE, "Kick");
    out.flags = 0;
    out.in_place_pair = CLAP_INVALID_ID;
    return true;
  }
  if (!is_input && index == 0) {
    out.id = kMainOutputId;
    copy_text(out.name, CLAP_NAME_SIZE, "Output");
    out.flags = CLAP_AUDIO_PORT_IS_MAIN;
    out.in_place_pair = kMainInputId;
    return true;
  }
  return false;
}

bool audio_ports_config(uint32_t index, clap_audio_ports_config_t& out) noexcept {
  if (index >= kLayoutCount) return false;
  const auto layout = static_cast<Layout>(index);
  const uint32_t channels = layout_channels(layout);
  out = clap_audio_ports_config_t{};
  out.id = index;
  copy_text(out.name, CLAP_NAME_SIZE,
            layout == Layout::StereoWithSidechain ? "Stereo with sidechain" : "Mono with sidechain");
  out.input_port_count = kAudioInputPorts;
  out.output_port_count = kAudioOutputPorts;
  out.has_main_input = true;
  out.main_input_channel_count = channels;
  out.main_input_port_type = port_type(channels);
  out.has_main_output = true;
  out.main_output_channel_count = channels;
  out.main_output_port_type = port_type(channels);
  return true;
}

bool note_port_info(uint32_t index, bool is_input, clap_note_port_info_t& out) noexcept {
  if (!is_input || index != 0) return false;
  out = clap_note_port_info_t{};
  out.id = 0;
  out.supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
  out.preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
  copy_text(out.name, CLAP_NAME_SIZE, "Note Input");
  return true;
}

}  // namespace sarnet
