#pragma once
// Parameter settings from the command line ("split=80", "mode=Enhance"): the parameter is
// found by its string id or its display name, and the text is converted by the plug-in itself.
#include <string>
#include <vector>

#include "sarnet-render/hosted_plugin.h"
#include "sarnet-render/render.h"

namespace tools::render {

struct ParamRequest {
  std::string key;   // string id or display name
  std::string text;  // as the plug-in's text_to_value accepts it
};

// Splits "key=text" at the first '='. Throws ToolError when there is no '=' or no key.
ParamRequest parse_param_request(const std::string& arg);

// The parameter's string id when the plug-in is Sarnet and the CLAP id is the hash of one of
// its string ids; empty otherwise.
std::string string_id_of(const ParamEntry& param);

// Finds each parameter (its string id hashed to a CLAP id, else its display name in any
// letter case) and converts the text with the plug-in's text_to_value. Throws ToolError for an
// unknown parameter (listing the valid ones) or a text the plug-in refuses.
std::vector<ParamSetting> resolve_params(const HostedPlugin& plugin, const std::vector<ParamRequest>& requests);

}  // namespace tools::render
