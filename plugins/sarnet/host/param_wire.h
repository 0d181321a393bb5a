#pragma once
// Parameters as the host sees them. The host never sees plain values: a continuous parameter
// travels as its normalized value in 0..1, a stepped one (integer, choice, switch) as
// normalized x step count, so it moves in whole steps. The same scaling applies both ways.
#include <cstdint>
#include <optional>

#include "common/clap/ext/params.h"
#include "sarnet/params.h"

namespace sarnet {

// The host-unit span of parameter index: its step count, or 1 for a continuous parameter.
double wire_span(uint32_t index) noexcept;
double to_wire(uint32_t index, float normalized) noexcept;
float from_wire(uint32_t index, double value) noexcept;

bool param_wire_info(uint32_t index, clap_param_info_t& out) noexcept;

// Text of a host value, written null-terminated into out; false when it does not fit.
bool wire_value_to_text(uint32_t index, double value, char* out, uint32_t capacity);
std::optional<double> wire_text_to_value(uint32_t index, const char* text);

}  // namespace sarnet
