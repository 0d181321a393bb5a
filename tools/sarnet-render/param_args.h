#pragma once
// Parameter settings from the command line ("split=80", "mode=Enhance"). The parameter is found
// by its string id or display name; the text is checked here, on the tool's side, against the
// parameter's kind and range, and then converted by the plug-in itself.
#include <string>
#include <vector>

#include "sarnet-render/hosted_plugin.h"
#include "sarnet-render/render.h"

namespace tools::render {

struct ParamRequest {
  std::string key;   // string id or display name
  std::string text;  // as typed
};

// Splits "key=text" at the first '='. Throws UsageError when there is no '=' or no key.
ParamRequest parse_param_request(const std::string& arg);

// The parameter's string id when the plug-in is Sarnet and the CLAP id is the hash of one of
// its string ids; empty otherwise.
std::string string_id_of(const ParamEntry& param);

// Each request as a value in host units, in order. Besides what the plug-in accepts, choice
// names match in any letter case, switches take On, Off, true or false in any letter case,
// numbers may carry their unit with or without a space, and U+2212 (−) serves as a minus sign.
// Throws ToolError for an unknown parameter (listing the valid ids) and for a text that is not a
// value of the parameter (naming its range and unit, or listing its choices). A number outside
// the range is clamped by the plug-in, and a warning names the value asked and the value used.
std::vector<ParamSetting> resolve_params(const HostedPlugin& plugin, const std::vector<ParamRequest>& requests,
                                         std::vector<std::string>& warnings);

// The parameter's values as text: "40 Hz to 200 Hz", or the choices "Replace | Enhance".
std::string range_text(const HostedPlugin& plugin, const ParamEntry& param);

// The value a parameter has after the settings (the last one for it wins), else its default.
double value_after(const ParamEntry& param, const std::vector<ParamSetting>& settings);

}  // namespace tools::render
