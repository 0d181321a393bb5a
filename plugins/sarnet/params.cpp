/*
 * Holds the parameter table, converts values between plain, normalized and text form, and keeps
 * the current values in atomics. SarnetParams stores a plain base and a normalized modulation
 * offset per parameter; plain combines the two, and settings gathers the results into one
 * core::Settings record. An editor change goes through begin_gesture, set_from_editor and
 * end_gesture, which also tell the sink when one is attached. The text functions and
 * set_normalized share the same mapping, so their clamping and rounding follow the table.
 */
#include "sarnet/params.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/dsp/pitch/pitch.h"

namespace sarnet {
namespace {

using common::dsp::round_half_away;

// A variant's position is its plain value, and settings compares that value with 1 and 2, so
// reordering these would change what a stored value means.
constexpr ChoiceVariant kSources[] = {{"Audio", "audio"}, {"MIDI", "midi"}, {"Note", "note"}};
constexpr ChoiceVariant kModes[] = {{"Replace", "replace"}, {"Enhance", "enhance"}};
// Key lock's choices are the scales themselves, by their shown names and saved ids.
constexpr auto kScaleVariants = [] {
  std::array<ChoiceVariant, common::dsp::kScaleCount> v{};
  for (size_t i = 0; i < v.size(); ++i) v[i] = {common::dsp::kScales[i].name, common::dsp::kScales[i].id};
  return v;
}();

// The defaults are the engine's: a fresh parameter set builds exactly core::Settings{}.
constexpr core::Settings kDefault{};
constexpr float as_plain(bool b) { return b ? 1.0f : 0.0f; }
template <class E>
constexpr float as_plain(E e) {
  return static_cast<float>(e);
}

constexpr ParamKind C = ParamKind::Continuous;
constexpr ParamKind I = ParamKind::Integer;
constexpr ParamKind K = ParamKind::Choice;
constexpr ParamKind S = ParamKind::Switch;

// Rows are looked up by index constants such as kLevel, so their order must follow those
// constants. Each row gives id, name, kind, minimum, maximum, default, skew, unit, variants and
// the bypass mark. For a choice the maximum must be the number of variants less one, since it
// bounds the index into them.
const std::array<ParamInfo, kParamCount> kParams{{
    {"source", "Pitch source", K, 0, 2, as_plain(kDefault.source), 1, "", kSources, false},
    {"note", "Note", I, 12, 72, as_plain(kDefault.pitch.note), 1, "", {}, false},
    {"scale", "Key lock", K, 0, 3, as_plain(kDefault.pitch.scale), 1, "", kScaleVariants, false},
    {"bends", "Follow bends", S, 0, 1, as_plain(kDefault.pitch.bends), 1, "", {}, false},
    {"mode", "Mode", K, 0, 1, as_plain(kDefault.mode), 1, "", kModes, false},
    {"level", "Sub level", C, -30, 0, kDefault.level, 1, " dBFS", {}, false},
    {"split", "Split", C, 40, 200, kDefault.split, 0.5f, " Hz", {}, false},
    {"dynamics", "Dynamics", C, 0, 100, kDefault.dynamics, 1, " %", {}, false},
    {"drive", "Drive", C, 0, 100, kDefault.drive, 1, " %", {}, false},
    {"ghost", "Ghost", C, 0, 100, kDefault.ghost, 1, " %", {}, false},
    {"ghost_from", "Ghost from", C, 150, 600, kDefault.ghost_from, 0.5f, " Hz", {}, false},
    {"octave", "Octave", I, -2, 1, as_plain(kDefault.octave), 1, "", {}, false},
    {"glide", "Glide", C, 0, 200, kDefault.glide, 1, " ms", {}, false},
    {"phase", "Phase", C, 0, 360, kDefault.phase, 1, "\u00b0", {}, false},
    {"gate", "Gate", C, -60, -20, kDefault.gate, 1, " dB", {}, false},
    {"keep", "Keep", C, 0, 100, kDefault.keep, 1, " %", {}, false},
    {"output", "Output", C, -12, 12, kDefault.output, 1, " dB", {}, false},
    {"retrigger", "Retrigger", S, 0, 1, as_plain(kDefault.retrigger), 1, "", {}, false},
    {"snap", "Snap to semitone", S, 0, 1, as_plain(kDefault.snap), 1, "", {}, false},
    {"bypass", "Bypass", S, 0, 1, as_plain(kDefault.bypass), 1, "", {}, true},
    {"kick_lock", "Kick lock", S, 0, 1, as_plain(kDefault.kick_lock), 1, "", {}, false},
    {"kick_duck", "Kick duck", C, 0, 24, kDefault.kick_duck, 1, " dB", {}, false},
    {"kick_release", "Kick release", C, 10, 300, kDefault.kick_release, 1, " ms", {}, false},
    {"kick_offset", "Kick offset", C, -30, 30, kDefault.kick_offset, 1, " ms", {}, false},
}};

float clamp01(float n) { return std::isnan(n) ? 0.0f : std::clamp(n, 0.0f, 1.0f); }

// Shortest decimal text that reads back to the same float32, no exponent.
std::string float_text(float v) {
  if (v == 0.0f) v = 0.0f;  // no "-0"
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Decimal float32 with optional sign, decimals and exponent; nothing else.
std::optional<float> parse_float(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty() || t.front() == '+') return std::nullopt;
  const char* end = t.data() + t.size();
  float v = 0.0f;
  const auto r = std::from_chars(t.data(), end, v, std::chars_format::general);
  // The pointer test refuses trailing text, as in 12x, and the finite test is needed because
  // from_chars also reads inf and nan.
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int32_t> parse_int(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty() || t.front() == '+') return std::nullopt;
  const char* end = t.data() + t.size();
  int32_t v = 0;
  const auto r = std::from_chars(t.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return v;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lo = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lo(a[i]) != lo(b[i])) return false;
  }
  return true;
}

int32_t index_of(float plain) { return round_half_away(plain); }

}  // namespace

