#pragma once
// What the host can read about the plug-in without processing: the descriptor, the audio
// ports of each layout, the two port configurations and the note port.
#include <cstdint>
#include <string_view>

#include "common/clap/clap.h"
#include "sarnet/layout.h"

namespace sarnet {

inline constexpr char kPluginId[] = "io.tevo.wendmark.sarnet";

const clap_plugin_descriptor_t& plugin_descriptor() noexcept;

// Two inputs (main "Input", sidechain "Kick") and one output ("Output"); output ids continue
// after the input ids.
inline constexpr uint32_t kAudioInputPorts = 2;
inline constexpr uint32_t kAudioOutputPorts = 1;
bool audio_port_info(Layout layout, uint32_t index, bool is_input, clap_audio_port_info_t& out) noexcept;
bool audio_ports_config(uint32_t index, clap_audio_ports_config_t& out) noexcept;
bool note_port_info(uint32_t index, bool is_input, clap_note_port_info_t& out) noexcept;

// Copies text into a fixed CLAP character array, truncating and always terminating.
void copy_text(char* dst, uint32_t capacity, std::string_view text) noexcept;

}  // namespace sarnet
