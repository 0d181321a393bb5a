// The project's CLAP declarations must match the published 1.2.2 layout byte for byte on
// 64-bit targets; a wrong field order or type shows up here before any host sees it.
#include <gtest/gtest.h>

#include <cstddef>

#include "common/clap/clap.h"
#include "support/layout_checks.h"

static_assert(sizeof(void*) == 8, "the layout table is for 64-bit targets");

CHECK_LAYOUT(clap_version_t, 12);
CHECK_LAYOUT(clap_plugin_entry_t, 40);
CHECK_AT(clap_plugin_entry_t, init, 16);
CHECK_AT(clap_plugin_entry_t, get_factory, 32);
CHECK_LAYOUT(clap_plugin_factory_t, 24);

CHECK_LAYOUT(clap_plugin_descriptor_t, 88);
CHECK_AT(clap_plugin_descriptor_t, id, 16);
CHECK_AT(clap_plugin_descriptor_t, url, 40);
CHECK_AT(clap_plugin_descriptor_t, support_url, 56);
CHECK_AT(clap_plugin_descriptor_t, description, 72);
CHECK_AT(clap_plugin_descriptor_t, features, 80);

CHECK_LAYOUT(clap_plugin_t, 96);
CHECK_AT(clap_plugin_t, init, 16);
CHECK_AT(clap_plugin_t, activate, 32);
CHECK_AT(clap_plugin_t, reset, 64);
CHECK_AT(clap_plugin_t, process, 72);
CHECK_AT(clap_plugin_t, on_main_thread, 88);

CHECK_LAYOUT(clap_host_t, 88);
CHECK_AT(clap_host_t, host_data, 16);
CHECK_AT(clap_host_t, get_extension, 56);
CHECK_AT(clap_host_t, request_callback, 80);

CHECK_LAYOUT(clap_event_header_t, 16);
CHECK_AT(clap_event_header_t, time, 4);
CHECK_AT(clap_event_header_t, space_id, 8);
CHECK_AT(clap_event_header_t, type, 10);
CHECK_AT(clap_event_header_t, flags, 12);
CHECK_LAYOUT(clap_event_note_t, 40);
CHECK_AT(clap_event_note_t, note_id, 16);
CHECK_AT(clap_event_note_t, port_index, 20);
CHECK_AT(clap_event_note_t, channel, 22);
CHECK_AT(clap_event_note_t, key, 24);
CHECK_AT(clap_event_note_t, velocity, 32);
CHECK_LAYOUT(clap_event_param_value_t, 56);
CHECK_AT(clap_event_param_value_t, param_id, 16);
CHECK_AT(clap_event_param_value_t, cookie, 24);
CHECK_AT(clap_event_param_value_t, note_id, 32);
CHECK_AT(clap_event_param_value_t, key, 40);
CHECK_AT(clap_event_param_value_t, value, 48);
CHECK_LAYOUT(clap_event_param_mod_t, 56);
CHECK_AT(clap_event_param_mod_t, amount, 48);
CHECK_LAYOUT(clap_event_param_gesture_t, 20);
CHECK_LAYOUT(clap_event_transport_t, 104);
CHECK_AT(clap_event_transport_t, song_pos_beats, 24);
CHECK_AT(clap_event_transport_t, tempo, 40);
CHECK_AT(clap_event_transport_t, loop_start_beats, 56);
CHECK_AT(clap_event_transport_t, bar_start, 88);
CHECK_AT(clap_event_transport_t, bar_number, 96);
CHECK_AT(clap_event_transport_t, tsig_num, 100);
CHECK_AT(clap_event_transport_t, tsig_denom, 102);
CHECK_LAYOUT(clap_event_midi_t, 24);
CHECK_AT(clap_event_midi_t, data, 18);
CHECK_LAYOUT(clap_event_midi_sysex_t, 40);
CHECK_AT(clap_event_midi_sysex_t, buffer, 24);
CHECK_AT(clap_event_midi_sysex_t, size, 32);
CHECK_LAYOUT(clap_event_midi2_t, 36);
CHECK_AT(clap_event_midi2_t, data, 20);
CHECK_LAYOUT(clap_input_events_t, 24);
CHECK_LAYOUT(clap_output_events_t, 16);

CHECK_LAYOUT(clap_audio_buffer_t, 32);
CHECK_AT(clap_audio_buffer_t, channel_count, 16);
CHECK_AT(clap_audio_buffer_t, latency, 20);
CHECK_AT(clap_audio_buffer_t, constant_mask, 24);
CHECK_LAYOUT(clap_process_t, 64);
CHECK_AT(clap_process_t, frames_count, 8);
CHECK_AT(clap_process_t, transport, 16);
CHECK_AT(clap_process_t, audio_inputs_count, 40);
CHECK_AT(clap_process_t, audio_outputs_count, 44);
CHECK_AT(clap_process_t, in_events, 48);
CHECK_AT(clap_process_t, out_events, 56);
CHECK_LAYOUT(clap_istream_t, 16);
CHECK_LAYOUT(clap_ostream_t, 16);

