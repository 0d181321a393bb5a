#pragma once
// Musical pitch vocabulary shared by the engine, the tracker, the parameters and the editor:
// MIDI note numbers (69 = A4 = 440 Hz), note names, the key-lock scales and the Pitch record.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace common::dsp {

// Where the played note comes from.
enum class Source : uint8_t { Audio = 0, Midi = 1, Note = 2 };

// Key lock: which pitch classes (relative to the root) a detected note may snap to.
enum class Scale : uint8_t { Free = 0, Minor = 1, Major = 2, Root = 3 };
inline constexpr int kScaleCount = 4;

struct ScaleInfo {
  std::string_view id;    // saved in the state ("free", "minor", ...)
  std::string_view name;  // shown to the user ("Off", "Minor", ...)
  uint16_t allowed_mask;  // bit k set: pitch class k above the root is allowed
};

// Bit k set for every pitch class k in `classes`.
constexpr uint16_t pitch_class_mask(std::initializer_list<int> classes) {
  uint16_t m = 0;
  for (int c : classes) m = static_cast<uint16_t>(m | (1u << c));
  return m;
}

// Every scale's saved id, shown name and pitch classes, in Scale order: the one table the
// tracker, the parameter texts and the saved state read.
inline constexpr std::array<ScaleInfo, kScaleCount> kScales{{
    {"free", "Off", 0x0fff},
    {"minor", "Minor", pitch_class_mask({0, 2, 3, 5, 7, 8, 10})},
    {"major", "Major", pitch_class_mask({0, 2, 4, 5, 7, 9, 11})},
    {"root", "Root only", pitch_class_mask({0})},
}};
const ScaleInfo& scale_info(Scale s) noexcept;
// True when pitch class `pc_from_root` (0..11) belongs to the scale.
bool scale_allows(Scale s, int pc_from_root) noexcept;

// The names of the twelve pitch classes from C, as note names and the editor's key row show them.
inline constexpr std::array<const char*, 12> kPitchClassNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                              "F#", "G",  "G#", "A",  "A#", "B"};

inline constexpr uint8_t kMinNote = 12;
inline constexpr uint8_t kMaxNote = 72;

// The pitch-following settings: Follow bends, key lock, and the fixed note / key-lock root.
struct Pitch {
  bool bends = false;
  Scale scale = Scale::Free;
  uint8_t note = 29;  // F1

  friend bool operator==(const Pitch&, const Pitch&) = default;
};
// nullptr when valid, else "Note out of range".
const char* validate(const Pitch& p) noexcept;

// f = 440 * 2^((n - 69) / 12)
float note_to_hz(float note) noexcept;
// n = 12 * log2(max(f, 0.001) / 440) + 69
float hz_to_note(float hz) noexcept;

// "F1", "C#3", "C-1": sharps only, octave n div 12 - 1. n is clamped to 0..127.
std::string note_name(int note);
// Parses "F1", "f1", " Gb2 ", "C-1"; nullopt for anything else or a note outside 0..127.
std::optional<int> parse_note_name(std::string_view text);

// Removes white space (as Unicode defines it) at both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text) noexcept;

// Round to the nearest integer, halves away from zero, saturating to int32.
int32_t round_half_away(float x) noexcept;

// With Snap on, a held note moves to another semitone only when a bend lies this much beyond
// the half-semitone boundary, so vibrato around a boundary cannot flap between two notes.
inline constexpr float kSnapHysteresis = 0.15f;
// The semitone a snapped note on `semitone` plays after a bend to `p`.
float snapped_bend(float semitone, float p) noexcept;

}  // namespace common::dsp