// An index out of range reads row 0, the pitch source, so the reference is always valid; callers
// that must refuse such an index check it themselves.
const ParamInfo& param_info(uint32_t index) noexcept { return kParams[index < kParamCount ? index : 0]; }

// A base-31 hash of the id, wrapping at 32 bits: "note" gives 3387378. The host knows the
// parameter by this number, so renaming an id makes it a different parameter there. Clearing the
// top bit keeps the result from equalling CLAP_INVALID_ID, which has all bits set.
uint32_t param_clap_id(std::string_view id) noexcept {
  uint32_t h = 0;
  for (unsigned char b : id) h = h * 31u + b;
  return h & 0x7fffffffu;
}

std::optional<uint32_t> param_index_of_clap_id(uint32_t clap_id) noexcept {
  for (uint32_t i = 0; i < kParamCount; ++i)
    if (param_clap_id(kParams[i].id) == clap_id) return i;
  return std::nullopt;
}

std::optional<uint32_t> param_index_of(std::string_view id) noexcept {
  for (uint32_t i = 0; i < kParamCount; ++i)
    if (kParams[i].id == id) return i;
  return std::nullopt;
}

uint32_t step_count(uint32_t index) noexcept {
  const ParamInfo& p = param_info(index);
  // Counts intervals, not values: octave runs from -2 to 1, which is 3 steps for 4 values. A
  // continuous parameter gives 0, which is_stepped and the host scaling take as not stepped.
  return p.kind == ParamKind::Continuous ? 0u : static_cast<uint32_t>(p.max - p.min);
}

bool is_stepped(uint32_t index) noexcept { return step_count(index) > 0; }

// The mapping is computed in double precision, so that normalize and denormalize are inverse
// to within one float step; text_to_normalized removes the last step (see exact_normalized).
float normalize(uint32_t index, float plain) noexcept {
  const ParamInfo& p = param_info(index);
  if (p.kind == ParamKind::Switch) return plain > 0.5f ? 1.0f : 0.0f;
  if (std::isnan(plain)) return 0.0f;
  const double lo = static_cast<double>(p.min);
  const double x = (static_cast<double>(std::clamp(plain, p.min, p.max)) - lo) / (static_cast<double>(p.max) - lo);
  // A skew of 0.5 gives the low end more room: a split of 120 Hz is halfway from 40 to 200, and
  // its normalized value is the square root of 0.5, about 0.707.
  return static_cast<float>(p.skew == 1.0f ? x : std::pow(x, static_cast<double>(p.skew)));
}

