#include "sarnet-render/param_args.h"

#include <algorithm>
#include <cctype>

#include "sarnet-render/tool_error.h"
#include "sarnet/params.h"

namespace tools::render {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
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

}  // namespace

ParamRequest parse_param_request(const std::string& arg) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos || eq == 0) {
    throw ToolError("--set takes ID=TEXT (as in split=80 or mode=Enhance), not '" + arg + "'");
  }
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

std::string string_id_of(const ParamEntry& param) {
  for (uint32_t i = 0; i < sarnet::kParamCount; ++i) {
    const auto id = sarnet::param_info(i).id;
    if (sarnet::param_clap_id(id) == param.id) return std::string(id);
  }
  return {};
}

std::vector<ParamSetting> resolve_params(const HostedPlugin& plugin, const std::vector<ParamRequest>& requests) {
  const auto params = plugin.params();
  std::vector<ParamSetting> out;
  for (const auto& r : requests) {
    const ParamEntry* p = find_param(params, r.key);
    if (p == nullptr) {
      std::string valid;
      for (const auto& q : params) valid += (valid.empty() ? "" : ", ") + handle_of(q);
      throw ToolError("unknown parameter '" + r.key + "'; valid ids: " + (valid.empty() ? "(the plug-in has none)" : valid));
    }
    const auto value = plugin.text_to_value(p->id, r.text);
    if (!value) {
      throw ToolError("'" + r.text + "' is not a valid value for " + handle_of(*p) + " (" + p->name +
                      "); its default reads '" + plugin.value_to_text(p->id, p->def) + "'");
    }
    out.push_back({p->id, *value});
  }
  return out;
}

}  // namespace tools::render
