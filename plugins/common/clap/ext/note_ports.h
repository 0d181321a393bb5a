#pragma once
// CLAP ABI: the note ports of a plug-in and the dialects they accept.
#include "common/clap/plugin.h"

inline constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";

extern "C" {

enum clap_note_dialect {
  CLAP_NOTE_DIALECT_CLAP = 1 << 0,
  CLAP_NOTE_DIALECT_MIDI = 1 << 1,
  CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,
  CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,
};

typedef struct clap_note_port_info {
  clap_id id;
  uint32_t supported_dialects;  // bit set of clap_note_dialect
  uint32_t preferred_dialect;   // one clap_note_dialect
  char name[CLAP_NAME_SIZE];
} clap_note_port_info_t;

typedef struct clap_plugin_note_ports {
  // Number of input or output note ports. [main-thread]
  uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
  // Fills info for port index; false when there is none. [main-thread]
  bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);
} clap_plugin_note_ports_t;

typedef struct clap_host_note_ports {
  // Dialects the host can send. [main-thread]
  uint32_t (*supported_dialects)(const clap_host_t* host);
  // Tells the host that the note ports changed. [main-thread]
  void (*rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_note_ports_t;

}  // extern "C"