float denormalize(uint32_t index, float normalized) noexcept {
  const ParamInfo& p = param_info(index);
  const float n = clamp01(normalized);
  switch (p.kind) {
    case ParamKind::Continuous: {
      // Linear ranges in float, as they always were: whole numbers such as -12 dBFS come out
      // exactly. The square-root scale in double, so its inverse is within one float step.
      if (p.skew == 1.0f) return p.min + n * (p.max - p.min);
      const double lo = static_cast<double>(p.min);
      const double span = static_cast<double>(p.max) - lo;
      // Undoes the power in normalize: a split at 0.5 is squared to 0.25, so 40 + 160 x 0.25 gives
      // 80 Hz.
      const double shaped = std::pow(static_cast<double>(n), 1.0 / static_cast<double>(p.skew));
      return std::clamp(static_cast<float>(lo + span * shaped), p.min, p.max);
    }
    case ParamKind::Switch:
      return n > 0.5f ? 1.0f : 0.0f;
    default:
      // Counts whole steps up from the minimum: octave at 0.6 is 1.8 steps, rounded to 2, which
      // gives 0.
      return p.min + static_cast<float>(round_half_away(n * (p.max - p.min)));
  }
}

// A continuous value's normalized form whose denormalized value is the plain value itself when
// one exists within a few float steps: a text the plug-in wrote then reads back to the value it
// came from, and value -> text -> value -> text is stable, as host validators check.
float exact_normalized(uint32_t index, float plain) noexcept {
  const ParamInfo& p = param_info(index);
  const float target = std::clamp(plain, p.min, p.max);
  const float n = normalize(index, target);
  if (denormalize(index, n) == target) return n;
  float below = n;
  float above = n;
  // Searches outwards on both sides one float step at a time, so the nearest match wins. The
  // targets 0 and 1 keep the candidates within the normalized range, and after 8 steps without a
  // match the first estimate is returned.
  for (int k = 0; k < 8; ++k) {
    below = std::nextafter(below, 0.0f);
    above = std::nextafter(above, 1.0f);
    if (denormalize(index, below) == target) return below;
    if (denormalize(index, above) == target) return above;
  }
  return n;
}

float default_normalized(uint32_t index) noexcept { return normalize(index, param_info(index).def); }

std::string value_to_text(uint32_t index, float normalized) {
  const ParamInfo& p = param_info(index);
  const float plain = denormalize(index, normalized);
  switch (p.kind) {
    case ParamKind::Continuous:
      return float_text(plain) + std::string(p.unit);
    case ParamKind::Switch:
      return clamp01(normalized) > 0.5f ? "On" : "Off";
    case ParamKind::Choice:
      return std::string(p.variants[static_cast<size_t>(index_of(plain))].name);
    case ParamKind::Integer:
      if (index == kNote) return common::dsp::note_name(index_of(plain));
      return std::to_string(index_of(plain));
  }
  return {};
}

std::optional<float> text_to_normalized(uint32_t index, std::string_view text) {
  const ParamInfo& p = param_info(index);
  text = common::dsp::trim_white_space(text);
  switch (p.kind) {
    case ParamKind::Continuous: {
      // Every unit but the degree sign starts with a space, so "-6 dB" loses its unit and parses
      // as -6, while "-6dB" is refused. The loop also removes a unit that appears more than once.
      if (!p.unit.empty())
        while (text.ends_with(p.unit)) text.remove_suffix(p.unit.size());
      const auto v = parse_float(text);
      if (!v) return std::nullopt;
      return exact_normalized(index, *v);
    }
    case ParamKind::Switch:
      // No text is refused here: whatever is not "on" or "true" reads as Off.
      return (iequals(text, "on") || iequals(text, "true")) ? 1.0f : 0.0f;
    case ParamKind::Choice:
      for (size_t k = 0; k < p.variants.size(); ++k)
        if (p.variants[k].name == text) return normalize(index, static_cast<float>(k));
      return std::nullopt;
    case ParamKind::Integer: {
      if (index == kNote) {
        const auto n = common::dsp::parse_note_name(text);
        // A note outside the range is refused, whereas the other integers are clamped: an octave
        // of 5 becomes 1.
        if (!n || *n < common::dsp::kMinNote || *n > common::dsp::kMaxNote) return std::nullopt;
        return normalize(index, static_cast<float>(*n));
      }
      const auto v = parse_int(text);
      if (!v) return std::nullopt;
      return normalize(index, static_cast<float>(*v));  // clamped into the range
    }
  }
  return std::nullopt;
}

