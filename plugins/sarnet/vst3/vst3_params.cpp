#include "sarnet/vst3/vst3_params.h"

#include <cmath>
#include <string>

#include "sarnet/vst3/vst3_text.h"

namespace sarnet::vst3_params {

std::optional<uint32_t> index_of(vst3::ParamID id) noexcept { return param_index_of_clap_id(id); }

vst3::ParamID id_of(uint32_t index) noexcept { return param_clap_id(param_info(index).id); }

bool info(uint32_t index, vst3::ParameterInfo& out) noexcept {
  if (index >= kParamCount) return false;
  const ParamInfo& p = param_info(index);
  out = vst3::ParameterInfo{};
  out.id = id_of(index);
  vst3_text::to_utf16(p.name, out.title, 128);
  vst3_text::to_utf16(p.name, out.short_title, 128);
  std::string_view unit = p.unit;
  while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
  vst3_text::to_utf16(unit, out.units, 128);
  out.step_count = static_cast<int32_t>(step_count(index));
  out.default_normalized_value = to_host(index, default_normalized(index));
  out.unit_id = vst3::kRootUnitId;
  out.flags = vst3::ParameterInfo::kCanAutomate;
  if (p.kind == ParamKind::Choice) out.flags |= vst3::ParameterInfo::kIsList;
  if (p.is_bypass) out.flags |= vst3::ParameterInfo::kIsBypass;
  return true;
}

double to_host(uint32_t index, float normalized) noexcept {
  const uint32_t steps = step_count(index);
  if (steps == 0) return static_cast<double>(normalized);
  return std::round(static_cast<double>(normalized) * steps) / steps;
}

std::optional<float> from_host(double normalized) noexcept {
  if (!std::isfinite(normalized)) return std::nullopt;
  return static_cast<float>(normalized);
}

bool text_of(uint32_t index, double normalized, vst3::String128 out) {
  const auto n = from_host(normalized);
  if (index >= kParamCount || out == nullptr || !n) return false;
  vst3_text::to_utf16(value_to_text(index, *n), out, 128);
  return true;
}

std::optional<double> value_of(uint32_t index, const vst3::char16* text) {
  if (index >= kParamCount || text == nullptr) return std::nullopt;
  const std::optional<float> n = text_to_normalized(index, vst3_text::to_utf8(text, 128));
  if (!n) return std::nullopt;
  return to_host(index, *n);
}

}  // namespace sarnet::vst3_params
