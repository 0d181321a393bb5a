#pragma once
// Note messages from a Standard MIDI File (libsmf), with times in seconds from the file's
// tempo map.
#include <cstddef>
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

// The largest MIDI file read: 8 MiB, several million events (a song's file takes kilobytes).
constexpr size_t kMaxMidiBytes = size_t{8} << 20;

// The note on and note off messages of all tracks in time order (file order at equal times).
// A note on with velocity 0 is returned as a note off. Every other message is skipped. Takes
// time in proportion to the file's size. Throws ToolError for a file of more than
// kMaxMidiBytes, one whose chunks run past its end, or one libsmf cannot read.
std::vector<MidiNote> read_midi_notes(const std::string& path);

}  // namespace tools::render
