#pragma once
// Reading the host's input events: what role each plays in cutting the block, and the note
// traffic decoded from CLAP note events and MIDI 1.0 messages. Only the core event space
// counts; events of other spaces, and events too small for their type, are ignored.
#include <optional>

#include "common/clap/events.h"
#include "sarnet/block_split.h"
#include "sarnet/note_event.h"

namespace sarnet {

EventSlot classify_event(const clap_event_header_t* e) noexcept;

// The note event carried by e, with time = e->time; nullopt for anything else. MIDI: 0x8n is
// note off, 0x9n note on with velocity byte / 127 (velocity 0 is note off), 0xAn polyphonic
// pressure (kind Other); every other message is dropped. CLAP note events with a wildcard or
// out-of-range key are dropped.
std::optional<NoteEvent> decode_note(const clap_event_header_t* e) noexcept;

// The parameter value or modulation of a core event, addressed to the whole plug-in.
const clap_event_param_value_t* as_param_value(const clap_event_header_t* e) noexcept;
const clap_event_param_mod_t* as_param_mod(const clap_event_header_t* e) noexcept;

}  // namespace sarnet
