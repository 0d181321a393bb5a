#pragma once
// Cutting one host block into processing pieces at parameter changes, so every automation
// point takes effect at its exact frame. Pure: the caller says what each event is and
// receives the calls; nothing here knows the host's event format.
#include <algorithm>
#include <cstdint>

namespace sarnet {

enum class EventRole : uint8_t {
  Ignore,  // consumed, no effect
  Apply,   // a change applied when reached, without cutting (modulation of the whole plug-in)
  Cut,     // a change that starts a new piece at its frame (parameter value, transport)
  Note,    // delivered to the piece it falls in, with its time relative to that piece
};

struct EventSlot {
  uint32_t time = 0;  // frame within the block
  EventRole role = EventRole::Ignore;
};

// Walks the events once, in list order, and the block [0, frames) as consecutive pieces.
// Event times past the block are clamped to its last frame. For each piece starting at pos:
// every event not yet visited is visited in order until a Cut event later than pos, which
// ends the piece at its frame; visited Apply and Cut events call apply(k), Note events call
// note(k, time - pos) (0 for an event out of order); then piece(pos, end). A block of zero
// frames is one empty piece after all events. A Note listed before a Cut at the same frame
// gets the piece's length as its time: it is due right after the piece's last frame. Returns
// the number of pieces.
//   slot(uint32_t k) -> EventSlot; apply(uint32_t k); note(uint32_t k, uint32_t rel);
//   piece(uint32_t begin, uint32_t end)
template <class Slot, class Apply, class Note, class Piece>
uint32_t split_block(uint32_t frames, uint32_t count, Slot&& slot, Apply&& apply, Note&& note, Piece&& piece) {
  const uint32_t last = frames > 0 ? frames - 1 : 0;
  uint32_t pos = 0;
  uint32_t k = 0;
  uint32_t pieces = 0;
  for (;;) {
    uint32_t end = frames;
    for (; k < count; ++k) {
      const EventSlot e = slot(k);
      const uint32_t t = std::min(e.time, last);
      if (e.role == EventRole::Cut && t > pos) {
        end = t;
        break;
      }
      if (e.role == EventRole::Note) {
        note(k, t > pos ? t - pos : 0u);
      } else if (e.role != EventRole::Ignore) {
        apply(k);
      }
    }
    piece(pos, end);
    ++pieces;
    if (end >= frames) return pieces;
    pos = end;
  }
}

}  // namespace sarnet