SarnetParams::SarnetParams() noexcept {
  for (uint32_t i = 0; i < kParamCount; ++i) {
    base_[i].store(kParams[i].def);
    mod_[i].store(0.0f);
  }
}

float SarnetParams::base_plain(uint32_t i) const noexcept {
  return base_[i < kParamCount ? i : 0].load(std::memory_order_relaxed);
}

float SarnetParams::plain(uint32_t i) const noexcept {
  if (i >= kParamCount) return 0.0f;
  const float m = mod_[i].load(std::memory_order_relaxed);
  if (m == 0.0f) return base_plain(i);
  // The offset is added in normalized units and denormalize clamps the sum: a level of -12 is 0.6,
  // and an offset of 0.25 makes it 0.85, about -4.5 dBFS. The base is untouched, so its value
  // returns once the offset is back at 0.
  return denormalize(i, normalized(i) + m);
}

float SarnetParams::normalized(uint32_t i) const noexcept { return normalize(i, base_plain(i)); }

void SarnetParams::set_normalized(uint32_t i, float n) noexcept {
  if (i < kParamCount) base_[i].store(denormalize(i, n), std::memory_order_relaxed);
}

// Stores the value as given, without clamping it or rounding it to a step; set_normalized does
// both through denormalize.
void SarnetParams::set_plain(uint32_t i, float v) noexcept {
  if (i < kParamCount) base_[i].store(v, std::memory_order_relaxed);
}

void SarnetParams::set_modulation(uint32_t i, float amount) noexcept {
  if (i < kParamCount) mod_[i].store(std::isfinite(amount) ? amount : 0.0f, std::memory_order_relaxed);
}

float SarnetParams::modulation(uint32_t i) const noexcept {
  return i < kParamCount ? mod_[i].load(std::memory_order_relaxed) : 0.0f;
}

// Each field comes from its own relaxed loads, so a change made meanwhile on another thread can
// show in some fields and not in others.
core::Settings SarnetParams::settings() const noexcept {
  core::Settings s;
  s.level = plain(kLevel);
  s.split = plain(kSplit);
  s.dynamics = plain(kDynamics);
  s.drive = plain(kDrive);
  s.ghost = plain(kGhost);
  s.ghost_from = plain(kGhostFrom);
  s.octave = index_of(plain(kOctave));
  s.glide = plain(kGlide);
  s.phase = plain(kPhase);
  s.gate = plain(kGate);
  s.keep = plain(kKeep);
  s.output = plain(kOutput);
  s.kick_duck = plain(kKickDuck);
  s.kick_release = plain(kKickRelease);
  s.kick_offset = plain(kKickOffset);
  const int32_t source = index_of(plain(kSource));
  // An index other than 1 or 2 falls back to Audio; set_plain can store values outside the table's
  // range.
  s.source = source == 1 ? core::Source::Midi : source == 2 ? core::Source::Note : core::Source::Audio;
  s.pitch.bends = plain(kBends) > 0.5f;
  const int32_t scale = index_of(plain(kScale));
  s.pitch.scale = (scale >= 0 && scale <= 3) ? static_cast<core::Scale>(scale) : core::Scale::Free;
  // Clamped before the narrowing to eight bits, where -1 would wrap to 255.
  s.pitch.note = static_cast<uint8_t>(std::clamp(index_of(plain(kNote)), 12, 72));
  s.mode = index_of(plain(kMode)) == 1 ? core::Mode::Enhance : core::Mode::Replace;
  s.retrigger = plain(kRetrigger) > 0.5f;
  s.snap = plain(kSnap) > 0.5f;
  s.bypass = plain(kBypass) > 0.5f;
  s.kick_lock = plain(kKickLock) > 0.5f;
  return s;
}

void SarnetParams::begin_gesture(uint32_t i) noexcept {
  if (auto* sink = sink_.load(); sink && i < kParamCount) sink->gesture_begin(i);
}

// The value is stored first, so the change holds even with no sink attached; the sink gets the
// clamped normalized value, not rounded to a step.
void SarnetParams::set_from_editor(uint32_t i, float n) noexcept {
  if (i >= kParamCount) return;
  set_normalized(i, n);
  if (auto* sink = sink_.load()) sink->gesture_value(i, clamp01(n));
}

void SarnetParams::end_gesture(uint32_t i) noexcept {
  if (auto* sink = sink_.load(); sink && i < kParamCount) sink->gesture_end(i);
}

}  // namespace sarnet
