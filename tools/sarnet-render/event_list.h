#pragma once
// The events of one process call, as a clap_input_events list the plug-in reads, and an
// output list that accepts and drops whatever the plug-in sends back.
#include <cstdint>
#include <vector>

#include "common/clap/events.h"
#include "sarnet-render/clap_host.h"
#include "sarnet-render/midi_file.h"

namespace tools::render {

class InputEvents {
 public:
  InputEvents();
  InputEvents(const InputEvents&) = delete;
  InputEvents& operator=(const InputEvents&) = delete;

  void clear() { events_.clear(); }
  // Events must be added in time order; `time` is the frame within the block.
  void add_param_value(uint32_t time, clap_id id, double value);
  // A note as CLAP_EVENT_NOTE_ON/OFF on note port 0, or as a three-byte CLAP_EVENT_MIDI.
  void add_note(uint32_t time, const MidiNote& note, NoteDialect dialect);

  const clap_input_events_t* list() const { return &list_; }
  uint32_t size() const { return static_cast<uint32_t>(events_.size()); }
  const clap_event_header_t* get(uint32_t index) const;

 private:
  union Event {
    clap_event_header_t header;
    clap_event_note_t note;
    clap_event_param_value_t param;
    clap_event_midi_t midi;
  };
  std::vector<Event> events_;
  clap_input_events_t list_;
};

// Output events are not needed by a renderer: every push is accepted and forgotten.
const clap_output_events_t* discarding_output_events();

}  // namespace tools::render
