#include "sarnet-render/param_args.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "sarnet-render/tool_error.h"
#include "sarnet/params.h"

namespace tools::render {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The README prints negative values with the minus sign U+2212; users copy them.
std::string with_ascii_minus(std::string s) {
  static const std::string kMinusSign = "\u2212";
  for (size_t at = s.find(kMinusSign); at != std::string::npos; at = s.find(kMinusSign, at)) s.replace(at, kMinusSign.size(), "-");
  return s;
}

// Every trailing copy of the unit, in any letter case, with or without a space before it.
std::string without_unit(std::string text, std::string_view unit) {
  const std::string u = lower(trim(std::string(unit)));
  if (u.empty()) return text;
  while (text.size() >= u.size() && lower(text.substr(text.size() - u.size())) == u) text = trim(text.substr(0, text.size() - u.size()));
  return text;
}

std::string without_plus(const std::string& s) { return !s.empty() && s[0] == '+' ? s.substr(1) : s; }

std::optional<double> parse_number(const std::string& text) {
  const std::string s = without_plus(text);
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// What a user may type for this parameter: its string id, or its display name when the id is
// not known.
std::string handle_of(const ParamEntry& p) {
  const std::string id = string_id_of(p);
  return id.empty() ? "\"" + p.name + "\"" : id;
}

const ParamEntry* find_param(const std::vector<ParamEntry>& params, const std::string& key) {
  const clap_id hashed = sarnet::param_clap_id(key);
  for (const auto& p : params) {
    if (p.id == hashed) return &p;
  }
  const std::string wanted = lower(key);
  for (const auto& p : params) {
    if (lower(p.name) == wanted) return &p;
  }
  return nullptr;
}

std::vector<std::string> choices_of(const HostedPlugin& plugin, const ParamEntry& p) {
  std::vector<std::string> out;
  for (int k = 0; k <= static_cast<int>(p.max); ++k) out.push_back(plugin.value_to_text(p.id, k));
  return out;
}

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : separator) + s;
  return out;
}

ParamSetting resolve_one(const HostedPlugin& plugin, const std::vector<ParamEntry>& params, const ParamRequest& r,
                         std::vector<std::string>& warnings) {
  const ParamEntry* p = find_param(params, r.key);
  if (p == nullptr) {
    std::string valid;
    for (const auto& q : params) valid += (valid.empty() ? "" : ", ") + handle_of(q);
    throw ToolError("unknown parameter '" + r.key + "'; valid ids: " + (valid.empty() ? "(the plug-in has none)" : valid));
  }
  const std::string label = handle_of(*p) + " (" + p->name + ")";
  const std::string refused = "'" + r.text + "' is not a value for " + label;
  const std::string range = range_text(plugin, *p);
  const std::string give = "; give a value from " + range + " (default " + plugin.value_to_text(p->id, p->def) + ")";
  std::string text = trim(with_ascii_minus(r.text));
  std::optional<double> asked;  // the number typed, where the parameter has a numeric range

  const auto index = sarnet::param_index_of_clap_id(p->id);
  if (index) {
    const sarnet::ParamInfo& info = sarnet::param_info(*index);
    switch (info.kind) {
      case sarnet::ParamKind::Switch: {
        // The plug-in reads every text it does not know as Off; a typo must not do that here.
        const std::string l = lower(text);
        if (l != "on" && l != "true" && l != "off" && l != "false") {
          throw ToolError(refused + "; a switch is On or Off (true and false work too)");
        }
        text = l == "on" || l == "true" ? "On" : "Off";
        break;
      }
      case sarnet::ParamKind::Choice: {
        const auto choices = choices_of(plugin, *p);
        const auto match = std::find_if(choices.begin(), choices.end(), [&](const std::string& c) { return lower(c) == lower(text); });
        if (match == choices.end()) throw ToolError(refused + "; the choices are " + joined(choices, ", "));
        text = *match;
        break;
      }
      case sarnet::ParamKind::Continuous:
        text = without_unit(text, info.unit);
        asked = parse_number(text);
        if (!asked) throw ToolError(refused + ": not a number" + give);
        text = without_plus(text);
        break;
      case sarnet::ParamKind::Integer:
        // Note names go to the plug-in as typed; numbers must be whole.
        if (const auto v = parse_number(text)) {
          if (*v != std::floor(*v)) throw ToolError(refused + ": not a whole number" + give);
          asked = v;
          text = without_plus(text);
        }
        break;
    }
    if (asked && (*asked < info.min || *asked > info.max)) {
      const auto value = plugin.text_to_value(p->id, text);
      if (!value) throw ToolError(refused + give);
      warnings.push_back(r.key + "=" + r.text + " is out of range (" + range + "): " + plugin.value_to_text(p->id, *value) +
                         " used");
      return {p->id, *value};
    }
  }
  const auto value = plugin.text_to_value(p->id, text);
  if (!value) throw ToolError(refused + give);
  return {p->id, *value};
}

}  // namespace

ParamRequest parse_param_request(const std::string& arg) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos || eq == 0) {
    throw UsageError("--set takes ID=TEXT (as in split=80 or mode=Enhance), not '" + arg + "'");
  }
  return {trim(arg.substr(0, eq)), arg.substr(eq + 1)};
}

std::string string_id_of(const ParamEntry& param) {
  const auto index = sarnet::param_index_of_clap_id(param.id);
  return index ? std::string(sarnet::param_info(*index).id) : std::string();
}

std::vector<ParamSetting> resolve_params(const HostedPlugin& plugin, const std::vector<ParamRequest>& requests,
                                         std::vector<std::string>& warnings) {
  const auto params = plugin.params();
  std::vector<ParamSetting> out;
  for (const auto& r : requests) out.push_back(resolve_one(plugin, params, r, warnings));
  return out;
}

std::string range_text(const HostedPlugin& plugin, const ParamEntry& param) {
  const auto index = sarnet::param_index_of_clap_id(param.id);
  const bool listed = index && (sarnet::param_info(*index).kind == sarnet::ParamKind::Choice ||
                                sarnet::param_info(*index).kind == sarnet::ParamKind::Switch);
  if (listed) return joined(choices_of(plugin, param), " | ");
  return plugin.value_to_text(param.id, param.min) + " to " + plugin.value_to_text(param.id, param.max);
}

double value_after(const ParamEntry& param, const std::vector<ParamSetting>& settings) {
  for (auto s = settings.rbegin(); s != settings.rend(); ++s) {
    if (s->id == param.id) return s->value;
  }
  return param.def;
}

}  // namespace tools::render
