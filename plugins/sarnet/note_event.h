#pragma once
// A note event as the processing sees it: what happened to which key, and when within the
// processing piece. Channel, port and note id do not matter to a monophonic sub.
#include <cstdint>

namespace sarnet {

enum class NoteKind : uint8_t { On, Off, Choke, Other };

struct NoteEvent {
  NoteKind kind = NoteKind::Other;
  uint8_t key = 0;     // MIDI note number 0..127
  uint32_t time = 0;   // frame index within the piece
  float velocity = 0;  // 0..1
};

}  // namespace sarnet