CHECK_LAYOUT(clap_audio_port_info_t, 288);
CHECK_AT(clap_audio_port_info_t, name, 4);
CHECK_AT(clap_audio_port_info_t, flags, 260);
CHECK_AT(clap_audio_port_info_t, channel_count, 264);
CHECK_AT(clap_audio_port_info_t, port_type, 272);
CHECK_AT(clap_audio_port_info_t, in_place_pair, 280);
CHECK_LAYOUT(clap_plugin_audio_ports_t, 16);
CHECK_LAYOUT(clap_audio_ports_config_t, 304);
CHECK_AT(clap_audio_ports_config_t, input_port_count, 260);
CHECK_AT(clap_audio_ports_config_t, has_main_input, 268);
CHECK_AT(clap_audio_ports_config_t, main_input_channel_count, 272);
CHECK_AT(clap_audio_ports_config_t, main_input_port_type, 280);
CHECK_AT(clap_audio_ports_config_t, has_main_output, 288);
CHECK_AT(clap_audio_ports_config_t, main_output_channel_count, 292);
CHECK_AT(clap_audio_ports_config_t, main_output_port_type, 296);
CHECK_LAYOUT(clap_plugin_audio_ports_config_t, 24);
CHECK_LAYOUT(clap_note_port_info_t, 268);
CHECK_AT(clap_note_port_info_t, preferred_dialect, 8);
CHECK_AT(clap_note_port_info_t, name, 12);
CHECK_LAYOUT(clap_param_info_t, 1320);
CHECK_AT(clap_param_info_t, cookie, 8);
CHECK_AT(clap_param_info_t, name, 16);
CHECK_AT(clap_param_info_t, module, 272);
CHECK_AT(clap_param_info_t, min_value, 1296);
CHECK_AT(clap_param_info_t, default_value, 1312);
CHECK_LAYOUT(clap_plugin_params_t, 48);
CHECK_LAYOUT(clap_host_params_t, 24);
CHECK_LAYOUT(clap_plugin_latency_t, 8);
CHECK_LAYOUT(clap_plugin_tail_t, 8);
CHECK_LAYOUT(clap_plugin_state_t, 16);
CHECK_LAYOUT(clap_plugin_render_t, 16);
CHECK_LAYOUT(clap_remote_controls_page_t, 552);
CHECK_AT(clap_remote_controls_page_t, page_id, 256);
CHECK_AT(clap_remote_controls_page_t, page_name, 260);
CHECK_AT(clap_remote_controls_page_t, param_ids, 516);
CHECK_AT(clap_remote_controls_page_t, is_for_preset, 548);
CHECK_LAYOUT(clap_plugin_remote_controls_t, 16);
CHECK_LAYOUT(clap_window_t, 16);
CHECK_AT(clap_window_t, win32, 8);
CHECK_LAYOUT(clap_gui_resize_hints_t, 12);
CHECK_AT(clap_gui_resize_hints_t, aspect_ratio_width, 4);
CHECK_LAYOUT(clap_plugin_gui_t, 120);
CHECK_AT(clap_plugin_gui_t, set_parent, 80);
CHECK_AT(clap_plugin_gui_t, hide, 112);
CHECK_LAYOUT(clap_host_gui_t, 40);
CHECK_LAYOUT(clap_host_latency_t, 8);
CHECK_LAYOUT(clap_host_thread_check_t, 16);
CHECK_LAYOUT(clap_voice_info_t, 16);
CHECK_AT(clap_voice_info_t, flags, 8);
CHECK_LAYOUT(clap_host_voice_info_t, 8);

TEST(ClapAbi, IdsAndConstantsAreTheStandardOnes) {
  EXPECT_STREQ(CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory");
  EXPECT_STREQ(CLAP_EXT_REMOTE_CONTROLS, "clap.remote-controls/2");
  EXPECT_STREQ(CLAP_EXT_AUDIO_PORTS_CONFIG, "clap.audio-ports-config");
  EXPECT_STREQ(CLAP_EXT_THREAD_CHECK, "clap.thread-check");
  EXPECT_STREQ(CLAP_EXT_VOICE_INFO, "clap.voice-info");
  EXPECT_EQ(CLAP_EVENT_MIDI2, 12);
  EXPECT_EQ(CLAP_PROCESS_SLEEP, 4);
  EXPECT_EQ(CLAP_PARAM_IS_MODULATABLE, 1 << 10);
  EXPECT_EQ(CLAP_PARAM_IS_ENUM, 1 << 16);
  EXPECT_EQ(CLAP_INVALID_ID, 0xFFFFFFFFu);
  EXPECT_EQ(CLAP_VERSION.major, 1u);
  EXPECT_EQ(CLAP_VERSION.minor, 2u);
  EXPECT_EQ(CLAP_VERSION.revision, 2u);
}
