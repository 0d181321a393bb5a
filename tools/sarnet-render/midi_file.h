#pragma once
// Note messages from a Standard MIDI File (libsmf), with times in seconds from the file's
// tempo map.
#include <cstdint>
#include <string>
#include <vector>

namespace tools::render {

struct MidiNote {
  double seconds = 0.0;
  bool on = false;
  uint8_t channel = 0;   // 0..15
  uint8_t key = 0;       // 0..127
  uint8_t velocity = 0;  // 0..127; the release velocity of a note off
};

// The note on and note off messages of all tracks in time order (file order at equal times).
// A note on with velocity 0 is returned as a note off. Every other message is skipped.
std::vector<MidiNote> read_midi_notes(const std::string& path);

}  // namespace tools::render
