#pragma once
// Parameters as a VST 3 host sees them. The host's normalized value is the parameter set's own
// (0..1 by each parameter's range rule), a stepped parameter moving in 1 / step count; ids are
// the same 31-bit hashes of the string ids the CLAP module uses, and the texts both ways are
// the parameter set's, unit included, as every format shows them.
#include <cstdint>
#include <optional>

#include "common/vst3/controller.h"
#include "sarnet/params.h"

namespace sarnet::vst3_params {

std::optional<uint32_t> index_of(vst3::ParamID id) noexcept;
vst3::ParamID id_of(uint32_t index) noexcept;

// Name, unit, step count, default and flags (automatable; a choice is a list; Bypass is the
// host's bypass). False for an index out of range.
bool info(uint32_t index, vst3::ParameterInfo& out) noexcept;

// A parameter-set value as the host reads it: a stepped one exactly on its step.
double to_host(uint32_t index, float normalized) noexcept;
// A host value as the parameter set takes it; a value that is not finite gives nothing.
std::optional<float> from_host(double normalized) noexcept;

// The text for a host value; false for a value that is not finite. Throws only std::bad_alloc.
bool text_of(uint32_t index, double normalized, vst3::String128 out);
// The host value for what a user typed; nothing when the text is refused.
std::optional<double> value_of(uint32_t index, const vst3::char16* text);

}  // namespace sarnet::vst3_params
