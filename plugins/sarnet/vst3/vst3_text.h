#pragma once
// Texts across the VST 3 ABI: the plug-in's UTF-8 as UTF-16 (String128 and the factory's wide
// fields) and back, and bounded copies into the ABI's fixed char arrays.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/vst3/base.h"

namespace sarnet::vst3_text {

// UTF-8 into a terminated UTF-16 array of `capacity` units, cut at a whole character when it
// does not fit. Malformed UTF-8 bytes become U+FFFD.
void to_utf16(std::string_view utf8, vst3::char16* out, uint32_t capacity) noexcept;
// A terminated UTF-16 text (at most max_units read) as UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8(const vst3::char16* text, uint32_t max_units);
// A terminated copy into a fixed char array, cut to fit.
void copy(std::string_view text, char* out, uint32_t capacity) noexcept;

}  // namespace sarnet::vst3_text
