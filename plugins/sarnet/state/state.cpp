#include "sarnet/state/state.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/dsp/pitch/pitch.h"
#include "sarnet/state/strict_json.h"

namespace sarnet {
namespace {

using nlohmann::json;

constexpr std::string_view kEditorField = "editor";

// The text of a JSON string, quotes and escapes included.
std::string json_string(std::string_view s) { return json(std::string(s)).dump(); }

// Shortest decimal form that reads back to the same float32; whole numbers keep a decimal
// point ("-42.0") so the number still reads as a float. Not finite: null.
std::string f32_text(float v) {
  if (!std::isfinite(v)) return "null";
  std::array<char, 32> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  std::string text(buf.data(), r.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string value_text(const StateValue& v) {
  struct Visitor {
    std::string operator()(float f) const { return "{\"f32\":" + f32_text(f) + "}"; }
    std::string operator()(int32_t i) const { return "{\"i32\":" + std::to_string(i) + "}"; }
    std::string operator()(bool b) const { return b ? "{\"bool\":true}" : "{\"bool\":false}"; }
    std::string operator()(const std::string& s) const { return "{\"string\":" + json_string(s) + "}"; }
  };
  return std::visit(Visitor{}, v);
}

// One member `"key":text` per entry, sorted by key in byte order.
template <class T, class Text>
std::string object_text(std::vector<std::pair<std::string, T>> members, Text text) {
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    out += json_string(key) + ':' + text(value);
  }
  return out + '}';
}

// The typed value object {"type": value}: exactly one member of a known type whose JSON value
// has that type. nullopt with `error` set otherwise.
std::optional<StateValue> read_value(const std::string& id, const json& v, std::string& error) {
  if (!v.is_object() || v.size() != 1) {
    error = "expected one typed value for " + id;
    return std::nullopt;
  }
  const std::string& type = v.begin().key();
  const json& x = v.begin().value();
  if (type == "f32") {
    // Fraction or exponent: already the nearest float32 (NaN when none holds it). Integers
    // convert with one rounding.
    if (x.is_number_float() && !std::isnan(x.get<double>())) return static_cast<float>(x.get<double>());
    if (x.is_number_unsigned()) return static_cast<float>(x.get<uint64_t>());
    if (x.is_number_integer()) return static_cast<float>(x.get<int64_t>());
  } else if (type == "i32") {
    if (x.is_number_integer()) {
      // Unsigned tokens above INT64_MAX must not wrap into range.
      const bool fits = x.is_number_unsigned() ? x.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                                               : x.get<int64_t>() >= INT32_MIN && x.get<int64_t>() <= INT32_MAX;
      if (fits) return static_cast<int32_t>(x.get<int64_t>());
    }
  } else if (type == "bool") {
    if (x.is_boolean()) return x.get<bool>();
  } else if (type == "string") {
    if (x.is_string()) return x.get<std::string>();
  } else {
    error = "unknown variant " + type;
    return std::nullopt;
  }
  error = "invalid type for " + id + " (" + type + ")";
  return std::nullopt;
}

std::optional<StateDocument> read_document(const json& root, std::string& error) {
  if (!root.is_object()) {
    error = "expected an object";
    return std::nullopt;
  }
  for (const char* key : {"params", "fields"}) {
    if (!root.contains(key)) {
      error = std::string("missing field ") + key;
      return std::nullopt;
    }
    if (!root.at(key).is_object()) {
      error = std::string("invalid type for ") + key;
      return std::nullopt;
    }
  }
  StateDocument doc;
  if (const auto v = root.find("version"); v != root.end()) {
    if (!v->is_string()) {
      error = "invalid type for version";
      return std::nullopt;
    }
    doc.version = v->get<std::string>();
  }
  const json& params = root.at("params");
  for (auto it = params.begin(); it != params.end(); ++it) {
    auto value = read_value(it.key(), it.value(), error);
    if (!value) return std::nullopt;
    doc.params.emplace_back(it.key(), std::move(*value));
  }
  const json& fields = root.at("fields");
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (!it.value().is_string()) {
      error = "invalid type for field " + it.key();
      return std::nullopt;
    }
    doc.fields.emplace_back(it.key(), it.value().get<std::string>());
  }
  return doc;
}

// The value a typed state value gives a parameter of this kind; nullopt when the combination
// does not apply (the parameter keeps its value).
std::optional<float> plain_for(uint32_t index, const StateValue& v) {
  const ParamInfo& p = param_info(index);
  switch (p.kind) {
    case ParamKind::Continuous:
      if (const float* f = std::get_if<float>(&v)) return *f;  // unclamped: the engine judges
      break;
    case ParamKind::Integer:
      if (const int32_t* i = std::get_if<int32_t>(&v)) return static_cast<float>(*i);
      break;
    case ParamKind::Switch:
      if (const bool* b = std::get_if<bool>(&v)) return *b ? 1.0f : 0.0f;
      break;
    case ParamKind::Choice:
      // An index outside the variant list names no variant, like an unknown id: were it
      // stored, the host would show the last variant while the engine falls back to the first.
      if (const int32_t* i = std::get_if<int32_t>(&v); i && *i >= 0 && *i < std::ssize(p.variants))
        return static_cast<float>(*i);
      if (const std::string* s = std::get_if<std::string>(&v))
        for (size_t k = 0; k < p.variants.size(); ++k)
          if (p.variants[k].id == *s) return static_cast<float>(k);
      break;
  }
  return std::nullopt;
}

// The saved form of a parameter's base value.
std::optional<StateValue> saved_value(uint32_t index, float plain) {
  const ParamInfo& p = param_info(index);
  switch (p.kind) {
    case ParamKind::Continuous:
      if (!std::isfinite(plain)) return std::nullopt;
      return plain;
    case ParamKind::Integer:
      return common::dsp::round_half_away(plain);
    case ParamKind::Switch:
      return plain > 0.5f;
    case ParamKind::Choice: {
      const int32_t last = static_cast<int32_t>(p.variants.size()) - 1;
      const int32_t k = std::clamp(common::dsp::round_half_away(plain), 0, last);
      return std::string(p.variants[static_cast<size_t>(k)].id);
    }
  }
  return std::nullopt;
}

}  // namespace

StateDocument capture_state(const SarnetParams& params, const EditorState& editor) {
  StateDocument doc;
  doc.version = std::string(kStateVersion);
  for (uint32_t i = 0; i < kParamCount; ++i)
    if (auto v = saved_value(i, params.base_plain(i)))
      doc.params.emplace_back(std::string(param_info(i).id), std::move(*v));
  doc.fields.emplace_back(std::string(kEditorField), format_editor_state(editor.size()));
  return doc;
}

std::string format_state(const StateDocument& doc) {
  return "{\"version\":" + json_string(doc.version) + ",\"params\":" + object_text(doc.params, value_text) +
         ",\"fields\":" + object_text(doc.fields, [](const std::string& s) { return json_string(s); }) + '}';
}

ParsedState parse_state(std::string_view text) {
  ParsedState out;
  if (const auto root = parse_strict_json(text, out.error)) out.document = read_document(*root, out.error);
  return out;
}

std::string format_editor_state(EditorSize size) {
  return "{\"size\":[" + std::to_string(size.width) + ',' + std::to_string(size.height) + "]}";
}

std::optional<EditorSize> parse_editor_state(std::string_view text) {
  std::string error;
  const auto root = parse_strict_json(text, error);
  if (!root || !root->is_object() || !root->contains("size")) return std::nullopt;
  const json& size = root->at("size");
  if (!size.is_array() || size.size() != 2) return std::nullopt;
  for (const json& v : size)
    if (!v.is_number_unsigned() || v.get<uint64_t>() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return EditorSize{size[0].get<uint32_t>(), size[1].get<uint32_t>()};
}

StateChanges apply_state(const StateDocument& doc, SarnetParams& params, EditorState& editor) noexcept {
  StateChanges changed;
  for (const auto& [id, value] : doc.params) {
    const auto index = param_index_of(id);
    if (!index) continue;
    const auto plain = plain_for(*index, value);
    if (!plain) continue;
    changed.params |= std::bit_cast<uint32_t>(params.base_plain(*index)) != std::bit_cast<uint32_t>(*plain);
    params.set_plain(*index, *plain);
  }
  for (const auto& [name, text] : doc.fields) {
    if (name != kEditorField) continue;
    try {
      if (const auto size = parse_editor_state(text)) {
        const EditorSize before = editor.size();
        if (editor.set_size(*size)) changed.editor_size_held_from = *size;
        changed.editor_size |= editor.size() != before;
      }
    } catch (const std::exception&) {
      // Out of memory while reading the field: the field is skipped like an unreadable one.
    }
  }
  return changed;
}

}  // namespace sarnet
