#include "sarnet/host/param_wire.h"

#include <cmath>
#include <cstring>
#include <string>

#include "sarnet/host/clap_tables.h"

namespace sarnet {

double wire_span(uint32_t index) noexcept {
  const uint32_t steps = step_count(index);
  return steps > 0 ? static_cast<double>(steps) : 1.0;
}

double to_wire(uint32_t index, float normalized) noexcept {
  const double v = static_cast<double>(normalized) * wire_span(index);
  // Stepped values are whole steps; rounding removes the float error of the normalization.
  return step_count(index) > 0 ? std::round(v) : v;
}

float from_wire(uint32_t index, double value) noexcept { return static_cast<float>(value / wire_span(index)); }

bool param_wire_info(uint32_t index, clap_param_info_t& out) noexcept {
  if (index >= kParamCount) return false;
  const ParamInfo& p = param_info(index);
  out = clap_param_info_t{};
  out.id = param_clap_id(p.id);
  out.flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
  if (step_count(index) > 0) out.flags |= CLAP_PARAM_IS_STEPPED;
  if (p.is_bypass) out.flags |= CLAP_PARAM_IS_BYPASS;
  out.cookie = nullptr;
  copy_text(out.name, CLAP_NAME_SIZE, p.name);
  copy_text(out.module, CLAP_PATH_SIZE, "");
  out.min_value = 0.0;
  out.max_value = wire_span(index);
  out.default_value = to_wire(index, default_normalized(index));
  return true;
}

bool wire_value_to_text(uint32_t index, double value, char* out, uint32_t capacity) {
  if (index >= kParamCount || out == nullptr || capacity == 0 || !std::isfinite(value)) return false;
  const std::string text = value_to_text(index, from_wire(index, value));
  if (text.size() + 1 > capacity) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

std::optional<double> wire_text_to_value(uint32_t index, const char* text) {
  if (index >= kParamCount || text == nullptr) return std::nullopt;
  const std::optional<float> n = text_to_normalized(index, text);
  if (!n) return std::nullopt;
  return to_wire(index, *n);
}

}  // namespace sarnet
