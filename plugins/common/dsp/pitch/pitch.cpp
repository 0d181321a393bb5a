#include "common/dsp/pitch/pitch.h"

#include <cmath>
#include <limits>

namespace common::dsp {
namespace {

// Unicode White_Space characters, as UTF-8 sequences.
constexpr std::string_view kUnicodeSpaces[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                               "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
                                               "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};

bool strip_space_front(std::string_view& s) {
  if (s.empty()) return false;
  const char c = s.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) {
    s.remove_prefix(1);
    return true;
  }
  for (auto sp : kUnicodeSpaces)
    if (s.starts_with(sp)) {
      s.remove_prefix(sp.size());
      return true;
    }
  return false;
}

bool strip_space_back(std::string_view& s) {
  if (s.empty()) return false;
  const char c = s.back();
  if (c == ' ' || (c >= '\t' && c <= '\r')) {
    s.remove_suffix(1);
    return true;
  }
  for (auto sp : kUnicodeSpaces)
    if (s.ends_with(sp)) {
      s.remove_suffix(sp.size());
      return true;
    }
  return false;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<int> pitch_class_of(std::string_view name) {
  if (name.empty() || name.size() > 2) return std::nullopt;
  int base;
  switch (lower(name[0])) {
    case 'c':
      base = 0;
      break;
    case 'd':
      base = 2;
      break;
    case 'e':
      base = 4;
      break;
    case 'f':
      base = 5;
      break;
    case 'g':
      base = 7;
      break;
    case 'a':
      base = 9;
      break;
    case 'b':
      base = 11;
      break;
    default:
      return std::nullopt;
  }
  if (name.size() == 1) return base;
  const char acc = name[1];
  if (acc == '#') {
    if (base == 4 || base == 11) return std::nullopt;  // E#, B#
    return base + 1;
  }
  if (acc == 'b' || acc == 'B') {
    if (base == 0 || base == 5) return std::nullopt;  // Cb, Fb
    return base - 1;
  }
  return std::nullopt;
}

}  // namespace

std::string_view trim(std::string_view s);

const ScaleInfo& scale_info(Scale s) noexcept {
  const auto i = static_cast<size_t>(s);
  return kScales[i < kScales.size() ? i : 0];
}

bool scale_allows(Scale s, int pc_from_root) noexcept {
  const int pc = ((pc_from_root % 12) + 12) % 12;
  return (scale_info(s).allowed_mask >> pc) & 1u;
}

const char* validate(const Pitch& p) noexcept {
  if (p.note < kMinNote || p.note > kMaxNote) return "Note out of range";
  return nullptr;
}

float note_to_hz(float note) noexcept { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

float hz_to_note(float hz) noexcept { return 12.0f * std::log2(std::fmax(hz, 0.001f) / 440.0f) + 69.0f; }

float snapped_bend(float semitone, float p) noexcept {
  return std::fabs(p - semitone) < 0.5f + kSnapHysteresis ? semitone : std::round(p);
}

int32_t round_half_away(float x) noexcept {
  if (std::isnan(x)) return 0;
  const float r = std::round(x);  // std::round rounds halves away from zero
  if (r >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

std::string note_name(int note) {
  const int n = note < 0 ? 0 : (note > 127 ? 127 : note);
  return std::string(kPitchClassNames[static_cast<size_t>(n % 12)]) + std::to_string(n / 12 - 1);
}

std::string_view trim_white_space(std::string_view text) noexcept {
  while (strip_space_front(text)) {
  }
  while (strip_space_back(text)) {
  }
  return text;
}

std::optional<int> parse_note_name(std::string_view text) {
  text = trim_white_space(text);
  size_t split = 0;
  while (split < text.size() && !(text[split] >= '0' && text[split] <= '9') && text[split] != '-') ++split;
  if (split == text.size() || split == 0) return std::nullopt;
  const auto pc = pitch_class_of(text.substr(0, split));
  if (!pc) return std::nullopt;

  std::string_view oct = text.substr(split);
  bool negative = false;
  if (oct.front() == '-') {
    negative = true;
    oct.remove_prefix(1);
  }
  if (oct.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : oct) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > (negative ? 2147483648LL : 2147483647LL)) return std::nullopt;  // int32 overflow
  }
  if (negative) value = -value;
  const int64_t n = *pc + 12 * (value + 1);  // 64-bit: cannot overflow for any int32 octave
  if (n < 0 || n > 127) return std::nullopt;
  return static_cast<int>(n);
}

}  // namespace common::dsp
