/*
 * Builds the event list one process call hands to the plug-in. Each add call fills one union slot
 * in a vector, and the plug-in reads the slots back through C callbacks that find the object by
 * its ctx pointer. The same object can serve block after block: clear it, add in time order, pass
 * list().
 */
#include "sarnet-render/event_list.h"

namespace tools::render {
namespace {

clap_event_header_t header(uint32_t size, uint32_t time, uint16_t type) {
  return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

}  // namespace

InputEvents::InputEvents() {
  // The list points back at this very object, so a copied or moved one would still read the old
  // events.
  list_.ctx = this;
  list_.size = [](const clap_input_events_t* list) { return static_cast<const InputEvents*>(list->ctx)->size(); };
  list_.get = [](const clap_input_events_t* list, uint32_t index) {
    return static_cast<const InputEvents*>(list->ctx)->get(index);
  };
}

const clap_event_header_t* InputEvents::get(uint32_t index) const {
  // The pointer leads into the vector, so a later add or clear can invalidate it.
  return index < events_.size() ? &events_[index].header : nullptr;
}

void InputEvents::add_param_value(uint32_t time, clap_id id, double value) {
  Event e{};
  e.param.header = header(sizeof(clap_event_param_value_t), time, CLAP_EVENT_PARAM_VALUE);
  e.param.param_id = id;
  e.param.cookie = nullptr;
  // In CLAP, -1 is a wildcard: the value applies to the whole parameter, not to one voice.
  e.param.note_id = -1;
  e.param.port_index = -1;
  e.param.channel = -1;
  e.param.key = -1;
  e.param.value = value;
  events_.push_back(e);
}

void InputEvents::add_note(uint32_t time, const MidiNote& note, NoteDialect dialect) {
  Event e{};
  if (dialect == NoteDialect::Midi) {
    e.midi.header = header(sizeof(clap_event_midi_t), time, CLAP_EVENT_MIDI);
    e.midi.port_index = 0;
    // A note on for channel 9 gives 0x99, its note off 0x89.
    e.midi.data[0] = static_cast<uint8_t>((note.on ? 0x90 : 0x80) | note.channel);
    e.midi.data[1] = note.key;
    // A note off keeps its release velocity; a note on never carries 0, which would mean off.
    e.midi.data[2] = note.velocity;
  } else {
    e.note.header = header(sizeof(clap_event_note_t), time, note.on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF);
    e.note.note_id = -1;
    e.note.port_index = 0;
    e.note.channel = note.channel;
    e.note.key = note.key;
    // CLAP velocities run from 0 to 1, so 127 becomes 1.0.
    e.note.velocity = note.velocity / 127.0;
  }
  events_.push_back(e);
}

const clap_output_events_t* discarding_output_events() {
  static const clap_output_events_t list{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) {
                                           return true;
                                         }};
  return &list;
}

}  // namespace tools::render
